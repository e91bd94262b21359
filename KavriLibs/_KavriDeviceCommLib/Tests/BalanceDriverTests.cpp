/*
 * Tests the balance driver against one simulated balance over three links: a serial
 * pseudo-terminal, the system's BLE stack and the BLE dongle. The fixture builds the link,
 * connects the driver and waits for its first command, so a test begins with one command already
 * heard. Time is a manual clock that the tests move, while blocking driver calls run on background
 * tasks; waits for the other threads to catch up use real time. Parameterized tests repeat on each
 * link, and the remaining fixture tests cover what is particular to BLE.
 */
#include "BLEClock.h"
#include "BLEDScanner.h"
#include "BLEStackBackendFactory.h"
#include "BackgroundTask.h"
#include "BalanceDriver.h"
#include "DeviceSettingsSandbox.h"
#include "DongleSimulator.h"
#include "FakeBLEStack.h"
#include "IBLEScanner.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "PtyPeer.h"
#include "RecordingDriverOwner.h"
#include "SerialPort.h"
#include "SimulatedBalance.h"
#include "SystemBLEDevice.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Polls in real time, apart from the manual clock, and answers false once realMs has passed. The
// condition is tested before the time, so it is tried at least once.
bool BalanceTestWaitFor(const std::function<bool()>& done, int realMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done())
    {
        if (timer.elapsed() > realMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

enum class BalanceLink
{
    Serial,
    Ble,
    Dongle
};

std::string BalanceLinkName(const ::testing::TestParamInfo<BalanceLink>& info)
{
    // Indexed by the enum's value, so the names must keep the order of BalanceLink.
    const char* const names[] = {"Serial", "Ble", "Dongle"};
    return names[int(info.param)];
}

const char kBalanceBleName[] = "OHBT_0123";
const char kBalancePeripheral[] = "balance-peripheral";

// A driver connected to the simulated balance, on a pseudo-terminal, over the system's BLE stack or
// through the BLE dongle.
class BalanceDriverFixture : public ::testing::Test
{
protected:
    explicit BalanceDriverFixture(BalanceLink link) : mLink(link) {}

    void SetUp() override
    {
        // Installed before the driver and the scanners exist, so that they take their time from it
        // from the start.
        BLEClock::Install(mClock);
        if (mLink == BalanceLink::Serial)
        {
            ASSERT_TRUE(mPeer.IsValid());
            // The pseudo-terminal is not among the ports a system normally lists, so its name is
            // added before the port is opened.
            mSettings.SetExtraPortNames({mPeer.PortName()});
            ASSERT_TRUE(mPort.OpenPort(mPeer.PortName()));
            mBalance.ServePty(mPeer);
        }
        else
        {
            // The factory is installed before the scanner is first asked for, so that the scanner
            // gets the fake stack and not the system's.
            BLEStackBackendFactory::Install([this] { return mStack.CreateBackend(); });
            IBLEScanner::GetInstance();
        }
        if (mLink == BalanceLink::Ble)
        {
            mBalance.ServeBLE(mStack, kBalancePeripheral);
            mStack.Advertise(kBalancePeripheral, kBalanceBleName, 0, -60);
        }
        else if (mLink == BalanceLink::Dongle)
        {
            // The dongle stands in for the device folder only in its own runs.
            mDongle = std::make_unique<KavriTest::DongleSimulator>();
            ASSERT_TRUE(mDongle->IsValid());
            ASSERT_TRUE(BLEDScanner::GetInstance()->StartScan());
            const QByteArray address = KavriTest::DongleSimulator::Address(7);
            mBalance.ServeDongle(*mDongle, address);
            mDongle->Advertise(address, kBalanceBleName, -60);
            // The driver looks its device up by name, so the advertisement must have reached the
            // scanner's list before Connect is called.
            ASSERT_TRUE(BalanceTestWaitFor(
                []
                {
                    QVector<BLEDeviceInfo> devices;
                    BLEDScanner::GetInstance()->GetAvailableDevices(devices);
                    return !devices.isEmpty();
                }));
        }
        mDriver = std::make_unique<BalanceDriver>();
        if (mLink == BalanceLink::Serial)
            mDriver->SetSerialPort(&mPort);
        ASSERT_TRUE(Connect(*mDriver, kBalanceBleName));
        // Connecting ends with the start command on its way. Waiting until the balance has heard
        // it lets the tests count on one command at index 0.
        ASSERT_TRUE(BalanceTestWaitFor([this] { return !mBalance.Commands().empty(); }));
    }
    void TearDown() override
    {
        // The driver goes first because it still uses the link. The scanners follow, then the
        // dongle they talk to, and the clock is taken away last.
        mDriver.reset();
        if (mLink != BalanceLink::Serial)
        {
            IBLEScanner::FreeInstance();
            BLEDScanner::FreeInstance();
            BLEStackBackendFactory::Install(nullptr);
        }
        mDongle.reset();
        BLEClock::Install(nullptr);
    }

    // A BLE connect polls on the clock; time moves only once the stack has answered, so the device's
    // discovery never races it.
    bool Connect(BalanceDriver& driver, const QString& name)
    {
        std::atomic<bool> connected{false};
        KavriTest::BackgroundTask task([&] { connected = driver.Connect(name); });
        // Draining the stack in the condition delivers its answers before each step of the clock.
        // The result of Connect counts only if the task has ended.
        const bool ended = mClock->RunUntil(
            [&]
            {
                mStack.Drain();
                return task.Done();
            },
            SystemBLEDevice::kConnectPollMs, 1, KavriTest::ManualClock::Sleeping);
        return ended && connected;
    }

    // The clock stands still in here, so the caller must first move it past the command gap, or
    // the reading would wait for its turn to send.
    QString TakeReading()
    {
        QString reply;
        KavriTest::BackgroundTask task([&] { mDriver->TakeOneReading(reply); });
        BalanceTestWaitFor([&] { return task.Done(); });
        return reply;
    }

    const BalanceLink mLink;
    std::shared_ptr<KavriTest::ManualClock> mClock = std::make_shared<KavriTest::ManualClock>();
    KavriTest::DeviceSettingsSandbox mSettings;
    KavriTest::PtyPeer mPeer;
    // The simulators call into the balance: they go first.
    KavriTest::SimulatedBalance mBalance;
    KavriTest::FakeBLEStack mStack;
    std::unique_ptr<KavriTest::DongleSimulator> mDongle;
    SerialPort mPort;
    std::unique_ptr<BalanceDriver> mDriver;
};

class BalanceDriverTest : public BalanceDriverFixture, public ::testing::WithParamInterface<BalanceLink>
{
protected:
    BalanceDriverTest() : BalanceDriverFixture(GetParam()) {}
};

class BalanceOverBleTest : public BalanceDriverFixture
{
protected:
    BalanceOverBleTest() : BalanceDriverFixture(BalanceLink::Ble) {}
};
} // namespace

TEST(BalanceReading, UnitsBecomeGrams)
{
    // The sign may stand apart from the digits, as in "- 3 g", and spaces around the text are
    // allowed. Two troy ounces give 2 x 31.1034 = 62.2068 g.
    struct Row
    {
        const char* text;
        double grams;
    };
    const Row rows[] = {
        {"12.50 g", 12.5},      {"-1.00 oz", -28.3495}, {"2 ozt", 62.2068}, {"1 lb", 453.5923},
        {"10 dwt", 15.5517384}, {"- 3 g", -3.0},        {"  5 kg ", 5.0},
    };
    for (const Row& row : rows)
    {
        double grams = 0;
        EXPECT_TRUE(BalanceDriver::ParseValue(row.text, grams)) << row.text;
        EXPECT_NEAR(grams, row.grams, 1e-9) << row.text;
    }
    // A unit must be set off by a space, and nan and inf are refused although number parsers
    // commonly accept them. The output starts at 7.0 to show that a refusal leaves it untouched.
    for (const char* unusable : {"12.5g", "", "-", "abc g", "nan g", "inf g"})
    {
        double grams = 7.0;
        EXPECT_FALSE(BalanceDriver::ParseValue(unusable, grams)) << unusable;
        EXPECT_EQ(grams, 7.0) << unusable;
    }
}

TEST_P(BalanceDriverTest, TheLineStartsWithTheStartCommandAndCommandsKeep200MsApart)
{
    using KavriTest::ManualClock;
    const uint64_t start = mClock->NowMs();
    KavriTest::BackgroundTask task(
        [this]
        {
            mDriver->SendCommand("P", nullptr);
            mDriver->SendCommand("P", nullptr);
        });
    for (int command = 1; command <= 2; ++command)
    {
        // The clock may move only once the sending thread is asleep on it; moved earlier, the
        // thread would begin its wait at a later time.
        ASSERT_TRUE(mClock->WaitForWaiters(1, 5000, ManualClock::Sleeping));
        // One millisecond short of the gap the thread must be asleep again with nothing sent; the
        // last millisecond then releases the command.
        mClock->Advance(BalanceDriver::kCommandGapMs - 1);
        ASSERT_TRUE(mClock->WaitForWaiters(1, 5000, ManualClock::Sleeping)) << "still waiting one ms before";
        EXPECT_EQ(mBalance.Commands().size(), size_t(command));
        mClock->Advance(1);
        ASSERT_TRUE(BalanceTestWaitFor([&] { return mBalance.Commands().size() == size_t(command + 1); }));
    }
    const auto heard = mBalance.Commands();
    EXPECT_EQ(heard[0].command, QStringLiteral("0P"));
    EXPECT_EQ(heard[0].atMs, start);
    EXPECT_EQ(heard[1].atMs, start + 200);
    EXPECT_EQ(heard[2].atMs, start + 400);
}

TEST_P(BalanceDriverTest, AReplyLineIsCutTo31CharactersAndLowered)
{
    // Forty characters go in and 31 come out: the ten capitals, lowered, and 21 of the thirty that
    // follow.
    mBalance.QueueReply(QByteArray(10, 'A') + QByteArray(30, 'b'));
    mClock->Advance(BalanceDriver::kCommandGapMs);
    EXPECT_EQ(TakeReading(), QString(10, 'a') + QString(21, 'b'));
}

TEST_P(BalanceDriverTest, EachPeriodGivesOneReadingAtItsDeadlineAndAMissIsNaN)
{
    mBalance.QueueReply("12.50 g");
    mBalance.QueueReply("-1.00 oz");
    mBalance.QueueReply(QByteArray()); // no answer
    mBalance.QueueReply("1 lb");
    mBalance.QueueReply("12.5g");
    KavriTest::LogRecorder log;
    QVector<double> readings;
    auto count = [&]
    {
        // GetSampleData appends to the list it is given, so its size is the number of readings so
        // far.
        mDriver->GetSampleData(readings);
        return readings.size();
    };
    const uint64_t start = mClock->NowMs();
    ASSERT_TRUE(mDriver->StartSampling(2));
    for (int deadline = 1; deadline <= 5; ++deadline)
    {
        mClock->Advance(2000);
        if (deadline == 3)
        {
            // The third command stays unanswered: its reading ends with the reply time-out, which is
            // also the fourth deadline, so the fourth reading follows at once.
            ASSERT_TRUE(BalanceTestWaitFor([this] { return mBalance.Commands().size() == 4; }));
            mClock->Advance(BalanceDriver::kReplyWaitMs);
            // Skips the fourth pass, whose deadline the reply time-out has already reached: the
            // clock went from 6000 to 8000 ms after the start.
            ++deadline;
        }
        ASSERT_TRUE(BalanceTestWaitFor([&] { return count() == deadline; })) << deadline;
    }
    const auto heard = mBalance.Commands();
    ASSERT_EQ(heard.size(), 6u);
    // Index 0 is the start command, so the five readings are commands 1 to 5, at 2000 to 10000 ms.
    // The unanswered one did not shift those after it.
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(heard[i].atMs, start + 2000u * unsigned(i)) << i;
    ASSERT_EQ(readings.size(), 5);
    EXPECT_DOUBLE_EQ(readings[0], 12.5);
    EXPECT_DOUBLE_EQ(readings[1], -28.3495);
    EXPECT_TRUE(std::isnan(readings[2]));
    EXPECT_DOUBLE_EQ(readings[3], 453.5923);
    EXPECT_TRUE(std::isnan(readings[4]));
    EXPECT_TRUE(mDriver->StopSampling());
    // Both kinds of miss are logged: the reply that never came and "12.5g", which cannot be read
    // for want of a space.
    int missed = 0;
    for (const QString& line : log.Lines())
        missed += line.startsWith("Balance reading missed") ? 1 : 0;
    EXPECT_EQ(missed, 2);
}

// The interface polls from a thread of its own into a new list each time, while the driver's thread
// adds readings: each reading is taken once, and no list is shared between the two threads (under
// ThreadSanitizer, `make tsan`, a shared list is reported).
TEST_P(BalanceDriverTest, ReadingsPolledIntoNewListsFromAnotherThreadAreEachTakenOnce)
{
    constexpr int kReadings = 12;
    // The replies run from 1 g to 12 g, so a reading lost, doubled or out of order shows up in the
    // comparison at the end.
    for (int i = 0; i < kReadings; ++i)
        mBalance.QueueReply(QByteArray::number(i + 1) + " g");
    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    // Filled by the poller alone and read here after the poller's block has ended; in between, the
    // atomic count tells how far it has come.
    std::vector<double> taken;
    {
        KavriTest::BackgroundTask poller(
            [&]
            {
                while (!stop)
                {
                    QVector<double> readings;
                    mDriver->GetSampleData(readings);
                    for (double grams : readings)
                        taken.push_back(grams);
                    count = int(taken.size());
                }
            });
        ASSERT_TRUE(mDriver->StartSampling(1));
        for (int deadline = 1; deadline <= kReadings; ++deadline)
        {
            mClock->Advance(1000);
            // Each reading is awaited before the clock moves on, so no deadline passes while an
            // earlier command is still open.
            ASSERT_TRUE(BalanceTestWaitFor([&] { return count >= deadline; })) << deadline;
        }
        // The poller's loop ends on nothing but this flag, so it is set before the block closes
        // and the task goes out of scope.
        stop = true;
    }
    EXPECT_TRUE(mDriver->StopSampling());
    ASSERT_EQ(taken.size(), size_t(kReadings));
    for (int i = 0; i < kReadings; ++i)
        EXPECT_DOUBLE_EQ(taken[size_t(i)], i + 1.0) << i;
}

TEST_P(BalanceDriverTest, ReadOneSampleAnswersFalseAndNaNWithoutAReading)
{
    mBalance.QueueReply("oops");
    mClock->Advance(BalanceDriver::kCommandGapMs);
    // The start values 0 and true are the opposite of what is expected, so the call itself must
    // set both.
    double value = 0;
    bool read = true;
    {
        KavriTest::BackgroundTask task([&] { read = mDriver->ReadOneSample(&value, sizeof value); });
        BalanceTestWaitFor([&] { return task.Done(); });
    }
    EXPECT_FALSE(read);
    EXPECT_TRUE(std::isnan(value));
    // Four bytes cannot hold a double, so the call is refused for the size of its buffer.
    EXPECT_FALSE(mDriver->ReadOneSample(&value, 4));
}

// Runs each TEST_P above once per link, with the link's name at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Links, BalanceDriverTest,
                         ::testing::Values(BalanceLink::Serial, BalanceLink::Ble, BalanceLink::Dongle),
                         BalanceLinkName);

TEST_F(BalanceOverBleTest, TheBalanceIsFoundByNameListenedToAndWrittenWithoutResponse)
{
    const QByteArray characteristic = KavriTest::SimulatedBalance::CharacteristicUuid();
    bool subscribed = false;
    QVector<QByteArray> written;
    // The calls looked at are those the stack recorded while the fixture connected.
    for (const KavriTest::FakeBLEStack::Call& call : mStack.Calls())
    {
        if (call.what == QLatin1String("SetNotifyValue") && call.characteristic == characteristic)
            subscribed = call.value == QByteArray(1, '\1');
        if (call.what == QLatin1String("WriteValue"))
        {
            EXPECT_EQ(call.characteristic, characteristic);
            EXPECT_TRUE(call.text.isEmpty()) << "written with response";
            written.append(call.value);
        }
    }
    EXPECT_TRUE(subscribed);
    // A single write so far: the start command with its line ending.
    EXPECT_EQ(written, QVector<QByteArray>({"0P\r\n"}));

    // Services whose characteristics never come: the connect gives up at its time-out.
    mStack.AddBarePeripheral("mute-peripheral", {KavriTest::SimulatedBalance::ServiceUuid()});
    mStack.Advertise("mute-peripheral", "OHBT_0777", 0, -60);
    KavriTest::LogRecorder log;
    BalanceDriver stranger;
    // This name was never advertised, so the search fails; the next one is found but its connect
    // cannot finish. The two log lines tell these cases apart.
    EXPECT_FALSE(Connect(stranger, "OHBT_9999"));
    EXPECT_TRUE(log.Contains("BalanceDriver failed to find BLE device for OHBT_9999"));
    EXPECT_FALSE(Connect(stranger, "OHBT_0777"));
    EXPECT_TRUE(log.Contains("BalanceDriver failed to connect to OHBT_0777"));
    EXPECT_FALSE(stranger.isRunning());
}

TEST_F(BalanceOverBleTest, ALostLinkReachesTheOwnerAndLaterReadingsAreMissed)
{
    KavriTest::RecordingDriverOwner owner;
    mDriver->SetEventHandler(&owner);
    // Reports the loss straight to the stack's listener, as the system would. The reason 8 must
    // reach the owner unchanged.
    mStack.Listener()->OnDisconnect(kBalancePeripheral, 8);
    EXPECT_EQ(owner.Events(), QStringList({"disconnected 8"}));

    // With the command gap already over, the reading is not held up by it and has to fail because
    // of the link.
    mClock->Advance(BalanceDriver::kCommandGapMs);
    double value = 0;
    EXPECT_FALSE(mDriver->ReadOneSample(&value, sizeof value));
    EXPECT_TRUE(std::isnan(value));
    // The one command is the start command from connecting; nothing more reached the balance after
    // the loss.
    EXPECT_EQ(mBalance.Commands().size(), 1u);
}

TEST_F(BalanceOverBleTest, ItsOwnDisconnectIsNotReportedBackToTheOwner)
{
    KavriTest::RecordingDriverOwner owner;
    mDriver->SetEventHandler(&owner);
    EXPECT_TRUE(mDriver->Disconnect());
    // Delivers what the stack still has queued, so a disconnect that came back late would be in
    // the owner's events by the check below.
    mStack.Drain();
    EXPECT_EQ(mStack.CountOf("CancelConnection"), 1);
    EXPECT_EQ(owner.Events(), QStringList());
}
