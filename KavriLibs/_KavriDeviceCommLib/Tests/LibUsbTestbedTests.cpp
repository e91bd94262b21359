/*
 * Runs the real libusb back end and the Linux device detector against USB devices simulated by
 * umockdev. The fixture creates the testbed, and AddDevice places a device in it with attributes,
 * properties and descriptors that agree. One test lists the bus through LibUsbBackend; the other
 * waits for the detector to raise its change flag. Both need umockdev's preload library in the
 * process and are otherwise skipped or, on request, failed.
 */
#include "DeviceTestIDs.h"
#include "LibUsbBackend.h"
#include "LinuxUsbDeviceDetector.h"
#include "UsbDeviceIDs.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
// GLib's headers use Qt's keyword macros as member names.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <cstdlib>

namespace
{
using KavriTest::kMaker;

// A device and configuration descriptor of one vendor-specific interface, as sysfs shows them.
QByteArray Descriptors(int vendorID, int productID)
{
    // The IDs go in low byte first, so product 256 becomes 00 01. They have to agree with the
    // idVendor and idProduct attributes that AddDevice writes.
    const unsigned char bytes[] = {18,
                                   1,
                                   0x00,
                                   0x02,
                                   0,
                                   0,
                                   0,
                                   64,
                                   uint8_t(vendorID),
                                   uint8_t(vendorID >> 8),
                                   uint8_t(productID),
                                   uint8_t(productID >> 8),
                                   0x00,
                                   0x01,
                                   0,
                                   0,
                                   0,
                                   1,
                                   9,
                                   2,
                                   18,
                                   0,
                                   1,
                                   1,
                                   0,
                                   0x80,
                                   50,
                                   9,
                                   4,
                                   0,
                                   0,
                                   0,
                                   0xFF,
                                   0,
                                   0,
                                   0};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

class LibUsbTestbed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the preload library the code would look at the machine's own devices. Setting
        // KAVRI_REQUIRE_TESTBED, to whatever value, turns the skip into a failure, so a run meant
        // to include these tests cannot quietly pass without them.
        if (!qgetenv("LD_PRELOAD").contains("libumockdev-preload"))
        {
            if (qEnvironmentVariableIsSet("KAVRI_REQUIRE_TESTBED"))
                FAIL() << "umockdev's preload library is not in place";
            GTEST_SKIP() << "runs under umockdev-wrapper only";
        }
        UsbDeviceIDs::SetMakerVendorID(kMaker);
        mTestbed = umockdev_testbed_new();
        ASSERT_NE(mTestbed, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp has skipped or failed, when there is no testbed to
        // release.
        if (mTestbed != nullptr)
            g_object_unref(mTestbed);
    }

    // The returned device path belongs to the caller, who frees it with g_free.
    gchar* AddDevice(const char* name, int devnum, int vendorID, int productID)
    {
        // The ID attributes are four hex digits: product 256 becomes 0100.
        const QByteArray vendor = QByteArray::number(vendorID, 16).rightJustified(4, '0');
        const QByteArray product = QByteArray::number(productID, 16).rightJustified(4, '0');
        const QByteArray number = QByteArray::number(devnum);
        const QByteArray devName = "bus/usb/001/" + number.rightJustified(3, '0');
        // The arguments form two lists, attributes and then properties, and each needs its closing
        // nullptr, or the call would read past its arguments. The device number is plain in the
        // attribute but padded in the properties: 2 and 002.
        gchar* path = umockdev_testbed_add_device(
            mTestbed, "usb", name, nullptr, "idVendor", vendor.constData(), "idProduct", product.constData(),
            "busnum", "1", "devnum", number.constData(), "speed", "480", "bConfigurationValue", "1", nullptr,
            "DEVNAME", devName.constData(), "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM",
            number.rightJustified(3, '0').constData(), nullptr);
        const QByteArray descriptors = Descriptors(vendorID, productID);
        // The descriptors contain zero bytes, which would end a text attribute early, so they are
        // set with an explicit length.
        umockdev_testbed_set_attribute_binary(
            mTestbed, path, "descriptors",
            reinterpret_cast<guint8*>(const_cast<char*>(descriptors.constData())),
            gssize(descriptors.size()));
        return path;
    }

    UMockdevTestbed* mTestbed = nullptr;
};
} // namespace

TEST_F(LibUsbTestbed, TheRealBackEndListsAWatchedTestbedDevice)
{
    gchar* path = AddDevice("1-1", 2, kMaker, 5);
    ASSERT_NE(path, nullptr);
    LibUsbBackend backend;
    ASSERT_TRUE(backend.IsValid());
    std::vector<UsbBusDevice> devices;
    ASSERT_TRUE(backend.GetDeviceList(devices));
    const bool listed = std::any_of(devices.begin(), devices.end(),
                                    [](const UsbBusDevice& device)
                                    { return device.vendorID == kMaker && device.productID == 5; });
    EXPECT_TRUE(listed);
    EXPECT_TRUE(UsbDeviceIDs::IsOpenedByManager(kMaker, 5));
    backend.ReleaseDeviceList();
    g_free(path);
}

TEST_F(LibUsbTestbed, TheWatcherHearsAWatchedTestbedDeviceArrive)
{
    LinuxUsbDeviceDetector::StartUsbDeviceDetector(std::make_unique<LibUsbBackend>());
    LinuxUsbDeviceDetector* detector = LinuxUsbDeviceDetector::sInstance;
    ASSERT_TRUE(detector->RegisterForDeviceNotifications());
    // Polls every 5 ms and returns at the first raised flag, so the time given is only an upper
    // limit.
    auto raisedWithin = [&](int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
        {
            if (detector->TakeDevicesChanged())
                return true;
            QThread::msleep(5);
        }
        return false;
    };
    // A change is expected before a device is added. Taking it here keeps it from being mistaken
    // for the arrival below.
    EXPECT_TRUE(raisedWithin(2000));

    gchar* path = AddDevice("1-2", 3, kMaker, 256);
    umockdev_testbed_uevent(mTestbed, path, "add");
    EXPECT_TRUE(raisedWithin(3000));
    // Stopped while the testbed still exists; TearDown releases that afterwards.
    LinuxUsbDeviceDetector::StopUsbDeviceDetector();
    g_free(path);
}
