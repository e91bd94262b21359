/*
 * Checks how the list of USB managers is built, asked and cleared. Init creates the managers as
 * global instances, taking the bus from an installed factory, and its second argument leaves out
 * the cable manager. The list then passes device checks and resets on to the handler. Since this
 * state outlives a test, TearDown has to undo it.
 */
#include "DeviceSettingsSandbox.h"
#include "FakeUsbBus.h"
#include "IBTScanner.h"
#include "LibUsbDriverMgr.h"
#include "RecordingUsbHandler.h"
#include "SkyhopUsbDriverMgr.h"
#include "UsbBackendFactory.h"
#include "UsbDeviceIDs.h"
#include "UsbDriverMgrList.h"

#include <gtest/gtest.h>

namespace
{
class UsbDriverMgrListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(0x1F00);
        UsbBackendFactory::Install([this] { return mBus.CreateBackend(); });
    }
    void TearDown() override
    {
        // The managers go first, while the bus they were built on still exists; then the factory,
        // whose lambda captures this fixture, is removed.
        UsbDriverMgrList::Clear();
        UsbBackendFactory::Install(nullptr);
        IBTScanner::FreeInstance();
    }

    KavriTest::DeviceSettingsSandbox mSettings;
    KavriTest::FakeUsbBus mBus;
    KavriTest::RecordingUsbHandler mHandler;
};
} // namespace

TEST_F(UsbDriverMgrListTest, InitBuildsTheCableManagerOnTheInstalledBusThenTheLinkManager)
{
    ASSERT_TRUE(UsbDriverMgrList::Init(true, false));
    ASSERT_NE(LibUsbDriverMgr::sInstance, nullptr);
    ASSERT_NE(SkyhopUsbDriverMgr::sInstance, nullptr);
    mBus.Plug(0x1F00, 5);
    LibUsbDriverMgr::sInstance->SetRescanBudget(LibUsbDriverMgr::kRescanBudgetPerChange);
    EXPECT_TRUE(UsbDriverMgrList::CheckDevices(&mHandler));
    EXPECT_EQ(mHandler.Count(true), 1);

    // The null entry shows that GetAllDevices empties the vector it is given.
    std::vector<UsbDriver*> devices{nullptr};
    EXPECT_TRUE(UsbDriverMgrList::GetAllDevices(devices, -1));
    EXPECT_TRUE(devices.empty());
    EXPECT_TRUE(UsbDriverMgrList::Reset(&mHandler, nullptr));
    // Resetting reports the device opened above as removed.
    EXPECT_EQ(mHandler.Count(false), 1);

    UsbDriverMgrList::Clear();
    EXPECT_EQ(LibUsbDriverMgr::sInstance, nullptr);
    EXPECT_EQ(SkyhopUsbDriverMgr::sInstance, nullptr);
}

TEST_F(UsbDriverMgrListTest, WithoutLibUsbOnlyTheLinkManagerIsBuilt)
{
    ASSERT_TRUE(UsbDriverMgrList::Init(true, true));
    EXPECT_EQ(LibUsbDriverMgr::sInstance, nullptr);
    EXPECT_NE(SkyhopUsbDriverMgr::sInstance, nullptr);
    EXPECT_EQ(UsbDriverMgrList::ConnectDevice(&mHandler, QStringLiteral("USB:none")), nullptr);
}
