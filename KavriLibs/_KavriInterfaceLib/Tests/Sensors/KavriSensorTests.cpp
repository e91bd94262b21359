/*
 * Checks how a KavriSensor turns catalogue entries and raw bytes into sample periods, events and
 * timed points. A typical run loads a catalogue, builds a sensor by its ID, hooks StreamRecorders
 * to its measurements, starts sampling and then hands in bytes. Some tests pass the bytes straight
 * to ProcessData; others queue them in a FeedingInterface's pending list and let PollForData fetch
 * them, which brings the hardware's trigger and start offsets into play. The catalogue is chosen
 * before Build, since the ID has a meaning only within it.
 */
#include "KavriMacroSimpleCal.h"
#include "LogRecorder.h"
#include "SensorTestSupport.h"
#include "KavriMeasurementMacro.h"

using namespace KavriSensorTest;

namespace
{
class SensorModelTest : public SensorFixture
{
};

// Logs the manager's sensor and measurement events by name.
class SensorEventLog : public ZEventHandlerHost
{
public:
    // Subscribes in the constructor, so the log has to exist before the sensor sends its events;
    // earlier ones are lost to it.
    explicit SensorEventLog(Vorlan::IVorlan& h)
    {
        h.SensorAdded.AddDelegate(MakeDelegate(this, &SensorEventLog::OnSensorAdded));
        h.BeginAddingMeasurements.AddDelegate(MakeDelegate(this, &SensorEventLog::OnBegin));
        h.MeasurementAdded.AddDelegate(MakeDelegate(this, &SensorEventLog::OnMeasurementAdded));
        h.EndAddingMeasurements.AddDelegate(MakeDelegate(this, &SensorEventLog::OnEnd));
    }
    void OnSensorAdded(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "SensorAdded"; }
    void OnBegin(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "Begin"; }
    void OnMeasurementAdded(Vorlan::IVorlan&, Vorlan::MeasurementAddedEventArgs& args)
    {
        // Writes the bare ID, which lets one string list show both which measurements came and
        // where they fell between Begin and End.
        log << QString::number(args.GetMeasurement()->GetMeasurementID());
    }
    void OnEnd(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "End"; }

    QStringList log;
};

// Spying on the two SPI transfers of a sensor that keeps a constant.
class SpiInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    // Both transfers succeed until a test clears writeWorks or readWorks.
    SpiInterface(IInterfaceHardware* hardware) : ScriptedInterface(hardware, 5) {}
    bool WriteSpiDataToSensor(int, int, const void*) override { return writeWorks; }
    bool ReadSpiDataFromSensor(int, int length, void* data) override
    {
        // Answers only a read of exactly one float, so a request of another size fails just like a
        // broken transfer. 7.5 has an exact binary form and survives the widening to double
        // unchanged.
        if (!readWorks || length != static_cast<int>(sizeof(float)))
            return false;
        const float value = 7.5f;
        std::memcpy(data, &value, sizeof(value));
        return true;
    }
    bool writeWorks = true;
    bool readWorks = true;
};
} // namespace

TEST_F(SensorModelTest, RateTextsBecomePeriods)
{
    struct Row
    {
        const char* text;
        double period;
    };
    // A frequency is inverted (20Hz gives 1/20 = 0.05 s) and a time is taken as it stands. A unit
    // without a number falls back to 0.1 s, while "1kHz" comes out as 0 and not as a millisecond.
    for (const Row& row :
         {Row{"20Hz", 0.05}, Row{"2s", 2.0}, Row{"0s", 0.0}, Row{"", 0.1}, Row{"1kHz", 0.0}, Row{"s", 0.1}})
        EXPECT_DOUBLE_EQ(KavriSensor::ParseRate(row.text), row.period) << row.text;
}

TEST_F(SensorModelTest, ADocumentPeriodNoDeviceCouldTakeKeepsTheCatalogueDefault)
{
    UseShippedCatalogue();
    // Only the first two rows are accepted. The others are not numbers, not finite, not positive,
    // or far too large or small, and leave the sensor at its default of 0.05 s.
    const struct
    {
        const char* text;
        double period;
    } rows[] = {{"0.2", 0.2}, {"1e-7", 1e-7}, {"nan", 0.05},   {"-1e300", 0.05}, {"inf", 0.05},
                {"0", 0.05},  {"-0.1", 0.05}, {"1e300", 0.05}, {"1e-300", 0.05}, {"ten", 0.05}};
    for (const auto& row : rows)
    {
        // A fresh sensor per row keeps an accepted period from carrying over into the next row.
        std::unique_ptr<KavriSensor> sensor = Build(1130);
        QDomDocument doc;
        QDomElement element = doc.createElement("Sensor");
        element.setAttribute("SamplePeriod", row.text);
        // Recording starts after Build, so the count below covers what Open logs.
        KavriTest::LogRecorder log;
        ASSERT_TRUE(sensor->Open(element));
        EXPECT_DOUBLE_EQ(sensor->GetSamplePeriod(true), row.period) << row.text;
        // The expected period doubles as the marker for refusal, so an accepted row must not use
        // 0.05 itself. A refused text has to be logged exactly once, an accepted one not at all.
        const bool refused = row.period == 0.05;
        EXPECT_EQ(log.Lines().filter("sample period").size(), refused ? 1 : 0)
            << row.text << log.Lines().join('|').toStdString();
    }
}

TEST_F(SensorModelTest, TheShippedMotionSensorAnnouncesItselfAndItsVisibleMeasurements)
{
    UseShippedCatalogue();
    std::unique_ptr<KavriSensor> sensor = Build(1130);
    SensorEventLog events(*hardware);
    sensor->SendSensorAndMeasurementAddedEvents();
    // The order matters as much as the content: the sensor comes first, then its visible
    // measurements by ID inside one Begin and End pair.
    EXPECT_EQ(events.log, QStringList({"SensorAdded", "Begin", "1", "2", "3", "100", "End"}));
    EXPECT_TRUE(sensor->GetInterferenceFlag());
    EXPECT_DOUBLE_EQ(sensor->GetSamplePeriod(true), 0.05);
    // The default of 0.05 s lies between the fastest period, 0.02 s (50 Hz), and the slowest, 10
    // s.
    EXPECT_DOUBLE_EQ(sensor->GetFastestSamplePeriod(false, true), 0.02);
    EXPECT_DOUBLE_EQ(sensor->GetSlowestSamplePeriod(), 10.0);
    EXPECT_EQ(sensor->GetRecordLength(), 4);
    EXPECT_FALSE(sensor->IsFixedRateSensor());
    ASSERT_EQ(sensor->DefaultMeasurements().size(), 1);
    EXPECT_EQ(sensor->DefaultMeasurements().front()->GetMeasurementID(), 1);
    EXPECT_TRUE(sensor->Constants().isEmpty()) << "the speed of sound is a hidden constant";
}

TEST_F(SensorModelTest, RecordsAreTimedFromTheSampleCounterAndAPartialTailIsDropped)
{
    UseTestCatalogue();
    std::unique_ptr<KavriSensor> sensor = Build(5001);
    // Six bytes are a 16-bit value for measurement 1 followed by a 32-bit value for measurement 2.
    // The block sizes below depend on this layout.
    ASSERT_EQ(sensor->GetRecordLength(), 6);
    StreamRecorder shortValues(sensor->FindMeasurement(1));
    StreamRecorder longValues(sensor->FindMeasurement(2));
    sensor->StartSampling();
    // Twelve zero bytes are two whole records, which move the sample counter to 2 before the block
    // under test.
    QByteArray first(12, '\0');
    ASSERT_TRUE(sensor->ProcessData(reinterpret_cast<unsigned char*>(first.data()), first.size(), false));
    ASSERT_EQ(sensor->GetSampleCount(), 2);
    // Drops the points of the first two records so that the times below belong to the second block
    // alone. longValues keeps its points, which is why only its last value is compared.
    shortValues.points.clear();

    // Three records of 6 bytes and one stray byte make 19 bytes. Three records are counted, taking
    // the counter from 2 to 5, and the stray byte adds none.
    QByteArray block;
    for (int i = 0; i < 3; ++i)
        block.append(Records16({10 + i})).append(QByteArray::fromHex("ffffffff"));
    block.append('\x01'); // a partial record
    ASSERT_TRUE(sensor->ProcessData(reinterpret_cast<unsigned char*>(block.data()), block.size(), false));
    EXPECT_EQ(sensor->GetSampleCount(), 5);
    const std::vector<double> times = shortValues.Times();
    ASSERT_EQ(times.size(), 3u);
    // Time is the record's index since the start times 0.1 s, so the second block begins at 0.2
    // and ends at 0.4 instead of starting over at 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(times[i], (2 + i) * 0.1, 1e-12);
    EXPECT_EQ(shortValues.Values(), (std::vector<double>{10, 11, 12}));
    // Four ff bytes read as a signed 32-bit number are -1.
    EXPECT_EQ(longValues.Values().back(), -1.0);
}

TEST_F(SensorModelTest, DecimationComputesEveryKthRecordAcrossBlocks)
{
    UseTestCatalogue();
    std::unique_ptr<KavriSensor> sensor = Build(5002);
    StreamRecorder values(sensor->FindMeasurement(1));
    sensor->StartSampling();
    sensor->SetDecimationFactor(2);
    QByteArray five = Records16({1, 2, 3, 4, 5});
    sensor->ProcessData(reinterpret_cast<unsigned char*>(five.data()), five.size(), false);
    EXPECT_EQ(values.Values(), (std::vector<double>{1, 3, 5}));
    // The first block ended on a kept record, so 6 is skipped and 7 is kept. If the phase
    // restarted with each block, 6 would be kept instead.
    QByteArray two = Records16({6, 7});
    sensor->ProcessData(reinterpret_cast<unsigned char*>(two.data()), two.size(), false);
    EXPECT_EQ(values.Values(), (std::vector<double>{1, 3, 5, 7}));
    // The first record of a sensor that samples at T1 lies one period after the start.
    EXPECT_NEAR(values.Times().front(), 0.1, 1e-12);
    // Time advances with the kept values: 7 is the seventh raw record but the fourth value, so it
    // lies at 0.4.
    EXPECT_NEAR(values.Times().back(), 0.4, 1e-12);
}

TEST_F(SensorModelTest, AProcessedBlockWithoutARecordLengthIsRefused)
{
    // Built without a catalogue entry, the sensor has no record length by which to divide the byte
    // into records.
    KavriSensor sensor{hardware};
    unsigned char byte = 0;
    EXPECT_FALSE(sensor.ProcessData(&byte, 1, false));
}

TEST_F(SensorModelTest, DeliverySuspendedAtTheStartHoldsBackTheWholeRun)
{
    UseTestCatalogue();
    std::unique_ptr<KavriSensor> sensor = Build(5002);
    StreamRecorder values(sensor->FindMeasurement(1));
    QByteArray records = Records16({1, 2});
    // Suspension takes effect when sampling starts. Lifting it before the data arrives does not
    // revive the run, so the first block is swallowed; the second StartSampling finds it lifted
    // and the same bytes come through.
    hardware->SetDataDeliverySuspended(true);
    sensor->StartSampling();
    hardware->SetDataDeliverySuspended(false);
    sensor->ProcessData(reinterpret_cast<unsigned char*>(records.data()), records.size(), false);
    EXPECT_EQ(values.blocks, 0);
    sensor->StartSampling();
    sensor->ProcessData(reinterpret_cast<unsigned char*>(records.data()), records.size(), false);
    EXPECT_EQ(values.Values(), (std::vector<double>{1, 2}));
}

TEST_F(SensorModelTest, ADisabledOrInternalStreamRaisesNeitherDataNorBurstEvents)
{
    UseTestCatalogue();
    FeedingInterface* iface = nullptr;
    KavriSensor* sensor = Plug(iface, 5001);
    KavriMeasurement* disabled = sensor->FindMeasurement(1);
    KavriMeasurement* open = sensor->FindMeasurement(2);
    disabled->SetDataStreamDisabled(true);
    StreamRecorder disabledLog(disabled);
    StreamRecorder openLog(open);
    // The trigger sits on the open measurement, so a burst does start in this run and the silence
    // of the disabled stream is not just a missing trigger.
    hardware->GetTriggerState().SetMode(ZData::TriggerMode::Immediate, open, true, 0.0, 0.1, 10.0);
    ASSERT_EQ(hardware->StartSampling(false), 0);
    iface->pending << QByteArray(12, '\0');
    hardware->PollForData();
    EXPECT_EQ(openLog.burstsStarted, 1);
    EXPECT_EQ(openLog.points.size(), 2u);
    EXPECT_EQ(disabledLog.burstsStarted, 0);
    EXPECT_EQ(disabledLog.blocks, 0);

    open->SetInternal(true);
    // One more record would raise the count to 3 if an internal measurement still raised data
    // events.
    iface->pending << QByteArray(6, '\0');
    hardware->PollForData();
    EXPECT_EQ(openLog.points.size(), 2u);
    hardware->StopSampling(false, false);
}

TEST_F(SensorModelTest, InterferingCatalogueSensorsAreStaggeredByHalfAPeriod)
{
    UseTestCatalogue();
    // Each sensor gets an interface of its own, which lets the test feed the second one alone.
    FeedingInterface* first = nullptr;
    FeedingInterface* second = nullptr;
    KavriSensor* a = Plug(first, 5003);
    KavriSensor* b = Plug(second, 5003);
    ASSERT_TRUE(a->GetInterferenceFlag());
    ASSERT_EQ(hardware->StartSampling(false), 0);
    EXPECT_DOUBLE_EQ(a->GetStartOffset(), 0.0);
    // Two sensors of the same interfering kind must not start together: the first begins at 0 and
    // the second 0.05 s later.
    EXPECT_DOUBLE_EQ(b->GetStartOffset(), 0.05);
    StreamRecorder late(b->FindMeasurement(1));
    second->pending << Records16({1});
    hardware->PollForData();
    ASSERT_EQ(late.points.size(), 1u);
    // The offset goes into the time stamps too, so the very first record of the delayed sensor
    // lies at 0.05 and not at 0.
    EXPECT_NEAR(late.points.front().x, 0.05, 1e-12);
    hardware->StopSampling(false, false);
}

TEST_F(SensorModelTest, AStoredConstantIsReadOverSpiOnlyWhenBothTransfersSucceed)
{
    UseTestCatalogue();
    auto* iface = new SpiInterface(hardware);
    // The interface takes over the sensor, hence the release; the raw pointer is kept only for
    // looking up the measurement.
    KavriSensor* sensor = Build(236).release();
    iface->AddSensorOnNewChannel(sensor);
    hardware->AddInterface(iface);
    KavriMeasurement* constant = sensor->FindMeasurement(9);
    ASSERT_TRUE(constant->HasConstantMacro());
    struct Row
    {
        bool writeWorks;
        bool readWorks;
        double value;
    };
    // 7.5 is what the interface sends and 2.5 is the fallback. The successful row comes first,
    // which shows that a value once read is not kept when a later transfer fails.
    for (const Row& row : {Row{true, true, 7.5}, Row{false, true, 2.5}, Row{true, false, 2.5}})
    {
        iface->writeWorks = row.writeWorks;
        iface->readWorks = row.readWorks;
        EXPECT_DOUBLE_EQ(constant->GetConstantValue(), row.value) << row.writeWorks << row.readWorks;
    }
}

TEST_F(SensorModelTest, ATwoPointCalibrationFollowsItsPointsWhenTheyChange)
{
    // The raw 16-bit measurement 0 is internal and only feeds measurement 1, whose Params are the
    // points (0, 0) and (10, 20).
    UseCatalogue(R"(<Datasheets><Sensors>
  <Sensor ID="5004" Tag="Cal" Name="Cal" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="1" Name="Value" Type="UserCal" Inputs="0" Params="0,0,10,20" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)");
    std::unique_ptr<KavriSensor> sensor = Build(5004);
    // The test needs the calibration macro itself to move its points, and the cast yields null if
    // the catalogue type produced another macro.
    auto* cal = dynamic_cast<KavriMacroSimpleCal*>(sensor->FindMeasurement(1)->GetMacro());
    ASSERT_NE(cal, nullptr);
    StreamRecorder values(sensor->FindMeasurement(1));
    sensor->StartSampling();
    QByteArray record = Records16({5});
    // The same raw value 5 goes in each time, so a change in the output can come only from the
    // calibration.
    const auto feed = [&] { sensor->ProcessData(reinterpret_cast<unsigned char*>(record.data()), 2, false); };
    feed();
    cal->SetCalibrationPoint2(10, 40);
    feed();
    cal->SetCalibrationPoint2(0, 40); // both points at x = 0: no line, no point
    feed();
    cal->SetCalibrationPoint2(10, 10);
    feed();
    // Raw 5 is halfway between x = 0 and x = 10, giving 10, then 20, then 5 as the second point's
    // y goes from 20 to 40 to 10. Four feeds leave three values because the vertical pair yields
    // none.
    EXPECT_EQ(values.Values(), (std::vector<double>{10, 20, 5}));
}
