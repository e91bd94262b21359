// The parser's node factory, called by the grammar's actions, and the completion and staging of a
// parsed line.
#include "ASTNode.h"
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcExpression.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcStringGenerator.h"
#include "ZCalcValidator.h"
#include "ZLocaleSettings.h"
#include "ZNumberFormatter.h"
#include "meassymref.h"
#include "symbol.h"
#include "symlist.h"
#include <cstdio>
#include <cstring>

using namespace ZCalcParserLib;

namespace
{
// Raised by ExpressionComplete when an assignment's target lies in another scope and carries no
// repository flag; Evaluate puts it on the staged expression after validation.
constexpr uint64_t AssignedOutsideScopeFlag = 0x1000000;

// The literal must hold its number in the left link and own a new[] text in the right one. Both
// are changed together so that they keep agreeing: "5" with 5.0 becomes "-5" with -5.0.
void NegateLiteral(ASTNode* literal)
{
    // The new text is built first because it copies from the buffer that the next step frees. A
    // null text counts as empty and gives "-".
    const QByteArray text = '-' + QByteArray(literal->right.text ? literal->right.text : "");
    delete[] literal->right.text;
    literal->SetRight(ASTNodeLink::Text(qstrdup(text.constData())));
    literal->SetLeft(ASTNodeLink::Number(-literal->left.number));
}
} // namespace

// Returns the operand itself once the minus sign has been folded into it, or null when the caller
// has to build a real Negate node.
ASTNode* ZCalcParser::GetConsolidatedNode(NodeType type, ASTNode* left, ASTNode* right)
{
    if (type != Negate || !left || right)
        return nullptr;
    // Only a value above zero is folded here, so a literal that already has a minus sign does not
    // get a second one this way.
    if (IsRealConstant(left->type) && left->left.number > 0.0)
    {
        NegateLiteral(left);
        return left;
    }
    // The sign moves into the operation's left operand, and the operation stays the root of the
    // subtree.
    if (IsSimpleOperation(left->type) && left->left.node && IsRealConstant(left->left.node->type))
    {
        NegateLiteral(left->left.node);
        return left;
    }
    return nullptr;
}

// Builds a node with two child nodes. Passing mParseNodes lets ExpressionComplete destroy the
// nodes of a failed parse in one go.
ASTNode* ZCalcParser::CreateNewNode(NodeType type, ASTNode* left, ASTNode* right)
{
    if (type == Negate)
    {
        if (ASTNode* folded = GetConsolidatedNode(type, left, right))
            return folded;
    }
    // An omitted argument gets a node of its own, so neither side of an argument list is null. In
    // a list such as (,3) the 3 therefore stays in second place.
    if (type == ArgumentList)
    {
        if (!left)
            left = CreateEmptyParameter();
        if (!right)
            right = CreateEmptyParameter();
    }
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(type, &mParseNodes);
    node->SetLeft(ASTNodeLink::Node(left));
    node->SetRight(ASTNodeLink::Node(right));
    return node;
}

ASTNode* ZCalcParser::CreateEmptyParameter()
{
    return ZCalcNodeHelper::NewCalcNode(EmptyParameter, &mParseNodes);
}

// Besides building the node, this collects undefined symbols for Evaluate, which hands them to
// validation. A null symbol still gives a Reference node, with an empty link.
ASTNode* ZCalcParser::CreateNewRef(symbol* sym)
{
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(Reference, &mParseNodes);
    node->SetLeft(ASTNodeLink::Sym(sym));
    // The check for an existing entry keeps a name that is used twice, as in x+x, from being
    // listed twice.
    if (sym && sym->type == UndefinedSymbol && !mUndefinedSymbols.ContainsSymbol(sym))
        mUndefinedSymbols.AddSymbol(sym);
    return node;
}

// Takes over the reference and frees it before returning. A null reference gives an InvalidNode
// rather than null, so the tree has a node at that place.
ASTNode* ZCalcParser::CreateNewMeasRef(meassymref* reference)
{
    if (!reference)
        return ZCalcNodeHelper::NewCalcNode(InvalidNode, &mParseNodes);
    ASTNode* node = nullptr;
    if (reference->sym)
    {
        node = CreateNewRef(reference->sym);
        // A unit of 0xFFFFFFFF together with a null run leaves a plain reference. If either one is
        // set, the qualifier is added and carries the unit as it stands.
        if (reference->unit != 0xFFFFFFFFu || !reference->run.IsNull())
        {
            ASTNode* qualifier = ZCalcNodeHelper::NewCalcNode(UnitQualifier, &mParseNodes);
            qualifier->SetLeft(ASTNodeLink::U32(reference->unit));
            node->SetRight(ASTNodeLink::Node(qualifier));
            ZCalcDataSourceManager* sources = GetDataSourceManager();
            ZData::DataParameter::DataGroup::Enum group = ZData::DataParameter::DataGroup::Undefined;
            unsigned int number = 0;
            // The data set node is added only when the lookup succeeds; otherwise the qualifier
            // keeps just its unit.
            if (sources && sources->GetDataSetGroupNumberFromID(true, reference->sym->GetDataSourceID(),
                                                                reference->run, group, number))
            {
                ASTNode* set = ZCalcNodeHelper::NewCalcNode(DataSetGroup, &mParseNodes);
                set->SetLeft(ASTNodeLink::U32(uint32_t(group)));
                set->SetRight(ASTNodeLink::U32(number));
                qualifier->SetRight(ASTNodeLink::Node(set));
            }
        }
    }
    else
    {
        node = ZCalcNodeHelper::NewCalcNode(Reference, &mParseNodes);
        node->SetRight(ASTNodeLink::Text(reference->text));
        // The node now holds this buffer, so the pointer is cleared before the reference is freed
        // below; otherwise the node's text could be released with it.
        reference->text = nullptr;
    }
    FreeMeasurementReference(reference);
    return node;
}

// Takes ownership of the text, which must come from new[]: it either ends up in the node or is
// deleted when a substituted text replaces it. The number is read from the text as typed, before
// any digits change.
ASTNode* ZCalcParser::CreateNewNumber(char* text, bool degrees, bool exponent)
{
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(degrees ? DegreesLiteral : NumberLiteral, &mParseNodes);
    node->SetLeft(ASTNodeLink::Number(utf8ToFloat(text)));
    node->SetRight(ASTNodeLink::Text(text));
    // Digits are replaced only in numbers without an exponent, and only if the application is not
    // set to European numerals. If the substitution fails, the node keeps the original text.
    if (text && !exponent && !ZLocaleSettings::sLocaleSettingsInstance.GetApplicationUsesEuropeanNumerals() &&
        ZNumberFormatter::ContainsNonNativeDigits(text))
    {
        char* native = nullptr;
        if (ZNumberFormatter::SubstituteNativeDigits(text, &native))
        {
            delete[] text;
            node->SetRight(ASTNodeLink::Text(native));
        }
    }
    return node;
}

ASTNode* ZCalcParser::CreateNewInfinityNode(const char* text)
{
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(InfinityLiteral, &mParseNodes);
    // The sign is packed into one unsigned byte: 255, which is -1 in eight bits, for a leading
    // minus, 1 for a plus, and 0 for no sign or no text.
    node->SetLeft(ASTNodeLink::U8(!text ? 0 : (text[0] == '-' ? 255 : (text[0] == '+' ? 1 : 0))));
    // The text is copied here, unlike in CreateNewNumber, so the caller keeps its own buffer.
    node->SetRight(ASTNodeLink::Text(qstrdup(text ? text : "")));
    return node;
}

ASTNode* ZCalcParser::CreateNewQuantity(ASTNode* expression)
{
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(Parentheses, &mParseNodes);
    node->SetLeft(ASTNodeLink::Node(expression));
    // The right link holds a number, not a child, so a walk of the tree must not follow it as a
    // node.
    node->SetRight(ASTNodeLink::U32(1));
    return node;
}

ASTNode* ZCalcParser::CreateNewComparison(NodeType type, ASTNode* left, ASTNode* right)
{
    return CreateNewNode(type, left, right);
}

// The target sits in the left link as a symbol, not as a Reference node, and is not added to
// mUndefinedSymbols. An undefined target is remembered in mNewAssignmentSymbol, which StoreStaged
// later passes to the container.
ASTNode* ZCalcParser::CreateNewAssignment(symbol* sym, ASTNode* value)
{
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(Assignment, &mParseNodes);
    node->SetLeft(ASTNodeLink::Sym(sym));
    node->SetRight(ASTNodeLink::Node(value));
    if (sym && sym->type == UndefinedSymbol)
        mNewAssignmentSymbol = sym;
    return node;
}

ASTNode* ZCalcParser::CreateNewFunctionCall(symbol* function, ASTNode* arguments)
{
    // Everything that is not a function symbol, a null pointer included, becomes a user function
    // call.
    const NodeType type = function && function->type == FunctionSymbol ? FunctionCall : UserFunctionCall;
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(type, &mParseNodes);
    node->SetLeft(ASTNodeLink::Sym(function));
    node->SetRight(ASTNodeLink::Node(arguments));
    return node;
}

// Declarations are refused: an error span is set and null is returned. The parameter list is freed
// here because no node takes it over.
ASTNode* ZCalcParser::CreateNewFunctionDeclaration(symbol*, symlist* parameters, ASTNode*)
{
    SetErrorSpan(0, 0, 0, 1);
    FreeSymbolList(parameters);
    return nullptr;
}

ASTNode* ZCalcParser::CreateNewExpStringNode(const char* text)
{
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(ExpressionText, &mParseNodes);
    node->SetLeft(ASTNodeLink::Text(qstrdup(text ? text : "")));
    node->SetRight(ASTNodeLink::U32(mSpan[1]));
    // Slot 3 records the extent of the span whose start is in the right link: with mSpan[1] at 4
    // and mSpan[3] at 9 it stores 5.
    node->SetSpacing(3, uint8_t(mSpan[3] - mSpan[1]));
    return node;
}

// A node has only two links, so the two branches are paired under a ThenElse node:
// IfThenElse(condition, ThenElse(then, else)). Without an else branch, IfThen holds both parts
// directly.
ASTNode* ZCalcParser::CreateNewBranchNode(ASTNode* condition, ASTNode* thenStatement, ASTNode* elseStatement)
{
    if (!elseStatement)
        return CreateNewNode(IfThen, condition, thenStatement);
    return CreateNewNode(IfThenElse, condition, CreateNewNode(ThenElse, thenStatement, elseStatement));
}

ASTNode* ZCalcParser::CreateNewModelRange(ASTNode* low, ASTNode* high)
{
    return CreateNewNode(ModelRange, CreateNewNode(RangeBounds, low, high), nullptr);
}

ASTNode* ZCalcParser::CreateNewModelRange(ASTNode* low, ASTNode* high, ASTNode* third, bool)
{
    // Low and high share a RangeBounds node, which frees the right link for the third operand; the
    // shorter overload leaves that link null. The unnamed flag has no effect.
    return CreateNewNode(ModelRange, CreateNewNode(RangeBounds, low, high), third);
}

// The placeholder is recorded in mPlaceholders and released by FreePlaceholders, so callers must
// not destroy it themselves.
symbol* ZCalcParser::CreateEmptySymbol()
{
    symbol* placeholder = ZCalcSymbolContainer::CreateSymbol("~empty~");
    mPlaceholders.append(placeholder);
    return placeholder;
}

// Puts the symbol in front of the rest of the list. A name that was undefined until now counts as
// declared and leaves the undefined list, so it is not reported as missing.
symlist* ZCalcParser::CreateNewSymbolList(symbol* sym, symlist* rest)
{
    if (sym && sym->type == UndefinedSymbol)
    {
        sym->Retype(DeclaredSymbol);
        mUndefinedSymbols.RemoveSymbol(sym);
    }
    return new symlist{sym, rest};
}

void ZCalcParser::FreePlaceholders()
{
    for (symbol* placeholder : qAsConst(mPlaceholders))
        ZCalcSymbolContainer::DestroySymbol(placeholder);
    mPlaceholders.clear();
}

// --- Completion and staging ---

void ZCalcParser::ExpressionComplete(ASTNode* root)
{
    // A null root also ends here, as CreateNewFunctionDeclaration returns one. No expression will
    // own the nodes, so they are destroyed.
    if (mParseResult.validity != Valid || !root)
    {
        mParseNodes.DestroyNodes();
        return;
    }
    if (ZCalcNodeHelper::ExceedsDepth(root, MaxTreeDepth))
    {
        // Later walks of the tree recurse, so a deeper one is refused whole.
        SetErrorSpan(1, 1, 1, uint32_t(mTextUsed.size()) + 1);
        mParseNodes.DestroyNodes();
        return;
    }
    uint64_t flags = 0;
    symbol* assigned = root->type == Assignment ? root->left.sym : nullptr;
    // An assignment defines a symbol of the current scope. If the name was resolved to a symbol
    // elsewhere, the target is swapped for one of the same name in this scope; when none can be
    // had, the tree keeps the symbol it found.
    if (assigned && assigned->scope != mCurrentScope)
    {
        QByteArray name(assigned->name ? assigned->name : "");
        // A repository name loses its first and last character, so a name of five characters keeps
        // the middle three.
        if (assigned->repositoryFlag)
            name = name.mid(1, name.size() - 2);
        else
            flags |= AssignedOutsideScopeFlag;
        ZCalcScopeContainer* container = GetCalculationContainer(mCurrentScope);
        if (symbol* own = container ? container->AddNewSymbol(name.constData()) : nullptr)
        {
            root->SetLeft(ASTNodeLink::Sym(own));
            if (own->type == UndefinedSymbol)
                mNewAssignmentSymbol = own;
        }
    }
    Evaluate(root, flags);
    // The staged expression holds the tree by now, so the list only forgets the nodes; destroying
    // them would pull the tree from under it.
    mParseNodes.ClearNodes();
}

// Builds the new staged expression from the tree, validates it and copies the outcome into the
// parser. The return value reflects the validity alone, while mValidated also needs validation to
// have succeeded.
bool ZCalcParser::Evaluate(ASTNode* root, uint64_t flags)
{
    // The expression staged before may still name the working copy that is about to be replaced.
    DropStaged();
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    validator.SetDataColumnsAllowed(mAllowDataColumns);
    if (mWorkingCopyParse && root && root->type == Assignment && root->left.sym)
    {
        symbol* assigned = root->left.sym;
        symbol* copy = ZCalcSymbolContainer::CreateSymbol(assigned->name);
        copy->SetLinked(assigned);
        copy->SetScope(assigned->scope);
        copy->SetDelimiterUse(assigned->delimiterUse);
        root->SetLeft(ASTNodeLink::Sym(copy));
        DestroyWorkingCopy();
        mWorkingCopy = copy;
        validator.SetLinkedTarget(true);
    }
    ExpressionResultInfo pending;
    InitializeExpressionResultInfo(pending);
    Stage(root, pending);
    mValidated = mStaged->ValidateExpression(validator, &mUndefinedSymbols, true);
    if (flags)
        mStaged->SetExpressionFlags(flags, 0);
    mParseResult = mStaged->GetResultInfo();
    // The target is being defined by this very line, so it does not count as missing. The list was
    // filled during parsing, before the working copy existed, so the copy is first traced back to
    // its real symbol.
    if (!mUndefinedSymbols.IsEmpty() && root && root->type == Assignment)
    {
        symbol* target = root->left.sym;
        if (target && target == mWorkingCopy)
            target = mWorkingCopy->linked;
        mUndefinedSymbols.RemoveSymbol(target);
    }
    // A pending result does not count as validated, whatever ValidateExpression returned.
    if (mParseResult.validity == ValidPending)
        mValidated = false;
    return IsValidExpression(mParseResult.validity);
}

void ZCalcParser::DestroyWorkingCopy()
{
    if (!mWorkingCopy)
        return;
    // The copy stands in for its symbol without being its partner, and the staged tree owns what its
    // definition points at: neither is touched when the copy goes.
    mWorkingCopy->SetLinked(nullptr);
    mWorkingCopy->SetDefinition(nullptr);
    ZCalcSymbolContainer::DestroySymbol(mWorkingCopy);
    mWorkingCopy = nullptr;
}

void ZCalcParser::Stage(ASTNode* root, const ExpressionResultInfo& result)
{
    DropStaged();
    mStaged = new ZCalcExpression(mConfiguration, root, result);
    mOwnsStaged = true;
}

// Deletes the expression only while the parser owns it, but clears the pointer in both cases.
void ZCalcParser::DropStaged()
{
    if (mOwnsStaged)
        delete mStaged;
    mStaged = nullptr;
}

// Hands ownership to the caller but keeps the pointer, so the queries still work for as long as
// the new owner keeps the expression alive. A second call returns null.
ZCalcExpression* ZCalcParser::ReleaseStagedExpression()
{
    if (!mStaged || !mOwnsStaged)
        return nullptr;
    mOwnsStaged = false;
    return mStaged;
}

ASTNode* ZCalcParser::GetStagedExpressionRoot() const
{
    return mStaged ? mStaged->GetRootNode() : nullptr;
}

NodeType ZCalcParser::GetStagedExpressionType() const
{
    ASTNode* root = GetStagedExpressionRoot();
    return root ? root->type : InvalidNode;
}

// The text placed in out comes from qstrdup, so the caller releases it with delete[]. With a null
// out it is printed instead; with nothing staged, out is left untouched.
bool ZCalcParser::GenerateMMLString(char** out) const
{
    if (!mStaged)
        return false;
    ZCalcStringGenerator generator(mConfiguration, mStaged->GetRootNode(), &mStaged->GetResultInfo(), false,
                                   false, false, false, false);
    generator.SetLanguageTexts(ZCalcManager::Instance());
    generator.SetRepository(ZCalcManager::StartedRepository());
    QString text;
    generator.GenerateMMLString(text, mStaged->GetDataSourceID(), false, false, false, nullptr);
    const QByteArray bytes = text.toUtf8();
    if (out)
        *out = qstrdup(bytes.constData());
    else
        std::printf("MathML: %s\n", bytes.constData());
    return true;
}

// With nothing staged the answer is a fresh result marked EmptyExpression, not the outcome of the
// last parse in mParseResult.
ExpressionResultInfo ZCalcParser::GetStagedExpressionResultInfo() const
{
    if (mStaged)
        return mStaged->GetResultInfo();
    ExpressionResultInfo nothing;
    InitializeExpressionResultInfo(nothing);
    nothing.validity = EmptyExpression;
    return nothing;
}
