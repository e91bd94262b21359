/*
 * Exercises what can be changed on a sensor after it is built, from rotary settings, gains and
 * calibrations to custom timers, zeroing, channel moves and the commands sent over SPI. Tests
 * build sensors by ID from a shipped catalogue or the small one here, then check the effect in the
 * sensor's macros, measurements and channels. Where a port is needed, a scripted interface plays
 * its part, and the channel a sensor is placed on takes ownership of it. An event log and a
 * debug-log capture turn announcements and refusal messages into text that can be compared.
 */
#include "KavriMacroSimpleCal.h"
#include "KavriMeasurementMacro.h"
#include "SensorTestSupport.h"
#include <QDomDocument>
#include <QStringList>
#include <QtGlobal>
#include <deque>

using namespace KavriSensorTest;

namespace
{
// FindMacro in the tests takes these measurement IDs, so renumbering a measurement here changes
// what the tests look at. Params fill the macro's parameters 0 to 3, which is why an untouched
// factory macro still shows 1 at index 3. Sensors 7005 and 23012 have the same layout, so a
// difference in zeroing between them comes from the sensor ID.
const char* const kSettingsCatalogue = R"(<Datasheets><SensorGroups>
  <Group ID="6" SensorIDs="7003"/>
  <Group ID="3" SensorIDs="243"/>
</SensorGroups><Sensors>
  <Sensor ID="7001" Name="Timing" DefaultRate="10Hz">
    <Measurement ID="0" Name="Time" MeasType="Time" UKTimingMask="1" Type="RawDigital" DataSize="1" Internal="1"/>
    <Measurement ID="1" Name="Speed" MeasType="Speed" UKTimingMask="2" Type="RawDigital" DataSize="1" Visible="1"/>
    <Measurement ID="2" Name="Accel" MeasType="Acceleration" UKTimingMask="1" Type="RawDigital" DataSize="1"
                 Internal="1"/>
  </Sensor>
  <Sensor ID="7002" Name="Factory" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="1" Name="A" Type="FactoryCal" Inputs="0" Params="0,0,1,1" CanChangeSign="1" Visible="1"/>
    <Measurement ID="2" Name="B" Type="FactoryCal" Inputs="0" Params="0,0,1,1" Visible="1"/>
    <Measurement ID="3" Name="C" Type="UserCal" Inputs="0" Params="0,0,1,1" Visible="1"/>
  </Sensor>
  <Sensor ID="7003" Name="Vexo" DefaultRate="10Hz">
    <Measurement ID="0" Name="V1X raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="1" Name="V10X raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="2" Name="V100X raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="3" Name="Voltage" Type="UserCal" Inputs="0" Params="0,0,1,1" Visible="1"/>
  </Sensor>
  <Sensor ID="243" Name="TwoGain" DefaultRate="10Hz">
    <Measurement ID="0" Name="11x raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="1" Name="110x raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="2" Name="21x raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="3" Name="210x raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="4" Name="Voltage 1" Type="UserCal" Inputs="0" Params="0,0,1,1" Visible="1"/>
    <Measurement ID="5" Name="Voltage 2" Type="UserCal" Inputs="2" Params="0,0,1,1" Visible="1"/>
  </Sensor>
  <Sensor ID="7005" Name="Zeroed" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="1" Name="Force" Type="UserCal" Inputs="0" Params="0,0,1,1" OffsetZero="1" Visible="1"/>
  </Sensor>
  <Sensor ID="23012" Name="SlowZeroed" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="2" Internal="1"/>
    <Measurement ID="1" Name="Position" Type="UserCal" Inputs="0" Params="0,0,1,1" OffsetZero="1" Visible="1"/>
  </Sensor>
  <Sensor ID="7006" Name="TwoPort" NumInputs="2" DefaultRate="10Hz">
    <Measurement ID="1" Name="First" Type="RawDigital" DataSize="2" Ordinal="1" Visible="1"/>
    <Measurement ID="2" Name="Second" Type="RawDigital" DataSize="2" Ordinal="2" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)";

// The manager's measurement events, as "<event>:<measurement ID>[:keep]".
class SettingsEventLog : public ZEventHandlerHost
{
public:
    explicit SettingsEventLog(Vorlan::IVorlan& h)
    {
        h.BeginAddingMeasurements.AddDelegate(MakeDelegate(this, &SettingsEventLog::OnBegin));
        h.EndAddingMeasurements.AddDelegate(MakeDelegate(this, &SettingsEventLog::OnEnd));
        h.MeasurementAdded.AddDelegate(MakeDelegate(this, &SettingsEventLog::OnAdded));
        h.MeasurementRemoved.AddDelegate(MakeDelegate(this, &SettingsEventLog::OnRemoved));
        h.MeasurementRestored.AddDelegate(MakeDelegate(this, &SettingsEventLog::OnRestored));
    }
    void OnBegin(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "Begin"; }
    void OnEnd(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { log << "End"; }
    void OnAdded(Vorlan::IVorlan&, Vorlan::MeasurementAddedEventArgs& args)
    {
        // The flag means added again here and kept for undo in OnRemoved; both print as ":keep",
        // so Removed:4:keep is a removal of measurement 4 that can be undone.
        log << Entry("Added", args.GetMeasurement(), args.GetReAdded());
    }
    void OnRemoved(Vorlan::IVorlan&, Vorlan::MeasurementRemovedEventArgs& args)
    {
        log << Entry("Removed", args.GetMeasurement(), args.GetKeepForUndo());
    }
    void OnRestored(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs& args)
    {
        log << Entry("Restored", args.GetMeasurement(), false);
    }

    QStringList log;

private:
    static QString Entry(const char* name, Vorlan::IMeasurement* m, bool keep)
    {
        return QString("%1:%2%3").arg(name).arg(m->GetMeasurementID()).arg(keep ? ":keep" : "");
    }
};

// Debug lines written while it lives.
class SettingsLogCapture
{
public:
    SettingsLogCapture()
    {
        // The message handler is a plain function pointer without a context argument, so the lines
        // live in static members and an earlier capture leaves its lines behind. Two captures must
        // not overlap: the second would wipe the first one's lines and remember this class's own
        // handler as the one to restore.
        sLines.clear();
        sPrevious = qInstallMessageHandler(&SettingsLogCapture::Handle);
    }
    ~SettingsLogCapture() { qInstallMessageHandler(sPrevious); }
    QString Joined() const { return sLines.join('\n'); }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) { sLines << text; }

    static inline QtMessageHandler sPrevious = nullptr;
    static inline QStringList sLines;
};

// A port that records the bytes sent over SPI and answers reads from a script.
class SettingsSpiInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    SettingsSpiInterface(IInterfaceHardware* hardware) : ScriptedInterface(hardware, 5) {}
    bool WriteSpiDataToSensor(int channel, int length, const void* data) override
    {
        writtenChannels.append(channel);
        writes.append(QByteArray(static_cast<const char*>(data), length));
        // The list already contains this write, so with writesThatWork at 1 the first write
        // succeeds and the second fails, though both are recorded. Clearing writes restarts this
        // count.
        return writes.size() <= writesThatWork;
    }
    bool ReadSpiDataFromSensor(int, int length, void* data) override
    {
        // A read succeeds when the next scripted block has exactly the requested length. A block
        // of another length stays at the front, and an empty script acts as a sensor that does not
        // reply.
        if (reads.empty() || reads.front().size() != length)
            return false;
        std::memcpy(data, reads.front().constData(), static_cast<size_t>(length));
        reads.pop_front();
        return true;
    }

    QList<QByteArray> writes;
    QList<int> writtenChannels;
    std::deque<QByteArray> reads;
    int writesThatWork = 100;
};

// Channels of chosen numbers and kinds; single readings run one raw record through the sensor.
class SettingsPortInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    explicit SettingsPortInterface(IInterfaceHardware* hardware, int type = 5)
        : ScriptedInterface(hardware, type)
    {
    }
    KavriInterfaceChannel* AddChannel(int id, int channelType = 0)
    {
        auto* channel = new KavriInterfaceChannel(this);
        channel->SetChannelID(id);
        channel->SetChannelType(channelType);
        AppendChannel(channel);
        return channel;
    }
    // The reading arrives through the sensor's macros, as a record pushed into ProcessData, and
    // the returned 0.0 carries nothing. With rawValue 7, a caller that took the return value as
    // the reading would see 0.
    double ReadOneValue(KavriMeasurement* m) override
    {
        ++reads;
        QByteArray record = Records16({rawValue});
        m->GetKavriSensor()->ProcessData(reinterpret_cast<unsigned char*>(record.data()), record.size(),
                                         true);
        return 0.0;
    }
    bool HasSensorDisplayOrder() override { return keepsDisplayOrder; }

    int reads = 0;
    int rawValue = 0;
    bool keepsDisplayOrder = false;
};

class SensorSettingsTest : public SensorFixture
{
protected:
    void UseSettingsCatalogue() { UseCatalogue(QByteArray(kSettingsCatalogue)); }

    // On a new channel of the interface, which owns it from then on.
    KavriSensor* Place(SettingsPortInterface& iface, int sensorID, int channelID = 0, int channelType = 0)
    {
        KavriSensor* sensor = Build(sensorID).release();
        iface.AddChannel(channelID, channelType)->SetSensor(sensor);
        return sensor;
    }
};

// 21 coefficient bytes summing to 0 modulo 256 with the serial bytes 16 to 19.
QByteArray CapCoefficients(unsigned char b16, unsigned char b17, unsigned char b18, unsigned char b19)
{
    QByteArray block(21, '\0');
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<char>(i * 7 + 3);
    block[16] = static_cast<char>(b16);
    block[17] = static_cast<char>(b17);
    block[18] = static_cast<char>(b18);
    block[19] = static_cast<char>(b19);
    int sum = 0;
    for (int i = 0; i < 20; ++i)
        sum += static_cast<unsigned char>(block[i]);
    // Brings the total to a multiple of 256. For the valid block below the first twenty bytes sum
    // to 888 + 314 = 1202, which is 178 modulo 256, so the last byte is 78. The outer modulo turns
    // 256 into 0 when the sum already is a multiple.
    block[20] = static_cast<char>((256 - sum % 256) % 256);
    return block;
}

// Month 3 ("C"), year 26, serial 12345.
QByteArray ValidCapCoefficients()
{
    // Read as hex digits this is 3, 1A, 03039: the month takes four bits, the year the next eight
    // and the serial the last twenty.
    return CapCoefficients(0x31, 0xA0, 0x30, 0x39);
}
} // namespace

TEST_F(SensorSettingsTest, ResolutionSetsTheAngleStepOfTheRotaryProbeOnly)
{
    UseShippedCatalogue();
    std::unique_ptr<KavriSensor> probe = Build(23013);
    probe->SetResolution(720);
    EXPECT_EQ(probe->GetResolution(), 720);
    // One turn of 360 degrees divided by 720 steps gives 0.5 degrees per step.
    EXPECT_DOUBLE_EQ(probe->GetMacroManager().FindMacro(11)->GetParameter(0), 0.5);

    std::unique_ptr<KavriSensor> rotary = Build(1131);
    rotary->SetResolution(720);
    EXPECT_EQ(rotary->GetResolution(), 0);
    EXPECT_DOUBLE_EQ(rotary->GetMacroManager().FindMacro(11)->GetParameter(0), 0.25);
}

TEST_F(SensorSettingsTest, RotationDistanceReachesThePositionOfEachRotarySensor)
{
    UseShippedCatalogue();
    struct Row
    {
        int sensorID;
        double parameter;
    };
    // The first two sensors keep the distance per degree, 0.36 / 360 = 0.001, while 1131 takes the
    // full 0.36 as its parameter.
    for (const Row& row : {Row{21131, 0.001}, Row{23013, 0.001}, Row{1131, 0.36}})
    {
        std::unique_ptr<KavriSensor> sensor = Build(row.sensorID);
        sensor->SetRotationDistance(0.36);
        EXPECT_DOUBLE_EQ(sensor->GetRotationDistance(), 0.36) << row.sensorID;
        EXPECT_DOUBLE_EQ(sensor->GetMacroManager().FindMacro(7)->GetParameter(0), row.parameter)
            << row.sensorID;
    }
    std::unique_ptr<KavriSensor> wireless = Build(2047);
    wireless->SetRotationDistance(0.36);
    // Sensor 2047 holds the distance in a constant measurement, found by its constant type, and
    // not in a macro parameter.
    EXPECT_DOUBLE_EQ(
        wireless->FindMeasurementByConstType(KavriMeasurement::ConstantType::RMSLinear)->GetConstantValue(),
        0.36);
    std::unique_ptr<KavriSensor> voltage = Build(20100);
    voltage->SetRotationDistance(0.36);
    EXPECT_DOUBLE_EQ(voltage->GetRotationDistance(), 0.0);
}

TEST_F(SensorSettingsTest, OpeningWithoutTheRotarySettingsKeepsTheSensorsOwn)
{
    UseShippedCatalogue();
    std::unique_ptr<KavriSensor> probe = Build(23013);
    probe->SetResolution(720);
    probe->SetRotationDistance(0.36);
    QDomDocument document;
    QDomElement bare = document.createElement("Sensor");
    // The element has neither rotary attribute, so Open must leave both settings and the macro as
    // they were instead of resetting them.
    ASSERT_TRUE(probe->Open(bare));
    EXPECT_EQ(probe->GetResolution(), 720);
    EXPECT_DOUBLE_EQ(probe->GetRotationDistance(), 0.36);
    // The divisor is 360 whatever the resolution: 0.36 / 360 = 0.001 although the probe is set to
    // 720 steps.
    EXPECT_DOUBLE_EQ(probe->GetMacroManager().FindMacro(7)->GetParameter(0), 0.001);

    QDomElement saved = document.createElement("Sensor");
    saved.setAttribute("SensorResolution", 360);
    saved.setAttribute("DistanceForFullRotation", "0.18");
    ASSERT_TRUE(probe->Open(saved));
    EXPECT_EQ(probe->GetResolution(), 360);
    EXPECT_DOUBLE_EQ(probe->GetMacroManager().FindMacro(7)->GetParameter(0), 0.0005);
}

TEST_F(SensorSettingsTest, SpecialSettingsOfferTheLinearScalesAndTheirTypeFollowsTheDistance)
{
    UseShippedCatalogue();
    std::unique_ptr<KavriSensor> probe = Build(23013);
    probe->SetSpecialSettings();
    EXPECT_TRUE(probe->HasResolutionSetting());
    EXPECT_EQ(probe->GetResolution(), 360);
    EXPECT_DOUBLE_EQ(probe->GetMacroManager().FindMacro(11)->GetParameter(0), 1.0);
    EXPECT_TRUE(probe->HasLinearScales());
    ASSERT_EQ(probe->GetLinearScales().size(), 6);
    EXPECT_EQ(probe->GetLinearScales()[4], KavriSensor::LinearScale(4, 0.175));
    EXPECT_EQ(probe->GetCurrentLinearScaleType(), 3);
    probe->SetRotationDistance(0.09);
    EXPECT_EQ(probe->GetCurrentLinearScaleType(), 2);
    // A distance of 0.1 reports type 5, the same answer the voltage sensor without scales gives
    // below.
    probe->SetRotationDistance(0.1);
    EXPECT_EQ(probe->GetCurrentLinearScaleType(), 5);

    std::unique_ptr<KavriSensor> voltage = Build(20100);
    voltage->SetSpecialSettings();
    EXPECT_FALSE(voltage->HasLinearScales());
    EXPECT_FALSE(voltage->HasResolutionSetting());
    EXPECT_EQ(voltage->GetCurrentLinearScaleType(), 5);
}

TEST_F(SensorSettingsTest, GainListsFollowTheInterfaceAndTheChannel)
{
    UseSettingsCatalogue();
    SettingsPortInterface trio(hardware, 10);
    trio.AddChannel(0);
    trio.AddChannel(1);
    KavriSensor* onTwo = Place(trio, 7002, 2);
    // Code 3 lies past the end of the gain list and is brought back to the last index: 0 for the
    // list {1} here, and 1 for {1, 10} on the analog channel below.
    onTwo->SetGainCode(3);
    onTwo->SetGainSettingsForSensor();
    EXPECT_EQ(onTwo->GetGainCode(), 0);
    EXPECT_EQ(onTwo->GetGainList(), QList<int>({1}));
    EXPECT_EQ(onTwo->GetMaxGain(), 1);

    KavriSensor* analog = Place(trio, 7002, 3, 2);
    analog->SetGainCode(3);
    analog->SetGainSettingsForSensor();
    EXPECT_EQ(analog->GetGainCode(), 1);
    EXPECT_EQ(analog->GetGainList(), QList<int>({1, 10}));

    // Sensor 7003 gets a fourth gain of 1000 on this interface type but three gains on type 5
    // further down, so the list depends on the interface as well as the sensor.
    SettingsPortInterface universal(hardware, 13);
    KavriSensor* vexoUniversal = Place(universal, 7003);
    vexoUniversal->SetGainSettingsForSensor();
    EXPECT_EQ(vexoUniversal->GetGainList(), QList<int>({1, 10, 100, 1000}));
    EXPECT_EQ(vexoUniversal->GetMaxGain(), 1000);

    SettingsPortInterface other(hardware, 5);
    KavriSensor* vexo = Place(other, 7003);
    vexo->SetGainSettingsForSensor();
    EXPECT_EQ(vexo->GetGainList(), QList<int>({1, 10, 100}));
    EXPECT_TRUE(vexo->HasGainSettings());
}

TEST_F(SensorSettingsTest, AnalogGainRewiresTheVoltageToTheRawReadingOfTheGain)
{
    UseSettingsCatalogue();
    std::unique_ptr<KavriSensor> sensor = Build(7003);
    KavriMacroManager& macros = sensor->GetMacroManager();
    // Codes 1 and 2 select the raw reading with the same ID; 0 and 3 select raw reading 0. Having
    // 0 come after 2 shows that the wiring also moves back.
    for (int code : {1, 2, 0, 3})
    {
        sensor->SetGainCode(code);
        EXPECT_TRUE(sensor->SetAnalogSensorGain(0, 0));
        const int raw = code == 1 || code == 2 ? code : 0;
        ASSERT_FALSE(macros.FindMacro(3)->Inputs().empty());
        EXPECT_EQ(macros.FindMacro(3)->Inputs()[0], macros.FindMacro(raw)) << code;
    }

    std::unique_ptr<KavriSensor> twoGain = Build(243);
    KavriMacroManager& twoMacros = twoGain->GetMacroManager();
    // Each voltage has its own pair of raw readings: macro 4 takes 0 or 1 by the first gain code,
    // macro 5 takes 2 or 3 by the second. Here code 1 moves the first voltage to raw 1 and leaves
    // the second on raw 2.
    twoGain->SetGainCode(1);
    EXPECT_TRUE(twoGain->SetAnalogSensorGain(0, 0));
    EXPECT_EQ(twoMacros.FindMacro(4)->Inputs()[0], twoMacros.FindMacro(1));
    EXPECT_EQ(twoMacros.FindMacro(5)->Inputs()[0], twoMacros.FindMacro(2));
    twoGain->SetGainCode(0);
    twoGain->SetSecondGainCode(1);
    twoGain->SetAnalogSensorGain(0, 0);
    EXPECT_EQ(twoMacros.FindMacro(4)->Inputs()[0], twoMacros.FindMacro(0));
    EXPECT_EQ(twoMacros.FindMacro(5)->Inputs()[0], twoMacros.FindMacro(3));
}

TEST_F(SensorSettingsTest, FactoryCalibrationsServeTheFactoryMacrosInOrder)
{
    UseSettingsCatalogue();
    std::unique_ptr<KavriSensor> sensor = Build(7002);
    KavriMacroManager& macros = sensor->GetMacroManager();
    EXPECT_EQ(sensor->GetNumFactoryCalibrations(), 2);
    const double values[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(sensor->ApplyFactoryCalibrations(0, values));
    EXPECT_DOUBLE_EQ(macros.FindMacro(1)->GetParameter(3), 1.0);

    // One set of four goes to macro 1, which gets 1 to 4. Macro 2 keeps its catalogue values, and
    // macro 3, a UserCal, is passed over.
    EXPECT_TRUE(sensor->ApplyFactoryCalibrations(1, values));
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(macros.FindMacro(1)->GetParameter(k), values[k]);
    EXPECT_DOUBLE_EQ(macros.FindMacro(2)->GetParameter(3), 1.0);
    EXPECT_DOUBLE_EQ(macros.FindMacro(3)->GetParameter(0), 0.0);

    // Three sets for two factory macros are refused, but the sets that fit are still applied:
    // macro 2 now starts with 5. Reading must stop after the second set, since the array ends
    // there.
    EXPECT_FALSE(sensor->ApplyFactoryCalibrations(3, values));
    EXPECT_DOUBLE_EQ(macros.FindMacro(2)->GetParameter(0), 5.0);
}

TEST_F(SensorSettingsTest, SignChangesOnlyTheMacrosThatMayChangeIt)
{
    UseSettingsCatalogue();
    std::unique_ptr<KavriSensor> sensor = Build(7002);
    EXPECT_TRUE(sensor->HasChangeSign());
    EXPECT_FALSE(sensor->GetChangeSign());
    // The call is made on the sensor as a whole but reaches macro 1 and not macro 2, which is of
    // the same type without CanChangeSign in the catalogue.
    sensor->SetChangeSign(true);
    EXPECT_TRUE(sensor->GetChangeSign());
    EXPECT_TRUE(sensor->GetMacroManager().FindMacro(1)->GetChangeSign());
    EXPECT_FALSE(sensor->GetMacroManager().FindMacro(2)->GetChangeSign());

    std::unique_ptr<KavriSensor> plain = Build(7005);
    EXPECT_FALSE(plain->HasChangeSign());
}

TEST_F(SensorSettingsTest, TimingConfigurationShowsTheKindsOfItsTypeAndHidesTheOthers)
{
    UseSettingsCatalogue();
    std::unique_ptr<KavriSensor> sensor = Build(7001);
    SettingsEventLog events(*hardware);
    // Type 32 wraps to type bit 1.
    sensor->SetUKTimingConfiguration(32, 1);
    // Speed is hidden because its timing mask 2 misses type bit 1. Accel has the matching mask but
    // stays internal, since the second argument 1 does not pick its kind. It was internal before,
    // so no event is raised for it.
    EXPECT_EQ(events.log, QStringList({"Added:0", "Removed:1"}));
    EXPECT_FALSE(sensor->FindMeasurement(0)->IsInternal());
    EXPECT_TRUE(sensor->FindMeasurement(0)->IsEnabled());
    EXPECT_TRUE(sensor->FindMeasurement(1)->IsInternal());
    EXPECT_FALSE(sensor->FindMeasurement(1)->IsEnabled());
    EXPECT_TRUE(sensor->FindMeasurement(2)->IsInternal());
    EXPECT_EQ(sensor->GetUKTimingConfigurationType(), 32);
    EXPECT_EQ(sensor->GetUKTimingConfigurationMeasMask(), 1);
}

TEST_F(SensorSettingsTest, CustomTimerMeasurementsAreNumberedAnnouncedKeptAndDeleted)
{
    UseShippedCatalogue();
    std::unique_ptr<KavriSensor> sensor = Build(21001);
    ASSERT_EQ(sensor->Measurements().size(), 3);
    SettingsEventLog events(*hardware);
    // The new ID is the measurement count plus one: three exist, so this one becomes 4, and the
    // empty name is filled in from the ID. The macro gets the same ID, which the lookups further
    // down rely on.
    KavriMeasurement* timer = sensor->CreateCustomTimerMeasurement("", true);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->GetName(), "Custom Timer #4");
    EXPECT_EQ(timer->GetMeasurementID(), 4);
    EXPECT_EQ(timer->GetUnitType(), ZData::UnitType::Seconds);
    EXPECT_EQ(timer->GetDefaultUnit(), ZData::UnitType::Seconds);
    EXPECT_EQ(timer->GetGenericMeasurementType(), ZData::GenericMeasurementType::Time);
    EXPECT_TRUE(timer->IsEnabled());
    EXPECT_EQ(timer->GetMacro()->GetKind(), KavriMacroKind::CustomTimer);
    EXPECT_EQ(sensor->GetMacroManager().FindMacro(4), timer->GetMacro());
    EXPECT_EQ(events.log, QStringList({"Begin", "Added:4", "End"}));
    EXPECT_EQ(sensor->CreateCustomTimerMeasurement("Gate gap", false)->GetName(), "Gate gap");

    events.log.clear();
    EXPECT_TRUE(sensor->RemoveCustomTimerMeasurement(timer, true));
    // Removing it again while it is already hidden succeeds without a second event, as the single
    // keep entry in the log below shows.
    EXPECT_TRUE(sensor->RemoveCustomTimerMeasurement(timer, true));
    EXPECT_TRUE(timer->IsInternal());
    EXPECT_TRUE(sensor->RestoreCustomTimerMeasurement(timer));
    EXPECT_FALSE(timer->IsInternal());
    // Without keeping, the measurement and its macro leave the sensor. From here on the test looks
    // up ID 4 and no longer touches the pointer.
    EXPECT_TRUE(sensor->RemoveCustomTimerMeasurement(timer, false));
    EXPECT_EQ(events.log, QStringList({"Removed:4:keep", "Restored:4", "Removed:4"}));
    EXPECT_EQ(sensor->FindMeasurement(4), nullptr);
    EXPECT_EQ(sensor->GetMacroManager().FindMacro(4), nullptr);
    EXPECT_NE(sensor->GetMacroManager().FindMacro(5), nullptr);

    // IDs 0, 1, 10 and 5 are taken: the count no longer names a free one.
    EXPECT_EQ(sensor->CreateCustomTimerMeasurement("", false)->GetName(), "Custom Timer #6");

    // Constructed with a pointer to the sensor but never added to its measurements, so removing
    // and restoring it are refused.
    KavriMeasurement stranger(9, sensor.get());
    EXPECT_FALSE(sensor->RemoveCustomTimerMeasurement(&stranger, false));
    EXPECT_FALSE(sensor->RestoreCustomTimerMeasurement(&stranger));
    EXPECT_FALSE(sensor->RemoveCustomTimerMeasurement(nullptr, true));
}

TEST_F(SensorSettingsTest, EnablingOneMeasurementRaisesTheEventOfItsNewState)
{
    UseSettingsCatalogue();
    struct Row
    {
        const char* name;
        bool stream;
        bool enabled;
        bool restore;
        bool startInternal;
        QStringList events;
    };
    // An event needs stream and enabled to agree: both on gives Restored or Added, both off gives
    // Removed. When they differ the two flags still change but nothing is raised. A restore is
    // announced even if the measurement was already shown, whereas a plain enable is announced
    // just when it was internal before.
    const Row rows[] = {
        {"restored", true, true, true, false, {"Restored:1"}},
        {"shown again", true, true, false, true, {"Added:1:keep"}},
        {"already shown", true, true, false, false, {}},
        {"hidden", false, false, false, false, {"Removed:1:keep"}},
        {"stream only", true, false, false, false, {}},
        {"enabled only", false, true, false, true, {}},
    };
    for (const Row& row : rows)
    {
        std::unique_ptr<KavriSensor> sensor = Build(7005);
        KavriMeasurement* m = sensor->FindMeasurement(1);
        m->SetInternal(row.startInternal);
        SettingsEventLog events(*hardware);
        sensor->ConfigureSensorMeasurmentEnabled(1, row.stream, row.enabled, row.restore, true);
        EXPECT_EQ(events.log, row.events) << row.name;
        EXPECT_EQ(m->IsInternal(), !row.enabled) << row.name;
        EXPECT_EQ(m->IsDataStreamEnabled(), row.stream) << row.name;
    }
}

TEST_F(SensorSettingsTest, ZeroingTakesTheCurrentReadingAsZeroAndWaitsForSlowSensors)
{
    UseSettingsCatalogue();
    struct Row
    {
        int sensorID;
        uint64_t waitedMs;
    };
    for (const Row& row : {Row{7005, 0}, Row{23012, 200}})
    {
        SettingsPortInterface iface{hardware};
        iface.rawValue = 7;
        KavriSensor* sensor = Place(iface, row.sensorID);
        const uint64_t before = clock.ticks;
        sensor->ZeroSensor();
        // Zeroing takes two readings of 7, and they must not stay behind as samples, which the
        // sample count of 0 checks.
        EXPECT_EQ(iface.reads, 2) << row.sensorID;
        EXPECT_EQ(clock.ticks - before, row.waitedMs) << row.sensorID;
        EXPECT_EQ(sensor->GetSampleCount(), 0);

        QByteArray record = Records16({9});
        sensor->ProcessData(reinterpret_cast<unsigned char*>(record.data()), record.size(), true);
        // The raw 9 less the zero taken at 7 gives 2; after unzeroing, the same record reads 9
        // again.
        EXPECT_DOUBLE_EQ(sensor->GetMacroManager().FindMacro(1)->GetValue(), 2.0) << row.sensorID;
        sensor->UnzeroSensor();
        sensor->ProcessData(reinterpret_cast<unsigned char*>(record.data()), record.size(), true);
        EXPECT_DOUBLE_EQ(sensor->GetMacroManager().FindMacro(1)->GetValue(), 9.0) << row.sensorID;
    }
}

TEST_F(SensorSettingsTest, MovingASensorCarriesItsProbeToTheNewChannel)
{
    UseSettingsCatalogue();
    SettingsPortInterface iface{hardware};
    KavriSensor* sensor = Place(iface, 7005);
    KavriInterfaceChannel* oldChannel = iface.GetChannels()[0];
    KavriInterfaceChannel* spare = iface.AddChannel(1);
    KavriInterfaceChannel* target = iface.AddChannel(2);
    // The probe is stored on the channel and not on the sensor, so a move has to copy it to the
    // target and clear it on the old channel.
    oldChannel->SetProbeDirect(21001, "Gate");

    Vorlan::InterfaceChannelCollection from{oldChannel};
    Vorlan::InterfaceChannelCollection tooMany{target, spare};
    // Both refusals, more targets than sources and a null target, must leave the sensor where it
    // was.
    EXPECT_FALSE(sensor->ReassignInputChannels(from, tooMany));
    Vorlan::InterfaceChannelCollection toNothing{nullptr};
    EXPECT_FALSE(sensor->ReassignInputChannels(from, toNothing));
    EXPECT_EQ(oldChannel->GetKavriSensor(), sensor);

    Vorlan::InterfaceChannelCollection to{target};
    EXPECT_TRUE(sensor->ReassignInputChannels(from, to));
    EXPECT_EQ(sensor->GetInputChannels(), Vorlan::InterfaceChannelCollection({target}));
    EXPECT_EQ(target->GetDigitalProbeID(), 21001);
    EXPECT_EQ(oldChannel->GetKavriSensor(), nullptr);
    EXPECT_EQ(oldChannel->GetDigitalProbeID(), 0);

    sensor->RemoveInputChannel(spare);
    EXPECT_EQ(target->GetKavriSensor(), sensor);
    sensor->RemoveInputChannel(target);
    // With its last channel gone the sensor has no owner, so the test takes it over here. Doing
    // this any earlier would have given it two owners.
    std::unique_ptr<KavriSensor> released(sensor);
    EXPECT_TRUE(sensor->GetInputChannels().isEmpty());
}

TEST_F(SensorSettingsTest, ChannelTextsJoinTheChannelsOrNameTheMeasurementsOwn)
{
    // Loaded first because the expected texts below are built from these strings; the placeholders
    // take the channel texts or, for an unconnected sensor, its number.
    ZHWResourceInfo::Instance()->ReadStringFile(
        QByteArray("[InterfaceStrings]\nNoChannelID=Not connected %1\nMultiChanJoin=%1 and %2\n"));
    UseSettingsCatalogue();
    SettingsPortInterface iface{hardware};
    KavriSensor* sensor = Place(iface, 7006);
    // The second argument says whether the tag counts as a title, which
    // IsUniqueChannelIDStringATitle gives back for a single channel. The joined text of two
    // channels is not a title, although P1 on its own is.
    iface.GetChannels()[0]->SetChannelIDTag("P1", true);
    EXPECT_EQ(sensor->GetUniqueChannelIDString(), "P1");
    EXPECT_TRUE(sensor->IsUniqueChannelIDStringATitle(nullptr));

    KavriInterfaceChannel* second = iface.AddChannel(1);
    second->SetChannelIDTag("P2", false);
    second->SetSensor(sensor);
    EXPECT_EQ(sensor->GetUniqueChannelIDString(), "P1 and P2");
    // Measurement 2 has Ordinal 2 in the catalogue, so it picks the second channel; measurement 1
    // picks the first.
    EXPECT_EQ(sensor->GetUniqueChannelIDString(sensor->FindMeasurement(2)), "P2");
    EXPECT_FALSE(sensor->IsUniqueChannelIDStringATitle(nullptr));
    EXPECT_TRUE(sensor->IsUniqueChannelIDStringATitle(sensor->FindMeasurement(1)));
    EXPECT_FALSE(sensor->IsUniqueChannelIDStringATitle(sensor->FindMeasurement(2)));

    EXPECT_EQ(sensor->GetSensorDisplayOrder(), -1);
    iface.keepsDisplayOrder = true;
    iface.GetChannels()[0]->SetSensorDisplayOrder(4);
    EXPECT_EQ(sensor->GetSensorDisplayOrder(), 4);

    // The first unconnected sensor takes number 1, so the one under test gets 2 in its text.
    hardware->AddUnconnectedSensor(Build(7006).release());
    KavriSensor* waiting = Build(7006).release();
    hardware->AddUnconnectedSensor(waiting);
    EXPECT_EQ(waiting->GetUniqueChannelIDString(), "Not connected 2");
    EXPECT_FALSE(waiting->IsUniqueChannelIDStringATitle(nullptr));
}

TEST_F(SensorSettingsTest, CapCoefficientsAreCheckedBeforeTheSerialIsWrittenAsText)
{
    UseShippedCatalogue();
    SettingsSpiInterface iface{hardware};
    KavriSensor* sensor = Build(236).release();
    iface.AddSensorOnNewChannel(sensor);

    // Starts on a failure code, so Success has to be written by the call.
    Vorlan::ODOCapCoeffErrorCode::Enum code = Vorlan::ODOCapCoeffErrorCode::NoInterfaceOrTransferFailed;
    QByteArray text = ValidCapCoefficients().toHex().toUpper() + "\n";
    ASSERT_EQ(text.size(), 43);
    EXPECT_TRUE(sensor->SetODOCapCoefficients(text, code));
    EXPECT_EQ(code, Vorlan::ODOCapCoeffErrorCode::Success);
    ASSERT_EQ(iface.writes.size(), 2);
    // A one-byte write comes first, then the coefficients with the packed serial and checksum
    // replaced by text: 16 bytes plus nine characters make 25. The text is year 26, C for the
    // third month and the serial padded to six digits.
    EXPECT_EQ(iface.writes[0], QByteArray("4"));
    ASSERT_EQ(iface.writes[1].size(), 25);
    EXPECT_EQ(iface.writes[1].left(16), ValidCapCoefficients().left(16));
    EXPECT_EQ(iface.writes[1].mid(16), QByteArray("26C012345"));
    EXPECT_EQ(iface.writtenChannels, QList<int>({0, 0}));

    // Cleared because the interface counts successes by the size of this list; now the first write
    // works and the second fails. The raw 21 bytes are passed this time, so both input forms are
    // covered.
    iface.writes.clear();
    iface.writesThatWork = 1;
    EXPECT_FALSE(sensor->SetODOCapCoefficients(ValidCapCoefficients(), code));
    EXPECT_EQ(code, Vorlan::ODOCapCoeffErrorCode::NoInterfaceOrTransferFailed);
}

TEST_F(SensorSettingsTest, CapCoefficientsRefuseWhatCannotBeSent)
{
    UseShippedCatalogue();
    using Code = Vorlan::ODOCapCoeffErrorCode;
    QByteArray badDigit = ValidCapCoefficients().toHex() + "\n";
    badDigit[5] = 'g';
    // Without the newline the same bad digit is not reported as a digit and comes back as a bad
    // checksum instead.
    QByteArray shortHex = ValidCapCoefficients().toHex();
    shortHex[5] = 'g';
    QByteArray badSum = ValidCapCoefficients();
    // One byte goes up by one while the checksum byte stays, so the total is 1 modulo 256 instead
    // of 0.
    badSum[3] = static_cast<char>(badSum[3] + 1);
    struct Row
    {
        const char* name;
        int sensorID;
        QByteArray input;
        Code::Enum code;
        const char* message;
    };
    // None of these sensors sits on an interface, so the other checks must come before the
    // interface is looked up, or the rows would report a missing interface. In the month row the
    // digits D and 01 give month 13 and year 1. In the serial row FFFFF is 1048575, which does not
    // fit six digits.
    const Row rows[] = {
        {"other sensor", 1131, ValidCapCoefficients(), Code::NotOpticalOxygenSensor,
         "Not an ODO-type sensor"},
        {"bad digit", 267, badDigit, Code::InvalidHexDigits, "Invalid hex digits found."},
        {"unchecked digits", 236, shortHex, Code::BadChecksum, "Invalid checksum"},
        {"20 bytes", 236, ValidCapCoefficients().left(20), Code::WrongDataLength,
         "Coefficient data must be 21 bytes: Attempted 20 bytes."},
        {"bad checksum", 236, badSum, Code::BadChecksum, "Invalid checksum in cap coefficients"},
        {"month 13", 236, CapCoefficients(0xD0, 0x10, 0, 0), Code::InvalidSerialNumberDate, "m=13, y=1"},
        {"seven-digit serial", 236, CapCoefficients(0x31, 0xAF, 0xFF, 0xFF), Code::InvalidSerialNumberDate,
         "Serial number"},
        {"no interface", 236, ValidCapCoefficients(), Code::NoInterfaceOrTransferFailed,
         "No interface found to set ODO cap coefficients."},
    };
    for (const Row& row : rows)
    {
        std::unique_ptr<KavriSensor> sensor = Build(row.sensorID);
        Code::Enum code = Code::Success;
        SettingsLogCapture log;
        EXPECT_FALSE(sensor->SetODOCapCoefficients(row.input, code)) << row.name;
        EXPECT_EQ(code, row.code) << row.name;
        EXPECT_TRUE(log.Joined().contains(row.message)) << row.name << ": " << log.Joined().toStdString();
    }
}

TEST_F(SensorSettingsTest, OxygenCommandsSendTheHeaderAndCopyTheReply)
{
    UseShippedCatalogue();
    SettingsSpiInterface iface{hardware};
    KavriSensor* sensor = Build(236).release();
    iface.AddSensorOnNewChannel(sensor);

    // A reply is read in two steps: a header with the data length and the command's low and high
    // bytes, then that many bytes. Three data bytes are read although the caller's buffer takes
    // two, so two are copied.
    iface.reads = {QByteArray("\x03\x05\x01", 3), QByteArray("\x0A\x0B\x0C", 3)};
    unsigned char reply[2] = {};
    int copied = -1;
    EXPECT_TRUE(sensor->ExecuteODOCmd(0x105, reply, 2, &copied));
    // The explicit sizes matter, as a zero byte would end the literal early. After 37 comes the
    // number of request bytes, then command 0x105 as 05 01, low byte first.
    EXPECT_EQ(iface.writes, QList<QByteArray>({QByteArray("\x37\x00\x05\x01", 4)}));
    EXPECT_EQ(copied, 2);
    EXPECT_EQ(reply[0], 0x0A);
    EXPECT_EQ(reply[1], 0x0B);

    iface.writes.clear();
    iface.reads = {QByteArray("\x00\x01\x00", 3)};
    unsigned char payload[2] = {9, 8};
    // With a null last argument the two payload bytes go out as a second write and the header
    // counts them. The reply has no data and carries code 1 instead of the command.
    EXPECT_TRUE(sensor->ExecuteODOCmd(0x105, payload, 2, nullptr));
    EXPECT_EQ(iface.writes,
              QList<QByteArray>({QByteArray("\x37\x02\x05\x01", 4), QByteArray("\x09\x08", 2)}));

    struct Row
    {
        const char* name;
        QByteArray header;
        int length;
        const char* message;
    };
    // The reply is refused on the length in its first header byte, 0x28 or 40, and the request on
    // the length the caller passes, 33.
    const Row rows[] = {
        {"foreign reply", QByteArray("\x00\x07\x00", 3), 2, "Invalid response code"},
        {"long reply", QByteArray("\x28\x05\x01", 3), 2, "Response data length is too large: 40"},
        {"long request", QByteArray("\x00\x01\x00", 3), 33, "Request data length is too large: 33"},
        {"silent sensor", QByteArray(), 2, "Failed to read response header"},
    };
    for (const Row& row : rows)
    {
        // A refused row can leave its header unread, which the next row would otherwise take as
        // its own reply.
        iface.reads.clear();
        if (!row.header.isEmpty())
            iface.reads.push_back(row.header);
        SettingsLogCapture log;
        unsigned char buffer[40] = {};
        EXPECT_FALSE(sensor->ExecuteODOCmd(0x105, buffer, row.length, &copied)) << row.name;
        EXPECT_TRUE(log.Joined().contains(row.message)) << row.name << ": " << log.Joined().toStdString();
    }
}

TEST_F(SensorSettingsTest, AdapterQuestionsLookAtTheSensorAndItsFirstChannel)
{
    UseShippedCatalogue();
    SettingsPortInterface iface{hardware};
    KavriSensor* adapter = Place(iface, 221);
    EXPECT_TRUE(adapter->IsAnalogAdapter());
    EXPECT_TRUE(adapter->IsUnconfiguredAdapter());
    std::unique_ptr<KavriSensor> loose = Build(221);
    // An analog adapter without a channel is not reported as unconfigured, while the digital one
    // at the end is, even though it has no channel either.
    EXPECT_FALSE(loose->IsUnconfiguredAdapter());

    KavriSensor* vexo = Place(iface, 20100, 1);
    // Sensor 20100 counts as an analog adapter through the channel it sits on; the same sensor
    // built loose does not.
    EXPECT_TRUE(vexo->IsAnalogAdapter());
    EXPECT_FALSE(Build(20100)->IsAnalogAdapter());
    EXPECT_FALSE(vexo->IsUnconfiguredAdapter());
    EXPECT_FALSE(vexo->IsVelkanExpansionPortSensor());
    std::unique_ptr<KavriSensor> digital = Build(1129);
    EXPECT_TRUE(digital->IsDigitalAdapter());
    EXPECT_TRUE(digital->IsUnconfiguredAdapter());
}
