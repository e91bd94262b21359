/*
 * Exercises the link to a wireless sensor on its USB cable, from single frames up to the driver
 * that speaks the sensor's protocol, on a simulated bus. The fixture plugs a device, lets the USB
 * manager open it and keeps both ends: mUsb goes to the code under test, while mCable scripts
 * transfers and shows what was sent. Attaching mUsb clears the endpoints and starts a reading
 * thread, whose frames and errors reach the listener, so the tests wait for them with PumpUntil.
 */
#include "DeviceTestIDs.h"
#include "EventPump.h"
#include "FakeUsbBus.h"
#include "KavriBLEDriver.h"
#include "LibUsbDriverMgr.h"
#include "RecordingBLEListener.h"
#include "RecordingDriverOwner.h"
#include "RecordingUsbHandler.h"
#include "SensorOnCable.h"
#include "SimulatedBLESensor.h"
#include "USBBLEDevice.h"
#include "UsbDeviceIDs.h"

#include <gtest/gtest.h>

using KavriTest::FakeUsbDevice;
using KavriTest::kMaker;

namespace
{
constexpr int kMotionProduct = 1025;

// A wireless sensor on its cable, as the USB manager opens it.
class CableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(kMaker);
        mCable = mBus.Plug(kMaker, kMotionProduct);
        // The rescan budget is granted before CheckDevices, which is the call that finds the
        // plugged device and reports it to the handler.
        mMgr.SetRescanBudget(1);
        ASSERT_TRUE(mMgr.CheckDevices(&mHandler));
        mUsb = mHandler.LastAdded();
        ASSERT_NE(mUsb, nullptr);
    }

    static QByteArray Frame(const char* hex) { return QByteArray::fromHex(hex); }

    // mBus is declared before mMgr because mMgr's initializer calls mBus.CreateBackend(), and
    // members are built in declaration order.
    KavriTest::FakeUsbBus mBus;
    LibUsbDriverMgr mMgr{mBus.CreateBackend()};
    KavriTest::RecordingUsbHandler mHandler;
    std::shared_ptr<FakeUsbDevice> mCable;
    UsbDriver* mUsb = nullptr;
    KavriTest::RecordingBLEListener mListener;
};
} // namespace

TEST_F(CableTest, WritesCarryChannelAndRoleAndAtMost62Bytes)
{
    USBBLEDevice device;
    EXPECT_FALSE(device.SendData(0x4A000102, "x", 1, false)) << "no cable yet";
    device.SetUsbDriver(mUsb);
    EXPECT_TRUE(device.IsConnected());
    EXPECT_EQ(device.mInterfaceType, kMotionProduct);
    EXPECT_EQ(mCable->ClearHaltCount(0x82), 1);
    EXPECT_EQ(mCable->ClearHaltCount(0x03), 1);
    const QByteArray payload(70, 'p');
    ASSERT_TRUE(device.SendData(0x4A000102, payload.constData(), payload.size(), true));
    ASSERT_TRUE(device.RecvData(0x4A000203, 16));
    const auto frames = mCable->BulkOut();
    ASSERT_EQ(frames.size(), 2u);
    // The low two bytes of 0x4A000102 lead the frame as 01 02, and 62 of the 70 payload bytes
    // follow, 64 in total. SendData still answers true with the payload cut, so a caller has to
    // keep within 62 bytes.
    EXPECT_EQ(frames[0], Frame("0102") + payload.left(62));
    // A read request sets the top bit of the channel byte, 0x02 | 0x80 = 0x82, then carries the
    // role 03 and the wanted length 16 as 0x10.
    EXPECT_EQ(frames[1], Frame("820310"));
}

TEST_F(CableTest, AFailedWriteIsReportedToTheListenerWhenThereIsOne)
{
    USBBLEDevice device;
    device.SetUsbDriver(mUsb);
    mCable->SetBulkOutFails(true);
    // Without a listener the failure shows only in the return value, so this call adds nothing to
    // the events checked below.
    EXPECT_FALSE(device.SendData(0x4A000102, "x", 1, false));
    device.SetEventHandler(&mListener);
    EXPECT_FALSE(device.SendData(0x4A000102, "x", 1, false));
    EXPECT_FALSE(device.RecvData(0x4A000103, 1));
    EXPECT_EQ(mListener.Events(), QStringList({"error 1241514242 -1", "error 1241514243 -1"}));
}

TEST_F(CableTest, IncomingFramesReachTheListenerAndAFailedReadEndsTheThread)
{
    // A frame too short for its identifier is dropped.
    mCable->QueueBulkIn(Frame("01"));
    mCable->QueueBulkIn(Frame("0104AABBCC"));
    USBBLEDevice device;
    // The listener is set first: SetUsbDriver starts the thread, and two frames are already queued
    // for it.
    device.SetEventHandler(&mListener);
    device.SetUsbDriver(mUsb);
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return !mListener.Events().isEmpty(); }));
    ASSERT_EQ(mListener.Data().size(), 1u);
    EXPECT_EQ(mListener.Data()[0].first, 0x4A000104);
    EXPECT_EQ(mListener.Data()[0].second, Frame("AABBCC"));
    // Once the queued frames are used up the next read fails, which is reported as -1 without an
    // identifier.
    EXPECT_EQ(mListener.Events(), QStringList({"error -1"}));

    // Two bytes are just enough for an identifier, so this frame is delivered with empty data
    // instead of being dropped.
    mCable->QueueBulkIn(Frame("0203"));
    device.SetUsbDriver(mUsb);
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return mListener.Events().size() == 2; }));
    ASSERT_EQ(mListener.Data().size(), 2u) << "a fresh thread reads again";
    EXPECT_EQ(mListener.Data()[1].first, 0x4A000203);
    EXPECT_TRUE(mListener.Data()[1].second.isEmpty());
}

TEST_F(CableTest, StoppingTheThreadAsksTheDeviceToEndItsReadAndReportsNoFailure)
{
    // The pending read would last ten seconds; the script ends it when the stop request arrives,
    // as the device would.
    mCable->SetBulkInWaitMs(10000);
    mCable->SetControlScript(
        [this](const FakeUsbDevice::Control& request, unsigned char*)
        {
            if (request.request == USBBLEDevice::kStopReadRequest)
                mCable->AbortBulkIn();
            return request.length;
        });
    {
        USBBLEDevice device;
        device.SetEventHandler(&mListener);
        device.SetUsbDriver(mUsb);
        // The thread must be inside its read before the device is destroyed, or there would be
        // nothing to stop.
        ASSERT_TRUE(KavriTest::PumpUntil([&] { return mCable->BulkInReads() > 0; }));
    }
    const auto controls = mCable->Controls();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].request, 251);
    EXPECT_EQ(controls[0].value, 0);
    EXPECT_EQ(controls[0].index, 0x3300);
    EXPECT_TRUE(mListener.Events().isEmpty());
}

TEST_F(CableTest, TheDriverSpeaksTheProtocolOverTheCableAndTellsTheDeviceWhenItTakesAndLeavesIt)
{
    KavriTest::SimulatedBLESensor sensor;
    KavriTest::ConnectSensorToCable(*mCable, sensor);

    KavriTest::RecordingDriverOwner owner;
    {
        KavriBLEDriver driver;
        driver.SetEventHandler(&owner);
        driver.SetUsbDriver(mUsb);
        EXPECT_EQ(driver.GetInterfaceID(), kMotionProduct);
        int major = 0;
        int minor = 0;
        QString build;
        ASSERT_TRUE(driver.GetFirmwareVersion(major, minor, &build));
        EXPECT_EQ(major, 1);
        EXPECT_EQ(build, QStringLiteral("b42"));
        EXPECT_EQ(driver.GetRecommendedBurstSize(true), 256) << "a cable moves bursts of 256";
        driver.SetUsbDriver(nullptr);
        EXPECT_EQ(driver.GetInterfaceID(), 0);
    }
    std::vector<std::pair<int, int>> requests;
    for (const auto& control : mCable->Controls())
        requests.emplace_back(control.value, control.index);
    // The driver's own pair, index 0x3500 with value 0 and then 1, precedes the stop request of
    // the reading thread at index 0x3300.
    EXPECT_EQ(requests, (std::vector<std::pair<int, int>>{{0, 0x3500}, {1, 0x3500}, {0, 0x3300}}));
    // The driver is detached and then destroyed, yet its owner hears of one removal.
    EXPECT_EQ(owner.Events(), QStringList({"removed"}));
}
