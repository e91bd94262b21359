/*
 * Checks where sensors end up when devices report plugs and unplugs, when sensors are removed and
 * restored, and when interfaces come and go. A sensor is on its channels, unconnected, kept for
 * undo, or deleted, and the tests follow it between these states. A plug goes from
 * PlacementInterface into the auto-detect calls, which reuse a matching sensor or build one from a
 * data sheet. The event log answers the manager's two queries through its flags and writes the
 * events down by name, so their order and number can be compared.
 */
#include "InterfaceRemovedEventArgs.h"
#include "SensorTestSupport.h"
#include "VantixDigitalInterface.h"
#include "VantixInterface.h"
#include <QStringList>
#include <memory>

using namespace KavriSensorTest;

namespace
{
// 6001 and 6004 belong to sensor groups, and the tests expect them to be treated differently from
// the rest. 6002 has two measurements, so its removal raises two measurement events. 6003 has two
// inputs and therefore occupies two channels.
const char* const kPlacementCatalogue = R"(<Datasheets>
  <SensorGroups><Group ID="3" SensorIDs="6004"/><Group ID="6" SensorIDs="6001"/></SensorGroups>
  <Interfaces><Interface ID="5" NameTag="Roamex">
    <Channel ID="0" NameTag="ChannelPort" Ordinal="1" Type="Vantix" PlugDetect="1"/>
    <Channel ID="1" NameTag="ChannelPort" Ordinal="2" Type="Vantix" PlugDetect="1"/>
  </Interface></Interfaces>
  <Sensors>
  <Sensor ID="6001" Tag="OldAnalog" Name="OldAnalog" DefaultRate="10Hz">
    <Measurement ID="1" Name="Volts" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="6002" Tag="Plain" Name="Plain" DefaultRate="10Hz">
    <Measurement ID="1" Name="A" Type="RawDigital" DataSize="2" Visible="1"/>
    <Measurement ID="2" Name="B" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="6003" Tag="Twin" Name="Twin" NumInputs="2" DefaultRate="10Hz">
    <Measurement ID="1" Name="A" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="6004" Tag="Digital" Name="Digital" DefaultRate="10Hz">
    <Measurement ID="1" Name="A" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="1129" Tag="Adapter" Name="Adapter" DefaultRate="1000Hz" NoDefaultMeas="1">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="4" Internal="1"/>
  </Sensor>
  <Sensor ID="21005" Tag="Wireless" Name="Wireless" DefaultRate="10Hz">
    <Measurement ID="1" Name="A" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="33002" Tag="Special" Name="Special" DefaultRate="10Hz">
    <Measurement ID="1" Name="A" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)";

// A connected device interface with plug-detect channels; a device data sheet it may answer with.
class PlacementInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    // The base is constructed before mUsb, so it gets the address of a driver that does not live
    // yet and must only store it.
    explicit PlacementInterface(IInterfaceHardware* hardware, int channels)
        : ScriptedInterface(hardware, 5, &mUsb)
    {
        for (int i = 0; i < channels; ++i)
        {
            auto* channel = new KavriInterfaceChannel(this);
            // IDs equal positions here, so one number serves both for picking the channel and for
            // reporting it to the auto-detect calls.
            channel->SetChannelID(i);
            channel->SetPlugDetect(true);
            channel->SetChannelType(Vorlan::ChannelType::VexoDigital);
            AppendChannel(channel);
        }
    }
    // Answers false until a test fills deviceSheet, so an ID missing from the catalogue cannot be
    // resolved. The channel is ignored: all channels get the same sheet.
    bool ReadSensorDatasheet(int, QDomElement& element) override
    {
        if (deviceSheet.isEmpty())
            return false;
        QDomDocument doc;
        doc.setContent(deviceSheet);
        element = doc.documentElement();
        return true;
    }
    // As a device's connection poll reports a plug or an unplug.
    void Plug(int channel, int sensorID, bool& queried)
    {
        // The flag is set before the sensor is reported, so code reached through the call below
        // already sees the channel as occupied. Unplug keeps the same order.
        GetChannels()[channel]->SetSensorDetected(true);
        OnAutoDetectSensorAdded(channel, sensorID, queried, false);
    }
    // For tests that do not look at whether the auto-add question was asked.
    void Plug(int channel, int sensorID)
    {
        bool queried = false;
        Plug(channel, sensorID, queried);
    }
    void Unplug(int channel)
    {
        GetChannels()[channel]->SetSensorDetected(false);
        OnAutoDetectSensorRemoved(channel);
    }
    // Null for an empty channel, which is how the tests tell that a sensor has left.
    KavriSensor* At(int channel) const { return GetChannels()[channel]->GetKavriSensor(); }

    QString deviceSheet;

private:
    KavriHardwareTest::FramedUsbDriver mUsb{0};
};

// Tells when it is deleted, and whether that came after the manager announced its removal.
class WatchedInterface : public PlacementInterface
{
public:
    // The flag is shared because it must be readable after the interface is deleted. Construction
    // resets it, so one flag can serve several interfaces in turn.
    WatchedInterface(IInterfaceHardware* hardware, std::shared_ptr<bool> deleted)
        : PlacementInterface(hardware, 1), mDeleted(std::move(deleted))
    {
        *mDeleted = false;
    }
    ~WatchedInterface() override { *mDeleted = true; }

private:
    std::shared_ptr<bool> mDeleted;
};

// The manager's sensor events by name, and the answers it gives to the two queries.
class PlacementEventLog : public ZEventHandlerHost
{
public:
    explicit PlacementEventLog(Vorlan::IVorlan& h)
    {
        h.SensorAdded.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnAdded));
        h.SensorRemoved.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnRemoved));
        h.SensorConnected.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnConnected));
        h.SensorDisconnected.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnDisconnected));
        h.SensorRestored.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnRestored));
        h.MeasurementRemoved.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnMeasurementRemoved));
        h.MeasurementRestored.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnMeasurementRestored));
        h.InterfaceRemoved.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnInterfaceRemoved));
        h.CanRemoveSensor.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnCanRemove));
        h.AutoAddSensorQuery.AddDelegate(MakeDelegate(this, &PlacementEventLog::OnAutoAdd));
    }
    void OnAdded(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "Added"; }
    void OnRemoved(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "Removed"; }
    void OnConnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "Connected"; }
    void OnDisconnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "Disconnected"; }
    void OnRestored(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "Restored"; }
    void OnInterfaceRemoved(Vorlan::IVorlan&, Vorlan::InterfaceRemovedEventArgs&)
    {
        // Handlers must still be able to use the interface, so the event has to come before the
        // deletion. The longer name in the log shows a wrong order.
        log << (*watchedDeleted ? "InterfaceRemovedAfterDeletion" : "InterfaceRemoved");
    }
    void OnMeasurementRemoved(Vorlan::IVorlan&, Vorlan::MeasurementRemovedEventArgs&)
    {
        // Counted instead of logged, so the event list does not depend on how many measurements a
        // sensor has.
        ++measurementsRemoved;
    }
    void OnMeasurementRestored(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs&) { ++measurementsRestored; }
    // The query starts refused; the data side answers for its sensors.
    void OnCanRemove(Vorlan::IVorlan&, Vorlan::SensorQueryEventArgs& args) { args.SetAnswer(allowRemoval); }
    void OnAutoAdd(Vorlan::IVorlan&, Vorlan::SensorQueryEventArgs& args) { args.SetAnswer(acceptAutoAdd); }

    QStringList log;
    int measurementsRemoved = 0;
    int measurementsRestored = 0;
    bool allowRemoval = true;
    bool acceptAutoAdd = true;
    // Stays false unless a test hands it to a WatchedInterface, so other tests log the plain name.
    std::shared_ptr<bool> watchedDeleted = std::make_shared<bool>(false);
};

class SensorPlacementTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseCatalogue(QByteArray(kPlacementCatalogue));
        // Subscribed last, so nothing raised during set-up is in the log.
        events = std::make_unique<PlacementEventLog>(*hardware);
    }
    void TearDown() override
    {
        // The log is released while the manager it subscribed to still exists.
        events.reset();
        SensorFixture::TearDown();
    }
    PlacementInterface* AddPlacement(int channels = 2)
    {
        auto* iface = new PlacementInterface(hardware, channels);
        hardware->AddInterface(iface);
        return iface;
    }

    std::unique_ptr<PlacementEventLog> events;
};

QStringList gPlacementMessages;
// Qt takes the handler as a plain function pointer, which cannot capture anything, so the texts go
// to a global list that a test has to clear first.
void CollectPlacementMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    gPlacementMessages << text;
}
} // namespace

TEST_F(SensorPlacementTest, APlugCreatesTheCatalogueSensorAndAnUnplugDeletesIt)
{
    PlacementInterface* iface = AddPlacement();
    iface->Plug(0, 6002);
    KavriSensor* sensor = iface->At(0);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->GetSensorID(), 6002);
    EXPECT_EQ(sensor->GetKavriInterface(), iface);
    EXPECT_TRUE(sensor->IsSensorConnected());
    EXPECT_EQ(events->log, QStringList{"Added"});

    events->log.clear();
    iface->Unplug(0);
    EXPECT_EQ(iface->At(0), nullptr);
    // With the removal allowed, the sensor is deleted at once and no Disconnected event comes
    // before it.
    EXPECT_EQ(events->log, QStringList{"Removed"});
    // Data sheet 6002 has measurements A and B, hence two events for one sensor.
    EXPECT_EQ(events->measurementsRemoved, 2);
}

TEST_F(SensorPlacementTest, TheAnalogAdapterIDKeepsAnOlderAnalogSensorAndOnlyReconnectsIt)
{
    PlacementInterface* iface = AddPlacement();
    iface->Plug(0, 6001);
    KavriSensor* sensor = iface->At(0);
    events->log.clear();
    // The adapter ID counts as a match for the older analog sensor already on the channel, so
    // nothing is created or deleted and the pointer stays the same.
    iface->Plug(0, KavriSensor::kAnalogAdapterID);
    EXPECT_EQ(iface->At(0), sensor);
    EXPECT_EQ(events->log, QStringList{"Connected"});
}

TEST_F(SensorPlacementTest, AVetoedUnplugKeepsTheSensorDisconnectedUntilItsIDComesBack)
{
    PlacementInterface* iface = AddPlacement();
    iface->Plug(0, 6002);
    KavriSensor* sensor = iface->At(0);
    // With the query refused, an unplug can only disconnect the sensor, which then keeps its
    // channel.
    events->allowRemoval = false;
    events->log.clear();
    iface->Unplug(0);
    EXPECT_EQ(iface->At(0), sensor);
    EXPECT_FALSE(sensor->IsSensorConnected());
    EXPECT_EQ(events->log, QStringList{"Disconnected"});

    events->log.clear();
    iface->Plug(0, 6002);
    EXPECT_EQ(iface->At(0), sensor) << "no new sensor";
    EXPECT_TRUE(sensor->IsSensorConnected());
    EXPECT_EQ(events->log, QStringList{"Connected"});
}

TEST_F(SensorPlacementTest, ADisconnectedSensorReportedOnAnotherInterfaceMovesThere)
{
    PlacementInterface* first = AddPlacement();
    PlacementInterface* second = AddPlacement();
    first->Plug(1, 6002);
    KavriSensor* sensor = first->At(1);
    events->allowRemoval = false;
    // The refusal leaves the sensor disconnected on its old channel, where the plug on the second
    // interface can find it.
    first->Unplug(1);
    events->log.clear();

    second->Plug(0, 6002);
    EXPECT_EQ(second->At(0), sensor);
    EXPECT_EQ(first->At(1), nullptr);
    EXPECT_EQ(sensor->GetKavriInterface(), second);
    EXPECT_TRUE(sensor->IsSensorConnected());
    // The same object leaves its old channel, is placed on the new one and is then connected.
    // Listeners see this as a removal and an addition.
    EXPECT_EQ(events->log, QStringList({"Removed", "Added", "Connected"}));
}

TEST_F(SensorPlacementTest, AnUnknownIDUsesTheDeviceDataSheetAndLogsWhenThereIsNone)
{
    PlacementInterface* iface = AddPlacement();
    gPlacementMessages.clear();
    // The handler is installed for this one call and the former one put back before the checks, so
    // other output is not caught.
    QtMessageHandler previous = qInstallMessageHandler(CollectPlacementMessage);
    iface->Plug(1, 7777);
    qInstallMessageHandler(previous);
    EXPECT_EQ(iface->At(1), nullptr);
    EXPECT_TRUE(events->log.isEmpty());
    // The list compares whole entries, so the text must match completely, including the line break
    // at its end.
    EXPECT_TRUE(
        gPlacementMessages.contains("Failed to read datasheet from the sensor (channel=1, id=7777)\n"))
        << gPlacementMessages.join('|').toStdString();

    iface->deviceSheet = R"(<Sensor ID="7777" Tag="Own" Name="Own" DefaultRate="10Hz">
        <Measurement ID="1" Name="A" Type="RawDigital" DataSize="2" Visible="1"/></Sensor>)";
    // The failed attempt left the channel without a sensor, so repeating the plug is enough once a
    // data sheet is there.
    iface->Plug(1, 7777);
    ASSERT_NE(iface->At(1), nullptr);
    EXPECT_EQ(iface->At(1)->GetSensorID(), 7777);
}

TEST_F(SensorPlacementTest, AfterOpeningARefusedAutoAddLeavesTheChannelEmpty)
{
    PlacementInterface* iface = AddPlacement();
    // With this set, the plug is put to AutoAddSensorQuery first. The queried flag reports that
    // the question was asked, whichever way it was answered.
    hardware->SetPollingAfterOpen(true);
    events->acceptAutoAdd = false;
    bool queried = false;
    iface->Plug(0, 6002, queried);
    EXPECT_TRUE(queried);
    EXPECT_EQ(iface->At(0), nullptr);
    EXPECT_TRUE(events->log.isEmpty());
    // The refused sensor is in no list at all, not even among the unconnected ones.
    EXPECT_TRUE(hardware->GetSensors().isEmpty());

    events->acceptAutoAdd = true;
    queried = false;
    iface->Plug(0, 6002, queried);
    EXPECT_TRUE(queried);
    EXPECT_NE(iface->At(0), nullptr);
}

TEST_F(SensorPlacementTest, AWaitingSensorFromADocumentIsTakenForItsID)
{
    PlacementInterface* iface = AddPlacement();
    Vorlan::ISensor* waiting = hardware->AddUnconnectedSensor(6002);
    ASSERT_NE(waiting, nullptr);
    events->log.clear();
    iface->Plug(0, 6002);
    EXPECT_EQ(iface->At(0), waiting);
    // No Added event, because the manager already had this sensor; placing it only connects it.
    EXPECT_EQ(events->log, QStringList{"Connected"});
    EXPECT_EQ(hardware->GetSensors().size(), 1);
}

TEST_F(SensorPlacementTest, AddSensorWithIDZeroOnlyClearsTheChannels)
{
    PlacementInterface* iface = AddPlacement();
    iface->Plug(0, 6002);
    KavriSensor* sensor = iface->At(0);
    // For ID 0 a null result is the normal outcome and not a failure: the channel is emptied and
    // nothing takes the old sensor's place.
    EXPECT_EQ(iface->AddSensor(iface->GetChannels()[0], 0, false), nullptr);
    EXPECT_EQ(iface->At(0), nullptr);
    EXPECT_TRUE(hardware->IsRemovedSensor(sensor)) << "kept for undo";
}

TEST_F(SensorPlacementTest, ATwoInputSensorTakesTheNextDigitalChannelAndNeedsOne)
{
    PlacementInterface* iface = AddPlacement(3);
    KavriSensor* twin = iface->AddSensor(iface->GetChannels()[1], 6003, false);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(iface->At(1), twin);
    EXPECT_EQ(iface->At(2), twin);
    // Input indexes count from 0, so the second of the sensor's two channels has index 1.
    EXPECT_EQ(iface->GetChannels()[2]->GetInputIndex(), 1);

    EXPECT_EQ(iface->AddSensor(iface->GetChannels()[2], 6003, false), nullptr)
        << "the channel list ends after the last channel";
    // Removing through one channel takes the sensor off both, and the restore puts it back on
    // both.
    ASSERT_TRUE(iface->RemoveSensor(iface->GetChannels()[1], true, false, nullptr));
    ASSERT_TRUE(hardware->RestoreSensor(twin));
    EXPECT_EQ(iface->At(2), twin);
    EXPECT_EQ(events->measurementsRestored, 1) << "restored once, not once per channel";

    iface->Unplug(1);
    EXPECT_EQ(iface->At(2), nullptr) << "no channel keeps the deleted sensor";

    // The channel after channel 0 is now analog and cannot take the second input, so the sensor is
    // refused although a next channel exists.
    iface->GetChannels()[1]->SetChannelType(Vorlan::ChannelType::VexoAnalog);
    EXPECT_EQ(iface->AddSensor(iface->GetChannels()[0], 6003, false), nullptr);
}

TEST_F(SensorPlacementTest, RemovingForUndoRaisesEachMeasurementRemovedOnceAndRestoreBringsItBack)
{
    PlacementInterface* iface = AddPlacement();
    iface->Plug(0, 6002);
    KavriSensor* sensor = iface->At(0);
    events->log.clear();
    // The first flag keeps the sensor for undo: it leaves its channel but stays alive, so the
    // pointer can still be given to RestoreSensor.
    ASSERT_TRUE(iface->RemoveSensor(iface->GetChannels()[0], true, false, nullptr));
    EXPECT_EQ(events->measurementsRemoved, 2);
    EXPECT_EQ(iface->At(0), nullptr);
    EXPECT_TRUE(hardware->IsRemovedSensor(sensor));

    events->log.clear();
    ASSERT_TRUE(hardware->RestoreSensor(sensor));
    EXPECT_EQ(iface->At(0), sensor);
    EXPECT_FALSE(hardware->IsRemovedSensor(sensor));
    // A restore raises neither Added nor Connected, so listeners can tell an undo from a new
    // sensor.
    EXPECT_EQ(events->log, QStringList{"Restored"});
}

TEST_F(SensorPlacementTest, ClearingAllChannelsTakesEveryProbeAndRemovesTheMeasurementsOnce)
{
    // Both removal calls run on the same scene and must raise the same events. They differ in the
    // probes: clearing all channels resets the probe ID to 0 and empties the name on both
    // channels, while the plain removal leaves 22016 in place.
    for (bool clearAll : {true, false})
    {
        PlacementInterface* iface = AddPlacement(3);
        KavriSensor* twin = iface->AddSensor(iface->GetChannels()[0], 6003, false);
        ASSERT_NE(twin, nullptr);
        ASSERT_EQ(iface->At(1), twin);
        for (int i = 0; i < 2; ++i)
            iface->GetChannels()[i]->SetProbeDirect(22016, QStringLiteral("Gate"));
        events->log.clear();
        events->measurementsRemoved = 0;
        KavriInterfaceChannel* first = iface->GetChannels()[0];
        ASSERT_TRUE(clearAll ? iface->RemoveSensorAndClearAllChannels(first, true)
                             : iface->RemoveSensor(first, true, false, nullptr));
        // 6003 has one measurement, and sitting on two channels must not double its removal.
        EXPECT_EQ(events->measurementsRemoved, 1) << clearAll;
        EXPECT_EQ(events->log, QStringList{"Removed"}) << clearAll;
        EXPECT_TRUE(hardware->IsRemovedSensor(twin));
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(iface->At(i), nullptr) << clearAll << i;
            EXPECT_EQ(iface->GetChannels()[i]->GetDigitalProbeID(), clearAll ? 0 : 22016) << clearAll << i;
            EXPECT_EQ(iface->GetChannels()[i]->GetProbeName().isEmpty(), clearAll) << clearAll << i;
        }
    }
}

TEST_F(SensorPlacementTest, RestoringASensorWhoseInterfaceIsGoneMakesItUnconnected)
{
    PlacementInterface* iface = AddPlacement();
    iface->Plug(0, 6002);
    KavriSensor* sensor = iface->At(0);
    ASSERT_TRUE(iface->RemoveSensor(iface->GetChannels()[0], true, false, nullptr));
    // Cuts the link by hand, as if the interface had gone while the sensor was kept for undo. The
    // restore then has no channel to return to and lists the sensor as unconnected.
    sensor->SetInterface(nullptr);
    events->log.clear();
    ASSERT_TRUE(hardware->RestoreSensor(sensor));
    EXPECT_EQ(hardware->GetSensors(), Vorlan::SensorCollection{sensor});
    EXPECT_EQ(events->log, QStringList{"Restored"});

    // This form names the target interface, and null is refused instead of meaning unconnected.
    // The sensor restored above must not be added a second time.
    EXPECT_FALSE(hardware->RestoreSensor(sensor, nullptr, {})) << "a restore into no interface";
    EXPECT_EQ(hardware->GetSensors(), Vorlan::SensorCollection{sensor}) << "still listed once";
}

namespace
{
// An interface whose connection poll finds the interfaces that went, as a device's poll may.
class SweepingInterface : public PlacementInterface
{
public:
    // Has no channels; its part is to run code in the middle of the manager's poll.
    explicit SweepingInterface(IInterfaceHardware* hardware) : PlacementInterface(hardware, 0) {}
    void PollForConnections() override
    {
        ++connectionPolls;
        // Takes interfaces out of the manager's list while the manager is still polling them, so
        // the poll has to cope with entries that vanish under it.
        KavriHardware::Instance()->FindAndRemoveDisconnectedInterfaces();
    }
};
} // namespace

TEST_F(SensorPlacementTest, UnconnectedLookupsFollowTheAnalogAdapterAndWirelessRules)
{
    Vorlan::ISensor* oldAnalog = hardware->AddUnconnectedSensor(6001);
    Vorlan::ISensor* wireless = hardware->AddUnconnectedSensor(21005);
    // 6002 is in the catalogue, but no sensor with that ID is waiting, so the lookup gives null.
    EXPECT_EQ(hardware->FindDisconnectedSensor(6001 + 1), nullptr);
    // The lookup does not accept the adapter ID for the older analog sensor, yet
    // RemoveUnconnectedSensor does so below. The two calls follow different rules and cannot
    // replace each other.
    EXPECT_EQ(hardware->FindDisconnectedSensor(KavriSensor::kAnalogAdapterID), nullptr);
    // Finding a sensor also takes it out of the unconnected list: only oldAnalog is removed after
    // this, and the list is then empty.
    EXPECT_EQ(hardware->FindDisconnectedSensor(KavriHardware::kWirelessFamilyID), wireless);
    EXPECT_EQ(hardware->RemoveUnconnectedSensor(KavriSensor::kAnalogAdapterID), oldAnalog);
    EXPECT_TRUE(hardware->GetSensors().isEmpty());
    // Both sensors have left the manager's lists, so deleting them falls to the test.
    delete oldAnalog;
    delete wireless;
}

TEST_F(SensorPlacementTest, DuplicatesCountConnectedSensorsAndTypeFiveHasNoFreePort)
{
    PlacementInterface* iface = AddPlacement(3);
    iface->Plug(0, 6002);
    EXPECT_FALSE(hardware->CheckForDuplicateSensors(6002));
    iface->Plug(1, 6002);
    EXPECT_TRUE(hardware->CheckForDuplicateSensors(6002));

    // Channels 0 and 1 hold sensors, which leaves channel 2 as the free digital port.
    EXPECT_EQ(hardware->GetFreeInterfacePort(Vorlan::ChannelType::VexoDigital), iface->GetChannels()[2]);
    EXPECT_EQ(hardware->GetFreeInterfacePort(static_cast<Vorlan::ChannelType::Enum>(5)), nullptr);
    EXPECT_EQ(hardware->FindSensorChannel(6002).size(), 2);
}

TEST_F(SensorPlacementTest, CalibratableNamesAreRegisteredOnce)
{
    // The answer tells whether the name was registered before, so false is the normal result of a
    // first registration.
    EXPECT_FALSE(hardware->RegisterCalibratableDevice("Cal"));
    EXPECT_TRUE(hardware->RegisterCalibratableDevice("Cal"));
    EXPECT_TRUE(hardware->UnregisterCalibratableDevice("Cal"));
    EXPECT_FALSE(hardware->IsCalibratableDeviceRegistered("Cal"));
}

TEST_F(SensorPlacementTest, ResetEmptiesEveryListKeepsCalibratableNamesAndAddsTheOlderSerialInterface)
{
    constexpr auto kOlderSerial = static_cast<ZData::InterfaceType::Enum>(9);
    ASSERT_NE(hardware->AddInterface(kOlderSerial, ZData::InterfaceSubType::None), nullptr);
    PlacementInterface* iface = AddPlacement();
    // The next steps fill the places a reset has to empty: one sensor on a channel, one kept for
    // undo and two unconnected.
    iface->Plug(0, 6002);
    iface->Plug(1, 6002);
    ASSERT_TRUE(iface->RemoveSensor(iface->GetChannels()[1], true, false, nullptr));
    hardware->AddUnconnectedSensor(6001);
    // The ID-33002 sensor lives in a list like any other; the reset must not delete it twice.
    hardware->AddUnconnectedSensor(KavriHardware::kSensor33002);
    ASSERT_NE(hardware->GetSensor33002(), nullptr);
    hardware->RegisterCalibratableDevice("Cal");

    hardware->ResetVorlan();
    // The direct pointer has to be cleared together with the list that held the sensor, or it
    // would point at a deleted object.
    EXPECT_EQ(hardware->GetSensor33002(), nullptr);
    EXPECT_TRUE(hardware->GetSensors().isEmpty());
    const QVector<Vorlan::IInterface*> interfaces = hardware->GetInterfaces();
    // The placement interface is gone and the older serial type is there once, not twice. It is
    // compared by type, because the object need not be the same one.
    ASSERT_EQ(interfaces.size(), 1);
    EXPECT_EQ(interfaces[0]->GetType(), kOlderSerial);
    EXPECT_TRUE(hardware->IsCalibratableDeviceRegistered("Cal"));
}

TEST_F(SensorPlacementTest, TheSpecialSensorIsForgottenWhenItIsDeleted)
{
    PlacementInterface* iface = AddPlacement();
    iface->Plug(0, KavriHardware::kSensor33002);
    // The plug also sets the manager's direct pointer to this sensor. Since the sensor is deleted
    // through its channel, the unplug has to clear that pointer as well.
    ASSERT_EQ(hardware->GetSensor33002(), iface->At(0));
    iface->Unplug(0);
    EXPECT_EQ(hardware->GetSensor33002(), nullptr);
}

TEST_F(SensorPlacementTest, DisconnectedInterfacesGoEvenWhenFoundDuringTheConnectionPoll)
{
    // Added first, so it is polled before the others and the removal happens while the manager
    // still has interfaces to visit.
    auto* sweeper = new SweepingInterface(hardware);
    hardware->AddInterface(sweeper);
    // Two disconnected interfaces stand next to each other: a sweep that steps over the entry
    // after a removed one would leave the second behind.
    KavriHardwareTest::ScriptedInterface* gone = AddScripted(5);
    KavriHardwareTest::ScriptedInterface* alsoGone = AddScripted(5);
    PlacementInterface* stays = AddPlacement();

    hardware->PollForConnections();
    EXPECT_EQ(sweeper->connectionPolls, 1);
    EXPECT_EQ(hardware->GetInterfaces(), (QVector<Vorlan::IInterface*>{sweeper, stays}));
    // The interface behind the removed ones must be neither skipped nor polled twice when the list
    // shrinks.
    EXPECT_EQ(stays->connectionPolls, 1);
    Q_UNUSED(gone);
    Q_UNUSED(alsoGone);
}

TEST_F(SensorPlacementTest, ADigitalSensorLeavingWithItsInterfaceIsKeptForUndoAndComesBackWithIt)
{
    auto* iface = new VantixInterface(hardware, static_cast<ZData::InterfaceType::Enum>(5));
    ASSERT_EQ(iface->GetChannels().size(), 2u);
    hardware->AddInterface(iface);
    KavriSensor* digital = iface->AddSensor(iface->GetChannels()[0], 6004, false);
    KavriSensor* other = iface->AddSensor(iface->GetChannels()[1], 6002, false);
    ASSERT_NE(digital, nullptr);
    ASSERT_NE(other, nullptr);
    // The map notes which channels each sensor sits on. It must be filled before the removal
    // empties them, since the same map later puts the sensors back.
    Vorlan::SensorChannelMap map;
    map.insert(digital, digital->GetInputChannels());
    map.insert(other, other->GetInputChannels());
    auto* vorlan = static_cast<Vorlan::IVorlan*>(hardware);

    events->log.clear();
    // With true the interface is kept, which is why iface can be read and added again below.
    vorlan->RemoveInterface(iface, map, true);
    // Only digital sensor 6004, with its one measurement, is announced as removed. 6002 becomes
    // unconnected without a Removed event.
    EXPECT_EQ(events->log.count("Removed"), 1) << events->log.join(',').toStdString();
    EXPECT_EQ(events->measurementsRemoved, 1);
    EXPECT_TRUE(hardware->IsRemovedSensor(digital));
    EXPECT_EQ(hardware->GetUnconnectedSensors(), Vorlan::SensorCollection{other})
        << "a sensor of another family becomes unconnected";
    EXPECT_EQ(iface->GetChannels()[0]->GetKavriSensor(), nullptr);

    events->log.clear();
    // One sensor comes back from the undo list and one from the unconnected list, and each raises
    // its own Restored event.
    vorlan->AddInterface(iface, map);
    EXPECT_EQ(iface->GetChannels()[0]->GetKavriSensor(), digital);
    EXPECT_EQ(iface->GetChannels()[1]->GetKavriSensor(), other);
    EXPECT_FALSE(hardware->IsRemovedSensor(digital));
    EXPECT_EQ(events->log.count("Restored"), 2);
}

TEST_F(SensorPlacementTest, AnInterfaceRemovedForGoodIsDeletedAfterItsEventAndItsSensorsLetGoOfIt)
{
    // Shares the log's flag, so the event handler reads the same value that the interface's
    // destructor sets.
    const std::shared_ptr<bool> deleted = events->watchedDeleted;
    auto* vorlan = static_cast<Vorlan::IVorlan*>(hardware);
    struct Row
    {
        bool disconnect;
        bool keep;
        bool deleted;
    };
    // Only disconnecting without keeping deletes the interface. In the other two rows it survives,
    // and the test deletes it at the end of the round.
    for (const Row& row : {Row{true, true, false}, Row{false, false, false}, Row{true, false, true}})
    {
        auto* iface = new WatchedInterface(hardware, deleted);
        hardware->AddInterface(iface);
        events->log.clear();
        vorlan->RemoveInterface(iface, row.disconnect, row.keep);
        EXPECT_EQ(*deleted, row.deleted) << row.disconnect << row.keep;
        EXPECT_EQ(events->log, QStringList{"InterfaceRemoved"}) << row.disconnect << row.keep;
        // The interface is in the removed list only if it was kept. Taking it out ends the
        // manager's hold on it before the test deletes it.
        EXPECT_EQ(hardware->RemoveInterfaceFromRemovedInterfaceList(iface), row.keep);
        if (!row.deleted)
            delete iface;
    }

    // Taken out with its sensors: one kept for undo, one unconnected; both come back without it.
    auto* iface = new WatchedInterface(hardware, deleted);
    hardware->AddInterface(iface);
    iface->Plug(0, 6002);
    KavriSensor* removed = iface->At(0);
    // This empties the channel for the next plug. The interface then has two sensors that refer to
    // it, one kept for undo and one on the channel.
    ASSERT_TRUE(iface->RemoveSensor(iface->GetChannels()[0], true, false, nullptr));
    iface->Plug(0, 6001);
    KavriSensor* unconnected = iface->At(0);
    Vorlan::SensorChannelMap map;
    map.insert(unconnected, unconnected->GetInputChannels());
    vorlan->RemoveInterface(iface, map, false);
    EXPECT_TRUE(*deleted);
    EXPECT_EQ(unconnected->GetKavriInterface(), nullptr);
    // The map does not mention this sensor, yet it too must forget the interface, or it would
    // point at a deleted object.
    EXPECT_EQ(removed->GetKavriInterface(), nullptr);
    events->log.clear();
    ASSERT_TRUE(hardware->RestoreSensor(removed));
    EXPECT_EQ(events->log, QStringList{"Restored"});
    // With no interface to return to, the restored sensor is listed after the one that was already
    // unconnected.
    EXPECT_EQ(hardware->GetUnconnectedSensors(), (Vorlan::SensorCollection{unconnected, removed}));
}

TEST_F(SensorPlacementTest, ASensorKeptForUndoOutlivesTheDeviceThatTookItsInterface)
{
    PlacementInterface* iface = AddPlacement();
    iface->Plug(0, 6002);
    KavriSensor* sensor = iface->At(0);
    ASSERT_TRUE(iface->RemoveSensor(iface->GetChannels()[0], true, false, nullptr));
    // The interface is found by its driver and is gone after this call, so iface is not used
    // again.
    ASSERT_TRUE(hardware->OnDeviceRemoved(iface->GetUsbDriver()));
    ASSERT_TRUE(hardware->GetInterfaces().isEmpty());
    EXPECT_EQ(sensor->GetKavriInterface(), nullptr);
    events->log.clear();
    ASSERT_TRUE(hardware->RestoreSensor(sensor));
    EXPECT_EQ(events->log, QStringList{"Restored"});
    EXPECT_EQ(hardware->GetUnconnectedSensors(), Vorlan::SensorCollection{sensor});
}

TEST_F(SensorPlacementTest, TheAdapterHostGoesWithItsLastAdapterUnlessItsPortsHoldSensors)
{
    PlacementInterface* iface = AddPlacement();
    // Plugging the adapter puts the host on the manager's interface list and gives it two ports.
    iface->Plug(0, 1129);
    VantixDigitalInterface* host = hardware->GetVantixDigitalInterface(false);
    ASSERT_TRUE(hardware->GetInterfaces().contains(host));
    ASSERT_EQ(host->GetChannels().size(), 2u);
    events->log.clear();
    // The last adapter leaves with its ports empty, so the host is removed too. The host pointer
    // is stale from here and is fetched again below.
    iface->Unplug(0);
    EXPECT_EQ(events->log.count("InterfaceRemoved"), 1);
    // A new host starts without ports.
    EXPECT_EQ(hardware->GetVantixDigitalInterface(false)->GetChannels().size(), 0u);

    // Removed for good while a port holds a timer, it stays the manager's host with the timer.
    iface->Plug(1, 1129);
    host = hardware->GetVantixDigitalInterface(false);
    // The sensor on this port is what keeps the host through the removal that follows.
    KavriSensor* timer = host->AddSensor(host->GetChannels()[0], 6002, false);
    ASSERT_NE(timer, nullptr);
    host->RemoveAdapter(iface->At(1));
    // These flags delete an ordinary interface, as the third row of the WatchedInterface test
    // shows. The host only leaves the list, because a port still holds a sensor.
    static_cast<Vorlan::IVorlan*>(hardware)->RemoveInterface(host, true, false);
    EXPECT_FALSE(hardware->GetInterfaces().contains(host));
    EXPECT_EQ(hardware->GetVantixDigitalInterface(false), host);
    EXPECT_EQ(host->GetChannels()[0]->GetKavriSensor(), timer);
}

TEST_F(SensorPlacementTest, DeletingTheChannelsDeletesTwoSensorsThatShareAnIdentifier)
{
    PlacementInterface* iface = AddPlacement(2);
    iface->Plug(0, 6002);
    iface->Plug(1, 6002);
    ASSERT_NE(iface->At(0), iface->At(1));
    // A document may give two sensors one identifier, or none to both.
    QDomDocument doc;
    QDomElement element = doc.createElement("Sensor");
    element.setAttribute("EUID", "{bbbbbbbb-0000-0000-0000-000000000001}");
    // Both sensors now carry the same identifier, so only their addresses tell them apart. The
    // deletion has to go by object, or it would take the second sensor for one already handled.
    iface->At(0)->Open(element);
    iface->At(1)->Open(element);
    events->log.clear();
    iface->DeleteChannels();
    EXPECT_EQ(events->log, QStringList({"Removed", "Removed"}));
}
