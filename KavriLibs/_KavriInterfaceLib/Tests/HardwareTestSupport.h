/*
 * Gives the hardware tests a manager whose time, USB bus and wireless services are all under test
 * control. The clock and the wireless services are owned by the manager but keep only a reference
 * to a State struct, so a test holds on to the State to script inputs and read counters.
 * HardwareFixture starts the manager and installs these parts; its helpers add interfaces and
 * trigger polls. Each State has to outlive the manager that uses it.
 */
#pragma once
#include "BLEInterface.h"
#include "DatasheetManager.h"
#include "DeviceSettingsSandbox.h"
#include "FakeUsbBus.h"
#include "IHardwareClock.h"
#include "KavriBLEDriver.h"
#include "KavriHardware.h"
#include "LibUsbDriverMgr.h"
#include "UsbBackendFactory.h"
#include "UsbDeviceIDs.h"
#include "UsbDriver.h"
#include "ZHWResourceInfo.h"
#include <QDomDocument>
#include <gtest/gtest.h>

namespace KavriHardwareTest
{
// SetUp registers this vendor id as the maker's, so a device plugged into the fake bus with it is
// recognised.
constexpr int kMakerVendor = 0x1F00;

// Time that moves only when a test moves it.
class ManualHardwareClock : public IHardwareClock
{
public:
    struct State
    {
        uint64_t ticks = 1000000;
        QDateTime now = QDateTime(QDate(2026, 1, 5), QTime(10, 0));
        double highResolution = 0.0;
    };
    explicit ManualHardwareClock(State& state) : mState(state) {}
    uint64_t TickCountMs() override { return mState.ticks; }
    QDateTime Now() override { return mState.now; }
    double HighResolutionMs() override { return mState.highResolution; }
    // A delay returns at once and moves only the tick count: after DelayMs(250) ticks go from
    // 1000000 to 1000250, while `now` and `highResolution` stay put.
    void DelayMs(unsigned int ms) override { mState.ticks += ms; }

private:
    State& mState;
};

// Scanner lists and time-sync starts the test scripts.
class ScriptedBLEServices : public IBLEServices
{
public:
    struct State
    {
        QVector<BLEDeviceCandidate> devices;
        int syncStarts = 0;
        int sleeps = 0;
    };
    explicit ScriptedBLEServices(State& state) : mState(state) {}
    QVector<BLEDeviceCandidate> GetAvailableDevices() override { return mState.devices; }
    // Counts the start and accepts it: the first call raises 0 to 1, and 1 > 0 gives true. The
    // driver is not touched.
    bool StartTimeSync(KavriBLEDriver*) override { return ++mState.syncStarts > 0; }
    void Sleep() override { ++mState.sleeps; }

private:
    State& mState;
};

// A stand-in for the device interfaces: answers what the manager asks and records what it is told.
class ScriptedInterface : public KavriInterface
{
public:
    ScriptedInterface(IInterfaceHardware* hardware, int type, UsbDriver* usb = nullptr)
        : KavriInterface(hardware), mUsb(usb)
    {
        SetType(static_cast<ZData::InterfaceType::Enum>(type));
    }
    UsbDriver* GetUsbDriver() override { return mUsb; }
    bool SetUsbDriver(UsbDriver* usb) override
    {
        mUsb = usb;
        return true;
    }
    bool PreStartSampling() override
    {
        // The attempt is counted even when `acceptPreStart` makes the interface refuse, so a test
        // can tell a refusal from a call that never came.
        ++preStarts;
        return acceptPreStart;
    }
    bool StartSampling(int frame) override
    {
        startFrames.append(frame);
        return true;
    }
    void KeepAlive() override { ++keepAlives; }
    void PollForConnections() override { ++connectionPolls; }
    void PollForData() override { ++dataPolls; }
    void AddSensorOnNewChannel(KavriSensor* sensor)
    {
        auto* channel = new KavriInterfaceChannel(this);
        // The ID is the channel count before appending, so the first sensor gets channel 0 and the
        // second channel 1.
        channel->SetChannelID(static_cast<int>(GetChannels().size()));
        channel->SetSensor(sensor);
        AppendChannel(channel);
    }

    bool acceptPreStart = true;
    int preStarts = 0;
    int keepAlives = 0;
    int connectionPolls = 0;
    int dataPolls = 0;
    QVector<int> startFrames;

private:
    UsbDriver* mUsb;
};

// A cable device whose bus frame counter the test sets.
class FramedUsbDriver : public UsbDriver
{
public:
    explicit FramedUsbDriver(int frame) : mFrame(frame) {}
    int GetCurrentFrame() override { return mFrame; }
    int GetConnectionType() const override { return CableConnection; }

private:
    int mFrame;
};

inline QDomDocument ParseHardwareCatalogue(const char* text)
{
    QDomDocument doc;
    doc.setContent(QString::fromUtf8(text));
    return doc;
}

// The manager in timer mode on a scripted bus, with a manual clock and scripted wireless services.
class HardwareFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The vendor id and bus factory are in place before Start, so the manager never sees a
        // real bus. The clock and services can be set only afterwards, on the running instance.
        UsbDeviceIDs::SetMakerVendorID(kMakerVendor);
        UsbBackendFactory::Install([this] { return bus.CreateBackend(); });
        KavriHardware::Start(true);
        hardware = KavriHardware::Instance();
        hardware->SetClock(std::make_unique<ManualHardwareClock>(clock));
        hardware->SetBLEServices(std::make_unique<ScriptedBLEServices>(ble));
    }
    void TearDown() override
    {
        KavriHardware::Stop();
        UsbBackendFactory::Install(nullptr);
        DatasheetManager::FreeInstance();
        ZHWResourceInfo::FreeInstance();
    }

    // One connection poll that lists the bus, as after the watcher reported a change.
    void Rescan()
    {
        // The budget allows the coming poll one listing of the bus, so it has to be set before the
        // poll. The driver manager instance must already exist, which makes this usable only after
        // SetUp.
        LibUsbDriverMgr::sInstance->SetRescanBudget(1);
        hardware->PollForConnections();
    }

    ScriptedInterface* AddScripted(int type, UsbDriver* usb = nullptr)
    {
        auto* iface = new ScriptedInterface(hardware, type, usb);
        hardware->AddInterface(iface);
        return iface;
    }

    BLEInterface* AddWireless(int type, bool withDriver = true)
    {
        // The static cast is unchecked, so `type` must be one for which CreateInterface builds a
        // BLEInterface. The driver is attached before the manager gets to see the interface.
        auto* iface = static_cast<BLEInterface*>(hardware->CreateInterface(
            static_cast<ZData::InterfaceType::Enum>(type), ZData::InterfaceSubType::None, true));
        if (withDriver)
            iface->SetBLEDriver(std::make_unique<KavriBLEDriver>());
        hardware->AddInterface(iface);
        return iface;
    }

    KavriTest::DeviceSettingsSandbox settings;
    KavriTest::FakeUsbBus bus;
    ManualHardwareClock::State clock;
    ScriptedBLEServices::State ble;
    KavriHardware* hardware = nullptr;
};
} // namespace KavriHardwareTest
