/*
 * Runs LibUsbDriverMgr against a simulated USB bus and checks what it opens, claims and reports. A
 * test plugs in fake devices, grants an enumeration budget and calls CheckDevices; it then
 * compares the handler's events with the counters and control transfers recorded by the fake
 * devices. The request tests take their driver from the handler's last arrival, so an enumeration
 * has to come first. The maker ID and the firmware image are set through static calls and are not
 * part of the fixture.
 */
#include "DeviceTestIDs.h"
#include "FakeUsbBus.h"
#include "LibUsbDriverMgr.h"
#include "RecordingUsbHandler.h"
#include "UsbDeviceIDs.h"
#include "UsbDriver.h"

#include <gtest/gtest.h>

#include <cstring>

using KavriTest::FakeUsbDevice;

namespace
{
using KavriTest::kMaker;

class LibUsbDriverMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(kMaker);
        mMgr = std::make_unique<LibUsbDriverMgr>(mBus.CreateBackend());
    }
    void TearDown() override
    {
        // The manager goes first, while the bus behind its back end still exists. The image lives
        // outside the fixture, so an empty one is handed over here; a later test that expects no
        // image could otherwise meet this test's.
        mMgr.reset();
        UsbDriver::SetTethraFirmwareImage(QByteArray());
    }

    // One enumeration with a fresh budget of one.
    bool Enumerate()
    {
        // A pass uses up one unit of budget, and with none left CheckDevices returns false.
        // Setting it here makes the result independent of earlier passes.
        mMgr->SetRescanBudget(1);
        return mMgr->CheckDevices(&mHandler);
    }

    KavriTest::FakeUsbBus mBus;
    KavriTest::RecordingUsbHandler mHandler;
    // Declared after the bus and the handler, so it is also destroyed before them.
    std::unique_ptr<LibUsbDriverMgr> mMgr;
};

QByteArray SyntheticImage()
{
    QByteArray image(UsbDriver::kTethraFirmwareSize, '\0');
    // The pattern makes the 1000-byte firmware pieces differ, so a piece sent to the wrong address
    // is noticed: byte 0 is 3, byte 1000 is 7003 & 0xFF = 91.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 7 + 3) & 0xFF);
    return image;
}
} // namespace

TEST_F(LibUsbDriverMgrTest, WithoutBudgetTheBusIsNotTouched)
{
    mBus.Plug(kMaker, 5);
    EXPECT_FALSE(mMgr->CheckDevices(&mHandler));
    // A failed listing also answers false, so the count is what shows that the bus was not asked.
    EXPECT_EQ(mBus.ListingCount(), 0);
    EXPECT_TRUE(mHandler.Events().empty());
}

TEST_F(LibUsbDriverMgrTest, OneChangeBuysExactlyThreeEnumerations)
{
    mMgr->SetRescanBudget(LibUsbDriverMgr::kRescanBudgetPerChange);
    EXPECT_TRUE(mMgr->CheckDevices(&mHandler));
    EXPECT_TRUE(mMgr->CheckDevices(&mHandler));
    EXPECT_TRUE(mMgr->CheckDevices(&mHandler));
    EXPECT_FALSE(mMgr->CheckDevices(&mHandler));
    EXPECT_EQ(mBus.ListingCount(), 3);
}

TEST_F(LibUsbDriverMgrTest, AFailedListingAnswersFalse)
{
    mBus.SetListingFails(true);
    EXPECT_FALSE(Enumerate());
}

TEST_F(LibUsbDriverMgrTest, OpensTheMakersDevicesAndOnlyTheWatchedOutsideProducts)
{
    struct Row
    {
        const char* what;
        int vendor;
        int product;
        bool opened;
    };
    // The maker's vendor ID is enough by itself. For other vendors the pair has to match: 0547 is
    // opened with 2131 but not with 1002.
    const Row rows[] = {
        {"maker, any product", kMaker, 77, true},
        {"EZ-USB link controller", 0x0547, 0x2131, true},
        {"other EZ-USB product", 0x0547, 0x1002, false},
        {"watched spectrometer", 0x2457, 0x101E, true},
        {"unwatched product of the spectrometer vendor", 0x2457, 0x4000, false},
        {"unwatched vendor", 0x0403, 0x6001, false},
    };
    std::vector<std::shared_ptr<FakeUsbDevice>> devices;
    for (const Row& row : rows)
        devices.push_back(mBus.Plug(row.vendor, row.product));
    ASSERT_TRUE(Enumerate());
    for (size_t i = 0; i < devices.size(); ++i)
        EXPECT_EQ(devices[i]->OpenCount(), rows[i].opened ? 1 : 0) << rows[i].what;
    EXPECT_EQ(mHandler.Count(true), 3);
}

TEST_F(LibUsbDriverMgrTest, AKnownDeviceIsNeitherReopenedNorReportedAgain)
{
    auto device = mBus.Plug(kMaker, 5);
    ASSERT_TRUE(Enumerate());
    ASSERT_TRUE(Enumerate());
    EXPECT_EQ(device->OpenCount(), 1);
    EXPECT_EQ(mHandler.Count(true), 1);
    EXPECT_EQ(device->ClaimedInterfaces(), 1);
}

TEST_F(LibUsbDriverMgrTest, TwoDevicesPulledTogetherAreBothReportedInOnePass)
{
    auto first = mBus.Plug(kMaker, 5);
    auto second = mBus.Plug(kMaker, 6);
    auto stays = mBus.Plug(kMaker, 8);
    ASSERT_TRUE(Enumerate());
    mBus.Pull(first);
    mBus.Pull(second);
    // Drops the three arrivals, so events 0 and 1 below are the removals.
    mHandler.Clear();
    ASSERT_TRUE(Enumerate());
    ASSERT_EQ(mHandler.Count(false), 2);
    EXPECT_EQ(mHandler.Events()[0].productID, 5);
    EXPECT_EQ(mHandler.Events()[1].productID, 6);
    EXPECT_EQ(first->OpenHandles(), 0);
    EXPECT_EQ(second->ClaimedInterfaces(), 0);
    EXPECT_EQ(stays->OpenHandles(), 1);
}

TEST_F(LibUsbDriverMgrTest, ADeviceThatCannotBeOpenedOrClaimedIsTriedAgainLater)
{
    auto locked = mBus.Plug(kMaker, 5);
    auto busy = mBus.Plug(kMaker, 6);
    locked->SetOpenFails(true);
    busy->SetClaimFails(true);
    ASSERT_TRUE(Enumerate());
    EXPECT_TRUE(mHandler.Events().empty());
    // This device was opened before its claim failed, so the handle has to be closed again.
    // Neither device may be remembered as known, or the next pass would not retry it.
    EXPECT_EQ(busy->OpenHandles(), 0);
    locked->SetOpenFails(false);
    busy->SetClaimFails(false);
    ASSERT_TRUE(Enumerate());
    EXPECT_EQ(mHandler.Count(true), 2);
}

TEST_F(LibUsbDriverMgrTest, TheLinkReportsTheProductBehindIt)
{
    struct Row
    {
        const char* what;
        QByteArray answer;
        int product;
    };
    // The answer is read low byte first: 01 04 is 1 + 4 * 256 = 1025. One byte is too short for a
    // product number, so the link's own ID is reported instead.
    const Row rows[] = {{"two bytes 01 04", QByteArray("\x01\x04", 2), 1025},
                        {"one byte", QByteArray("\x01", 1), UsbDeviceIDs::kLinkProductID}};
    for (const Row& row : rows)
    {
        auto link = mBus.Plug(kMaker, UsbDeviceIDs::kLinkProductID);
        link->SetControlScript(
            [&](const FakeUsbDevice::Control& c, unsigned char* buffer)
            {
                if (c.request != UsbDriver::kFauxProductRequest)
                    return -1;
                std::memcpy(buffer, row.answer.constData(), size_t(row.answer.size()));
                return int(row.answer.size());
            });
        mHandler.Clear();
        ASSERT_TRUE(Enumerate()) << row.what;
        ASSERT_EQ(mHandler.Count(true), 1) << row.what;
        EXPECT_EQ(mHandler.Events()[0].productID, row.product) << row.what;
        EXPECT_EQ(link->Controls().front().requestType, 0xC2) << row.what;
        // The removal is processed before the next row, which then starts with a single link on
        // the bus; the Clear above discards the event it causes.
        mBus.Pull(link);
        Enumerate();
    }
}

TEST_F(LibUsbDriverMgrTest, TheLinkControllerGetsItsFirmwareInPiecesAndIsNeverReported)
{
    const QByteArray image = SyntheticImage();
    ASSERT_TRUE(UsbDriver::SetTethraFirmwareImage(image));
    auto loader = mBus.Plug(kMaker, UsbDeviceIDs::kLinkLoaderProductID);
    ASSERT_TRUE(Enumerate());

    EXPECT_TRUE(mHandler.Events().empty());
    const auto controls = loader->Controls();
    // The eight writes are a 1 to 0x7F92, six image pieces and a 0 to 0x7F92. The image has 5168
    // bytes: five pieces of 1000 at addresses 0 to 4000, then 168 bytes at 5000.
    ASSERT_EQ(controls.size(), 8u);
    auto expectWrite = [&](size_t i, int address, const QByteArray& data)
    {
        EXPECT_EQ(controls[i].requestType, 0x42) << i;
        EXPECT_EQ(controls[i].request, 0xA0) << i;
        EXPECT_EQ(controls[i].value, address) << i;
        EXPECT_EQ(controls[i].data, data) << i;
    };
    expectWrite(0, 0x7F92, QByteArray(1, '\x01'));
    for (int k = 0; k < 6; ++k)
        expectWrite(size_t(k + 1), k * 1000, image.mid(k * 1000, 1000));
    EXPECT_EQ(controls[6].data.size(), 168);
    expectWrite(7, 0x7F92, QByteArray(1, '\x00'));
    EXPECT_EQ(loader->OpenHandles(), 0);
    EXPECT_EQ(loader->ClaimedInterfaces(), 0);
}

TEST_F(LibUsbDriverMgrTest, WithoutTheFirmwareImageTheControllerIsLeftAloneAndUnreported)
{
    auto loader = mBus.Plug(kMaker, UsbDeviceIDs::kLinkLoaderProductID);
    ASSERT_TRUE(Enumerate());
    EXPECT_TRUE(loader->Controls().empty());
    EXPECT_TRUE(mHandler.Events().empty());
    EXPECT_EQ(loader->OpenHandles(), 0);
    // An image whose size is not kTethraFirmwareSize is refused.
    EXPECT_FALSE(UsbDriver::SetTethraFirmwareImage(QByteArray(100, 'x')));
}

TEST_F(LibUsbDriverMgrTest, AFailingFirmwarePieceStopsTheLoadWithTheCpuHeld)
{
    ASSERT_TRUE(UsbDriver::SetTethraFirmwareImage(SyntheticImage()));
    auto loader = mBus.Plug(kMaker, UsbDeviceIDs::kLinkLoaderProductID);
    // Only the write to address 2000 fails; others complete in full. That leaves four transfers:
    // the 1 to 0x7F92, then addresses 0, 1000 and 2000. The closing 0 is not sent, so the CPU does
    // not start on a partial image.
    loader->SetControlScript([](const FakeUsbDevice::Control& c, unsigned char*)
                             { return c.value == 2000 ? -1 : c.length; });
    ASSERT_TRUE(Enumerate());
    const auto controls = loader->Controls();
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls.back().value, 2000);
}

TEST_F(LibUsbDriverMgrTest, VendorRequestsUseVendorTypesAndReportShortTransfers)
{
    auto device = mBus.Plug(kMaker, 5);
    device->SetControlScript(
        [](const FakeUsbDevice::Control& c, unsigned char* buffer)
        {
            // Bit 0x80 of the request type means device to host. Such a request gets 3 bytes here,
            // and an outgoing one moves one byte fewer than asked.
            if ((c.requestType & 0x80) != 0)
            {
                std::memset(buffer, 0xAB, 3);
                return 3;
            }
            return c.length - 1;
        });
    ASSERT_TRUE(Enumerate());
    UsbDriver* driver = mHandler.LastAdded();
    ASSERT_NE(driver, nullptr);

    unsigned char in[8] = {};
    int actual = -1;
    // A short read succeeds and reports its length, but a short write, 3 of 4 bytes below, counts
    // as a failure. The arguments are cut to the width of their fields: 0x1234 becomes 0x34,
    // 0x12345 becomes 0x2345 and 0x10002 becomes 0x0002.
    EXPECT_TRUE(driver->VendorRequestIn(0x1234, 0x12345, 0x10002, in, 8, &actual));
    EXPECT_EQ(actual, 3);
    const unsigned char out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(driver->VendorRequestOut(0x55, 1, 2, out, 4));

    const auto controls = device->Controls();
    // Enumerating this product sends no control transfers, so just the two requests above are
    // recorded.
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].requestType, 0xC2);
    EXPECT_EQ(controls[0].request, 0x34);
    EXPECT_EQ(controls[0].value, 0x2345);
    EXPECT_EQ(controls[0].index, 0x0002);
    EXPECT_EQ(controls[1].requestType, 0x42);
    EXPECT_EQ(driver->GetConnectionType(), UsbDriver::CableConnection);
    EXPECT_EQ(driver->GetCurrentFrame(), 0);
}

TEST_F(LibUsbDriverMgrTest, BulkTransfersAndHaltsGoToTheirEndpoints)
{
    auto device = mBus.Plug(kMaker, 5);
    device->QueueBulkIn(QByteArray("abc"));
    ASSERT_TRUE(Enumerate());
    UsbDriver* driver = mHandler.LastAdded();
    char buffer[16] = {};
    int actual = 0;
    EXPECT_TRUE(driver->BulkReadRequest(0x82, buffer, 16, &actual));
    EXPECT_EQ(QByteArray(buffer, actual), QByteArray("abc"));
    // The single queued answer is used up, so this read fails and has to bring actual back from 3
    // to 0.
    EXPECT_FALSE(driver->BulkReadRequest(0x82, buffer, 16, &actual));
    EXPECT_EQ(actual, 0);
    EXPECT_TRUE(driver->BulkWriteRequest(2, "xyz", 3, &actual));
    EXPECT_EQ(actual, 3);
    EXPECT_TRUE(driver->ClearEpStall(0x82));
    EXPECT_EQ(device->ClearHaltCount(0x82), 1);
    EXPECT_FALSE(driver->AbortEp(0x82));
}

TEST_F(LibUsbDriverMgrTest, ResetDropsEveryCableDeviceAndTheListNeverHoldsThem)
{
    mBus.Plug(kMaker, 5);
    mBus.Plug(kMaker, 6);
    ASSERT_TRUE(Enumerate());
    // Taken before Clear empties the events.
    UsbDriver* one = mHandler.Events()[0].driver;
    std::vector<UsbDriver*> all;
    // The call succeeds although it lists nothing: cable devices reach the caller through the
    // handler alone.
    EXPECT_TRUE(mMgr->GetAllDevices(all, -1));
    EXPECT_TRUE(all.empty());
    EXPECT_EQ(mMgr->ConnectDevice(&mHandler, QStringLiteral("anything")), nullptr);
    mHandler.Clear();
    // Naming one driver still drops both devices. They stay plugged in, so the next enumeration
    // reports them as new arrivals.
    EXPECT_TRUE(mMgr->Reset(&mHandler, one));
    EXPECT_EQ(mHandler.Count(false), 2);
    ASSERT_TRUE(Enumerate());
    EXPECT_EQ(mHandler.Count(true), 2);
}

TEST(UsbDriverBase, TheInertDeviceFailsEveryRequest)
{
    UsbDriver* inert = UsbDriver::GetInertDriver();
    char buffer[4];
    int actual = 9;
    EXPECT_FALSE(inert->VendorRequestIn(1, 0, 0, buffer, 4, &actual));
    EXPECT_FALSE(inert->VendorRequestOut(1, 0, 0, buffer, 4));
    EXPECT_FALSE(inert->BulkReadRequest(0x82, buffer, 4, &actual));
    // -1 marks the failure here; a cable device answers 0.
    EXPECT_EQ(inert->GetCurrentFrame(), -1);
    EXPECT_EQ(inert->GetDataDriver(), inert);
    EXPECT_EQ(inert->GetFauxUsbProductID(), -1);
}
