#pragma once
#include "BLEClock.h"
#include "BLEDScanner.h"
#include "BLEStackBackendFactory.h"
#include "BackgroundTask.h"
#include "FakeBLEStack.h"
#include "HardwareTestSupport.h"
#include "IBLEScanner.h"
#include "ManualClock.h"
#include "SensorOnCable.h"
#include "SimulatedBLESensor.h"
#include "SourcePath.h"
#include <QFile>
#include <functional>
#include <memory>

namespace KavriHardwareTest
{
// The sensor, presented as that type, plugged in on its cable and not linked over the air: the
// manager takes a cable device only then.
inline std::shared_ptr<KavriTest::FakeUsbDevice> PlugOnCable(KavriTest::FakeUsbBus& bus,
                                                             KavriTest::SimulatedBLESensor& sensor, int type)
{
    sensor.PresentAs(type);
    std::shared_ptr<KavriTest::FakeUsbDevice> cable = bus.Plug(kMakerVendor, type);
    KavriTest::ConnectSensorToCable(*cable, sensor);
    sensor.SetScript(
        [](const KavriTest::SimulatedBLESensor::Command& command)
            -> std::optional<KavriTest::SimulatedBLESensor::Reply>
        {
            if (command.code != KavriBLEDriver::GetBleConnectionInfoCmd)
                return std::nullopt;
            KavriTest::SimulatedBLESensor::Reply reply;
            reply.payload = QByteArray::fromHex("00000000");
            return reply;
        });
    return cable;
}

// A BLEInterface of a given type on the real hardware manager, the simulated sensor behind the
// system's Bluetooth stack (over the air) or on its cable. Driver waits run on a manual clock that
// moves only once the stack has delivered what it holds, so every call that talks to the device
// goes through Run.
class BLEInterfaceFixture : public HardwareFixture
{
protected:
    static constexpr const char* kPeripheral = "p1";
    static constexpr const char* kShortName = "Motion 222-333";
    static constexpr const char* kLongName = "Wireless Motion 222-333";

    void SetUp() override
    {
        HardwareFixture::SetUp();
        QFile catalogue(KavriTest::SourcePath("Resources/Sensors/datasheets.xml"));
        ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(catalogue.readAll()));
        DatasheetManager::instance()->SetDocument(doc);
        DatasheetManager::instance()->SummarizeSensors();
        BLEClock::Install(bleClock);
        bleClock->AddPeer([this] { return stack.HasDelivered(); });
        bleClock->AddPeer([this] { return !cable || cable->HasDeliveredBulkIn(); });
        IBLEScanner::FreeInstance();
        BLEStackBackendFactory::Install([this] { return stack.CreateBackend(); });
        IBLEScanner::GetInstance();
        sensor->SetDeviceName(kShortName, kLongName);
    }
    void TearDown() override
    {
        // An interface the test took out of the manager's list is the test's to delete; one that took
        // itself out is the manager's.
        if (iface != nullptr && hardware != nullptr && !hardware->GetInterfaces().contains(iface) &&
            !hardware->IsInterfaceAwaitingDeletion(iface))
            Run([this] { delete iface; });
        iface = nullptr;
        // The manager is deleted on the work thread, where the toolkit cannot unregister this thread's
        // timers: left running, they would fire into freed timers in a later test.
        hardware->GetConnectionTimer()->Stop();
        hardware->GetDataTimer()->Stop();
        Run([] { KavriHardware::Stop(); });
        hardware = nullptr;
        IBLEScanner::FreeInstance();
        BLEDScanner::FreeInstance();
        BLEStackBackendFactory::Install(nullptr);
        BLEClock::Install(nullptr);
        HardwareFixture::TearDown();
    }

    // The interface of that type on the manager, not yet connected; the sensor advertises.
    BLEInterface* AddInterface(int type,
                               ZData::InterfaceSubType::Enum subType = ZData::InterfaceSubType::None)
    {
        sensor->PresentAs(type);
        stack.AddPeripheral(kPeripheral, sensor);
        stack.Advertise(kPeripheral, QStringLiteral("%1>%2").arg(kShortName).arg(TypeCode(type)), 0, -60);
        iface = static_cast<BLEInterface*>(
            hardware->CreateInterface(static_cast<ZData::InterfaceType::Enum>(type), subType, true));
        hardware->AddInterface(iface);
        iface->SetPeerAddress(kPeripheral);
        return iface;
    }
    // Connected by name over the air and polled once; null when the connect failed.
    BLEInterface* ConnectOverAir(int type,
                                 ZData::InterfaceSubType::Enum subType = ZData::InterfaceSubType::None)
    {
        AddInterface(type, subType);
        bool connected = false;
        Run([&] { connected = iface->ConnectToHardware(kShortName); });
        if (!connected)
            return nullptr;
        Poll();
        return iface;
    }
    // Plugged in on its cable, taken by the manager and polled once; null when no interface came.
    BLEInterface* ConnectOnCable(int type)
    {
        cable = PlugOnCable(bus, *sensor, type);
        Run([this] { Rescan(); });
        iface = nullptr;
        for (Vorlan::IInterface* candidate : hardware->GetInterfaces())
            if (auto* wireless = dynamic_cast<BLEInterface*>(candidate))
                iface = wireless;
        if (iface == nullptr)
            return nullptr;
        Poll();
        return iface;
    }

    // The interface's own connection poll.
    void Poll()
    {
        Run([this] { iface->PollForConnections(); });
    }
    // Runs work on a thread of its own while the clock runs; false when it did not finish. The clock
    // moves only once the stack and the cable have delivered what they hold, so a loaded machine
    // cannot time out a command whose answer is on its way.
    bool Run(const std::function<void()>& work)
    {
        KavriTest::BackgroundTask task(work);
        const bool done = bleClock->RunUntil([&] { return task.Done(); }, cable ? 2 : 20);
        stack.Drain();
        EXPECT_TRUE(done);
        return done;
    }

    static QChar TypeCode(int type)
    {
        const int v = type - ZData::InterfaceType::WirelessRangeFirst;
        if (v < 10)
            return QChar('0' + v);
        if (v < 36)
            return QChar('A' + v - 10);
        return QChar('a' + v - 36);
    }

    std::shared_ptr<KavriTest::ManualClock> bleClock = std::make_shared<KavriTest::ManualClock>();
    KavriTest::FakeBLEStack stack;
    std::shared_ptr<KavriTest::SimulatedBLESensor> sensor = std::make_shared<KavriTest::SimulatedBLESensor>();
    std::shared_ptr<KavriTest::FakeUsbDevice> cable;
    BLEInterface* iface = nullptr;
};
} // namespace KavriHardwareTest
