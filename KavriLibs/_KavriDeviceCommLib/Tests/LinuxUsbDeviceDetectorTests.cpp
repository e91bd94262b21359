/*
 * Runs a USB change detector against a fake bus, so devices can be plugged and pulled without
 * hardware. The detector is reached through a static instance that the fixture starts before each
 * test and stops after it. Registering raises a changed flag once, so the tests take that first
 * flag away before they plug anything. After that, a raised flag can only come from the device
 * under test.
 */
#include "DeviceTestIDs.h"
#include "EventPump.h"
#include "FakeUsbBus.h"
#include "LinuxUsbDeviceDetector.h"
#include "UsbDeviceIDs.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace
{
using KavriTest::kMaker;

class LinuxUsbDeviceDetectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(kMaker);
        LinuxUsbDeviceDetector::StartUsbDeviceDetector(mBus.CreateBackend());
        mDetector = LinuxUsbDeviceDetector::sInstance;
        ASSERT_NE(mDetector, nullptr);
    }
    void TearDown() override { LinuxUsbDeviceDetector::StopUsbDeviceDetector(); }

    // Taking the flag clears it, so a true result uses up the notification and the next call waits
    // for a new one.
    bool FlagRaisedWithin(int ms)
    {
        return KavriTest::PumpUntil([&] { return mDetector->TakeDevicesChanged(); }, ms);
    }

    KavriTest::FakeUsbBus mBus;
    LinuxUsbDeviceDetector* mDetector = nullptr;
};
} // namespace

TEST_F(LinuxUsbDeviceDetectorTest, StartingTwiceKeepsOneInstance)
{
    LinuxUsbDeviceDetector::StartUsbDeviceDetector(mBus.CreateBackend());
    EXPECT_EQ(LinuxUsbDeviceDetector::sInstance, mDetector);
    EXPECT_FALSE(mDetector->TakeDevicesChanged());
}

TEST_F(LinuxUsbDeviceDetectorTest, RegisteringArmsTheFlagOnceAndTakingClearsIt)
{
    ASSERT_TRUE(mDetector->RegisterForDeviceNotifications());
    EXPECT_TRUE(FlagRaisedWithin(2000));
    EXPECT_FALSE(mDetector->TakeDevicesChanged());
}

TEST_F(LinuxUsbDeviceDetectorTest, OnlyWatchedDevicesRaiseTheFlag)
{
    ASSERT_TRUE(mDetector->RegisterForDeviceNotifications());
    ASSERT_TRUE(FlagRaisedWithin(2000));

    mBus.Plug(0x0403, 0x6001);
    mBus.Plug(UsbDeviceIDs::kSpectrometerVendorID, 0x4000);
    // Polling ends early only when the flag shows, so this passing check takes the full 300 ms.
    EXPECT_FALSE(FlagRaisedWithin(300));

    auto watched = mBus.Plug(kMaker, 256);
    EXPECT_TRUE(FlagRaisedWithin(2000));
    mBus.Pull(watched);
    EXPECT_TRUE(FlagRaisedWithin(2000));
}

TEST_F(LinuxUsbDeviceDetectorTest, AfterStopThreadDevicesRaiseNothing)
{
    ASSERT_TRUE(mDetector->RegisterForDeviceNotifications());
    ASSERT_TRUE(FlagRaisedWithin(2000));
    mDetector->StopThread();
    mBus.Plug(kMaker, 2);
    EXPECT_FALSE(FlagRaisedWithin(300));

    QElapsedTimer clock;
    clock.start();
    // Stopping a thread that has already stopped must return at once instead of waiting for it
    // again.
    mDetector->StopThread();
    EXPECT_LT(clock.elapsed(), 100);
}

TEST_F(LinuxUsbDeviceDetectorTest, ARestartedThreadKeepsItsRegistrations)
{
    ASSERT_TRUE(mDetector->RegisterForDeviceNotifications());
    ASSERT_TRUE(FlagRaisedWithin(2000));
    mDetector->StopThread();
    ASSERT_TRUE(mDetector->RegisterForDeviceNotifications());
    // Registering again after a stop must not raise the flag, or the check after the plug would
    // pass without the plug.
    EXPECT_FALSE(FlagRaisedWithin(200));
    mBus.Plug(UsbDeviceIDs::kEzUsbVendorID, UsbDeviceIDs::kEzUsbProductID);
    EXPECT_TRUE(FlagRaisedWithin(2000));
}

TEST(LinuxUsbDeviceDetectorStatic, TheCallbackDoesNothingWithoutAnInstance)
{
    // Holds only because each fixture test stops the detector in TearDown, which leaves the
    // instance null.
    ASSERT_EQ(LinuxUsbDeviceDetector::sInstance, nullptr);
    LinuxUsbDeviceDetector::DevicesChangedCallback();
    EXPECT_EQ(LinuxUsbDeviceDetector::sInstance, nullptr);
}
