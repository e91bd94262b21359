/*
 * Deletes, recovers and changes the data behind a bundle input and checks what the bundle
 * announces and which recoverable listeners it keeps. The fixture starts a repository with one run
 * and a column holding five rows of it, and ReadRun connects input 0 of a RecoveryLoggingBundle to
 * that run. A test then acts on the repository or raises an event on the column, and compares the
 * bundle's log and its listener list with what should be left. ReadRun has to come before the
 * deletion or change, because a listener is tied to an input.
 */
#include "DataSetTestSupport.h"
#include "DataSourceTestSupport.h"
#include "StartedRepository.h"
#include "VorlanManagerTestDouble.h"
#include "ZDataBundleSeam.h"
#include "ZDataInput.h"
#include "ZDataParameterManager.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceTypeChangingArgs.h"
#include "ZDataToken.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZNumberFormatter.h"
#include "ZInputDataSetDeletedEventArgs.h"
#include "ZInputDataSourceTypeChangingEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZRecoverableDataListener.h"
#include "ZUnitChangedEventArgs.h"
#include "ZUnitConverterAdapter.h"

#include <QDomDocument>
#include <QStringList>
#include <QUuid>
#include <gtest/gtest.h>

using namespace KavriTest;
using Kind = ZRecoverableDataListener;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
// A bundle that logs what it announces about deleted, recovered and changed data.
class RecoveryLoggingBundle : public ZDataBundleSeam
{
public:
    explicit RecoveryLoggingBundle(ZData::IDataStore* store)
        : ZDataBundleSeam(store, nullptr, ZData::BundleType::OneD)
    {
    }
    using ZDataBundle::ConnectInputToData;

    // Lines stand in the order of the announcements. Tests mostly compare the whole list, so an
    // extra announcement fails as surely as a missing one.
    QStringList log;

protected:
    void RaiseInputDataSetDeletedEvent(ZData::ZInputDataSetDeletedEventArgs& args) override
    {
        // The second number is the recoverable flag: "Deleted 0 1" is input 0 with a deletion that
        // can be undone, "Deleted 0 0" one that cannot.
        log << QStringLiteral("Deleted %1 %2").arg(args.GetInputIndex()).arg(args.IsRecoverable());
    }
    void RaiseInputDataSetRecoveredEvent(ZData::ZInputDataSetChangedEventArgs& args) override
    {
        log << QStringLiteral("Recovered %1").arg(args.GetInputIndex());
    }
    void RaiseInputDataSourceChangingEvent(ZData::ZInputDataSourceTypeChangingEventArgs& args) override
    {
        log << QStringLiteral("Changing %1").arg(args.GetInputIndex());
    }
    void RaiseDefaultUnitChangedEvent(ZData::ZInputUnitChangedEventArgs& args) override
    {
        // The unit is logged as its number, so expected lines hold a number and not a unit name.
        log << QStringLiteral("Default unit %1").arg(args.GetUnit());
    }
    void RaiseBaseUnitChangedEvent(ZData::ZInputUnitChangedEventArgs& args) override
    {
        log << QStringLiteral("Base unit %1").arg(args.GetUnit());
    }
};

// A run-tracked column with one run in a started repository.
class RecoverableDataTest : public DataSetFixture
{
protected:
    // The run is created before its identifier is asked for, and the set is built under that
    // identifier. This is what lets a deletion of run 1 in the repository reach the column's set.
    void SetUp() override
    {
        DataSetFixture::SetUp();
        // The double exists before the repository starts and is released after it stops, so the
        // repository runs entirely within its lifetime.
        mHardware = std::make_unique<VorlanManagerTestDouble>();
        ZData::StartRepository();
        repo = KavriTest::StartedRepository();
        repo->CreateRun(RunGroup::Run, 1, QStringLiteral("Run 1"));
        runID = ZDataParameterManager::Instance()->GetUniqueRunGroupID(1);
        column = new TestMeasurement(repo);
        ASSERT_TRUE(repo->_AddDataSource(column));
        auto* set = new ZDataSet(runID, 1, RunGroup::Run, false, ZData::IndependentVariableType::Time,
                                 NewCache(), NewCache(), column);
        // The rows hold 0, 10, 20, 30 and 40 at times 0 to 4. The recovery test counts on there
        // being five of them.
        for (int i = 0; i < 5; ++i)
            set->_AppendDataValue(ZDataValue(double(i)), ZDataValue(10.0 * i), true);
        column->AddDataSetToList(set);
    }
    // Undoes SetUp in reverse: the repository stops while the hardware double is still there.
    void TearDown() override
    {
        ZData::StopRepository();
        mHardware.reset();
        DataSetFixture::TearDown();
    }

    void ReadRun(RecoveryLoggingBundle& bundle)
    {
        ASSERT_EQ(bundle.ZDataBundle::AddDataInput(ZDataToken()), 0u);
        bundle.ConnectInputToData(bundle.GetInput(0), column, runID, true, false, false, false);
        // A tracking mode is chosen here so that the recovery test can read it back and see that
        // it returned with the input.
        bundle.ZDataBundle::SetLatestDataSetTrackingModeForInput(
            0, ZData::InputLatestDataSetTrackingMode::Enum(3));
        ASSERT_TRUE(bundle.ZDataBundle::IsInputConnectedToData(0));
    }

    ZDataRepository* repo = nullptr;
    ExperimentUID runID;
    // Handed to the repository in SetUp; the fixture keeps the pointer to raise events on it and
    // does not delete it.
    TestMeasurement* column = nullptr;
    std::unique_ptr<VorlanManagerTestDouble> mHardware;
};
} // namespace

// A recoverable deletion disconnects the input but leaves one listener holding the input's state
// as XML. Recovering the run must bring back the connection, the tracking mode, the number format
// and the unit converter, and use up the listener.
TEST_F(RecoverableDataTest, AnUndoneRunDeletionBringsTheInputBack)
{
    RecoveryLoggingBundle bundle{repo};
    ReadRun(bundle);
    // Gives the input a recognisable format before the deletion, since the state to be restored is
    // the one saved at that moment.
    ZNumberFormatter formatter;
    formatter.SetNumericOutputFormatMode(ZNumberFormatter::FixedDecimalsMode);
    formatter.SetFixedPrecision(4);
    bundle.ZDataBundle::SetNumberFormatterForInput(0, formatter);

    // The flag true makes the deletion recoverable, which the log shows as the trailing 1.
    repo->DeleteDataRun(RunGroup::Run, 1, true, ZData::DeleteRunReason::Enum(0));
    EXPECT_EQ(bundle.log, QStringList({"Deleted 0 1"}));
    EXPECT_FALSE(bundle.ZDataBundle::IsInputConnectedToData(0));
    ASSERT_EQ(bundle.GetRecoverableListeners().size(), 1);
    const QDomDocument* saved = bundle.GetRecoverableListeners().front()->GetSavedState();
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(saved->firstChildElement("BundleInputSaveState").isNull());
    // The plain token no longer names a set, while the call with true still gives the run and
    // source that the input is waiting for.
    EXPECT_EQ(bundle.GetDataTokenForInput(0).GetDataSetID(), ZData::NullSetID);
    EXPECT_EQ(bundle.GetDataTokenForInput(0, true).GetDataSetID(), runID);
    EXPECT_EQ(bundle.GetDataTokenForInput(0, true).GetDataSourceID(),
              column->GetDataToken().GetDataSourceID());

    repo->RecoverDataRun(runID);
    EXPECT_EQ(bundle.log, QStringList({"Deleted 0 1", "Recovered 0"}));
    EXPECT_TRUE(bundle.ZDataBundle::IsInputConnectedToData(0));
    EXPECT_EQ(bundle.GetDataTokenForInput(0).GetDataSetID(), runID);
    EXPECT_EQ(bundle.ZDataBundle::GetDataSizeForInput(0), 5u);
    EXPECT_EQ(bundle.ZDataBundle::GetLatestDataSetTrackingModeForInput(0),
              ZData::InputLatestDataSetTrackingMode::Enum(3));
    const ZNumberFormatter restored = bundle.ZDataBundle::GetCurrentNumberFormatterForInput(0);
    EXPECT_EQ(restored.GetNumericOutputFormatMode(), ZNumberFormatter::FixedDecimalsMode);
    EXPECT_EQ(restored.GetFixedPrecision(), 4);
    EXPECT_NE(bundle.GetInput(0)->FindDataAdapter(ZData::DataAdapterType::UnitConverter, true), nullptr);
    EXPECT_TRUE(bundle.GetRecoverableListeners().isEmpty());
}

TEST_F(RecoverableDataTest, ARunDeletionMadePermanentIsAnnouncedAgain)
{
    RecoveryLoggingBundle bundle{repo};
    ReadRun(bundle);

    repo->DeleteDataRun(RunGroup::Run, 1, true, ZData::DeleteRunReason::Enum(0));
    // This overload takes the run's identifier and no recoverable flag. It turns the pending
    // deletion into a final one: the input is announced again, now with 0, and even the waiting
    // token loses its set.
    repo->DeleteDataRun(runID, ZData::DeleteRunReason::Enum(0));
    EXPECT_EQ(bundle.log, QStringList({"Deleted 0 1", "Deleted 0 0"}));
    EXPECT_TRUE(bundle.GetRecoverableListeners().isEmpty());
    EXPECT_EQ(bundle.GetDataTokenForInput(0, true).GetDataSetID(), ZData::NullSetID);
}

// Listeners for type changes behave like a stack: a second change suspends the first listener, and
// each reversal uses up the newest and wakes the one below it.
TEST_F(RecoverableDataTest, TypeChangesAreReversedNewestFirst)
{
    RecoveryLoggingBundle bundle{repo};
    ReadRun(bundle);
    bundle.log.clear();

    // Only the events are raised; the column keeps its type. The last argument tells a change
    // (false) from its reversal (true).
    ZData::ZDataSourceTypeChangingArgs change(column->GetDataSourceType(), column->GetDataToken(), false);
    column->RaiseDataSourceTypeChangingEvent(change);
    column->RaiseDataSourceTypeChangingEvent(change);
    EXPECT_EQ(bundle.log, QStringList({"Changing 0", "Changing 0"}));
    ASSERT_EQ(bundle.GetRecoverableListeners().size(), 2);
    Kind* first = bundle.GetRecoverableListeners().front();
    EXPECT_TRUE(first->IsSuspended());
    EXPECT_FALSE(bundle.GetRecoverableListeners().back()->IsSuspended());
    // The unsuspended listener is the second in the list, hence 1; the other query finds none and
    // gives -1.
    EXPECT_EQ(bundle.GetCurrentListenerIndex(Kind::TypeChangeReversal, 0), 1);
    EXPECT_EQ(bundle.GetCurrentListenerIndex(Kind::TypeChangeReversal, 1), -1);

    ZData::ZDataSourceTypeChangingArgs reversal(column->GetDataSourceType(), column->GetDataToken(), true);
    column->RaiseDataSourceTypeChangingEvent(reversal);
    EXPECT_EQ(bundle.log.size(), 3);
    ASSERT_EQ(bundle.GetRecoverableListeners().size(), 1);
    // The pointer taken earlier shows that the older listener survived, not merely that one is
    // left.
    EXPECT_EQ(bundle.GetRecoverableListeners().front(), first);
    EXPECT_FALSE(first->IsSuspended());

    column->RaiseDataSourceTypeChangingEvent(reversal);
    EXPECT_EQ(bundle.log.size(), 4);
    EXPECT_TRUE(bundle.GetRecoverableListeners().isEmpty());
    EXPECT_EQ(bundle.GetDataTokenForInput(0).GetDataSetID(), runID);
}

TEST_F(RecoverableDataTest, AReversedBaseUnitChangeRestoresBothUnits)
{
    // The column needs its base unit before the input connects, so that the input's converter
    // starts from meters.
    ASSERT_TRUE(column->SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum(3),
                                                  ZData::UnitType::Meters, true, false));
    RecoveryLoggingBundle bundle{repo};
    ReadRun(bundle);
    ZDataInput& input = *bundle.GetInput(0);
    // The pointer is used across both events, so the test relies on the converter being updated in
    // place rather than replaced.
    auto* converter = dynamic_cast<ZUnitConverterAdapter*>(
        input.FindDataAdapter(ZData::DataAdapterType::UnitConverter, true));
    ASSERT_NE(converter, nullptr);
    bundle.log.clear();
    ZData::ZUnitChangedEventArgs change(ZData::UnitType::Meters, ZData::UnitType::Feet, false);
    column->RaiseBaseUnitChangedEvent(change);
    EXPECT_EQ(converter->GetConverter().GetOutUnit(), ZData::UnitType::Feet);
    ASSERT_EQ(bundle.GetRecoverableListeners().size(), 1);
    bundle.log.clear();

    // The change moved the output unit from meters to feet. The reversal must set both the input
    // and output unit to meters, and announce the default unit before the base unit.
    ZData::ZUnitChangedEventArgs reversal(ZData::UnitType::Feet, ZData::UnitType::Meters, true);
    column->RaiseBaseUnitChangedEvent(reversal);
    EXPECT_EQ(converter->GetConverter().GetInUnit(), ZData::UnitType::Meters);
    EXPECT_EQ(converter->GetConverter().GetOutUnit(), ZData::UnitType::Meters);
    EXPECT_EQ(bundle.log, QStringList({"Default unit 1280", "Base unit 1280"}));
    EXPECT_TRUE(bundle.GetRecoverableListeners().isEmpty());
}

// Recovering a run whose input was removed must announce nothing, so the log stays at the one
// deletion, yet the waiting listener must still go.
TEST_F(RecoverableDataTest, AListenerWhoseInputIsGoneOnlyRemovesItself)
{
    RecoveryLoggingBundle bundle{repo};
    ReadRun(bundle);
    repo->DeleteDataRun(RunGroup::Run, 1, true, ZData::DeleteRunReason::Enum(0));
    ASSERT_EQ(bundle.GetRecoverableListeners().size(), 1);
    ASSERT_EQ(bundle.ZDataBundle::RemoveDataInput(0), ZData::DataError::NoError);

    repo->RecoverDataRun(runID);
    EXPECT_EQ(bundle.log, QStringList({"Deleted 0 1"}));
    EXPECT_TRUE(bundle.GetRecoverableListeners().isEmpty());

    // A deleted source ends a listener that waits on it.
    ASSERT_EQ(bundle.ZDataBundle::AddDataInput(ZDataToken()), 0u);
    // Made directly, without a type change, so that only the deletion of its source can end it.
    bundle.CreateRecoverableDataListener(Kind::TypeChangeReversal, *bundle.GetInput(0), column,
                                         ZData::NullSetID, ZData::UnitType::None);
    // Raising the event leaves the column itself in place, so it can be raised twice: the
    // recoverable one keeps the listener, the permanent one ends it.
    ZData::ZDataSourceDeletedEventArgs recoverable(column, true);
    column->RaiseSourceDeletedEvent(recoverable);
    EXPECT_EQ(bundle.GetRecoverableListeners().size(), 1);
    ZData::ZDataSourceDeletedEventArgs permanent(column, false);
    column->RaiseSourceDeletedEvent(permanent);
    EXPECT_TRUE(bundle.GetRecoverableListeners().isEmpty());
}
