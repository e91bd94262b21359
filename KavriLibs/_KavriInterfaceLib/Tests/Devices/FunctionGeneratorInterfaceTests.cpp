/*
 * Checks the USB requests DFGInterface sends to a function generator and the events it raises from
 * what it reads back. A scripted fake device logs each control transfer and answers reads from two
 * settable fields; the tests empty that log before an action and compare what follows. The fixture
 * plugs the device in, rescans the bus and picks up the resulting interface and its single output.
 * Status polling depends on the test clock, which is moved by hand.
 */
#include "DFGInterface.h"
#include "KavriOutput.h"
#include "UsbDriver.h"
#include "OvercurrentChangedEventArgs.h"
#include "RMSChangedEventArgs.h"
#include "SensorTestSupport.h"
#include <QMutex>
#include <QMutexLocker>

using namespace KavriSensorTest;

namespace
{
constexpr int kGeneratorProduct = 10;

// One control transfer; `in` is true when the device sends data to the host.
struct GeneratorRequest
{
    bool in;
    int request;
    int value;
    int index;
};

// The generator on the bus: logs every vendor request and answers the status reads from its fields.
class GeneratorDevice
{
public:
    explicit GeneratorDevice(KavriTest::FakeUsbDevice& usb)
    {
        usb.SetControlScript(
            [this](const KavriTest::FakeUsbDevice::Control& control, unsigned char* buffer)
            {
                // The script and TakeLog may run on different threads, so both lock before
                // touching the log.
                QMutexLocker lock(&mMutex);
                // The top bit of the USB request type gives the direction: set means device to
                // host.
                const bool in = (control.requestType & 0x80) != 0;
                mLog.push_back({in, control.request, control.value, control.index});
                if (!in)
                    return control.length;
                // Any read other than OverCurrent is answered with the current in milliamps.
                const uint32_t word =
                    control.request == DFGInterface::OverCurrent ? overCurrent : rmsMilliamps;
                // The word goes out lowest byte first, so 250 is sent as FA 00 00 00. A shorter
                // transfer gets just the bytes it has room for, and the count returned matches.
                for (int i = 0; i < 4 && i < control.length; ++i)
                    buffer[i] = static_cast<unsigned char>(word >> (8 * i));
                return std::min(4, control.length);
            });
    }
    // Swapping empties the log under the same lock, so each call returns what came in since the
    // previous one.
    std::vector<GeneratorRequest> TakeLog()
    {
        QMutexLocker lock(&mMutex);
        std::vector<GeneratorRequest> log;
        log.swap(mLog);
        return log;
    }

    std::atomic<uint32_t> overCurrent{0};
    std::atomic<uint32_t> rmsMilliamps{0};

private:
    QMutex mMutex;
    std::vector<GeneratorRequest> mLog;
};

// Keeps the values carried by the output's events, so a test can check both what was raised and
// how often.
class GeneratorStatusLog : public ZEventHandlerHost
{
public:
    explicit GeneratorStatusLog(Vorlan::IOutput& output)
    {
        output.RMSChanged.AddDelegate(MakeDelegate(this, &GeneratorStatusLog::OnRms));
        output.OvercurrentChanged.AddDelegate(MakeDelegate(this, &GeneratorStatusLog::OnOverCurrent));
    }
    void OnRms(Vorlan::IOutput&, Vorlan::RMSChangedEventArgs& args) { rms.push_back(args.rms); }
    void OnOverCurrent(Vorlan::IOutput&, Vorlan::OvercurrentChangedEventArgs& args)
    {
        overCurrent.push_back(args.overcurrent);
    }

    std::vector<double> rms;
    std::vector<bool> overCurrent;
};

class FunctionGeneratorTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
        usb = bus.Plug(KavriHardwareTest::kMakerVendor, kGeneratorProduct);
        // The script has to be in place before Rescan, because attaching already sends requests to
        // the device.
        device = std::make_unique<GeneratorDevice>(*usb);
        Rescan();
        ASSERT_EQ(hardware->GetInterfaces().size(), 1);
        generator = dynamic_cast<DFGInterface*>(hardware->GetInterfaces().front());
        ASSERT_NE(generator, nullptr);
        ASSERT_EQ(generator->Outputs().size(), 1);
        output = dynamic_cast<KavriOutput*>(generator->Outputs().front());
    }

    std::shared_ptr<KavriTest::FakeUsbDevice> usb;
    std::unique_ptr<GeneratorDevice> device;
    DFGInterface* generator = nullptr;
    KavriOutput* output = nullptr;
};

std::vector<int> Requests(const std::vector<GeneratorRequest>& log)
{
    std::vector<int> out;
    for (const GeneratorRequest& r : log)
        out.push_back(r.request);
    return out;
}
} // namespace

TEST_F(FunctionGeneratorTest, AttachingSendsTheWholeOutputStateInOrder)
{
    UsbDriver* driver = generator->GetUsbDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(generator->GetUsbProductNumber(), kGeneratorProduct);
    // Detaching alone makes the product number 0 and stops output requests, while the driver
    // pointer stays usable for attaching again below.
    generator->SetUsbDriver(nullptr);
    EXPECT_EQ(generator->GetUsbProductNumber(), 0);
    device->TakeLog();
    EXPECT_FALSE(generator->SetOutputFrequency(output));
    EXPECT_TRUE(device->TakeLog().empty()) << "nothing reaches a detached device";

    generator->SetUsbDriver(driver);
    EXPECT_EQ(generator->GetUsbProductNumber(), kGeneratorProduct);
    // The order is part of what is checked, and it is not numeric: 65 comes before 64, and 67
    // follows 69.
    const std::vector<int> expected = {65, 64, 66, 68, 69, 67, 70, 71, 72, 73, 74, 75, 76, 77, 78};
    EXPECT_EQ(Requests(device->TakeLog()), expected);
}

TEST_F(FunctionGeneratorTest, NumbersAreSentAsLowAndHighWordsOfTheScaledValue)
{
    device->TakeLog();
    output->SetOutputFrequency(100.0005);
    ASSERT_TRUE(generator->SetOutputFrequency(output));
    std::vector<GeneratorRequest> log = device->TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].request, 66);
    // 100.0005 is scaled by 1000 and sent as the whole number 100000, which is 1 * 65536 + 34464:
    // the low word travels as the value and the high word as the index.
    EXPECT_EQ(log[0].value, 34464);
    EXPECT_EQ(log[0].index, 1);

    output->SetOutputVoltage(-2.5);
    ASSERT_EQ(output->GetOutputVoltage(), -2.5);
    ASSERT_TRUE(generator->SetOutputVoltage(output));
    log = device->TakeLog();
    // One voltage change takes two requests: 67 carries the signed number and 70 its size without
    // the sign.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].request, 67);
    // -2500 in 32 bits is FFFFF63C, so the low word is 63036 and the high word is all ones.
    EXPECT_EQ(log[0].value, (-2500) & 0xFFFF);
    EXPECT_EQ(log[0].index, 0xFFFF) << "a negative number keeps its sign in the index";
    EXPECT_EQ(log[1].request, 70);
    EXPECT_EQ(log[1].value, 2500);
    EXPECT_EQ(log[1].index, 0);
}

TEST_F(FunctionGeneratorTest, WaveTypesMapToDeviceCodes)
{
    // Input types and device codes do not run in step: 5 gives 4 but 9 gives 5, and 14 gives 10.
    // Types 6 to 8, as well as 1 and 15, give 0.
    const std::pair<int, int> rows[] = {{2, 1}, {5, 4},   {6, 0}, {7, 0}, {8, 0},
                                        {9, 5}, {14, 10}, {1, 0}, {15, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(DFGInterface::WaveformCode(row.first), row.second) << row.first;
}

TEST_F(FunctionGeneratorTest, StatusIsReadOnlyAfterMoreThanASecondAndChangesRaiseEvents)
{
    GeneratorStatusLog events(*output);
    // This first poll sets the time the next one is measured from; its requests are then thrown
    // away.
    generator->PollForStatus();
    device->TakeLog();
    device->overCurrent = 1;
    device->rmsMilliamps = 250;

    // Exactly 1000 ticks is still too early. The single tick added below makes 1001 and lets the
    // read through.
    clock.ticks += 1000;
    generator->PollForStatus();
    EXPECT_TRUE(device->TakeLog().empty());

    clock.ticks += 1;
    generator->PollForStatus();
    const std::vector<GeneratorRequest> log = device->TakeLog();
    ASSERT_EQ(Requests(log), (std::vector<int>{96, 97}));
    EXPECT_TRUE(log[0].in && log[1].in);
    EXPECT_EQ(events.overCurrent, std::vector<bool>{true});
    // The device reports milliamps and the event carries amps: 250 becomes 0.25.
    EXPECT_EQ(events.rms, std::vector<double>{0.25});
    double value = 0.0;
    // The same two readings are also kept on the output: status 0 is the current, and status 1 is
    // the overcurrent flag as a number.
    EXPECT_TRUE(output->GetOutputStatusValue(static_cast<Vorlan::OutputStatus::Enum>(0), value));
    EXPECT_DOUBLE_EQ(value, 0.25);
    EXPECT_TRUE(output->GetOutputStatusValue(static_cast<Vorlan::OutputStatus::Enum>(1), value));
    EXPECT_EQ(value, 1.0);

    clock.ticks += 1001;
    generator->PollForStatus();
    // The device is asked again once the time has passed, even though its answers are the same as
    // before.
    EXPECT_EQ(Requests(device->TakeLog()), (std::vector<int>{96, 97}));
    EXPECT_EQ(events.rms.size(), 1u) << "an unchanged value raises nothing";
}
