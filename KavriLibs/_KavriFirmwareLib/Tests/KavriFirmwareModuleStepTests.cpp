// The Bluetooth module step of an interface that carries one, after its main firmware.
#include "DeviceSettingsSandbox.h"
#include "LogRecorder.h"
#include "ManagerTestSupport.h"
#include "SimulatedBluetoothModule.h"

using namespace FirmwareTest;

namespace
{
class ModuleStepTest : public ManagerFixture
{
protected:
    static constexpr int kGlintwireAir = 13;

    // Runs the interface through its boot loader and back with the manager's module switches as given,
    // the module behind its serial FIFO.
    void Upgrade(bool firmwareSwitch, bool settingsSwitch)
    {
        WriteVersions("GlintwireAir.cyacd 2.0\n");
        CopyImage(QStringLiteral("rows.cyacd"), QStringLiteral("GlintwireAir.cyacd"));
        WriteBytes(FirmwareFolder() + QStringLiteral("GlintwireAirBluetooth.dfu"), QByteArray(64, 'd'));
        // The module hangs on the firmware object, which is passed to all three Plug calls, so it
        // stays the same module across the restarts.
        ASSERT_TRUE(firmware->AttachSerialModule(module));
        Manager().SetUpgradeBluetoothModuleFirmware(firmwareSwitch);
        Manager().SetUpdateBluetoothModuleSettings(settingsSwitch);
        listener.Subscribe(Manager());

        Plugged& application = Plug(kGlintwireAir, 1, 0, "F app", firmware);
        Poll();
        ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting);
        Pull(application);
        Plugged& boot = Plug(kGlintwireAir, 1, 0, "B boot", firmware);
        ASSERT_EQ(State(), IKavriFirmwareDevice::UpgradeRequested);
        // The main firmware is written in this poll. The module is reached through the running
        // application, not the boot loader, so the upgrade is not finished yet and nothing has
        // been sent to the module.
        Poll();
        ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting)
            << "the module step follows once it runs its firmware";
        EXPECT_TRUE(module.Lines().empty());
        Pull(boot);
        // The device is back at 2.0, the shipped version, but its request stays open because the
        // module step is still to be done in the next poll.
        Plug(kGlintwireAir, 2, 0, "F app", firmware);
        ASSERT_EQ(State(), IKavriFirmwareDevice::UpgradeRequested);
        Poll();
    }

    std::shared_ptr<KavriTest::FakeVantixFirmware> firmware =
        std::make_shared<KavriTest::FakeVantixFirmware>();
    KavriTest::SimulatedBluetoothModule module;
    KavriTest::DeviceSettingsSandbox sandbox;
};
} // namespace

TEST_F(ModuleStepTest, TheSettingsSwitchNamesTheModuleOnceTheInterfaceIsBack)
{
    // With only the settings switch on, the last poll names the module and clears its pairings
    // once, and the upgrade completes without a failure.
    Upgrade(false, true);
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    EXPECT_EQ(module.Setting("BT NAME"), "Glintwire Air 48076");
    EXPECT_EQ(module.PairingClears(), 1);
    EXPECT_TRUE(listener.Completed(false));
    EXPECT_FALSE(listener.Completed(true));
}

TEST_F(ModuleStepTest, TheFirmwareSwitchEndsTheUpgradeAsFailedSinceTheModuleIsGivenNoImage)
{
    // Has to exist before Upgrade runs, to catch the message logged on the way.
    KavriTest::LogRecorder log;
    Upgrade(true, true);
    EXPECT_EQ(State(), IKavriFirmwareDevice::FinishedWithFailure);
    EXPECT_TRUE(listener.Completed(true));
    EXPECT_TRUE(log.Contains("Could not upgrade Bluetooth firmware"));
    // One status with item 24 is enough, wherever it stands among those of the main firmware.
    bool named = false;
    for (const KavriFirmwareUpgradeStatusEventArgs& status : listener.statuses)
        named = named || status.itemId == 24;
    EXPECT_TRUE(named);
    // The settings step is not taken instead.
    EXPECT_EQ(module.Setting("BT NAME"), "WT12");
}
