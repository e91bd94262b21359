#pragma once
#include "DeviceSettingsSandbox.h"
#include "DeviceTestIDs.h"
#include "FakeUsbBus.h"
#include "FakeVantixDevice.h"
#include "FakeVantixFirmware.h"
#include "FirmwareTestSupport.h"
#include "KavriFirmwareImageTable.h"
#include "KavriFirmwareMgr.h"
#include "LibUsbDriverMgr.h"
#include "ManualClock.h"
#include "SkyhopLinkSimulator.h"
#include "SkyhopUsbDriver.h"
#include "UsbDeviceIDs.h"
#include "UsbDriverEventHandler.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace FirmwareTest
{
// An ARM controller's product, whose image the synthetic folder holds.
constexpr int kSkyhop2 = 11;

// Plays the hardware manager's part towards the firmware manager: every arrival and removal of the bus.
class ForwardingUsbHandler : public UsbDriverEventHandler
{
public:
    bool OnDeviceAdded(UsbDriver* driver) override
    {
        last = driver;
        KavriFirmwareMgr::Instance()->OnDeviceAdded(driver, nullptr);
        return true;
    }
    bool OnDeviceRemoved(UsbDriver* driver) override
    {
        KavriFirmwareMgr::Instance()->OnDeviceRemoved(driver, nullptr);
        if (last == driver)
            last = nullptr;
        return true;
    }
    UsbDriver* last = nullptr;
};

// An interface of the maker behind the wireless link, its port in settings of the test's own: the
// link's USB driver is connected once Connect() has said so.
class LinkedInterface
{
public:
    explicit LinkedInterface(int product) : device(product, 2)
    {
        link.SetScript([this](const KavriTest::SkyhopLinkSimulator::Request& request)
                       { return device.LinkAnswer(request); });
        settings.SetExtraPortNames({link.PortName()});
        settings.AddBluetoothPort(link.PortName(), QStringLiteral("Link-F"));
    }
    bool Connect()
    {
        return link.IsValid() && usb.Connect(QStringLiteral("Link-F")) &&
               usb.GetConnectionType() == UsbDriver::WirelessLinkConnection;
    }

    KavriTest::DeviceSettingsSandbox settings;
    KavriTest::FakeVantixDevice device;
    KavriTest::SkyhopLinkSimulator link;
    SkyhopUsbDriver usb;
};

// The application's side of the two events: it answers requests with `approve` and statuses with
// `cancelAt` (the first status whose percent is that value), and keeps what it saw.
class UpgradeListener : public ZEventHandlerHost
{
public:
    void OnRequest(KavriFirmwareUpgradeRequestEventArgs& args)
    {
        requests.push_back(args);
        args.approved = approve;
    }
    void OnStatus(KavriFirmwareUpgradeStatusEventArgs& args)
    {
        statuses.push_back(args);
        if (cancelAt && *cancelAt == args.percent)
            args.cancel = true;
    }
    void Subscribe(KavriFirmwareMgr& manager, bool requests = true)
    {
        if (requests)
            manager.UpgradeRequest.AddDelegate(MakeDelegate(this, &UpgradeListener::OnRequest));
        manager.UpgradeStatus.AddDelegate(MakeDelegate(this, &UpgradeListener::OnStatus));
    }
    bool Completed(bool failed) const
    {
        for (const KavriFirmwareUpgradeStatusEventArgs& status : statuses)
            if (status.completed && status.failed == failed)
                return true;
        return false;
    }

    bool approve = true;
    std::optional<int> cancelAt;
    std::vector<KavriFirmwareUpgradeRequestEventArgs> requests;
    std::vector<KavriFirmwareUpgradeStatusEventArgs> statuses;
};

// The maker's interfaces on a fake bus, each with its firmware side, a firmware folder of the test's own
// in a temporary common resource folder, and the firmware manager whose sleeps move a manual clock.
class ManagerFixture : public ::testing::Test
{
protected:
    struct Plugged
    {
        std::unique_ptr<KavriTest::FakeVantixDevice> device;
        std::shared_ptr<KavriTest::FakeVantixFirmware> firmware;
    };

    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        mOldCommon = ZModuleInstance::GetCommonResourcePath();
        ASSERT_TRUE(QDir(mCommon.path()).mkpath(QStringLiteral("Firmware")));
        ZModuleInstance::SetCommonResourcePath(mCommon.path());
        KavriFirmwareImageTable::ClearVersions();
    }
    void TearDown() override
    {
        KavriFirmwareMgr::ExitInstance();
        KavriFirmwareImageTable::ClearVersions();
        ZModuleInstance::SetCommonResourcePath(mOldCommon);
    }

    QString FirmwareFolder() const { return mCommon.path() + QStringLiteral("/Firmware/"); }
    void WriteVersions(const QByteArray& text)
    {
        ASSERT_TRUE(WriteBytes(FirmwareFolder() + "versions.txt", text));
    }
    void CopyImage(const QString& name, const QString& as = QString())
    {
        ASSERT_TRUE(WriteBytes(FirmwareFolder() + (as.isEmpty() ? name : as), FileBytes(TestImage(name))));
    }

    KavriFirmwareMgr& Manager()
    {
        KavriFirmwareMgr* manager = KavriFirmwareMgr::Instance();
        manager->SetSleeper([this](int ms) { clock.Advance(ms); });
        return *manager;
    }

    // Plugs an interface whose firmware answers that version; `firmware` carries the device's memory over
    // a re-enumeration.
    Plugged& Plug(int product, int major, int minor, const QByteArray& text,
                  std::shared_ptr<KavriTest::FakeVantixFirmware> firmware = nullptr)
    {
        return PlugWith(KavriTest::kMaker, product, major, minor, text, std::move(firmware), nullptr);
    }
    // As Plug, under a vendor's number, with the device's answers taken from `first` before its
    // firmware's.
    Plugged& PlugWith(int vendor, int product, int major, int minor, const QByteArray& text,
                      std::shared_ptr<KavriTest::FakeVantixFirmware> firmware,
                      KavriTest::FakeVantixDevice::AnswerHook first)
    {
        Plugged plugged;
        plugged.device = std::make_unique<KavriTest::FakeVantixDevice>(mBus, vendor, product, 4);
        plugged.firmware = firmware ? firmware : std::make_shared<KavriTest::FakeVantixFirmware>();
        plugged.firmware->SetClock(&clock);
        plugged.firmware->SetVersion(major, minor, text);
        plugged.firmware->Install(*plugged.device);
        if (first)
            plugged.device->SetAnswerHook(
                [first, side = plugged.firmware](const KavriTest::FakeVantixDevice::Command& command,
                                                 KavriTest::FakeVantixDevice::Reply& reply)
                { return first(command, reply) || side->Answer(command, reply); });
        mPlugged.push_back(std::move(plugged));
        Rescan();
        return mPlugged.back();
    }
    // A bare device of the maker on the bus, for the tests to script.
    std::shared_ptr<KavriTest::FakeUsbDevice> PlugBare(int product)
    {
        std::shared_ptr<KavriTest::FakeUsbDevice> device = mBus.Plug(KavriTest::kMaker, product);
        return device;
    }
    void Pull(Plugged& plugged)
    {
        mBus.Pull(plugged.device->Usb());
        Rescan();
    }
    void Rescan()
    {
        Manager();
        mMgr.SetRescanBudget(1);
        mMgr.CheckDevices(&handler);
    }
    void Poll() { Manager().PollForUpgrade(&handler); }
    KavriFirmwareDevice* Device(int index = 0) { return Manager().GetDevice(index); }
    int State(int index = 0)
    {
        KavriFirmwareDevice* device = Device(index);
        return device != nullptr ? device->GetUpgradeState() : -1;
    }

    KavriTest::FakeUsbBus& Bus() { return mBus; }

    KavriTest::ManualClock clock;
    ForwardingUsbHandler handler;
    UpgradeListener listener;

private:
    QTemporaryDir mCommon;
    QString mOldCommon;
    KavriTest::FakeUsbBus mBus;
    LibUsbDriverMgr mMgr{mBus.CreateBackend()};
    std::deque<Plugged> mPlugged;
};
} // namespace FirmwareTest
