/*
 * Runs SpectrometerDriver against a simulated device on a fake USB bus and checks the bytes it
 * sends and the percentages it makes of raw samples. Bind plugs in a device for one model row,
 * lets the manager find it and hands the resulting USB driver to the spectrometer driver. The
 * tests then issue commands and compare what the fake device recorded, or load a raw spectrum into
 * the simulator and read it back converted. The maker's vendor ID is static state shared by the
 * whole process, so the fixture sets it around each test.
 */
#include "DeviceTestIDs.h"
#include "FakeUsbBus.h"
#include "LibUsbDriverMgr.h"
#include "RecordingUsbHandler.h"
#include "SimulatedSpectrometer.h"
#include "SpectrometerDriver.h"
#include "UsbDeviceIDs.h"

#include <gtest/gtest.h>

#include <memory>

using KavriTest::FakeUsbDevice;

namespace
{
constexpr int kOutsideVendor = 0x2457;

class SpectrometerDriverTest : public ::testing::Test
{
protected:
    void SetUp() override { UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker); }
    // The unknown-product test changes this static ID, so it is put back for whatever runs next.
    void TearDown() override { UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker); }

    // Plugs a spectrometer of the model row and binds the driver to it.
    bool Bind(int row, bool highSpeed = false)
    {
        const SpectrometerDriver::Model* model = SpectrometerDriver::ModelAt(row);
        const int vendor =
            model->productID == SpectrometerDriver::kMakerProductID ? KavriTest::kMaker : kOutsideVendor;
        mDevice = mBus.Plug(vendor, model->productID);
        // The simulator has to be attached before SetUsbDriver, because binding already reads the
        // status from the device.
        mSimulator = std::make_unique<KavriTest::SimulatedSpectrometer>(mDevice, row, highSpeed);
        mMgr.SetRescanBudget(1);
        if (!mMgr.CheckDevices(&mHandler) || mHandler.LastAdded() == nullptr)
            return false;
        return mDriver.SetUsbDriver(mHandler.LastAdded());
    }
    QByteArray LastBulkOut() const
    {
        const auto sent = mDevice->BulkOut();
        return sent.empty() ? QByteArray() : sent.back().toHex(' ');
    }

    KavriTest::FakeUsbBus mBus;
    LibUsbDriverMgr mMgr{mBus.CreateBackend()};
    KavriTest::RecordingUsbHandler mHandler;
    std::shared_ptr<FakeUsbDevice> mDevice;
    std::unique_ptr<KavriTest::SimulatedSpectrometer> mSimulator;
    // Declared last and so destroyed first, while the manager, device and simulator still exist.
    SpectrometerDriver mDriver;
};
} // namespace

TEST_F(SpectrometerDriverTest, IntegrationTimeTakesTheModelsUnitAndWidth)
{
    struct Row
    {
        int row;
        QByteArray expected;
    };
    // The time goes out little-endian: row 1 takes 100000 divided by 1000 as the two-byte 0x0064,
    // row 4 takes it undivided as the four-byte 0x000186A0.
    for (const Row& row : {Row{1, "02 64 00"}, Row{4, "02 a0 86 01 00"}})
    {
        ASSERT_TRUE(Bind(row.row)) << row.row;
        EXPECT_TRUE(mDriver.SetIntegrationTime(100000));
        EXPECT_EQ(LastBulkOut(), row.expected) << row.row;
        EXPECT_EQ(mDevice->BulkOut().front().toHex(), QByteArray("fe")) << "binding reads the status first";
    }
}

TEST_F(SpectrometerDriverTest, LampStateSendsTheLampByteOnlyForLampsOtherThanZero)
{
    ASSERT_TRUE(Bind(4));
    EXPECT_TRUE(mDriver.SetLampState(0, true));
    EXPECT_EQ(LastBulkOut(), QByteArray("03 02"));
    EXPECT_TRUE(mDriver.SetLampState(1, false));
    EXPECT_EQ(LastBulkOut(), QByteArray("03 00 01"));
    EXPECT_FALSE(mDriver.SetAdcGain(3)) << "vendor requests only";
}

TEST_F(SpectrometerDriverTest, FourteenBitWordsAreOffsetByHalfTheScale)
{
    ASSERT_TRUE(Bind(2));
    // The low byte comes first: (0 + 8192) / 16383 gives 50.003 percent and (0x1FFF + 8192) /
    // 16383 gives 100. The odd fifth byte makes no value.
    mSimulator->SetSpectrum(QByteArray::fromHex("0000ff1f00"));
    QVector<double> values;
    ASSERT_TRUE(mDriver.ReadSpectrum(values));
    ASSERT_EQ(values.size(), 2);
    EXPECT_NEAR(values[0], 50.003, 1e-3);
    EXPECT_NEAR(values[1], 100.0, 1e-9);
    EXPECT_EQ(mDevice->BulkOut().back().toHex(' '), QByteArray("09 00"));
}

TEST_F(SpectrometerDriverTest, SplitBytePacketsConvertWholePacketsOnly)
{
    ASSERT_TRUE(Bind(1));
    QByteArray raw(200, '\x07');
    for (int i = 0; i < 64; ++i)
    {
        raw[i] = char(i);     // low bytes
        raw[64 + i] = '\x01'; // high bytes
    }
    mSimulator->SetSpectrum(raw);
    QVector<double> values;
    ASSERT_TRUE(mDriver.ReadSpectrum(values));
    // All 200 bytes count towards the size, but only the first 64 low and 64 high bytes form a
    // whole pair of packets. The 72 bytes left over are not converted, so values 64 to 99 stay
    // zero.
    ASSERT_EQ(values.size(), 100);
    EXPECT_DOUBLE_EQ(values[0], 256 / 40.96);
    EXPECT_DOUBLE_EQ(values[63], (256 + 63) / 40.96);
    for (int i = 64; i < 100; ++i)
        EXPECT_EQ(values[i], 0.0) << i;
}

TEST_F(SpectrometerDriverTest, AtHighSpeedTheSpectrumComesOverBothEndpoints)
{
    ASSERT_TRUE(Bind(4, true));
    QByteArray raw(3840 * 2 + 1, '\0');
    // Sample 3000 sits at byte 6000, low byte first, and 0x7FFF reads as 100 percent.
    raw[2 * 3000] = char(0xFF);
    raw[2 * 3000 + 1] = char(0x7F);
    mSimulator->SetSpectrum(raw);
    QVector<double> values;
    ASSERT_TRUE(mDriver.ReadSpectrum(values));
    ASSERT_EQ(values.size(), 3840);
    EXPECT_NEAR(values[3000], 100.0, 1e-3);
}

TEST_F(SpectrometerDriverTest, TheMakersModelTakesCommandsAsVendorRequests)
{
    ASSERT_TRUE(Bind(6));
    EXPECT_EQ(mDriver.GetModelName(), QStringLiteral("Kavri"));
    double low = 0;
    double high = 0;
    mDriver.GetDefaultRange(low, high);
    EXPECT_EQ(low, 380.0);
    EXPECT_EQ(high, 950.0);
    EXPECT_TRUE(mDriver.SetIntegrationTime(100000));
    const FakeUsbDevice::Control sent = mDevice->Controls().back();
    EXPECT_EQ(sent.request, SpectrometerDriver::kIntegrationTimeCommand);
    // 100000 is 0x186A0: the low 16 bits travel in the request's value and the rest in its index.
    EXPECT_EQ(sent.value, 0x86A0);
    EXPECT_EQ(sent.index, 1);
    mSimulator->SetSpectrum(QByteArray::fromHex("ff0f"));
    QVector<double> values;
    ASSERT_TRUE(mDriver.ReadSpectrum(values));
    ASSERT_EQ(values.size(), 1);
    EXPECT_DOUBLE_EQ(values[0], 4095 / 40.95);
}

TEST_F(SpectrometerDriverTest, InformationAndSerialNumberAreTextsOfTheAnswer)
{
    ASSERT_TRUE(Bind(3));
    QString info;
    ASSERT_TRUE(mDriver.GetInfo(4, info));
    EXPECT_EQ(info, QStringLiteral("Slot 4"));
    EXPECT_EQ(mDriver.GetSerialNumber(), QStringLiteral("SN-0042"));
}

TEST_F(SpectrometerDriverTest, AnUnknownProductIsNotBound)
{
    // The manager opens an outside vendor's unknown products only when that vendor is the maker's.
    UsbDeviceIDs::SetMakerVendorID(kOutsideVendor);
    mDevice = mBus.Plug(kOutsideVendor, 0x1003);
    mMgr.SetRescanBudget(1);
    ASSERT_TRUE(mMgr.CheckDevices(&mHandler));
    ASSERT_NE(mHandler.LastAdded(), nullptr);
    EXPECT_FALSE(mDriver.SetUsbDriver(mHandler.LastAdded()));
    // The refusal comes before any status read, and it leaves the driver unbound, so the command
    // below fails too.
    EXPECT_TRUE(mDevice->BulkOut().empty());
    EXPECT_FALSE(mDriver.SetIntegrationTime(1000));
    EXPECT_TRUE(mDriver.SetUsbDriver(nullptr));
}
