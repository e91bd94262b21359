// Upgrades that depend on how the device is reached: the wireless link, and a wireless sensor on its cable.
#include "ManagerTestSupport.h"

#include "DeviceSettingsSandbox.h"
#include "KavriBLEDriver.h"
#include "SkyhopLinkSimulator.h"
#include "SkyhopUsbDriver.h"
#include "VantixDriver.h"

using namespace FirmwareTest;

namespace
{
class ConnectionUpgradeTest : public ManagerFixture
{
};
} // namespace

TEST_F(ConnectionUpgradeTest, AnApprovedDeviceBehindTheWirelessLinkIsDeclinedAndNeverRestarted)
{
    WriteVersions("Skyhop2.hex 1.8\n");
    KavriTest::DeviceSettingsSandbox settings;
    KavriTest::FakeVantixDevice device(kSkyhop2, 2);
    auto firmware = std::make_shared<KavriTest::FakeVantixFirmware>();
    firmware->SetVersion(1, 5, "F app");
    firmware->Install(device);
    KavriTest::SkyhopLinkSimulator link;
    ASSERT_TRUE(link.IsValid());
    link.SetScript([&](const KavriTest::SkyhopLinkSimulator::Request& request)
                   { return device.LinkAnswer(request); });
    settings.SetExtraPortNames({link.PortName()});
    settings.AddBluetoothPort(link.PortName(), QStringLiteral("Link-F"));
    SkyhopUsbDriver usb;
    ASSERT_TRUE(usb.Connect(QStringLiteral("Link-F")));
    ASSERT_EQ(usb.GetConnectionType(), UsbDriver::WirelessLinkConnection);

    listener.Subscribe(Manager());
    // With a BLE side the device is managed, link or not.
    KavriBLEDriver ble;
    ASSERT_TRUE(Manager().OnDeviceAdded(&usb, &ble));
    KavriFirmwareDevice* managed = Manager().FindDevice(&usb);
    ASSERT_NE(managed, nullptr);
    ASSERT_TRUE(managed->GetFirmwareInfoList().overWirelessLink);
    Poll();
    ASSERT_EQ(listener.requests.size(), 1u);
    EXPECT_TRUE(listener.requests.front().items.overWirelessLink);
    EXPECT_EQ(managed->GetUpgradeState(), IKavriFirmwareDevice::Declined);
    for (const KavriTest::FakeVantixDevice::Command& command : device.Commands())
        EXPECT_FALSE(command.request == VantixDriver::kMemoryRequest &&
                     (command.index & 0xFF00) == VantixDriver::kBootLoaderIndex);
    Poll();
    EXPECT_EQ(listener.requests.size(), 1u);
    Manager().OnDeviceRemoved(&usb, &ble);
}
