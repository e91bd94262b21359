/*
 * Tests a start or stop condition against its source's data and fires it once. StartTesting turns
 * the threshold into a test level and opens a bundle whose adapter feeds the values in; Trigger
 * ends that testing before it passes the event on. All ways of ending meet in ReleaseTesting,
 * which gives up the test and the bundle together. Repository events keep the source identifier
 * current, and unit changes rescale the threshold.
 */
#include "ZStartStopCondition.h"
#include "ConditionTesterAdapter.h"
#include "IDataBundle.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "NoTest.h"
#include "ZDataIdentifiers.h"
#include "ZDataSourceReplacedEventArgs.h"
#include "ZUnitChangedEventArgs.h"
#include "ZUnitConverter.h"

ZStartStopCondition::ZStartStopCondition() : ZCondition(ZData::NullDataSourceID)
{
    // Set directly because SetOneShot refuses every value, even true.
    mOneShot = true;
    if (ZData::IRepository* repository = ZData::Repository())
        repository->DataSourceReplaced.AddDelegate(
            MakeDelegate(this, &ZStartStopCondition::OnDataSourceReplaced));
}

ZStartStopCondition::~ZStartStopCondition()
{
    if (ZData::IRepository* repository = ZData::Repository())
        repository->DataSourceReplaced.RemoveDelegate(
            MakeDelegate(this, &ZStartStopCondition::OnDataSourceReplaced));
    // Releases without StopTesting, so destruction does not also switch the condition to inactive.
    ReleaseTesting();
}

ExperimentControls::Error::Enum ZStartStopCondition::SetOneShot(bool)
{
    return ExperimentControls::Error::NotSupported;
}

bool ZStartStopCondition::Test(const ZDataValue& value)
{
    return mTest != nullptr && mTest->Test(value);
}

void ZStartStopCondition::Trigger(double time)
{
    // Tells ReleaseTesting that a value is still passing through the bundle, so its input must not
    // be disconnected yet.
    mFiring = true;
    StopTesting();
    mFiring = false;
    ZCondition::Trigger(time);
}

void ZStartStopCondition::StartTesting()
{
    if (!GetActive())
        return;
    ZData::IRepository* repository = ZData::Repository();
    // The offset is removed first and the result converted to the source's base unit. A threshold
    // of 5 cm with an offset of 2 cm gives 3 cm, or 0.03 when the base unit is the metre. If the
    // source is not found, the level stays unconverted.
    ZDataValue level = mThreshold.GetDataValue() - mOffset.GetDataValue();
    if (repository == nullptr)
        return;
    const ZDataToken token = repository->GetDataToken(mDataSource, ZData::NullSetID);
    if (ZData::IDataSource* source = repository->GetDataSource(mDataSource))
    {
        ZUnitConverter converter;
        converter.SetInUnit(source->GetDefaultUnit());
        converter.SetOutUnit(source->GetBaseUnit());
        converter.ConvertDataValueOut(level);
    }
    // "Immediate" fires on the first value; an unknown behaviour keeps the test it had.
    if (mBehavior == ZData::TriggerMode::Immediate)
        mTest = std::make_unique<NoTest>(level);
    else if (std::unique_ptr<ConditionTester> test = ConditionTester::Create(mBehavior, level))
        mTest = std::move(test);

    // On a repeated start only the test is replaced, and the existing bundle goes on feeding it.
    // The test is made before the bundle is connected, so the first value already finds one.
    if (mTestBundle != nullptr)
        return;
    mTestBundle = repository->CreateDataBundle1D(this);
    if (mTestBundle == nullptr)
        return;
    mTestBundle->DisableBundleStatistics(true);
    mTestBundle->SetUsePreviewData(false);
    mTestBundle->ConnectInputToData(0, token);
    mTestBundle->AddAdapter(0, new ConditionTesterAdapter(*this));
}

void ZStartStopCondition::StopTesting()
{
    // A condition whose source went away was deactivated while testing: its test and bundle still go.
    if (GetActive())
        SetActive(false);
    ReleaseTesting();
}

void ZStartStopCondition::ReleaseTesting()
{
    mTest.reset();
    ZData::IDataBundle* bundle = mTestBundle;
    // Cleared before the repository is called, so a nested or second call finds no bundle and
    // cannot release it twice.
    mTestBundle = nullptr;
    ZData::IRepository* repository = ZData::Repository();
    if (bundle == nullptr || repository == nullptr)
        return;
    // Unhooked now so no value reaches a condition that may be gone before the store deletes the bundle;
    // while firing the chain is in use, and the inactive condition ignores what follows.
    if (!mFiring)
        bundle->DisconnectInputFromData(0);
    repository->ReleaseBundleInterface(bundle);
}

void ZStartStopCondition::OnDataSourceReplaced(ZData::IRepository&, ZData::ZDataSourceReplacedEventArgs& args)
{
    // Replacements of other sources are ignored.
    if (args.GetOldDataSourceID() == mDataSource)
        SetDataSource(args.GetNewDataSourceID());
}

void ZStartStopCondition::OnDataUnitsChanged(ZData::IDataSource& source, ZData::ZUnitChangedEventArgs&)
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr || repository->GetDataSource(source.GetDataSourceID()) == nullptr)
        return;
    const ZData::UnitType::Enum unit = source.GetDefaultUnit();
    ZUnitConverter converter;
    // Converts from the unit remembered at the last change to the one shown now: a threshold of
    // 1.5 in metres becomes 150 in centimetres. A running test is left alone, as StartTesting gave
    // it a level in the base unit.
    converter.SetInUnit(mDataSourceUnit);
    converter.SetOutUnit(unit);
    ZDataValue value = mThreshold.GetDataValue();
    converter.ConvertDataValueOut(value);
    mThreshold = ZPhysicalQuantity(value, mThreshold.GetUnit());
    // Has to follow the conversion, since the next unit change starts from this value.
    mDataSourceUnit = unit;
}
