/*
 * Checks how the store follows hardware events. The hardware double raises events for sensors,
 * measurements, interfaces and cameras, and the store answers by adding, unbinding, keeping or
 * destroying columns that share the ID of their hardware measurement. A removal comes in two
 * kinds: a kept one moves the column to the deleted sources, from where it can return with its
 * data, and a final one destroys it. The hardware can also ask whether something may be removed,
 * and the store refuses while a column is referenced or holds data. Event order is checked through
 * a log of text lines.
 */
#include "ISensorMeasurement.h"
#include "IVideoDataSource.h"
#include "RunningRepositoryFixture.h"
#include "ZDataConstants.h"
#include "ZDataMeasurement.h"
#include "ZDataRepository.h"
#include "VideoTestDoubles.h"
#include "ZTimeMeasurement.h"

#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
// A fixed run ID shared by the recordings these tests make.
const ExperimentUID kHardwareRunSet =
    ExperimentUID::FromString(QStringLiteral("{bbbbbbbb-0000-0000-0000-0000000000a1}"));
// Opaque green as ARGB, the starting colour of the columns; a result that is still green means
// that no recolouring took place.
const unsigned int Green = 0xFF00FF00u;

// Lets a test change the interface type while it runs. The default type is one whose columns are
// recoloured; the Tethra type, tried below, is not.
class TypedInterface : public FakeInterface
{
public:
    ZData::InterfaceType::Enum GetType() override { return type; }

    ZData::InterfaceType::Enum type = static_cast<ZData::InterfaceType::Enum>(1029);
};

// Records the store's source events and the connection events of the columns it follows.
class HardwareEventLog : public RepositorySourceLog
{
public:
    using RepositorySourceLog::RepositorySourceLog;
    // Call this once the column exists. Connection events then go into the same list as the
    // store's events, so their order relative to one another can be checked.
    void Follow(ZData::ISensorMeasurement* m)
    {
        m->MeasurementConnected.AddDelegate(MakeDelegate(this, &HardwareEventLog::OnConnected));
        m->MeasurementDisconnected.AddDelegate(MakeDelegate(this, &HardwareEventLog::OnDisconnected));
    }

    void OnConnected(ZData::ISensorMeasurement& m, ZData::ZSensorMeasurementEventArgs&)
    {
        log << "Connected " + m.GetLongName();
    }
    void OnDisconnected(ZData::ISensorMeasurement& m, ZData::ZSensorMeasurementEventArgs&)
    {
        log << "Disconnected " + m.GetLongName();
    }
};

// One sensor on one interface with two measurements, prepared but not plugged in, so that a test
// can set up its log or change the hardware first.
class HardwareEventTest : public RunningRepositoryFixture
{
protected:
    // The base fixture goes first. Then the sensor is tied to the cart, which is how an event
    // about the interface finds the sensor's columns.
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        cart.qualifier = QString();
        sensor.iface = &cart;
        sensor.euid = ExperimentUID(QUuid::createUuid());
        position = AddMeasurement("Position", "CH1");
        velocity = AddMeasurement("Velocity", "CH2");
    }

    // A measurement on the one sensor, which each test plugs in itself.
    FakeMeasurement* AddMeasurement(const QString& name, const QString& channel)
    {
        FakeMeasurement* m = NewMeasurement(name, PositionType);
        m->channelID = channel;
        m->sensor = &sensor;
        m->hasColor = true;
        m->color = ZColor(Green);
        sensor.measurements.push_back(m);
        return m;
    }

    // Finds the live column of a hardware measurement, as both have the same ID. Gives null once
    // the column has been removed, whether it was kept or not.
    ZDataMeasurement* Column(FakeMeasurement* m) const
    {
        return repo->GetActualDataMeasurement(m->GetEUID());
    }
    // Needs a live column, since the result of Column is used unchecked. The cast selects the
    // getter as ZDataSource declares it.
    unsigned int ColourOf(FakeMeasurement* m) const
    {
        return static_cast<const ZDataSource*>(Column(m))->GetPreferredColor().GetARGB();
    }
    ZData::ISensorMeasurement* SensorColumn(FakeMeasurement* m) const
    {
        return repo->GetSensorMeasurement(m->GetEUID());
    }
    // Finds a column only after a kept removal; after a final one it gives null.
    ZData::IDataSource* DeletedColumn(FakeMeasurement* m) const
    {
        return repo->GetDeletedDataSource(m->GetEUID());
    }

    // One run of samples recorded straight into the column.
    void Record(FakeMeasurement* m)
    {
        // Collects directly on the column, without starting a run in the repository. The column
        // must be live.
        ZDataMeasurement* column = Column(m);
        column->StartCollectingData(kHardwareRunSet, ZData::DataParameter::DataGroup::Run, 1,
                                    ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue, true);
        m->Deliver({ZPointEx<double>(0.0, 1.0), ZPointEx<double>(0.1, 2.0)});
        column->StopCollectingData(ZData::MaxTimeValue);
        // A failed ASSERT ends this helper but not the test that called it.
        ASSERT_TRUE(column->HasData());
    }

    TypedInterface cart;
    FakeManagedSensor sensor;
    FakeMeasurement* position = nullptr;
    FakeMeasurement* velocity = nullptr;
};
} // namespace

// Plugging in a sensor adds one column per measurement, in the order in which the sensor lists
// them.
TEST_F(HardwareEventTest, EachHardwareMeasurementGetsOneBoundColumnUnderItsID)
{
    HardwareEventLog events(*repo);
    mHardware->PlugIn(&sensor);

    ASSERT_NE(SensorColumn(position), nullptr);
    EXPECT_EQ(SensorColumn(position)->GetVorlanMeasurement(), position);
    EXPECT_EQ(SensorColumn(velocity)->GetVorlanMeasurement(), velocity);
    EXPECT_EQ(events.log, QStringList({"Added Position", "Added Velocity"}));

    // A second announcement of a measurement that is already here must not make a second live column.
    const int count = repo->GetDataSourceList().size();
    ZData::ISensorMeasurement* first = SensorColumn(position);
    // Neither form of the announcement may add anything, and the log staying at two entries shows
    // that no column was replaced either.
    mHardware->RaiseMeasurementAdded(position, false);
    mHardware->RaiseMeasurementAdded(position, true);
    EXPECT_EQ(repo->GetDataSourceList().size(), count);
    EXPECT_EQ(SensorColumn(position), first);
    EXPECT_EQ(events.log.size(), 2);
}

// A kept removal can be undone in two ways, by a restore or by plugging the sensor in with the
// flag set to true. Both must bring back the same objects.
TEST_F(HardwareEventTest, AKeptRemovalIsUndoneWithTheSameColumnsAndTheirData)
{
    struct Case
    {
        const char* how;
        void (*bringBack)(VorlanManagerTestDouble&, FakeManagedSensor&);
    } cases[] = {
        {"restored", [](VorlanManagerTestDouble& h, FakeManagedSensor& s) { h.Restore(&s); }},
        {"added again", [](VorlanManagerTestDouble& h, FakeManagedSensor& s) { h.PlugIn(&s, true); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        mHardware->PlugIn(&sensor);
        Record(position);
        ZDataMeasurement* column = Column(position);
        // Created after plugging in and recording, so the log starts with the removal.
        HardwareEventLog events(*repo);

        mHardware->Unplug(&sensor, true);
        EXPECT_EQ(Column(position), nullptr);
        ASSERT_NE(DeletedColumn(position), nullptr);
        EXPECT_EQ(repo->FindDeletedDataSource(position->GetEUID()), column);
        // While it is among the deleted sources the column must not hold on to its hardware, nor
        // listen to it, as the next check shows.
        EXPECT_EQ(dynamic_cast<ZData::ISensorMeasurement*>(DeletedColumn(position))->GetVorlanMeasurement(),
                  nullptr);
        EXPECT_FALSE(position->PreferredColorChanged.HasDelegates());

        c.bringBack(*mHardware, sensor);
        EXPECT_EQ(Column(position), column);
        EXPECT_EQ(SensorColumn(position)->GetVorlanMeasurement(), position);
        EXPECT_TRUE(column->HasData());
        // The digit after a deleted name tells a kept removal, 1, from a final one, 0.
        EXPECT_EQ(events.log, QStringList({"Deleted Position 1", "Deleted Velocity 1", "Undeleted Position",
                                           "Undeleted Velocity"}));

        // A final removal clears the columns away, so the next case starts without leftovers.
        mHardware->Unplug(&sensor, false);
    }
}

// Also checks that the master time column drops its link to each destroyed column.
TEST_F(HardwareEventTest, AFinalRemovalDestroysTheColumns)
{
    ZTimeMeasurement* time = repo->GetMasterTimeMeasurement();
    const int associations = time->GetNumberOfAssociations();
    mHardware->PlugIn(&sensor);
    // One association for each of the two measurements; after the final removal the number must be
    // back where it started.
    EXPECT_EQ(time->GetNumberOfAssociations(), associations + 2);
    HardwareEventLog events(*repo);

    mHardware->Unplug(&sensor, false);
    EXPECT_EQ(time->GetNumberOfAssociations(), associations);
    EXPECT_EQ(Column(position), nullptr);
    EXPECT_EQ(DeletedColumn(position), nullptr);
    EXPECT_EQ(DeletedColumn(velocity), nullptr);
    EXPECT_FALSE(position->PreferredColorChanged.HasDelegates());
    EXPECT_EQ(events.log, QStringList({"Deleted Position 0", "Deleted Velocity 0"}));
}

// A kept column and a live one can share an ID. The live one must win a recovery attempt and must
// be the one that a final removal takes.
TEST_F(HardwareEventTest, AColumnAnnouncedAgainBesideItsKeptTwinIsTheOneRemovedForGood)
{
    mHardware->PlugIn(&sensor);
    mHardware->Unplug(&sensor, true);
    ZDataSource* kept = repo->FindDeletedDataSource(position->GetEUID());
    // With false the announcement makes a new column, where true would have brought the kept one
    // back.
    mHardware->PlugIn(&sensor, false);
    ZDataMeasurement* fresh = Column(position);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, kept);

    // The kept twin must not come back beside the live one.
    EXPECT_FALSE(repo->RecoverDataSource(position->GetEUID()));

    mHardware->Unplug(&sensor, false);
    EXPECT_EQ(Column(position), nullptr);
    // The final removal took the live column and left the kept twin untouched.
    EXPECT_EQ(repo->FindDeletedDataSource(position->GetEUID()), kept);
    EXPECT_FALSE(position->PreferredColorChanged.HasDelegates());
}

// A virtual column has an ID that the hardware does not know, so it must be reached through its
// base column whenever the base leaves or returns.
TEST_F(HardwareEventTest, VirtualRelativesLeaveAndReturnWithTheirMeasurement)
{
    mHardware->PlugIn(&sensor);
    const ZDataToken token = repo->AddVirtualSensorMeasurement(SensorColumn(position), "Height");
    const ExperimentUID virtualID = token.GetDataSourceID();
    ASSERT_NE(repo->GetSensorMeasurement(virtualID), nullptr);

    mHardware->Unplug(&sensor, true);
    EXPECT_EQ(repo->GetDataSource(virtualID), nullptr);
    ASSERT_NE(repo->GetDeletedDataSource(virtualID), nullptr);

    mHardware->Restore(&sensor);
    ASSERT_NE(repo->GetSensorMeasurement(virtualID), nullptr);
    // On return the virtual column is bound to the hardware again, not merely listed.
    EXPECT_EQ(repo->GetSensorMeasurement(virtualID)->GetVorlanMeasurement(), position);

    mHardware->Unplug(&sensor, false);
    EXPECT_EQ(repo->GetDataSource(virtualID), nullptr);
    EXPECT_EQ(repo->GetDeletedDataSource(virtualID), nullptr);
}

TEST_F(HardwareEventTest, RemovalQueriesRefuseReferencedOrRecordedColumns)
{
    // A measurement without a column and a sensor without measurements: the store has nothing to
    // lose in either case, so it agrees.
    FakeMeasurement unknown;
    unknown.euid = ExperimentUID(QUuid::createUuid());
    FakeManagedSensor empty;
    mHardware->PlugIn(&sensor);

    EXPECT_TRUE(mHardware->AskCanRemoveMeasurement(&unknown));
    EXPECT_TRUE(mHardware->AskCanRemoveSensor(&empty));
    EXPECT_TRUE(mHardware->AskCanRemoveMeasurement(position));
    EXPECT_TRUE(mHardware->AskCanRemoveSensor(&sensor));

    // One reference blocks that measurement and the whole sensor, but not the other measurement on
    // it.
    Column(velocity)->AddMeasurementReference();
    EXPECT_FALSE(mHardware->AskCanRemoveMeasurement(velocity));
    EXPECT_FALSE(mHardware->AskCanRemoveSensor(&sensor));
    EXPECT_TRUE(mHardware->AskCanRemoveMeasurement(position));
    Column(velocity)->RemoveMeasurementReference();

    // Recorded data blocks removal in the same way as a reference does.
    Record(position);
    EXPECT_FALSE(mHardware->AskCanRemoveMeasurement(position));
    EXPECT_FALSE(mHardware->AskCanRemoveSensor(&sensor));
    EXPECT_TRUE(mHardware->AskCanRemoveMeasurement(velocity));

    // While the store references every sensor column, a newly announced one is held from the start.
    repo->SetAutoReferenceSensorMeasurements(true);
    FakeMeasurement* added = AddMeasurement("Acceleration", "CH3");
    mHardware->RaiseMeasurementAdded(added);
    // The test never adds a reference itself, so the count of 1 comes from the store's setting.
    EXPECT_EQ(Column(added)->GetMeasurementReferenceCount(), 1);
    EXPECT_FALSE(mHardware->AskCanRemoveMeasurement(added));
}

// Both subtypes must be colours and must differ. A change from or to None, or from red to red,
// leaves the columns green.
TEST_F(HardwareEventTest, ACartRecoloursItsColumnsOnlyFromOneColourToTheOther)
{
    using Sub = ZData::InterfaceSubType;
    const struct
    {
        Sub::Enum from;
        Sub::Enum to;
        unsigned int expected;
    } cases[] = {
        {Sub::BlueGlidecart, Sub::RedGlidecart, ZData::GlidecartColorRed},
        {Sub::RedGlidecart, Sub::BlueGlidecart, ZData::GlidecartColorBlue},
        {Sub::None, Sub::RedGlidecart, Green},
        {Sub::RedGlidecart, Sub::None, Green},
        {Sub::RedGlidecart, Sub::RedGlidecart, Green},
    };
    mHardware->PlugIn(&sensor);
    for (const auto& c : cases)
    {
        // Back to green in each round, so that a colour from the previous case cannot pass for a
        // result of this one.
        Column(position)->SetPreferredColor(ZColor(Green));
        Column(velocity)->SetPreferredColor(ZColor(Green));
        mHardware->RaiseInterfaceSubtypeChanged(&cart, c.from, c.to);
        EXPECT_EQ(ColourOf(position), c.expected) << c.from << "->" << c.to;
        EXPECT_EQ(ColourOf(velocity), c.expected) << c.from << "->" << c.to;
    }
}

// Each condition below is enough to stop the recolouring for both columns, even when just one of
// them meets it.
TEST_F(HardwareEventTest, ACartKeepsItsColoursWhenAColumnHoldsDataOrDiffers)
{
    using Sub = ZData::InterfaceSubType;
    mHardware->PlugIn(&sensor);
    // Raises the change and returns both colours in lower-case hex, position first, such as
    // "ff00ff00" for green.
    auto recolour = [&](ZData::InterfaceSubType::Enum from, ZData::InterfaceSubType::Enum to)
    {
        mHardware->RaiseInterfaceSubtypeChanged(&cart, from, to);
        return QStringList(
            {QString::number(ColourOf(position), 16), QString::number(ColourOf(velocity), 16)});
    };

    // A different interface type: the same change from blue to red has no effect.
    cart.type = ZData::InterfaceType::Tethra;
    EXPECT_EQ(recolour(Sub::BlueGlidecart, Sub::RedGlidecart), QStringList({"ff00ff00", "ff00ff00"}));
    cart.type = static_cast<ZData::InterfaceType::Enum>(1029);

    // The two columns now differ in colour, so neither is touched.
    Column(velocity)->SetPreferredColor(ZColor(0xFF123456u));
    EXPECT_EQ(recolour(Sub::BlueGlidecart, Sub::RedGlidecart), QStringList({"ff00ff00", "ff123456"}));
    Column(velocity)->SetPreferredColor(ZColor(Green));

    // Velocity stops using its preferred colour, and that alone keeps position green. Only
    // position is compared here.
    Column(velocity)->SetUsePreferredColor(false);
    EXPECT_EQ(recolour(Sub::BlueGlidecart, Sub::RedGlidecart)[0], "ff00ff00");
    Column(velocity)->SetUsePreferredColor(true);

    // This comes last, since the recorded data stays and would block any later recolouring.
    Record(velocity);
    EXPECT_EQ(recolour(Sub::BlueGlidecart, Sub::RedGlidecart), QStringList({"ff00ff00", "ff00ff00"}));
}

// The channel text has priority, the interface name stands in when the text is empty, and with
// neither the old qualifier remains.
TEST_F(HardwareEventTest, AChannelNameChangeTakesTheChannelTextOrTheInterfaceName)
{
    const struct
    {
        const char* channel;
        const char* interfaceName;
        bool hasInterface;
        const char* expected;
    } cases[] = {
        {"Port 9", "Cart A", true, "Port 9"},
        {"", "Cart A", true, "Cart A"},
        {"", "", true, "CH1"},
        {"", "Cart A", false, "CH1"},
    };
    mHardware->PlugIn(&sensor);
    for (const auto& c : cases)
    {
        // Set back to "CH1" each time, so that the last two cases can show an unchanged qualifier.
        Column(position)->SetDataSourceNameQualifier("CH1");
        position->channelID = c.channel;
        cart.qualifier = c.interfaceName;
        // Without an interface the name "Cart A" cannot be reached, so that case ends with the old
        // qualifier.
        sensor.iface = c.hasInterface ? &cart : nullptr;
        mHardware->RaiseSensorChannelIDNameChanged(&sensor);
        EXPECT_EQ(Column(position)->GetDataSourceNameQualifier(), c.expected)
            << c.channel << "/" << c.interfaceName;
    }
}

// A measurement event reaches one column, while a sensor event reaches the columns of that sensor.
TEST_F(HardwareEventTest, ValidityAndConnectionChangesReachTheColumnsOfThatHardware)
{
    FakeManagedSensor other;
    mHardware->PlugIn(&sensor);
    HardwareEventLog events(*repo);
    events.Follow(SensorColumn(position));
    events.Follow(SensorColumn(velocity));

    mHardware->RaiseMeasurementValid(position);
    sensor.connected = false;
    mHardware->RaiseSensorDisconnected(&sensor);
    mHardware->RaiseMeasurementInvalid(velocity);
    mHardware->RaiseSensorConnected(&other);

    // The first line comes from the valid measurement, the next two from the sensor going away,
    // and the last from the invalid measurement, which is reported though its column was already
    // disconnected. The other sensor has no columns and adds nothing.
    EXPECT_EQ(events.log, QStringList({"Connected Position", "Disconnected Position", "Disconnected Velocity",
                                       "Disconnected Velocity"}));
}

TEST_F(HardwareEventTest, AVideoMeasurementGetsOneBoundVideoColumnThatLeavesAndReturnsWithIt)
{
    FakeVideoSensor camera;
    FakeVideoMeasurement video;
    video.name = QStringLiteral("Camera 1");
    video.sensor = &camera;

    mHardware->RaiseVideoMeasurementAdded(&video);
    // Announced twice on purpose; the count of 1 below shows that the second call added no column.
    mHardware->RaiseVideoMeasurementAdded(&video);
    ZData::IVideoDataSource* column = repo->GetVideoDataSource(video.GetEUID());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->GetVideoMeasurement(), &video);
    EXPECT_EQ(column->GetLongName(), QStringLiteral("Camera 1"));
    EXPECT_EQ(repo->GetNumDataSources(ZData::DataSourceType::VideoDataSource), 1);

    mHardware->RaiseVideoMeasurementRemoved(&video, true);
    EXPECT_EQ(repo->GetVideoDataSource(video.GetEUID()), nullptr);
    EXPECT_NE(repo->GetDeletedDataSource(video.GetEUID()), nullptr);
    mHardware->RaiseVideoMeasurementRestored(&video);
    // Looked up again after the restore, so the check does not depend on the pointer from before
    // the removal.
    column = repo->GetVideoDataSource(video.GetEUID());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->GetVideoMeasurement(), &video);

    mHardware->RaiseVideoMeasurementRemoved(&video, false);
    EXPECT_EQ(repo->GetVideoDataSource(video.GetEUID()), nullptr);
    EXPECT_EQ(repo->GetDeletedDataSource(video.GetEUID()), nullptr);
}

// A camera follows the same rule as a sensor: a reference or stored content on its column blocks
// the removal.
TEST_F(HardwareEventTest, ACameraMayGoOnlyWhileItsVideoColumnsAreUnusedAndEmpty)
{
    FakeVideoSensor camera;
    FakeVideoSensor otherCamera;
    FakeVideoMeasurement video;
    video.sensor = &camera;
    mHardware->RaiseVideoMeasurementAdded(&video);
    ZData::IVideoDataSource* column = repo->GetVideoDataSource(video.GetEUID());
    ASSERT_NE(column, nullptr);

    EXPECT_TRUE(mHardware->AskCanRemoveVideoSensor(&camera));
    column->AddMeasurementReference();
    EXPECT_FALSE(mHardware->AskCanRemoveVideoSensor(&camera));
    // The block applies to the camera that owns the column; another camera without columns may
    // still go.
    EXPECT_TRUE(mHardware->AskCanRemoveVideoSensor(&otherCamera));
    column->RemoveMeasurementReference();

    ExperimentUID fileSet(QUuid::createUuid());
    // Creating a file set is enough for the column to count as holding data.
    column->CreateFileSet(fileSet, 1);
    EXPECT_FALSE(mHardware->AskCanRemoveVideoSensor(&camera));
}
