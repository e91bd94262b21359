// The link interface's upgrade over its simulated controller and logic, and the JTAG port under it.
#include "ManagerTestSupport.h"

#include "CJam.h"
#include "JamTestSupport.h"
#include "KavriFirmwareFile.h"
#include "LogRecorder.h"
#include "VantixDriver.h"

#include <functional>

using namespace FirmwareTest;
using KavriTest::SimulatedJtagTap;

namespace
{
constexpr int kTethra = 2;
// A first-generation link interface at 1.12 whose controller runs the manufacturing programmer once it
// is loaded, with the logic behind its JTAG lines.
class TethraTest : public ManagerFixture
{
protected:
    // The base SetUp has to run first: it creates the Firmware folder and points the common
    // resource path at it, and the writes below go there. A failed write inside Ship only ends
    // Ship, yet it still marks the test as failed.
    void SetUp() override
    {
        ManagerFixture::SetUp();
        // These are the versions an upgrade is measured against. PlugTethra reports main firmware
        // 1.12, which is older than 1.20, while its logicMinor decides the logic: 5 is current, 3
        // is older than 1.5.
        WriteVersions("Tethra1.hex 1.20\nTethraLogic.jam 1.5\n");
        Ship("TethraProgrammer.hex", "TethraProgrammer.hex");
        Ship("Tethra1.hex", "Tethra1.hex");
        Ship("logic.jam", "TethraLogic.jam");
        firmware->SetRamProgramVersion(1, 0, "M mfgprog");
        firmware->AttachTap(tap);
    }
    void Ship(const char* name, const QString& as)
    {
        ASSERT_TRUE(WriteBytes(FirmwareFolder() + as, FileBytes(JamFile(name))));
    }
    // The logic version is set before Plug because Plug already rescans the bus and hands the new
    // driver to the firmware manager.
    Plugged& PlugTethra(int logicMinor)
    {
        firmware->SetLogicVersion(logicMinor);
        return Plug(kTethra, 1, 12, "F link Mar 3 2015", firmware);
    }
    // Decodes a shipped hex file into the bytes the tests expect in the controller's memory from
    // address 0.
    QByteArray Image(const char* name)
    {
        KavriFirmwareFile file;
        EXPECT_TRUE(file.ReadFirmwareFromFile(JamFile(name), 0, 0x30000, 0));
        return file.GetData();
    }
    // Keeps the percentages of item 3 in the order they were reported. Completion statuses are
    // left out, so the last value is real progress and not the closing event.
    std::vector<int> Progress() const
    {
        std::vector<int> percents;
        for (const KavriFirmwareUpgradeStatusEventArgs& status : listener.statuses)
            if (!status.completed && status.itemId == 3)
                percents.push_back(status.percent);
        return percents;
    }

    SimulatedJtagTap tap{kLogicIdcode, kLogicWords};
    std::shared_ptr<KavriTest::FakeVantixFirmware> firmware =
        std::make_shared<KavriTest::FakeVantixFirmware>();
};

// Adds up single-bit and block transfers, so zero means that nothing went out on the JTAG lines by
// either route.
int JtagCommands(const KavriTest::FakeVantixDevice& device)
{
    return device.Count(VantixDriver::kJtagBitRequest) + device.Count(VantixDriver::kJtagBitsOutRequest);
}
} // namespace

TEST_F(TethraTest, CurrentLogicAndOlderMainFirmwareAreWrittenInOneCallWithoutTheLogicStep)
{
    listener.Subscribe(Manager());
    Plugged& plugged = PlugTethra(5);
    Poll();
    // Having only the main firmware to write raises no approval request, although the listener is
    // subscribed to them. The older logic in the next test raises exactly one.
    EXPECT_TRUE(listener.requests.empty());
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    EXPECT_TRUE(listener.Completed(false));
    EXPECT_EQ(JtagCommands(*plugged.device), 0);
    const QByteArray main = Image("Tethra1.hex");
    EXPECT_EQ(firmware->Memory(0, main.size()), main);
    EXPECT_FALSE(firmware->CpuHeld());
}

TEST_F(TethraTest, OlderLogicIsProgrammedAndVerifiedThroughTheManufacturingProgrammer)
{
    listener.Subscribe(Manager());
    // Logic 1.3 is behind 1.5, and the listener approves by default, so a single Poll carries the
    // logic step through.
    PlugTethra(3);
    Poll();
    ASSERT_EQ(listener.requests.size(), 1u);
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    EXPECT_TRUE(listener.Completed(false));
    EXPECT_FALSE(listener.Completed(true));
    EXPECT_EQ(tap.Store(), LogicWords());

    // Program fills 0 to 50 and verify 50 to 100; the first report comes at 6 % of the program's blocks.
    const std::vector<int> progress = Progress();
    // Two entries are indexed below, so too short a list must end the test here. As programming
    // owns half of the scale, its first report at 6 % shows as 3. Equal neighbours pass the sort
    // check but a step back does not, and a last value above 50 shows that verifying reported too.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[0], 0);
    EXPECT_EQ(progress[1], 3);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.back(), 50);
    EXPECT_LE(progress.back(), 100);
    // The main firmware, older as well, follows in the same call.
    const QByteArray main = Image("Tethra1.hex");
    EXPECT_EQ(firmware->Memory(0, main.size()), main);
}

struct LogicFailure
{
    const char* name;
    // Takes the base fixture because TethraLogicFailureTest needs this struct as its parameter
    // type and so can only be defined after it. The cases cast down to it, which holds because
    // TEST_P runs them on that fixture alone.
    std::function<void(TethraTest&)> arrange;
    const char* line;
    // Part of the line that says why, when the player gives a reason.
    const char* reason = nullptr;
};

// GoogleTest finds this overload through the argument's type and prints the case name; without it
// a failing case would be shown as raw bytes.
void PrintTo(const LogicFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

// The public methods open the protected firmware, tap and folder to the case lambdas and to
// FailFromTheTenthBlock, which are not members of the fixture.
class TethraLogicFailureTest : public TethraTest, public ::testing::WithParamInterface<LogicFailure>
{
    friend struct LogicFailure;

public:
    void SetFirmwareFailure(KavriTest::FakeVantixFirmware::Failure failure)
    {
        firmware->SetFailure(std::move(failure));
    }
    // A cell stuck at zero does not stop programming; it is found when the contents are read back,
    // hence the verify line in its case.
    void StickAtZero() { tap.StickAtZero(7, 0x80u); }
    void WrongIdcode() { tap.SetIdcode(0x0BADC0DE); }
    // Replaces the version text from SetUp, so the program loaded into RAM does not answer as the
    // manufacturing programmer.
    void NoRamProgram() { firmware->SetRamProgramVersion(1, 0, "F link"); }
    void ShipText(const QByteArray& text, const QString& as)
    {
        ASSERT_TRUE(WriteBytes(FirmwareFolder() + as, text));
    }
    void Unship(const QString& name) { QFile::remove(FirmwareFolder() + name); }
};

TEST_P(TethraLogicFailureTest, TheLogicStepFailsWithItsLine)
{
    // The fault must be in place before PlugTethra and Poll, which run the whole upgrade. The log
    // recorder is likewise created before them, so that it catches their lines.
    GetParam().arrange(*this);
    listener.Subscribe(Manager());
    KavriTest::LogRecorder log;
    PlugTethra(3);
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::FinishedWithFailure);
    EXPECT_TRUE(listener.Completed(true));
    EXPECT_TRUE(log.Contains(QLatin1String(GetParam().line))) << log.Lines().join('\n').toStdString();
    if (GetParam().reason != nullptr)
    {
        EXPECT_FALSE(log.Lines().filter(QLatin1String(GetParam().reason)).isEmpty())
            << log.Lines().join('\n').toStdString();
    }
    // A failed logic step must not also be logged as a failed write of the main firmware.
    EXPECT_EQ(log.Count(QStringLiteral("Failed to write Tethra firmware to device.")), 0);
}

namespace
{
void FailFromTheTenthBlock(TethraTest& test)
{
    // The counter is shared because std::function may copy the lambda, and the copies have to go
    // on counting together. The request is compared first, so only block transfers count: nine
    // succeed, the tenth and all later ones fail.
    auto blocks = std::make_shared<int>(0);
    static_cast<TethraLogicFailureTest&>(test).SetFirmwareFailure(
        [blocks](const KavriTest::FakeVantixDevice::Command& command)
        { return command.request == VantixDriver::kJtagBitsOutRequest && ++*blocks >= 10; });
}
} // namespace

// Three cases end in the same "Failed to program CPLD." line, and only the malformed file also
// checks the reason. The case name becomes part of the test name, so it must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Steps, TethraLogicFailureTest,
    ::testing::Values(
        LogicFailure{"MissingProgrammer",
                     [](TethraTest& t) {
                         static_cast<TethraLogicFailureTest&>(t).Unship(
                             QStringLiteral("TethraProgrammer.hex"));
                     },
                     "Failed to find mfgprog firmware."},
        LogicFailure{"ProgrammerDoesNotRun",
                     [](TethraTest& t) { static_cast<TethraLogicFailureTest&>(t).NoRamProgram(); },
                     "Failed to run Tethra boot firmware."},
        LogicFailure{"TransferFails", FailFromTheTenthBlock, "Failed to program CPLD."},
        LogicFailure{"WrongIdcode",
                     [](TethraTest& t) { static_cast<TethraLogicFailureTest&>(t).WrongIdcode(); },
                     "Failed to program CPLD."},
        LogicFailure{"MalformedFile",
                     [](TethraTest& t)
                     {
                         static_cast<TethraLogicFailureTest&>(t).ShipText(
                             "ACTION PROGRAM = P;\nPROCEDURE P;\nFROB;\nENDPROC;\n",
                             QStringLiteral("TethraLogic.jam"));
                     },
                     "Failed to program CPLD.", "line 3: unsupported statement FROB"},
        LogicFailure{"WornCell", [](TethraTest& t) { static_cast<TethraLogicFailureTest&>(t).StickAtZero(); },
                     "Failed to verify CPLD."}),
    [](const ::testing::TestParamInfo<LogicFailure>& info) { return std::string(info.param.name); });

// The JTAG port alone, on a device record of the manager and the link interface's driver.
class JamPortTest : public TethraTest
{
protected:
    // Only statuses are subscribed and nothing polls, so the tests drive the port themselves. The
    // interface must be plugged before SetDevice, because handler.last is filled in during the
    // rescan. The sleeper adds up the milliseconds instead of waiting.
    void SetUp() override
    {
        TethraTest::SetUp();
        listener.Subscribe(Manager(), false);
        plugged = &PlugTethra(5);
        driver.SetDevice(handler.last);
        device = std::make_unique<KavriFirmwareDevice>(&Manager());
        jam.Setup(device.get(), &driver, CJam::kLogicFileBlocks);
        jam.SetSleeper([this](int ms) { slept += ms; });
    }
    int Block()
    {
        unsigned char tms = 0;
        unsigned char tdi = 0;
        unsigned char tdo = 0;
        return jam.jam_jtag_block_io(8, &tms, &tdi, &tdo);
    }

    // Stays valid when more devices are plugged, since the fixture keeps them in a deque and
    // appending to one does not move its elements.
    Plugged* plugged = nullptr;
    VantixDriver driver{false};
    std::unique_ptr<KavriFirmwareDevice> device;
    // Declared after the driver and the device, so it is destroyed before the two objects whose
    // pointers Setup gave it.
    CJamCommon jam;
    int slept = 0;
};

TEST_F(JamPortTest, ProgressComesEverySixPercentOfTheExpectedBlocksAndIsNotCapped)
{
    std::vector<std::pair<int, int>> reports;
    for (int block = 1; block <= 900; ++block)
    {
        const size_t before = listener.statuses.size();
        EXPECT_EQ(Block(), 0);
        if (listener.statuses.size() > before)
            reports.emplace_back(block, listener.statuses.back().percent);
    }
    ASSERT_GE(reports.size(), 2u);
    // Both reports fit an expected count of about 820 blocks: 50 of them are 6.1 % and 99 are 12.1
    // %, while 49 and 98 fall just short of the step. The 900 blocks run past that count, so the
    // last percentage exceeds 100. Changing kLogicFileBlocks moves these numbers.
    EXPECT_EQ(reports[0], std::make_pair(50, 6));
    EXPECT_EQ(reports[1], std::make_pair(99, 12));
    EXPECT_GT(reports.back().second, 100);
    EXPECT_TRUE(jam.IsOK());
    EXPECT_EQ(jam.GetBlockCount(), 900);
    // Every call leaves the interface a millisecond.
    EXPECT_EQ(slept, 900);
}

TEST_F(JamPortTest, AfterAFailedTransferNothingMoreReachesTheDriver)
{
    EXPECT_EQ(jam.jam_jtag_io(1, 0, 1), 0);
    firmware->SetFailure([](const KavriTest::FakeVantixDevice::Command& command)
                         { return command.request == VantixDriver::kJtagBitsOutRequest; });
    Block();
    EXPECT_FALSE(jam.IsOK());
    // The device works again from here on, so a call that reached the driver would be counted. The
    // unchanged count shows that the port itself holds the failure.
    firmware->SetFailure(nullptr);
    const int before = JtagCommands(*plugged->device);
    const size_t reports = listener.statuses.size();
    EXPECT_EQ(jam.jam_jtag_io(1, 1, 1), 0);
    // A hundred blocks would pass the report points at 50 and 99, so this also shows that progress
    // stays silent after a failure.
    for (int k = 0; k < 100; ++k)
        Block();
    EXPECT_EQ(JtagCommands(*plugged->device), before);
    EXPECT_EQ(listener.statuses.size(), reports);
    EXPECT_FALSE(jam.IsOK());
}

TEST_F(TethraTest, ASecondGenerationLinkTakesTheBootLoaderRoad)
{
    WriteVersions("Tethra2.hex 2.5\n");
    listener.Subscribe(Manager());
    Plugged& plugged = Plug(kTethra, 2, 1, "F link", firmware);
    Poll();
    ASSERT_EQ(listener.requests.size(), 1u);
    EXPECT_EQ(State(), IKavriFirmwareDevice::Waiting);
    int bootLoader = 0;
    // The high byte of the index selects the memory operation and the low byte is masked off. One
    // matching command means that a single poll asks for the boot loader once and then leaves the
    // device waiting.
    for (const KavriTest::FakeVantixDevice::Command& command : plugged.device->Commands())
        if (command.request == VantixDriver::kMemoryRequest && (command.index & 0xFF00) == 0x2100)
            ++bootLoader;
    EXPECT_EQ(bootLoader, 1);
    EXPECT_EQ(JtagCommands(*plugged.device), 0);
}
