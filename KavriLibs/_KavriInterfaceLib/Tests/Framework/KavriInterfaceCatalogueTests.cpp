/*
 * Checks how an interface builds its channels from the catalogue and how it treats the sensors on
 * them: listing order, mutual exclusion, and removal when the device leaves. SetUp installs the
 * strings and the catalogue, and an interface constructed afterwards finds its entry by type
 * number. Sensors are then placed on the channels by hand or a device is plugged into the
 * simulated bus. The closing type table needs neither fixture nor manager.
 */
#include "HardwareTestSupport.h"
#include "SensorQueryEventArgs.h"
#include "VantixInterface.h"

using namespace KavriHardwareTest;

namespace
{
// The three channels differ in what is given: an ordinal with plug detection, a qualifier that is
// looked up in the strings, and an unknown type with a literal tag. The display orders 1, 0, 2
// differ from the channel order, which makes sorting visible.
const char* const kInterfaceCatalogue = R"(<Catalog><Interfaces>
  <Interface ID="5" NameTag="Roamex" MutuallyExclusive="1" HasSensorDisplayOrder="1">
    <Channel ID="7" NameTag="ChannelPort" Ordinal="1" Type="Vantix" PlugDetect="1" SensorDisplayOrder="1"/>
    <Channel ID="8" NameTag="ChannelPort" Ordinal="2" Type="VexoAnalog" ChannelQualifier="Left"
             SensorDisplayOrder="0"/>
    <Channel ID="9" NameTag="ChannelPort" Type="Odd" ChannelIDTag="CH3" SensorDisplayOrder="2"/>
  </Interface>
</Interfaces></Catalog>)";

class InterfaceCatalogueTest : public HardwareFixture
{
protected:
    void SetUp() override
    {
        HardwareFixture::SetUp();
        // The %1 takes the channel's ordinal, so ChannelPort with Ordinal 1 becomes "Port 1".
        ZHWResourceInfo::Instance()->ReadStringFile(
            QByteArray("[SensorStrings]\nChannelPort=Port %1\n[MeasurementStrings]\nLeft=Left side\n"));
        DatasheetManager::instance()->SetDocument(ParseHardwareCatalogue(kInterfaceCatalogue));
    }

    // A catalogue-built interface on a cable, holding one sensor per channel.
    VantixInterface* BuildWithSensors(FramedUsbDriver& usb, std::vector<KavriSensor*>& sensors)
    {
        auto* iface = new VantixInterface(hardware, static_cast<ZData::InterfaceType::Enum>(5));
        iface->SetUsbDriver(&usb);
        for (KavriInterfaceChannel* channel : iface->GetChannels())
        {
            // The IDs come out as 1007, 1008 and 1009, none of which has a data sheet in this
            // catalogue.
            auto* sensor = new KavriSensor(hardware, 1000 + channel->GetChannelID());
            // Switched off before it is placed, so a test starts with no sensor on and sees only
            // the effect of its own calls.
            sensor->SetSensorTurnedOn(false);
            channel->SetSensor(sensor);
            sensors.push_back(sensor);
        }
        hardware->AddInterface(iface);
        return iface;
    }

    // The cables outlive the interfaces, which the manager deletes at tear-down.
    FramedUsbDriver usb{0};
    FramedUsbDriver otherUsb{0};
};
} // namespace

TEST_F(InterfaceCatalogueTest, ChannelsAreBuiltNamedAndTypedInCatalogueOrder)
{
    VantixInterface iface(hardware, static_cast<ZData::InterfaceType::Enum>(5));
    EXPECT_EQ(iface.GetName(), "Roamex");
    EXPECT_TRUE(iface.IsMutuallyExclusive());
    EXPECT_TRUE(iface.HasSensorDisplayOrder());
    const KavriInterfaceChannels& channels = iface.GetChannels();
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0]->GetChannelID(), 7);
    EXPECT_EQ(channels[0]->GetChannelName(), "Port 1");
    EXPECT_EQ(channels[0]->GetChannelType(), Vorlan::ChannelType::Vantix);
    EXPECT_TRUE(channels[0]->HasPlugDetect());
    // A plug-detect channel starts out empty, whereas the next one, without plug detection,
    // reports a sensor as detected from the start.
    EXPECT_FALSE(channels[0]->IsSensorDetected());
    EXPECT_EQ(channels[1]->GetChannelType(), Vorlan::ChannelType::VexoAnalog);
    EXPECT_EQ(channels[1]->GetChannelIDTag(), "Left side");
    // A tag that came from a qualifier may serve as a title; the literal ChannelIDTag of the third
    // channel may not.
    EXPECT_TRUE(channels[1]->IsUniqueIDStringATitle());
    EXPECT_TRUE(channels[1]->IsSensorDetected());
    // The unknown type text falls back to None, and the channel is built all the same.
    EXPECT_EQ(channels[2]->GetChannelType(), Vorlan::ChannelType::None);
    EXPECT_EQ(channels[2]->GetChannelIDTag(), "CH3");
    EXPECT_FALSE(channels[2]->IsUniqueIDStringATitle());
}

TEST_F(InterfaceCatalogueTest, WithoutACatalogueEntryNoChannelsAreBuilt)
{
    // Type 7 has no entry: construction still succeeds, with an empty name and no channels.
    VantixInterface iface(hardware, static_cast<ZData::InterfaceType::Enum>(7));
    EXPECT_TRUE(iface.GetChannels().empty());
    EXPECT_TRUE(iface.GetName().isEmpty());
}

TEST_F(InterfaceCatalogueTest, SensorsAreListedInDisplayOrder)
{
    std::vector<KavriSensor*> sensors;
    VantixInterface* iface = BuildWithSensors(usb, sensors);
    const Vorlan::SensorCollection listed = iface->GetSensors();
    ASSERT_EQ(listed.size(), 3);
    // The channel at position 1 has display order 0 and comes first, followed by positions 0 and 2
    // with orders 1 and 2.
    EXPECT_EQ(listed[0], sensors[1]);
    EXPECT_EQ(listed[1], sensors[0]);
    EXPECT_EQ(listed[2], sensors[2]);
}

TEST_F(InterfaceCatalogueTest, TurningOneSensorOnTurnsTheOthersOfAMutuallyExclusiveInterfaceOff)
{
    std::vector<KavriSensor*> own;
    BuildWithSensors(usb, own);
    std::vector<KavriSensor*> other;
    BuildWithSensors(otherUsb, other);
    // Each turn-on switches the previous sensor off, so the loop ends with only the last one on.
    for (KavriSensor* sensor : own)
        sensor->SetSensorTurnedOn(true);
    // Exclusion stays within one interface: a second interface of the same type leaves own[2] on.
    other[0]->SetSensorTurnedOn(true);
    EXPECT_FALSE(own[0]->IsSensorTurnedOn());
    EXPECT_FALSE(own[1]->IsSensorTurnedOn());
    EXPECT_TRUE(own[2]->IsSensorTurnedOn());
    other[1]->SetSensorTurnedOn(true);
    EXPECT_TRUE(own[2]->IsSensorTurnedOn());
}

TEST_F(InterfaceCatalogueTest, ASensorOnTwoChannelsIsRemovedOnceWhenItsDeviceLeaves)
{
    struct RemovedCounter : ZEventHandlerHost
    {
        int removed = 0;
        void On(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { ++removed; }
        void Allow(Vorlan::IVorlan&, Vorlan::SensorQueryEventArgs& args) { args.SetAnswer(true); }
    } counter;
    hardware->SensorRemoved.AddDelegate(MakeDelegate(&counter, &RemovedCounter::On));
    // A sensor nobody lets go of keeps its interface listed after the device left.
    hardware->CanRemoveSensor.AddDelegate(MakeDelegate(&counter, &RemovedCounter::Allow));
    // Plugging or pulling only changes the bus; the manager notices at the next Rescan, so the two
    // go together.
    auto device = bus.Plug(kMakerVendor, 3);
    Rescan();
    ASSERT_EQ(hardware->GetInterfaces().size(), 1);
    auto* iface = dynamic_cast<KavriInterface*>(hardware->GetInterfaces().front());
    auto* sensor = new KavriSensor(hardware, 2000);
    sensor->SetNumInputs(2);
    iface->GetChannels()[0]->SetSensor(sensor);
    // Two channels now point at one sensor, but its removal must be announced once, not once per
    // channel.
    iface->GetChannels()[1]->SetSensor(sensor);
    bus.Pull(device);
    Rescan();
    EXPECT_TRUE(hardware->GetInterfaces().isEmpty());
    EXPECT_EQ(counter.removed, 1);
}

TEST(KavriInterfaceTypes, ExtendedTypesAreTheLaterCableFamilyAndTheWholeWirelessRange)
{
    // The rows sit on both sides of each border: 15 and 16, the gap at 19, 22 and 23, then 1023
    // and 1024, 1279 and 1280.
    const struct
    {
        int type;
        bool extended;
    } rows[] = {{15, false}, {16, true},    {18, true},   {19, false},  {20, true},   {22, true},
                {23, false}, {1023, false}, {1024, true}, {1100, true}, {1279, true}, {1280, false}};
    for (const auto& row : rows)
        EXPECT_EQ(ScriptedInterface(nullptr, row.type).IsExtendedInterfaceType(), row.extended) << row.type;
}
