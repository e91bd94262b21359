// One device's upgrade over the polls: whether it is offered, the answers, and the boot-loader cycle.
#include "ManagerTestSupport.h"

#include "KavriBLEDriver.h"
#include "KavriFirmwareFile.h"
#include "SensorOnCable.h"
#include "SimulatedBLESensor.h"
#include "VantixDriver.h"

using namespace FirmwareTest;

namespace
{
constexpr int kBootLoaderIndex = 0x2100;
constexpr int kExecuteIndex = 0x1800;

// Picks the memory commands of one operation in the order they were sent. The operation is the
// high byte of the index, so 0x2100 finds 0x2101 as well; pass a value whose low byte is zero, or
// nothing matches.
std::vector<KavriTest::FakeVantixDevice::Command> MemoryCommands(const KavriTest::FakeVantixDevice& device,
                                                                 int operation)
{
    std::vector<KavriTest::FakeVantixDevice::Command> picked;
    for (const KavriTest::FakeVantixDevice::Command& command : device.Commands())
        if (command.request == VantixDriver::kMemoryRequest && (command.index & 0xFF00) == operation)
            picked.push_back(command);
    return picked;
}

struct OfferCase
{
    const char* name;
    const char* versions;
    bool offered;
};

// ManagerFixture already brings the ::testing::Test base, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class UpgradeOfferTest : public ManagerFixture, public ::testing::WithParamInterface<OfferCase>
{
};

class SequenceTest : public ManagerFixture
{
};
} // namespace

// A device at 1.5 with 1.8 shipped: the optional version marks the oldest firmware that may stay.
TEST_P(UpgradeOfferTest, AnOlderDeviceIsOfferedUnlessItIsAtTheOptionalVersion)
{
    WriteVersions(GetParam().versions);
    listener.approve = false;
    listener.Subscribe(Manager());
    Plug(kSkyhop2, 1, 5, "F app Mar 3 2015");
    ASSERT_EQ(State(), IKavriFirmwareDevice::New);
    Poll();
    ASSERT_EQ(listener.requests.size(), GetParam().offered ? 1u : 0u);
    EXPECT_EQ(State(), GetParam().offered ? IKavriFirmwareDevice::Declined : IKavriFirmwareDevice::Finished);
    // Without an offer the list is empty and front() below would be undefined.
    if (!GetParam().offered)
        return;
    const KavriFirmwareUpgradeRequestEventArgs& request = listener.requests.front();
    EXPECT_FALSE(request.mandatory);
    EXPECT_EQ(request.interfaceId, uint32_t(kSkyhop2));
    ASSERT_EQ(request.items.items.size(), 1);
    const KavriFirmwareInfo& item = request.items.items.front();
    EXPECT_EQ(item.type, 20u);
    EXPECT_EQ(item.fileName, "Skyhop2.hex");
    EXPECT_EQ(item.dateStamp, "Mar 3 2015");
    EXPECT_EQ(item.deviceVersion[0], 1);
    EXPECT_EQ(item.deviceVersion[1], 5);
    EXPECT_EQ(item.shippedVersion[0], 1);
    EXPECT_EQ(item.shippedVersion[1], 8);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, UpgradeOfferTest,
    ::testing::Values(OfferCase{"OptionalBelowTheDevice", "Skyhop2.hex 1.8 -opt-osx:1.4\n", false},
                      OfferCase{"OptionalAboveTheDevice", "Skyhop2.hex 1.8 -opt-all:1.6\n", true},
                      OfferCase{"NoOptional", "Skyhop2.hex 1.8\n", true},
                      OfferCase{"Current", "Skyhop2.hex 1.5\n", false}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, ADeviceInItsBootLoaderIsOfferedAsMandatoryWhateverItsVersion)
{
    // The shipped version equals the device's 1.5, which would bring no offer to a device running
    // its application; the B banner alone makes the difference.
    WriteVersions("Skyhop2.hex 1.5\n");
    listener.approve = false;
    listener.Subscribe(Manager());
    Plug(kSkyhop2, 1, 5, "B boot");
    Poll();
    ASSERT_EQ(listener.requests.size(), 1u);
    EXPECT_TRUE(listener.requests.front().mandatory);
    EXPECT_TRUE(listener.requests.front().items.items.front().bootMode);
}

TEST_F(SequenceTest, ADeclinedDeviceIsNotAskedAgainWhileItStays)
{
    WriteVersions("Skyhop2.hex 1.8\n");
    listener.approve = false;
    listener.Subscribe(Manager());
    Plugged& plugged = Plug(kSkyhop2, 1, 5, "F app");
    Poll();
    Poll();
    EXPECT_EQ(listener.requests.size(), 1u);
    EXPECT_EQ(State(), IKavriFirmwareDevice::Declined);
    EXPECT_TRUE(MemoryCommands(*plugged.device, kBootLoaderIndex).empty());
    Pull(plugged);
    EXPECT_EQ(Manager().GetDeviceCount(), 0);
}

TEST_F(SequenceTest, ProgrammerPercentFillsTheCurrentSliceOfTheProgress)
{
    listener.Subscribe(Manager(), false);
    KavriFirmwareDevice device(&Manager());
    // The range 10 to 100 turns 50 percent into 10 + 90 * 50 / 100 = 55; the range 0 to 5 gives
    // 2.5, cut to 2.
    device.SetRange(10, 100);
    device.OnProgrammerPercent(50);
    device.SetRange(0, 5);
    device.OnProgrammerPercent(50);
    ASSERT_EQ(listener.statuses.size(), 2u);
    EXPECT_EQ(listener.statuses[0].percent, 55);
    EXPECT_EQ(listener.statuses[1].percent, 2);
    EXPECT_FALSE(device.IsCancelRequested());
    // The listener cancels when this percent is reported. The next call computes 2 again, and the
    // status has to go out even though it repeats the last one, or the answer would never arrive.
    listener.cancelAt = 2;
    device.OnProgrammerPercent(50);
    EXPECT_TRUE(device.IsCancelRequested());
}

TEST_F(SequenceTest, AnArmDeviceRestartsIntoItsBootLoaderIsRecognisedWhenBackAndIsWritten)
{
    WriteVersions("Skyhop2.hex 1.8\n");
    CopyImage(QStringLiteral("Skyhop2.hex"));
    listener.Subscribe(Manager());
    Plugged& first = Plug(kSkyhop2, 1, 5, "F app");
    Poll();
    ASSERT_EQ(listener.requests.size(), 1u);
    ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting);
    // The ID is given before the restart and is what the returning boot loader is recognised by,
    // so it must not be zero here.
    const uint32_t id = Device()->GetUniqueID();
    ASSERT_NE(id, 0u);
    const std::vector<KavriTest::FakeVantixDevice::Command> boot =
        MemoryCommands(*first.device, kBootLoaderIndex);
    ASSERT_EQ(boot.size(), 1u);
    EXPECT_EQ(boot.front().value, 0);

    // The device leaves the bus and comes back as its boot loader, its memory kept.
    Pull(first);
    // A waiting device keeps its entry without a driver, unlike a declined or idle one, whose
    // entry goes when it is pulled.
    ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting);
    EXPECT_EQ(Device()->GetUsbDriver(), nullptr);
    // The same start and length as in the image read below. Passing first.firmware on to the next
    // Plug keeps the ID written earlier, which a fresh object would lack.
    first.firmware->SetFlash(0x3000, 0x20000);
    Plugged& back = Plug(kSkyhop2, 1, 5, "B boot", first.firmware);
    // Still one entry: the arrival was joined to the waiting one, and the approval given earlier
    // stands, so no second request follows.
    ASSERT_EQ(Manager().GetDeviceCount(), 1);
    ASSERT_EQ(State(), IKavriFirmwareDevice::UpgradeRequested);
    EXPECT_TRUE(Device()->IsBootMode());

    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    EXPECT_EQ(listener.requests.size(), 1u);
    ASSERT_FALSE(listener.statuses.empty());
    EXPECT_TRUE(listener.statuses.back().completed);
    EXPECT_FALSE(listener.statuses.back().failed);
    EXPECT_EQ(listener.statuses.back().percent, 100);

    KavriFirmwareFile image;
    ASSERT_TRUE(image.ReadFirmwareFromFile(TestImage(QStringLiteral("Skyhop2.hex")), 0x3000, 0x20000, 0));
    const QByteArray written = back.firmware->Memory(0x3000, image.GetData().size());
    // The writer stamps its checksum and length into the header words at 0x40.
    EXPECT_EQ(written.left(0x40), image.GetData().left(0x40));
    // Skips the 8 bytes from 0x40 to 0x47; everything after them must match the file.
    EXPECT_EQ(written.mid(0x48), image.GetData().mid(0x48));
    const std::vector<KavriTest::FakeVantixDevice::Command> run = MemoryCommands(*back.device, kExecuteIndex);
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(run.back().value, 0);
}

// The ID has to be stored before the restart, since a boot loader coming back without it could not
// be matched to the waiting entry. So the failed write must stop the upgrade while the application
// still runs.
TEST_F(SequenceTest, AnIdThatCannotBeWrittenEndsTheUpgradeBeforeTheRestart)
{
    WriteVersions("Skyhop2.hex 1.8\n");
    auto firmware = std::make_shared<KavriTest::FakeVantixFirmware>();
    // The ID area of the controller refuses writes.
    firmware->SetFailure([](const KavriTest::FakeVantixDevice::Command& command)
                         { return command.request == VantixDriver::kFirmwareRequest && !command.in; });
    listener.Subscribe(Manager());
    Plugged& plugged = Plug(kSkyhop2, 1, 5, "F app", firmware);
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::FinishedWithFailure);
    EXPECT_TRUE(listener.Completed(true));
    EXPECT_TRUE(MemoryCommands(*plugged.device, kBootLoaderIndex).empty());
}

TEST_F(SequenceTest, AFamilyWithoutAnUpgradeActionIsNeverOffered)
{
    // A bare USB bridge is written only as part of its wireless sensor.
    WriteVersions("WirelessUsbBridge.hex 9.0\n");
    listener.Subscribe(Manager());
    // At 1.0 against a shipped 9.0 it would be offered by version alone; with no action for the
    // family it goes straight to Finished, without a request or a failure.
    Plug(KavriFirmwareDevice::kUsbBridgeProduct, 1, 0, "F app");
    Poll();
    EXPECT_TRUE(listener.requests.empty());
    EXPECT_FALSE(listener.Completed(true));
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
}

TEST_F(SequenceTest, APsocDeviceKeepsItsIdInItsFlashRowAndIsWrittenRowByRowWhenBack)
{
    constexpr int kSpectrometer = 32;
    WriteVersions("Spectrometer.cyacd 2.0\n");
    CopyImage(QStringLiteral("rows.cyacd"), QStringLiteral("Spectrometer.cyacd"));
    listener.Subscribe(Manager());
    Plugged& first = Plug(kSpectrometer, 1, 0, "F app");
    Poll();
    ASSERT_EQ(State(), IKavriFirmwareDevice::Waiting);
    const std::map<int, QByteArray> idRows = first.firmware->SlowPsocRows();
    // The ID is stored before the restart and lands in the slow rows, a separate record from
    // PsocRows, which is why that one holds only the two image rows later.
    ASSERT_EQ(idRows.count(KavriTest::FakeVantixFirmware::kUniqueIdRow), 1u);
    // The ID and twelve zero bytes.
    EXPECT_EQ(idRows.at(KavriTest::FakeVantixFirmware::kUniqueIdRow).size(), 16);
    EXPECT_EQ(MemoryCommands(*first.device, kBootLoaderIndex).size(), 1u);

    Pull(first);
    Plugged& back = Plug(kSpectrometer, 1, 0, "B boot", first.firmware);
    ASSERT_EQ(State(), IKavriFirmwareDevice::UpgradeRequested);
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::Finished);
    EXPECT_TRUE(listener.Completed(false));

    KavriFirmwareFile image;
    ASSERT_TRUE(image.ReadFirmwareFromFile(TestImage(QStringLiteral("rows.cyacd")), 0x6000, 0x20000, 0));
    const std::map<int, QByteArray> rows = back.firmware->PsocRows();
    ASSERT_EQ(rows.size(), 2u);
    // Each row takes 288 bytes of the image: bytes 0 to 287 go to row 0x60, 288 to 575 to row
    // 0x61.
    EXPECT_EQ(rows.at(0x60), image.GetData().left(288));
    EXPECT_EQ(rows.at(0x61), image.GetData().mid(288, 288));
}

TEST_F(SequenceTest, AWirelessSensorReachedOverBluetoothAloneIsWrittenThroughItsModule)
{
    WriteVersions("WirelessForce.hex 2.3\n");
    CopyImage(QStringLiteral("Skyhop2.hex"), QStringLiteral("WirelessForce.hex"));
    listener.Subscribe(Manager());
    auto sensor = std::make_shared<KavriTest::SimulatedBLESensor>();
    sensor->SetFirmware(2, 1, "Apr 1 2020");
    std::shared_ptr<KavriTest::FakeUsbDevice> cable = PlugBare(1028);
    KavriTest::ConnectSensorToCable(*cable, *sensor);
    Rescan();
    KavriBLEDriver ble;
    // The BLE driver reaches the sensor through the driver that Rescan has just brought up, so
    // this has to follow the Rescan.
    ble.SetUsbDriver(handler.last);
    // The manager sees the BLE driver only, as for a sensor connected over the air.
    ASSERT_TRUE(Manager().OnDeviceAdded(nullptr, &ble));
    KavriFirmwareDevice* device = Manager().FindDevice(&ble);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetItems().size(), 1);
    EXPECT_TRUE(device->GetItems().front().wirelessOnly);
    // The number of polls spent in New is left open; the limit of three keeps the loop from
    // running on if the state never changes.
    for (int poll = 0; poll < 3 && device->GetUpgradeState() == IKavriFirmwareDevice::New; ++poll)
        Poll();
    EXPECT_EQ(device->GetUpgradeState(), IKavriFirmwareDevice::Finished);
    ASSERT_EQ(listener.requests.size(), 1u);
    EXPECT_EQ(listener.requests.front().interfaceId, 1028u);
    EXPECT_TRUE(listener.Completed(false));
    EXPECT_EQ(sensor->Installs(), 1);
    // ble lives on this stack, so the manager has to drop its entry before the test returns; the
    // USB driver is detached from it after that.
    Manager().OnDeviceRemoved(nullptr, &ble);
    ble.SetUsbDriver(nullptr);
}

TEST_F(SequenceTest, AMissingImageEndsTheUpgradeAsFailedWithoutWriting)
{
    WriteVersions("Skyhop2.hex 1.8\n");
    listener.Subscribe(Manager());
    // No image was copied to the folder. A device in its boot loader goes straight to the write in
    // its first poll, so the missing file is met there and not after a restart.
    Plugged& plugged = Plug(kSkyhop2, 1, 5, "B boot");
    Poll();
    EXPECT_EQ(State(), IKavriFirmwareDevice::FinishedWithFailure);
    ASSERT_FALSE(listener.statuses.empty());
    EXPECT_TRUE(listener.statuses.back().completed);
    EXPECT_TRUE(listener.statuses.back().failed);
    EXPECT_TRUE(MemoryCommands(*plugged.device, 0x0600).empty()) << "no sector was erased";
    // A finished device is not taken up again while it stays.
    listener.statuses.clear();
    Poll();
    EXPECT_TRUE(listener.statuses.empty());
}
