/*
 * Gives a call inside a larger expression a hidden calculated column of its own. Construction
 * validates the call and keeps the resulting flags; CreateCalcDataSource then creates, binds and
 * commits the column without computing, and StartCalculation sets it going. After that the object
 * answers questions about the calculation: its traits come from the stored flags, the result
 * information, timer mode and data group come from the parent, and evaluation goes to
 * ZCalcBaseExpression. Destruction removes the column from the repository.
 */
#include "ZCalcInternalExpression.h"
#include "ASTNode.h"
#include "IDataSource.h"
#include "ZCalcEvaluator.h"
#include "ZCalcExpression.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcManager.h"
#include "ZCalcNodeArray.h"
#include "ZCalcTransformHelper.h"
#include "ZCalcValidator.h"

using namespace ZCalcParserLib;

namespace
{
// Passed as the behaviour word when the column is created. Its set bit lies in the low eight bits
// that CreateCalculationDataSource tests, so the source becomes a calculated measurement and not
// an immediate calculation.
constexpr uint64_t kOwnedBehaviour = 1;
constexpr int kLossyBit = ZCalcValidator::LossyBit;
} // namespace

// The flags are worked out here, before a source exists, and are not refreshed by the other
// methods shown; a change to the call tree needs another DetermineExpressionFlags.
ZCalcInternalExpression::ZCalcInternalExpression(ZCalcExpression* parent, ASTNode* call) : mParent(parent)
{
    mRoot = call;
    DetermineExpressionFlags();
}

ZCalcInternalExpression::~ZCalcInternalExpression()
{
    // A null identifier, left when no column was committed, makes this do nothing. Otherwise the
    // column is detached from this object first and then removed in the way that can be undone.
    ZCalcExpressionHelper::RemoveCalculationDataSource(mSourceID, false);
}

void ZCalcInternalExpression::DetermineExpressionFlags()
{
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    // Set before Validate, as are the other validator settings, because the flags and spans read
    // below are the outcome of that one run.
    validator.SetBoundTransforms(true);
    validator.Validate(mRoot, nullptr, nullptr, nullptr, nullptr);
    mInfoFlags = validator.GetInfoFlags();
    mBehaviorFlags = validator.GetBehaviorFlags();
    mSmoothingSpan = validator.GetSmoothingSpan();
    mLookBack = validator.GetLookBack();
    mLookAhead = validator.GetLookAhead();
    // The transform gets its own copy of the behaviour flags. The type test comes first because
    // left holds a transform only in a TransformedCall.
    if (mRoot && mRoot->type == TransformedCall && mRoot->left.transform)
        mRoot->left.transform->SetBehaviorFlags(mBehaviorFlags);
}

// The order matters: the column is hidden, given its dependencies and evaluator and bound to this
// object before the commit, so the store receives it fully set up.
void ZCalcInternalExpression::CreateCalcDataSource(const QString& parentName, const ZCalcNodeArray& inputs)
{
    // A counter, not the object's address: the name is saved with documents that users share.
    ZCalcManager* manager = ZCalcManager::Instance();
    // Written in hexadecimal, so the number 26 appears as 1a. Without a manager the number is 0,
    // and names are then no longer told apart by it.
    const QString number = QString::number(manager ? manager->NextInternalExpressionNumber() : 0, 16);
    const ZCalcTransformedCall* holder =
        mRoot && mRoot->type == TransformedCall ? mRoot->left.transform : nullptr;
    // The arguments go in through one arg call, which replaces the markers together; a parent name
    // that itself contains %2 is therefore not expanded again. For parent P, function F and number
    // 26 the name is internal_P_F_1a.
    const QString name =
        holder && holder->GetFunctionSymbol()
            ? QStringLiteral("internal_%1_%2_%3").arg(parentName, holder->GetFunctionName(), number)
            : QStringLiteral("internal_%1_%2").arg(parentName, number);
    // Not committed yet, so that the settings below come before the store takes the source.
    ZData::IDataSource* source =
        ZCalcExpressionHelper::CreateCalculationDataSource(name, mRoot, 0, kOwnedBehaviour, false);
    if (!source)
        return;
    source->SetVisible(false);
    source->SetInternal(true);
    // Besides filling mDependencies this binds the input nodes to their positions in it, which is
    // what evaluation relies on to find a node's column.
    ZCalcExpressionHelper::ConstructDataDependencyListFromNodes(inputs, mDependencies);
    CreateEvaluator(mParent && mParent->GetConfigInfo().usesDegrees);
    // The column starts computing once the enclosing tree is prepared (StartCalculation).
    ZCalcExpressionHelper::SetCalculationMeasurementExpression(source, this, false);
    mSourceID = ZCalcExpressionHelper::CommitCalculationDataSource(source, mRoot);
    // A refused source has been freed by the store, so the pointer is kept only when the commit
    // returned an identifier.
    mSource = mSourceID.IsNull() ? nullptr : source;
}

// Call this after CreateCalcDataSource. If that failed, the identifier is null and no measurement
// is found to compute.
void ZCalcInternalExpression::StartCalculation()
{
    ZCalcExpressionHelper::ReevaluateMeasurementExpression(mSourceID, this);
}

void ZCalcInternalExpression::SetConfiguration(const ExpressionConfigurationInfo& config, bool recalc,
                                               bool notify)
{
    // The evaluator is updated before the event is raised, so a handler that recalculates at once
    // already works with the new angle unit.
    if (mEvaluator)
        mEvaluator->SetUsesDegrees(config.usesDegrees);
    if (ExpressionChanged.HasDelegates())
    {
        ZExpressionChangedEventArgs args(ZExpressionChangedEventArgs::ConfigurationChanged, recalc, notify);
        ExpressionChanged.Raise(*this, args);
    }
}

ZCalcTransformHelper* ZCalcInternalExpression::GetTransformHelper() const
{
    // The call is this column's own transform: a changed row of a running statistic restarts it.
    return mRoot && mRoot->type == TransformedCall ? ZCalcTransformHelper::Of(*mRoot) : nullptr;
}

bool ZCalcInternalExpression::IsExpressionValid(bool)
{
    return IsValidExpression(GetExpressionValidity());
}

bool ZCalcInternalExpression::IsExpressionReferenceOnly()
{
    return HasInfoBit(ZCalcValidator::ReferenceOnlyBit);
}

// The column is made as a calculated measurement, so the answer is no and the output arguments
// stay untouched.
bool ZCalcInternalExpression::IsImmediateCalculation(bool&, ZDataValue&)
{
    return false;
}

bool ZCalcInternalExpression::IsModelRange(bool& continuous, bool& second)
{
    continuous = false;
    second = false;
    return false;
}

bool ZCalcInternalExpression::IsModel(bool& first, bool& second)
{
    first = false;
    second = false;
    return false;
}

bool ZCalcInternalExpression::UsesSpanOfData(unsigned long& span)
{
    // A span of 0 means that no smoothing was found; the caller's variable is then left as it was.
    if (mSmoothingSpan == 0)
        return false;
    span = static_cast<unsigned long>(mSmoothingSpan);
    return true;
}

bool ZCalcInternalExpression::SomeDependenciesHaveSpecifiedRuns()
{
    return HasInfoBit(ZCalcValidator::SomeRunsSpecifiedBit);
}

bool ZCalcInternalExpression::AllDependenciesHaveSpecifiedRuns()
{
    return HasInfoBit(ZCalcValidator::AllRunsSpecifiedBit);
}

bool ZCalcInternalExpression::HasSensorMeasurementDependencies()
{
    // The used measurement bits start at a shifted position in the behaviour word, so the two
    // constants are added to reach the sensor column's bit, and the mask drops the bits above it.
    return (mBehaviorFlags >> (ZCalcValidator::UsedMeasurementShift + ZCalcValidator::SensorColumnBit)) & 1u;
}

// Looking back or ahead is enough for a true result, so lossy has to be read separately: a
// calculation that just looks back gives true with lossy false. The two distances are written even
// when the result is false, while lossy is not.
bool ZCalcInternalExpression::IsLossyCalculation(bool& lossy, unsigned long& back, unsigned long& ahead)
{
    back = static_cast<unsigned long>(mLookBack);
    ahead = static_cast<unsigned long>(mLookAhead);
    if (!HasInfoBit(kLossyBit) && !HasInfoBit(ZCalcValidator::LooksBackBit) &&
        !HasInfoBit(ZCalcValidator::LooksAheadBit))
        return false;
    lossy = HasInfoBit(kLossyBit);
    return true;
}

// The two outputs are filled in whatever the result, and they do not influence it; a lossy
// calculation counts as possibly irregular even without the interval bit.
bool ZCalcInternalExpression::MayHaveIrregularInterval(bool& first, bool& second)
{
    first = HasInfoBit(ZCalcValidator::IntervalOutputBit);
    second = HasInfoBit(ZCalcValidator::ShiftedPlacementBit);
    return HasInfoBit(kLossyBit) || HasInfoBit(ZCalcValidator::IrregularIntervalBit);
}

bool ZCalcInternalExpression::LosslessCalculationRequiresRecalculationFromIndex(const ExperimentUID& set,
                                                                                unsigned int first,
                                                                                unsigned int& from)
{
    // The comparison wants bit 25 set and bits 16 to 18 clear. Info flags of 0x2000000 pass, while
    // 0x2010000 masks to itself, differs from kLossless and gives false before the row is looked
    // at.
    constexpr uint64_t kLosslessMask = 0x2070000u;
    constexpr uint64_t kLossless = 0x2000000u;
    if ((mInfoFlags & kLosslessMask) != kLossless)
        return false;
    return RequiresRecalculationFromIndex(set, first, from);
}

bool ZCalcInternalExpression::GetExpressionTimerMode()
{
    return mParent && mParent->GetConfigInfo().usesTimerMode;
}

bool ZCalcInternalExpression::GetExpressionModelRangeInfo(bool&, double&, double&, double&, int&)
{
    return false;
}

ZData::DataParameter::DataGroup::Enum ZCalcInternalExpression::QueryExpressionDataGroup()
{
    // The column follows the enclosing expression's data group, so both work on the same group;
    // without a parent it is bound to no run.
    return mParent ? mParent->DetermineDataGroup() : ZData::DataParameter::DataGroup::NotBoundToRun;
}

void ZCalcInternalExpression::GetExpressionDataDependencies(
    QList<ZExpressionDataDependencyInfo>& dependencies)
{
    ZCalcBaseExpression::GetExpressionDataDependencies(dependencies);
}

void ZCalcInternalExpression::IndependentDataDependencyIdentified(int index, const ExperimentUID& source,
                                                                  unsigned int input)
{
    ZCalcBaseExpression::IndependentDataDependencyIdentified(index, source, input);
}

void ZCalcInternalExpression::ClearIndependentDataDependency(int index, const ExperimentUID& source,
                                                             unsigned int input)
{
    ZCalcBaseExpression::ClearIndependentDataDependency(index, source, input);
}

void ZCalcInternalExpression::DataDependencyDataSetChanged(int index, const ExperimentUID& source,
                                                           const ExperimentUID& oldSet,
                                                           const ExperimentUID& newSet)
{
    ZCalcBaseExpression::DataDependencyDataSetChanged(index, source, oldSet, newSet);
}

void ZCalcInternalExpression::DataDependencyInputIndicesReady(
    QList<ZExpressionDataDependencyInfo>& dependencies)
{
    ZCalcBaseExpression::DataDependencyInputIndicesReady(dependencies);
}

int ZCalcInternalExpression::OnEvaluate(const ExperimentUID& set, unsigned int row,
                                        ZData::IDataBundlenD* bundle, bool timerMode, ZDataPoint2D& point)
{
    // Row evaluation adds nothing to the base class, which returns the status and fills the point.
    return ZCalcBaseExpression::OnEvaluate(set, row, bundle, timerMode, point);
}

int ZCalcInternalExpression::OnEvaluateRows(const ExperimentUID& set, unsigned int first, unsigned int count,
                                            ZData::IDataBundlenD* bundle, bool timerMode, ZDataValue* xs,
                                            ZDataValue* ys, unsigned int& written)
{
    return ZCalcBaseExpression::OnEvaluateRows(set, first, count, bundle, timerMode, xs, ys, written);
}

int ZCalcInternalExpression::OnEvaluate(ZDataValue x, const QVector<ZData::CurveFit::Params>& parameters,
                                        ZDataValue& y)
{
    return ZCalcBaseExpression::OnEvaluate(x, parameters, y);
}

int ZCalcInternalExpression::OnEvaluate(ZDataValue x, ZDataValue& y)
{
    return ZCalcBaseExpression::OnEvaluate(x, y);
}

// This expression has no place in a scope of its own, which callers see as index -1 together with
// NoScope.
int ZCalcInternalExpression::GetExpressionIndex(ScopeType& type)
{
    type = NoScope;
    return -1;
}

// From here on the answers are the enclosing expression's, not the call's own. An error in the
// parent therefore shows on this column too, and changes there appear without an update here.
ResultType ZCalcInternalExpression::GetExpressionResultType()
{
    return mParent ? mParent->GetResultInfo().resultType : NoResult;
}

ExpressionValidity ZCalcInternalExpression::GetExpressionValidity()
{
    // Without a parent the state counts as a syntax error, so a detached object does not report a
    // usable result.
    return mParent ? mParent->GetResultInfo().validity : SyntaxError;
}

double ZCalcInternalExpression::GetExpressionValue()
{
    return mParent ? mParent->GetResultInfo().value : 0.0;
}

QChar ZCalcInternalExpression::GetUnrecognizedCharacter()
{
    return mParent ? mParent->GetResultInfo().UnrecognizedCharacter() : QChar();
}

QString ZCalcInternalExpression::GetUnrecognizedString()
{
    return mParent ? mParent->GetResultInfo().errorText : QString();
}

bool ZCalcInternalExpression::GetFunctionTypeHint(FuncType& type)
{
    // Without a parent the result is false and type is not written.
    return mParent && mParent->GetResultInfo().FunctionTypeHint(type);
}
