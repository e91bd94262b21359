/*
 * Checks how ZSensorMeasurement behaves between a fake sensor and the data sets it fills. The
 * fixture owns the fakes and one measurement: Bound() creates and connects it, Start() opens a run
 * on it, and hardware.Deliver() then pushes points through the hardware's NewData event into the
 * collecting set. Tests change fields of the fakes before binding to shape what is taken over, or
 * after it to see what is followed live. Unit catalog, unit format source, parameter manager and
 * name formats are process-wide state, so SetUp installs what the tests need and TearDown puts it
 * back. The cases run from binding, units, formats and colours through recording modes and replay
 * to naming, persistence and destruction.
 */
#include "DataSetTestSupport.h"
#include "IUnitCatalog.h"
#include "QStringHelper.h"
#include "VorlanTestDoubles.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZSensorMeasurement.h"
#include "ZUnitManager.h"

#include <QDomDocument>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;
using ZData::RecordingMode;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
// Run parameters and data sets are both looked up under this ID, so a test that creates parameters
// for it before Start() reaches the very set that Start() opens.
const ExperimentUID kRunSet =
    ExperimentUID::FromString(QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000001}"));

// Default units by unit format for sensor 1000, measurement 1: metric 10, US customary 20.
class FakeUnitCatalog : public ZData::IUnitCatalog
{
public:
    QDomElement GetCatalogRootElement() const override { return QDomElement(); }
    QString GetLocalizedUnitName(ZData::UnitType::Enum) const override { return QString(); }
    bool GetUnitFormatTypesFromSensorMeasurement(int sensorID, int measurementID,
                                                 ZData::UnitType::Enum& metric,
                                                 ZData::UnitType::Enum& us) const override
    {
        // On this path metric and us are left as the caller passed them; they carry units only
        // when true is returned.
        if (sensorID != 1000 || measurementID != 1)
            return false;
        metric = ZData::UnitType::Enum(10);
        us = ZData::UnitType::Enum(20);
        return true;
    }
};

// Writes the events of one measurement into a single list, so a test can check the order across
// different events as well as their number. A log local to a test body is gone before TearDown
// destroys the measurement, so "deleted" can be seen only where the test resets the measurement
// itself.
class EventLog : public ZEventHandlerHost
{
public:
    explicit EventLog(ZSensorMeasurement& m)
    {
        m.MeasurementConnected.AddDelegate(MakeDelegate(this, &EventLog::OnConnected));
        m.MeasurementDisconnected.AddDelegate(MakeDelegate(this, &EventLog::OnDisconnected));
        m.NameChanged.AddDelegate(MakeDelegate(this, &EventLog::OnNameChanged));
        m.QualifierNameChanged.AddDelegate(MakeDelegate(this, &EventLog::OnQualifierChanged));
        m.SourceDeleted.AddDelegate(MakeDelegate(this, &EventLog::OnDeleted));
        m.BaseUnitChanged.AddDelegate(MakeDelegate(this, &EventLog::OnBaseUnitChanged));
    }
    void OnConnected(ZData::ISensorMeasurement&, ZData::ZSensorMeasurementEventArgs&)
    {
        entries << "connected";
    }
    void OnDisconnected(ZData::ISensorMeasurement&, ZData::ZSensorMeasurementEventArgs&)
    {
        entries << "disconnected";
    }
    void OnNameChanged(ZData::IDataSource&, ZData::ZNameChangedEventArgs& args)
    {
        // Both names go into the entry, so a symbol change reads "name x -> x_CH1" and shows which
        // name the event was about.
        entries << QStringLiteral("name %1 -> %2").arg(args.GetOldName(), args.GetNewName());
    }
    void OnQualifierChanged(ZData::IDataSource&) { entries << "qualifier"; }
    void OnDeleted(ZData::IDataSource&, ZData::ZDataSourceDeletedEventArgs&) { entries << "deleted"; }
    void OnBaseUnitChanged(ZData::IDataSource&, ZData::ZUnitChangedEventArgs&) { entries << "base unit"; }

    QStringList entries;
};

std::vector<ZPointEx<double>> SensorPoints(const std::vector<double>& times)
{
    std::vector<ZPointEx<double>> points;
    for (double t : times)
        points.emplace_back(t, t * 10.0);
    return points;
}

// Holds the fakes and the measurement under test. The tests depend on the order SetUp, changes to
// the fakes, Bound(), Start(), because binding and starting read the fakes at that moment.
class SensorMeasurementTest : public DataSetFixture
{
protected:
    void SetUp() override
    {
        DataSetFixture::SetUp();
        // Links the two fakes. Availability, channel and sample rate checks go from the
        // measurement to its hardware and on to this sensor.
        hardware.sensor = &sensor;
        ZUnitManager::SetUnitCatalog(&catalog);
        // The two formats are static members shared by the whole test program, so their values are
        // kept here and restored in TearDown; otherwise later tests would see the ones set below.
        savedNameFormat = QStringHelper::mMeasNameWithChannelFormat;
        savedSymbolFormat = QStringHelper::mMeasSymbolWithChannelFormat;
        // With these formats "Position" and "CH1" combine to "Position (CH1)", and in symbol style
        // "x" and "CH1" to "x_CH1". The differing shapes let a test tell which format was used.
        QStringHelper::mMeasNameWithChannelFormat = QStringLiteral("%1 (%2)");
        QStringHelper::mMeasSymbolWithChannelFormat = QStringLiteral("%1_%2");
    }

    void TearDown() override
    {
        // Goes first, while the fake hardware, the catalog and the parameter manager that the
        // measurement may still use are in place.
        measurement.reset();
        // Just the tests that need run parameters start the manager, so there may be no instance
        // to stop.
        if (ZDataParameterManager::Instance() != nullptr)
            ZDataParameterManager::Stop();
        // A test may have installed a lambda that refers to its own loop variable; clearing it
        // keeps later tests from calling it.
        ZSensorMeasurement::SetUnitFormatSource(nullptr);
        ZUnitManager::SetUnitCatalog(nullptr);
        QStringHelper::mMeasNameWithChannelFormat = savedNameFormat;
        QStringHelper::mMeasSymbolWithChannelFormat = savedSymbolFormat;
        DataSetFixture::TearDown();
    }

    // Replaces the fixture's measurement with a new one bound to the fake hardware. The previous
    // measurement is destroyed by the assignment, so a reference from an earlier call must not be
    // used afterwards. EXPECT is used because ASSERT macros need a function that returns void.
    ZSensorMeasurement& Bound()
    {
        measurement = std::make_unique<ZSensorMeasurement>(nullptr, hardware.euid);
        EXPECT_TRUE(measurement->ConnectToMeasurement(&hardware));
        return *measurement;
    }

    // Starts a run on the measurement from Bound(), which must have been called before, and
    // returns the set it collects into. The measurement keeps the set; the reference is valid as
    // long as the measurement holds it.
    ZDataSet& Start(RecordingMode::Enum mode, double stopTime = ZData::MaxTimeValue)
    {
        measurement->StartCollectingData(kRunSet, RunGroup::Run, 1, mode, 0.0, false, stopTime, true);
        ZDataSet* set = measurement->GetCollectingDataSet();
        EXPECT_NE(set, nullptr);
        return *set;
    }

    // Declared before the measurement, so that the fakes are also destroyed after it: members go
    // in reverse order of declaration.
    FakeSensor sensor;
    FakeMeasurement hardware;
    FakeUnitCatalog catalog;
    // Null until Bound() or a test creates it.
    std::unique_ptr<ZSensorMeasurement> measurement;
    QString savedNameFormat;
    QString savedSymbolFormat;
};
} // namespace

TEST_F(SensorMeasurementTest, BindingTakesTheHardwareDescription)
{
    // Set before Bound(), since binding copies the description at that moment.
    hardware.hasColor = true;
    hardware.color = ZColor(0xFF112233u);
    hardware.enabled = false;
    ZSensorMeasurement& m = Bound();

    EXPECT_EQ(m.GetDataSourceID(), hardware.euid);
    EXPECT_EQ(m.GetDataGroup(), RunGroup::Run);
    EXPECT_EQ(m.GetMeasurementName(), "Position");
    EXPECT_EQ(m.GetLongName(), "Position");
    EXPECT_EQ(m.GetShortName(), "Pos");
    EXPECT_EQ(m.GetSymbolName(), "x");
    EXPECT_EQ(m.GetBaseUnit(), hardware.unit);
    EXPECT_EQ(m.GetDefaultUnit(), hardware.defaultUnit);
    EXPECT_EQ(m.GetGenericMeasurementType(), hardware.genericType);
    EXPECT_DOUBLE_EQ(m.GetMinimumTypicalValue(), -2.0);
    EXPECT_DOUBLE_EQ(m.GetMaximumTypicalValue(), 3.0);
    EXPECT_DOUBLE_EQ(m.GetDefaultAccuracy(), 0.01);
    // The precision of 3 and the output mode 1 of the fake become three display digits in fixed
    // decimals.
    EXPECT_EQ(m.GetNumberFormatter().GetNumericOutputFormatMode(), ZNumberFormatter::FixedDecimalsMode);
    EXPECT_EQ(m.GetNumberFormatter().GetDisplayDigitsCount(), 3);
    // Follows from enabled being false on the hardware; a real measurement takes its visibility
    // from there.
    EXPECT_FALSE(m.IsVisible());
    EXPECT_EQ(m.GetDataSourceNameQualifier(), "CH1");
    EXPECT_TRUE(m.GetUsePreferredColor());
    EXPECT_EQ(m.GetPreferredColor(), ZColor(0xFF112233u));
    EXPECT_EQ(m.GetVorlanMeasurement(), &hardware);
    EXPECT_EQ(m.GetVorlanSensor(), &sensor);
    EXPECT_TRUE(m.IsMeasurementAvailable());

    // The default range of -5 to 5 is a different thing from the typical values of -2 to 3 checked
    // above, so the two pairs must not be mixed up when the fake is changed.
    ZDataValue minimum;
    ZDataValue maximum;
    EXPECT_EQ(m.GetDefaultDataRange(minimum, maximum), ZData::DataError::NoError);
    EXPECT_DOUBLE_EQ(minimum.GetValue(), -5.0);
    EXPECT_DOUBLE_EQ(maximum.GetValue(), 5.0);

    // A second binding and a null one are refused and change nothing.
    FakeMeasurement other;
    EXPECT_FALSE(m.ConnectToMeasurement(&other));
    EXPECT_FALSE(m.ConnectToMeasurement(nullptr));
    EXPECT_EQ(m.GetVorlanMeasurement(), &hardware);

    m.DisconnectFromMeasurement();
    EXPECT_EQ(m.GetVorlanSensor(), nullptr);
    EXPECT_FALSE(m.IsMeasurementAvailable());
    // Once unbound, the range query reports an error, and the variable still reads -5 from before.
    // The long name taken at binding stays as well, so a column keeps its label without hardware.
    EXPECT_EQ(m.GetDefaultDataRange(minimum, maximum), ZData::DataError::NoDataConnection);
    EXPECT_DOUBLE_EQ(minimum.GetValue(), -5.0);
    EXPECT_EQ(m.GetLongName(), "Position");
}

// The source returns the format number: -1 leaves the hardware's own default unit 1, 0 picks the
// catalog's metric unit 10 and 1 its US customary unit 20.
TEST_F(SensorMeasurementTest, DefaultUnitFollowsTheRepositoryUnitFormat)
{
    struct Case
    {
        int format;
        int expected;
    };
    for (const Case& c : {Case{-1, 1}, Case{0, 10}, Case{1, 20}})
    {
        // Installed before Bound(), so that binding sees the format of this pass. The lambda holds
        // c by reference and is replaced on the next pass.
        ZSensorMeasurement::SetUnitFormatSource([&c] { return c.format; });
        ZSensorMeasurement& m = Bound();
        EXPECT_EQ(m.GetDefaultUnit(), c.expected) << "format " << c.format;
        // The base unit stays the hardware's in each case; the format moves just the default unit.
        EXPECT_EQ(m.GetBaseUnit(), 1);
    }
}

TEST_F(SensorMeasurementTest, UnitlessHardwareHidesUnits)
{
    // Has to be set before Bound(), which takes the unit from the hardware.
    hardware.unit = ZData::UnitType::Unitless;
    EXPECT_FALSE(Bound().GetShowUnits());
}

TEST_F(SensorMeasurementTest, BindingKeepsNamesAlreadySetAndVirtualOnesStayVisibleWithoutQualifier)
{
    measurement = std::make_unique<ZSensorMeasurement>(nullptr, hardware.euid);
    // Named before connecting. Binding then fills in what is still unset: the short name comes
    // from the hardware, the long one stays.
    measurement->SetLongName("Cart position");
    ASSERT_TRUE(measurement->ConnectToMeasurement(&hardware));
    EXPECT_EQ(measurement->GetLongName(), "Cart position");
    EXPECT_EQ(measurement->GetShortName(), "Pos");

    // The same setting hides a real measurement, so the visibility checked below comes from being
    // virtual.
    hardware.enabled = false;
    const ExperimentUID virtualID =
        ExperimentUID::FromString(QStringLiteral("{cccccccc-0000-0000-0000-000000000001}"));
    // The third argument names the real measurement behind this one, and that makes it virtual. It
    // binds to the same hardware object under an ID of its own.
    ZSensorMeasurement virtualOne(nullptr, virtualID, hardware.euid);
    virtualOne.SetLongName("Copy");
    ASSERT_TRUE(virtualOne.ConnectToMeasurement(&hardware));
    EXPECT_TRUE(virtualOne.IsVisible());
    EXPECT_TRUE(virtualOne.GetDataSourceNameQualifier().isEmpty());
    EXPECT_EQ(virtualOne.GetLongName(), "Copy");
    EXPECT_TRUE(virtualOne.IsVirtual());
}

// Covers the two user flags, which are kept apart: changing the digits must not mark the output
// mode as changed, and the other way round.
TEST_F(SensorMeasurementTest, HardwareDigitCountIsIgnoredOnceTheUserChoseTheFormat)
{
    ZSensorMeasurement& m = Bound();
    // No user choice exists yet, so the count goes from 3 to the 5 announced by the hardware.
    MeasurementNumFmtDigitsCountChangedEventArgs five(&hardware, 1, 5);
    hardware.NumFmtDigitsCountChanged.Raise(hardware, five);
    EXPECT_EQ(m.GetNumberFormatter().GetDisplayDigitsCount(), 5);

    // Starts from a copy of the current formatter, so the digit count is the one property that
    // differs and just its flag is raised.
    ZNumberFormatter chosen = m.GetNumberFormatter();
    chosen.SetDisplayDigitsCount(2);
    m.SetNumberFormatter(chosen);
    EXPECT_TRUE(m.GetUserChangedDigitsCount());
    EXPECT_FALSE(m.GetUserChangedOutputFormatMode());

    MeasurementNumFmtDigitsCountChangedEventArgs four(&hardware, 1, 4);
    hardware.NumFmtDigitsCountChanged.Raise(hardware, four);
    // The announced 4 is dropped because the user's 2 is in force.
    EXPECT_EQ(m.GetNumberFormatter().GetDisplayDigitsCount(), 2);

    chosen.SetNumericOutputFormatMode(ZNumberFormatter::SignificantFiguresMode);
    m.SetNumberFormatter(chosen);
    EXPECT_TRUE(m.GetUserChangedOutputFormatMode());

    // Unbound, the hardware no longer reaches the column.
    m.DisconnectFromMeasurement();
    // Unbinding must take back the subscriptions made while binding; otherwise the hardware would
    // go on calling a measurement that has let go of it.
    EXPECT_FALSE(hardware.NumFmtDigitsCountChanged.HasDelegates());
    EXPECT_FALSE(hardware.PreferredColorChanged.HasDelegates());
}

TEST_F(SensorMeasurementTest, HardwareColourIsFollowedOnlyWhileNoPreferredColourIsInUse)
{
    ZSensorMeasurement& m = Bound();
    ASSERT_FALSE(m.GetUsePreferredColor());

    FakeMeasurement other;
    // The event is raised by the bound hardware but its arguments name another measurement. The
    // arguments decide, so nothing changes.
    MeasurementPreferredColorChangedEventArgs foreign(&other, false, true, ZColor(), ZColor(0xFF0000FFu));
    hardware.PreferredColorChanged.Raise(hardware, foreign);
    EXPECT_FALSE(m.GetUsePreferredColor());

    // Accepted because no preferred colour was in use, and from here on one is.
    MeasurementPreferredColorChangedEventArgs red(&hardware, false, true, ZColor(), ZColor(0xFFFF0000u));
    hardware.PreferredColorChanged.Raise(hardware, red);
    EXPECT_TRUE(m.GetUsePreferredColor());
    EXPECT_EQ(m.GetPreferredColor(), ZColor(0xFFFF0000u));

    MeasurementPreferredColorChangedEventArgs green(&hardware, true, true, ZColor(0xFFFF0000u),
                                                    ZColor(0xFF00FF00u));
    // Red is now in use, so the change to green is not taken over.
    hardware.PreferredColorChanged.Raise(hardware, green);
    EXPECT_EQ(m.GetPreferredColor(), ZColor(0xFFFF0000u));
}

// Breaks one condition of availability per case and expects that no set is created and no
// subscription to the stream is left behind.
TEST_F(SensorMeasurementTest, AnUnavailableMeasurementStartsNoRun)
{
    struct Case
    {
        const char* what;
        // Plain function pointers are enough because the lambdas in the table capture nothing.
        void (*apply)(FakeSensor&, FakeMeasurement&);
    };
    const Case cases[] = {
        {"disconnected", [](FakeSensor& s, FakeMeasurement&) { s.connected = false; }},
        {"switched off", [](FakeSensor& s, FakeMeasurement&) { s.enabledAndOn = false; }},
        {"invalid", [](FakeSensor&, FakeMeasurement& h) { h.valid = false; }},
        {"not delivering", [](FakeSensor&, FakeMeasurement& h) { h.streamEnabled = false; }},
        {"no sensor", [](FakeSensor&, FakeMeasurement& h) { h.sensor = nullptr; }},
    };
    for (const Case& c : cases)
    {
        // Undoes whatever the previous case broke, so each case fails for its own reason alone.
        sensor = FakeSensor();
        hardware.sensor = &sensor;
        hardware.valid = true;
        hardware.streamEnabled = true;
        c.apply(sensor, hardware);
        // Binding itself still succeeds with unavailable hardware, as the check inside Bound()
        // demands; availability matters when a run starts.
        ZSensorMeasurement& m = Bound();
        EXPECT_FALSE(m.IsMeasurementAvailable()) << c.what;
        m.StartCollectingData(kRunSet, RunGroup::Run, 1, RecordingMode::Continuous, 0.0, false, 1.0, true);
        EXPECT_EQ(m.GetCollectingDataSet(), nullptr) << c.what;
        EXPECT_EQ(m.GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 0u) << c.what;
        EXPECT_FALSE(hardware.NewData.HasDelegates()) << c.what;
    }
}

// Follows one run from start to stop, with a stop time of 0.3 that falls inside a delivered block.
TEST_F(SensorMeasurementTest, ContinuousRunTakesStreamedBlocksUntilStopped)
{
    ZSensorMeasurement& m = Bound();
    ZDataSet& set = Start(RecordingMode::Continuous, 0.3);

    EXPECT_EQ(set.GetDataSetID(), kRunSet);
    // The set is closed to editing although it is collecting: its values are to come from the
    // stream.
    EXPECT_TRUE(set.IsReadOnly());
    EXPECT_TRUE(set.IsCollectingData());
    EXPECT_EQ(set.GetDataGroup(), RunGroup::Run);
    EXPECT_EQ(set.GetIndependentVariableType(), ZData::IndependentVariableType::Time);
    EXPECT_TRUE(m.IsStopTimeSet());
    EXPECT_TRUE(m.HasRegularInterval());
    EXPECT_DOUBLE_EQ(m.GetRegularInterval(), 0.1);

    hardware.Deliver(SensorPoints({0.0, 0.1}));
    // This block crosses the stop time. The samples at 0.2 and 0.3 are stored, since the stop time
    // itself still belongs to the run, and 0.4 is dropped, which leaves 0, 1, 2 and 3.
    hardware.Deliver(SensorPoints({0.2, 0.3, 0.4}));
    EXPECT_EQ(Dependents(set), (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    EXPECT_TRUE(m.HasReceivedStopTime());

    m.StopCollectingData(0.3);
    EXPECT_EQ(m.GetCollectingDataSet(), nullptr);
    EXPECT_EQ(m.GetRecordingMode(), RecordingMode::None);
    EXPECT_FALSE(m.IsStopTimeSet());
    EXPECT_FALSE(set.IsCollectingData());
    // Stopping ends the subscription, so the sample at 0.5 delivered below finds no listener and
    // the set keeps its four values.
    EXPECT_FALSE(hardware.NewData.HasDelegates());
    EXPECT_DOUBLE_EQ(set.GetStopTimeValue(), 0.3);
    hardware.Deliver(SensorPoints({0.5}));
    EXPECT_EQ(set.GetDataSizeFullAccess(), 4u);
}

TEST_F(SensorMeasurementTest, ResumedRunGetsANewSegmentAndRemoteRunsTakeNoStream)
{
    ZSensorMeasurement& m = Bound();
    ZDataSet& set = Start(RecordingMode::Continuous);
    hardware.Deliver(SensorPoints({0.0, 0.1}));
    m.StopCollectingData(ZData::MaxTimeValue);

    // Resuming under the same ID continues the existing set in a second segment and creates no
    // further one.
    m.ResumeCollectingData(kRunSet, RecordingMode::Continuous);
    EXPECT_EQ(m.GetCollectingDataSet(), &set);
    EXPECT_EQ(set.GetSegmentCount(), 2);
    EXPECT_TRUE(set.IsCollectingData());
    hardware.Deliver(SensorPoints({0.5}));
    // The values span both segments: 0 and 1 from before the stop, 5 from the sample at 0.5 after
    // it.
    EXPECT_EQ(Dependents(set, true), (std::vector<double>{0.0, 1.0, 5.0}));
    m.StopCollectingData(0.5);

    const ExperimentUID remoteSet =
        ExperimentUID::FromString(QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}"));
    // A remote run opens a set in the given group, but its data does not come from the local
    // hardware, so no delegate may be attached to NewData.
    m.StartCollectingRemoteData(remoteSet, ZData::DataParameter::DataGroup::CalibrationRun, 2,
                                RecordingMode::Manual);
    ZDataSet* remote = m.GetCollectingDataSet();
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->GetDataGroup(), ZData::DataParameter::DataGroup::CalibrationRun);
    EXPECT_TRUE(remote->IsPreviewIntake());
    EXPECT_FALSE(hardware.NewData.HasDelegates());
    // A remote run has a stop call of its own.
    m.StopCollectinRemoteData();
    EXPECT_EQ(m.GetCollectingDataSet(), nullptr);
}

TEST_F(SensorMeasurementTest, ManualRunTakesPreviewsAndKeepsOnRequest)
{
    // The run's own parameters tell its set that it was recorded by hand.
    ZDataParameterManager::Start();
    // The parameters have to exist before the run starts. A parameter set is created for the run
    // first, then filled; a return value of 0 means the parameter was stored.
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    parameters->CreateRunParameterSet(kRunSet);
    ASSERT_EQ(parameters->_SetRunParameterValue(kRunSet, ZData::DataParameter::RunNumber, 1u, true), 0);
    ASSERT_EQ(parameters->_SetRunParameterValue(kRunSet, ZData::DataParameter::RecordingMode,
                                                int(RecordingMode::Manual), true),
              0);

    ZSensorMeasurement& m = Bound();
    ZDataSet& set = Start(RecordingMode::Manual);
    // The same hardware reports an interval of 0.1 in a continuous run. Rows kept by hand have no
    // fixed spacing, so here the interval is 0 and the set does not use regular storage.
    EXPECT_FALSE(m.HasRegularInterval());
    EXPECT_DOUBLE_EQ(m.GetRegularInterval(), 0.0);
    EXPECT_FALSE(set.IndependentDataHasRegularInterval());
    EXPECT_TRUE(set.IsPreviewIntake());

    // The points arrive as previews: the preview size grows while the kept count stays 0 until a
    // value is asked for.
    hardware.Deliver(SensorPoints({0.0, 0.1, 0.2}));
    unsigned int size = 0;
    unsigned int kept = 0;
    set.GetPreviewDataInfo(size, kept);
    EXPECT_EQ(kept, 0u);
    EXPECT_GT(size, 0u);

    ZDataValue row(1.0);
    // Turns the current preview into a stored row, which raises the kept count from 0 to 1.
    EXPECT_EQ(m.KeepCurrentDataValue(0, row), ZData::DataError::NoError);
    set.GetPreviewDataInfo(size, kept);
    EXPECT_EQ(kept, 1u);

    ExperimentUID source;
    // Rows of a manual run are counted, so the row index and not the time is its natural
    // independent variable.
    EXPECT_EQ(m.GetNaturalIndependentVariableType(kRunSet, source), ZData::IndependentVariableType::RowIndex);

    m.StopCollectingData(ZData::MaxTimeValue);
    // Of three delivered points the one that was kept remains; the other previews do not survive
    // the stop.
    EXPECT_EQ(set.GetDataSizeFullAccess(), 1u);
    // With the run over there is no collecting set, so keeping is refused again.
    ZDataValue after(2.0);
    EXPECT_EQ(m.KeepCurrentDataValue(0, after), ZData::DataError::InvalidOperation);
}

TEST_F(SensorMeasurementTest, KeepingOutsideManualModeIsRefused)
{
    ZSensorMeasurement& m = Bound();
    ZDataSet& set = Start(RecordingMode::Continuous);
    hardware.Deliver(SensorPoints({0.0, 0.1}));
    ZDataValue row(1.0);
    // In a continuous run samples are stored as they come. The refusal must leave the two already
    // stored points as they are.
    EXPECT_EQ(m.KeepCurrentDataValue(0, row), ZData::DataError::InvalidOperation);
    EXPECT_EQ(set.GetDataSizeFullAccess(), 2u);
    m.StopCollectingData(ZData::MaxTimeValue);

    // Manual mode without a run's set: nothing to keep into.
    ZSensorMeasurement unavailable(nullptr, hardware.euid);
    // Disconnected before the local start below. That start then opens no set, so although Manual
    // is asked for, the keep request has no target and is refused.
    sensor.connected = false;
    ASSERT_TRUE(unavailable.ConnectToMeasurement(&hardware));
    unavailable.StartCollectingRemoteData(kRunSet, RunGroup::Run, 2, RecordingMode::Manual);
    unavailable.StopCollectingData(ZData::MaxTimeValue);
    unavailable.StartCollectingData(kRunSet, RunGroup::Run, 3, RecordingMode::Manual, 0.0, false, 0.0, true);
    EXPECT_EQ(unavailable.KeepCurrentDataValue(0, row), ZData::DataError::InvalidOperation);
}

// Regular storage and preview intake are independent of each other: PreStart has both, Continuous
// and FastMonitor just the first, Manual just the second.
TEST_F(SensorMeasurementTest, PreStartRunPreviewsAndRegularStorageFollowsTheMode)
{
    struct Case
    {
        RecordingMode::Enum mode;
        bool regular;
        bool previews;
    };
    for (const Case& c :
         {Case{RecordingMode::Continuous, true, false}, Case{RecordingMode::FastMonitor, true, false},
          Case{RecordingMode::PreStart, true, true}, Case{RecordingMode::Manual, false, true}})
    {
        // A new measurement for each mode, so the same run ID can be used again without meeting
        // the set of the previous pass.
        ZSensorMeasurement& m = Bound();
        ZDataSet& set = Start(c.mode);
        EXPECT_EQ(set.IndependentDataHasRegularInterval(), c.regular) << c.mode;
        EXPECT_EQ(set.IsPreviewIntake(), c.previews) << c.mode;
        m.StopCollectingData(ZData::MaxTimeValue);
    }

    // A measurement that never previews takes PreStart samples as they come.
    ZSensorMeasurement& m = Bound();
    // Must be set before the run starts, as the intake is checked right after Start().
    m.SetNeverPreviews(true);
    EXPECT_FALSE(Start(RecordingMode::PreStart).IsPreviewIntake());
}

// Snapping rounds the start to the nearest whole number of periods: 1.26 / 0.1 is 12.6, rounded to
// 13, which gives 1.3, while 1.24 gives 12 periods and 1.2. Negative times round the same way by
// size, so -1.26 becomes -1.3. With a period of 0 there is no grid and the start comes back
// unchanged.
TEST_F(SensorMeasurementTest, KeepFromSnapsToTheNearestSample)
{
    struct Case
    {
        double start;
        double period;
        double expected;
    };
    // The last two rows test the limits of the division. 500000000.04 / 0.1 is about 5000000000,
    // above the 4294967295 of an unsigned 32-bit integer. 1e300 / 1e-300 exceeds the range of a
    // double, and the start must then come back as it was.
    const Case cases[] = {
        {1.26, 0.1, 1.3},
        {1.24, 0.1, 1.2},
        {1.26, 0.0, 1.26},
        {-1.26, 0.1, -1.3},
        // More periods than an unsigned 32-bit count holds.
        {500000000.04, 0.1, 500000000.0},
        {1e300, 1e-300, 1e300},
    };
    // The tolerance is 1e-6 for values up to 1 and grows with the expected value beyond that,
    // since a fixed one would be far below the resolution of a double near 1e300.
    for (const Case& c : cases)
        EXPECT_NEAR(ZSensorMeasurement::SnapToSampleGrid(c.start, c.period), c.expected,
                    1e-6 * std::max(1.0, std::fabs(c.expected)))
            << c.start << " / " << c.period;

    ZSensorMeasurement& m = Bound();
    ZDataSet& set = Start(RecordingMode::PreStart);
    // Turns the waiting PreStart run into a continuous one: the mode changes, the set gets a keep
    // task, and a stop time is now in force although Start() was called without one.
    m.StartKeepingData(1.26, 0.0, RecordingMode::Continuous, 2.0);
    EXPECT_EQ(m.GetRecordingMode(), RecordingMode::Continuous);
    EXPECT_TRUE(set.HasKeepTask());
    EXPECT_TRUE(m.IsStopTimeSet());
}

TEST_F(SensorMeasurementTest, StopDuringReplayChangesNothing)
{
    ZSensorMeasurement& m = Bound();
    Start(RecordingMode::Continuous);
    hardware.Deliver(SensorPoints({0.0, 0.1}));
    // The recording has to be finished first; the replay below then works on the set it left
    // behind.
    m.StopCollectingData(0.1);

    m.StartDataReplay(kRunSet, nullptr);
    ASSERT_TRUE(m.IsReplaying());
    ZDataSet* replayed = m.GetCollectingDataSet();
    // Meant for recording, so it is ignored while a replay runs: the collecting set and the replay
    // state stay the same. StopDataReplay is the call that ends it.
    m.StopCollectingData(5.0);
    EXPECT_EQ(m.GetCollectingDataSet(), replayed);
    EXPECT_TRUE(m.IsReplaying());
    m.StopDataReplay();
}

TEST_F(SensorMeasurementTest, SampleRateComesFromTheRunParameterOfSampledSensors)
{
    ZDataParameterManager::Start();
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    ASSERT_NE(parameters, nullptr);
    parameters->CreateRunParameterSet(kRunSet);
    // The rates of a run are stored as a map from the sensor's ID, not the measurement's, to a
    // number.
    QVariantMap rates;
    rates.insert(sensor.euid.ToString(), 20.0);
    ASSERT_EQ(parameters->_SetRunParameterValue(kRunSet, ZData::DataParameter::SampleRates, rates, true), 0);

    ZSensorMeasurement& m = Bound();
    const ExperimentUID other =
        ExperimentUID::FromString(QStringLiteral("{dddddddd-0000-0000-0000-000000000001}"));
    // The parameter already holds 20 for this sensor, yet the answer is 0, because the measurement
    // must have a set of that ID as well.
    EXPECT_DOUBLE_EQ(m.GetSampleRate(kRunSet), 0.0); // no such set yet
    Start(RecordingMode::Continuous);
    m.StopCollectingData(ZData::MaxTimeValue);
    EXPECT_DOUBLE_EQ(m.GetSampleRate(kRunSet), 20.0);
    EXPECT_DOUBLE_EQ(m.GetSampleRate(other), 0.0);

    // For a timer-based sensor the stored 20 is passed over and the rate is 0.
    sensor.timerBased = true;
    EXPECT_DOUBLE_EQ(m.GetSampleRate(kRunSet), 0.0);
    // Starts as true, so that the false checked below can only have been written by the call.
    bool customTimer = true;
    EXPECT_TRUE(m.IsTimerBased(customTimer));
    EXPECT_FALSE(customTimer);

    // Sampled again, so the 0 that follows is due to the new sensor ID, which has no entry in the
    // map.
    sensor.timerBased = false;
    sensor.euid = ExperimentUID::FromString(QStringLiteral("{eeeeeeee-0000-0000-0000-000000000001}"));
    EXPECT_DOUBLE_EQ(m.GetSampleRate(kRunSet), 0.0);
}

TEST_F(SensorMeasurementTest, QualifiedNamesUseTheChannelOrTheInterface)
{
    ZSensorMeasurement& m = Bound();
    EventLog log(m);
    EXPECT_EQ(m.GetQualifiedLongName(), "Position");
    EXPECT_TRUE(m.MatchesLongName("Position"));

    // The repeated call changes nothing and must not raise a second event; the list at the end of
    // the test holds one "qualifier" for the pair.
    m.SetShowDataSourceNameQualifier(true);
    m.SetShowDataSourceNameQualifier(true);
    EXPECT_EQ(m.GetQualifiedLongName(), "Position (CH1)");
    EXPECT_EQ(m.GetQualifiedShortName(), "Pos (CH1)");
    EXPECT_TRUE(m.MatchesLongName("Position (CH1)"));
    // With the qualifier shown, both the full and the bare long name match. The short name does
    // not.
    EXPECT_TRUE(m.MatchesLongName("Position"));
    EXPECT_FALSE(m.MatchesLongName("Pos"));

    // Switches the long and short names to the symbol format, so "Position (CH1)" becomes
    // "Position_CH1".
    hardware.channelIDIsTitle = true;
    EXPECT_EQ(m.GetQualifiedLongName(), "Position_CH1");
    EXPECT_EQ(
        m.GetQualifiedName(ZData::NamingConventionID::ShortName, ZData::NamingQualifierMask::NameQualifier),
        "Pos_CH1");

    m.SetShowSymbolQualifierName(true);
    EXPECT_EQ(m.GetQualifiedSymbolName(), "x_CH1");

    // An interface with a qualifier takes precedence over the channel, so "Blue" replaces "CH1".
    FakeInterface iface;
    iface.qualifier = "Blue";
    sensor.iface = &iface;
    EXPECT_EQ(m.GetQualifiedLongName(), "Position_Blue");
    EXPECT_EQ(
        m.GetQualifiedName(ZData::NamingConventionID::LongName, ZData::NamingQualifierMask::NameQualifier),
        "Position_Blue");

    m.SetDataSourceNameQualifier("CH2");
    // One entry each for showing the name qualifier, showing the symbol qualifier and setting
    // "CH2". The changes made directly on the fakes are read at the next query and raise nothing.
    EXPECT_EQ(log.entries, (QStringList{"qualifier", "name x -> x_CH1", "qualifier"}));
}

TEST_F(SensorMeasurementTest, CheckConnectionReportsTheSensorState)
{
    ZSensorMeasurement& m = Bound();
    EventLog log(m);
    m.CheckConnection();
    sensor.connected = false;
    m.CheckConnection();
    // Connected again, so the last "disconnected" comes from the missing binding and not from the
    // sensor.
    sensor.connected = true;
    m.DisconnectFromMeasurement();
    m.CheckConnection();
    EXPECT_EQ(log.entries, (QStringList{"connected", "disconnected", "disconnected"}));
}

TEST_F(SensorMeasurementTest, OnlyTheUserDefinedCustomMeasurementPassesTypeAndUnitToTheCalibration)
{
    ZSensorMeasurement& ordinary = Bound();
    EXPECT_FALSE(ordinary.CanSetGenericTypeAndBaseUnit());
    // Refused for an ordinary sensor, and neither this call nor the type string below may reach
    // the hardware's calibration.
    EXPECT_FALSE(ordinary.SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum(3),
                                                    ZData::UnitType::Enum(4), true, false));
    ordinary.SetCustomGenericMeasurementTypeString("Flux");
    EXPECT_TRUE(hardware.calibrationCalls.isEmpty());
    EXPECT_NE(ordinary.GetBaseUnit(), 4);

    // Both IDs must carry the custom values before the next Bound(), which also destroys the
    // measurement that ordinary refers to.
    sensor.sensorID = ZSensorMeasurement::CustomSensorID;
    hardware.measurementID = ZSensorMeasurement::CustomMeasurementID;
    ZSensorMeasurement& custom = Bound();
    EXPECT_TRUE(custom.IsUserDefinedCustomMeasurement());
    EXPECT_TRUE(custom.CanSetCustomUnit());
    EXPECT_TRUE(custom.SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum(3),
                                                 ZData::UnitType::Enum(4), true, false));
    custom.SetCustomGenericMeasurementTypeString("Flux");
    custom.SetCustomUnit("blips", false);
    // The calls arrive in the order made, type before unit. The text "Flux" is passed on together
    // with type 1000, while type 3 goes with an empty text.
    EXPECT_EQ(hardware.calibrationCalls,
              (QStringList{"type 3 ", "unit 4", "type 1000 Flux", "custom blips"}));
}

TEST_F(SensorMeasurementTest, SaveAndOpenRoundTripTheSensorAttributes)
{
    ZSensorMeasurement& m = Bound();
    m.SetShowDataSourceNameQualifier(true);
    ZNumberFormatter chosen = m.GetNumberFormatter();
    // Differs from the hardware's 3, so the digit flag is saved as TRUE while the output mode flag
    // stays FALSE.
    chosen.SetDisplayDigitsCount(5);
    m.SetNumberFormatter(chosen);

    QDomDocument doc;
    QDomElement same = doc.createElement("DataSource");
    m.Save(same);
    EXPECT_EQ(same.attribute("ChannelIDName"), "CH1");
    EXPECT_EQ(same.attribute("ShowChannelIDName"), "TRUE");
    EXPECT_EQ(same.attribute("UserChangedOutputFormatMode"), "FALSE");
    EXPECT_EQ(same.attribute("UserChangedDigitsCount"), "TRUE");
    // These attributes are written just for names that differ from the hardware's, and the real ID
    // just for virtual measurements, so their absence carries meaning when the file is read.
    EXPECT_FALSE(same.hasAttribute("LongNameDiffers"));
    EXPECT_FALSE(same.hasAttribute("ShortNameDiffers"));
    EXPECT_FALSE(same.hasAttribute("SymbolNameDiffers"));
    EXPECT_FALSE(same.hasAttribute("RealSensorMeasurementID"));

    m.SetLongName("Cart");
    QDomElement renamed = doc.createElement("DataSource");
    m.Save(renamed);
    EXPECT_EQ(renamed.attribute("LongNameDiffers"), "TRUE");
    EXPECT_FALSE(renamed.hasAttribute("ShortNameDiffers"));

    // The hardware's generic type wins over the document's for an ordinary measurement.
    renamed.setAttribute("GenericType", 99);
    // Connected before Open, so the hardware's generic type is already there when the document
    // offers 99.
    ZSensorMeasurement reopened(nullptr, hardware.euid);
    ASSERT_TRUE(reopened.ConnectToMeasurement(&hardware));
    reopened.Open(renamed);
    EXPECT_EQ(reopened.GetDataSourceNameQualifier(), "CH1");
    EXPECT_TRUE(reopened.GetShowDataSourceNameQualifier());
    EXPECT_FALSE(reopened.GetUserChangedOutputFormatMode());
    EXPECT_TRUE(reopened.GetUserChangedDigitsCount());
    EXPECT_EQ(reopened.GetGenericMeasurementType(), hardware.genericType);

    const ExperimentUID virtualID =
        ExperimentUID::FromString(QStringLiteral("{cccccccc-0000-0000-0000-000000000002}"));
    ZSensorMeasurement virtualOne(nullptr, virtualID, hardware.euid);
    ASSERT_TRUE(virtualOne.ConnectToMeasurement(&hardware));
    QDomElement virtualElement = doc.createElement("DataSource");
    virtualOne.Save(virtualElement);
    EXPECT_EQ(ExperimentUID(virtualElement.attribute("RealSensorMeasurementID")), hardware.euid);
    // Has neither an ID nor hardware, so the real measurement's ID can have come from the element
    // alone.
    ZSensorMeasurement empty{nullptr};
    empty.Open(virtualElement);
    EXPECT_EQ(empty.GetRealSensorMeasurementID(), hardware.euid);
}

// When the flags are missing, they are derived: saved digits of 3 and mode 1 against a hardware of
// 3 and 1 mean no user change, against 4 and 2 they mean that both were changed.
TEST_F(SensorMeasurementTest, OpeningWithoutUserFormatFlagsComparesWithTheHardware)
{
    struct Case
    {
        double precision;
        int outputMode;
        bool digitsChanged;
        bool modeChanged;
    };
    for (const Case& c : {Case{3.0, 1, false, false}, Case{4.0, 2, true, true}})
    {
        ZSensorMeasurement& m = Bound(); // formatter digits 3, fixed decimals
        QDomDocument doc;
        QDomElement element = doc.createElement("DataSource");
        m.Save(element);
        element.removeAttribute("UserChangedDigitsCount");
        element.removeAttribute("UserChangedOutputFormatMode");
        // Changed after Save, so the element still describes the format taken at binding and the
        // comparison in Open sees a difference.
        hardware.precision = c.precision;
        hardware.outputFormatMode = c.outputMode;
        m.Open(element);
        EXPECT_EQ(m.GetUserChangedDigitsCount(), c.digitsChanged) << c.precision;
        EXPECT_EQ(m.GetUserChangedOutputFormatMode(), c.modeChanged) << c.outputMode;
        // Put back because the next Bound() would otherwise start from the changed format.
        hardware.precision = 3.0;
        hardware.outputFormatMode = 1;
    }
}

TEST_F(SensorMeasurementTest, DestructionReportsTheSourceDeleted)
{
    ZSensorMeasurement& m = Bound();
    Start(RecordingMode::Continuous);
    // Attached after the run has started and kept apart from the measurement, so it outlives it
    // and can be read afterwards.
    auto log = std::make_unique<EventLog>(m);
    // Destroys the measurement in the middle of a run. It must raise "deleted" and nothing else
    // the log listens to, and leave no delegate on the hardware's stream.
    measurement.reset();
    EXPECT_EQ(log->entries, QStringList{"deleted"});
    EXPECT_FALSE(hardware.NewData.HasDelegates());
}
