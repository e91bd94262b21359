/*
 * Checks how measurements hold, apply, store and save calibrations: polynomial offsets, two-point
 * lines, device-side commands and zero offsets. Sensors come from kCalCatalogue and are either
 * built alone or plugged into a CalMemoryInterface, whose byte array stands for the sensor's
 * memory and whose lists show which commands were sent. Calibration IDs 0 to 3 are the instrument
 * slots that live in that memory, while experiment calibrations have IDs from 4 up and are saved
 * in the document. Storing copies an experiment calibration into a slot and writes the block;
 * retrieving reads the block back into the slots.
 */
#include "DomUtils.h"
#include "KavriCalibrationBlock.h"
#include "KavriCalibrationData.h"
#include "KavriMacroSimpleCal.h"
#include "KavriPolynomialOffsetCalibrationData.h"
#include "SensorTestSupport.h"
#include <cstring>

using namespace KavriSensorTest;

namespace
{
// The one interface type listed in the catalogue's InterfaceGroups, which makes it able to store
// calibrations; type 5 is not listed there.
constexpr int kCalInterfaceType = 7;
constexpr int kOtherInterfaceType = 5;
// A unit value carries the catalogue's UnitGroup ID in its high byte and the Unit ID in its low
// byte: group 5, unit 1 is 0x501, and group 16, unit 0 is 0x1000. These constants must stay in
// step with the Units section below.
const auto kCm = static_cast<ZData::UnitType::Enum>(0x501);
const auto kM = static_cast<ZData::UnitType::Enum>(0x500);
const auto kDegC = static_cast<ZData::UnitType::Enum>(0x1000);
const auto kDegF = static_cast<ZData::UnitType::Enum>(0x1001);

// The tests depend on details here. Sensor 263 has both a polynomial and a two-point measurement,
// so both share one stored block. Sensor 5104 has one measurement for each combination of Type,
// CalFlags and UserCalType that the flags test lists. The Params "0,0,10,20" are the factory
// points (0, 0) and (10, 20).
const char* const kCalCatalogue = R"(<Datasheets><Sensors>
  <Sensor ID="5101" Tag="Poly" Name="Poly" DefaultRate="10Hz">
    <Measurement ID="1" Name="Value" Type="RawDigital" DataSize="1" Visible="1" UnitType="m"
                 UserCalType="Polynomial:2"/>
    <Measurement ID="2" Name="Temp" Type="RawDigital" DataSize="1" Visible="1" UnitType="m"/>
    <Measurement ID="3" Name="Level" Type="RawDigital" DataSize="1" Visible="1" OffsetZero="1"/>
  </Sensor>
  <Sensor ID="263" Tag="Held" Name="Held" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="1" Internal="1"/>
    <Measurement ID="1" Name="Value" Type="RawDigital" DataSize="1" Visible="1" UnitType="m"
                 UserCalType="Polynomial:0"/>
    <Measurement ID="4" Name="Line" Type="UserCal" Inputs="0" Params="0,0,10,20" Visible="1"/>
  </Sensor>
  <Sensor ID="5102" Tag="Ysi" Name="Ysi" DefaultRate="10Hz">
    <Measurement ID="1" Name="Oxygen" Type="RawDigital" DataSize="1" Visible="1" UserCalType="Ysi"/>
  </Sensor>
  <Sensor ID="5104" Tag="Kinds" Name="Kinds" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="1" Internal="1"/>
    <Measurement ID="1" Type="UserCal" Inputs="0" CalFlags="0,1,0,1"/>
    <Measurement ID="2" Type="UserCal" Inputs="0" CalFlags="0,1,0,0"/>
    <Measurement ID="3" Type="UserCal" Inputs="0" CalFlags="0,0,0,1"/>
    <Measurement ID="4" Type="UserCal" Inputs="0"/>
    <Measurement ID="5" Type="FactoryCal" Inputs="0" CalFlags="0,1,0,1"/>
    <Measurement ID="6" Type="RawDigital" DataSize="1" UserCalType="Constant"/>
    <Measurement ID="7" Type="RawDigital" DataSize="1" UserCalType="Polynomial:0"/>
    <Measurement ID="8" Type="RawDigital" DataSize="1" UserCalType="Polynomial"/>
  </Sensor>
  <Sensor ID="5103" Tag="Line" Name="Line" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="1" Internal="1"/>
    <Measurement ID="1" Name="Line" Type="UserCal" Inputs="0" Params="0,0,10,20" Visible="1"/>
  </Sensor>
</Sensors>
<Units>
  <UnitGroup ID="5" Default="m"><Unit ID="0" Tag="m" Scale="1" Offset="0"/>
    <Unit ID="1" Tag="cm" Scale="100" Offset="0"/></UnitGroup>
  <UnitGroup ID="16" Default="degC"><Unit ID="0" Tag="degC" Scale="1" Offset="0"/>
    <Unit ID="1" Tag="degF" Scale="1.8" Offset="32"/></UnitGroup>
</Units>
<InterfaceGroups><Group ID="1" InterfaceIDs="7"/></InterfaceGroups>
</Datasheets>)";

// The block gen_calibration_block.py packs with Python's struct: slot 1 with a 20-unit name cut to 16,
// slot 3 with eight coefficients, slots 0 and 2 empty, and the two-point trailer 1, 2, 11, 42.
const char* const kExpectedBlockHex =
    "c574e8010000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000105000503000000000000000000f83f00000000000000c0"
    "000000000000d03f00000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0069998d9b0100004100420043004400450046004700480049004a004b004c004d004e004f0050000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000010011008000000000000000000e03f000000000000f03f000000000000f83f0000000000000040"
    "000000000000044000000000000008400000000000000c40000000000000104000000000000000005a00e90072006f00"
    "000000000000000000000000000000000000000000000000000000000000f03f00000000000000400000000000002640"
    "0000000000004540";

// A device interface whose sensor memory is a byte array, recording the commands it is sent.
class CalMemoryInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    // The default type is the one that can store calibrations; pass another to see storing
    // refused.
    explicit CalMemoryInterface(IInterfaceHardware* hardware, int type = kCalInterfaceType)
        : ScriptedInterface(hardware, type)
    {
    }
    bool ReadRawUserCalDataFromSensor(int channel, int length, void* data) override
    {
        // Logged before the checks, so a failed read still shows up in the list.
        readChannels << channel;
        // A request longer than the memory fails without touching the caller's buffer, so a new
        // interface, whose memory is empty, fails any read of at least one byte.
        if (!readWorks || length > memory.size())
            return false;
        std::memcpy(data, memory.constData(), static_cast<size_t>(length));
        return true;
    }
    bool WriteRawUserCalDataToSensor(int channel, int length, const void* data) override
    {
        writtenChannels << channel;
        // A zero-length write is counted and leaves the memory as it was. Any other write replaces
        // the whole array, so its size afterwards is the length of the last such write.
        if (length == 0)
            ++emptyWrites;
        else
            memory = QByteArray(static_cast<const char*>(data), length);
        return true;
    }
    bool RemoveUserCalForChannel(int channel) override
    {
        // Only the request is logged; the memory keeps its bytes.
        removedChannels << channel;
        return true;
    }
    bool WriteSpiDataToSensor(int, int length, const void* data) override
    {
        spiWrites << QByteArray(static_cast<const char*>(data), length);
        return true;
    }

    // One array serves whichever channel is named; the channel numbers are merely recorded.
    QByteArray memory;
    bool readWorks = true;
    int emptyWrites = 0;
    QList<int> readChannels;
    QList<int> writtenChannels;
    QList<int> removedChannels;
    QList<QByteArray> spiWrites;
};

// Records the manager's polynomial-calibration events as (kind, first, second).
class CalEventLog : public ZEventHandlerHost
{
public:
    explicit CalEventLog(Vorlan::IVorlan& h)
    {
        // The events come from the manager, not from a measurement, so the log catches changes
        // made on any sensor plugged into it.
        h.PolynomialCalibrationChanged.AddDelegate(MakeDelegate(this, &CalEventLog::OnChanged));
    }
    void OnChanged(Vorlan::IVorlan&, Vorlan::PolynomialCalibrationChangedEventArgs& args)
    {
        events.append({args.GetChangeKind(), args.GetFirst(), args.GetSecond()});
    }
    QList<QList<int>> events;
};

class MeasurementCalibrationTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        // Done after the base SetUp, and before any test body calls Build or PlugCal.
        UseCatalogue(QByteArray(kCalCatalogue));
    }

    // A catalogue sensor on its own memory interface, both owned by the manager.
    KavriSensor* PlugCal(CalMemoryInterface*& iface, int sensorID, int type = kCalInterfaceType)
    {
        // Each call adds a further interface to the manager, so one test can plug in several
        // sensors with separate memories.
        iface = new CalMemoryInterface(hardware, type);
        KavriSensor* sensor = Build(sensorID).release();
        iface->AddSensorOnNewChannel(sensor);
        hardware->AddInterface(iface);
        return sensor;
    }

    static KavriPolynomialOffsetCalibrationData* Set(KavriMeasurement* m)
    {
        return m->GetPolynomialCalibration();
    }

    static KavriPolynomialOffsetCalibrationData::CalData Cal(const QString& name, QList<double> coefficients,
                                                             ZData::UnitType::Enum ind = kCm,
                                                             ZData::UnitType::Enum dep = kM)
    {
        // The creation time is fixed at the epoch in UTC, so the saved text is the same in any
        // time zone: 1970-01-01T00:00:00Z.
        return {name, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), ind, dep, coefficients};
    }
};
} // namespace

// Goes both ways: calibrations written through one sensor must give the expected bytes, and a
// second sensor given those bytes must report the same calibrations. Checking only the round trip
// would miss a layout mistake made equally in writing and reading.
TEST_F(MeasurementCalibrationTest, TheBlockInSensorMemoryMatchesPythonStructAndReadsBack)
{
    CalMemoryInterface* iface = nullptr;
    KavriSensor* sensor = PlugCal(iface, 263);
    KavriMeasurement* held = sensor->FindMeasurement(1);
    KavriMeasurement* line = sensor->FindMeasurement(4);
    const QDateTime created(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
    // The false leaves the new calibration unchosen, and -1 asks for an automatic ID, which is why
    // the returned IDs are used for storing below.
    const int first = held->AddExperimentCalibration("ABCDEFGHIJKLMNOPQRST", {1.5, -2.0, 0.25}, kCm, kM,
                                                     created, false, -1);
    const int second =
        held->AddExperimentCalibration(QString::fromUtf8("Z\u00e9ro"), {0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4},
                                       kDegC, kDegF, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), false, -1);
    // Slots 1 and 3 are filled and 0 and 2 left empty, so a slot written at the wrong place would
    // show in the bytes.
    ASSERT_TRUE(held->StoreInstrumentCalibration(first, 1));
    ASSERT_TRUE(held->StoreInstrumentCalibration(second, 3));
    // This sensor's two-point calibration is stored with the instrument slots.
    ASSERT_TRUE(line->SetCalibrationPoint1(1, 2));
    ASSERT_TRUE(line->SetCalibrationPoint2(11, 42));
    ASSERT_TRUE(line->StoreCalibration());
    // Compares the full memory, so padding and the bytes of empty slots count as much as the
    // values.
    EXPECT_EQ(iface->memory.toHex(), QByteArray(kExpectedBlockHex));
    EXPECT_EQ(iface->writtenChannels.last(), 0);

    CalMemoryInterface* other = nullptr;
    KavriSensor* copy = PlugCal(other, 263);
    // The bytes are placed before UpdateFactoryCalData, which is the call that reads them.
    other->memory = iface->memory;
    ASSERT_TRUE(other->UpdateFactoryCalData(0));
    KavriMeasurement* read = copy->FindMeasurement(1);
    QList<int> ids;
    read->EnumerateExperimentCalibrations(ids);
    // What comes from sensor memory lands in the instrument slots and never among the experiment
    // calibrations.
    EXPECT_TRUE(ids.isEmpty());
    QString name;
    ASSERT_TRUE(read->GetCalibrationName(1, name));
    // The 20 letters stored come back as 16, because the block has room for no more.
    EXPECT_EQ(name, "ABCDEFGHIJKLMNOP");
    QList<double> coefficients;
    ASSERT_TRUE(read->GetCalibrationCoefficients(3, coefficients));
    EXPECT_EQ(coefficients, (QList<double>{0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}));
    ZData::UnitType::Enum ind{}, dep{};
    ASSERT_TRUE(read->GetCalibrationUnits(1, ind, dep));
    EXPECT_EQ(ind, kCm);
    EXPECT_EQ(dep, kM);
    QDateTime when;
    ASSERT_TRUE(read->GetCalibrationCreationTime(1, when));
    EXPECT_EQ(when, created);
    // Slot 0 was never stored, so asking for its coefficients fails instead of giving an empty
    // list.
    EXPECT_FALSE(read->GetCalibrationCoefficients(0, coefficients));
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    copy->FindMeasurement(4)->GetCalibrationPoint1(x1, y1);
    copy->FindMeasurement(4)->GetCalibrationPoint2(x2, y2);
    // These differ from the catalogue's 0, 0, 10, 20, so they can only have come from the block.
    EXPECT_EQ((QList<double>{x1, y1, x2, y2}), (QList<double>{1, 2, 11, 42}));
}

// Memory that does not hold a usable block must not wipe or replace the slots already known. The
// result tells whether the read worked, not whether a block was found: a wrong magic number still
// gives true, and only the failed read gives false.
TEST_F(MeasurementCalibrationTest, ABlockThatIsNotOneLeavesTheStoredSlots)
{
    struct Row
    {
        const char* name;
        int patchOffset;
        QByteArray patch;
        bool readWorks;
        bool result;
    };
    const QByteArray valid = QByteArray::fromHex(kExpectedBlockHex);
    for (const Row& row :
         {Row{"another magic", 0, QByteArray::fromHex("c575"), true, true},
          Row{"a count above eight in every slot", 12, QByteArray::fromHex("0900"), true, true},
          Row{"a failed read", 0, {}, false, false}})
    {
        CalMemoryInterface* iface = nullptr;
        KavriMeasurement* m = PlugCal(iface, 5101)->FindMeasurement(1);
        // Slot 1 is also filled in the valid block, under another name, so accepting the block
        // would replace "kept".
        Set(m)->SetCalData(1, Cal("kept", {7}));
        iface->memory = valid;
        iface->readWorks = row.readWorks;
        // The count of slot 0 sits at offset 12 and the others follow at steps of kSlotSize.
        // Patching the four of them leaves no slot that could be accepted.
        if (row.patchOffset == 12)
            for (int slot = 0; slot < 4; ++slot)
                iface->memory.replace(row.patchOffset + slot * KavriCalibrationBlock::kSlotSize, 2,
                                      row.patch);
        else if (!row.patch.isEmpty())
            iface->memory.replace(row.patchOffset, row.patch.size(), row.patch);
        EXPECT_EQ(m->RetrieveInstrumentCalibrationsFromSensor(), row.result) << row.name;
        // ASSERT, because the next line dereferences the entry for slot 1.
        ASSERT_EQ(Set(m)->GetCalibrations().size(), 1u) << row.name;
        EXPECT_EQ(Set(m)->GetCalData(1)->Name, "kept") << row.name;
    }
}

// DoCal takes the value to correct and then the independent value, and subtracts a polynomial of
// the latter. Coefficients run from the constant term upwards.
TEST_F(MeasurementCalibrationTest, ThePolynomialOffsetIsSubtractedInTheCalibrationsUnits)
{
    KavriPolynomialOffsetCalibrationData set(nullptr);
    set.SetActiveCoefficients({1, 2}, 1.0, 1.0);
    // 10 - (1 + 2 × 3) = 3.
    EXPECT_DOUBLE_EQ(set.DoCal(10, 3), 3);
    set.SetActiveCoefficients({1, 2, 3, 4, 5, 6, 7, 8}, 1.0, 1.0);
    // At 1 each power is 1, so the polynomial is the sum of the coefficients, 1 + 2 + ... + 8 =
    // 36, and the result is -26.
    EXPECT_DOUBLE_EQ(set.DoCal(10, 1), 10 - 36);
    // Disabling bypasses the coefficients, so the value passes through unchanged.
    set.SetCoefficientsDisabled(true);
    EXPECT_DOUBLE_EQ(set.DoCal(10, 1), 10);

    // The calibration is in cm of a value in cm, both measurements in m: 0.10 m - (1 + 2 × 3) cm.
    std::unique_ptr<KavriSensor> sensor = Build(5101);
    KavriMeasurement* m = sensor->FindMeasurement(1);
    // Passing true chooses the calibration as it is added, with no separate
    // ChooseInstrumentCalibration call.
    const int id = m->AddExperimentCalibration("cm", {1, 2}, kCm, kCm, QDateTime(), true, -1);
    EXPECT_EQ(m->GetCurrentInstrumentCalibration(), id);
    // In cm the inputs are 10 and 3, so 10 - 7 = 3 cm, which comes back as 0.03 m. Without
    // conversion the result would be 0.10 - 1.06.
    EXPECT_DOUBLE_EQ(Set(m)->DoCal(0.10, 0.03), 0.03);

    // Units from another group: nothing applied, the ID still chosen.
    const int other = m->AddExperimentCalibration("degC", {1, 2}, kDegC, kCm, QDateTime(), false, -1);
    // False here means the units cannot be converted, not that the choice was refused: the current
    // ID has still moved. Callers must not read false as "nothing changed".
    EXPECT_FALSE(m->ChooseInstrumentCalibration(other));
    EXPECT_EQ(m->GetCurrentInstrumentCalibration(), other);
    EXPECT_DOUBLE_EQ(Set(m)->DoCal(0.10, 0.03), 0.10);
    // An ID that does not exist gives false as well.
    EXPECT_FALSE(m->ChooseInstrumentCalibration(99));
}

// A request of -1 takes the next free ID. A request for a free ID is honoured, and one already in
// use gets a new ID instead of replacing the entry.
TEST_F(MeasurementCalibrationTest, AutomaticIDsStartAtTenAndStepPastUsedOnes)
{
    KavriPolynomialOffsetCalibrationData set(nullptr);
    QList<int> ids;
    for (int requested : {-1, -1, 12, -1, 12})
        ids << set.AddCalData(Cal("c", {1}), requested);
    // Step by step: -1 gives 10, -1 gives 11, 12 is free and kept, -1 steps past it to 13, and the
    // second 12 is taken, so it gets 14.
    EXPECT_EQ(ids, (QList<int>{10, 11, 12, 13, 14}));
}

TEST_F(MeasurementCalibrationTest, TheDocumentKeepsExperimentCalibrationsInFullAndNeverTheSensorsSlots)
{
    std::unique_ptr<KavriSensor> sensor = Build(5101);
    KavriMeasurement* m = sensor->FindMeasurement(1);
    // IDs on both sides of the boundary: 2 is an instrument slot and must not be saved, while 4 is
    // the lowest experiment ID.
    Set(m)->SetCalData(2, Cal("slot", {5}));
    // Nine coefficients exceed the eight a sensor slot holds, showing that the document has no
    // such limit. The last has 15 decimals to show how far saving rounds.
    const QList<double> nine{1, 2, 3, 4, 5, 6, 7, 8, 0.123456789012345};
    Set(m)->SetCalData(4, Cal("four", nine));
    Set(m)->SetCalData(12, Cal("twelve", {1e-20, -2.5}, kCm, kCm));
    ASSERT_TRUE(m->ChooseInstrumentCalibration(12));
    m->DisableCalibrationCoefficients();

    QDomDocument doc;
    QDomElement element = doc.createElement("Measurement");
    doc.appendChild(element);
    ASSERT_TRUE(m->Save(element));
    QList<QStringList> saved;
    for (QDomElement c = element.firstChildElement("PolynomialCal"); !c.isNull();
         c = c.nextSiblingElement("PolynomialCal"))
    {
        // The attribute order is checked too, so reordering the writes in Save fails here even
        // though XML readers ignore order.
        EXPECT_EQ(DomUtils::AttributeOrder(c),
                  QStringList({"ID", "Name", "DateTime", "DepUnits", "IndUnits", "Coefficients"}));
        saved << QStringList{c.attribute("ID"), c.attribute("DateTime"), c.attribute("DepUnits"),
                             c.attribute("Coefficients")};
    }
    // Coefficients are written with 12 significant digits, so 0.123456789012345 becomes
    // 0.123456789012, while 1e-20 keeps its exponent. Units are saved in decimal: 0x500 is 1280
    // and 0x501 is 1281.
    EXPECT_EQ(saved,
              (QList<QStringList>{{"4", "1970-01-01T00:00:00Z", "1280", "1,2,3,4,5,6,7,8,0.123456789012"},
                                  {"12", "1970-01-01T00:00:00Z", "1281", "1e-20,-2.5"}}));
    EXPECT_EQ(element.attribute("ActivePolynomialCalID"), "12");
    // Set by DisableCalibrationCoefficients above; the chosen ID is saved next to it, so disabling
    // does not lose the choice.
    EXPECT_EQ(element.attribute("UseRawValues"), "TRUE");

    // A document that names an instrument slot does not overwrite what the sensor holds.
    QDomElement slot = doc.createElement("PolynomialCal");
    // ID 2 falls among the instrument slots. Save does not write such an entry, so it is added by
    // hand.
    slot.setAttribute("ID", "2");
    slot.setAttribute("Name", "from the document");
    slot.setAttribute("Coefficients", "9,");
    element.appendChild(slot);
    std::unique_ptr<KavriSensor> reopened = Build(5101);
    KavriMeasurement* r = reopened->FindMeasurement(1);
    // The slot is filled before Open, as if the sensor had been read first, so that an overwrite
    // would show.
    Set(r)->SetCalData(2, Cal("sensor", {5}));
    ASSERT_TRUE(r->Open(element));
    QList<int> ids;
    EXPECT_EQ(r->EnumerateExperimentCalibrations(ids), 2);
    EXPECT_EQ(ids, (QList<int>{4, 12}));
    QList<double> coefficients;
    ASSERT_TRUE(r->GetCalibrationCoefficients(4, coefficients));
    EXPECT_EQ(coefficients.size(), 9);
    EXPECT_EQ(Set(r)->GetCalData(2)->Name, "sensor");
    // Both the choice and the disabled state survive the round trip, along with the calibrations.
    EXPECT_EQ(r->GetCurrentInstrumentCalibration(), 12);
    EXPECT_TRUE(r->CalibrationCoefficientsDisabled());
}

// Successful calls each raise one event and refused calls raise none, so the list at the end also
// proves the refusals were silent.
TEST_F(MeasurementCalibrationTest, CalibrationChangesAreAnnouncedWithTheirIDs)
{
    CalMemoryInterface* iface = nullptr;
    KavriMeasurement* m = PlugCal(iface, 5101)->FindMeasurement(1);
    CalEventLog log(*hardware);
    // The last argument asks for ID 20, which is free, so the ID is known in advance for the
    // expected events.
    const int id = m->AddExperimentCalibration("a", {1}, kCm, kM, QDateTime(), false, 20);
    EXPECT_TRUE(m->RenameInstrumentCalibration(id, "b"));
    EXPECT_FALSE(m->RenameInstrumentCalibration(7, "b"));
    EXPECT_TRUE(m->ChooseInstrumentCalibration(id));
    // Instrument slots cannot be deleted this way, whereas deleting an unknown experiment ID, as
    // with 40, succeeds and is announced.
    EXPECT_FALSE(m->DeleteInstrumentCalibration(3));
    EXPECT_TRUE(m->DeleteInstrumentCalibration(40));
    // Three refusals: the source is itself a slot, the target 4 lies beyond slots 0 to 3, and the
    // source 21 does not exist.
    EXPECT_FALSE(m->StoreInstrumentCalibration(2, 1));
    EXPECT_FALSE(m->StoreInstrumentCalibration(id, 4));
    EXPECT_FALSE(m->StoreInstrumentCalibration(21, 1));
    EXPECT_TRUE(m->StoreInstrumentCalibration(id, 2));
    // A source of -1 empties the slot.
    EXPECT_TRUE(m->StoreInstrumentCalibration(-1, 2));
    EXPECT_TRUE(m->DeleteInstrumentCalibration(id));
    // The first number is the kind: 0 added, 1 deleted, 2 renamed, 3 chosen, 5 stored. For a store
    // the other two are the source ID and the slot, so emptying slot 2 shows as 5, -1, 2.
    EXPECT_EQ(log.events,
              (QList<QList<int>>{
                  {0, 20, 0}, {2, 20, 20}, {3, 20, 0}, {1, 40, 40}, {5, 20, 2}, {5, -1, 2}, {1, 20, 20}}));
    EXPECT_TRUE(Set(m)->GetCalibrations().empty());
    // Emptying a slot leaves a full-size block in memory, not a shorter one.
    EXPECT_EQ(iface->memory.size(), KavriCalibrationBlock::kSize);

    // The format is static and shared by all measurements, so it is reset below. The checks in
    // between are EXPECTs, which let the reset run even when one fails.
    KavriMeasurement::SetEmptyCalibrationNameFormat("Slot %1");
    QString name;
    // An empty slot still has a name, made from the format and its number; ID 7 is neither a slot
    // nor an existing calibration, so it has none.
    EXPECT_TRUE(m->GetCalibrationName(2, name));
    EXPECT_EQ(name, "Slot 2");
    EXPECT_FALSE(m->GetCalibrationName(7, name));
    KavriMeasurement::SetEmptyCalibrationNameFormat(QString());
    QList<int> instrumentIDs;
    // The four slots are listed whether or not they hold anything.
    EXPECT_EQ(m->EnumerateInstrumentCalibrations(instrumentIDs), 4);
    EXPECT_EQ(instrumentIDs, (QList<int>{0, 1, 2, 3}));
}

// Two points with the same measured value would need a division by zero to find the slope, so a
// point matching the other's x is refused.
TEST_F(MeasurementCalibrationTest, ATwoPointCalibrationRefusesPointsThatDefineNoLine)
{
    CalMemoryInterface* iface = nullptr;
    KavriSensor* sensor = PlugCal(iface, 5103);
    KavriMeasurement* m = sensor->FindMeasurement(1);
    EXPECT_TRUE(sensor->SupportsCalibration());
    EXPECT_EQ(m->GetSupportedCalibrationFlags(), 1);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(m->GetStandardCalibrationPoints(x1, y1, x2, y2));
    EXPECT_EQ((QList<double>{x1, y1, x2, y2}), (QList<double>{0, 0, 10, 20}));

    // Point 2 is still at the factory x of 10, so 10 collides.
    EXPECT_FALSE(m->SetCalibrationPoint1(10, 5));
    // Point 1 is still at x = 0, which also shows that the refused call before left it alone.
    EXPECT_FALSE(m->SetCalibrationPoint2(0, 5));
    EXPECT_TRUE(m->SetCalibrationPoint1(2, 5));
    EXPECT_TRUE(m->SetCalibrationPoint2(4, 9));
    m->GetCalibrationPoint2(x2, y2);
    EXPECT_EQ((QList<double>{x2, y2}), (QList<double>{4, 9}));

    EXPECT_TRUE(m->CanStoreCalibration());
    EXPECT_TRUE(m->StoreCalibration());
    // For this sensor, storing sends a zero-length write. On sensor 263 the same call writes the
    // full block with the two points in its trailer.
    EXPECT_EQ(iface->emptyWrites, 1);
    EXPECT_TRUE(m->RestoreFactoryDefault());
    // Restoring asks the interface to remove the calibration of channel 0, in addition to
    // resetting the points here.
    EXPECT_EQ(iface->removedChannels, QList<int>{0});
    m->GetCalibrationPoint1(x1, y1);
    m->GetCalibrationPoint2(x2, y2);
    EXPECT_EQ((QList<double>{x1, y1, x2, y2}), (QList<double>{0, 0, 10, 20}));

    // An interface outside the calibration group stores nothing.
    CalMemoryInterface* plain = nullptr;
    KavriMeasurement* elsewhere = PlugCal(plain, 5103, kOtherInterfaceType)->FindMeasurement(1);
    EXPECT_FALSE(elsewhere->CanStoreCalibration());
    EXPECT_FALSE(elsewhere->StoreCalibration());
    // Deleting succeeds although the interface cannot store, but no removal command is sent.
    EXPECT_TRUE(elsewhere->DeleteCalibration());
    EXPECT_TRUE(plain->removedChannels.isEmpty());
}

// Instead of keeping the points, this kind tells the device which reference it is at. The point
// number and the calibrated value select the byte; the measured value is 3 in each row.
TEST_F(MeasurementCalibrationTest, TheDeviceSideCalibrationSendsOneCommandBytePerReference)
{
    struct Row
    {
        int point;
        double calibrated;
        bool result;
        const char* sent;
    };
    // Point 1 accepts the references 0 and 100, and point 2 accepts 100 alone. Other values return
    // false and send nothing.
    for (const Row& row : {Row{1, 50, false, ""}, Row{1, 0, true, "31"}, Row{1, 100, true, "30"},
                           Row{2, 100, true, "32"}, Row{2, 0, false, ""}})
    {
        CalMemoryInterface* iface = nullptr;
        KavriMeasurement* m = PlugCal(iface, 5102)->FindMeasurement(1);
        EXPECT_EQ(m->GetSupportedCalibrationFlags(), 128);
        const bool result = row.point == 1 ? m->SetCalibrationPoint1(3, row.calibrated)
                                           : m->SetCalibrationPoint2(3, row.calibrated);
        EXPECT_EQ(result, row.result) << row.point << " " << row.calibrated;
        // Joining the writes catches extra commands as well as wrong ones, and gives an empty
        // string when nothing was sent.
        EXPECT_EQ(iface->spiWrites.join().toHex(), QByteArray(row.sent))
            << row.point << " " << row.calibrated;
    }
}

TEST_F(MeasurementCalibrationTest, TheOffsetZeroValueSetsTheZeroCalibrationBackToScaleOne)
{
    std::unique_ptr<KavriSensor> sensor = Build(5101);
    KavriMeasurement* level = sensor->FindMeasurement(3);
    // Starts from a scale other than 1, so that the reset of the scale can be seen.
    level->GetMacro()->GetZeroCalibration()->SetCal(2.0, 1.0);
    EXPECT_DOUBLE_EQ(level->GetOffsetZeroValue(), 1.0);
    // Sets the offset to -0.5 and puts the scale back to 1, dropping the earlier 2.
    level->SetOffsetZeroValue(-0.5);
    EXPECT_DOUBLE_EQ(level->GetMacro()->GetZeroCalibration()->GetScale(), 1.0);
    EXPECT_DOUBLE_EQ(level->GetOffsetZeroValue(), -0.5);
    KavriMeasurement* value = sensor->FindMeasurement(1);
    // Measurement 1 has no OffsetZero attribute, so the value is ignored and reads back as 0.
    value->SetOffsetZeroValue(3.0);
    EXPECT_DOUBLE_EQ(value->GetOffsetZeroValue(), 0.0);
}

// For UserCal measurements, CalFlags changes the preferred type but not the supported flags:
// "0,1,0,1" gives 1, "0,1,0,0" gives 2, "0,0,0,1" gives 3 and no attribute gives 0. A FactoryCal
// with the same "0,1,0,1" still prefers 0.
TEST_F(MeasurementCalibrationTest, EachKindOffersItsCalibrationFlagsAndPreferredType)
{
    struct Row
    {
        int sensorID;
        int measurementID;
        int flags;
        int preferred;
    };
    // Measurements 7 and 8 differ only in the number after "Polynomial": with it the flags are 48,
    // without it 0.
    for (const Row& row :
         {Row{5104, 1, 1, 1}, Row{5104, 2, 1, 2}, Row{5104, 3, 1, 3}, Row{5104, 4, 1, 0}, Row{5104, 5, 8, 0},
          Row{5104, 6, 256, 0}, Row{5104, 7, 48, 0}, Row{5104, 8, 0, 0}, Row{5102, 1, 128, 3}})
    {
        std::unique_ptr<KavriSensor> sensor = Build(row.sensorID);
        KavriMeasurement* m = sensor->FindMeasurement(row.measurementID);
        EXPECT_EQ(m->GetSupportedCalibrationFlags(), row.flags) << row.sensorID << "/" << row.measurementID;
        EXPECT_EQ(m->GetPreferredCalibrationType(), row.preferred)
            << row.sensorID << "/" << row.measurementID;
        // These two answers are for the sensor as a whole, so they hold even in the row of
        // measurement 8, which offers no flags itself.
        EXPECT_TRUE(sensor->SupportsCalibration());
        EXPECT_EQ(sensor->SupportsPolynomialCalibration(), row.sensorID == 5104);
    }
}

TEST_F(MeasurementCalibrationTest, ACustomCalibrationUnitNamesTheMeasurementsUnit)
{
    std::unique_ptr<KavriSensor> sensor = Build(5103);
    KavriMeasurement* m = sensor->FindMeasurement(1);
    // A static setting, reset further down so that later tests do not see it. It is the name used
    // when the measurement has no unit, as here, where the catalogue gives no UnitType.
    KavriMeasurement::SetDefaultUnitsName("units");
    EXPECT_EQ(m->GetMeasurementUnitName(true), "units");
    // Naming a custom unit changes the current and the default unit type together.
    m->SetCustomCalibrationUnit("drops");
    EXPECT_EQ(m->GetUnitType(), KavriMeasurement::kCustomUnitType);
    EXPECT_EQ(m->GetDefaultUnit(), KavriMeasurement::kCustomUnitType);
    EXPECT_EQ(m->GetMeasurementUnitName(false), "drops");
    // Setting the type to None drops the custom name, so the default name shows again.
    m->SetCalibrationUnitType(ZData::UnitType::None);
    EXPECT_EQ(m->GetMeasurementUnitName(false), "units");
    KavriMeasurement::SetDefaultUnitsName(QString());
    // The text given with the Custom type is returned as the type name.
    m->SetGenericMeasurementType(ZData::GenericMeasurementType::Custom, "Drip rate");
    EXPECT_EQ(m->GetMeasurementTypeName(), "Drip rate");
}
