// The families written through their own loaders: the handheld loggers with their restarts, the older
// interface, and the data sheets the logger is given.
#include "FakeVantixStorage.h"
#include "FakeVelkaDevice.h"
#include "JamTestSupport.h"
#include "KavriFirmwareFile.h"
#include "LittleEndianWriter.h"
#include "LogRecorder.h"
#include "ManagerTestSupport.h"
#include "VantixDriver.h"

#include <QDirIterator>

using namespace FirmwareTest;
using Command = KavriTest::FakeVantixDevice::Command;
using Reply = KavriTest::FakeVantixDevice::Reply;

namespace DirectWriteTests
{
constexpr int kRoamex = 3;
constexpr int kVoltaro = 5;
constexpr int kHelvix = 6;
// The simulated logger starts its extended boot loader only on a jump to this address, so it has
// to equal the address the upgrade sends with its execute command.
constexpr uint32_t kExtendedBootAddress = 0x20000000;
const QString kSheetFolder = QStringLiteral("\\\\__flash\\datasheets");

QString SheetPath(const QString& name)
{
    return kSheetFolder + QLatin1Char('\\') + name;
}

// Filters a device's recorded commands by request and, when given, by operation, keeping the order
// they were sent in. The operation is the high byte of the index; the low byte carries an argument
// and is ignored. The default of -1 takes every operation of the request.
std::vector<Command> Picked(const KavriTest::FakeVantixDevice& device, int request, int operation = -1)
{
    std::vector<Command> picked;
    for (const Command& command : device.Commands())
        if (command.request == request && (operation < 0 || (command.index & 0xFF00) == operation))
            picked.push_back(command);
    return picked;
}

// Reads a test image with the library's own reader, filling gaps with 0, to get the bytes a device
// is expected to hold from the base address on. An image that cannot be read gives an empty array.
QByteArray ImageData(const QString& name, uint32_t base, uint32_t size)
{
    KavriFirmwareFile file;
    return file.ReadFirmwareFromFile(TestImage(name), base, size, 0) ? file.GetData() : QByteArray();
}

// The handheld logger around its processor: its file system, its power manager's commands and
// answers, its three version words, and its extended boot loader, which answers "X" once started.
class SimulatedHelvix
{
public:
    // One command sent to the logger's power manager, as recorded by Answer. The comparison covers
    // all three fields, so a test can check a whole command sequence, with its order and
    // parameters, in one go.
    struct LoggerCommand
    {
        int command;
        bool flag;
        QByteArray parameters;
        bool operator==(const LoggerCommand& other) const
        {
            return command == other.command && flag == other.flag && parameters == other.parameters;
        }
    };

    // Shares the firmware object with the devices the test plugs, so that memory, copies and
    // version text carry over when the logger is pulled and plugged again.
    explicit SimulatedHelvix(std::shared_ptr<KavriTest::FakeVantixFirmware> side) : firmware(std::move(side))
    {
        storage.AddFolder(QStringLiteral("\\\\__flash"));
        storage.AddFolder(kSheetFolder);
    }

    // The hook captures this object by pointer, so the simulator has to outlive each device that
    // may still call it.
    KavriTest::FakeVantixDevice::AnswerHook Hook()
    {
        return [this](const Command& command, Reply& reply) { return Answer(command, reply); };
    }

    // Answers the requests that belong to the logger and returns true for them. False means the
    // command was not answered here, which is also the result for the execute command, although
    // that one may have changed the version text first.
    bool Answer(const Command& command, Reply& reply)
    {
        if (command.request == VantixDriver::kFileSystemRequest)
            return storage.Answer(command, reply);
        if (command.request != VantixDriver::kMemoryRequest)
            return false;
        // The low byte of the index is an argument of the operation, such as the flag of a logger
        // command, so only the high byte picks the case.
        switch (command.index & 0xFF00)
        {
        case VantixDriver::kLoggerCmdIndex:
            commands.push_back({command.value, (command.index & 0xFF) != 0, command.data});
            return true;
        case VantixDriver::kLoggerResponseIndex:
            // Value 0 is answered with the three words 1, 0 and 3, six bytes in all; any other
            // value with the bytes 1 and 2 followed by the power manager's mode letter, which a
            // test can change.
            reply.data = command.value == 0 ? LittleEndianWriter().U16(1).U16(0).U16(3).Get()
                                            : QByteArray("\x01\x02", 2) + powerManagerMode;
            return true;
        case VantixDriver::kLoggerVersionsIndex:
            reply.data = versions;
            return true;
        case VantixDriver::kExecuteIndex:
            // Only a jump to the extended boot loader changes the version text to one that starts
            // with "X". A jump to another address leaves the logger as it is.
            if (command.data == LittleEndianWriter().U32(kExtendedBootAddress).Get())
                firmware->SetVersion(1, 0, "X extended boot loader");
            return false;
        default:
            return false;
        }
    }

    std::shared_ptr<KavriTest::FakeVantixFirmware> firmware;
    KavriTest::FakeVantixStorage storage;
    std::vector<LoggerCommand> commands;
    // Main, logic and power manager: minor in the first byte, major in the second.
    QByteArray versions = QByteArray::fromHex("0102"
                                              "0201"
                                              "0201");
    // 'B' lets the power manager be written. With 'A' the upgrade stops before it copies anything.
    char powerManagerMode = 'B';
};

// Approves every request and cancels once a status names that item.
class CancellingListener : public ZEventHandlerHost
{
public:
    explicit CancellingListener(uint32_t item) : mItem(item) {}
    void OnRequest(KavriFirmwareUpgradeRequestEventArgs& args) { args.approved = true; }
    void OnStatus(KavriFirmwareUpgradeStatusEventArgs& args)
    {
        // The copy is stored before the cancel flag is set, so the recorded statuses show what the
        // manager sent, not this listener's reply.
        statuses.push_back(args);
        // Assigned for each status, so one that names another item sets the flag back to false.
        args.cancel = args.itemId == mItem;
    }
    std::vector<KavriFirmwareUpgradeStatusEventArgs> statuses;

private:
    uint32_t mItem;
};

// Holds one firmware object and one simulated logger for the length of a test. The plug helpers
// pass the same objects each time, which makes a pull followed by a plug look like one device that
// restarted, with its flash, copies and recorded commands kept.
class DirectWriteTest : public ManagerFixture
{
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        firmware = std::make_shared<KavriTest::FakeVantixFirmware>();
        helvix = std::make_unique<SimulatedHelvix>(firmware);
    }

    // The authored data-sheet folder as the catalogue's.
    QString CopyDataSheets(const QStringList& only = {})
    {
        // This is the folder the data-sheet step takes its files from. With an empty list each
        // authored file is copied; otherwise only the names in the list, which lets a test leave
        // just sheets that cannot be written.
        const QString target = ZModuleInstance::GetCommonResourcePath() + QStringLiteral("/Sensors/");
        QDir().mkpath(target);
        QDirIterator files(TestImage(QStringLiteral("DataSheets")), QDir::Files);
        while (files.hasNext())
        {
            const QString path = files.next();
            if (only.isEmpty() || only.contains(files.fileName()))
                WriteBytes(target + files.fileName(), FileBytes(path));
        }
        return target;
    }
    // The first letter of the text tells the mode the logger is found in: "G" for its application
    // and "B" for its boot loader. The simulator's hook goes with each plug, so its files and
    // commands continue across restarts.
    Plugged& PlugHelvix(const QByteArray& text)
    {
        return PlugWith(KavriTest::kMaker, kHelvix, 1, 0, text, firmware, helvix->Hook());
    }
    Plugged& PlugRoamex(int major, int minor) { return Plug(kRoamex, major, minor, "F Roamex", firmware); }
    // The Roamex back on the bus as a bare EZ-USB controller holding the logic byte.
    Plugged& PlugBareRoamex(unsigned char logicByte)
    {
        firmware->SetFlash(0, 0x30000);
        // The byte at 0x3FFF is the one the logic version is worked out from once the controller
        // is back: 166 stands for logic 1.1.
        firmware->SetMemory(0x3FFF, QByteArray(1, char(logicByte)));
        return PlugWith(UsbDeviceIDs::kEzUsbVendorID, UsbDeviceIDs::kEzUsbProductID, 0, 0, "", firmware,
                        nullptr);
    }
    // Gives the values of the power commands a plugged device received, in order. Each plug has
    // its own command list, so the commands before and after a restart can be checked apart.
    std::vector<int> PowerCommands(const Plugged& plugged) const
    {
        std::vector<int> codes;
        for (const Command& command :
             Picked(*plugged.device, VantixDriver::kMemoryRequest, VantixDriver::kPowerIndex))
            codes.push_back(command.value);
        return codes;
    }
    // Tells whether a status ever named the item. The tests use it to see whether the step for
    // that item ran at all.
    bool StatusNamed(uint32_t item) const
    {
        for (const KavriFirmwareUpgradeStatusEventArgs& status : listener.statuses)
            if (status.itemId == item)
                return true;
        return false;
    }

    std::shared_ptr<KavriTest::FakeVantixFirmware> firmware;
    std::unique_ptr<SimulatedHelvix> helvix;
};

// A logic byte and what follows from it. The byte is an int because values such as 166 do not fit
// a signed char, and the minor is signed because byte 168 gives -1.
struct LogicByteCase
{
    const char* name;
    int byte;
    int minor;
    bool logicStep;
};

class RoamexLogicByteTest : public DirectWriteTest, public ::testing::WithParamInterface<LogicByteCase>
{
};
} // namespace DirectWriteTests

using namespace DirectWriteTests;

TEST_F(DirectWriteTest, ARoamexComesBackAsABareControllerAndGetsItsMainFirmwareButNoLogicUpTo119)
{
    // Shipped main firmware up to 1.19 never gets newer logic, whatever the logic byte says.
    WriteVersions("Roamex.hex 1.19\nRoamexLogic.jam 1.5\n");
    CopyImage(QStringLiteral("RoamexBoot.hex"));
    CopyImage(QStringLiteral("Roamex.hex"));
    listener.Subscribe(Manager());
    // Main firmware 1.10 is older than the shipped 1.19, so the upgrade is due. The first poll
    // asks for approval, sends power command 101 and then waits for the device to come back.
    Plugged& first = PlugRoamex(1, 10);
    Poll();
    ASSERT_EQ(listener.requests.size(), 1u);
    ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting);
    EXPECT_EQ(PowerCommands(first), std::vector<int>{101});

    Pull(first);
    // Byte 166 means logic 1.1, which is older than the shipped 1.5, so the version alone would
    // call for the logic step. It is the shipped main firmware of 1.19 that rules it out.
    Plugged& bare = PlugBareRoamex(166);
    // The controller returns under other vendor and product IDs, yet it is taken for the waiting
    // Roamex: its state is already UpgradeRequested before the next poll.
    ASSERT_EQ(State(), IKavriFirmwareDevice::UpgradeRequested);
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    EXPECT_TRUE(listener.Completed(false));
    EXPECT_FALSE(StatusNamed(6));
    EXPECT_TRUE(StatusNamed(4));

    // The boot programming firmware went into the controller's RAM while its CPU was held.
    QByteArray loaded;
    // Reads and the writes that hold or release the CPU are left out. The rest, joined in the
    // order sent, has to equal the image, so the blocks must go out in ascending order without
    // gaps or repeats.
    for (const Command& command : Picked(*bare.device, VantixDriver::kFirmwareRequest))
        if (!command.in && command.value != VantixDriver::kCpuControlAddress)
            loaded += command.data;
    EXPECT_EQ(loaded, ImageData(QStringLiteral("RoamexBoot.hex"), 0, 0x30000));
    // The CPU has to be released after the load, or the programming firmware just written would
    // not run.
    EXPECT_FALSE(firmware->CpuHeld());
    const QByteArray main = ImageData(QStringLiteral("Roamex.hex"), 0, 0x30000);
    ASSERT_FALSE(main.isEmpty());
    EXPECT_EQ(firmware->Memory(0, main.size()), main);
    // No traffic on the JTAG requests confirms what the statuses say: the logic was not touched.
    EXPECT_TRUE(Picked(*bare.device, VantixDriver::kJtagBitRequest).empty());
    EXPECT_TRUE(Picked(*bare.device, VantixDriver::kJtagBitsOutRequest).empty());
    // The power command that ends the upgrade comes after the last write.
    const std::vector<Command> commands = bare.device->Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().index & 0xFF00, VantixDriver::kPowerIndex);
    EXPECT_EQ(PowerCommands(bare), std::vector<int>{84});
}

TEST_P(RoamexLogicByteTest, TheLogicByteGivesTheLogicVersionThatDecidesTheLogicStep)
{
    // Shipped logic 1.2 is the version each case is compared with. The cases from 165 to 168 fit a
    // minor of 167 minus the byte: 166 gives 1.1, which is older, 165 gives 1.2, which is equal,
    // and 168 gives 1.-1, which is older again. Byte 164 would give 3 by that sum but keeps the
    // shipped 2.
    WriteVersions("Roamex.hex 1.21\nRoamexLogic.jam 1.2\n");
    CopyImage(QStringLiteral("RoamexBoot.hex"));
    CopyImage(QStringLiteral("Roamex.hex"));
    listener.Subscribe(Manager());
    Plugged& first = PlugRoamex(1, 20);
    Poll();
    ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting);
    Pull(first);
    PlugBareRoamex(uchar(GetParam().byte));
    Poll();
    // The logic is the second item, so the size is asserted before index 1 is used.
    ASSERT_GE(Device()->GetItems().size(), 2);
    EXPECT_EQ(Device()->GetItems()[1].deviceVersion[0], 1);
    EXPECT_EQ(Device()->GetItems()[1].deviceVersion[1], GetParam().minor);
    EXPECT_EQ(StatusNamed(6), GetParam().logicStep);
    // The final state is checked only where no logic step is due. This test lists RoamexLogic.jam
    // in the versions but copies no such file, so for the other cases only the attempt counts.
    if (!GetParam().logicStep)
    {
        EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, RoamexLogicByteTest,
                         ::testing::Values(LogicByteCase{"Byte166", 166, 1, true},
                                           LogicByteCase{"Byte165", 165, 2, false},
                                           // Outside 165 to 170 the version stays the shipped one.
                                           LogicByteCase{"Byte164", 164, 2, false},
                                           // The upper bytes give negative minors, as the devices count.
                                           LogicByteCase{"Byte168", 168, -1, true}),
                         [](const ::testing::TestParamInfo<LogicByteCase>& info)
                         { return std::string(info.param.name); });

TEST_F(DirectWriteTest, ARoamexWithOlderLogicHasItProgrammedAndVerifiedOverItsJtagLines)
{
    WriteVersions("Roamex.hex 1.21\nRoamexLogic.jam 1.2\n");
    CopyImage(QStringLiteral("RoamexBoot.hex"));
    CopyImage(QStringLiteral("Roamex.hex"));
    // The authored program is stored under the name the versions text lists, as that is the name
    // the logic step looks for.
    ASSERT_TRUE(
        WriteBytes(FirmwareFolder() + QStringLiteral("RoamexLogic.jam"), FileBytes(JamFile("logic.jam"))));
    // The simulated chip on the JTAG lines keeps the words programmed into it. It is attached
    // before the upgrade starts, and its store is compared with the program's own words at the
    // end.
    KavriTest::SimulatedJtagTap tap(kLogicIdcode, kLogicWords);
    firmware->AttachTap(tap);
    listener.Subscribe(Manager());
    Plugged& first = PlugRoamex(1, 20);
    Poll();
    Pull(first);
    // Byte 166 means logic 1.1, older than the shipped 1.2, and main firmware 1.21 lies above the
    // 1.19 limit, so the logic step runs.
    PlugBareRoamex(166);
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    EXPECT_TRUE(listener.Completed(false));
    EXPECT_TRUE(StatusNamed(6));
    EXPECT_EQ(tap.Store(), LogicWords());
}

TEST_F(DirectWriteTest, AHelvixIsWrittenInThreeCallsAcrossItsTwoRestarts)
{
    WriteVersions("Helvix.s19 2.5\nHelvixFpga.rbf 1.3\nHelvixPowerManager.s19 1.4\n");
    for (const char* image :
         {"HelvixExtendedBoot.s19", "Helvix.s19", "HelvixFpga.rbf", "HelvixPowerManager.s19"})
        CopyImage(QString::fromLatin1(image));
    CopyDataSheets();
    // Files on the logger before the upgrade: one that has to be replaced and one with no
    // counterpart in the catalogue, which has to go. With them in place the fourth item has
    // version 1; a logger with an empty sheet folder has 0.
    helvix->storage.SetFile(SheetPath(QStringLiteral("datasheet.lang")), "old");
    helvix->storage.SetFile(SheetPath(QStringLiteral("retired.sds")), "old");
    listener.Subscribe(Manager());

    Plugged& application = PlugHelvix("G logger");
    ASSERT_EQ(Device()->GetItems().size(), 4);
    EXPECT_EQ(Device()->GetItems()[3].deviceVersion[0], 1) << "its data sheets are there";
    Poll();
    ASSERT_EQ(listener.requests.size(), 1u);
    ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting);
    using C = SimulatedHelvix::LoggerCommand;
    // The first call sends this one command and then waits; nothing is written while the
    // application still runs.
    EXPECT_EQ(helvix->commands, (std::vector<C>{{256, false, QByteArray("\x01\x01\x03\x00", 4)}}));

    Pull(application);
    Plugged& boot = PlugHelvix("B boot loader");
    ASSERT_EQ(State(), IKavriFirmwareDevice::UpgradeRequested);
    Poll();
    ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting);
    // The simulator lives through the restart, so the list still begins with the command of the
    // first call. The five after it belong to the second call, and the last of them is followed by
    // another wait.
    EXPECT_EQ(helvix->commands, (std::vector<C>{{256, false, QByteArray("\x01\x01\x03\x00", 4)},
                                                {264, false, {}},
                                                {257, true, {}},
                                                {263, false, {}},
                                                {257, true, {}},
                                                {256, false, QByteArray("\x01\x00\x00\x00", 4)}}));
    // The jump to the extended boot loader has to come first, since that loader takes part in the
    // writes that follow.
    const std::vector<Command> run =
        Picked(*boot.device, VantixDriver::kMemoryRequest, VantixDriver::kExecuteIndex);
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(run.front().data, LittleEndianWriter().U32(kExtendedBootAddress).Get());
    // Power manager, logic and main firmware, each copied by the logger from its staging RAM.
    const std::vector<KavriTest::FakeVantixFirmware::Copy> copies = firmware->Copies();
    // The order is fixed: power manager, logic, then main firmware. The logic copy is told by its
    // index 0x1700 and the other two by their destinations.
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].destination, 0x8000u);
    EXPECT_EQ(copies[1].index, 0x1700);
    EXPECT_EQ(copies[2].destination, 0x10000000u);
    const QByteArray main = ImageData(QStringLiteral("Helvix.s19"), 0x10000000, 0x800000);
    // The copied block can be longer than the image, so only its leading bytes are compared.
    EXPECT_EQ(copies[2].bytes.left(main.size()), main);
    EXPECT_EQ(Device()->GetItems()[3].deviceVersion[0], 0) << "new firmware wants the data sheets again";

    Pull(boot);
    // The third call finds the logger back in its application, where its file system can be
    // written, and deals with the data sheets alone.
    PlugHelvix("G logger");
    ASSERT_EQ(State(), IKavriFirmwareDevice::UpgradeRequested);
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    EXPECT_EQ(helvix->commands.back(), (C{256, false, QByteArray("\x01\x00\x01\x00", 4)}));
    EXPECT_FALSE(helvix->storage.HasFile(SheetPath(QStringLiteral("retired.sds"))));
    EXPECT_EQ(helvix->storage.File(SheetPath(QStringLiteral("sensorA.sds"))),
              FileBytes(TestImage(QStringLiteral("DataSheets/sensorA.sds"))));
    ASSERT_FALSE(listener.statuses.empty());
    EXPECT_TRUE(listener.statuses.back().completed);
    EXPECT_FALSE(listener.statuses.back().failed);
    // One approval covers all three calls; the restarts do not ask again.
    EXPECT_EQ(listener.requests.size(), 1u);
}

TEST_F(DirectWriteTest, ACancelDuringThePowerManagerWriteStopsTheHelvixBeforeItsLogic)
{
    WriteVersions("Helvix.s19 2.5\nHelvixFpga.rbf 1.3\nHelvixPowerManager.s19 1.4\n");
    for (const char* image :
         {"HelvixExtendedBoot.s19", "Helvix.s19", "HelvixFpga.rbf", "HelvixPowerManager.s19"})
        CopyImage(QString::fromLatin1(image));
    // Item 16 is the power manager, so the cancel arrives while the first of the three images is
    // being written.
    CancellingListener canceller(16);
    Manager().UpgradeRequest.AddDelegate(MakeDelegate(&canceller, &CancellingListener::OnRequest));
    Manager().UpgradeStatus.AddDelegate(MakeDelegate(&canceller, &CancellingListener::OnStatus));
    // Found in its boot loader: the upgrade starts at the extended boot loader.
    PlugHelvix("B boot loader");
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::FinishedWithFailure);
    const std::vector<KavriTest::FakeVantixFirmware::Copy> copies = firmware->Copies();
    // The power manager's copy still takes place, but no copy of the logic or the main firmware
    // follows.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].destination, 0x8000u);
    ASSERT_FALSE(canceller.statuses.empty());
    EXPECT_TRUE(canceller.statuses.back().completed);
    EXPECT_TRUE(canceller.statuses.back().failed);
    // Item 15 is the logic. No status for it means that step was never begun.
    for (const KavriFirmwareUpgradeStatusEventArgs& status : canceller.statuses)
        EXPECT_NE(status.itemId, 15u);
}

TEST_F(DirectWriteTest, AHelvixWhosePowerManagerIsNotInItsBootLoaderIsNotWritten)
{
    WriteVersions("HelvixPowerManager.s19 1.4\n");
    for (const char* image : {"HelvixExtendedBoot.s19", "HelvixPowerManager.s19"})
        CopyImage(QString::fromLatin1(image));
    // The mode letter is the third byte of the power manager's answer. It is changed before the
    // logger is plugged, so each answer already carries it.
    helvix->powerManagerMode = 'A';
    listener.Subscribe(Manager());
    PlugHelvix("B boot loader");
    KavriTest::LogRecorder log;
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::FinishedWithFailure);
    EXPECT_TRUE(log.Contains("Helvix is not in MSP430 boot mode."));
    EXPECT_TRUE(firmware->Copies().empty());
}

TEST_F(DirectWriteTest, TheVoltaroKeepsItsFirstPartAndIsGivenTimeToCopyTheRest)
{
    WriteVersions("Voltaro.s19 1.2\n");
    CopyImage(QStringLiteral("Voltaro.s19"));
    listener.Subscribe(Manager());
    Plugged& plugged = Plug(kVoltaro, 1, 0, "F Voltaro", firmware);
    // The time is the test's own clock, so the wait measured at the end costs no real time.
    const uint64_t start = clock.NowMs();
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    const QByteArray image = ImageData(QStringLiteral("Voltaro.s19"), 0, 0x30000);
    // The image is 0x18000 bytes plus 0x1800 more, 104448 in all. The last 0x1800 bytes lie at
    // their final address, which the next check reads back.
    ASSERT_EQ(image.size(), 0x19800);
    EXPECT_EQ(firmware->Memory(0x18000, 0x1800), image.mid(0x18000));
    // Reads may touch any address, but a write below 0x18000 would hit the first part, which the
    // device has to keep while it runs.
    for (const Command& command :
         Picked(*plugged.device, VantixDriver::kMemoryRequest, VantixDriver::kReadRamIndex))
        EXPECT_TRUE(command.in || ProgrammerRig::AddressOf(command) >= 0x18000u)
            << ProgrammerRig::AddressOf(command);
    std::vector<int> copying;
    for (const KavriFirmwareUpgradeStatusEventArgs& status : listener.statuses)
        if (status.itemId == 7 && status.percent >= 50)
            copying.push_back(status.percent);
    ASSERT_GE(copying.size(), 25u);
    // Only the last 25 statuses belong to the copying wait, as the writing before it may also have
    // reached 50. They climb by 2 from 50 to 98, and 25 of them over at least 12500 ms make 500 ms
    // each.
    const std::vector<int> last(copying.end() - 25, copying.end());
    EXPECT_EQ(last.front(), 50);
    EXPECT_EQ(last.back(), 98);
    EXPECT_GE(clock.NowMs() - start, 12500u);
    EXPECT_TRUE(listener.Completed(false));
}

TEST_F(DirectWriteTest, TheLoggerIsGivenTheSheetsInOrderWithoutTheNumberedOnes)
{
    const QString folder = CopyDataSheets();
    const QStringList enu = KavriFirmwareDevice::HelvixDataSheetNames(folder, QStringLiteral("enu"));
    // The sheets come first, sorted without regard to case: with capitals first, VexoSensorX would
    // stand before empty and sensorA. The string table follows and the language file ends the
    // list. The name empty.sds is listed here, though nothing can be written from it later.
    EXPECT_EQ(enu, QStringList({"Alpha.sds", "empty.sds", "sensorA.sds", "VexoSensorX.sds",
                                "VexoSensors_enu.swr", "datasheet.lang"}));
    const QStringList deu = KavriFirmwareDevice::HelvixDataSheetNames(folder, QStringLiteral("deu"));
    // Another language puts its own string table before the English one, so only the last three
    // names differ from the list above.
    EXPECT_EQ(deu.mid(deu.size() - 3),
              QStringList({"VexoSensors_deu.swr", "VexoSensors_enu.swr", "datasheet.lang"}));
}

TEST_F(DirectWriteTest, SheetsAreWrittenInKilobyteChunksWithAStatusAtMostEveryFivePercent)
{
    CopyDataSheets();
    helvix->storage.SetFile(SheetPath(QStringLiteral("old1.sds")), "1");
    helvix->storage.SetFile(SheetPath(QStringLiteral("old2.sds")), "2");
    listener.Subscribe(Manager(), false);
    Plugged& plugged = PlugHelvix("G logger");
    KavriTest::LogRecorder log;
    // The step is called directly, not through a poll, so the statuses and commands checked below
    // come from the data sheets alone.
    ASSERT_TRUE(Device()->WriteDatasheetsToHelvix());

    EXPECT_FALSE(helvix->storage.HasFile(SheetPath(QStringLiteral("old1.sds"))));
    EXPECT_FALSE(helvix->storage.HasFile(SheetPath(QStringLiteral("old2.sds"))));
    EXPECT_FALSE(helvix->storage.HasFile(SheetPath(QStringLiteral("sensor1.sds"))));
    EXPECT_FALSE(helvix->storage.HasFile(SheetPath(QStringLiteral("empty.sds"))));
    for (const char* name :
         {"Alpha.sds", "sensorA.sds", "VexoSensorX.sds", "VexoSensors_enu.swr", "datasheet.lang"})
        EXPECT_EQ(helvix->storage.File(SheetPath(QString::fromLatin1(name))),
                  FileBytes(TestImage(QStringLiteral("DataSheets/") + name)))
            << name;
    // The one unreadable sheet, empty.sds, is logged and skipped; it does not make the step fail.
    EXPECT_TRUE(log.Lines().filter(QStringLiteral("Could not read file ")).size() == 1);

    // The sizes of the write commands in the order sent. sensorA has 2500 bytes and goes out as
    // 1024, 1024 and 452; a file below 1024 bytes takes one write, and no chunk holds bytes of two
    // files.
    std::vector<int> sizes;
    for (const Command& command : Picked(*plugged.device, VantixDriver::kFileSystemRequest))
        if (command.value == VantixDriver::kFSWrite)
            sizes.push_back(command.data.size());
    // Alpha, sensorA in three writes, VexoSensorX, the string table and the language file.
    EXPECT_EQ(sizes, (std::vector<int>{700, 1024, 1024, 452, 150, 400, 10}));
    std::vector<int> percents;
    for (const KavriFirmwareUpgradeStatusEventArgs& status : listener.statuses)
        percents.push_back(status.percent);
    ASSERT_GE(percents.size(), 2u);
    // Each status has to lie more than 5 percent above the one before it, which also means the
    // percentage never falls or repeats.
    for (size_t i = 1; i < percents.size(); ++i)
        EXPECT_GT(percents[i] - percents[i - 1], 5) << i;
    // Each file opened on the logger is closed again by the end of the step.
    EXPECT_EQ(helvix->storage.OpenHandles(), 0);
}

TEST_F(DirectWriteTest, WithNothingToWriteTheLoggerKeepsItsSheetsAndTheStepFails)
{
    // Neither file can be written: the first is empty and the second is one of the numbered sheets
    // that are left out.
    CopyDataSheets({QStringLiteral("empty.sds"), QStringLiteral("sensor1.sds")});
    helvix->storage.SetFile(SheetPath(QStringLiteral("old1.sds")), "1");
    listener.Subscribe(Manager(), false);
    Plugged& plugged = PlugHelvix("G logger");
    // Counted after the plug, so that file requests made while the logger was being recognised do
    // not enter the comparison.
    const size_t before = Picked(*plugged.device, VantixDriver::kFileSystemRequest).size();
    EXPECT_FALSE(Device()->WriteDatasheetsToHelvix());
    EXPECT_TRUE(helvix->storage.HasFile(SheetPath(QStringLiteral("old1.sds"))));
    // No file request at all was sent, so the step finds out that it has nothing to write before
    // it deletes an old sheet. In the other order the logger would be left without sheets.
    EXPECT_EQ(Picked(*plugged.device, VantixDriver::kFileSystemRequest).size(), before);
    EXPECT_TRUE(listener.statuses.empty());
}

TEST_F(DirectWriteTest, ALoggerWithMoreThanAThousandOldSheetsKeepsTheRest)
{
    CopyDataSheets({QStringLiteral("Alpha.sds")});
    // The numbers are padded to four digits, old0000.sds to old1002.sds, which makes 1003 files.
    for (int n = 0; n < 1003; ++n)
        helvix->storage.SetFile(SheetPath(QStringLiteral("old%1.sds").arg(n, 4, 10, QLatin1Char('0'))), "x");
    PlugHelvix("G logger");
    ASSERT_TRUE(Device()->WriteDatasheetsToHelvix());
    int kept = 0;
    for (int n = 0; n < 1003; ++n)
        kept +=
            helvix->storage.HasFile(SheetPath(QStringLiteral("old%1.sds").arg(n, 4, 10, QLatin1Char('0'))));
    // One run deletes at most 1000 old sheets, so 1003 leave 3. The step still succeeds and writes
    // the new sheet.
    EXPECT_EQ(kept, 3);
    EXPECT_TRUE(helvix->storage.HasFile(SheetPath(QStringLiteral("Alpha.sds"))));
}

TEST_F(DirectWriteTest, AHelvixWhoseSheetsCannotBeWrittenEndsItsUpgradeAsFailed)
{
    // Back in its application after its firmware: only the data sheets are due, and there are none.
    WriteVersions("Helvix.s19 2.1\n");
    CopyDataSheets({QStringLiteral("empty.sds")});
    listener.Subscribe(Manager());
    // The words read 2.1, 1.3 and 1.4. The first equals the shipped main firmware 2.1 and the
    // versions text lists nothing for the other two, so no image is due.
    helvix->versions = QByteArray::fromHex("0102"
                                           "0301"
                                           "0401");
    PlugHelvix("G logger");
    ASSERT_EQ(Device()->GetItems()[3].deviceVersion[0], 0);
    // Known by its ID from the first call.
    ASSERT_TRUE(Device()->WriteUniqueID());
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::FinishedWithFailure);
    EXPECT_TRUE(listener.Completed(true));
    EXPECT_FALSE(listener.Completed(false));
    ASSERT_FALSE(helvix->commands.empty());
    // The failed upgrade closes with the same command as a successful one, so the logger gets it
    // either way.
    EXPECT_EQ(helvix->commands.back().parameters, QByteArray("\x01\x00\x01\x00", 4));
}

TEST_F(DirectWriteTest, AUniversalInterfaceGetsItsImageInItsEepromAndItsLogicReloaded)
{
    constexpr int kVelka = 12;
    WriteVersions("Velka.hex 1.5\n");
    // The boot image of the Roamex, 1500 bytes long, serves as the interface's image under the
    // name the versions text lists.
    CopyImage(QStringLiteral("RoamexBoot.hex"), QStringLiteral("Velka.hex"));
    KavriTest::FakeVelkaDevice velka;
    // The simulated interface runs on the test's clock, so its EEPROM write time passes as that
    // clock moves on and not in real time.
    velka.SetClock(&clock);
    velka.SetEepromWriteTime(2500);
    velka.SetFirmwareVersion(QByteArray::fromHex("0102034600"));
    // The interface on the manager's bus answers as the universal interface does.
    std::shared_ptr<KavriTest::FakeUsbDevice> cable = PlugBare(kVelka);
    // Hands each control transfer on the manager's bus to the simulated interface. The script
    // holds a reference to it, so the simulator has to live as long as transfers can arrive.
    cable->SetControlScript([&velka](const KavriTest::FakeUsbDevice::Control& control, unsigned char* buffer)
                            { return velka.Device().ControlTransfer(control, buffer); });
    listener.Subscribe(Manager());
    // The rescan comes after the script is set, so that the first questions put to the interface
    // already get its answers.
    Rescan();
    ASSERT_EQ(Manager().GetDeviceCount(), 1);
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    EXPECT_TRUE(listener.Completed(false));
    const QByteArray image = ImageData(QStringLiteral("RoamexBoot.hex"), 0, 0x200000);
    ASSERT_EQ(image.size(), 1500);
    EXPECT_EQ(velka.Eeprom(), image);
    // The logic is reloaded once, after which the interface runs from the image just stored.
    EXPECT_EQ(velka.FpgaReloads(), 1);
    std::vector<int> percents;
    for (const KavriFirmwareUpgradeStatusEventArgs& status : listener.statuses)
        if (status.itemId == 22)
            percents.push_back(status.percent);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(DirectWriteTest, AListedNameThatLeavesTheSheetFolderIsNotDeleted)
{
    CopyDataSheets({QStringLiteral("Alpha.sds")});
    // The logger lists an entry named "..": deleting it would reach past the sheets' folder.
    helvix->storage.SetFile(SheetPath(QStringLiteral("..")), "x");
    helvix->storage.SetFile(SheetPath(QStringLiteral("old.sds")), "x");
    Plugged& plugged = PlugHelvix("G logger");
    KavriTest::LogRecorder log;
    ASSERT_TRUE(Device()->WriteDatasheetsToHelvix());
    // The refused name is logged and skipped. The step goes on, deletes the other old sheet and
    // still returns true.
    EXPECT_TRUE(log.Contains(QStringLiteral("Unable to delete existing sensor file on Helvix: ..")));
    EXPECT_FALSE(helvix->storage.HasFile(SheetPath(QStringLiteral("old.sds"))));
    for (const Command& command : Picked(*plugged.device, VantixDriver::kFileSystemRequest))
    {
        // File requests carry their path as UTF-16, two bytes to a character, hence the halved
        // size. Write commands carry file contents instead, but the check below looks only at
        // deletes.
        const QString path = QString::fromUtf16(reinterpret_cast<const char16_t*>(command.data.constData()),
                                                command.data.size() / 2);
        EXPECT_FALSE(command.value == VantixDriver::kFSDelete && path.contains(QStringLiteral("\\..")))
            << qPrintable(path);
    }
}
