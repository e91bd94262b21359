/*
 * Takes a parsed calculator tree from validation to a published result. ValidateExpression records
 * the data reads and creates the transforms, PrepareExpression picks the nodes to analyse, and
 * AnalyzeDataReads turns those into the dependency list, giving data functions that need one a
 * hidden column held by an internal expression. Creating, adopting or refreshing a source runs
 * these last two steps in that order, because the analysis relies on nodes chosen from the current
 * tree. The tree is shared by the evaluator, the recorded node lists and the internal expressions,
 * so teardown clears what points into it along with it.
 */
#include "ZCalcExpression.h"
#include "ASTNode.h"
#include "ICalculationTransactionInfo.h"
#include "ICalculationExpression.h"
#include "IDataSource.h"
#include "ZCalcEvaluator.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcExpressionInfoFlags.h"
#include "ZCalcInternalExpression.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcStringGenerator.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcTransformHelper.h"
#include "ZCalcValidator.h"
#include "ZDataIdentifiers.h"
#include "symbol.h"
#include "symlist.h"
#include <cmath>

using namespace ZCalcParserLib;
using DataGroup = ZData::DataParameter::DataGroup;

namespace
{
// The bit number must lie in 0 to 63, since a larger or negative shift of a 64-bit word is
// undefined.
bool Bit(uint64_t word, int bit)
{
    return (word >> bit) & 1u;
}

// The model test of the behaviour word: a model range column read alone, owned.
constexpr uint64_t kModelMask = 0x1800FFu;
// With the mask above, bits 0, 3 and 19 must be set and bits 1, 2, 4 to 7 and 20 clear; other bits
// are ignored. So 0x80109 passes, because bit 8 is masked away, while 0x80019 fails on bit 4.
constexpr uint64_t kModelBits = 0x80009u;
// Selects bits 17, 18, 19 and 23. The word matches kUserEnteredUse when bit 23 is set and the
// other three are clear: 0x800000 matches, 0x820000 does not.
constexpr uint64_t kUserEnteredUseMask = 0x8E0000u;
constexpr uint64_t kUserEnteredUse = 0x800000u;
constexpr int kUsedUserEnteredBit =
    ZCalcValidator::UsedMeasurementShift + ZCalcValidator::UserEnteredColumnBit;
constexpr int kUsedTimeBit = ZCalcValidator::UsedMeasurementShift + ZCalcValidator::TimeColumnBit;

// NaN never equals what was stored: it always counts as a change.
bool SameValue(double a, double b)
{
    // Two NaNs compare as different here, so an expression that stays NaN is still reported as
    // changed and its symbol is written again.
    return !std::isnan(a) && !std::isnan(b) && a == b;
}
} // namespace

ZCalcExpression::ZCalcExpression()
{
    ZCalcParserLib::InitializeExpressionResultInfo(mResultInfo);
    mResultInfo.validity = EmptyExpression;
}

// A null root overrides the validity passed in, so a caller can't create an empty expression that
// claims to be valid.
ZCalcExpression::ZCalcExpression(const ExpressionConfigurationInfo& config, ASTNode* root,
                                 ExpressionValidity validity)
    : mConfig(config)
{
    mRoot = root;
    ZCalcParserLib::InitializeExpressionResultInfo(mResultInfo);
    mResultInfo.validity = root ? validity : EmptyExpression;
}

ZCalcExpression::ZCalcExpression(const ExpressionConfigurationInfo& config, ASTNode* root,
                                 const ExpressionResultInfo& info)
    : mResultInfo(info), mConfig(config)
{
    mRoot = root;
    if (!root)
        mResultInfo.validity = EmptyExpression;
}

// The delegated constructor must finish first: CreateEvaluator reads the angle setting from
// mConfig. The lookup result is stored as it comes, so code using mSource has to allow for null.
ZCalcExpression::ZCalcExpression(const ExpressionConfigurationInfo& config, ASTNode* root,
                                 const ExpressionResultInfo& info, const ExperimentUID& source)
    : ZCalcExpression(config, root, info)
{
    mSourceID = source;
    mSource = ZCalcExpressionHelper::GetCalculationDataSource(source);
    CreateEvaluator();
}

// A committed source is known by its identifier and is removed through the repository. A source
// with no identifier here is deleted directly, but not if the repository can still find it, which
// would free it twice. A decoupled expression has neither identifier nor pointer and touches no
// source.
ZCalcExpression::~ZCalcExpression()
{
    if (!mSourceID.IsNull())
        ZCalcExpressionHelper::RemoveCalculationDataSource(mSourceID, true);
    else if (mSource && !ZCalcExpressionHelper::GetCalculationDataSource(mSource->GetDataSourceID()))
        delete mSource; // made for an edit that was never committed: no store holds it
    DestroyInternalExpressions();
    DestroyRootNode();
}

void ZCalcExpression::CreateEvaluator()
{
    ZCalcBaseExpression::CreateEvaluator(mConfig.usesDegrees);
}

ZCalcInternalExpression* ZCalcExpression::GetInternalExpression(int index) const
{
    // An index out of range gives null, so the -1 that CreateInternalExpression returns on failure
    // can be passed in directly.
    return index >= 0 && index < int(mInternals.size()) ? mInternals[size_t(index)].get() : nullptr;
}

void ZCalcExpression::AbortEvaluation()
{
    ZCalcExpressionHelper::AbortExpressionEvaluation(mSourceID);
    for (const auto& internal : mInternals)
        ZCalcExpressionHelper::AbortExpressionEvaluation(internal->GetDataSourceID());
}

void ZCalcExpression::DestroyInternalExpressions()
{
    // The internal expressions' roots are nodes of this tree: they go before it.
    mInternals.clear();
}

void ZCalcExpression::DestroyRootNode()
{
    if (mRoot)
    {
        // The link is read before the node type is known, but it is used as a symbol only after
        // one of the type tests below has passed.
        symbol* sym = mRoot->left.sym;
        // The symbol outlives the tree, so a definition pointing into the tree has to be cleared
        // before the nodes are destroyed. The comparison leaves alone a symbol that has since been
        // given a definition elsewhere.
        if (mRoot->type == UserFunctionDeclaration && sym && sym->definition == mRoot->right.node)
        {
            sym->SetDefinition(nullptr);
        }
        else if (mRoot->type == Assignment && sym)
        {
            if (sym->definition == mRoot)
                sym->SetDefinition(nullptr);
            ZCalcNodeHelper::DestroySymbolList(sym->dependencies);
            sym->SetDependencies(nullptr);
        }
        ZCalcNodeHelper::DestroyCalcNode(mRoot, true);
        mRoot = nullptr;
    }
    // The recorded nodes and the single transform node are plain pointers into the destroyed tree
    // and would dangle if kept.
    mMeasurementNodes.ClearNodes();
    mTransformCount = 0;
    mSingleTransformNode = nullptr;
}

symbol* ZCalcExpression::GetAssignmentSymbol() const
{
    return mRoot && (mRoot->type == Assignment || mRoot->type == BadAssignment) ? mRoot->left.sym : nullptr;
}

// Bits are added to what the validator found; nothing is cleared here, and a later GetResultInfo
// from a validator supplies the flags anew.
void ZCalcExpression::SetExpressionFlags(uint64_t info, uint64_t behaviour)
{
    mResultInfo.infoFlags |= info;
    mResultInfo.behaviourFlags |= behaviour;
}

// A stored type wins. With derive set, a missing one is worked out from the kind of the bound
// source, which helps after InvalidateExpression has reset the type while the source still exists.
ResultType ZCalcExpression::GetExpressionType(bool derive) const
{
    if (mResultInfo.resultType != NoResult || !derive)
        return mResultInfo.resultType;
    if (!mSource)
        return NoResult;
    const ZData::DataSourceType::Enum type = mSource->GetDataSourceType();
    int result = SingleValueResult;
    if (ZData::DataSourceType::IsDataMeasurement(type))
        result = type == ZData::DataSourceType::ModelRange ? ModelRangeResult : DataColumnResult;
    // Adds the fixed distance between the plain and the assigned single value. This relies on the
    // enumeration listing the assigned results in the same order as the plain ones, so a new
    // result type must be added to both runs.
    if (mRoot && mRoot->type == Assignment)
        result += AssignedSingleValueResult - SingleValueResult;
    return ResultType(result);
}

// The tests go from strongest to weakest and the first match decides, so their order is part of
// the result. For example, a model range that also has the latest-data bit is a Measurement, not a
// Run.
DataGroup::Enum ZCalcExpression::DetermineDataGroup() const
{
    const uint64_t info = mResultInfo.infoFlags;
    const uint64_t behaviour = mResultInfo.behaviourFlags;
    if (!ZCalcExpressionInfoFlags::OwnsAnyMeasurement(behaviour))
        return DataGroup::SingleValue;
    if (Bit(info, ZCalcValidator::ModelRangeBit))
        return DataGroup::Measurement;
    if ((behaviour & kModelMask) == kModelBits)
        return DataGroup::ModelOrFinite;
    if (Bit(info, ZCalcValidator::LatestDataBit))
        return DataGroup::Run;
    if (Bit(behaviour, kUsedUserEnteredBit))
    {
        // Specifying all runs is not enough to leave the user-entered group: the behaviour word
        // must also differ from the pattern of kUserEnteredUse under its mask.
        if (Bit(info, ZCalcValidator::AllRunsSpecifiedBit) &&
            (behaviour & kUserEnteredUseMask) != kUserEnteredUse)
            return DataGroup::NotBoundToRun;
        return DataGroup::UserEntered;
    }
    if (Bit(behaviour, kUsedTimeBit))
        return DataGroup::Measurement;
    return DataGroup::NotBoundToRun;
}

// The argument valid is written only when the answer is true, so the caller has to initialise it.
// An invalid expression can still be immediate; that is what the argument tells apart.
bool ZCalcExpression::IsAnImmediateCalculation(bool& valid) const
{
    if (!mRoot || ZCalcExpressionInfoFlags::OwnsAnyMeasurement(mResultInfo.behaviourFlags) ||
        Bit(mResultInfo.infoFlags, ZCalcValidator::ModelRangeBit) ||
        Bit(mResultInfo.infoFlags, ZCalcValidator::NeedsTransformBit))
        return false;
    valid = IsValidExpression(mResultInfo.validity);
    return true;
}

bool ZCalcExpression::IsAModelRange() const
{
    return mRoot && Bit(mResultInfo.infoFlags, ZCalcValidator::ModelRangeBit);
}

bool ZCalcExpression::UsesDataSource() const
{
    if (!mRoot)
        return false;
    // An invalid expression counts as using a source, whatever its flags say, because flags from a
    // failed validation do not decide the matter.
    if (!IsValidExpression(mResultInfo.validity))
        return true;
    return ZCalcExpressionInfoFlags::CreatesDataSource(mResultInfo.infoFlags, mResultInfo.behaviourFlags);
}

// Dependencies live in one of two places: an assignment keeps them as a linked list on its symbol,
// any other root keeps them in mSymbolDependencies. A list whose first cell has no symbol counts
// as empty.
bool ZCalcExpression::OwnsDependencies() const
{
    if (mSymbolDependencies && !mSymbolDependencies->IsEmpty())
        return true;
    const symbol* assigned = mRoot && mRoot->type == Assignment ? mRoot->left.sym : nullptr;
    return assigned && assigned->dependencies && assigned->dependencies->sym;
}

void ZCalcExpression::RetrieveDependencies(ZCalcSymbolArray& symbols) const
{
    symbols.ClearSymbols();
    if (mRoot && mRoot->type == Assignment && mRoot->left.sym)
    {
        for (const symlist* cell = mRoot->left.sym->dependencies; cell; cell = cell->next)
            symbols.AddSymbol(cell->sym);
        return;
    }
    if (mSymbolDependencies)
        symbols = *mSymbolDependencies;
}

// The result is narrower than a comparison of settings: a new angle unit counts as a change only
// if the expression depends on it. recalc is not reset here, so a caller can gather it over
// several expressions, whereas valueChanged starts at false each time.
bool ZCalcExpression::SetConfiguration(const ExpressionConfigurationInfo& config, bool notify, bool& recalc,
                                       bool& valueChanged)
{
    valueChanged = false;
    bool changed = false;
    if (config.usesDegrees != mConfig.usesDegrees)
    {
        mConfig.usesDegrees = config.usesDegrees;
        if (Bit(mResultInfo.infoFlags, ZCalcValidator::AngleUnitBit))
        {
            recalc = true;
            if (mEvaluator)
            {
                // Results cached in the tree were computed in the old unit and must be dropped, or
                // the next evaluation could reuse them.
                mEvaluator->Unevaluate(mRoot);
                mEvaluator->SetUsesDegrees(config.usesDegrees);
            }
            bool valid = false;
            if (IsAnImmediateCalculation(valid))
            {
                // OnEvaluate overwrites the stored value, so the old one is saved first for the
                // comparison.
                const double before = mResultInfo.value;
                OnEvaluate();
                valueChanged = !SameValue(before, mResultInfo.value);
            }
            changed = true;
        }
        else if (mEvaluator)
        {
            // No result depends on the unit yet, but the evaluator must still agree with mConfig
            // for later evaluations.
            mEvaluator->SetUsesDegrees(config.usesDegrees);
        }
    }
    if (config.usesTimerMode != mConfig.usesTimerMode)
    {
        mConfig.usesTimerMode = config.usesTimerMode;
        changed = true;
    }
    // Runs after both settings are stored, so the hidden columns receive the complete new
    // configuration.
    for (const auto& internal : mInternals)
        internal->SetConfiguration(mConfig, recalc, notify);
    return changed;
}

bool ZCalcExpression::ValidateExpression(ZCalcValidator& validator, ZCalcSymbolArray* undefined, bool prepare)
{
    return ValidateExpression(validator, undefined, nullptr, prepare);
}

// The return value reports the evaluation, not the validity: a valid expression gives false when
// prepare is false or when its evaluation yields no value. Callers that need the validity read it
// from the result info.
bool ZCalcExpression::ValidateExpression(ZCalcValidator& validator, ZCalcSymbolArray* undefined,
                                         ZCalcSymbolArray* readSymbols, bool prepare)
{
    mMeasurementNodes.ClearNodes();
    mSingleTransformNode = nullptr;
    if (mRoot)
        mRoot->Forget(NotEvaluated);
    ZCalcNodeArray calls;
    validator.Validate(mRoot, &mMeasurementNodes, &calls, nullptr, undefined);
    validator.GetResultInfo(mResultInfo);
    if (readSymbols)
    {
        // Filled before the early return, so the caller learns which columns were read even if the
        // expression is invalid or is not being prepared.
        for (int i = 0; i < mMeasurementNodes.GetNodeCount(); ++i)
            readSymbols->AddSymbol(mMeasurementNodes[i]->left.sym);
    }
    if (!IsValidExpression(mResultInfo.validity) || !prepare)
        return false;
    CreateEvaluator();
    mTransformCount = ZCalcTransformHelper::CreateFunctionTransforms(&calls);
    bool evaluated = false;
    // The test is stricter than IsValidExpression: a tree accepted there with a validity other
    // than Valid gets its evaluator and transforms but is not evaluated.
    if (mResultInfo.validity == Valid)
    {
        const ZCalcResultData result = mEvaluator->Evaluate(mRoot, IsMultiValueData(mResultInfo.resultType));
        mResultInfo.value = result.y.GetRealOrNaN();
        evaluated = result.code == ZCalcResultData::HasValue;
    }
    // The calls list can hold calls that got no transform, so the single one is found by its node
    // type rather than taken from the first place.
    if (mTransformCount == 1)
    {
        for (int i = 0; i < calls.GetNodeCount(); ++i)
            if (calls[i]->type == TransformedCall)
                mSingleTransformNode = calls[i];
    }
    return evaluated;
}

// Chooses between reading raw columns and reading data function calls as columns. With f a data
// function, f(A) * 2 has no reference outside the call, so the recorded nodes are copied and f
// runs in this expression. In f(A) + A the second A must line up with the result of f, so the
// dependency search supplies the nodes instead.
void ZCalcExpression::PrepareExpression(ZCalcNodeArray& nodes)
{
    nodes.ClearNodes();
    const auto copyMeasurementNodes = [this, &nodes]()
    {
        for (int i = 0; i < mMeasurementNodes.GetNodeCount(); ++i)
            nodes.AddNode(mMeasurementNodes[i]);
    };
    if (mTransformCount == 0)
    {
        mSingleTransformNode = nullptr;
        copyMeasurementNodes();
        return;
    }
    if (mTransformCount == 1)
    {
        ZCalcNodeArray outside;
        if (ZCalcNodeHelper::FindDescendantNodes(mRoot, Reference, TransformedCall, outside))
            ZCalcNodeHelper::FindMeasurementDependencies(mRoot, nodes, true);
        else
            copyMeasurementNodes();
        return;
    }
    ZCalcNodeHelper::FindMeasurementDependencies(mRoot, nodes, true);
}

// Replaces data function calls by columns that can be read and collects the reads in out. True
// means one call at the top runs in this expression itself. The arrays in and out must be
// different objects, since the copy loop checks the size of in while adding to out.
bool ZCalcExpression::RecAnalyzeReferenceNodes(bool top, const ZCalcNodeArray& in, ZCalcNodeArray& out)
{
    if (in.IsEmpty())
        return false;
    const auto copy = [&in, &out]()
    {
        for (int i = 0; i < in.GetNodeCount(); ++i)
            out.AddNode(in[i]);
    };
    if (in.GetNodeTypeCount(TransformedCall) == 0)
    {
        copy();
        return false;
    }
    if (in.GetNodeCount() == 1)
    {
        ASTNode* call = in[0];
        if (top)
        {
            // The one data function runs in this expression, row by row, from the columns it reads.
            mSingleTransformNode = call;
            ZCalcNodeArray arguments;
            ZCalcNodeHelper::FindMeasurementDependencies(call->right.node, arguments, true);
            // For f(g(A)) the top call f stays here, while its argument g is analysed below the
            // top and gets a hidden column. The list out then holds g, and f runs over that
            // column.
            RecAnalyzeReferenceNodes(false, arguments, out);
            return true;
        }
        if (RecAnalyzeAlignedTransformNode(call))
            out.AddNode(call);
        return false;
    }
    // With several reads, each call needs a column of its own to be read row by row beside the
    // others. A call whose column can't be made is left out of the reads.
    for (int i = 0; i < in.GetNodeCount(); ++i)
    {
        ASTNode* node = in[i];
        if (node->type != TransformedCall)
            out.AddNode(node);
        else if (RecAnalyzeAlignedTransformNode(node))
            out.AddNode(node);
    }
    return false;
}

bool ZCalcExpression::RecAnalyzeAlignedTransformNode(ASTNode* call)
{
    if (!call || call->type != TransformedCall || !call->left.transform)
        return false;
    // A data function inside the argument gets its hidden column first; this call then reads it.
    ZCalcNodeArray arguments;
    ZCalcNodeHelper::FindMeasurementDependencies(call->right.node, arguments, true);
    ZCalcNodeArray analysed;
    RecAnalyzeReferenceNodes(false, arguments, analysed);
    const int index = CreateInternalExpression(mRoot, call, analysed);
    ZCalcInternalExpression* internal = GetInternalExpression(index);
    if (!internal || internal->GetDataSourceID().IsNull())
        return false;
    // The identifier ties the call to its hidden column; the later validation with bound
    // transforms works from this state.
    call->left.transform->SetDataSourceID(internal->GetDataSourceID());
    return true;
}

// The name comes from the assignment at mRoot, or is empty for other roots. Nested calls are
// appended innermost first: in f(g(h(A))) h gets index 0 and g index 1, so the column that g reads
// is started before g. Growing the vector moves the owning pointers but not the objects, so
// pointers already handed out stay good.
int ZCalcExpression::CreateInternalExpression(ASTNode*, ASTNode* call, const ZCalcNodeArray& inputs)
{
    if (!call || inputs.IsEmpty())
        return -1;
    auto internal = std::make_unique<ZCalcInternalExpression>(this, call);
    const symbol* assigned = mRoot && mRoot->type == Assignment ? mRoot->left.sym : nullptr;
    internal->CreateCalcDataSource(assigned && assigned->name ? QString::fromUtf8(assigned->name) : QString(),
                                   inputs);
    mInternals.push_back(std::move(internal));
    return int(mInternals.size()) - 1;
}

// The first validation saw the calls before they had columns, so the flags are determined again.
// The list arguments are null, which leaves mMeasurementNodes as recorded earlier.
bool ZCalcExpression::RedetermineBehaviorWithTransforms()
{
    if (mTransformCount <= 0 || mInternals.empty())
        return false;
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    validator.SetApplyStates(false);
    validator.SetBoundTransforms(true);
    validator.Validate(mRoot, nullptr, nullptr, nullptr, nullptr);
    validator.GetResultInfo(mResultInfo);
    return true;
}

void ZCalcExpression::AnalyzeDataReads(ZCalcNodeArray& nodes)
{
    // Remembers where the new columns begin so that existing ones are not started twice: with two
    // present and three afterwards, only index 2 is started.
    const int firstNew = GetInternalExpressionCount();
    ZCalcNodeArray reads;
    RecAnalyzeReferenceNodes(true, nodes, reads);
    ZCalcExpressionHelper::ConstructDataDependencyListFromNodes(reads, mDependencies);
    RedetermineBehaviorWithTransforms();
    // A hidden column's root is a call node of this tree, which the analysis marks as a column read after
    // the column exists: its calculation thread may read the node only once the marking is done.
    for (int i = firstNew; i < GetInternalExpressionCount(); ++i)
        GetInternalExpression(i)->StartCalculation();
}

// Matches by source identifier and takes the first hit, so a node's index is its position in
// mDependencies; for the list T, X a read of X is bound to 1. On failure the nodes before the
// unmatched one stay bound.
bool ZCalcExpression::RestoreExpressionEvaluationState()
{
    for (int i = 0; i < mMeasurementNodes.GetNodeCount(); ++i)
    {
        ASTNode* node = mMeasurementNodes[i];
        const ExperimentUID source = node->left.sym ? node->left.sym->GetDataSourceID() : ExperimentUID();
        int index = -1;
        for (int d = 0; d < mDependencies.size() && index < 0; ++d)
            if (mDependencies.at(d).DataSourceID == source)
                index = d;
        if (index < 0)
            return false;
        node->BindDataColumn(uint32_t(index));
    }
    return true;
}

// A null symbol just marks the expression as pending. A data source symbol means its column is
// unknown, and keep has an effect only there; any other symbol leaves the nodes waiting for it to
// be defined.
void ZCalcExpression::InvalidateExpression(symbol* sym, bool keep)
{
    mResultInfo.validity = ValidPending;
    mResultInfo.resultType = NoResult;
    if (!sym)
        return;
    if (sym->scope == DataSourceScope)
    {
        mResultInfo.validity = UnknownMeasurement;
        ZCalcNodeHelper::UnevaluateNodesForSymbol(mRoot, sym, EvaluationError, !keep);
    }
    else
    {
        ZCalcNodeHelper::UnevaluateNodesForSymbol(mRoot, sym, WaitingForSymbol, false);
    }
}

void ZCalcExpression::RefreshExpression(ZCalculationSupport::ICalculationExpression* owner)
{
    mResultInfo.validity = ValidPending;
    mResultInfo.resultType = NoResult;
    mSingleTransformNode = nullptr;
    // The internal expressions go before the transforms are cleared, because their roots are call
    // nodes of this tree. The dependency list is emptied too, so the analysis below builds it from
    // the new reads.
    DestroyInternalExpressions();
    mIndependentInput = -1;
    mDependencies.clear();
    ZCalcValidator::ClearTransforms(mRoot);
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    ValidateExpression(validator, nullptr, nullptr, true);
    ZCalcNodeArray nodes;
    PrepareExpression(nodes);
    if (mRoot)
        AnalyzeDataReads(nodes);
    DetermineDependencies();
    // The owner is attached last, once the dependencies are complete, and not at all if validation
    // failed.
    if (mRoot && IsValidExpression(mResultInfo.validity))
        SetCalculationMeasurementExpression(owner);
}

// False does not mean that nothing is depended on: for an assignment the list is stored on the
// symbol and the result is still false. OwnsDependencies covers both cases.
bool ZCalcExpression::DetermineDependencies()
{
    mSymbolDependencies.reset();
    if (!mRoot)
        return false;
    if (mRoot->type != Assignment)
    {
        auto symbols = std::make_unique<ZCalcSymbolArray>();
        ZCalcNodeHelper::FindSymbolDependencies(nullptr, mRoot, *symbols);
        if (symbols->IsEmpty())
            return false;
        mSymbolDependencies = std::move(symbols);
        return true;
    }
    symbol* assigned = mRoot->left.sym;
    if (!assigned)
        return false;
    assigned->SetDefinition(mRoot);
    ZCalcSymbolArray symbols;
    ZCalcNodeHelper::FindSymbolDependencies(assigned, mRoot->right.node, symbols);
    if (!symbols.MatchesSymbolList(assigned->dependencies))
    {
        symlist* old = assigned->dependencies;
        // The new list is attached before the old one is destroyed, so the symbol does not point
        // to freed cells in between. An unchanged list is left in place.
        assigned->SetDependencies(symbols.GenerateSymbolList());
        ZCalcNodeHelper::DestroySymbolList(old);
    }
    return false;
}

// Without a validator the earlier validation outcome and recorded nodes are used as they are.
// Without a source identifier the data reads are not analysed, and the result just tells whether a
// source was already bound.
bool ZCalcExpression::PrepareOpenedExpression(ZCalcValidator* validator, bool prepare,
                                              ZCalculationSupport::ICalculationExpression* owner)
{
    if (validator)
        ValidateExpression(*validator, nullptr, nullptr, prepare);
    ZCalcNodeArray nodes;
    PrepareExpression(nodes);
    if (mRoot && !mSourceID.IsNull())
    {
        AnalyzeDataReads(nodes);
        DetermineDependencies();
        mSource = ZCalcExpressionHelper::ReconnectToDataSource(mSourceID, owner, prepare);
    }
    else
    {
        DetermineDependencies();
    }
    return mSource != nullptr;
}

// If forgetSource is false, the source stays bound although the tree is gone, and the destructor
// will still remove it from the repository.
void ZCalcExpression::DeleteExpression(bool forgetSource)
{
    DestroyInternalExpressions();
    DestroyRootNode();
    mSymbolDependencies.reset();
    mEvaluator.reset();
    ZCalcParserLib::InitializeExpressionResultInfo(mResultInfo);
    if (forgetSource)
    {
        mSource = nullptr;
        mSourceID = ZData::NullDataSourceID;
    }
}

int ZCalcExpression::OnEvaluate()
{
    if (!mEvaluator || !mRoot)
        return NoEvaluator;
    const ZCalcResultData result = mEvaluator->Evaluate(mRoot, false);
    const double value = result.y.GetRealOrNaN();
    // An unchanged number is not written to the symbol again: a second result of 5 after a stored
    // 5 stops here.
    if (!SameValue(value, mResultInfo.value))
    {
        mResultInfo.value = value;
        if (symbol* assigned = mRoot->type == Assignment ? mRoot->left.sym : nullptr)
            assigned->SetRunningValue(value);
    }
    return result.code;
}

// The value in xy is put into the column symbol found among the dependencies, and the tree is
// evaluated at that point. Without such a symbol or an evaluator, xy is left unchanged. After an
// evaluation it is replaced even if that failed, so the returned code must be checked. The stored
// result value is not touched.
int ZCalcExpression::OnEvaluate(ZDataValue& xy)
{
    symbol* independent = nullptr;
    if (mRoot && mRoot->type == Assignment)
        independent = ZCalcNodeHelper::FindSymbolDependencyByType(mRoot->left.sym, DataColumnSymbol);
    else if (mSymbolDependencies)
        independent = mSymbolDependencies->FindSymbolByType(DataColumnSymbol);
    if (!independent || !mEvaluator)
        return NoEvaluator;
    independent->SetRunningValue(xy.GetRealOrNaN());
    const ZCalcResultData result = mEvaluator->Evaluate(mRoot, false);
    xy = ZDataValue(result.y.GetRealOrNaN());
    return result.code;
}

ZCalcTransformHelper* ZCalcExpression::GetTransformHelper() const
{
    return mSingleTransformNode && mSingleTransformNode->type == TransformedCall
               ? ZCalcTransformHelper::Of(*mSingleTransformNode)
               : nullptr;
}

// Keeps the unit written in the tree in step with the dependency entry. If the entry goes from
// unit 3 to 5, qualifiers of that source with unit 3 become 5, while one with unit 4 belongs to
// another entry and stays.
bool ZCalcExpression::UpdateDataDependency(unsigned int index,
                                           const ZExpressionDataDependencyInfo& dependency)
{
    if (index >= unsigned(mDependencies.size()))
        return false;
    const ZExpressionDataDependencyInfo& current = mDependencies.at(int(index));
    for (int i = 0; i < mMeasurementNodes.GetNodeCount(); ++i)
    {
        ASTNode* node = mMeasurementNodes[i];
        ASTNode* qualifier = node->right.node;
        if (node->left.sym && node->left.sym->GetDataSourceID() == current.DataSourceID && qualifier &&
            qualifier->type == UnitQualifier && qualifier->left.i32 == current.Unit)
            qualifier->SetLeft(ASTNodeLink::I32(dependency.Unit));
    }
    // Must come after the loop: current refers to this same entry, and the loop compares against
    // its old source and unit.
    mDependencies[int(index)] = dependency;
    return true;
}

// An assignment, even a bad one, is named after its symbol; anything else is named by its own
// text, generated from the tree with the current configuration.
QString ZCalcExpression::GetCalcName() const
{
    if (symbol* assigned = GetAssignmentSymbol())
        return QString::fromUtf8(assigned->name);
    QString text;
    ZCalcStringGenerator generator(mConfig, mRoot, const_cast<ExpressionResultInfo*>(&mResultInfo), false,
                                   false, false, false, false);
    generator.SetLanguageTexts(ZCalcManager::Instance());
    generator.SetRepository(ZCalcManager::StartedRepository());
    generator.GenerateInfixString(text);
    return text;
}

// A true result means a source is waiting for CommitCalcDataSource. False covers both failure and
// an immediate commit, so a caller that commits has to look at the source itself. Until the commit
// no identifier is stored, which is how the destructor recognises an abandoned source.
bool ZCalcExpression::CreateCalcDataSource(bool commit)
{
    ZCalcNodeArray nodes;
    PrepareExpression(nodes);
    if (!mRoot)
        return false;
    mSource = ZCalcExpressionHelper::CreateCalculationDataSource(GetCalcName(), mRoot, mResultInfo.infoFlags,
                                                                 mResultInfo.behaviourFlags, commit);
    if (mSource && commit)
        mSourceID = mSource->GetDataSourceID();
    AnalyzeDataReads(nodes);
    return mSource && !commit;
}

bool ZCalcExpression::CommitCalcDataSource()
{
    if (!mSource || !mRoot)
        return false;
    mSourceID = ZCalcExpressionHelper::CommitCalculationDataSource(mSource, mRoot);
    // A null identifier means the commit failed, and the pointer is dropped so that the destructor
    // does not act on it.
    if (mSourceID.IsNull())
        mSource = nullptr;
    return mSource != nullptr;
}

// An invalid expression is tied to the source without analysing its reads, so its identifier is
// kept for when it becomes valid. The symbol gets the identifier as well, on a good or a bad
// assignment. A valid result without a tree adopts nothing.
void ZCalcExpression::AdoptCalcDataSource(const ExperimentUID& id, bool recover)
{
    const auto adopt = [this, &id, recover]()
    {
        // HandleResultInfoChange passes mSourceID itself as id, so this may be a self-assignment;
        // id must not be used after changing mSourceID to something else.
        mSourceID = id;
        mSource = ZCalcExpressionHelper::GetCalculationDataSource(id);
        if (!mSource && recover)
            mSource = ZCalcExpressionHelper::RestoreCalculationDataSource(id);
    };
    if (IsValidExpression(mResultInfo.validity))
    {
        ZCalcNodeArray nodes;
        PrepareExpression(nodes);
        if (!mRoot)
            return;
        adopt();
        AnalyzeDataReads(nodes);
        if (mRoot->type == Assignment && mRoot->left.sym)
            mRoot->left.sym->SetDataSourceID(id);
        return;
    }
    adopt();
    if (mRoot && mRoot->type == BadAssignment && mRoot->left.sym)
        mRoot->left.sym->SetDataSourceID(id);
}

// Binds the same source again when a pending expression has become valid, or when the validity
// stayed the same but the result moved between owning measurements and not owning them. A change
// of result type alone is not enough.
void ZCalcExpression::HandleResultInfoChange(const ExpressionResultInfo& old)
{
    const bool nowDefined = old.validity == ValidPending && mResultInfo.validity == Valid;
    const bool kindChanged = old.validity == mResultInfo.validity &&
                             old.resultType != mResultInfo.resultType &&
                             ZCalcExpressionInfoFlags::OwnsAnyMeasurement(old.behaviourFlags) !=
                                 ZCalcExpressionInfoFlags::OwnsAnyMeasurement(mResultInfo.behaviourFlags);
    if (nowDefined || kindChanged)
        AdoptCalcDataSource(mSourceID, false);
}

void ZCalcExpression::SetCalculationMeasurementExpression(
    ZCalculationSupport::ICalculationExpression* expression)
{
    ZCalcExpressionHelper::SetCalculationMeasurementExpression(mSource, expression);
}

void ZCalcExpression::DecoupleDataSource()
{
    mSource = nullptr;
    mSourceID = ZData::NullDataSourceID;
}

void ZCalcExpression::RemoveDataSource(bool permanently)
{
    ZCalcExpressionHelper::RemoveCalculationDataSource(mSourceID, permanently);
    // Clearing both members keeps the destructor from removing the same source a second time.
    DecoupleDataSource();
}

bool ZCalcExpression::PrepareForMorphing(const ExperimentUID& from)
{
    return ZCalcExpressionHelper::PrepareForMorphing(from, mSource);
}

void ZCalcExpression::NotifyDataSourceNameChanged()
{
    ZCalcExpressionHelper::NotifyNameChanged(mSourceID, GetCalcName());
}

void ZCalcExpression::NotifyMorphedDataSource(const ExperimentUID& from, int behavior, bool deleteOld,
                                              bool keepName)
{
    if (from.IsNull())
        return;
    const symbol* assigned = mRoot && mRoot->type == Assignment ? mRoot->left.sym : nullptr;
    ZCalcExpressionHelper::NotifyCalculationIsMorphing(from, mSourceID, assigned ? assigned->name : nullptr,
                                                       behavior == ReversalBehavior, keepName);
    // The old source is deleted after the notification, so it still exists while the change to the
    // new identifier is announced.
    if (deleteOld)
        DeleteMorphedDataSource(from, behavior);
}

// Behaviours other than the three tested remove nothing, so the old source then stays in the
// repository.
void ZCalcExpression::DeleteMorphedDataSource(const ExperimentUID& id, int behavior)
{
    if (id.IsNull())
        return;
    if (behavior == EditBehavior)
        ZCalcExpressionHelper::RemoveCalculationDataSource(id, false);
    else if (behavior == PermanentRemovalBehavior || behavior == ReversalBehavior)
        ZCalcExpressionHelper::RemoveCalculationDataSource(id, true);
}
