/*
 * Drives SpectrometerInterface against a simulated USB spectrometer, after a first test of its
 * static arithmetic that needs no device. Plug puts one model row on the fake bus and creates the
 * interface; the test then prepares the simulator and calls SetUsbDriver, which reads the
 * calibration coefficients. A run needs PollForConnections for the sensor, then PreStartSampling
 * and StartSampling, and its data and errors come out while PollForData is called. The run clock
 * is the fixture's nowMs, which stands still until a test moves it.
 */
#include "ErrorEventArgs.h"
#include "KavriMeasurement.h"
#include "LogRecorder.h"
#include "RecordingUsbHandler.h"
#include "SensorTestSupport.h"
#include "SimulatedSpectrometer.h"
#include "SpectrometerInterface.h"
#include <QElapsedTimer>
#include <QtEndian>
#include <atomic>
#include <cmath>
#include <thread>

using namespace KavriSensorTest;

namespace
{
constexpr int kSpecOutsideVendor = 0x2457;
// Both row numbers are indexes for SpectrometerDriver::ModelAt, and Plug derives the vendor and
// interface type from the row.
constexpr int kSpecSixteenBitRow = 3;
constexpr int kSpecMakerRow = 6;
// With the coefficients 400 and 0.25 used below, this pixel lies at 400 + 0.25 * 400 = 500 nm.
constexpr int kSpecLinePixel = 400;

// Collects the manager's error codes.
class SpecErrorLog : public ZEventHandlerHost
{
public:
    // Repeats are kept, so a test can also check that an error was raised just once.
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { codes.push_back(args.GetErrorCode()); }
    std::vector<int> codes;
};

// The maker's coefficient block as the figures script packs it.
QByteArray SpecCoefficientBlock(uint32_t signature, int type, const QVector<double>& coefficients)
{
    // Signature at byte 0, type at 4, length of the coefficients in bytes at 6 and the doubles
    // from 8 on, all little-endian. Two coefficients store the length 16. The rest stays zero, and
    // the coefficients must fit into the fixed block size, as nothing here checks it.
    QByteArray block(SpectrometerInterface::kCoefficientBlockSize, '\0');
    auto* bytes = reinterpret_cast<uchar*>(block.data());
    qToLittleEndian<quint32>(signature, bytes);
    qToLittleEndian<quint16>(quint16(type), bytes + 4);
    qToLittleEndian<quint16>(quint16(coefficients.size() * 8), bytes + 6);
    for (int k = 0; k < coefficients.size(); ++k)
        qToLittleEndian<double>(coefficients[k], bytes + 8 + 8 * k);
    return block;
}

// A spectrometer of one model row on the fake bus, bound to an interface with a hand-moved run clock.
class SpectrometerInterfaceTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
        hardware->Error.AddDelegate(MakeDelegate(&errors, &SpecErrorLog::OnError));
    }
    void TearDown() override
    {
        // The interface was built on the fixture's hardware, so it is destroyed before the base
        // class tears down.
        iface.reset();
        SensorFixture::TearDown();
    }

    // The product ID decides whether the row gets the maker's vendor ID and interface type or the
    // outside ones. The simulator is attached before CheckDevices, so the device can already
    // answer when it is found. The return type is void because the ASSERT macros require it.
    void Plug(int row)
    {
        const SpectrometerDriver::Model* model = SpectrometerDriver::ModelAt(row);
        const bool maker = model->productID == SpectrometerDriver::kMakerProductID;
        device = bus.Plug(maker ? KavriHardwareTest::kMakerVendor : kSpecOutsideVendor, model->productID);
        simulator = std::make_unique<KavriTest::SimulatedSpectrometer>(device, row);
        usbMgr.SetRescanBudget(1);
        ASSERT_TRUE(usbMgr.CheckDevices(&handler));
        ASSERT_NE(handler.LastAdded(), nullptr);
        iface = std::make_unique<SpectrometerInterface>(
            hardware, static_cast<ZData::InterfaceType::Enum>(
                          maker ? 20 : ZData::InterfaceType::ThirdPartySpectrometer));
        // The lambda reads a member of the fixture, so the interface must not outlive the fixture.
        iface->SetRunClock([this] { return nowMs.load(); });
    }

    // Polls for data until the condition holds; false after five seconds.
    template <typename Condition> bool PollUntil(Condition done)
    {
        // Measures real time, not nowMs, so a wait for data that never comes still ends although
        // the run clock stands still.
        QElapsedTimer timer;
        timer.start();
        while (!done())
        {
            if (timer.elapsed() > 5000)
                return false;
            iface->PollForData();
            std::this_thread::yield();
        }
        return true;
    }

    // The index is the position in the sensor's own list: the run test takes the intensity and
    // corrected time series from 0 and 1 and their spectra from 5 and 6. The sensor has to exist,
    // so call this after PollForConnections.
    KavriMeasurement* Measurement(int index)
    {
        KavriMeasurementVector measurements;
        iface->GetChannels()[0]->GetKavriSensor()->GetMeasurements(measurements);
        return measurements.at(size_t(index));
    }

    LibUsbDriverMgr usbMgr{bus.CreateBackend()};
    KavriTest::RecordingUsbHandler handler;
    std::shared_ptr<KavriTest::FakeUsbDevice> device;
    std::unique_ptr<KavriTest::SimulatedSpectrometer> simulator;
    std::unique_ptr<SpectrometerInterface> iface;
    // In milliseconds, while the recorded times are seconds: a step of 100 appears as 0.1. Being
    // atomic, it can be read on another thread while the test moves it.
    std::atomic<double> nowMs{0.0};
    SpecErrorLog errors;
};
} // namespace

TEST(SpectrometerProcessingTest, BoxcarMatchesConvolutionAndCorrectionKeepsTransmittanceInRange)
{
    // Figures from gen_spectrometer_figures.py.
    QVector<double> values;
    for (int i = 0; i < 15; ++i)
        values.append((i * 7) % 11 + (i == 7 ? 40.0 : 0.0));
    // Width 2 averages a pixel with two neighbours on either side: index 2 gives (0 + 7 + 3 + 10 +
    // 6) / 5 = 5.2. The two pixels at each end lack neighbours and keep their values. The means
    // use the unsmoothed input although the result goes into the same vector.
    SpectrometerInterface::Boxcar(values, 2);
    const double smoothed[] = {0.0,  7.0,  5.2, 5.6, 6.0, 14.4, 12.6, 13.0,
                               13.4, 11.6, 4.0, 4.4, 4.8, 3.0,  10.0};
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(values[i], smoothed[i], 1e-12) << i;

    struct Pixel
    {
        double intensity, dark, reference, transmittance, absorbance;
    };
    // The first row is (50 - 5) / (95 - 5) = 0.5. In the third, 0.01 / 40 is raised to the floor
    // of 0.001, which caps the absorbance at 3. In the fourth, 85 / 45 is cut to 1, so the
    // absorbance cannot turn negative.
    for (const Pixel& p : {Pixel{50.0, 5.0, 95.0, 50.0, 0.3010299956639812},
                           Pixel{10.5, 10.0, 10.0, 50.0, 0.3010299956639812}, // reference equals dark: / 1
                           Pixel{0.01, 0.0, 40.0, 0.1, 3.0}, Pixel{90.0, 5.0, 50.0, 100.0, 0.0}})
    {
        // The dark value is already taken off the first argument, but the reference goes in raw.
        const double t = SpectrometerInterface::Transmittance(p.intensity - p.dark, p.reference, p.dark);
        EXPECT_NEAR(100.0 * t, p.transmittance, 1e-9) << p.intensity;
        EXPECT_NEAR(-std::log10(t), p.absorbance, 1e-12) << p.intensity;
    }
}

TEST_F(SpectrometerInterfaceTest, TheMakersCoefficientBlockIsCheckedBeforeItBuildsTheTable)
{
    Plug(kSpecMakerRow);
    {
        KavriTest::LogRecorder log;
        // The block stores 16 as the length, and the message shows it as cnt=2, the number of
        // coefficients.
        simulator->SetCoefficientBlock(SpecCoefficientBlock(0x12345678, 3, {380.0, 0.25}));
        EXPECT_FALSE(iface->SetUsbDriver(handler.LastAdded()));
        EXPECT_TRUE(log.Contains("Invalid calibration coefficient data: sig=12345678, type=3, cnt=2"));
        simulator->SetCoefficientBlock(
            SpecCoefficientBlock(SpectrometerInterface::kCoefficientSignature, 4, {380.0, 0.25}));
        EXPECT_FALSE(iface->SetUsbDriver(handler.LastAdded()));
        EXPECT_TRUE(log.Contains("Invalid calibration coefficient data: sig=ca1da4a, type=4, cnt=2"));
        // An answer of 100 bytes is refused for its length, before its contents matter.
        simulator->SetCoefficientBlock(QByteArray(100, '\0'));
        EXPECT_FALSE(iface->SetUsbDriver(handler.LastAdded()));
        EXPECT_TRUE(
            log.Contains("Failed to read back pixel-to-wavelength calibration coefficients: actual=100"));
    }
    simulator->SetCoefficientBlock(
        SpecCoefficientBlock(SpectrometerInterface::kCoefficientSignature, 3, {380.0, 0.25}));
    // The same interface accepts a good block after three refusals, so a failed attempt leaves
    // nothing behind that blocks the next.
    EXPECT_TRUE(iface->SetUsbDriver(handler.LastAdded()));
    EXPECT_TRUE(iface->IsConnectedToHardware());
    EXPECT_EQ(iface->GetSerialNumber(), "SN-0042");
}

TEST_F(SpectrometerInterfaceTest, ARunDatesItsTimeSeriesByPeriodAndDeliversOnlySpectraItHas)
{
    Plug(kSpecSixteenBitRow);
    const QByteArray coefficients[] = {"400", "0.25", "0", "0"};
    // The slots count from 1 and the array from 0. This model keeps its coefficients as text, one
    // per slot, and they must be set before SetUsbDriver reads them.
    for (int slot = 1; slot <= 4; ++slot)
        simulator->SetInfoText(slot, coefficients[slot - 1]);
    QVector<double> spectrum(2048, 10.0);
    spectrum[kSpecLinePixel] = 60.0;
    simulator->SetPercentSpectrum(spectrum);
    ASSERT_TRUE(iface->SetUsbDriver(handler.LastAdded()));
    iface->PollForConnections();
    ASSERT_NE(iface->GetChannels()[0]->GetKavriSensor(), nullptr);
    EXPECT_EQ(iface->GetChannels()[0]->GetKavriSensor()->GetSensorID(), SpectrometerInterface::kSensorID);

    StreamRecorder intensity(Measurement(0));
    StreamRecorder corrected(Measurement(1));
    StreamRecorder intensitySpectrum(Measurement(5));
    StreamRecorder correctedSpectrum(Measurement(6));
    ASSERT_TRUE(iface->PreStartSampling());
    ASSERT_TRUE(iface->StartSampling(0));
    // A second start is refused while the run goes on.
    EXPECT_FALSE(iface->StartSampling(0));
    for (int n = 1; n <= 3; ++n)
    {
        // The clock moves on after a point has arrived, so the points fall at 0, 100 and 200 ms.
        // The test for equality also catches surplus points: once the size has passed n, the wait
        // can only time out.
        ASSERT_TRUE(PollUntil([&] { return int(intensity.points.size()) == n; })) << n;
        nowMs = nowMs + 100.0;
    }
    EXPECT_TRUE(iface->StopSampling());
    EXPECT_EQ(intensity.Times(), (std::vector<double>{0.0, 0.1, 0.2}));
    for (double v : intensity.Values())
        EXPECT_NEAR(v, 60.0, 0.01);
    // No dark or reference was saved, so there is nothing to correct with and the corrected
    // streams stay empty.
    EXPECT_TRUE(corrected.points.empty());

    ASSERT_GE(intensitySpectrum.burstsDone, 3);
    EXPECT_EQ(intensitySpectrum.burstsStarted, intensitySpectrum.burstsDone);
    // A delivered spectrum leaves out the first six pixels, which makes 2042 points. The first x
    // is therefore 400 + 0.25 * 6 = 401.5, and pixel 400 sits at index 394.
    ASSERT_EQ(intensitySpectrum.points.size() % (2048 - 6), 0u);
    EXPECT_DOUBLE_EQ(intensitySpectrum.points[0].x, 400.0 + 0.25 * 6);
    EXPECT_NEAR(intensitySpectrum.points[kSpecLinePixel - 6].y, 60.0, 0.01);
    EXPECT_EQ(correctedSpectrum.blocks, 0);
    EXPECT_TRUE(errors.codes.empty());
}

TEST_F(SpectrometerInterfaceTest, AFailedReadStopsTheRunWithErrorTwoAndZerosGiveNoMaximum)
{
    Plug(kSpecSixteenBitRow);
    simulator->SetPercentSpectrum(QVector<double>(2048, 0.0));
    ASSERT_TRUE(iface->SetUsbDriver(handler.LastAdded()));
    EXPECT_EQ(iface->GetMaxSpectrumValue(SpectrometerInterface::kAutoLongestUs), 0.0);

    iface->PollForConnections();
    // Switched on after connecting, so that the failure hits the run and not the setup.
    simulator->SetReadFailure(true);
    ASSERT_TRUE(iface->PreStartSampling());
    ASSERT_TRUE(iface->StartSampling(0));
    ASSERT_TRUE(PollUntil([&] { return !errors.codes.empty(); }));
    EXPECT_EQ(errors.codes, std::vector<int>{SpectrometerInterface::kReadErrorCode});
    EXPECT_FALSE(iface->IsSampling());
    // The failed run is over, so a further poll must not report the same error again.
    iface->PollForData();
    EXPECT_EQ(errors.codes.size(), 1u);
}
