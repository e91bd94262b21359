/*
 * Feeds timed gate events to a DigitalEventDetector and checks which of them complete a result,
 * with what time and value. The detector is set up by a short text of letters, each followed by a
 * digit: some letters add a test that an event must match, others set options. Once its channel
 * numbers are bound to channels, TestEvent takes the events one by one and returns true when the
 * sequence is complete, and time and value are then read from the detector. A table covers the
 * sequences; two further tests cover text parsing and channel binding.
 */
#include "DigitalEventDetector.h"
#include "HardwareTestSupport.h"
#include "KavriMeasurement.h"
#include "KavriSensor.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace
{
constexpr int kNoGate = -1;
// An event kind that the B and U tests must pass over without losing their place.
constexpr int kOtherKind = 7;

struct DetectorEvent
{
    int gate; // index of the test's gate channel, kNoGate for none
    int kind;
    double time;
    int value;
};

struct DetectorResult
{
    // Read from GetEventTime, which need not be the time of the completing event: with T2 it is
    // the midpoint of the pair.
    double time;
    double value;
};

// One row of the table: the events go in from first to last, and the results must come out in the
// listed order with none left over. An empty list means that TestEvent must never return true.
struct DetectorCase
{
    const char* name;
    const char* text;
    bool bindGates; // channel numbers 0 and 1 bound to gates with IDs 0 and 1
    std::vector<DetectorEvent> events;
    std::vector<DetectorResult> results;
};

constexpr int B = DigitalEventRecord::Blocked;
constexpr int U = DigitalEventRecord::Unblocked;
constexpr int V = DigitalEventRecord::ValueEvent;

// Evenly spaced events of one kind make chaining visible. For times 1 to 4, "B0B0" pairs 1-2 and
// 3-4 and reports at 2 and 4; with K1 the end of one pair starts the next, so it reports at 2, 3
// and 4.
std::vector<DetectorEvent> BlockedOnGate0(std::initializer_list<double> times)
{
    std::vector<DetectorEvent> events;
    for (double t : times)
        events.push_back({0, B, t, 0});
    return events;
}

// By default the value is the time from the first to the last event of the sequence. In "B0B1" the
// gate 1 event at 1 is ignored, gate 0 starts at 2, its repeat at 3 does not move the start, and
// gate 1 ends at 4 with the value 2. With Q1 the same events bind the first test to gate 1, which
// reported first, so results come at 2 and 5. In the A2 row with Y3 the value is a count that goes
// 1, 2 and then starts at 1 again.
const DetectorCase kDetectorCases[] = {
    {"BlockedThenUnblockedGivesTheDelta", "B0U0", true, {{0, B, 1.00, 0}, {0, U, 1.25, 0}}, {{1.25, 0.25}}},
    {"LowerCaseLettersWork", "b0u0", true, {{0, B, 1.00, 0}, {0, U, 1.25, 0}}, {{1.25, 0.25}}},
    {"ChainedSequencesShareTheirEvent",
     "B0B0K1",
     true,
     BlockedOnGate0({1, 2, 3, 4}),
     {{2, 1}, {3, 1}, {4, 1}}},
    {"UnchainedSequencesStartAfresh", "B0B0", true, BlockedOnGate0({1, 2, 3, 4}), {{2, 1}, {4, 1}}},
    {"EndTimeValue", "B0B1Y1", true, {{0, B, 1.0, 0}, {1, B, 1.5, 0}}, {{1.5, 1.5}}},
    {"MidTimeOfTheEvent", "B0U0T2", true, {{0, B, 1.0, 0}, {0, U, 2.0, 0}}, {{1.5, 1.0}}},
    {"GateStateOfTheCompletingEvent",
     "Z0Z0K1Y4",
     true,
     {{0, B, 1, 0}, {0, U, 2, 0}, {0, B, 3, 0}},
     {{2, 0.0}, {3, 1.0}}},
    {"MaximumResultsStopsReporting", "B0B0K1S2", true, BlockedOnGate0({1, 2, 3, 4, 5}), {{2, 1}, {3, 1}}},
    {"RestartEveryTwoResetsTheCount",
     "A2B0B0K1Y3",
     true,
     BlockedOnGate0({1, 2, 3, 4, 5, 6}),
     {{2, 1}, {3, 2}, {4, 1}, {5, 2}, {6, 1}}},
    {"ParityOneReportsEvenResults", "B0B0K1I1", true, BlockedOnGate0({1, 2, 3, 4, 5}), {{3, 1}, {5, 1}}},
    {"ParityTwoReportsOddResults", "B0B0K1I2", true, BlockedOnGate0({1, 2, 3, 4, 5}), {{2, 1}, {4, 1}}},
    {"SingleChainedTestNeverReports", "B0K1", true, BlockedOnGate0({1, 2, 3}), {}},
    {"TestsMatchTheirOwnGate",
     "B0B1",
     true,
     {{1, B, 1, 0}, {0, B, 2, 0}, {0, B, 3, 0}, {1, B, 4, 0}, {0, B, 5, 0}},
     {{4, 2}}},
    {"AutoAssignBindsGatesInTheOrderTheyReport",
     "Q1B0B1",
     true,
     {{1, B, 1, 0}, {0, B, 2, 0}, {0, B, 3, 0}, {1, B, 4, 0}, {0, B, 5, 0}},
     {{2, 1}, {5, 1}}},
    {"SignOneNegatesWhenTheLastGateIsLower", "B1B0G1", true, {{1, B, 1, 0}, {0, B, 3, 0}}, {{3, -2}}},
    {"SignOneKeepsAnAscendingPair", "B0B1G1", true, {{0, B, 1, 0}, {1, B, 3, 0}}, {{3, 2}}},
    {"SignTwoNegatesWhenTheFirstGateIsLower", "B0B1G2", true, {{0, B, 1, 0}, {1, B, 3, 0}}, {{3, -2}}},
    {"ValueEventOnItsGate", "C0", true, {{0, V, 1.5, 7}, {1, V, 2.0, 8}}, {{1.5, 7}}},
    {"UnresolvedChannelMatchesAnyGate", "B5U5", true, {{0, B, 1, 0}, {1, U, 2, 0}}, {{2, 1}}},
    {"UnknownLettersAreSkipped", "X1B0U0", true, {{0, B, 1, 0}, {0, U, 2, 0}}, {{2, 1}}},
    {"OtherEventKindsAreIgnored",
     "B0U0",
     true,
     {{0, B, 1, 0}, {0, kOtherKind, 1.5, 0}, {0, U, 2, 0}},
     {{2, 1}}},
};

class DigitalEventDetectorCases : public ::testing::TestWithParam<DetectorCase>
{
};

TEST_P(DigitalEventDetectorCases, ReportsTheExpectedResults)
{
    const DetectorCase& c = GetParam();
    // The detector is handed the addresses of these gates, so they must outlive it. Their IDs
    // matter to the G rows, which choose the sign by comparing the first and last gate.
    KavriInterfaceChannel gates[2];
    gates[0].SetChannelID(0);
    gates[1].SetChannelID(1);

    DigitalEventDetector detector;
    ASSERT_TRUE(detector.SetTests(QString::fromLatin1(c.text)));
    if (c.bindGates)
    {
        // The first argument is the channel number written in the text. The 5 in "B5U5" is bound
        // to nothing here, and such a test accepts either gate.
        detector.UpdateInterfaceChannel(0, &gates[0]);
        detector.UpdateInterfaceChannel(1, &gates[1]);
    }
    detector.Restart();

    std::vector<DetectorResult> results;
    for (const DetectorEvent& e : c.events)
    {
        DigitalEventRecord record;
        record.time = e.time;
        record.kind = static_cast<uint8_t>(e.kind);
        record.value = e.value;
        record.channel = e.gate == kNoGate ? nullptr : &gates[e.gate];
        // Time and value are fetched at once, before the next event can change them.
        if (detector.TestEvent(record))
            results.push_back({detector.GetEventTime(), detector.GetValue()});
    }
    // Has to stop the test on a mismatch, since the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(results.size(), c.results.size());
    for (size_t i = 0; i < results.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(results[i].time, c.results[i].time) << "result " << i;
        EXPECT_DOUBLE_EQ(results[i].value, c.results[i].value) << "result " << i;
    }
}

// The row's name becomes part of the test name, so it must be unique and contain only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Texts, DigitalEventDetectorCases, ::testing::ValuesIn(kDetectorCases),
                         [](const ::testing::TestParamInfo<DetectorCase>& info) { return info.param.name; });

TEST(DigitalEventDetector, TextOptionsAndUnknownLetters)
{
    QStringList lines;
    // A Qt message handler is a plain function pointer, so the lambda can't capture the local list
    // and reaches it through a static pointer.
    static QStringList* sink = nullptr;
    sink = &lines;
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });

    DigitalEventDetector detector;
    EXPECT_TRUE(detector.SetTests(QStringLiteral("N0x1S*K1T")));
    // Puts the old handler back before the checks, so later messages don't reach a list that is
    // gone once the test returns.
    qInstallMessageHandler(previous);

    // The letter was given as a small x and is reported as a capital, so the text is upper-cased
    // before it is looked up. The unknown letter doesn't make SetTests fail.
    EXPECT_EQ(lines, QStringList{QStringLiteral("SetTests: Unrecognized test 'X'")});
    EXPECT_FALSE(detector.GetNFlag());
    // The star stands for no limit and is stored as -1.
    EXPECT_EQ(detector.GetMaximumResults(), -1);
    EXPECT_TRUE(detector.IsChained());
    // The T at the end has no digit after it. The result is 0 minus 48, the code of the character
    // 0.
    EXPECT_EQ(detector.GetTimeMode(), -48);
    EXPECT_EQ(detector.GetTestCount(), 0);

    // A second text replaces the first completely: the options it doesn't mention return to their
    // defaults, and only the new test remains.
    detector.SetTests(QStringLiteral("B0"));
    EXPECT_TRUE(detector.GetNFlag());
    EXPECT_FALSE(detector.IsChained());
    EXPECT_EQ(detector.GetTestCount(), 1);
}

TEST(DigitalEventDetector, ChannelNumbersResolveToTheOwnersInputs)
{
    // The interface owns the sensors on its channels.
    KavriHardwareTest::ScriptedInterface iface(nullptr, 1);
    // This sensor sits on the second and third channel, behind another sensor, so its own input
    // numbers differ from the interface's channel positions.
    auto* sensor = new KavriSensor(nullptr, 1);
    iface.AddSensorOnNewChannel(new KavriSensor(nullptr, 2));
    iface.AddSensorOnNewChannel(sensor);
    iface.AddSensorOnNewChannel(sensor);
    KavriMeasurement owner(1, sensor);
    Vorlan::InterfaceChannelCollection inputs = sensor->GetInputChannels();
    ASSERT_EQ(inputs.size(), 2);

    DigitalEventDetector detector;
    detector.SetOwner(&owner);
    // The digits count the sensor's own inputs: 1 is its second channel, and 9 has no counterpart
    // and stays null. The test added with -1 stays null too, yet ResolveChannels still returns
    // true.
    detector.SetTests(QStringLiteral("B1U1B9"));
    detector.AddTest(Vorlan::DigitalTimer::Blocked, -1);
    EXPECT_TRUE(detector.ResolveChannels(false));

    int kind = 0;
    Vorlan::IInterfaceChannel* channel = nullptr;
    ASSERT_TRUE(detector.GetTest(0, kind, channel));
    EXPECT_EQ(kind, Vorlan::DigitalTimer::Blocked);
    EXPECT_EQ(channel, inputs[1]);
    ASSERT_TRUE(detector.GetTest(2, kind, channel));
    EXPECT_EQ(channel, nullptr);
    ASSERT_TRUE(detector.GetTest(3, kind, channel));
    EXPECT_EQ(channel, nullptr);
    // The text gave three tests and AddTest a fourth, so index 4 is out of range.
    EXPECT_FALSE(detector.GetTest(4, kind, channel));

    // With Q1 the written channel number is not resolved in advance. The test stays unbound until
    // a matching event arrives and then takes over that event's channel.
    detector.SetTests(QStringLiteral("Q1B0"));
    detector.ResolveChannels(true);
    DigitalEventRecord blocked;
    blocked.kind = DigitalEventRecord::Blocked;
    blocked.channel = inputs[0];
    blocked.time = 2.0;
    ASSERT_TRUE(detector.GetTest(0, kind, channel));
    EXPECT_EQ(channel, nullptr);
    EXPECT_TRUE(detector.TestEvent(blocked));
    ASSERT_TRUE(detector.GetTest(0, kind, channel));
    EXPECT_EQ(channel, inputs[0]);
}
} // namespace
