/*
 * Checks how a digital adapter host turns raw adapter bytes into edge events and counter totals,
 * and how it manages channels, adapter modes, plug state and saved documents. A typical stream
 * test lists an adapter with AddAdapter, calls PreStartSampling, feeds hand-built records to
 * ProcessData, then inspects what the recording host captured. Tests that need answers from the
 * device beneath an adapter put it on a scripted carrier interface, which logs the modes it is
 * told and supplies input bits and calibration values. The fixture supplies the shared hardware
 * manager and a fresh host for each test, and several table-driven tests replace that host for
 * each row so that no channels or events carry over.
 */
#include "ChannelEventArgs.h"
#include "ErrorEventArgs.h"
#include "SensorTestSupport.h"
#include "VantixDigitalInterface.h"
#include <QDomDocument>

using namespace KavriSensorTest;

namespace
{
// Catalogue ids passed to Build. Both two-input adapters send the same seven-byte records.
constexpr int kTwoInput = 1128;
constexpr int kTimedTwoInput = 1129;
constexpr int kEventCounter = 21030;

// The adapter host with its events and counter deliveries kept for the test.
class RecordingAdapterHost : public VantixDigitalInterface
{
public:
    using VantixDigitalInterface::VantixDigitalInterface;
    struct Delivery
    {
        KavriSensor* counter;
        uint32_t count;
    };
    std::vector<DigitalEventRecord> events;
    std::vector<Delivery> deliveries;

protected:
    // Stores a copy and does not call the base, so an event goes no further than this list and
    // stays readable after ProcessData returns.
    void DeliverEvent(DigitalEventRecord& event) override { events.push_back(event); }
    void DeliverCount(KavriSensor* counter, uint32_t count) override
    {
        // Keeps the counter pointer with its total, so a test can check which sensor a delivery
        // was meant for as well as its value.
        deliveries.push_back({counter, count});
    }
};

// The real interface an adapter sits on: records the modes it is told and answers the input bits.
class AdapterCarrierInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    AdapterCarrierInterface(IInterfaceHardware* hardware) : ScriptedInterface(hardware, 5, &mUsb) {}
    // Logs each call instead of keeping just the last mode, so a test can also prove that the mode
    // was set exactly once. Returning true reports the mode as accepted.
    bool SetDigitalAdapterMode(KavriSensor*, int mode, int count) override
    {
        modes.push_back({mode, count});
        return true;
    }
    int GetValidityBits(KavriSensor*) override { return validityBits; }
    // The values are filled in even when the read reports failure, so a caller that ignores the
    // result would pick up a plausible number. A request for anything but one value is refused.
    bool ReadSensorFactoryCalData(int, int count, QVector<double>& values) override
    {
        values = calibration;
        return count == 1 && readsCalibration;
    }

    std::vector<std::pair<int, int>> modes;
    // Bit 0 stands for the adapter's first input and bit 1 for its second, so 2 means that only
    // the second input is connected.
    int validityBits = 0;
    bool readsCalibration = true;
    QVector<double> calibration;

private:
    KavriHardwareTest::FramedUsbDriver mUsb{0};
};

// Both handlers append to one list, with true for plugged and false for unplugged, so the relative
// order of the two kinds of event can be checked.
struct AdapterPlugLog : ZEventHandlerHost
{
    std::vector<std::pair<Vorlan::IInterfaceChannel*, bool>> plugs;
    void OnPlugged(Vorlan::IVorlan&, Vorlan::ChannelEventArgs& args)
    {
        plugs.push_back({args.GetChannel(), true});
    }
    void OnUnplugged(Vorlan::IVorlan&, Vorlan::ChannelEventArgs& args)
    {
        plugs.push_back({args.GetChannel(), false});
    }
};

// One record of a two-input adapter: time in 2 µs units, input bits, counts of inputs 2 and 1.
QByteArray TwoInputRecord(int32_t time, int bits, int countTwo = 0, int countOne = 0)
{
    // The time goes in low byte first. The cast to unsigned keeps the two's complement pattern of
    // negative times: -500000 is 0xFFF85EE0 and is stored as E0 5E F8 FF.
    QByteArray record;
    for (int i = 0; i < 4; ++i)
        record.append(static_cast<char>((static_cast<uint32_t>(time) >> (8 * i)) & 0xFF));
    record.append(static_cast<char>(bits));
    // Each count takes one byte, so only its low eight bits survive. Input 2 comes before input 1
    // here and in the parameter list, which is easy to swap by mistake in a call.
    record.append(static_cast<char>(countTwo));
    record.append(static_cast<char>(countOne));
    return record;
}

// An interface element naming channels up to the given index.
QDomElement InterfaceElementUpTo(QDomDocument& doc, int lastChannel)
{
    QDomElement element = doc.createElement("Interface");
    doc.appendChild(element);
    // One element with the highest index is enough, because the host creates the channels below it
    // too: index 3 gives four channels and index 4 gives five.
    QDomElement channel = doc.createElement("Channel");
    channel.setAttribute("Index", lastChannel);
    element.appendChild(channel);
    return element;
}

class DigitalAdapterHostTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the host is constructed on the hardware manager the
        // fixture provides.
        SensorFixture::SetUp();
        UseShippedCatalogue();
        host = std::make_unique<RecordingAdapterHost>(hardware);
    }
    void TearDown() override
    {
        // The host was given raw adapter pointers, so it goes before the adapters, and both go
        // before the fixture's own teardown. Leaving this to the destructor would reverse the
        // first two, since members are destroyed in the opposite order to their declaration.
        host.reset();
        adapters.clear();
        SensorFixture::TearDown();
    }
    // The fixture keeps ownership. The returned pointer stays valid as the vector grows, because
    // only the unique_ptr moves and not the sensor.
    KavriSensor* Adapter(int id)
    {
        adapters.push_back(Build(id));
        return adapters.back().get();
    }
    // A catalogue adapter on a carrier interface the manager owns.
    KavriSensor* CarriedAdapter(int id, AdapterCarrierInterface*& carrier)
    {
        carrier = new AdapterCarrierInterface(hardware);
        // Ownership leaves the test here: the sensor goes to the carrier's channel and the carrier
        // to the manager, so neither is added to the adapters list.
        KavriSensor* adapter = Build(id).release();
        carrier->AddSensorOnNewChannel(adapter);
        hardware->AddInterface(carrier);
        return adapter;
    }
    bool Feed(KavriSensor* adapter, const QByteArray& bytes)
    {
        return host->ProcessData(adapter, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                 bytes.size(), false);
    }

    std::unique_ptr<RecordingAdapterHost> host;
    std::vector<std::unique_ptr<KavriSensor>> adapters;
};
} // namespace

TEST_F(DigitalAdapterHostTest, TwoInputStreamsAreCutIntoWholeSevenByteRecords)
{
    struct Row
    {
        int length;
        size_t records;
    };
    const Row rows[] = {{0, 0}, {6, 0}, {7, 1}, {13, 1}, {14, 2}, {20, 2}};
    for (const Row& row : rows)
    {
        host = std::make_unique<RecordingAdapterHost>(hardware);
        KavriSensor* adapter = Adapter(kTwoInput);
        ASSERT_TRUE(host->AddAdapter(adapter, 1));
        ASSERT_TRUE(host->PreStartSampling());
        // The first record only sets the starting input state, with input 1 low, so that the first
        // streamed record already counts as an edge.
        ASSERT_TRUE(Feed(adapter, TwoInputRecord(0, 0)));
        // Every record flips input 1, so each whole record makes one event.
        QByteArray stream;
        // Builds at least the wanted length and then cuts it. For 13 bytes, two records make 14,
        // and the cut leaves one whole record and six spare bytes, which must give one event and
        // still count as success.
        for (int i = 0; stream.size() < row.length; ++i)
            stream += TwoInputRecord(i, (i + 1) & 1);
        stream.truncate(row.length);
        ASSERT_TRUE(Feed(adapter, stream));
        EXPECT_EQ(host->events.size(), row.records) << row.length << " bytes";
    }
}

TEST_F(DigitalAdapterHostTest, TwoInputEventsCarryTimeCountInputAndEdge)
{
    KavriSensor* adapter = Adapter(kTimedTwoInput);
    ASSERT_TRUE(host->AddAdapter(adapter, 1));
    ASSERT_TRUE(host->PreStartSampling());
    // The first record is the baseline and makes no event. The next raises input 1 at 1000000 * 2
    // µs = 2 s, the third raises input 2 at -1 s, and the last drops input 1 at the largest
    // positive time. Each changes one bit, so three events are expected.
    const QByteArray stream = TwoInputRecord(5, 0) + TwoInputRecord(1000000, 1, 0, 9) +
                              TwoInputRecord(-500000, 3, 4, 9) + TwoInputRecord(0x7FFFFFFF, 2, 4, 9);
    ASSERT_TRUE(Feed(adapter, stream));
    ASSERT_EQ(host->events.size(), 3u);
    const auto& channels = host->GetChannels();
    EXPECT_DOUBLE_EQ(host->events[0].time, 2.0);
    // An event carries the count of the input that changed: 9 for input 1 here, and 4 for input 2
    // in the next event, although that record holds both counts.
    EXPECT_EQ(host->events[0].value, 9);
    EXPECT_EQ(host->events[0].channel, channels[0]);
    EXPECT_EQ(host->events[0].kind, DigitalEventRecord::Unblocked);
    EXPECT_DOUBLE_EQ(host->events[1].time, -1.0);
    EXPECT_EQ(host->events[1].value, 4);
    EXPECT_EQ(host->events[1].channel, channels[1]);
    EXPECT_DOUBLE_EQ(host->events[2].time, 2147483647 / 500000.0);
    EXPECT_EQ(host->events[2].channel, channels[0]);
    EXPECT_EQ(host->events[2].kind, DigitalEventRecord::Blocked);

    // The same adapter and bytes are refused by a second host, because being listed belongs to a
    // host and not to the adapter.
    RecordingAdapterHost other{hardware};
    EXPECT_FALSE(other.ProcessData(adapter, reinterpret_cast<const unsigned char*>(stream.constData()),
                                   stream.size(), false))
        << "an adapter that is not listed";
}

TEST_F(DigitalAdapterHostTest, CountersAreDeliveredPerTheirPeriodAndAtLeastEveryRecord)
{
    struct Row
    {
        // The counter's sample period divided by the adapter's. With 3, counts are summed over
        // three records: 1+2+3 = 6, then 4+5+6 = 15. With 0.5, the counter asks for more than the
        // stream can give, so it gets one delivery per record, as with 1.
        double periodRatio;
        std::vector<uint32_t> deliveries;
    };
    // Six records with counts 1..6 on input 1.
    const Row rows[] = {{3.0, {6, 15}}, {1.0, {1, 2, 3, 4, 5, 6}}, {0.5, {1, 2, 3, 4, 5, 6}}};
    for (const Row& row : rows)
    {
        host = std::make_unique<RecordingAdapterHost>(hardware);
        KavriSensor* adapter = Adapter(kTwoInput);
        ASSERT_TRUE(host->AddAdapter(adapter, 1));
        KavriSensor* counter = Build(kEventCounter).release();
        ASSERT_TRUE(counter->IsDigitalCounter());
        // The counter must be on the channel, with its period set, before PreStartSampling, since
        // the run is prepared from what sits on the inputs.
        host->GetChannels()[0]->SetSensor(counter);
        counter->SetSamplePeriod(adapter->GetSamplePeriod(true) * row.periodRatio);
        ASSERT_TRUE(host->PreStartSampling());
        QByteArray stream;
        for (int i = 1; i <= 6; ++i)
            stream += TwoInputRecord(i, i & 1, 0, i);
        ASSERT_TRUE(Feed(adapter, stream));
        std::vector<uint32_t> counts;
        for (const auto& delivery : host->deliveries)
        {
            EXPECT_EQ(delivery.counter, counter);
            counts.push_back(delivery.count);
        }
        EXPECT_EQ(counts, row.deliveries) << "ratio " << row.periodRatio;
        EXPECT_TRUE(host->events.empty()) << "a counter input makes no edge events";
    }
}

TEST_F(DigitalAdapterHostTest, PhotogateRecordsSetBaseTimeAndReportOverflowOnce)
{
    KavriSensor* gate = Adapter(VantixDigitalInterface::kFourPortGate);
    ASSERT_TRUE(host->AddAdapter(gate, 0));
    ASSERT_TRUE(host->PreStartSampling());
    struct ErrorLog : ZEventHandlerHost
    {
        std::vector<int> codes;
        void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { codes.push_back(args.GetErrorCode()); }
    } errors;
    hardware->Error.AddDelegate(MakeDelegate(&errors, &ErrorLog::OnError));

    // State byte, then five entries: base time 2 units, input 1 blocked at 500 µs, three empty.
    QByteArray record(16, '\0');
    record[1] = 0x10;
    record[2] = 2;
    record[4] = static_cast<char>(0x02 | 0x01 | (1 << 2));
    // 500 is 0x01F4, stored low byte first as F4 01.
    record[5] = static_cast<char>(500 & 0xFF);
    record[6] = static_cast<char>(500 >> 8);
    ASSERT_TRUE(Feed(gate, record.left(15)));
    EXPECT_TRUE(host->events.empty()) << "less than one record is left alone";
    ASSERT_TRUE(Feed(gate, record));
    ASSERT_EQ(host->events.size(), 1u);
    // One base time unit is 65536 µs, so the event falls at 2 * 0.065536 + 0.0005 = 0.131572 s.
    // Input 1 is counted from zero here, hence the second channel.
    EXPECT_DOUBLE_EQ(host->events[0].time, 2 * 0.065536 + 0.0005);
    EXPECT_EQ(host->events[0].channel, host->GetChannels()[1]);
    EXPECT_EQ(host->events[0].kind, DigitalEventRecord::Blocked);

    QByteArray overflow(16, '\0');
    overflow[1] = 0x20;
    ASSERT_TRUE(Feed(gate, overflow));
    // Comparing the whole list fails on a missing error and on a repeated one, and also shows that
    // the ordinary record before it raised none.
    EXPECT_EQ(errors.codes, std::vector<int>{3});
}

TEST_F(DigitalAdapterHostTest, GlidegateRecordsAddRolloversToTheirTimes)
{
    KavriSensor* gate = Adapter(VantixDigitalInterface::kFourPortGateB);
    ASSERT_TRUE(host->AddAdapter(gate, 0));
    ASSERT_TRUE(host->PreStartSampling());
    // Three records of three bytes. The explicit length is needed because the data contains zero
    // bytes, which would otherwise end the string at once.
    const QByteArray stream("\x00\x00\x00"
                            "\x11\xE8\x03"
                            "\x00\x00\x00",
                            9);
    // Eight bytes hold two whole records and two spare bytes. Only the second record makes an
    // event.
    ASSERT_TRUE(Feed(gate, stream.left(8)));
    ASSERT_EQ(host->events.size(), 1u);
    // One tick is 3 µs and a rollover is 65536 ticks, or 0.196608 s. The bytes E8 03 are 1000
    // ticks, so the event falls at 0.199608 s.
    EXPECT_DOUBLE_EQ(host->events[0].time, 0.196608 + 1000 * 0.000003);
    EXPECT_EQ(host->events[0].kind, DigitalEventRecord::Blocked);
    // The last record is sent again in full, so this feed does not depend on the two bytes left
    // over before.
    ASSERT_TRUE(Feed(gate, stream.right(3)));
    ASSERT_EQ(host->events.size(), 2u);
    EXPECT_EQ(host->events[1].kind, DigitalEventRecord::Unblocked);
}

TEST_F(DigitalAdapterHostTest, FreeRecordsAreReusedOnlyByAdaptersWithTheSameInputs)
{
    KavriSensor* gate = Adapter(VantixDigitalInterface::kFourPortGate);
    ASSERT_TRUE(host->AddAdapter(gate, 2));
    // Removing an adapter frees its record but keeps its four channels, so the channel numbers of
    // other adapters would not shift.
    host->RemoveAdapter(gate);
    ASSERT_EQ(host->GetChannels().size(), 4u);

    KavriSensor* twoInput = Adapter(kTwoInput);
    ASSERT_TRUE(host->AddAdapter(twoInput, 1));
    // The free record has four inputs and does not fit a two-input adapter, so a new record with
    // channels 4 and 5 is appended.
    EXPECT_EQ(host->GetChannels().size(), 6u);
    EXPECT_EQ(host->GetInputChannel(twoInput, 0), host->GetChannels()[4]);

    KavriSensor* secondGate = Adapter(VantixDigitalInterface::kFourPortGate);
    const QString firstName = host->GetChannels()[0]->GetChannelName();
    ASSERT_TRUE(host->AddAdapter(secondGate, 3));
    // The second gate does fit the free record, so it takes channels 0 to 3 again and the total
    // stays at six.
    EXPECT_EQ(host->GetChannels().size(), 6u);
    EXPECT_EQ(host->GetInputChannel(secondGate, 0), host->GetChannels()[0]);
    EXPECT_EQ(host->GetAdapterIndex(secondGate), 0);
    EXPECT_EQ(host->CountAdapters(), 2);
    EXPECT_FALSE(host->AddAdapter(secondGate, 3)) << "an adapter is listed once";
}

TEST_F(DigitalAdapterHostTest, DocumentFormKeepsRecordsAndMissingSizesMeanTwoInputs)
{
    QDomDocument doc;
    QDomElement element = InterfaceElementUpTo(doc, 3);
    // A size of 0 is read as two inputs, so the two records cover channels 0-1 and 2-3.
    for (const char* size : {"0", "2"})
    {
        QDomElement adapter = doc.createElement("Adapter");
        adapter.setAttribute("Size", size);
        element.appendChild(adapter);
    }
    ASSERT_TRUE(host->Open(element));
    ASSERT_EQ(host->GetChannels().size(), 4u);
    int port = -1;
    // The port is counted within the adapter's own record: channel 3 less the start at 2 gives 1.
    // It is filled in even though no adapter has taken that record yet.
    host->GetAdapterAtChannel(3, port);
    EXPECT_EQ(port, 1) << "the second record starts at channel 2";

    KavriSensor* twoInput = Adapter(kTwoInput);
    ASSERT_TRUE(host->AddAdapter(twoInput, 1));
    EXPECT_EQ(host->GetChannels().size(), 4u) << "the restored two-input record is reused";

    QDomDocument saved;
    QDomElement out = saved.createElement("Interface");
    saved.appendChild(out);
    ASSERT_TRUE(host->Save(out));
    QDomElement first = out.firstChildElement("Adapter");
    EXPECT_EQ(first.attribute("EUID"), twoInput->GetEUID().ToString());
    EXPECT_EQ(first.attribute("Index"), "0");
    // The size that was read as 0 is written back as the real input count.
    EXPECT_EQ(first.attribute("Size"), "2");
    QDomElement second = first.nextSiblingElement("Adapter");
    // A record without an adapter is still saved, with its start index but no EUID, so the channel
    // layout survives a reload.
    EXPECT_FALSE(second.hasAttribute("EUID"));
    EXPECT_EQ(second.attribute("Index"), "2");
}

TEST_F(DigitalAdapterHostTest, DocumentWithoutAdaptersPairsItsChannels)
{
    QDomDocument doc;
    // Five channels and no adapter elements: the host pairs the channels from the start, so the
    // new adapter finds channels 0 and 1 free.
    QDomElement element = InterfaceElementUpTo(doc, 4);
    ASSERT_TRUE(host->Open(element));
    ASSERT_EQ(host->GetChannels().size(), 5u);
    KavriSensor* twoInput = Adapter(kTwoInput);
    ASSERT_TRUE(host->AddAdapter(twoInput, 1));
    EXPECT_EQ(host->GetInputChannel(twoInput, 1), host->GetChannels()[1]);
}

TEST_F(DigitalAdapterHostTest, PreparingARunSetsEachAdapterModeFromWhatSitsOnItsInputs)
{
    struct Row
    {
        int adapter;
        int firstInputSensor; // 0: none
        int fourthInputSensor;
        // The mode and count passed to SetDigitalAdapterMode. The count is 1 in the two-input rows
        // and 2 in the four-port rows.
        std::pair<int, int> mode;
        // For the four-port gate, a counter on the first input and a sensor on the fourth together
        // add 16 and 0x200 to the mode and lengthen the record from 16 to 17 bytes.
        int rawSampleSize; // the port is read in records of this size
    };
    const Row rows[] = {
        {kTimedTwoInput, 0, 0, {1, 1}, 7},
        {kTimedTwoInput, 21130, 0, {2, 1}, 7},
        {VantixDigitalInterface::kFourPortGate, 0, 0, {5 | 0x100, 2}, 16},
        {VantixDigitalInterface::kFourPortGate, kEventCounter, 21001, {5 | 16 | 0x100 | 0x200, 2}, 17},
        {VantixDigitalInterface::kFourPortGateB, 0, 21001, {1 | 4, 2}, 3}};
    for (const Row& row : rows)
    {
        host = std::make_unique<RecordingAdapterHost>(hardware);
        AdapterCarrierInterface* carrier = nullptr;
        KavriSensor* adapter = CarriedAdapter(row.adapter, carrier);
        ASSERT_TRUE(host->AddAdapter(adapter, 0));
        if (row.firstInputSensor != 0)
            host->GetChannels()[0]->SetSensor(Build(row.firstInputSensor).release());
        if (row.fourthInputSensor != 0)
            host->GetChannels()[3]->SetSensor(Build(row.fourthInputSensor).release());
        ASSERT_TRUE(host->PreStartSampling());
        ASSERT_EQ(carrier->modes.size(), 1u);
        EXPECT_EQ(carrier->modes.front(), row.mode) << row.adapter << "/" << row.firstInputSensor;
        EXPECT_EQ(adapter->GetRecordLength(), row.rawSampleSize)
            << row.adapter << "/" << row.firstInputSensor;
        // Destroys this row's host before the next one is built. Assignment alone would construct
        // the new host while the old one still existed.
        host.reset();
    }
}

TEST_F(DigitalAdapterHostTest, ConnectionPollFollowsTheAdapterInputBits)
{
    AdapterCarrierInterface* carrier = nullptr;
    KavriSensor* adapter = CarriedAdapter(kTwoInput, carrier);
    ASSERT_TRUE(host->AddAdapter(adapter, 0));
    AdapterPlugLog log;
    hardware->ChannelPlugged.AddDelegate(MakeDelegate(&log, &AdapterPlugLog::OnPlugged));
    hardware->ChannelUnplugged.AddDelegate(MakeDelegate(&log, &AdapterPlugLog::OnUnplugged));
    const auto& channels = host->GetChannels();

    carrier->validityBits = 2;
    host->PollForConnections();
    // The second poll sees unchanged bits, so only the change found by the first may be logged.
    host->PollForConnections();
    ASSERT_EQ(log.plugs.size(), 1u) << "a steady input raises nothing";
    EXPECT_EQ(log.plugs[0].first, channels[1]);
    EXPECT_TRUE(log.plugs[0].second);
    EXPECT_TRUE(host->IsConnectedToChannel(channels[1]));
    EXPECT_FALSE(host->IsConnectedToChannel(channels[0]));

    // Both bits change in one poll. Events follow channel order, so the plug on channel 0 comes
    // before the unplug on channel 1.
    carrier->validityBits = 1;
    host->PollForConnections();
    ASSERT_EQ(log.plugs.size(), 3u);
    EXPECT_EQ(log.plugs[1].first, channels[0]);
    EXPECT_TRUE(log.plugs[1].second);
    EXPECT_EQ(log.plugs[2].first, channels[1]);
    EXPECT_FALSE(log.plugs[2].second);
}

TEST_F(DigitalAdapterHostTest, GateSpacingIsTakenOnlyStrictlyInsideItsRange)
{
    AdapterCarrierInterface* carrier = nullptr;
    KavriSensor* gate = CarriedAdapter(VantixDigitalInterface::kFourPortGateB, carrier);
    ASSERT_TRUE(host->AddAdapter(gate, 0));
    struct Row
    {
        bool reads;
        QVector<double> values;
        bool taken;
    };
    // Both limits, 0.013 and 0.017, are themselves refused. The last row offers a value within the
    // range but fails the read, so the result of the read has to be honoured as well as the
    // number.
    const Row rows[] = {{true, {0.0149}, true},
                        {true, {0.013}, false},
                        {true, {0.017}, false},
                        {true, {}, false},
                        {false, {0.015}, false}};
    for (const Row& row : rows)
    {
        carrier->readsCalibration = row.reads;
        carrier->calibration = row.values;
        double spacing = -1.0;
        EXPECT_EQ(host->ReadGlidegateCal(gate, spacing), row.taken);
        // A refused reading must leave the caller's value at -1. The list is read only when the
        // row is taken, because one refused row has an empty list.
        EXPECT_EQ(spacing, row.taken ? row.values.front() : -1.0);
    }
    KavriSensor* stranger = Adapter(VantixDigitalInterface::kFourPortGate);
    double spacing = -1.0;
    EXPECT_FALSE(host->ReadGlidegateCal(stranger, spacing)) << "an adapter that is not listed";
}

// The host removes an adapter's timers through the manager that made it, not through whichever manager
// the program has registered.
TEST_F(DigitalAdapterHostTest, AnAdaptersTimersGoThroughTheHostsOwnManager)
{
    QDomDocument doc;
    // The adapter is stored as an unconnected sensor, and the interface's Adapter element refers
    // to it by the same EUID. Channel 0 already holds a timer for the removal to act on.
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<Hardware Version=\"1\"><UnconnectedSensor>"
        "<Sensor ID=\"266\" EUID=\"{aaaaaaaa-0000-0000-0000-000000000266}\"/></UnconnectedSensor>"
        "<Interface Type=\"1\"><Channel Index=\"0\"><Sensor ID=\"21001\"/></Channel>"
        "<Adapter EUID=\"{aaaaaaaa-0000-0000-0000-000000000266}\" Index=\"0\" Size=\"4\"/></Interface>"
        "</Hardware>")));
    QDomElement element = doc.documentElement();
    ASSERT_TRUE(hardware->Open(element));
    VantixDigitalInterface* managed = hardware->GetVantixDigitalInterface(false);
    ASSERT_NE(managed, nullptr);
    int port = -1;
    KavriSensor* adapter = managed->GetAdapterAtChannel(0, port);
    ASSERT_NE(adapter, nullptr);
    ASSERT_NE(managed->GetChannels()[0]->GetKavriSensor(), nullptr);

    // With no manager registered, a removal that relied on the global registration could not reach
    // the timer. The registration is restored straight after the call, so the rest of the test and
    // the teardown run as usual.
    Vorlan::RegisterHardware(nullptr);
    managed->RemoveTimersForDigitalAdapter(adapter);
    Vorlan::RegisterHardware(hardware);
    EXPECT_EQ(managed->GetChannels()[0]->GetKavriSensor(), nullptr);
}
