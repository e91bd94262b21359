// Upgrades that depend on how the device is reached: the wireless link, and a wireless sensor on its cable.
#include "ManagerTestSupport.h"

#include "KavriBLEDriver.h"
#include "SensorOnCable.h"
#include "SimulatedBLESensor.h"
#include "SimulatedCC26xxBootLoader.h"
#include "UsbBackendFactory.h"
#include "UsbDriverMgrList.h"
#include "VantixDriver.h"

using namespace FirmwareTest;

namespace
{
class ConnectionUpgradeTest : public ManagerFixture
{
};

constexpr int kWirelessForce = 1028;

// Plays the hardware manager's part for a wireless sensor on its cable: the cable's interface keeps one
// BLE driver, which rides on whichever USB driver the cable has now.
class CableHandler : public UsbDriverEventHandler
{
public:
    bool OnDeviceAdded(UsbDriver* driver) override
    {
        ble.SetUsbDriver(driver);
        KavriFirmwareMgr::Instance()->OnDeviceAdded(driver, &ble);
        return true;
    }
    bool OnDeviceRemoved(UsbDriver* driver) override
    {
        ++removals;
        KavriFirmwareMgr::Instance()->OnDeviceRemoved(driver, nullptr);
        ble.SetUsbDriver(nullptr);
        return true;
    }
    KavriBLEDriver ble;
    int removals = 0;
};

// A wireless sensor on its cable: the sensor's Bluetooth module (application and ROM boot loader), and
// the cable's USB bridge with its own firmware, all behind the one USB device of the bus. The device
// list is the program's, so that the manager's connection reset reaches the bus.
class CableSequenceTest : public ManagerFixture
{
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        KavriTest::FakeUsbBus* bus = &Bus();
        UsbBackendFactory::Install([bus] { return bus->CreateBackend(); });
        ASSERT_TRUE(UsbDriverMgrList::Init(true, false));
        sensor.SetFirmware(2, 1, "Apr 1 2020");
        bridgeFirmware->SetClock(&clock);
        bridgeFirmware->SetFlash(KavriFirmwareDevice::kBridgeImageBase,
                                 KavriFirmwareDevice::kBridgeImageSpan);
        bridgeFirmware->Install(bridge);
        ASSERT_TRUE(bridgeFirmware->AttachModule(module));
        // Its commands come as plain control requests, beside the sensor's frames on the bulk pipes.
        bridge.SetNamesEndpoints(false);
    }
    void TearDown() override
    {
        cableHandler.ble.SetUsbDriver(nullptr);
        UsbDriverMgrList::Clear();
        UsbBackendFactory::Install(nullptr);
        if (cable)
            Bus().Pull(cable);
        ManagerFixture::TearDown();
    }

    // The cable comes (back) with the bridge running this firmware.
    void PlugCable(int major, int minor, const QByteArray& version)
    {
        if (cable)
            Bus().Pull(cable);
        CheckDevices();
        bridgeFirmware->SetVersion(major, minor, version);
        cable = Bus().Plug(KavriTest::kMaker, kWirelessForce);
        KavriTest::ConnectSensorToCable(*cable, sensor, &bridge);
        CheckDevices();
    }
    void CheckDevices()
    {
        Manager();
        LibUsbDriverMgr::sInstance->SetRescanBudget(LibUsbDriverMgr::kRescanBudgetPerChange);
        UsbDriverMgrList::CheckDevices(&cableHandler);
    }
    void PollCable() { Manager().PollForUpgrade(&cableHandler); }
    int CableState() { return State(); }
    std::vector<KavriTest::FakeVantixDevice::Command> BridgeCommands(int index)
    {
        std::vector<KavriTest::FakeVantixDevice::Command> picked;
        for (const KavriTest::FakeVantixDevice::Command& command : bridge.Commands())
            if (command.request == VantixDriver::kMemoryRequest && (command.index & 0xFF00) == index)
                picked.push_back(command);
        return picked;
    }

    KavriTest::SimulatedBLESensor sensor;
    KavriTest::SimulatedCC26xxBootLoader module;
    KavriTest::FakeVantixDevice bridge{kWirelessForce, 0};
    std::shared_ptr<KavriTest::FakeVantixFirmware> bridgeFirmware =
        std::make_shared<KavriTest::FakeVantixFirmware>();
    std::shared_ptr<KavriTest::FakeUsbDevice> cable;
    CableHandler cableHandler;
};
} // namespace

TEST_F(ConnectionUpgradeTest, AnApprovedDeviceBehindTheWirelessLinkIsDeclinedAndNeverRestarted)
{
    WriteVersions("Skyhop2.hex 1.8\n");
    LinkedInterface linked(kSkyhop2);
    auto firmware = std::make_shared<KavriTest::FakeVantixFirmware>();
    firmware->SetVersion(1, 5, "F app");
    firmware->Install(linked.device);
    ASSERT_TRUE(linked.Connect());

    listener.Subscribe(Manager());
    // With a BLE side the device is managed, link or not.
    KavriBLEDriver ble;
    ASSERT_TRUE(Manager().OnDeviceAdded(&linked.usb, &ble));
    KavriFirmwareDevice* managed = Manager().FindDevice(&linked.usb);
    ASSERT_NE(managed, nullptr);
    ASSERT_TRUE(managed->GetFirmwareInfoList().overWirelessLink);
    Poll();
    ASSERT_EQ(listener.requests.size(), 1u);
    EXPECT_TRUE(listener.requests.front().items.overWirelessLink);
    EXPECT_EQ(managed->GetUpgradeState(), IKavriFirmwareDevice::Declined);
    for (const KavriTest::FakeVantixDevice::Command& command : linked.device.Commands())
        EXPECT_FALSE(command.request == VantixDriver::kMemoryRequest &&
                     (command.index & 0xFF00) == VantixDriver::kBootLoaderIndex);
    Poll();
    EXPECT_EQ(listener.requests.size(), 1u);
    Manager().OnDeviceRemoved(&linked.usb, &ble);
}

TEST_F(CableSequenceTest, ASensorOnItsCableGoesThroughBridgeThenModuleAndItsConnectionIsResetAfterwards)
{
    WriteVersions("WirelessForce.hex 2.3\nWirelessUsbBridge.hex 1.1\n");
    CopyImage(QStringLiteral("Skyhop2.hex"), QStringLiteral("WirelessForce.hex"));
    CopyImage(QStringLiteral("Skyhop2.hex"), QStringLiteral("WirelessUsbBridge.hex"));
    listener.Subscribe(Manager());
    PlugCable(1, 0, "F bridge");
    ASSERT_EQ(Manager().GetDeviceCount(), 1);
    ASSERT_EQ(Device()->GetItems().size(), 2);

    // In its application: an ID, and the bridge restarts into its boot loader.
    PollCable();
    ASSERT_EQ(listener.requests.size(), 1u);
    ASSERT_EQ(CableState(), IKavriFirmwareDevice::Waiting);
    ASSERT_EQ(BridgeCommands(VantixDriver::kBootLoaderIndex).size(), 1u);
    EXPECT_EQ(BridgeCommands(VantixDriver::kBootLoaderIndex).front().value, 0);

    // Back in its boot loader: the bridge is written, and it restarts once more.
    PlugCable(1, 0, "B boot");
    ASSERT_EQ(Manager().GetDeviceCount(), 1);
    ASSERT_EQ(CableState(), IKavriFirmwareDevice::UpgradeRequested);
    PollCable();
    ASSERT_EQ(CableState(), IKavriFirmwareDevice::Waiting);
    KavriFirmwareFile bridgeImage;
    ASSERT_TRUE(bridgeImage.ReadFirmwareFromFile(TestImage(QStringLiteral("Skyhop2.hex")),
                                                 KavriFirmwareDevice::kBridgeImageBase,
                                                 KavriFirmwareDevice::kBridgeImageSpan, 0));
    const QByteArray bridgeWritten =
        bridgeFirmware->Memory(KavriFirmwareDevice::kBridgeImageBase, bridgeImage.GetData().size());
    // The writer stamps its checksum and length at 0xC0.
    EXPECT_EQ(bridgeWritten.left(0xC0), bridgeImage.GetData().left(0xC0));
    EXPECT_EQ(bridgeWritten.mid(0xC8), bridgeImage.GetData().mid(0xC8));

    // Back with its new bridge: the module is written through its ROM boot loader, and the cable's
    // connection is reset at the end of the poll.
    PlugCable(1, 1, "F bridge");
    ASSERT_EQ(CableState(), IKavriFirmwareDevice::UpgradeRequested);
    const int removalsBefore = cableHandler.removals;
    module.SetFlash(QByteArray(0x8000, 'o'));
    PollCable();
    EXPECT_TRUE(listener.Completed(false));
    EXPECT_FALSE(listener.Completed(true));
    EXPECT_EQ(listener.requests.size(), 1u);
    KavriFirmwareFile moduleImage;
    ASSERT_TRUE(moduleImage.ReadFirmwareFromFile(
        TestImage(QStringLiteral("Skyhop2.hex")), KavriFirmwareDevice::kModuleImageBase,
        KavriFirmwareDevice::kImageSpan, KavriFirmwareDevice::kModuleImageFill));
    EXPECT_EQ(module.Flash().left(moduleImage.GetData().size()), moduleImage.GetData());
    EXPECT_FALSE(module.InBootLoader());
    EXPECT_EQ(cableHandler.removals, removalsBefore + 1) << "the connection was reset";
    EXPECT_EQ(Manager().GetDeviceCount(), 0) << "the finished device went with its connection";
    CheckDevices();
    EXPECT_EQ(Manager().GetDeviceCount(), 1) << "and the cable is seen again";

    // The progress ran from the bridge's slice into the module's.
    int last = 0;
    for (const KavriFirmwareUpgradeStatusEventArgs& status : listener.statuses)
    {
        if (status.percent < 0)
            continue;
        EXPECT_GE(status.percent, last);
        last = status.completed ? 0 : status.percent;
    }
}
