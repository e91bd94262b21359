/*
 * Checks that interfaces reach firmware only through the registered firmware manager, and that a
 * serial port without a balance behind it is refused. The fixture registers a recording manager
 * for each test; it notes the drivers announced to it and answers for them with one shared device
 * record. An upgrade requested through an interface therefore shows in that record's state.
 */
#include "BalanceInterface.h"
#include "HardwareTestSupport.h"
#include "IKavriFirmwareMgr.h"
#include "ISerialPort.h"

using namespace KavriHardwareTest;

namespace
{
// A firmware device record whose approval never comes within the test.
class PendingFirmwareDevice : public IKavriFirmwareDevice
{
public:
    void SetUsbDriver(UsbDriver*) override {}
    void SetBleDriver(KavriBLEDriver*) override {}
    bool LoadFirmwareInfo() override { return true; }
    QString GetFirmwareVersionString() override { return QStringLiteral("1.2"); }
    KavriFirmwareInfoList GetFirmwareInfoList() const override
    {
        KavriFirmwareInfoList list;
        list.items.append(KavriFirmwareInfo());
        return list;
    }
    int GetUpgradeState() const override { return state; }
    bool RequestUpgrade() override
    {
        // The state never moves on from here. This method would answer true again, so the refusal
        // of a second upgrade has to come from the caller looking at the state.
        state = UpgradeRequested;
        return true;
    }
    int state = Idle;
};

class RecordingFirmwareMgr : public IKavriFirmwareMgr
{
public:
    void PollForUpgrade(UsbDriverEventHandler*) override { ++polls; }
    bool OnDeviceAdded(UsbDriver* usb, KavriBLEDriver*) override
    {
        added.append(usb);
        return true;
    }
    void OnDeviceRemoved(UsbDriver*, KavriBLEDriver*) override {}
    bool IsDeviceUpgrading(UsbDriver*) override { return false; }
    IKavriFirmwareDevice* FindDevice(UsbDriver* usb) override
    {
        // Only drivers announced through OnDeviceAdded are found, and null never is. They all
        // share one record, so two devices would also share one upgrade state.
        return usb != nullptr && added.contains(usb) ? &device : nullptr;
    }
    IKavriFirmwareDevice* FindDevice(KavriBLEDriver*) override { return nullptr; }
    std::unique_ptr<IKavriFirmwareDevice> CreateDevice() override { return nullptr; }

    int polls = 0;
    QVector<UsbDriver*> added;
    PendingFirmwareDevice device;
};

class InterfaceFirmwareTest : public HardwareFixture
{
protected:
    void SetUp() override
    {
        HardwareFixture::SetUp();
        KavriFirmware::RegisterManager(&firmware);
    }
    void TearDown() override
    {
        // The registration holds a bare pointer to a member of the fixture, so it must be cleared
        // before the fixture is destroyed.
        KavriFirmware::RegisterManager(nullptr);
        HardwareFixture::TearDown();
    }
    RecordingFirmwareMgr firmware;
};

// A port behind the common USB-serial chip whose peer never answers as a balance.
class SilentFtdiPort : public ISerialPort
{
public:
    QString GetHardwareID() const override { return QStringLiteral("FTDIBUS\\COMPORT&VID_0403&PID_6001"); }
    // Reads fail with a count of zero while writes succeed, so a probe can send its question but
    // gets no answer.
    bool ReadData(void*, int, int* count, int) override
    {
        *count = 0;
        return false;
    }
    bool WriteData(const void*, int) override { return true; }
};
} // namespace

TEST_F(InterfaceFirmwareTest, AnUpgradeIsOnlyRequestedThroughTheManagerAndOnlyOnce)
{
    bus.Plug(kMakerVendor, 2);
    Rescan();
    ASSERT_EQ(firmware.added.size(), 1);
    // A single Rescan both announces the device and polls for upgrades once.
    EXPECT_EQ(firmware.polls, 1);
    Vorlan::IInterface* iface = hardware->GetInterfaces().front();
    EXPECT_EQ(iface->GetFirmwareVersion(), "1.2");
    KavriFirmwareInfoList list;
    EXPECT_TRUE(iface->GetFirmwareInfo(list));
    EXPECT_TRUE(iface->StartFirmwareUpgrade());
    EXPECT_EQ(firmware.device.state, IKavriFirmwareDevice::UpgradeRequested);
    EXPECT_FALSE(iface->StartFirmwareUpgrade());
}

TEST_F(InterfaceFirmwareTest, WithoutARegisteredManagerNothingIsUpgraded)
{
    // This undoes the fixture's registration. Interfaces must then answer with an empty version
    // and a refusal.
    KavriFirmware::RegisterManager(nullptr);
    ScriptedInterface* iface = AddScripted(3);
    EXPECT_TRUE(iface->GetFirmwareVersion().isEmpty());
    EXPECT_FALSE(iface->StartFirmwareUpgrade());
}

TEST_F(InterfaceFirmwareTest, AnFtdiPortWhosePeerIsNoBalanceMakesNoInterface)
{
    // The port lives on the stack, so after the refusal no interface may be left holding its
    // address.
    SilentFtdiPort port;
    EXPECT_FALSE(hardware->OnDeviceAdded(&port));
    EXPECT_TRUE(hardware->GetInterfaces().isEmpty());
}
