/*
 * Holds one calculation of a scope and stands between its expression tree and everything that
 * displays, evaluates, saves or watches it. It owns the expression; calls pass through to it, and
 * an empty slot answers with neutral values such as SyntaxError or NoResult. Changes go through
 * here so that symbols are unbound, cached texts dropped and events raised in a fixed order.
 * Questions about the kind of calculation are mostly answered from the flags in the result record.
 * Open builds the expression unvalidated, so a validation has to follow before those answers mean
 * anything.
 */
#include "ZCalcScopedExpression.h"
#include "ASTNode.h"
#include "DomUtils.h"
#include "ExpressionResultInfo.h"
#include "ZCalcExpression.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcManager.h"
#include "ZCalcNodeArray.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcSaveOpenHelper.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcStringGenerator.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcValidator.h"
#include "ZDataIdentifiers.h"
#include "ZDataPoint2D.h"
#include "ZNumberFormatter.h"
#include "symbol.h"
#include "_CalcDocumentNames.h"
#include <QByteArray>
#include <QDomElement>
#include <cmath>

using namespace ZCalcParserLib;
using DataGroup = ZData::DataParameter::DataGroup;

namespace
{
// The evaluation callbacks at the end return this code when the slot holds no expression.
constexpr int kNoExpressionResult = 2;
// Mask and pattern belong together: bits outside the mask are ignored and those inside must match
// exactly. Here bits 0, 3 and 19 must be set, while 1, 2, 4 to 7 and 20 must be clear.
constexpr uint64_t kModelBehaviorMask = 0x1800FFu;
constexpr uint64_t kModelBehavior = 0x80009u;
// Compared in the same way with the info flags: bit 25 must be set and bits 16 to 18 must be
// clear.
constexpr uint64_t kLosslessInfoMask = 0x2070000u;
constexpr uint64_t kLosslessInfo = 0x2000000u;
constexpr int kSmallestSpan = 5;
constexpr int kLargestSpan = 999999;

// Save and Open share these attribute names. A changed name would make settings in existing
// documents look absent, and Open would use the defaults instead.
const QString kUsesDegrees = QStringLiteral("UsesDeg");
const QString kUsesDecimalComma = QStringLiteral("UsesDC");
const QString kUsesTimerMode = QStringLiteral("UsesTM");
const QString kValidity = QStringLiteral("ExpValidity");
const QString kUnknownChar = QStringLiteral("UnknownChar");

ZCalcParser* CurrentParser()
{
    ZCalcManager* manager = ZCalcManager::Instance();
    return manager ? manager->GetCalcParserObject() : nullptr;
}

// The span a smoothing call can use: odd, from 5 to 999999.
int SoundSmoothingSpan(double value)
{
    // Fractions are cut off, not rounded: 7.9 gives 7, 8 gives 9, and 3 gives 5.
    const double whole = std::trunc(value);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // the smallest span.
    if (!(whole >= kSmallestSpan))
        return kSmallestSpan;
    // The limit comes before the conversion to int, which is undefined for a double outside the
    // range of int.
    if (whole > kLargestSpan)
        return kLargestSpan;
    const int span = int(whole);
    // Rounding up cannot pass the limit, because the limit is odd: 999998 becomes 999999.
    return span % 2 == 0 ? span + 1 : span;
}

// The first reference below the node, in tree order.
symbol* FirstReferenceSymbol(ASTNode* node)
{
    if (!node)
        return nullptr;
    ZCalcNodeArray references;
    // The node itself may be the reference, as in an argument that is a single name, so it is
    // tested before the search below it.
    if (node->type == Reference)
        return node->left.sym;
    ZCalcNodeHelper::FindDescendantNodes(node, Reference, InvalidNode, references);
    for (int i = 0; i < references.GetNodeCount(); ++i)
        if (references[i] && references[i]->left.sym)
            return references[i]->left.sym;
    return nullptr;
}

void CollectCalls(ASTNode* root, ZCalcNodeArray& calls)
{
    ZCalcNodeHelper::FindDescendantNodes(root, FunctionCall, InvalidNode, calls);
}
} // namespace

ZCalcScopedExpression::ZCalcScopedExpression(ZCalcScopeContainer* owner, ZCalcExpression* expression)
    : mOwner(owner), mExpression(expression)
{
}

// Deletes the expression without raising ExpressionRemoved or unbinding its symbol;
// RemoveExpression does both and has to be called first where they matter.
ZCalcScopedExpression::~ZCalcScopedExpression()
{
    delete mExpression;
}

// Takes a bit number, not a mask: bit 3 is read by shifting the flags three places and keeping the
// lowest one. An empty slot has no bit set, so the queries built on this answer false.
bool ZCalcScopedExpression::HasInfoBit(int bit) const
{
    return mExpression && ((mExpression->GetResultInfo().infoFlags >> bit) & 1u);
}

void ZCalcScopedExpression::RaiseExpressionChanged(int reason, bool recalculationNeeded, bool restoreDataSets)
{
    ZExpressionChangedEventArgs args(reason, recalculationNeeded, restoreDataSets);
    ExpressionChanged.Raise(*this, args);
}

// The scope marks by slot number, so the expression looks up its own position first. One that is
// not among its owner's expressions gets -1 and is not marked.
void ZCalcScopedExpression::AddSelfToDirtyList()
{
    ScopeType scope = NoScope;
    const int index = GetExpressionIndex(scope);
    if (index >= 0 && mOwner)
        mOwner->AddToDirtyList(index, true);
}

// Takes ownership of the new expression and deletes the old one, so it must not be handed the
// expression it already holds. Returns the symbol that the old valid assignment had defined, or
// null if there was none.
symbol* ZCalcScopedExpression::SetExpression(ZCalcExpression* expression, bool restore)
{
    symbol* previous = nullptr;
    ASTNode* root = mExpression ? mExpression->GetRootNode() : nullptr;
    if (root && root->type == Assignment && IsValidExpression(mExpression->GetResultInfo().validity))
    {
        previous = root->left.sym;
        // The definition points into the tree that is deleted below, so it is cleared while the
        // tree still exists.
        if (previous)
            previous->SetDefinition(nullptr);
    }
    ZCalcExpression* old = mExpression;
    mExpression = expression;
    // Listeners already find the new expression in the slot, while the old one lives until they
    // have finished.
    RaiseExpressionChanged(ZExpressionChangedEventArgs::ExpressionReplaced, false, restore);
    delete old;
    ClearStrings();
    return previous;
}

void ZCalcScopedExpression::RemoveExpression(bool keepSource, bool flag)
{
    if (!mExpression)
        return;
    // Read before the source can be decoupled, so the removal event still names the source the
    // expression had.
    const ExperimentUID source = mExpression->GetDataSourceID();
    // Decoupling comes before the deletion, so that the calculated source can stay behind when its
    // expression goes.
    if (keepSource)
    {
        mExpression->SetCalculationMeasurementExpression(nullptr);
        mExpression->DecoupleDataSource();
    }
    ASTNode* root = mExpression->GetRootNode();
    if (root && root->type == Assignment && root->left.sym &&
        IsValidExpression(mExpression->GetResultInfo().validity))
        root->left.sym->SetDefinition(nullptr);
    ZCalcExpression* removed = mExpression;
    // The slot is emptied before the event, so a listener that asks it gets the answers of an
    // empty slot and not those of an expression about to be deleted.
    mExpression = nullptr;
    ZExpressionRemovedEventArgs args(source, mOwner ? mOwner->GetScopeType() : NoScope, flag);
    ExpressionRemoved.Raise(*this, args);
    delete removed;
    ClearStrings();
}

// To be called once the expression already has its new source: the event pairs the given old ID
// with the one read here.
void ZCalcScopedExpression::NotifyMorphedExpression(const ExperimentUID& oldID,
                                                    PreferredSourceBehavior behavior, bool)
{
    if (!mExpression)
        return;
    ZExpressionMorphedEventArgs args(oldID, mExpression->GetDataSourceID(), behavior == ReversalBehavior);
    ExpressionMorphed.Raise(*this, args);
}

// Passes the deletion on to the expression, but the slot keeps the object and raises no event.
// RemoveExpression is the one that empties the slot.
void ZCalcScopedExpression::DeleteExpression(bool forgetSource)
{
    if (mExpression)
        mExpression->DeleteExpression(forgetSource);
    ClearStrings();
}

// With revalidate set, the result record is renewed before the event, so listeners see the
// validity after the loss of the symbol. The scope asks for that with assigned dependents and
// leaves it out for unassigned expressions.
void ZCalcScopedExpression::InvalidateExpression(symbol* sym, bool keep, bool restore, bool revalidate)
{
    if (!mExpression)
        return;
    mExpression->InvalidateExpression(sym, keep);
    ClearStrings();
    if (revalidate)
    {
        ZCalcValidator validator;
        validator.SetRepository(ZCalcManager::StartedRepository());
        mExpression->ValidateExpression(validator, nullptr, false);
    }
    RaiseExpressionChanged(ZExpressionChangedEventArgs::Invalidated, false, restore);
}

// Only announces the restoration. The validity in the result record is not touched here; it
// changes through a validation.
void ZCalcScopedExpression::RestoreExpressionValidity(bool restore)
{
    RaiseExpressionChanged(ZExpressionChangedEventArgs::ValidityRestored, false, restore);
}

void ZCalcScopedExpression::OnAssignedSymbolChanged()
{
    ClearStrings();
    RaiseExpressionChanged(ZExpressionChangedEventArgs::AssignedSymbolChanged, false, false);
}

// False means that there is no expression or that it did not take the configuration, and then no
// event is raised. valueChanged is reset first, so it is defined on that path as well.
bool ZCalcScopedExpression::SetConfiguration(const ExpressionConfigurationInfo& config, bool restore,
                                             bool& valueChanged)
{
    valueChanged = false;
    if (!mExpression)
        return false;
    bool recalc = false;
    if (!mExpression->SetConfiguration(config, true, recalc, valueChanged))
        return false;
    RaiseExpressionChanged(ZExpressionChangedEventArgs::ConfigurationChanged, recalc, restore);
    return true;
}

// Expects the new result to be in the expression already and gets the previous one as argument;
// the scope's ReevaluateExpression calls it in that order. Afterwards this object is set again as
// the expression behind the calculated measurement.
void ZCalcScopedExpression::HandleResultInfoChange(const ExpressionResultInfo& old)
{
    if (!mExpression)
        return;
    mExpression->HandleResultInfoChange(old);
    ClearStrings();
    mExpression->SetCalculationMeasurementExpression(this);
}

// With asData the data source is recalculated as a range or a measurement, and nothing happens if
// the expression has none. Otherwise a single value is evaluated in place. The return value is
// false on every path, so it says nothing about success.
bool ZCalcScopedExpression::ReevaluateExpression(bool asData)
{
    if (!mExpression)
        return false;
    if (asData)
    {
        const ExperimentUID& source = mExpression->GetDataSourceID();
        if (source.IsNull())
            return false;
        if (IsModelRangeData(mExpression->GetExpressionType(false)))
            ZCalcExpressionHelper::ReevaluateModelRangeExpression(source, this);
        else
            ZCalcExpressionHelper::ReevaluateMeasurementExpression(source, this);
        return false;
    }
    // Copied before OnEvaluate, which can overwrite the stored value. The event is raised even
    // when both values are equal, so listeners have to compare them if they care.
    const ZDataValue before(mExpression->GetResultInfo().value);
    mExpression->OnEvaluate();
    const ZDataValue after(mExpression->GetResultInfo().value);
    ZImmediateCalculationValueChangedEventArgs args(before, after);
    ImmediateCalculationValueChanged.Raise(*this, args);
    return false;
}

// Returns the validity after the check, with SyntaxError for an empty slot, and marks the slot
// dirty only if the validity changed. The reason is not used.
ExpressionValidity ZCalcScopedExpression::RevalidateExpression(ZCalculationSupport::ValidationReason::Enum,
                                                               bool applyStates)
{
    if (!mExpression)
        return SyntaxError;
    const ExpressionValidity before = mExpression->GetResultInfo().validity;
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    validator.SetApplyStates(applyStates);
    mExpression->ValidateExpression(validator, nullptr, false);
    const ExpressionValidity after = mExpression->GetResultInfo().validity;
    if (after != before)
        AddSelfToDirtyList();
    return after;
}

bool ZCalcScopedExpression::RevalidateExpression(ZCalculationSupport::ValidationReason::Enum reason)
{
    const ExpressionValidity before = GetExpressionValidity();
    // The second argument selects the overload that returns a validity; without it the method
    // would call itself. An empty slot yields SyntaxError on both sides and therefore reports no
    // change.
    return RevalidateExpression(reason, false) != before;
}

bool ZCalcScopedExpression::ValidateExpression(ZCalcValidator& validator, ZCalcSymbolArray* undefined,
                                               bool prepare)
{
    return mExpression && mExpression->ValidateExpression(validator, undefined, prepare);
}

bool ZCalcScopedExpression::ValidateExpression(ZCalcValidator& validator, ZCalcSymbolArray* undefined,
                                               ZCalcSymbolArray* readSymbols, bool prepare)
{
    return mExpression && mExpression->ValidateExpression(validator, undefined, readSymbols, prepare);
}

bool ZCalcScopedExpression::PrepareOpenedExpression(ZCalcValidator* validator, bool prepare)
{
    return mExpression && mExpression->PrepareOpenedExpression(validator, prepare, this);
}

// Accepts codes from IncompleteAssignment to OutputStateInExpression, both included. The test
// depends on the order of the enumerators, so inserting or moving one changes what a document can
// set.
bool ZCalcScopedExpression::UseLoadedValidity(ExpressionValidity validity)
{
    // A document may only say what was wrong: a valid code would let an unparsed assignment be bound.
    if (!mExpression || validity < IncompleteAssignment || validity > OutputStateInExpression)
        return false;
    mExpression->GetResultInfo().validity = validity;
    return true;
}

bool ZCalcScopedExpression::UseLoadedValidity(ExpressionValidity validity, QChar character)
{
    if (!UseLoadedValidity(validity))
        return false;
    // Stored only after the code was accepted. GetUnrecognizedString returns this text, and Save
    // writes its first character back to the document.
    mExpression->GetResultInfo().errorText = QString(character);
    return true;
}

const ExpressionConfigurationInfo* ZCalcScopedExpression::GetConfigInfo() const
{
    return mExpression ? &mExpression->GetConfigInfo() : nullptr;
}

// The pointer leads into the held expression and is lost when that is replaced or removed. A
// validation also rewrites the record in place, so a caller who needs the earlier result has to
// copy it.
const ExpressionResultInfo* ZCalcScopedExpression::GetResultInfo() const
{
    return mExpression ? &mExpression->GetResultInfo() : nullptr;
}

ExperimentUID ZCalcScopedExpression::GetDataSourceID() const
{
    return mExpression ? mExpression->GetDataSourceID() : ZData::NullDataSourceID;
}

ASTNode* ZCalcScopedExpression::GetRootNode() const
{
    return mExpression ? mExpression->GetRootNode() : nullptr;
}

ZCalcSymbolArray* ZCalcScopedExpression::GetDependencies() const
{
    return mExpression ? mExpression->GetDependencies() : nullptr;
}

// With includeFailed the target of a BadAssignment is returned too. Even for an assignment the
// result can be null if the node has no symbol.
symbol* ZCalcScopedExpression::GetAssignedSymbol(bool includeFailed) const
{
    const ASTNode* root = GetRootNode();
    if (!root)
        return nullptr;
    if (root->type == Assignment || (includeFailed && root->type == BadAssignment))
        return root->left.sym;
    return nullptr;
}

void ZCalcScopedExpression::GetExpressionDependencies(ZCalcSymbolArray& symbols) const
{
    if (mExpression)
        mExpression->RetrieveDependencies(symbols);
}

// Tests only that a tree exists. The calculation in it may still be invalid; IsExpressionValid
// answers that.
bool ZCalcScopedExpression::OwnsValidNode() const
{
    return GetRootNode() != nullptr;
}

// A BadAssignment counts as unassigned here, so the scope's passes over unassigned slots also
// reach assignments that failed.
bool ZCalcScopedExpression::OwnsUnassignedDependencies() const
{
    const ASTNode* root = GetRootNode();
    return root && root->type != Assignment && GetDependencies();
}

bool ZCalcScopedExpression::OwnsFailedAssignment(const symbol* sym) const
{
    const ASTNode* root = GetRootNode();
    return root && root->type == BadAssignment && root->left.sym == sym;
}

bool ZCalcScopedExpression::EnumerateSymbols(QList<symbol*>& symbols) const
{
    ASTNode* root = GetRootNode();
    if (!root)
        return false;
    ZCalcNodeHelper::FindDescendantSymbols(root, symbols);
    return true;
}

// Uses the expression without a check, so callers must first make sure that a tree is present, as
// those in this class do. Direction marks come as a separate argument and are not read from the
// options.
int ZCalcScopedExpression::GenerateText(QString& out, unsigned int options, bool directionMarks) const
{
    ExpressionResultInfo& info = mExpression->GetResultInfo();
    ZCalcStringGenerator generator(mExpression->GetConfigInfo(), mExpression->GetRootNode(), &info,
                                   options & UseMarkupOption, options & OmitAssignmentTargetOption,
                                   options & ShowLatestRunNameOption, options & UseSourceIDsOption,
                                   options & OmitLoneUnitsOption);
    generator.SetLanguageTexts(ZCalcManager::Instance());
    generator.SetRepository(ZCalcManager::StartedRepository());
    generator.SetUseDirectionMarks(directionMarks);
    return generator.GenerateInfixString(out);
}

// Two forms are kept: plain text with direction marks, and markup with direction marks and the
// latest run's name. DirectionMarksOption alone selects the first; adding
// OmitAssignmentTargetOption selects neither, and the text is built afresh. The two conditions
// exclude each other through UseMarkupOption. The return value is 0 in each case.
int ZCalcScopedExpression::GetExpressionString(QString& out, unsigned int options)
{
    const bool plainCached =
        !(options & (UseMarkupOption | OmitAssignmentTargetOption | ShowLatestRunNameOption)) &&
        (options & DirectionMarksOption);
    const bool markupCached = (options & UseMarkupOption) && !(options & OmitAssignmentTargetOption) &&
                              (options & ShowLatestRunNameOption) && (options & DirectionMarksOption);
    const bool ready = mExpression && mExpression->GetRootNode();
    const unsigned int kept = options & (UseSourceIDsOption | OmitLoneUnitsOption);
    if (plainCached || markupCached)
    {
        QString& cache = plainCached ? mPlainText : mMarkupText;
        // An empty cache means that nothing has been generated since the last ClearStrings; no
        // separate flag is kept.
        if (cache.isEmpty() && ready)
            GenerateText(cache, kept | (markupCached ? UseMarkupOption | ShowLatestRunNameOption : 0u), true);
        out = cache;
        return 0;
    }
    // Without a tree out stays as the caller passed it, whereas the cached route above overwrites
    // it with the empty cache.
    if (ready)
        GenerateText(out, options, options & DirectionMarksOption);
    return 0;
}

// Builds the text with direction marks whatever the options say, and neither reads nor fills the
// caches.
int ZCalcScopedExpression::GenerateInfixString(QString& out, unsigned int options)
{
    if (mExpression && mExpression->GetRootNode())
        GenerateText(out, options & ~unsigned(DirectionMarksOption), true);
    return 0;
}

int ZCalcScopedExpression::GenerateMMLString(QString& out, unsigned int options, const QString* extra)
{
    // A standalone document is written fresh; the display's form is kept until the expression changes.
    const bool standalone = (options & ZCalcStringGenerator::kMMLStandalone) != 0;
    if (!standalone && !mMathML.isEmpty())
    {
        out = mMathML;
        return 0;
    }
    // No tree leaves out untouched and returns 0, so a caller should pass an empty string.
    if (!mExpression || !mExpression->GetRootNode())
        return 0;
    ZCalcStringGenerator generator(mExpression->GetConfigInfo(), mExpression->GetRootNode(),
                                   &mExpression->GetResultInfo(), false, false, false, false, false);
    generator.SetLanguageTexts(ZCalcManager::Instance());
    generator.SetRepository(ZCalcManager::StartedRepository());
    QString text;
    const int result = generator.GenerateMMLString(text, GetDataSourceID(), options, extra);
    if (!standalone)
        mMathML = text;
    out = text;
    return result;
}

// Has to follow every change to the tree, a name or the result, because a cache that is not empty
// is handed out again without a check.
void ZCalcScopedExpression::ClearStrings()
{
    mPlainText.clear();
    mMarkupText.clear();
    mMathML.clear();
}

// An assignment, failed or not, is named by its target, and any other expression by its whole
// text. Quotes are added only on request and only for symbols marked with a delimiter. A missing
// target gives an empty name but still returns true; false means there is no tree.
bool ZCalcScopedExpression::GetExpressionName(QString& out, bool quote)
{
    const ASTNode* root = GetRootNode();
    if (!root)
        return false;
    if (root->type != Assignment && root->type != BadAssignment)
    {
        GenerateText(out, 0, false);
        return true;
    }
    const symbol* sym = root->left.sym;
    out = sym && sym->name ? QString::fromUtf8(sym->name) : QString();
    if (quote && sym && sym->delimiterUse != NoDelimiter)
        out = QLatin1Char('"') + out + QLatin1Char('"');
    return true;
}

bool ZCalcScopedExpression::ShowExpressionDiagram(IDiagramScene* scene) const
{
    ASTNode* root = GetRootNode();
    if (!root)
        return false;
    ZCalcNodeHelper::DiagramCalcNode(scene, root);
    return true;
}

bool ZCalcScopedExpression::ShowExpressionDataDiagram(IDiagramScene* scene) const
{
    return mExpression && mExpression->ShowExpressionBundleDiagram(scene);
}

// Appends the first free number from 2 on: x becomes x2, or x3 if x2 is taken, and a base of x2
// becomes x22. The symbol is added to the owner's scope at once. Returns null for an empty name or
// without an owner.
symbol* ZCalcScopedExpression::NewArgumentSymbol(symbol* sym)
{
    if (!sym || !sym->name || !*sym->name || !mOwner)
        return nullptr;
    // Counting goes on past any digit count: a scope holding the names up to 9999 still gets a new one.
    const QByteArray base(sym->name);
    for (unsigned long long number = 2;; ++number)
    {
        const QByteArray candidate = base + QByteArray::number(number);
        if (!mOwner->LookupSymbol(candidate.constData()))
            return mOwner->AddNewSymbol(candidate.constData());
    }
}

bool ZCalcScopedExpression::FixSmoothingSpanArgument()
{
    ASTNode* root = GetRootNode();
    if (!root)
        return false;
    ZCalcNodeArray calls;
    CollectCalls(root, calls);
    bool changed = false;
    for (int i = 0; i < calls.GetNodeCount(); ++i)
    {
        ASTNode* call = calls[i];
        if (!call || call->type != FunctionCall || !call->left.sym ||
            call->left.sym->functionType != FuncSmooth)
            continue;
        ASTNode* arguments = call->right.node;
        // A call with a single argument has no list node, so it has no separate span to correct
        // and is passed over.
        if (!arguments || arguments->type != ArgumentList)
            continue;
        ASTNode* first = arguments->left.node;
        // A span that is itself a calculation is left alone, since there is no literal whose
        // number could be replaced.
        if (!first || first->type != NumberLiteral)
            continue;
        const int span = SoundSmoothingSpan(first->left.number);
        if (double(span) == first->left.number)
            continue;
        first->SetLeft(ASTNodeLink::Number(span));
        // The literal can also carry its written digits, which must agree with the new number.
        // qstrdup allocates with new[], so the delete[] here fits later replacements as well.
        if (first->right.text)
        {
            delete[] first->right.text;
            first->SetRight(ASTNodeLink::Text(qstrdup(QByteArray::number(span).constData())));
        }
        changed = true;
    }
    if (changed)
        ClearStrings();
    return changed;
}

// Completes derivative and integral calls that lack exactly their last argument. The new argument
// refers to a new symbol named after the first reference in the last argument present, so Time
// leads to Time2. The two lists grow together: entry i of newNames belongs to entry i of
// sourceNames.
bool ZCalcScopedExpression::FixDerivativeOrIntegralMissingArgs(QStringList& sourceNames,
                                                               QStringList& newNames)
{
    ASTNode* root = GetRootNode();
    if (!root)
        return false;
    const uint32_t derivativeCount = ZCalcFunctionInfo::GetFunctionArgCountOfType(FuncDerivative);
    const uint32_t integralCount = ZCalcFunctionInfo::GetFunctionArgCountOfType(FuncIntegral);
    ZCalcNodeArray calls;
    CollectCalls(root, calls);
    bool completed = false;
    for (int i = 0; i < calls.GetNodeCount(); ++i)
    {
        ASTNode* call = calls[i];
        const symbol* function = call ? call->left.sym : nullptr;
        if (!function || (function->functionType != FuncDerivative && function->functionType != FuncIntegral))
            continue;
        const uint32_t count = function->functionType == FuncDerivative ? derivativeCount : integralCount;
        ZCalcNodeArray arguments;
        const int present = ZCalcNodeHelper::FindArgumentNodes(call, arguments);
        // Only calls that are one short qualify. If three arguments are expected, a call with two
        // is completed, while one with three or with one is left as it is.
        if (count < 1 || present != int(count) - 1 || present < 1)
            continue;
        // The last argument hangs at the right of the last list node, or of the call itself.
        ASTNode* holder = call;
        // For f(a, b) the call's right side is a list with a on the left and b on the right. The
        // walk stops at that list, and b is the last argument. For f(a) it stops at the call
        // itself.
        while (holder->right.node && holder->right.node->type == ArgumentList)
            holder = holder->right.node;
        ASTNode* last = holder->right.node;
        symbol* reused = FirstReferenceSymbol(last);
        // Without a reference in the last argument, for example when it is a plain number, there
        // is no name to derive the new one from, and the call stays incomplete.
        if (!last || !reused)
            continue;
        ASTNode* list = ZCalcNodeHelper::NewCalcNode(ArgumentList, nullptr);
        ASTNode* reference = ZCalcNodeHelper::NewCalcNode(Reference, nullptr);
        symbol* added = NewArgumentSymbol(reused);
        // Nothing has been linked into the tree yet, so the new nodes can be freed without
        // touching the existing arguments.
        if (!list || !reference || !added)
        {
            ZCalcNodeHelper::FreeCalcNode(list);
            ZCalcNodeHelper::FreeCalcNode(reference);
            continue;
        }
        // The old last argument moves to the left of a new list and the new reference goes to its
        // right, so the right side b becomes a list of b and the reference. Until the holder is
        // relinked below, b hangs under two parents.
        list->SetLeft(ASTNodeLink::Node(last));
        list->SetRight(ASTNodeLink::Node(reference));
        reference->BindSymbol(added);
        holder->SetRight(ASTNodeLink::Node(list));
        ClearStrings();
        sourceNames.append(QString::fromUtf8(reused->name));
        newNames.append(QString::fromUtf8(added->name));
        // The tree now reads one more symbol. Unless the dependencies are determined again, a
        // change of that symbol would not reach this expression.
        mExpression->DetermineDependencies();
        completed = true;
    }
    return completed;
}

// Writes the settings, the source ID if there is one, and the tree. Returns false only for an
// empty slot; without a save helper the tree is left out and the result is still true.
bool ZCalcScopedExpression::Save(QDomElement& element)
{
    if (!mExpression)
        return false;
    const ExpressionConfigurationInfo& config = mExpression->GetConfigInfo();
    DomUtils::WriteBool(element, kUsesDegrees, config.usesDegrees);
    DomUtils::WriteBool(element, kUsesDecimalComma, config.usesDecimalComma);
    DomUtils::WriteBool(element, kUsesTimerMode, config.usesTimerMode);
    const ExperimentUID& source = mExpression->GetDataSourceID();
    if (!source.IsNull())
        DomUtils::SetAttribute(element, kSourceID, source.ToString());
    ASTNode* root = mExpression->GetRootNode();
    // Only a failed assignment carries its validity into the document, along with the first
    // unrecognized character where that was the cause.
    if (root && root->type == BadAssignment)
    {
        const ExpressionValidity validity = mExpression->GetResultInfo().validity;
        DomUtils::SetAttribute(element, kValidity, int(validity));
        if (validity == UnknownCharacter)
            DomUtils::SetAttribute(element, kUnknownChar, GetUnrecognizedString().left(1));
    }
    ZCalcSaveOpenHelper* helper = mOwner ? mOwner->GetSaveOpenHelper() : nullptr;
    if (root && helper)
        helper->SaveAbstractSyntaxTree(element, root);
    return true;
}

// Rebuilds the expression from what Save wrote. The slot must be empty. The result starts out as
// SyntaxError, and a validity found in the document is only handed to the helper, not applied.
bool ZCalcScopedExpression::Open(QDomElement& element)
{
    // Replacing a live expression would end its calculated source with it.
    if (mExpression)
        return false;
    ZCalcParser* parser = CurrentParser();
    const bool currentUsesDecimalComma = parser && parser->GetUsesDecimalComma();
    ExpressionConfigurationInfo config;
    bool flag = false;
    // A setting missing from the element leaves the default of the configuration in place, so
    // absent and false stay distinct.
    if (DomUtils::ReadBool(element, kUsesDegrees, flag))
        config.usesDegrees = flag;
    flag = false;
    if (DomUtils::ReadBool(element, kUsesDecimalComma, flag))
        config.usesDecimalComma = flag;
    flag = false;
    if (DomUtils::ReadBool(element, kUsesTimerMode, flag))
        config.usesTimerMode = flag;
    ExperimentUID source;
    if (element.hasAttribute(kSourceID))
        source = ExperimentUID(element.attribute(kSourceID));

    ZCalcSaveOpenHelper* helper = mOwner ? mOwner->GetSaveOpenHelper() : nullptr;
    if (helper && element.hasAttribute(kValidity))
    {
        const auto validity = ExpressionValidity(element.attribute(kValidity).toInt());
        // The validity is kept by the helper because the expression does not exist until the end
        // of this method, and UseLoadedValidity refuses an empty slot. Text that is not a number
        // is read as 0.
        helper->CacheExpressionValidity(this, validity);
        if (validity == UnknownCharacter && element.hasAttribute(kUnknownChar))
        {
            const QString text = element.attribute(kUnknownChar);
            helper->CacheExpressionUnrecognizedCharacter(this, text.isEmpty() ? QChar() : text.at(0));
        }
    }

    ASTNode* root = nullptr;
    if (helper)
    {
        // Must come before the tree is read: the helper needs both the document's separator and
        // the current one to convert the numbers on the way in.
        helper->SetConversionState(config.usesDecimalComma, currentUsesDecimalComma);
        helper->OpenAbstractSyntaxTree(element, &root);
    }

    // An assignment and its target symbol should name the same source. A symbol without one takes
    // the document's; if both have one and they differ, the helper decides.
    if (root && root->type == Assignment && root->left.sym && !source.IsNull())
    {
        symbol* assigned = root->left.sym;
        if (assigned->GetDataSourceID().IsNull())
            assigned->SetDataSourceID(source);
        else if (assigned->GetDataSourceID() != source)
        {
            const int answer = ZCalcExpressionHelper::ReconcileExpressionSymbolDataSourceID(source, assigned);
            // Answer 2 lets the symbol's source win and answer 1 the document's. Any other answer
            // leaves both IDs as they are.
            if (answer == 2)
                source = assigned->GetDataSourceID();
            else if (answer == 1)
                assigned->SetDataSourceID(source);
        }
    }

    // Numbers were converted while reading, so the expression now follows the current separator.
    config.usesDecimalComma = currentUsesDecimalComma;
    ExpressionResultInfo info;
    ZCalcParserLib::InitializeExpressionResultInfo(info);
    info.validity = SyntaxError;
    // The constructor with a source ID is used only when there is one; a calculation without a
    // source starts with the bare SyntaxError state.
    mExpression = source.IsNull() ? new ZCalcExpression(config, root, SyntaxError)
                                  : new ZCalcExpression(config, root, info, source);
    ClearStrings();
    return true;
}

bool ZCalcScopedExpression::IsExpressionValid(bool)
{
    return mExpression && IsValidExpression(mExpression->GetResultInfo().validity);
}

bool ZCalcScopedExpression::IsExpressionReferenceOnly()
{
    return HasInfoBit(ZCalcValidator::ReferenceOnlyBit);
}

// The return value tells the kind of calculation, not whether a value exists. The value comes from
// the root node and is set to empty if that node has not been evaluated. On false, value is left
// as it was.
bool ZCalcScopedExpression::IsImmediateCalculation(bool& valid, ZDataValue& value)
{
    if (!mExpression || !mExpression->IsAnImmediateCalculation(valid))
        return false;
    const ASTNode* root = mExpression->GetRootNode();
    if (root && root->state == Evaluated)
        value = ZDataValue(root->value);
    else
        value.SetEmpty();
    return true;
}

bool ZCalcScopedExpression::IsModelRange(bool& continuous, bool& second)
{
    continuous = false;
    second = false;
    if (!mExpression || !mExpression->IsAModelRange())
        return false;
    continuous = HasInfoBit(ZCalcValidator::FirstRangeOutputBit);
    second = HasInfoBit(ZCalcValidator::SecondRangeOutputBit);
    return true;
}

// Reads the same two output bits as IsModelRange, but decides by the behaviour flags whether they
// apply. Both outputs are false whenever the result is false.
bool ZCalcScopedExpression::IsModel(bool& first, bool& second)
{
    first = false;
    second = false;
    if (!mExpression || (mExpression->GetResultInfo().behaviourFlags & kModelBehaviorMask) != kModelBehavior)
        return false;
    first = HasInfoBit(ZCalcValidator::FirstRangeOutputBit);
    second = HasInfoBit(ZCalcValidator::SecondRangeOutputBit);
    return true;
}

// Columns and ranges count as equations in any case, single values only if they read something:
// 2+3 does not count, but a product with a symbol does. Other results count only while the
// expression is pending and has dependencies.
bool ZCalcScopedExpression::IsClassifiedAsAnEquation()
{
    if (!mExpression)
        return false;
    const ExpressionResultInfo& info = mExpression->GetResultInfo();
    switch (info.resultType)
    {
    case DataColumnResult:
    case ModelRangeResult:
    case AssignedDataColumnResult:
    case AssignedModelRangeResult:
        return true;
    case SingleValueResult:
    case AssignedSingleValueResult:
        return mExpression->OwnsDependencies();
    default:
        return info.validity == ValidPending && mExpression->OwnsDependencies();
    }
}

bool ZCalcScopedExpression::PrefersToBeVisible()
{
    return mExpression && mExpression->UsesDataSource();
}

// A stored span of 0 means that there is none, and then the caller's variable is not written.
bool ZCalcScopedExpression::UsesSpanOfData(unsigned long& span)
{
    if (!mExpression || mExpression->GetResultInfo().smoothingSpan == 0)
        return false;
    span = static_cast<unsigned long>(mExpression->GetResultInfo().smoothingSpan);
    return true;
}

bool ZCalcScopedExpression::SomeDependenciesHaveSpecifiedRuns()
{
    return HasInfoBit(ZCalcValidator::SomeRunsSpecifiedBit);
}

bool ZCalcScopedExpression::AllDependenciesHaveSpecifiedRuns()
{
    return HasInfoBit(ZCalcValidator::AllRunsSpecifiedBit);
}

bool ZCalcScopedExpression::HasSensorMeasurementDependencies()
{
    // The sensor bit lies inside a group of flags that begins at UsedMeasurementShift, so the two
    // positions are added to reach it.
    return mExpression && ((mExpression->GetResultInfo().behaviourFlags >>
                            (ZCalcValidator::UsedMeasurementShift + ZCalcValidator::SensorColumnBit)) &
                           1u);
}

// True if at least one of four flags is set, while lossy reports just the first of them; a
// calculation that only looks back returns true with lossy false. The distances back and ahead are
// written even when the result is false, provided an expression is held.
bool ZCalcScopedExpression::IsLossyCalculation(bool& lossy, unsigned long& back, unsigned long& ahead)
{
    if (!mExpression)
        return false;
    back = static_cast<unsigned long>(mExpression->GetResultInfo().lookBack);
    ahead = static_cast<unsigned long>(mExpression->GetResultInfo().lookAhead);
    if (!HasInfoBit(ZCalcValidator::LossyBit) && !HasInfoBit(ZCalcValidator::LooksBackBit) &&
        !HasInfoBit(ZCalcValidator::LooksAheadBit) && !HasInfoBit(ZCalcValidator::ShiftedPlacementBit))
        return false;
    lossy = HasInfoBit(ZCalcValidator::LossyBit);
    return true;
}

// A lossy calculation qualifies on its own. Otherwise the irregular interval counts only if the
// rows do not keep their placement. Both outputs are set whatever the result.
bool ZCalcScopedExpression::MayHaveIrregularInterval(bool& first, bool& second)
{
    first = HasInfoBit(ZCalcValidator::IntervalOutputBit);
    second = HasInfoBit(ZCalcValidator::ShiftedPlacementBit);
    return HasInfoBit(ZCalcValidator::LossyBit) || (HasInfoBit(ZCalcValidator::IrregularIntervalBit) &&
                                                    !HasInfoBit(ZCalcValidator::KeepsRowPlacementBit));
}

bool ZCalcScopedExpression::LosslessCalculationRequiresRecalculationFromIndex(const ExperimentUID& set,
                                                                              unsigned int first,
                                                                              unsigned int& from)
{
    // The expression is asked only when the flags match the lossless pattern; otherwise from is
    // not written.
    if (!mExpression || (mExpression->GetResultInfo().infoFlags & kLosslessInfoMask) != kLosslessInfo)
        return false;
    return mExpression->RequiresRecalculationFromIndex(set, first, from);
}

bool ZCalcScopedExpression::GetExpressionTimerMode()
{
    return mExpression && mExpression->GetConfigInfo().usesTimerMode;
}

bool ZCalcScopedExpression::GetExpressionModelRangeInfo(bool& byStep, double& start, double& end,
                                                        double& step, int& count)
{
    bool continuous = false;
    bool second = false;
    if (!IsModelRange(continuous, second))
        return false;
    const ASTNode* range = mExpression->GetRootNode();
    // For an assigned range the range node is the right side of the assignment, so the search
    // starts there.
    if (range && range->type == Assignment)
        range = range->right.node;
    const ASTNode* third = range && range->type == ModelRange ? range->right.node : nullptr;
    // A sign on the third parameter marks it as a step. With limits 0 and 10, a third parameter of
    // +2 or -2 is a step, while a plain 5 is a count.
    const bool stepForm = third && (third->type == UnaryPlus || third->type == Negate ||
                                    (third->type == NumberLiteral && third->left.number < 0.0));
    if (stepForm)
    {
        byStep = true;
        count = 0;
        ZCalcNodeHelper::GetModelRangeParameters(range, start, end, step);
    }
    else
    {
        byStep = false;
        step = 0.0;
        // The type of the last argument selects the overload: the int asks for a count, where the
        // double above asked for a step.
        ZCalcNodeHelper::GetModelRangeParameters(range, start, end, count);
    }
    return true;
}

bool ZCalcScopedExpression::GetNumberFormatterHint(ZNumberFormatter& formatter)
{
    bool valid = false;
    if (!mExpression || (!mExpression->IsAModelRange() && !mExpression->IsAnImmediateCalculation(valid)))
        return false;
    // Filled as a local first, so the caller's formatter keeps its settings when no hint can be
    // derived.
    ZNumberFormatter hint;
    hint.SetFixedPrecision(0);
    const ZCalcParser* parser = CurrentParser();
    if (!ZCalcNodeHelper::GetNumberFormatterHint(mExpression->GetRootNode(), hint,
                                                 parser && parser->GetUsesDecimalComma(),
                                                 ZCalcManager::StartedRepository()))
        return false;
    formatter = hint;
    return true;
}

ExperimentUID ZCalcScopedExpression::QueryExpressionDataSourceID()
{
    return GetDataSourceID();
}

DataGroup::Enum ZCalcScopedExpression::QueryExpressionDataGroup()
{
    return mExpression ? mExpression->DetermineDataGroup() : DataGroup::NotBoundToRun;
}

void ZCalcScopedExpression::GetExpressionDataDependencies(QList<ZExpressionDataDependencyInfo>& dependencies)
{
    dependencies.clear();
    if (mExpression)
        mExpression->GetExpressionDataDependencies(dependencies);
}

// This and the next three notifications go to the expression unchanged, and an empty slot ignores
// them.
void ZCalcScopedExpression::IndependentDataDependencyIdentified(int index, const ExperimentUID& source,
                                                                unsigned int input)
{
    if (mExpression)
        mExpression->IndependentDataDependencyIdentified(index, source, input);
}

void ZCalcScopedExpression::ClearIndependentDataDependency(int index, const ExperimentUID& source,
                                                           unsigned int input)
{
    if (mExpression)
        mExpression->ClearIndependentDataDependency(index, source, input);
}

void ZCalcScopedExpression::DataDependencyDataSetChanged(int index, const ExperimentUID& source,
                                                         const ExperimentUID& oldSet,
                                                         const ExperimentUID& newSet)
{
    if (mExpression)
        mExpression->DataDependencyDataSetChanged(index, source, oldSet, newSet);
}

void ZCalcScopedExpression::DataDependencyInputIndicesReady(
    QList<ZExpressionDataDependencyInfo>& dependencies)
{
    if (mExpression)
        mExpression->DataDependencyInputIndicesReady(dependencies);
}

// The meaning of the result depends on the direction: when suspending, whether a hold began; when
// resuming, what the notification of the listeners returned. That notification is needed here
// because ending the hold does not send one.
bool ZCalcScopedExpression::SuspendDependentExpressionEvaluation(const ExperimentUID& source, bool suspend)
{
    if (!mOwner)
        return false;
    if (suspend)
        return mOwner->BeginSuspendingDependentExpressionEvaluation(source);
    mOwner->EndSuspendingDependentExpressionEvaluation(source);
    return mOwner->NotifyDirtyListeners();
}

void ZCalcScopedExpression::OnDataDependencyBaseUnitChanged(unsigned int index, const ExperimentUID& source,
                                                            ZData::UnitType::Enum oldUnit,
                                                            ZData::UnitType::Enum unit,
                                                            ZData::UnitType::Enum newUnit)
{
    if (!mExpression)
        return;
    ZExpressionDataDependencyInfo dependency;
    // The record is changed only if the entry at this index still refers to the given source and
    // unit, and the slot is marked dirty only if the update took effect.
    if (mExpression->GetExpressionDataDependency(index, dependency) && dependency.DataSourceID == source &&
        dependency.Unit == unit)
    {
        dependency.Unit = newUnit;
        if (mExpression->UpdateDataDependency(index, dependency))
            AddSelfToDirtyList();
    }
    const ExperimentUID& own = mExpression->GetDataSourceID();
    // During a hold no recalculation is started here. The query passes the mark, and the end of
    // the hold re-evaluates the dependents whose entries request it.
    if (oldUnit != unit && !(mOwner && mOwner->IsSuspendingDependentExpressionEvaluation(own, true)))
        ZCalcExpressionHelper::ReevaluateMeasurementExpression(own, this);
}

int ZCalcScopedExpression::OnEvaluate(const ExperimentUID& set, unsigned int row,
                                      ZData::IDataBundlenD* bundle, bool timerMode, ZDataPoint2D& result)
{
    return mExpression ? mExpression->OnEvaluate(set, row, bundle, timerMode, result) : kNoExpressionResult;
}

int ZCalcScopedExpression::OnEvaluateRows(const ExperimentUID& set, unsigned int first, unsigned int count,
                                          ZData::IDataBundlenD* bundle, bool timerMode, ZDataValue* xs,
                                          ZDataValue* ys, unsigned int& written)
{
    // Set first, so that a caller who ignores the return code finds no rows written when the slot
    // is empty.
    written = 0;
    return mExpression ? mExpression->OnEvaluateRows(set, first, count, bundle, timerMode, xs, ys, written)
                       : kNoExpressionResult;
}

int ZCalcScopedExpression::OnEvaluate(ZDataValue x, const QVector<ZData::CurveFit::Params>& parameters,
                                      ZDataValue& result)
{
    return mExpression ? mExpression->OnEvaluate(x, parameters, result) : kNoExpressionResult;
}

int ZCalcScopedExpression::OnEvaluate(ZDataValue x, ZDataValue& result)
{
    return mExpression ? mExpression->OnEvaluate(x, result) : kNoExpressionResult;
}

// Searches the owner's list from the start and returns -1 if this object is not in it. The scope
// type is set in either case, to NoScope without an owner.
int ZCalcScopedExpression::GetExpressionIndex(ScopeType& type)
{
    type = mOwner ? mOwner->GetScopeType() : NoScope;
    if (!mOwner)
        return -1;
    const int count = mOwner->NumExpressions();
    // The cast gives the address of the interface part, which is what the owner hands out and
    // which can differ from the object's own address.
    for (int i = 0; i < count; ++i)
        if (mOwner->GetExpression(i) == static_cast<ZCalculationSupport::ICalculationExpression*>(this))
            return i;
    return -1;
}

QString ZCalcScopedExpression::GetExpressionName(bool quote)
{
    QString name;
    GetExpressionName(name, quote);
    return name;
}

// The flags become bits 0 to 3 by position, so a and c give 1 + 4 = 5. This relies on the option
// values keeping that order, unlike the MathML variant below, which names each option.
QString ZCalcScopedExpression::GetExpressionString(bool a, bool b, bool c, bool d)
{
    return GetExpressionString(unsigned(a) | unsigned(b) << 1 | unsigned(c) << 2 | unsigned(d) << 3);
}

QString ZCalcScopedExpression::GetExpressionMMLString(bool a, bool b, bool c)
{
    return GetExpressionMMLString((a ? unsigned(TableRowRootOption) : 0u) |
                                  (b ? unsigned(ShowValueOption) : 0u) |
                                  (c ? unsigned(StandaloneDocumentOption) : 0u));
}

QString ZCalcScopedExpression::GetExpressionString(unsigned int options)
{
    QString text;
    GetExpressionString(text, options);
    return text;
}

QString ZCalcScopedExpression::GetExpressionMMLString(unsigned int options)
{
    QString text;
    GenerateMMLString(text, options, nullptr);
    return text;
}

symbol* ZCalcScopedExpression::GetExpressionAssignmentSymbol()
{
    return mExpression ? mExpression->GetAssignmentSymbol() : nullptr;
}

const ExpressionConfigurationInfo* ZCalcScopedExpression::GetExpressionConfigInfo()
{
    return GetConfigInfo();
}

ExperimentUID ZCalcScopedExpression::GetExpressionDataSourceID()
{
    return GetDataSourceID();
}

DataGroup::Enum ZCalcScopedExpression::GetExpressionDataGroup()
{
    return QueryExpressionDataGroup();
}

ResultType ZCalcScopedExpression::GetExpressionResultType()
{
    return mExpression ? mExpression->GetResultInfo().resultType : NoResult;
}

// An empty slot reads as a syntax error, so callers that check for validity need no separate test
// for a missing expression.
ExpressionValidity ZCalcScopedExpression::GetExpressionValidity()
{
    return mExpression ? mExpression->GetResultInfo().validity : SyntaxError;
}

// The 0.0 of an empty slot looks like a real result; GetExpressionResultType tells them apart with
// NoResult.
double ZCalcScopedExpression::GetExpressionValue()
{
    return mExpression ? mExpression->GetResultInfo().value : 0.0;
}

QChar ZCalcScopedExpression::GetUnrecognizedCharacter()
{
    return mExpression ? mExpression->GetResultInfo().UnrecognizedCharacter() : QChar();
}

QString ZCalcScopedExpression::GetUnrecognizedString()
{
    return mExpression ? mExpression->GetResultInfo().errorText : QString();
}

bool ZCalcScopedExpression::GetFunctionTypeHint(FuncType& type)
{
    return mExpression && mExpression->GetResultInfo().FunctionTypeHint(type);
}
