/*
 * Checks how the manager starts, stops and restarts a sampling run, and how it spreads interfering
 * sensors over time. Starting first asks the interfaces to prepare and then gives them a start
 * frame, which the scripted interfaces record; the length of that record therefore counts starts
 * and restarts. USB frame numbers and the clock come from fakes, which makes frames and start
 * times exact. Tests that loop over rows remove and delete their interface at the end of each row,
 * so that its sensors don't affect the next.
 */
#include "HardwareTestSupport.h"
#include "VantixDigitalInterface.h"
#include "KavriDigitalInterface.h"

#include <memory>

using namespace KavriHardwareTest;

namespace
{
class HardwareSamplingTest : public HardwareFixture
{
};

// Counts how often the manager announces that its data buffers were flushed.
struct FlushCounter : ZEventHandlerHost
{
    int flushed = 0;
    void OnFlushed(Vorlan::IVorlan&, const ZEventArgs&) { ++flushed; }
};
} // namespace

TEST_F(HardwareSamplingTest, WithoutInterfacesSamplingStarts)
{
    EXPECT_EQ(hardware->StartSampling(false), 0);
    EXPECT_TRUE(hardware->IsSampling());
}

TEST_F(HardwareSamplingTest, ARefusedPreparationLeavesLaterInterfacesUnaskedAndAnswers5)
{
    FramedUsbDriver usbA(1), usbB(2), usbC(3);
    ScriptedInterface* first = AddScripted(5, &usbA);
    ScriptedInterface* refusing = AddScripted(5, &usbB);
    ScriptedInterface* later = AddScripted(5, &usbC);
    // The middle interface refuses. The first has already been asked by then, while the third is
    // neither prepared nor given a start frame.
    refusing->acceptPreStart = false;
    EXPECT_EQ(hardware->StartSampling(false), KavriHardware::kSamplingRefused);
    EXPECT_FALSE(hardware->IsSampling());
    EXPECT_EQ(first->preStarts, 1);
    EXPECT_EQ(refusing->preStarts, 1);
    EXPECT_EQ(later->preStarts, 0);
    EXPECT_TRUE(later->startFrames.isEmpty());
}

TEST_F(HardwareSamplingTest, OneWiredInterfaceOfType3StartsWithoutAFrameOrDelay)
{
    FramedUsbDriver usb(0x1234);
    ScriptedInterface* iface = AddScripted(3, &usb);
    ASSERT_EQ(hardware->StartSampling(false), 0);
    // A lone wired interface has nothing to be lined up with, so it gets the no-frame marker and
    // the run starts at the current clock time.
    EXPECT_EQ(iface->startFrames, QVector<int>{KavriHardware::kNoStartFrame});
    EXPECT_EQ(hardware->GetSamplingStartTime(), clock.now);
}

TEST_F(HardwareSamplingTest, TwoWiredInterfacesStartOnTheirFramesPlus140)
{
    FramedUsbDriver usbA(0x1803), usbB(0x0010);
    ScriptedInterface* first = AddScripted(3, &usbA);
    ScriptedInterface* second = AddScripted(5, &usbB);
    ASSERT_EQ(hardware->StartSampling(false), 0);
    // The frame number is cut to its low 11 bits before the lead is added: 0x1803 & 0x7FF is 3,
    // giving 143. The second driver's 0x0010 is 16, giving 156. Each interface counts from its own
    // driver's frame.
    EXPECT_EQ(first->startFrames, QVector<int>{(0x1803 & 0x7FF) + 140});
    EXPECT_EQ(second->startFrames, QVector<int>{0x0010 + 140});
    // The start time moves by the same lead, taken as 140 milliseconds.
    EXPECT_EQ(hardware->GetSamplingStartTime(), clock.now.addMSecs(140));
}

TEST_F(HardwareSamplingTest, TheTimerSensorTakesPartInSampling)
{
    auto timer = std::make_unique<KavriSensor>(hardware, 21000);
    KavriMeasurement* measurement = timer->AddMeasurement(1);
    // The plain pointer is taken before the digital interface becomes the owner of the sensor
    // below.
    KavriSensor* timerSensor = timer.get();
    // Set to true beforehand, so that finding it false after the start proves the run reset it.
    timerSensor->SetBurstDone(true);
    hardware->GetKavriDigitalInterface()->SetTimerSensor(std::move(timer));
    ASSERT_EQ(hardware->StartSampling(false), 0);
    EXPECT_FALSE(timerSensor->IsBurstDone()) << "the timer sensor starts its run";
    KavriMeasurementVector all;
    hardware->GetAllMeasurements(all);
    // Exactly one: the timer's measurement must be neither left out nor listed twice.
    EXPECT_EQ(std::count(all.begin(), all.end(), measurement), 1);
}

TEST_F(HardwareSamplingTest, StopWithFlushAnnouncesOnceAfterAllInterfacesStopped)
{
    FlushCounter counter;
    hardware->DataBuffersFlushed.AddDelegate(MakeDelegate(&counter, &FlushCounter::OnFlushed));
    hardware->StartSampling(false);
    // The flush is announced once for the whole stop, even with no interface present.
    EXPECT_EQ(hardware->StopSampling(true, false), 0);
    EXPECT_FALSE(hardware->IsSampling());
    EXPECT_EQ(counter.flushed, 1);
}

TEST_F(HardwareSamplingTest, InterferingSensorsAreStaggeredOverTheirPeriod)
{
    struct Row
    {
        double period;
        double secondOffset;
    };
    // Two sensors split the period into steps: 0.1 / 2 gives 0.05. Half of 2.0 would be 1.0, but
    // the expected 0.5 shows that the step has an upper limit.
    for (const Row& row : {Row{0.1, 0.05}, Row{2.0, 0.5}})
    {
        FramedUsbDriver usb(0);
        ScriptedInterface* iface = AddScripted(5, &usb);
        auto* a = new KavriSensor(hardware, 100);
        auto* b = new KavriSensor(hardware, 101);
        for (KavriSensor* sensor : {a, b})
        {
            sensor->SetInterferenceFlag(true);
            sensor->SetSamplePeriod(row.period);
            iface->AddSensorOnNewChannel(sensor);
        }
        hardware->StaggerInterferingSensors();
        EXPECT_DOUBLE_EQ(a->GetStartOffset(), 0.0);
        EXPECT_DOUBLE_EQ(b->GetStartOffset(), row.secondOffset);
        // Removed without disconnecting, the interface belongs to the test again. It has to go
        // before the next row, whose two sensors would otherwise be staggered along with these,
        // and before the driver it uses ends with the loop body.
        hardware->RemoveInterface(iface, false, false);
        delete iface;
    }
}

TEST_F(HardwareSamplingTest, TheSecondPairedSensorOnTheLargerSerialInterfaceGetsItsFixedOffset)
{
    // On type 9 the second 21130 sensor takes 0.0241 s; elsewhere it keeps its step.
    struct Row
    {
        int interfaceType;
        double secondOffset;
    };
    // Both rows use a period of 0.1, so the ordinary step is 0.1 / 2 = 0.05. The type 5 row keeps
    // it, and the type 9 row replaces it with the fixed offset.
    for (const Row& row : {Row{9, 0.0241}, Row{5, 0.05}})
    {
        FramedUsbDriver usb(0);
        ScriptedInterface* iface = AddScripted(row.interfaceType, &usb);
        auto* first = new KavriSensor(hardware, 21130);
        auto* second = new KavriSensor(hardware, 21130);
        for (KavriSensor* sensor : {first, second})
        {
            sensor->SetInterferenceFlag(true);
            sensor->SetSamplePeriod(0.1);
            iface->AddSensorOnNewChannel(sensor);
        }
        hardware->StaggerInterferingSensors();
        EXPECT_DOUBLE_EQ(first->GetStartOffset(), 0.0);
        EXPECT_DOUBLE_EQ(second->GetStartOffset(), row.secondOffset) << row.interfaceType;
        hardware->RemoveInterface(iface, false, false);
        delete iface;
    }
}

TEST_F(HardwareSamplingTest, APairedSensorOnADigitalAdapterPassesItsOffsetToTheAdapter)
{
    FramedUsbDriver usb(0);
    ScriptedInterface* iface = AddScripted(5, &usb);
    auto* first = new KavriSensor(hardware, 21130);
    first->SetInterferenceFlag(true);
    first->SetSamplePeriod(0.1);
    iface->AddSensorOnNewChannel(first);

    VantixDigitalInterface* digital = hardware->GetVantixDigitalInterface(true);
    // The digital interface records an adapter; the adapter belongs to whoever plugged it in.
    auto adapterOwner = std::make_unique<KavriSensor>(hardware, 266);
    KavriSensor* adapter = adapterOwner.get();
    iface->AddSensorOnNewChannel(adapter);
    ASSERT_TRUE(digital->AddAdapter(adapter, 0));
    auto* second = new KavriSensor(hardware, 21130);
    second->SetInterferenceFlag(true);
    second->SetSamplePeriod(0.1);
    // Detection is set before the sensor is assigned, and the check below makes sure that the
    // sensor counts as connected before staggering.
    digital->GetChannels()[0]->SetSensorDetected(true);
    digital->GetChannels()[0]->SetSensor(second);
    ASSERT_TRUE(second->IsSensorConnected());

    hardware->StaggerInterferingSensors();
    // The sensor is second of two, so it gets 0.1 / 2 = 0.05. The adapter it sits behind takes the
    // same offset.
    EXPECT_DOUBLE_EQ(second->GetStartOffset(), 0.05);
    EXPECT_DOUBLE_EQ(adapter->GetStartOffset(), 0.05);
    // The adapter is owned by this test and ends with it. Its record in the digital interface and
    // the pointer in the last channel are therefore cleared first, so neither is left pointing to
    // a deleted sensor.
    digital->RemoveAdapter(adapter);
    iface->GetChannels().back()->ClearSensorDirect();
}

TEST_F(HardwareSamplingTest, ALevelChangeWhileSamplingRestartsOnce)
{
    FramedUsbDriver usb(0);
    ScriptedInterface* iface = AddScripted(3, &usb);
    Vorlan::IFrameMode* frame = hardware->GetFrameMode();
    // A level change while idle starts nothing. During the run it gives a second start frame: one
    // from the start and one from the restart.
    frame->SetLevel(1.5);
    EXPECT_TRUE(iface->startFrames.isEmpty());
    hardware->StartSampling(false);
    frame->SetLevel(2.5);
    EXPECT_EQ(iface->startFrames.size(), 2);
    EXPECT_TRUE(hardware->IsSampling());
    EXPECT_FALSE(hardware->GetTriggerState().IsRestarting());
    // Fast monitor does not restart a run, so the count stays at 2.
    frame->SetFastMonitor(true);
    EXPECT_EQ(iface->startFrames.size(), 2);
}

TEST_F(HardwareSamplingTest, AnUnconnectedSensorIsDeletedOrKeptForUndo)
{
    auto* dropped = new KavriSensor(hardware, 300);
    auto* kept = new KavriSensor(hardware, 301);
    hardware->AddUnconnectedSensor(dropped);
    hardware->AddUnconnectedSensor(kept);
    EXPECT_TRUE(hardware->RemoveSensor(dropped, false, false, nullptr));
    // Keeping the sensor takes it out of the sensor list but holds it as removed. A second removal
    // without keeping then finds it there and deletes it; afterwards the pointer is used just as
    // an address.
    EXPECT_TRUE(hardware->RemoveSensor(kept, true, false, nullptr));
    EXPECT_TRUE(hardware->IsRemovedSensor(kept));
    EXPECT_TRUE(hardware->GetSensors().isEmpty());
    EXPECT_TRUE(hardware->RemoveSensor(kept, false, false, nullptr));
    EXPECT_FALSE(hardware->IsRemovedSensor(kept));
}

TEST_F(HardwareSamplingTest, AOneShotBurstStopsSamplingAndARepeatingOneRestartsIt)
{
    struct Row
    {
        bool oneShot;
        bool samplingAfter;
        int starts;
    };
    for (const Row& row : {Row{true, false, 1}, Row{false, true, 2}})
    {
        FramedUsbDriver usb(0);
        ScriptedInterface* iface = AddScripted(3, &usb);
        auto* sensor = new KavriSensor(hardware, 400);
        sensor->AddMeasurement(1);
        iface->AddSensorOnNewChannel(sensor);
        sensor->SetSensorTurnedOn(true);
        hardware->GetTriggerState().SetOneShot(row.oneShot);
        ASSERT_EQ(hardware->StartSampling(false), 0);
        // Trigger and burst state are set by hand in place of real data. The first poll finds the
        // burst unfinished and must leave the run going; the second finds it done and acts on it.
        hardware->GetTriggerState().SetTriggered(true);
        hardware->PollForData();
        EXPECT_TRUE(hardware->IsSampling());
        sensor->SetBurstDone(true);
        hardware->PollForData();
        EXPECT_EQ(hardware->IsSampling(), row.samplingAfter);
        // One start when the one-shot run ends for good, two when the repeating run begins again.
        EXPECT_EQ(iface->startFrames.size(), row.starts);
        EXPECT_FALSE(hardware->GetTriggerState().IsRestarting());
        // The repeating row is still sampling at this point, so the run is stopped before its
        // interface is taken away.
        hardware->StopSampling(false, false);
        hardware->RemoveInterface(iface, false, false);
        delete iface;
    }
}
