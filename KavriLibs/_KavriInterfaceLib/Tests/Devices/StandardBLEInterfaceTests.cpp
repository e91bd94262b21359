/*
 * Tests drive a heart-rate interface, created by the hardware manager, against a simulated strap
 * on a fake Bluetooth stack. A beat is delivered when the stack is drained, becomes the
 * interface's latest value, is copied into a queue by a sample thread and reaches the sensor's
 * measurement when data is polled. The connect and the sample thread wait on a manual clock, so a
 * test moves time itself, after making sure that the other thread is waiting. A run needs a
 * connect, a poll for connections, a sample period, the pre-start and the start, in that order.
 */
#include "BLEClock.h"
#include "BLEDScanner.h"
#include "BLEStackBackendFactory.h"
#include "BackgroundTask.h"
#include "DongleSimulator.h"
#include "ErrorEventArgs.h"
#include "EventPump.h"
#include "FakeBLEStack.h"
#include "IBLEDevice.h"
#include "IBLEScanner.h"
#include "InterfaceEventArgs.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "SensorEventArgs.h"
#include "SensorTestSupport.h"
#include "SimulatedHeartRateSensor.h"
#include "StandardBLEInterface.h"
#include "SystemBLEDevice.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace
{
using KavriTest::ManualClock;
using KavriTest::SimulatedHeartRateSensor;

// CreateInterface takes an enum, so this number is cast at the call. SetUp then casts the result
// to StandardBLEInterface without a type check, so the number and that class must stay in step.
constexpr int kHeartRateInterfaceType = 24;
constexpr int kHeartRateSensorID = 2060;
const char kStrapPeripheral[] = "strap-peripheral";
// An upper limit for the waits, not a delay: the helpers return as soon as their condition holds.
constexpr int kHeartRateWaitMs = 5000;

// Errors and connection events are kept in separate lists, so that a test can compare the whole
// ordered list of events and still prove on its own that an error came exactly once.
struct HeartRateEventLog : ZEventHandlerHost
{
    std::vector<int> errors;
    QStringList events;
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { errors.push_back(args.GetErrorCode()); }
    void OnInterfaceConnected(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs&)
    {
        events << "interface connected";
    }
    void OnInterfaceDisconnected(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs&)
    {
        events << "interface disconnected";
    }
    void OnSensorConnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { events << "sensor connected"; }
    void OnSensorDisconnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { events << "sensor disconnected"; }
};

// The manager with the shipped catalogue, a heart-rate strap advertising on the system's stack, and a
// heart-rate interface of the manager; the sample thread and the stack's waits run on a manual clock.
class HeartRateInterfaceTest : public KavriSensorTest::SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
        // The clock and the backend factory go in before the first GetInstance call, so that the
        // scanner meets the fake stack and the manual clock from the moment it is created.
        BLEClock::Install(mClock);
        mClock->AddPeer([this] { return mStack.HasDelivered(); });
        BLEStackBackendFactory::Install([this] { return mStack.CreateBackend(); });
        IBLEScanner::GetInstance();
        mStrap.ServeBLE(mStack, kStrapPeripheral);
        // The strap is advertised and the stack drained here, so a test can connect by name
        // without scanning first.
        mStack.Advertise(kStrapPeripheral, SimulatedHeartRateSensor::kAdvertisedName, 0, -60);
        mStack.Drain();
        // The delegates are in place before the interface is created, so its first events are
        // recorded too.
        hardware->Error.AddDelegate(MakeDelegate(&mLog, &HeartRateEventLog::OnError));
        hardware->InterfaceConnected.AddDelegate(
            MakeDelegate(&mLog, &HeartRateEventLog::OnInterfaceConnected));
        hardware->InterfaceDisconnected.AddDelegate(
            MakeDelegate(&mLog, &HeartRateEventLog::OnInterfaceDisconnected));
        hardware->SensorConnected.AddDelegate(MakeDelegate(&mLog, &HeartRateEventLog::OnSensorConnected));
        hardware->SensorDisconnected.AddDelegate(
            MakeDelegate(&mLog, &HeartRateEventLog::OnSensorDisconnected));
        mIface = static_cast<StandardBLEInterface*>(
            hardware->CreateInterface(static_cast<ZData::InterfaceType::Enum>(kHeartRateInterfaceType),
                                      ZData::InterfaceSubType::None, true));
        ASSERT_NE(mIface, nullptr);
        hardware->AddInterface(mIface);
    }
    void TearDown() override
    {
        // The manager deletes the interface, which lets go of its device before the scanners go.
        SensorFixture::TearDown();
        IBLEScanner::FreeInstance();
        BLEDScanner::FreeInstance();
        // The installed lambda captures the fixture, so it has to be taken out before the fixture
        // is destroyed.
        BLEStackBackendFactory::Install(nullptr);
        // The dongle goes only after the scanners have been freed, since the dongle scanner works
        // through it.
        mDongle.reset();
        BLEClock::Install(nullptr);
    }

    // A connect polls on the clock: time moves only once the stack has answered.
    bool Connect(const QString& name)
    {
        // Written on the task's thread and read on this one, hence atomic. It is declared before
        // the task so that it outlives the task object.
        std::atomic<bool> connected{false};
        KavriTest::BackgroundTask task([&] { connected = mIface->ConnectToHardware(name); });
        // ConnectToHardware blocks on the manual clock, so it runs in the background while this
        // thread steps the time by the connect's own poll interval.
        const bool ended = mClock->RunUntil([&] { return task.Done(); }, SystemBLEDevice::kConnectPollMs, 1,
                                            ManualClock::Sleeping);
        // A connect that does not end within RunUntil counts as a failure, just like one that ends
        // without a connection.
        return ended && connected;
    }
    bool ConnectStrap()
    {
        if (!Connect(SimulatedHeartRateSensor::kAdvertisedName))
            return false;
        // The connect alone is not enough for the tests: the sensor is looked for only after a
        // connection poll, which also comes before the connection events are checked.
        mIface->PollForConnections();
        return Sensor() != nullptr;
    }
    KavriSensor* Sensor() const
    {
        // Null has two causes: the interface has no channel, or its first channel holds no sensor
        // yet.
        return mIface->GetChannels().empty() ? nullptr : mIface->GetChannels().front()->GetKavriSensor();
    }
    bool BeatReaches(int bpm, bool wide = false)
    {
        // Passing a rate equal to the latest value proves nothing, because the condition already
        // holds before the packet arrives. The tests pass wide for 300, which does not fit into
        // one byte.
        mStrap.Beat(bpm, wide);
        mStack.Drain();
        return KavriTest::PumpUntil([&] { return mIface->GetLatestValue() == bpm; }, kHeartRateWaitMs);
    }
    // Connected, the strap at 72, and a run started at the period.
    void StartRun(double periodSeconds)
    {
        // These assertions leave only this helper, not the test, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. The beat comes before the start because the first sample is
        // taken at once and would otherwise have no 72 to take.
        ASSERT_TRUE(ConnectStrap());
        ASSERT_TRUE(BeatReaches(72));
        Sensor()->SetStoredSamplePeriods(periodSeconds);
        ASSERT_TRUE(mIface->PreStartSampling());
        ASSERT_TRUE(mIface->StartSampling(0));
    }
    bool QueueReaches(size_t count)
    {
        // The size must match exactly. A queue that has already grown past the count never
        // satisfies this and fails when the limit runs out.
        return KavriTest::PumpUntil([&] { return mIface->GetQueuedValues().size() == count; },
                                    kHeartRateWaitMs);
    }
    // Time may be moved only while the sample thread is waiting on the clock; otherwise the step
    // could pass before the thread has set its next due time.
    bool ThreadWaits() { return mClock->WaitForWaiters(1); }
    void DropStrap()
    {
        // The state changes before the listener is told, so that a handler asking for the state
        // gets an answer that agrees with the event.
        mStack.SetPeripheralState(kStrapPeripheral, IBLEStackBackend::Disconnected);
        mStack.Listener()->OnDisconnect(kStrapPeripheral, 8);
    }

    std::shared_ptr<ManualClock> mClock = std::make_shared<ManualClock>();
    // The simulators call into the strap: they go first.
    SimulatedHeartRateSensor mStrap;
    KavriTest::FakeBLEStack mStack;
    std::unique_ptr<KavriTest::DongleSimulator> mDongle;
    HeartRateEventLog mLog;
    // Not owned here: the manager deletes it in TearDown, so nothing may use the pointer after
    // that.
    StandardBLEInterface* mIface = nullptr;
};
} // namespace

// Bit 0 of the flags byte picks the width. 0x11 has it set, so 2C 01 is read low byte first as
// 0x012C, which is 300; 0x00 has it clear, so byte one alone counts.
TEST(HeartRateMeasurement, ValueIsByteOneOrTheLittleEndianWordAfterTheFlags)
{
    struct Row
    {
        const char* name;
        QByteArray bytes;
        bool carries;
        int value;
    };
    const Row rows[] = {
        {"16-bit", QByteArray::fromHex("014800"), true, 72},
        {"8-bit", QByteArray::fromHex("0048"), true, 72},
        {"16-bit high byte", QByteArray::fromHex("112C01"), true, 300},
        {"8-bit ignores a third byte", QByteArray::fromHex("0048FF"), true, 72},
        {"flags only", QByteArray::fromHex("00"), false, 0},
        {"16-bit cut short", QByteArray::fromHex("0148"), false, 0},
        {"empty", QByteArray(), false, 0},
    };
    for (const Row& row : rows)
    {
        // The output is checked only for packets that carry a value, so the test leaves open what
        // the parser does with it on failure.
        int value = -1;
        EXPECT_EQ(StandardBLEInterface::ParseMeasurement(
                      reinterpret_cast<const unsigned char*>(row.bytes.constData()), row.bytes.size(), value),
                  row.carries)
            << row.name;
        if (row.carries)
        {
            EXPECT_EQ(value, row.value) << row.name;
        }
    }
}

// The fraction is cut off and only the low 16 bits survive: 300.9 becomes 300, or 0x012C, stored
// as 2C 01, while 65608 is 0x10048 and wraps to 48 00, the same record as 72.
TEST(HeartRateRecord, ValueTruncatedTo16BitsLittleEndian)
{
    struct Row
    {
        double value;
        unsigned char low;
        unsigned char high;
    };
    const Row rows[] = {
        {72.0, 0x48, 0x00}, {300.9, 0x2C, 0x01}, {65535.0, 0xFF, 0xFF}, {65536.0 + 72.0, 0x48, 0x00}};
    for (const Row& row : rows)
    {
        unsigned char record[StandardBLEInterface::kRecordSize] = {};
        StandardBLEInterface::MakeRecord(row.value, record);
        EXPECT_EQ(record[0], row.low) << row.value;
        EXPECT_EQ(record[1], row.high) << row.value;
    }
}

TEST_F(HeartRateInterfaceTest, OnlyNonZeroValuesOfTheMeasurementCharacteristicAreKept)
{
    // Packets are handed straight to the receive method, so neither a connection nor the stack is
    // needed.
    auto receive = [this](int characteristic, const QByteArray& bytes)
    { mIface->OnRecvData(characteristic, bytes.constData(), bytes.size()); };
    receive(IBLEDevice::kHeartRateMeasurement, QByteArray::fromHex("014800"));
    EXPECT_EQ(mIface->GetLatestValue(), 72.0);
    receive(IBLEDevice::kHeartRateMeasurement, QByteArray::fromHex("0000"));
    receive(IBLEDevice::kHeartRateMeasurement, QByteArray::fromHex("01"));
    EXPECT_EQ(mIface->GetLatestValue(), 72.0) << "a zero or a short packet carries no value";
    receive(0x382A, QByteArray::fromHex("0050"));
    EXPECT_EQ(mIface->GetLatestValue(), 72.0) << "another characteristic of the peer";
    // These are the bytes that were just ignored under the other number, so the characteristic
    // alone decides whether they count.
    receive(IBLEDevice::kHeartRateMeasurement, QByteArray::fromHex("0050"));
    EXPECT_EQ(mIface->GetLatestValue(), 80.0);
}

TEST_F(HeartRateInterfaceTest, PeriodsAreWholeMicrosecondsOfAtLeastOneSecond)
{
    ASSERT_TRUE(ConnectStrap());
    struct Row
    {
        double requested;
        double valid;
    };
    // Requests below one second are raised to it, and a part of a microsecond is dropped:
    // 2.0000005 s is 2000000.5 microseconds and comes back as 2.0.
    const Row rows[] = {{0.5, 1.0}, {2.0000004, 2.0}, {2.0000005, 2.0}, {3.25, 3.25}, {60.0, 60.0}};
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(mIface->ValidateSamplePeriod(Sensor(), row.requested, false), row.valid)
            << row.requested;
    // This sensor was built but never added to the interface; zero is the answer for a sensor the
    // interface does not hold.
    auto stranger = Build(kHeartRateSensorID);
    EXPECT_EQ(mIface->ValidateSamplePeriod(stranger.get(), 2.0, false), 0.0);
}

TEST_F(HeartRateInterfaceTest, ConnectingByNameListensToTheMeasurementAndAddsTheCatalogueSensorOnce)
{
    KavriTest::LogRecorder log;
    // No peer advertises this name. The event list is not cleared afterwards, so the exact
    // comparison below also proves that the failed attempt raised nothing.
    EXPECT_FALSE(Connect("nobody"));
    EXPECT_TRUE(log.Contains("StandardBLEInterface failed to find BLE device for nobody"));
    EXPECT_FALSE(mIface->IsConnectedToHardware());

    ASSERT_TRUE(ConnectStrap());
    EXPECT_TRUE(log.Contains(QStringLiteral("StandardBLEInterface successfully connected to ") +
                             SimulatedHeartRateSensor::kAdvertisedName));
    EXPECT_TRUE(mIface->IsConnectedToHardware());
    EXPECT_EQ(mIface->GetSerialPortName(), QString(SimulatedHeartRateSensor::kAdvertisedName));
    EXPECT_EQ(mIface->GetPeerAddress(), QString(kStrapPeripheral));
    EXPECT_EQ(Sensor()->GetSensorID(), kHeartRateSensorID);
    EXPECT_EQ(mLog.events, QStringList({"interface connected", "sensor connected"}));
    QVector<QByteArray> subscribed;
    // The stack records its calls. Collecting each SetNotifyValue shows that the measurement is
    // subscribed exactly once and nothing else is.
    for (const KavriTest::FakeBLEStack::Call& call : mStack.Calls())
        if (call.what == QLatin1String("SetNotifyValue"))
            subscribed.append(call.characteristic);
    EXPECT_EQ(subscribed, QVector<QByteArray>({SimulatedHeartRateSensor::MeasurementUuid()}));

    mIface->PollForConnections();
    EXPECT_EQ(mLog.events.size(), 2) << "the connect is raised once";
    EXPECT_TRUE(BeatReaches(72));
    EXPECT_TRUE(BeatReaches(300, true));
    EXPECT_EQ(mIface->GetBatteryPercent(nullptr, nullptr), 0);
    EXPECT_FALSE(mIface->GetIsBatteryLow());
    EXPECT_EQ(mIface->GetErrorCode(), 0);
}

// With a period of 2000 ms the values are due at 0, 2000, 4000, 6000 and 8000 ms. Each due time is
// the previous due time plus one period, not the wake-up time plus one period, so a late thread
// does not shift the schedule.
TEST_F(HeartRateInterfaceTest, DueTimesAdvanceByExactlyOnePeriodHoweverLateTheWakeUp)
{
    ASSERT_NO_FATAL_FAILURE(StartRun(2.0));
    EXPECT_TRUE(mIface->IsSampling());
    ASSERT_TRUE(QueueReaches(1)) << "the first value is taken at the start";
    ASSERT_TRUE(ThreadWaits());
    mClock->Advance(1999);
    ASSERT_TRUE(ThreadWaits());
    EXPECT_EQ(mIface->GetQueuedValues().size(), 1u);
    // The rate changes at 1999 ms, one millisecond before the second value is due, so that value
    // is already 80.
    ASSERT_TRUE(BeatReaches(80));
    mClock->Advance(1);
    ASSERT_TRUE(QueueReaches(2));
    // Woken 2.5 periods late: the two values due meanwhile are taken at once ...
    ASSERT_TRUE(ThreadWaits());
    // This takes the clock from 2000 to 6500 ms, past the due times 4000 and 6000. The next one is
    // 8000, so 1499 ms more must add nothing and the last millisecond must add a value.
    mClock->Advance(4500);
    ASSERT_TRUE(QueueReaches(4));
    // ... and the next is due on the old schedule, half a period on.
    ASSERT_TRUE(ThreadWaits());
    mClock->Advance(1499);
    ASSERT_TRUE(ThreadWaits());
    EXPECT_EQ(mIface->GetQueuedValues().size(), 4u);
    mClock->Advance(1);
    ASSERT_TRUE(QueueReaches(5));
    EXPECT_EQ(mIface->GetQueuedValues(), std::vector<double>({72, 80, 80, 80, 80}));
    EXPECT_TRUE(mIface->StopSampling());
    EXPECT_FALSE(mIface->IsSampling());
}

// The queue holds 72, 300, 300 after samples at 0, 1000 and 2000 ms. The poll passes on all but
// the last, so the measurement gets 72 and 300 and one 300 stays behind.
TEST_F(HeartRateInterfaceTest, TheDataPollHandsOnTwoByteRecordsAndKeepsTheNewestValue)
{
    ASSERT_NO_FATAL_FAILURE(StartRun(1.0));
    KavriMeasurement* rate = Sensor()->FindMeasurement(0);
    ASSERT_NE(rate, nullptr);
    // The recorder is attached before the first poll, so the empty result there means that nothing
    // was handed on, not that it was missed.
    KavriSensorTest::StreamRecorder stream(rate);
    ASSERT_TRUE(QueueReaches(1));
    mIface->PollForData();
    EXPECT_TRUE(stream.points.empty()) << "the only value stays queued";
    ASSERT_TRUE(BeatReaches(300, true));
    ASSERT_TRUE(ThreadWaits());
    mClock->Advance(2000);
    ASSERT_TRUE(QueueReaches(3));
    mIface->PollForData();
    EXPECT_EQ(stream.Values(), std::vector<double>({72, 300}));
    EXPECT_EQ(mIface->GetQueuedValues(), std::vector<double>({300}));
    EXPECT_TRUE(mIface->StopSampling());
}

TEST_F(HeartRateInterfaceTest, ASwitchedOffSensorGivesNoPeriodAndQueuesNothing)
{
    ASSERT_TRUE(ConnectStrap());
    ASSERT_TRUE(BeatReaches(72));
    Sensor()->SetSensorEnabled(false);
    ASSERT_TRUE(mIface->PreStartSampling());
    ASSERT_TRUE(mIface->StartSampling(0));
    // The thread is up and waiting although no sensor gives it a period; not even the usual first
    // value is queued.
    ASSERT_TRUE(ThreadWaits());
    mClock->Advance(10000);
    ASSERT_TRUE(ThreadWaits());
    EXPECT_TRUE(mIface->GetQueuedValues().empty());
    EXPECT_TRUE(mIface->StopSampling());
}

// Stopping and clearing are separate steps: StopSampling keeps the two values so that a last poll
// can still fetch them, and PreStartSampling is what empties the queue. The new run then starts
// with the current rate, 90.
TEST_F(HeartRateInterfaceTest, ANewRunDropsTheEarlierRunsValues)
{
    ASSERT_NO_FATAL_FAILURE(StartRun(1.0));
    ASSERT_TRUE(ThreadWaits());
    mClock->Advance(1000);
    ASSERT_TRUE(QueueReaches(2));
    ASSERT_TRUE(mIface->StopSampling());
    EXPECT_EQ(mIface->GetQueuedValues().size(), 2u) << "a stop leaves the queue for the last poll";
    ASSERT_TRUE(BeatReaches(90));
    ASSERT_TRUE(mIface->PreStartSampling());
    EXPECT_TRUE(mIface->GetQueuedValues().empty());
    ASSERT_TRUE(mIface->StartSampling(0));
    ASSERT_TRUE(QueueReaches(1));
    EXPECT_EQ(mIface->GetQueuedValues(), std::vector<double>({90}));
    EXPECT_TRUE(mIface->StopSampling());
}

TEST_F(HeartRateInterfaceTest, ALostStrapRaisesErrorTwoOnceAndTheDisconnectionEvents)
{
    ASSERT_NO_FATAL_FAILURE(StartRun(1.0));
    // Only the connection events are cleared, so the error list compared below covers the connect
    // as well.
    mLog.events.clear();
    DropStrap();
    mStack.Drain();
    // The loss is noticed while events are being pumped, not inside DropStrap, so the test has to
    // wait for it.
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return !mIface->IsConnectedToHardware(); }));
    // Two polls on purpose: the second one must not report the same loss again.
    mIface->PollForData();
    mIface->PollForData();
    EXPECT_EQ(mLog.errors, std::vector<int>({StandardBLEInterface::kDeviceLostError}));
    // The thread keeps sampling the last value until the run stops.
    ASSERT_TRUE(ThreadWaits());
    mClock->Advance(1000);
    ASSERT_TRUE(QueueReaches(2));
    EXPECT_TRUE(mIface->StopSampling());

    // The disconnection events are expected after this poll, in the same order as the connection
    // events: interface first, then sensor.
    mIface->PollForConnections();
    EXPECT_EQ(mLog.events, QStringList({"interface disconnected", "sensor disconnected"}));
    EXPECT_TRUE(mIface->KeepDisconnectedInterface());
    QVector<BLEDeviceInfo> listed;
    IBLEScanner::GetInstance()->GetAvailableDevices(listed);
    EXPECT_TRUE(listed.isEmpty()) << "the lost device is dropped from the scanner's list";
}

TEST_F(HeartRateInterfaceTest, ReconnectionTakesOnlyTheRememberedPeer)
{
    ASSERT_TRUE(ConnectStrap());
    DropStrap();
    mStack.Drain();
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return !mIface->IsConnectedToHardware(); }));
    mIface->PollForConnections();

    // Another strap of the same name advertises: the connection poll does not take it.
    SimulatedHeartRateSensor impostor;
    // Only the peripheral differs from the fixture's strap; the name is the same, so a match by
    // name alone would connect here.
    impostor.ServeBLE(mStack, "impostor-peripheral");
    mStack.Advertise("impostor-peripheral", SimulatedHeartRateSensor::kAdvertisedName, 0, -60);
    mStack.Drain();
    // The reconnect interval is measured on the fixture's tick counter, not on the manual clock.
    // One tick past the interval makes the poll due, so a poll that does nothing has a reason
    // other than being early.
    clock.ticks += StandardBLEInterface::kReconnectIntervalMs + 1;
    mIface->PollForConnections();
    EXPECT_FALSE(mIface->IsConnectedToHardware());
    // The one connect is the first, successful one: no attempt on the other strap was even
    // started.
    EXPECT_EQ(mStack.CountOf("Connect"), 1);

    // The remembered strap is back.
    mStack.Advertise(kStrapPeripheral, SimulatedHeartRateSensor::kAdvertisedName, 0, -60);
    // The lost strap was dropped from the scanner's list, so it has to advertise again before a
    // poll can find it.
    mStack.Drain();
    clock.ticks += StandardBLEInterface::kReconnectIntervalMs + 1;
    std::atomic<bool> polled{false};
    {
        // This poll reconnects, and a connect waits on the manual clock, so it runs in the
        // background while this thread moves the time.
        KavriTest::BackgroundTask task(
            [&]
            {
                mIface->PollForConnections();
                polled = true;
            });
        ASSERT_TRUE(mClock->RunUntil([&] { return polled.load(); }, SystemBLEDevice::kConnectPollMs, 1,
                                     ManualClock::Sleeping));
    }
    EXPECT_TRUE(mIface->IsConnectedToHardware());
    EXPECT_EQ(mIface->GetPeerAddress(), QString(kStrapPeripheral));
    EXPECT_TRUE(BeatReaches(75));
}

TEST_F(HeartRateInterfaceTest, AnEmptyNameDisconnectsAndStopsReconnecting)
{
    ASSERT_TRUE(ConnectStrap());
    mLog.events.clear();
    // False is the normal result here: an empty name asks for a disconnect, and the interface is
    // not connected afterwards.
    EXPECT_FALSE(mIface->ConnectToHardware(QString()));
    EXPECT_FALSE(mIface->IsConnectedToHardware());
    mIface->PollForConnections();
    EXPECT_EQ(mLog.events, QStringList({"interface disconnected", "sensor disconnected"}));
    clock.ticks += StandardBLEInterface::kReconnectIntervalMs + 1;
    // The count is taken before a poll that is past the interval, so a reconnect attempt would
    // show up as one more call.
    const int connects = mStack.CountOf("Connect");
    mIface->PollForConnections();
    EXPECT_EQ(mStack.CountOf("Connect"), connects);
    // The beat is sent without BeatReaches, which would wait out its whole limit for a value that
    // must not come.
    mStrap.Beat(99);
    mStack.Drain();
    EXPECT_NE(mIface->GetLatestValue(), 99.0) << "no longer listening";
}

TEST_F(HeartRateInterfaceTest, TheStrapBehindTheDongleNotifiesTheSame)
{
    mDongle = std::make_unique<KavriTest::DongleSimulator>();
    ASSERT_TRUE(mDongle->IsValid());
    ASSERT_TRUE(BLEDScanner::GetInstance()->StartScan());
    SimulatedHeartRateSensor strap;
    const QByteArray address = KavriTest::DongleSimulator::Address(9);
    strap.ServeDongle(*mDongle, address);
    // The fixture's strap already advertises the plain name on the system's stack, so the suffix
    // makes sure that the connect finds the one behind the dongle.
    const QString name = QString(SimulatedHeartRateSensor::kAdvertisedName) + QStringLiteral(" 2");
    mDongle->Advertise(address, name, -60);
    // The connect looks the device up by name, so it must wait until the dongle scanner has listed
    // it.
    ASSERT_TRUE(KavriTest::PumpUntil(
        []
        {
            QVector<BLEDeviceInfo> devices;
            BLEDScanner::GetInstance()->GetAvailableDevices(devices);
            return !devices.isEmpty();
        }));
    ASSERT_TRUE(Connect(name));
    mIface->PollForConnections();
    strap.Beat(72, true);
    EXPECT_TRUE(KavriTest::PumpUntil([this] { return mIface->GetLatestValue() == 72.0; }));
    // The connection is ended while the local strap, which answers for the dongle's device, still
    // exists.
    mIface->ConnectToHardware(QString());
}
