/*
 * Exercises custom timers on digital ports: saving and reopening them, their validity events, the
 * routing of digital event records, and the counting of photogates. Each test takes the digital
 * interface from the manager in SetUp, attaches scripted interfaces with chosen channel IDs
 * through AddPorts, and then drives the digital interface directly. Tests pick a port by its
 * position, while saved documents name it by channel ID, so the two numbers must be kept apart.
 * The cached digital pointer lasts only until the manager's digital interface is deleted, after
 * which it has to be fetched again.
 */
#include "KavriMeasurementMacro.h"
#include "DigitalEventDetector.h"
#include "ICustomTimer.h"
#include "KavriDigitalInterface.h"
#include "KavriMeasurementMacro.h"
#include "MeasurementEventArgs.h"
#include "SensorTestSupport.h"
#include "VantixDigitalInterface.h"
#include <QDomDocument>

using namespace KavriSensorTest;

namespace
{
// A connected interface whose digital channels carry the IDs a test names.
class TimerPortsInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    // mUsb is a member and is constructed after the base, so the base constructor gets the address
    // of an object that does not live yet and must do no more than keep it. A null driver makes
    // the interface count as disconnected.
    TimerPortsInterface(IInterfaceHardware* hardware, std::initializer_list<int> ids, bool connected)
        : ScriptedInterface(hardware, 5, connected ? &mUsb : nullptr)
    {
        for (int id : ids)
        {
            auto* channel = new KavriInterfaceChannel(this);
            channel->SetChannelID(id);
            channel->SetChannelType(Vorlan::ChannelType::VexoDigital);
            AppendChannel(channel);
        }
    }
    // The index is the position in the list of IDs, not the channel ID: with IDs {1, 2}, Port(0)
    // is the channel with ID 1. The index is not checked against the number of channels.
    KavriInterfaceChannel* Port(int index) const { return GetChannels()[index]; }

private:
    KavriHardwareTest::FramedUsbDriver mUsb{0};
};

class ValidityLog : public ZEventHandlerHost
{
public:
    // Subscribes on construction, so events raised before the log exists are not in it.
    explicit ValidityLog(Vorlan::IVorlan& h)
    {
        h.MeasurementValid.AddDelegate(MakeDelegate(this, &ValidityLog::OnValid));
        h.MeasurementInvalid.AddDelegate(MakeDelegate(this, &ValidityLog::OnInvalid));
    }
    void OnValid(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs& args)
    {
        valid.append(args.GetMeasurement());
    }
    void OnInvalid(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs& args)
    {
        invalid.append(args.GetMeasurement());
    }

    // Repeats are kept, which lets the length of each list serve as the number of events raised.
    QVector<Vorlan::IMeasurement*> valid;
    QVector<Vorlan::IMeasurement*> invalid;
};

class DigitalInterfaceTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
        digital = hardware->GetKavriDigitalInterface();
    }
    TimerPortsInterface* AddPorts(std::initializer_list<int> ids, bool connected = true)
    {
        auto* iface = new TimerPortsInterface(hardware, ids, connected);
        hardware->AddInterface(iface);
        return iface;
    }
    // Reads a timer back through GetEvent as comparable pairs in stored order. The kind becomes an
    // int so that it can be held against the number in a document, such as 1 for Blocked.
    static QList<QPair<Vorlan::IInterfaceChannel*, int>> EventsOf(Vorlan::ICustomTimer* timer)
    {
        QList<QPair<Vorlan::IInterfaceChannel*, int>> out;
        for (int i = 0; i < timer->GetNumEvents(); ++i)
        {
            // A failed GetEvent does not end the loop, so both values are initialised to keep the
            // appended pair defined.
            Vorlan::IInterfaceChannel* channel = nullptr;
            Vorlan::DigitalTimer::EventType kind{};
            EXPECT_TRUE(timer->GetEvent(i, channel, kind));
            out.append({channel, static_cast<int>(kind)});
        }
        return out;
    }

    KavriDigitalInterface* digital = nullptr;
};
} // namespace

TEST_F(DigitalInterfaceTest, ACustomTimerOnChannelIDs1And2SavesAndReopensWithBothEventsAndKinds)
{
    // IDs 1 and 2 sit at positions 0 and 1, so the Index checks below can tell a saved channel ID
    // from a saved position.
    TimerPortsInterface* iface = AddPorts({1, 2});
    Vorlan::ICustomTimer* timer = digital->CreateCustomTimer("Gate pair");
    ASSERT_NE(timer, nullptr);
    timer->AppendEvent(iface->Port(0), Vorlan::DigitalTimer::Blocked);
    timer->AppendEvent(iface->Port(1), Vorlan::DigitalTimer::Unblocked);

    QDomDocument document;
    QDomElement element = document.createElement("Interface");
    document.appendChild(element);
    // False goes together with a complete document here: both Event elements checked next have
    // been written.
    EXPECT_FALSE(digital->Save(element));
    const QDomNodeList events = element.elementsByTagName("Event");
    ASSERT_EQ(events.count(), 2);
    EXPECT_EQ(events.at(0).toElement().attribute("EventType"), "1");
    EXPECT_EQ(events.at(0).toElement().attribute("Index"), "1");
    EXPECT_EQ(events.at(1).toElement().attribute("EventType"), "2");
    EXPECT_EQ(events.at(1).toElement().attribute("Index"), "2");

    // This takes the timers along, so timer is not used again and digital is stale until the fetch
    // two lines down.
    hardware->DeleteKavriDigitalInterface();
    EXPECT_FALSE(iface->Port(0)->HasCustomTimers()) << "a deleted timer leaves no port pointing at it";
    digital = hardware->GetKavriDigitalInterface();
    // Events find their ports by channel ID, so the interface with IDs 1 and 2 must still be
    // attached when the element is read back.
    EXPECT_TRUE(digital->Open(element));
    const QVector<Vorlan::ICustomTimer*> timers = digital->GetCustomTimers();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0]->GetMeasurement()->GetName(), "Gate pair");
    using Event = QPair<Vorlan::IInterfaceChannel*, int>;
    // The link is rebuilt in both directions: the timer lists its two ports in order, and each
    // port lists the timer.
    EXPECT_EQ(EventsOf(timers[0]), (QList<Event>{{iface->Port(0), 1}, {iface->Port(1), 2}}));
    EXPECT_EQ(iface->Port(0)->GetCustomerTimers(), QVector<Vorlan::ICustomTimer*>{timers[0]});
    EXPECT_EQ(iface->Port(1)->GetCustomerTimers(), QVector<Vorlan::ICustomTimer*>{timers[0]});
}

TEST_F(DigitalInterfaceTest, AnEventOnAMissingChannelIsDroppedAndOpenAnswersFalse)
{
    TimerPortsInterface* iface = AddPorts({1});
    QDomDocument document;
    // One event fits, one names channel 9, which does not exist, and one has kind 7 on an existing
    // channel. Only the first survives, leaving the single pair of Port(0) and kind 1.
    ASSERT_TRUE(
        document.setContent(QString("<Interface Type=\"15\"><Channel Index=\"0\">"
                                    "<Sensor ID=\"21000\" Name=\"Timers\" EUID=\"\"/>"
                                    "<Measurement ID=\"1\" Name=\"T\"><EventList>"
                                    "<Event EventType=\"1\" Index=\"1\"/><Event EventType=\"1\" Index=\"9\"/>"
                                    "<Event EventType=\"7\" Index=\"1\"/>"
                                    "</EventList></Measurement></Channel></Interface>")));
    QDomElement element = document.documentElement();
    // Dropped events turn the answer to false but do not undo what was read, so a false result
    // still leaves a usable timer.
    EXPECT_FALSE(digital->Open(element));
    const QVector<Vorlan::ICustomTimer*> timers = digital->GetCustomTimers();
    ASSERT_EQ(timers.size(), 1) << "the timer stays";
    using Event = QPair<Vorlan::IInterfaceChannel*, int>;
    EXPECT_EQ(EventsOf(timers[0]), (QList<Event>{{iface->Port(0), 1}}));
}

TEST_F(DigitalInterfaceTest, EveryValidityUpdateRaisesOneEventPerTimer)
{
    TimerPortsInterface* connected = AddPorts({1, 2});
    TimerPortsInterface* disconnected = AddPorts({3}, false);
    // With plug detection on and nothing detected, this port counts as empty. Together with the
    // port on the driverless interface it gives two invalid timers against one valid one.
    connected->Port(1)->SetPlugDetect(true);
    Vorlan::ICustomTimer* plain = digital->CreateCustomTimer("");
    Vorlan::ICustomTimer* unplugged = digital->CreateCustomTimer("");
    Vorlan::ICustomTimer* offline = digital->CreateCustomTimer("");
    plain->AppendEvent(connected->Port(0), Vorlan::DigitalTimer::Blocked);
    unplugged->AppendEvent(connected->Port(1), Vorlan::DigitalTimer::Blocked);
    offline->AppendEvent(disconnected->Port(0), Vorlan::DigitalTimer::Blocked);

    ValidityLog log(*hardware);
    for (int call = 1; call <= 2; ++call)
    {
        digital->UpdateCustomTimerMeasurementValidity();
        // Nothing changes between the two calls, yet the totals grow from 1 and 2 to 2 and 4:
        // events are raised for each update, not for each change of state.
        EXPECT_EQ(log.valid.size(), call);
        EXPECT_EQ(log.invalid.size(), 2 * call);
    }
    EXPECT_EQ(log.valid.last(), plain->GetMeasurement());
    EXPECT_TRUE(plain->IsConnected());
    EXPECT_FALSE(unplugged->IsConnected());
    EXPECT_FALSE(offline->IsConnected());

    // Only the detection flag changes; the timer keeps its event and becomes connected without
    // being rebuilt.
    connected->Port(1)->SetSensorDetected(true);
    digital->UpdateCustomTimerMeasurementValidity();
    EXPECT_TRUE(unplugged->IsConnected()) << "the port is back";
}

TEST_F(DigitalInterfaceTest, AnEventOnAPortWithoutSensorReachesTheTimerSensor)
{
    TimerPortsInterface* iface = AddPorts({1, 2});
    Vorlan::ICustomTimer* timer = digital->CreateCustomTimer("");
    timer->AppendEvent(iface->Port(0), Vorlan::DigitalTimer::Blocked);
    timer->AppendEvent(iface->Port(1), Vorlan::DigitalTimer::Blocked);
    digital->GetTimerSensor()->StartSampling();
    // Neither port holds a sensor, so the records have to go to the timer sensor. One Blocked
    // record on each port, in the timer's order, completes the timer once, with a delta of 1.5 -
    // 1.0 = 0.5.
    DigitalEventRecord first{1.0, 0, iface->Port(0), DigitalEventRecord::Blocked};
    DigitalEventRecord second{1.5, 0, iface->Port(1), DigitalEventRecord::Blocked};
    EXPECT_TRUE(digital->ProcessData(first));
    EXPECT_TRUE(digital->ProcessData(second));
    auto* measurement = static_cast<KavriMeasurement*>(timer->GetMeasurement());
    const DigitalEventDetector* detector = measurement->GetMacro()->GetTimerTest();
    EXPECT_EQ(detector->GetResultCount(), 1);
    EXPECT_DOUBLE_EQ(detector->GetDelta(), 0.5);
}

TEST_F(DigitalInterfaceTest, TimersAreRemovedKeptRestoredAndTheirPortsReportedAsUsed)
{
    TimerPortsInterface* iface = AddPorts({1, 2});
    Vorlan::ICustomTimer* timer = digital->CreateCustomTimer("");
    timer->AppendEvent(iface->Port(0), Vorlan::DigitalTimer::AnyKind);
    EXPECT_TRUE(digital->IsChannelUsedByCustomTimer(iface->Port(0)));
    EXPECT_FALSE(digital->IsChannelUsedByCustomTimer(iface->Port(1)));
    EXPECT_FALSE(digital->IsChannelUsedByCustomTimer(nullptr));

    auto* measurement = static_cast<KavriMeasurement*>(timer->GetMeasurement());
    // With true the timer is kept and its measurement is only marked internal, so both pointers
    // stay usable and the removal can be undone. With false, as in the last removal, the timer is
    // gone for good and is not touched again.
    EXPECT_TRUE(digital->RemoveCustomTimer(timer, true));
    EXPECT_TRUE(measurement->IsInternal());
    EXPECT_TRUE(digital->RestoreCustomTimer(timer));
    EXPECT_FALSE(measurement->IsInternal());
    EXPECT_FALSE(digital->RemoveCustomTimer(nullptr, false));
    EXPECT_TRUE(digital->RemoveCustomTimer(timer, false));
    EXPECT_TRUE(digital->GetCustomTimers().isEmpty());
}

TEST_F(DigitalInterfaceTest, PhotogateProbesAreCountedPerInterfaceAndThroughAdapters)
{
    TimerPortsInterface* iface = AddPorts({0, 1, 2});
    // Probe 22016 counts in both answers, the count-only probe just in NumPhotogates. That gives 2
    // at first; once the first probe is cleared one is still counted, but HasPhotogates turns
    // false.
    iface->Port(0)->SetProbeDirect(22016, "Gate");
    iface->Port(1)->SetProbeDirect(KavriDigitalInterface::kCountOnlyPhotogateProbeID, "Expansion gate");
    EXPECT_EQ(digital->NumPhotogates(), 2);
    EXPECT_TRUE(digital->HasPhotogates());
    iface->Port(0)->SetProbeDirect(0, QString());
    EXPECT_FALSE(digital->HasPhotogates())
        << "the expansion probe counts but does not make photogates present";

    KavriSensor* adapter = Build(KavriHardware::kRestoredDigitalAdapterID).release();
    iface->Port(2)->SetSensor(adapter);
    VantixDigitalInterface* host = hardware->GetVantixDigitalInterface(true);
    // The adapter's own channels are looked up on the host afterwards, so it has to be added there
    // first.
    ASSERT_TRUE(host->AddAdapter(adapter, 2));
    host->GetChannelsForDigitalAdapter(adapter)[0]->SetProbeDirect(22020, "Gate");
    // Without adapters only the expansion probe on Port(1) is found. With them the search goes on
    // through Port(2) to the host's channel with probe 22020, which makes 1 + 1 = 2.
    EXPECT_EQ(digital->NumInterfacePhotogates(iface, false), 1);
    EXPECT_EQ(digital->NumInterfacePhotogates(iface, true), 2);
    EXPECT_EQ(digital->NumInterfacePhotogates(nullptr, true), 0);
}

TEST_F(DigitalInterfaceTest, UserTimersAreThePhotogateAndCounterSensorsOnceWithoutTheTimerSensor)
{
    TimerPortsInterface* iface = AddPorts({1, 2});
    KavriSensor* gate = Build(21001).release();
    // The same sensor on two ports must be listed once, and the custom timer created next must not
    // bring the timer sensor into the list.
    iface->Port(0)->SetSensor(gate);
    iface->Port(1)->SetSensor(gate);
    digital->CreateCustomTimer("");
    EXPECT_EQ(digital->GetUserTimers(), Vorlan::SensorCollection{gate});
}
