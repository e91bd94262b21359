// What the parser does with its staged expression before a scope takes it, and the road into a scope.
#include "ASTNode.h"
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcExpression.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcStringGenerator.h"
#include "ZCalcTransformHelper.h"
#include "ZCalcValidator.h"
#include "symbol.h"
#include <QUuid>
#include <cstring>

using namespace ZCalcParserLib;

namespace
{
// Bit 2, value 4, of the result's infoFlags; GetStagedExpressionReferenceData answers only when it
// is set.
constexpr uint64_t WholeExpressionIsReference = uint64_t(1) << 2;
// Bit 7, value 128. It is also part of PlaceholderInfoFlags, as 129 is 128 + 1.
constexpr uint64_t RecommendedAsMeasurement = uint64_t(1) << 7;
// An assignment placeholder of a data source: an assignment recommended as a measurement.
constexpr uint64_t PlaceholderInfoFlags = 129;
// The length of a braced identifier's text.
constexpr int BracedIdentifierLength = 38;

// Writes any subtree as infix text, not just a whole expression. Direction marks are switched off
// so that none end up in the texts which SplitCurrentExpressionByFunction joins together.
QString InfixOf(const ExpressionConfigurationInfo& config, ASTNode* root, ExpressionResultInfo* info)
{
    QString text;
    ZCalcStringGenerator generator(config, root, info, false, false, false, false, false);
    generator.SetLanguageTexts(ZCalcManager::Instance());
    generator.SetRepository(ZCalcManager::StartedRepository());
    generator.SetUseDirectionMarks(false);
    generator.GenerateInfixString(text);
    return text;
}
} // namespace

// For use once a container has taken the expression: the pointer is dropped without a delete.
// Ownership can go back to true because the pointer is null, and deleting null does nothing.
void ZCalcParser::ReleaseStaged()
{
    mStaged = nullptr;
    mOwnsStaged = true;
}

// Must run after the staged tree has changed, so that mValidated and mParseResult describe the new
// tree. It needs a staged expression; both callers make sure of that by testing the root first. No
// undefined symbols list is passed.
void ZCalcParser::Revalidate(bool dataColumnsAllowed)
{
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    validator.SetDataColumnsAllowed(dataColumnsAllowed);
    mValidated = mStaged->ValidateExpression(validator, nullptr, true) &&
                 IsValidExpression(mStaged->GetResultInfo().validity);
    mParseResult = mStaged->GetResultInfo();
}

// --- Queries ---

symbol* ZCalcParser::GetStagedExpressionAssignmentSymbol(bool resolveWorkingCopy) const
{
    ASTNode* root = GetStagedExpressionRoot();
    // Links are read according to the node's type, so the left link is taken as an assignment
    // target only for these three root types.
    if (!root ||
        (root->type != UserFunctionDeclaration && root->type != Assignment && root->type != BadAssignment))
        return nullptr;
    symbol* sym = root->left.sym;
    // The tree may name the working copy; on request the caller gets the real symbol behind it.
    if (resolveWorkingCopy && sym && sym == mWorkingCopy && mWorkingCopy->linked)
        return mWorkingCopy->linked;
    return sym;
}

// Returns true whenever the flag marks the whole expression as a reference. If no Reference node
// is then found, source becomes an empty identifier and defined becomes false, so callers should
// look at both.
bool ZCalcParser::GetStagedExpressionReferenceData(ExperimentUID& source, bool& defined) const
{
    if (!mStaged || !(mParseResult.infoFlags & WholeExpressionIsReference))
        return false;
    ASTNode* root = mStaged->GetRootNode();
    // For an assignment the right side counts, and parentheses are peeled off: a=((b)) leads to b.
    ASTNode* reference = root && root->type == Assignment ? root->right.node : root;
    while (reference && reference->type == Parentheses)
        reference = reference->left.node;
    const symbol* sym = reference && reference->type == Reference ? reference->left.sym : nullptr;
    source = sym ? sym->GetDataSourceID() : ExperimentUID();
    defined = sym && sym->type != UndefinedSymbol;
    return true;
}

// Lists the undefined names, leaving out symbols for which the scope already holds a bad
// assignment. Without a container nothing is left out. Returns true if at least one name remains.
bool ZCalcParser::GetUndefinedSymbols(QStringList& names, ScopeType scope) const
{
    names.clear();
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    for (int i = 0; i < mUndefinedSymbols.GetSymbolCount(); ++i)
    {
        const symbol* sym = mUndefinedSymbols[i];
        if (!sym || (container && container->GetBadAssignmentExpressionIndex(sym, false) >= 0))
            continue;
        names.append(QString::fromUtf8(sym->name));
    }
    return !names.isEmpty();
}

// Returns -1 when nothing is staged, otherwise the generator's own result.
int ZCalcParser::GenerateStagedExpressionInfixString(QString& text)
{
    return mStaged ? GenerateString(text) : -1;
}

// The generator is given the parser's mParseResult rather than the expression's own result, so
// code that changes the staged tree has to refresh it, as Revalidate does.
int ZCalcParser::GenerateString(QString& text)
{
    ZCalcStringGenerator generator(mConfiguration, GetStagedExpressionRoot(), &mParseResult, false, false,
                                   false, false, false);
    generator.SetLanguageTexts(ZCalcManager::Instance());
    generator.SetRepository(ZCalcManager::StartedRepository());
    return generator.GenerateInfixString(text);
}

// --- Changes ---

bool ZCalcParser::SetStagedExpressionAssignmentSymbolName(const QString& name, ScopeType scope)
{
    ASTNode* root = GetStagedExpressionRoot();
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    if (!root || !container)
        return false;
    symbol* sym = container->AddNewSymbol(name.toUtf8().constData());
    if (!sym)
        return false;
    // An existing assignment only gets a new target and is not validated again. Any other root is
    // wrapped below: x+1 with the name y becomes y=x+1, and the result is revalidated.
    if (root->type == Assignment || root->type == BadAssignment)
    {
        root->SetLeft(ASTNodeLink::Sym(sym));
        return true;
    }
    ASTNode* wrapper = ZCalcNodeHelper::NewCalcNode(Assignment, &mParseNodes);
    wrapper->SetLeft(ASTNodeLink::Sym(sym));
    wrapper->SetRight(ASTNodeLink::Node(root));
    mStaged->WrapRootNode(wrapper);
    if (sym->type == UndefinedSymbol)
        mNewAssignmentSymbol = sym;
    // The wrapper now belongs to the staged expression, so the parse list must let go of it before
    // a later DestroyNodes could free it.
    mParseNodes.ClearNodes();
    Revalidate(mAllowDataColumns);
    return true;
}

void ZCalcParser::RecommendStagedExpressionIsMeasurement()
{
    if (mStaged)
        mStaged->SetExpressionFlags(RecommendedAsMeasurement, 0);
}

// Returns false both when nothing is staged and when there was nothing to replace. A changed tree
// is validated again with data columns allowed, whatever mAllowDataColumns says.
bool ZCalcParser::ReplaceNegationFunction()
{
    ASTNode* root = GetStagedExpressionRoot();
    if (!root || !ZCalcNodeHelper::ReplaceNegationFunctionNodes(root))
        return false;
    Revalidate(true);
    return true;
}

// The result tells how far the split got: 0 the function does not take exactly one argument, 1
// nothing is staged, 2 no call was found, 3 more than one, 4 the call is the whole right side of
// an assignment, 5 it is the whole expression, 6 it is part of a larger one. Only 4 to 6 write to
// first, and only 6 writes to second.
int ZCalcParser::SplitCurrentExpressionByFunction(FuncType function, const QString& newName, QString& first,
                                                  QString& second)
{
    if (ZCalcFunctionInfo::GetFunctionArgCountOfType(function) != 1)
        return 0;
    ASTNode* root = GetStagedExpressionRoot();
    if (!root)
        return 1;
    // Validation turns the calls of data functions into transformed calls; both count.
    ZCalcNodeArray calls;
    ZCalcNodeHelper::FindDescendantNodes(root, FunctionCall, InvalidNode, calls);
    ZCalcNodeHelper::FindDescendantNodes(root, TransformedCall, InvalidNode, calls);
    ASTNode* call = nullptr;
    int count = 0;
    for (int i = 0; i < calls.GetNodeCount(); ++i)
    {
        // The two kinds of call keep their function in different places, the transform or the
        // symbol. If that pointer is null, the call is treated as FuncNoSymbol.
        const FuncType type =
            calls[i]->type == TransformedCall
                ? (calls[i]->left.transform ? calls[i]->left.transform->GetFunctionType() : FuncNoSymbol)
                : (calls[i]->left.sym ? calls[i]->left.sym->functionType : FuncNoSymbol);
        if (type == function)
        {
            call = calls[i];
            ++count;
        }
    }
    if (count == 0)
        return 2;
    if (count > 1)
        return 3;
    // The argument is written out now, because the swap further down takes it off the call's right
    // link.
    const QString argument = InfixOf(mConfiguration, call->right.node, &mParseResult);
    // The new name takes the argument directly: f(x+1) with the new name n gives n=x+1.
    if (call == root)
    {
        first = newName + QLatin1Char('=') + argument;
        return 5;
    }
    // The assignment keeps its own name and just loses the call: a=f(x) gives a=x, and newName is
    // not used.
    if (root->type == Assignment && root->right.node == call && root->left.sym)
    {
        first = QString::fromUtf8(root->left.sym->name) + QLatin1Char('=') + argument;
        return 4;
    }
    symbol* replacement = LookupSymbol(newName.toUtf8().constData(), mCurrentScope, false);
    // The call is swapped for a reference while the text is written, then put back as it was.
    const NodeType savedType = call->type;
    const ASTNodeLink savedLeft = call->left;
    const ASTNodeLink savedRight = call->right;
    // With the new name n, a=2*f(x) is written as a=2*n in first, and n=x goes to second.
    call->Retype(Reference);
    call->SetLinks(ASTNodeLink::Sym(replacement), ASTNodeLink::Node(nullptr));
    first = InfixOf(mConfiguration, root, &mParseResult);
    // Until these two steps the argument's subtree is reachable only through savedRight, so no
    // return may be added between the swap and here.
    call->Retype(savedType);
    call->SetLinks(savedLeft, savedRight);
    second = newName + QLatin1Char('=') + argument;
    return 6;
}

// With apply set, the outcome held by the working copy is carried over to the real symbol. In both
// cases the staged tree is pointed back at the real symbol, so that it no longer depends on the
// copy.
void ZCalcParser::ReconcileAssignmentSymbol(bool apply)
{
    if (!mWorkingCopy || !mWorkingCopy->linked)
        return;
    symbol* real = mWorkingCopy->linked;
    if (apply)
    {
        real->Retype(mWorkingCopy->type);
        real->SetValue(mWorkingCopy->value);
        real->SetDelimiterUse(mWorkingCopy->delimiterUse);
    }
    if (ASTNode* root = GetStagedExpressionRoot())
        root->SetLeft(ASTNodeLink::Sym(real));
}

// Stages a BadAssignment with an empty text as its right side, standing for a variable that has a
// name but no definition. Returns false if no symbol can be had for the name.
bool ZCalcParser::StageUndefinedVariableExpression(const QString& name, bool recommendMeasurement)
{
    symbol* sym = LookupSymbol(name.toUtf8().constData(), mCurrentScope, false);
    ClearParseState(true);
    if (!sym)
    {
        mParseNodes.DestroyNodes();
        return false;
    }
    // The type is forced, so a symbol that was found with another type also counts as undefined
    // from here on.
    sym->Retype(UndefinedSymbol);
    ASTNode* root = ZCalcNodeHelper::NewCalcNode(BadAssignment, &mParseNodes);
    ASTNode* text = ZCalcNodeHelper::NewCalcNode(ExpressionText, &mParseNodes);
    text->SetLeft(ASTNodeLink::Text(qstrdup("")));
    text->SetRight(ASTNodeLink::U32(0));
    text->SetSpacing(3, uint8_t(mSpan[3] - mSpan[1]));
    root->SetLeft(ASTNodeLink::Sym(sym));
    root->SetRight(ASTNodeLink::Node(text));
    // Validity and flags have to be set before Stage, which hands mParseResult to the new
    // expression.
    mParseResult.validity = IncompleteAssignment;
    if (recommendMeasurement)
        mParseResult.infoFlags |= RecommendedAsMeasurement;
    Stage(root, mParseResult);
    root->Forget(WaitingForSymbol);
    // The tree belongs to the staged expression now; the list only forgets the nodes.
    mParseNodes.ClearNodes();
    return true;
}

// --- Saving into scopes ---

int ZCalcParser::StoreStaged(ScopeType scope, int index, bool allowDuplicate, const ExperimentUID& source,
                             ICalculationTransactionInfo* transaction, bool insert)
{
    // Returns the index reported by the container, or -1 if nothing could be stored.
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    if (!container || !mStaged)
        return -1;
    int stored = index;
    // Both container methods take the same arguments, so choosing one by pointer lets inserting
    // and assigning share the handling of failure and ownership.
    const auto store =
        insert ? &ZCalcScopeContainer::InsertExpression : &ZCalcScopeContainer::AssignExpression;
    if ((container->*store)(index, mStaged, mNewAssignmentSymbol, allowDuplicate, source, transaction,
                            stored) != ZCalcScopeContainer::Stored)
        return -1;
    // Reached only after the container has accepted the expression. After a refusal the parser
    // still owns it, so the caller may try again or drop it.
    ReleaseStaged();
    return stored;
}

int ZCalcParser::SaveExpressionToContainer(ScopeType scope, int index, bool allowDuplicate,
                                           const ExperimentUID& source,
                                           ICalculationTransactionInfo* transaction)
{
    return StoreStaged(scope, index, allowDuplicate, source, transaction, false);
}

int ZCalcParser::SaveExpressionToContainer(int index, bool allowDuplicate, const ExperimentUID& source,
                                           ICalculationTransactionInfo* transaction)
{
    return SaveExpressionToContainer(mCurrentScope, index, allowDuplicate, source, transaction);
}

int ZCalcParser::InsertExpressionInContainer(ScopeType scope, int index, bool allowDuplicate,
                                             const ExperimentUID& source,
                                             ICalculationTransactionInfo* transaction)
{
    return StoreStaged(scope, index, allowDuplicate, source, transaction, true);
}

// Unlike StoreStaged, this passes no index, source or transaction; the container reports the
// position through stored.
int ZCalcParser::MoveExpressionIntoContainer(ScopeType scope)
{
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    if (!container || !mStaged)
        return -1;
    int stored = -1;
    if (container->SetNewExpression(mStaged, stored) != ZCalcScopeContainer::Stored)
        return -1;
    ReleaseStaged();
    return stored;
}

// Parsing leaves its result staged, and the save picks it up from there. What ParseFromString
// returns is not looked at: if nothing is staged, the save answers -1.
int ZCalcParser::SaveParsedExpressionString(const QString& text, ScopeType scope, int index,
                                            bool allowDuplicate, const ExperimentUID& source,
                                            ICalculationTransactionInfo* transaction)
{
    ClearParseState(true);
    ParseFromString(text, false);
    return SaveExpressionToContainer(scope, index, allowDuplicate, source, transaction);
}

// Builds a placeholder assignment for a data source and gives it to the scope directly. It does
// not go through mStaged, so an expression that is already staged stays as it was.
int ZCalcParser::SaveAssignmentExpression(const ExperimentUID& source, ScopeType scope, bool linkScopedSymbol)
{
    symbol* sym = mContainerManager ? mContainerManager->FindDataSource(source) : nullptr;
    if (!sym)
        return -1;
    // The data source's symbol and its counterpart in the scope are linked in both directions, and
    // the placeholder then assigns the scoped one.
    if (linkScopedSymbol)
    {
        symbol* scoped = FindCorrespondingScopedSymbol(sym, scope, true);
        if (!scoped)
            return -1;
        sym->SetLinked(scoped);
        scoped->SetLinked(sym);
        sym = scoped;
    }
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    if (!container)
        return -1;
    ASTNode* root = ZCalcNodeHelper::NewCalcNode(BadAssignment, &mParseNodes);
    ASTNode* text = ZCalcNodeHelper::NewCalcNode(ExpressionText, &mParseNodes);
    text->SetLeft(ASTNodeLink::Text(qstrdup("")));
    // The empty text is placed one past the length of the name: for abc that is 3 + 1 = 4. A null
    // name counts as empty and gives 1.
    text->SetRight(ASTNodeLink::U32(uint32_t(std::strlen(sym->name ? sym->name : "") + 1)));
    root->SetLeft(ASTNodeLink::Sym(sym));
    root->SetRight(ASTNodeLink::Node(text));
    root->Forget(EvaluationError);
    ExpressionResultInfo info;
    InitializeExpressionResultInfo(info);
    info.infoFlags = PlaceholderInfoFlags;
    info.validity = MisplacedAssignment;
    mParseNodes.ClearNodes();
    auto* expression = new ZCalcExpression(mConfiguration, root, info, source);
    int stored = -1;
    // The container owns the expression only when it answers Stored; after any other answer it has
    // to be deleted here.
    if (container->AddAssignmentExpression(expression, sym, source, stored) != ZCalcScopeContainer::Stored)
    {
        delete expression;
        return -1;
    }
    return stored;
}

// A data symbol named [abc] corresponds to the symbol abc in the given scope. With create set, a
// missing counterpart is added; otherwise the result is null.
symbol* ZCalcParser::FindCorrespondingScopedSymbol(const symbol* dataSymbol, ScopeType scope, bool create)
{
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    if (!dataSymbol || !dataSymbol->name || !container)
        return nullptr;
    const QByteArray name(dataSymbol->name);
    // Without the length test a lone character could be taken for a bracketed name; with it, at
    // least the two brackets are there to be cut off.
    if (name.size() < 2 || !name.startsWith('[') || !name.endsWith(']'))
        return nullptr;
    const QByteArray inner = name.mid(1, name.size() - 2);
    symbol* sym = container->LookupSymbol(inner.constData());
    if (!sym && create)
    {
        sym = container->AddNewSymbol(inner.constData());
        // Delimiter use is worked out only for a symbol added here; one that was already in the
        // scope keeps its setting.
        if (sym)
            sym->SetDelimiterUse(NameRequiresDelimiter(sym->name, this));
    }
    return sym;
}

// --- Measurement names ---

char* ZCalcParser::GetMeasurementStringPortion(const char* text, int start, int length, bool closeBracket)
{
    // Start and length are clamped to the text, so requests out of range shorten the result:
    // abcdef with start 4 and length 10 gives ef. A null text gives an empty portion.
    const int available = text ? int(std::strlen(text)) : 0;
    start = qBound(0, start, available);
    length = qBound(0, length, available - start);
    // One trailing space is dropped so that the bracket follows the name directly: "abc " becomes
    // "abc]".
    if (closeBracket && length > 0 && text[start + length - 1] == ' ')
        --length;
    // The two extra bytes are for the closing bracket and the terminator. The caller owns the
    // buffer and frees it with delete[].
    char* portion = new char[size_t(length) + 2];
    if (length > 0)
        std::memcpy(portion, text + start, size_t(length));
    int end = length;
    if (closeBracket)
        portion[end++] = ']';
    portion[end] = '\0';
    return portion;
}

// Reads no more than the braced identifier at the start, so text after it does no harm. A null
// text gives an empty identifier, and so does one that QUuid cannot parse.
ExperimentUID ZCalcParser::StringToExperimentUID(const char* text)
{
    if (!text)
        return ExperimentUID();
    const QByteArray braced(text, int(qstrnlen(text, BracedIdentifierLength)));
    return ExperimentUID(QUuid(braced));
}

// --- Debug views ---

bool ZCalcParser::ShowExpressionDiagram(IDiagramScene* scene, ScopeType scope, int index)
{
    // A negative index means the staged expression, and the scope is then ignored; from zero on,
    // the index selects an expression in the scope's container.
    if (index < 0)
    {
        ASTNode* root = GetStagedExpressionRoot();
        if (!root)
            return false;
        ZCalcNodeHelper::DiagramCalcNode(scene, root);
        return true;
    }
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    ZCalcScopedExpression* scoped = container ? container->GetScopedExpression(index) : nullptr;
    return scoped && scoped->ShowExpressionDiagram(scene);
}

bool ZCalcParser::ShowExpressionDataDiagram(IDiagramScene* scene, ScopeType scope, int index)
{
    // Uses the same index convention as ShowExpressionDiagram.
    if (index < 0)
        return mStaged && mStaged->ShowExpressionBundleDiagram(scene);
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    ZCalcScopedExpression* scoped = container ? container->GetScopedExpression(index) : nullptr;
    return scoped && scoped->ShowExpressionDataDiagram(scene);
}

bool ZCalcParser::ShowContainerDependenciesDiagram(IDiagramScene* scene, ScopeType scope)
{
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    if (!container)
        return false;
    container->ShowContainerDependenciesDiagram(scene);
    return true;
}

ICalculationExpressionAccess* ZCalcParser::CreateTestExpression(const QString&, const ExperimentUID&)
{
    return nullptr;
}

void ZCalcParser::ReportDataSourceSymbols(bool detailed)
{
    if (ZCalcDataSourceManager* sources = GetDataSourceManager())
        sources->ReportSymbols(detailed);
}

// Accepts a null parser and returns null for it, so callers need only test the container they get
// back.
ZCalcScopeContainer* GetCalculationScopeContainer(const ZCalcParser* parser, ScopeType scope)
{
    return parser ? parser->GetCalculationContainer(scope) : nullptr;
}
