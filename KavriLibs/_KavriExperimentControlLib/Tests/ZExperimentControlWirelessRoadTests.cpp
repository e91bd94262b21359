#include "BLEDScanner.h"
#include "BLEInterface.h"
#include "BLEInterfaceTestSupport.h"
#include "BLEStackBackendFactory.h"
#include "DongleSimulator.h"
#include "EventPump.h"
#include "FakeBLEStack.h"
#include "IBLEScanner.h"
#include "KavriBLEDriver.h"
#include "RecordingRoadSupport.h"
#include "RepositoryRunFixture.h"
#include "SampleStreamEncoder.h"
#include "SensorOnCable.h"
#include "SensorTestSupport.h"
#include "SimulatedBLESensor.h"
#include "ZSensorMeasurement.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSet>
#include <vector>

using namespace ExperimentControls;
using RecordingRoad::kRoadPeriod;
using RecordingRoad::RoadEchoAt;
using RecordingRoad::RoadExperimentControl;
using RecordingRoad::RoadNameFactory;

namespace
{
constexpr int kWirelessMotionType = 1028;
constexpr int kWirelessMotionSensor = 2048;
const char* const kWirelessRoadName = "Motion 222-333";
constexpr int kWirelessPayload = 19;

// Echoes `first` to `first + count` of the walk as the wireless motion sensor streams them: 32-bit
// round-trip times, in the compressed stream of 16-bit words the device sends below 0.1 s.
QByteArray WirelessWalkStream(KavriTest::SampleStreamEncoder& encoder, int first, int count)
{
    std::vector<int16_t> words;
    for (int i = first; i < first + count; ++i)
    {
        const int roundTrip = 2 * RoadEchoAt(i);
        words.push_back(int16_t(roundTrip & 0xFFFF));
        words.push_back(int16_t(roundTrip >> 16));
    }
    return encoder.Encode(words);
}

// Experiment control on the real hardware manager with a wireless motion sensor, and the real
// repository; the carrier of the sensor is the test's.
class WirelessRoadTest : public KavriSensorTest::RepositoryRunFixture<KavriSensorTest::SensorFixture>
{
protected:
    void SetUp() override
    {
        Namespaces::ZNamespaceFactory::FreeInstance();
        Namespaces::ZNamespaceFactory::sInstance = new RoadNameFactory();
        Namespaces::ZNumberedObjectID::Reset();
        RepositoryRunFixture::SetUp();
        UseShippedCatalogue();
        BLEStackBackendFactory::Install([this] { return stack.CreateBackend(); });
        control = RoadExperimentControl::Install();
        control->Startup();
        settings = control->CreateSettings(1, false);
        ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);
        settings->SetRecordingMode(ZData::RecordingMode::Continuous);
        settings->SetCommonSamplingRate(SamplingRate(kRoadPeriod, ZData::UnitType::Seconds));
        device->SetDeviceName(kWirelessRoadName, QByteArray("Wireless ") + kWirelessRoadName);
    }
    void TearDown() override
    {
        if (control != nullptr)
            control->Shutdown();
        RepositoryRunFixture::TearDown();
        IBLEScanner::FreeInstance();
        BLEDScanner::FreeInstance();
        BLEStackBackendFactory::Install(nullptr);
        dongle.reset();
        Namespaces::ZNumberedObjectID::Reset();
        Namespaces::ZNamespaceFactory::FreeInstance();
    }

    // The sensor of the interface's first channel and its collected position.
    void TakeSensor(BLEInterface* iface, int sensorID, int measurement)
    {
        ASSERT_NE(iface, nullptr);
        ASSERT_FALSE(iface->GetChannels().empty());
        sensor = iface->GetChannels()[0]->GetKavriSensor();
        ASSERT_NE(sensor, nullptr);
        ASSERT_EQ(sensor->GetSensorID(), sensorID);
        position = dynamic_cast<ZSensorMeasurement*>(
            repo->FindDataSource(sensor->FindMeasurement(measurement)->GetEUID()));
        ASSERT_NE(position, nullptr);
    }

    // Data polls until the column holds `count` values.
    bool PollUntilCollected(ZDataSet& column, unsigned int count)
    {
        return KavriTest::PumpUntil(
            [&]
            {
                hardware->PollForData();
                return column.GetDataSizeFullAccess() >= count;
            },
            5000);
    }

    KavriTest::FakeBLEStack stack;
    std::unique_ptr<KavriTest::DongleSimulator> dongle;
    std::shared_ptr<KavriTest::SimulatedBLESensor> device = std::make_shared<KavriTest::SimulatedBLESensor>();
    KavriSensor* sensor = nullptr;
    // Starts the road's recording and waits until the device was told to sample: the run's position
    // column, null when any step failed.
    ZDataSet* StartRoadRecording()
    {
        Namespaces::ZNumberedObjectID run;
        if (!control->StartRecording(run) || control->GetState() != State::Recording)
            return nullptr;
        if (!KavriTest::PumpUntil([this] { return device->CountOf(KavriBLEDriver::StartSamplingCmd) >= 1; },
                                  3000))
            return nullptr;
        return position->GetCollectingDataSet();
    }

    ZSensorMeasurement* position = nullptr;
    RoadExperimentControl* control = nullptr;
    IExperimentSettings* settings = nullptr;
};
} // namespace

TEST_F(WirelessRoadTest, TheMotionSensorBehindTheDongleRecordsTheWholeWalkThoughPacketsComeResentLate)
{
    dongle = std::make_unique<KavriTest::DongleSimulator>();
    ASSERT_TRUE(dongle->IsValid());
    ASSERT_TRUE(BLEDScanner::GetInstance()->StartScan());
    device->PresentAs(kWirelessMotionType);
    const QByteArray address = KavriTest::DongleSimulator::Address(0x11);
    dongle->AddPeripheral(address, device);
    dongle->Advertise(address,
                      QStringLiteral("%1>%2")
                          .arg(kWirelessRoadName)
                          .arg(kWirelessMotionType - ZData::InterfaceType::WirelessRangeFirst),
                      -60);
    ASSERT_TRUE(KavriTest::PumpUntil(
        [] { return BLEDScanner::GetInstance()->GetBLEDevice(kWirelessRoadName) != nullptr; }, 3000));
    auto* iface = static_cast<BLEInterface*>(hardware->CreateInterface(
        static_cast<ZData::InterfaceType::Enum>(kWirelessMotionType), ZData::InterfaceSubType::None, true));
    hardware->AddInterface(iface);
    ASSERT_TRUE(iface->ConnectToHardware(kWirelessRoadName));
    iface->PollForConnections();
    TakeSensor(iface, kWirelessMotionSensor, 1);

    ZDataSet* column = StartRoadRecording();
    ASSERT_NE(column, nullptr);
    // Twenty echoes at a time, fewer packets than the sequence numbers wrap over; the second packet of
    // each goes out only when the host's acknowledgement asks for it, after later ones.
    KavriTest::SampleStreamEncoder encoder(true);
    int sequence = 0;
    for (int first = 0; first < 200; first += 20)
    {
        const QByteArray stream = WirelessWalkStream(encoder, first, first == 180 ? 22 : 20);
        device->StreamSamples(1, stream, kWirelessPayload, {(sequence + 1) & 31});
        sequence += (stream.size() + kWirelessPayload - 1) / kWirelessPayload;
        // Each position waits for the next echo.
        ASSERT_TRUE(PollUntilCollected(*column, unsigned(first + 19))) << first;
    }
    EXPECT_TRUE(PollUntilCollected(*column, 201u));
    EXPECT_FALSE(device->Acks(1).empty()) << "held packets were asked for again";
    control->StopActivity();

    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_FALSE(hardware->IsSampling());
    const double speedOfSound = sensor->FindMeasurement(100)->GetConstantValue();
    RecordingRoad::ExpectRoadWalk(*column, 201u, 0, speedOfSound);
}

namespace
{
constexpr int kCartType = 1029;
constexpr int kCartPositionSensor = 2027;
// The cart's wheel: metres per turn over counts per turn, as its position sensor's data sheet has them.
constexpr double kCartMetresPerCount = 0.0785 / 1440.0;

// The road's walk as the cart's wheel counts it: 0.5 m to 2.5 m over 10 s from where it stood at the start.
int CartCountsAt(int index)
{
    const double position = 0.5 + 2.0 * (index * kRoadPeriod) / 10.0;
    return int(std::lround(position / kCartMetresPerCount));
}

// The cart on its cable in place of the wireless motion sensor behind the dongle.
class CartCableRoadTest : public WirelessRoadTest
{
protected:
    BLEInterface* PlugCart()
    {
        cable = KavriHardwareTest::PlugOnCable(bus, *device, kCartType);
        Rescan();
        for (Vorlan::IInterface* candidate : hardware->GetInterfaces())
            if (auto* wireless = dynamic_cast<BLEInterface*>(candidate))
                return wireless;
        return nullptr;
    }

    std::shared_ptr<KavriTest::FakeUsbDevice> cable;
};
} // namespace

TEST_F(CartCableRoadTest, TheCartOnItsCableRecordsTheWholeWalkThoughPacketsComeResentLate)
{
    BLEInterface* iface = PlugCart();
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->GetUsbDriver(), nullptr);
    iface->PollForConnections();
    TakeSensor(iface, kCartPositionSensor, 1);
    // The cart's own default (50 Hz) is faster than the road's period: the run takes the common rate.
    settings->_SetUseCommonSamplingRate(true);
    ASSERT_EQ(settings->SetCommonSamplingRate(SamplingRate(kRoadPeriod, ZData::UnitType::Seconds)), 0);

    ZDataSet* column = StartRoadRecording();
    ASSERT_NE(column, nullptr);
    // The cart sends each period's step in wheel counts, one 16-bit word; twenty at a time, the second
    // packet of each sent only when the host asks for it again, after later ones.
    KavriTest::SampleStreamEncoder encoder(true);
    int sequence = 0;
    for (int first = 0; first < 201; first += 20)
    {
        std::vector<int16_t> steps;
        for (int i = first; i < std::min(first + 20, 201); ++i)
            steps.push_back(int16_t(CartCountsAt(i) - (i == 0 ? 0 : CartCountsAt(i - 1))));
        const QByteArray stream = encoder.Encode(steps);
        device->StreamSamples(1, stream, kWirelessPayload, {(sequence + 1) & 31});
        sequence += (stream.size() + kWirelessPayload - 1) / kWirelessPayload;
        ASSERT_TRUE(PollUntilCollected(*column, unsigned(first + int(steps.size())))) << first;
    }
    EXPECT_FALSE(device->Acks(1).empty()) << "held packets were asked for again";
    control->StopActivity();

    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_FALSE(hardware->IsSampling());
    RecordingRoad::ExpectRoadColumn(*column, 201u,
                                    [](int i) { return CartCountsAt(i) * kCartMetresPerCount; });
}
