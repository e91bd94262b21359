/*
 * Checks the manager's questions and changes that need no incoming data: sensor lists, sampling
 * periods, the digital family, timer constants, outputs and custom timers. A small catalogue
 * replaces the datasheets before each test, and a scripted cart accepts output operations so that
 * the manager's own rules decide the result. Output tests follow one path: add an output to a
 * cart, listen for events, remove it with or without keeping it, then try to restore or delete it.
 * The manager holds the interfaces added to it until RemoveInterface hands them back.
 */
#include "HardwareTestSupport.h"
#include "KavriOutput.h"
#include "VantixDigitalInterface.h"

#include <memory>

using namespace KavriHardwareTest;

namespace
{
// A sensor class that offers its own sample periods.
class PeriodOfferingSensor : public KavriSensor
{
public:
    // The periods are passed in by each test and handed out unsorted, so any ordering has to come
    // from the manager.
    PeriodOfferingSensor(ISensorHardware* hardware, QList<double> periods)
        : KavriSensor(hardware), mPeriods(std::move(periods))
    {
    }
    QList<double> GetOfferedSamplePeriods() override { return mPeriods; }

private:
    QList<double> mPeriods;
};

// The cart interface: lists its channels' outputs and accepts every output operation.
class QueryCartInterface : public ScriptedInterface
{
public:
    explicit QueryCartInterface(IInterfaceHardware* hardware, int type = KavriHardware::kGlidecartType)
        : ScriptedInterface(hardware, type)
    {
    }
    // Built anew on each call from the channels. A channel whose output was taken away is skipped,
    // so a removed output disappears from the list and comes back when it is restored.
    QVector<Vorlan::IOutput*> Outputs() const override
    {
        QVector<Vorlan::IOutput*> out;
        for (KavriInterfaceChannel* channel : GetChannels())
            if (channel->GetOutput() != nullptr)
                out.append(channel->GetOutput());
        return out;
    }
    // Accepting enable and voltage requests keeps the interface from being the reason an output
    // test fails.
    bool SetOutputEnabled(KavriOutput*) override { return true; }
    bool SetOutputVoltage(KavriOutput*) override { return true; }
    bool IsExpansionPortActive() const override { return portActive; }

    bool portActive = false;
};

// Counts the output events and checks the output is still whole when it is announced as removed.
class OutputEventLog : public ZEventHandlerHost
{
public:
    void OnAdded(Vorlan::IOutput&, Vorlan::OutputChangedEventArgs&) { ++added; }
    void OnRemoved(Vorlan::IOutput& output, Vorlan::OutputChangedEventArgs&)
    {
        ++removed;
        // Reads from the output while the event is being raised. An output deleted before its
        // announcement would be read after its end here.
        removedType = output.GetOutputDeviceType();
    }

    int added = 0;
    int removed = 0;
    int removedType = 0;
};

// Sensor 5100 marks measurement 3 as a photogate spacing, which the timer constant test depends
// on. Output 1 allows 0 to 10, so the voltages used below, up to 5, stay within its limits.
const char* const kQueryCatalogue = R"(<Datasheets>
  <Sensors><Sensor ID="5100" Tag="Gate"><Measurement ID="3" IsPhotogateSpacing="1"/></Sensor></Sensors>
  <Outputs><Output ID="1" NameTag="Out"><Amplitude Min="0" Max="10"/><VoltageLimit Min="0" Max="10"/></Output></Outputs>
</Datasheets>)";

class HardwareQueryTest : public HardwareFixture
{
protected:
    void SetUp() override
    {
        HardwareFixture::SetUp();
        // The document is set before the summary is made, because SummarizeSensors takes no
        // argument and works from what the manager already holds. The base SetUp comes before
        // both.
        DatasheetManager::instance()->SetDocument(ParseHardwareCatalogue(kQueryCatalogue));
        DatasheetManager::instance()->SummarizeSensors();
    }
    // The manager takes the new cart over; a test that wants to delete it must first call
    // RemoveInterface.
    QueryCartInterface* AddCart(int type = KavriHardware::kGlidecartType)
    {
        auto* cart = new QueryCartInterface(hardware, type);
        hardware->AddInterface(cart);
        return cart;
    }
    // Tests call this before or after adding an output, depending on whether that first addition
    // should be counted.
    void Listen(OutputEventLog& log)
    {
        hardware->OutputAdded.AddDelegate(MakeDelegate(&log, &OutputEventLog::OnAdded));
        hardware->OutputRemoved.AddDelegate(MakeDelegate(&log, &OutputEventLog::OnRemoved));
    }
};
} // namespace

TEST_F(HardwareQueryTest, UnconnectedSensorsComeFirstAndConnectedListsOnlyInterfaces)
{
    auto* first = new KavriSensor(hardware, 5001);
    auto* second = new KavriSensor(hardware, 1128);
    auto* third = new KavriSensor(hardware, 5003);
    hardware->AddUnconnectedSensor(first);
    hardware->AddUnconnectedSensor(second);
    // The third sensor is the one on an interface; the other two stay unconnected. In the full
    // list the unconnected ones come first, in the order they were added.
    AddScripted(3)->AddSensorOnNewChannel(third);

    EXPECT_EQ(hardware->GetSensors(), (Vorlan::SensorCollection{first, second, third}));
    EXPECT_EQ(hardware->GetConnectedSensors(), (Vorlan::SensorCollection{third}));
    EXPECT_EQ(hardware->GetUnconnectedSensors(), (Vorlan::SensorCollection{first, second}));
    // The sensor with ID 1128 counts as a digital adapter and is left out, though it is
    // unconnected like the first.
    EXPECT_EQ(hardware->GetSensorsNoDigitalAdapters(), (Vorlan::SensorCollection{first, third}));

    // Disabling and turning off are separate states. Disabling the connected sensor empties the
    // enabled-and-on list, yet AllSensorsTurnedOff stays false until the loop below has switched
    // the sensors off.
    third->SetSensorEnabled(false);
    EXPECT_TRUE(hardware->GetSensorsEnabledAndOn().empty());
    EXPECT_FALSE(hardware->AllSensorsTurnedOff());
    for (KavriSensor* sensor : {first, second, third})
        sensor->SetSensorTurnedOn(false);
    EXPECT_TRUE(hardware->AllSensorsTurnedOff());
}

TEST_F(HardwareQueryTest, EmptyManagerAnswersWithoutSensors)
{
    // With no sensor to contradict it, the answer for an empty manager is true.
    EXPECT_TRUE(hardware->AllSensorsTurnedOff());
    EXPECT_TRUE(hardware->GetSensors().empty());
    EXPECT_TRUE(hardware->GetSamplingPeriods().isEmpty());
    // Filled beforehand, so the query has to clear the caller's list and not just leave it alone.
    QVector<int> rates{8000, 44100};
    hardware->GetSoundSupportedSampleRates(rates);
    EXPECT_TRUE(rates.isEmpty());
}

TEST_F(HardwareQueryTest, SamplingPeriodsAreTheSortedUnion)
{
    // The first list is in descending order and 0.01 occurs in both. The union therefore has to
    // sort and drop the duplicate, giving three periods out of four.
    hardware->AddUnconnectedSensor(new PeriodOfferingSensor(hardware, {0.1, 0.01}));
    hardware->AddUnconnectedSensor(new PeriodOfferingSensor(hardware, {0.01, 1.0}));
    EXPECT_EQ(hardware->GetSamplingPeriods(), (QList<double>{0.01, 0.1, 1.0}));
}

TEST_F(HardwareQueryTest, DigitalFamilyFollowsTheLastCreatedInterface)
{
    EXPECT_FALSE(hardware->IsVantixSelected());
    ASSERT_NE(hardware->AddUnconnectedInterface(static_cast<ZData::InterfaceType::Enum>(1100),
                                                ZData::InterfaceSubType::None, true),
              nullptr);
    // Creating type 1100 selects the Vantix family, and creating type 9 afterwards switches back.
    // A manager without interfaces starts with it unselected.
    EXPECT_TRUE(hardware->IsVantixSelected());
    ASSERT_NE(hardware->AddUnconnectedInterface(static_cast<ZData::InterfaceType::Enum>(9),
                                                ZData::InterfaceSubType::None, true),
              nullptr);
    EXPECT_FALSE(hardware->IsVantixSelected());
    EXPECT_EQ(hardware->GetInterfaceOfType(static_cast<ZData::InterfaceType::Enum>(9)),
              hardware->GetInterfaces().back());
}

TEST_F(HardwareQueryTest, TimerConstantIsFixedOnlyForAGatePairInPortOrder)
{
    auto* gate = new KavriSensor(hardware, VantixDigitalInterface::kFourPortGate);
    AddScripted(3)->AddSensorOnNewChannel(gate);
    VantixDigitalInterface* host = hardware->GetVantixDigitalInterface(true);
    ASSERT_TRUE(host->AddAdapter(gate, -1));
    const auto& ports = host->GetChannels();
    ASSERT_GE(ports.size(), 2u);

    // A marker value: the calls that find the constant editable must leave it untouched, and the
    // one that finds it fixed overwrites it.
    double value = 7.0;
    // Each of these three calls breaks one condition: the ports are in reverse order, there is
    // just one port, or measurement 4 is not the spacing. The constant stays editable each time.
    EXPECT_TRUE(hardware->IsTimerConstantEditable({ports[1], ports[0]}, 5100, 3, value));
    EXPECT_TRUE(hardware->IsTimerConstantEditable({ports[0]}, 5100, 3, value));
    EXPECT_TRUE(hardware->IsTimerConstantEditable({ports[0], ports[1]}, 5100, 4, value));
    EXPECT_EQ(value, 7.0);
    // Two ports in order together with the spacing measurement meet the conditions, so the
    // constant is fixed and the default gate spacing is written to value.
    EXPECT_FALSE(hardware->IsTimerConstantEditable({ports[0], ports[1]}, 5100, 3, value));
    EXPECT_EQ(value, VantixDigitalInterface::kDefaultGateSpacing);
}

TEST_F(HardwareQueryTest, FanAccessoryIsAddedOnceAndOnlyToTheCart)
{
    OutputEventLog log;
    Listen(log);
    QueryCartInterface* cart = AddCart();
    Vorlan::IOutput* fan = hardware->AddOutputToInterface(Vorlan::OutputDeviceType::CartFan, cart);
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(log.added, 1);
    // The fan gets a channel at the end of the cart's list.
    EXPECT_EQ(hardware->GetChannelForOutput(fan), cart->GetChannels().back());
    // Three refusals, each answered with a null pointer: a second fan on the same cart, a fan on
    // an interface of type 3, and an expansion port on a cart. The last uses a fresh cart, so the
    // existing fan cannot be the reason. None of them raises an added event.
    EXPECT_EQ(hardware->AddOutputToInterface(Vorlan::OutputDeviceType::CartFan, cart), nullptr);
    EXPECT_EQ(hardware->AddOutputToInterface(Vorlan::OutputDeviceType::CartFan, AddCart(3)), nullptr);
    EXPECT_EQ(hardware->AddOutputToInterface(Vorlan::OutputDeviceType::ExpansionPort, AddCart()), nullptr);
    EXPECT_EQ(log.added, 1);
}

TEST_F(HardwareQueryTest, FanRemovedWithKeepComesBackOnItsChannel)
{
    OutputEventLog log;
    QueryCartInterface* cart = AddCart();
    Vorlan::IOutput* fan = hardware->AddOutputToInterface(Vorlan::OutputDeviceType::CartFan, cart);
    ASSERT_NE(fan, nullptr);
    // Fetched before the removal, since the channel is looked up through its output and that link
    // is cut afterwards.
    Vorlan::IInterfaceChannel* channel = hardware->GetChannelForOutput(fan);
    // Listening starts after the fan was added, so the one added event counted below belongs to
    // the restore.
    Listen(log);

    EXPECT_FALSE(hardware->RemoveOutput(fan, true));
    EXPECT_EQ(log.removed, 1);
    EXPECT_EQ(channel->GetOutput(), nullptr);
    EXPECT_TRUE(hardware->IsRemovedOutput(static_cast<KavriOutput*>(fan)));

    // The result is false here although the fan returns, and also false in
    // FanOfACartThatLeftStaysRemoved, where it does not. The event and the channel show what
    // happened, not the return value.
    EXPECT_FALSE(hardware->RestoreOutput(fan));
    EXPECT_EQ(log.added, 1);
    EXPECT_EQ(channel->GetOutput(), fan);
    EXPECT_FALSE(hardware->IsRemovedOutput(static_cast<KavriOutput*>(fan)));
}

TEST_F(HardwareQueryTest, FanRemovedWithoutKeepIsGoneAfterItsEvent)
{
    OutputEventLog log;
    QueryCartInterface* cart = AddCart();
    Vorlan::IOutput* fan = hardware->AddOutputToInterface(Vorlan::OutputDeviceType::CartFan, cart);
    Vorlan::IInterfaceChannel* channel = hardware->GetChannelForOutput(fan);
    Listen(log);
    EXPECT_FALSE(hardware->RemoveOutput(fan, false));
    EXPECT_EQ(log.removed, 1);
    EXPECT_EQ(log.removedType, Vorlan::OutputDeviceType::CartFan);
    EXPECT_EQ(channel->GetOutput(), nullptr);
    // After a removal without keeping, the pointer serves as a plain address to search for and
    // must not be dereferenced. This is why the log reads the type during the event.
    EXPECT_EQ(hardware->GetChannelForOutput(fan), nullptr);
}

TEST_F(HardwareQueryTest, FanOfACartThatLeftStaysRemoved)
{
    QueryCartInterface* kept = AddCart();
    Vorlan::IOutput* keptFan = hardware->AddOutputToInterface(Vorlan::OutputDeviceType::CartFan, kept);
    QueryCartInterface* deleted = AddCart();
    Vorlan::IOutput* deletedFan = hardware->AddOutputToInterface(Vorlan::OutputDeviceType::CartFan, deleted);
    // Both fans are kept for a restore before their carts leave, so the manager still holds
    // outputs whose channels no longer belong to it.
    hardware->RemoveOutput(keptFan, true);
    hardware->RemoveOutput(deletedFan, true);
    hardware->RemoveInterface(kept, false, true);
    hardware->RemoveInterface(deleted, false, false);
    // Removed without disconnecting, both are the caller's again; the second one is gone for good.
    std::unique_ptr<QueryCartInterface> keptOwner(kept);
    delete deleted;

    // One cart still exists outside the manager and the other is deleted. Neither fan may be put
    // back, and both stay on the removed list.
    EXPECT_FALSE(hardware->RestoreOutput(keptFan));
    EXPECT_FALSE(hardware->RestoreOutput(deletedFan));
    EXPECT_TRUE(hardware->IsRemovedOutput(static_cast<KavriOutput*>(keptFan)));
    EXPECT_TRUE(hardware->IsRemovedOutput(static_cast<KavriOutput*>(deletedFan)));
    // The ID is copied while the fan still exists. The first call deletes the fan, so the second
    // finds nothing under that ID and answers false.
    const ExperimentUID id = keptFan->GetEUID();
    EXPECT_TRUE(hardware->DeleteRemovedOutput(id));
    EXPECT_FALSE(hardware->DeleteRemovedOutput(id));
}

TEST_F(HardwareQueryTest, OutputVoltageReachesOnlyEnabledOutputsAboveZero)
{
    QueryCartInterface* cart = AddCart(3);
    for (int i = 0; i < 3; ++i)
        cart->AppendOutputChannel(static_cast<Vorlan::OutputDeviceType::Enum>(1));
    const QVector<Vorlan::IOutput*> outputs = cart->Outputs();
    // The three outputs cover the cases: enabled at 2, enabled at 0, and at 2 but not enabled.
    // Setting 5 changes the first alone; one that stands at 0 stays there even though it is
    // enabled.
    outputs[0]->SetOutputEnabled(true);
    outputs[0]->SetOutputVoltage(2.0);
    outputs[1]->SetOutputEnabled(true);
    outputs[1]->SetOutputVoltage(0.0);
    outputs[2]->SetOutputVoltage(2.0);

    hardware->SetOutputVoltage(cart, 5.0);
    EXPECT_EQ(outputs[0]->GetOutputVoltage(), 5.0);
    EXPECT_EQ(outputs[1]->GetOutputVoltage(), 0.0);
    EXPECT_EQ(outputs[2]->GetOutputVoltage(), 2.0);
    // This interface was never added to the manager and has no outputs. The call has no result to
    // check; it just has to return normally.
    QueryCartInterface outside{hardware, 3};
    hardware->SetOutputVoltage(&outside, 1.0);
}

TEST_F(HardwareQueryTest, ExpansionPortQueriesLookAtEveryInterface)
{
    EXPECT_FALSE(hardware->IsExpansionPortActive());
    EXPECT_FALSE(hardware->GetHasExpansionPortOutputEnabled());
    // The first interface has no outputs, so a query that stopped there would miss the expansion
    // port on the second one.
    AddCart(3);
    QueryCartInterface* universal = AddCart(3);
    universal->AppendOutputChannel(Vorlan::OutputDeviceType::ExpansionPort);
    // Having an expansion port output is not enough; it has to be enabled. The port's activity is
    // a separate question, answered by the interface's own flag below.
    EXPECT_FALSE(hardware->GetHasExpansionPortOutputEnabled());
    universal->Outputs().front()->SetOutputEnabled(true);
    EXPECT_TRUE(hardware->GetHasExpansionPortOutputEnabled());
    universal->portActive = true;
    EXPECT_TRUE(hardware->IsExpansionPortActive());
}

TEST_F(HardwareQueryTest, AutomaticModeKeepsAnOutputOnOnlyDuringARun)
{
    // Created with the manager but not added to it. The output still follows the manager's
    // sampling state when its mode changes.
    QueryCartInterface iface{hardware, 3};
    iface.AppendOutputChannel(static_cast<Vorlan::OutputDeviceType::Enum>(1));
    Vorlan::IOutput* output = iface.Outputs().front();

    EXPECT_TRUE(output->SetOutputEnabledType(Vorlan::OutputEnabledType::On));
    ASSERT_EQ(hardware->StartSampling(false), 0);
    // Switching to automatic during a run leaves the output on. After the run the same switch
    // turns it off.
    EXPECT_FALSE(output->SetOutputEnabledType(Vorlan::OutputEnabledType::Automatic));
    EXPECT_TRUE(output->GetOutputEnabled());

    hardware->StopSampling(false, false);
    // Switched to On again first, so the off state below must come from the change to automatic.
    output->SetOutputEnabledType(Vorlan::OutputEnabledType::On);
    output->SetOutputEnabledType(Vorlan::OutputEnabledType::Automatic);
    EXPECT_FALSE(output->GetOutputEnabled());
}

TEST_F(HardwareQueryTest, CustomTimerChannelsRepeatAsOftenAsListed)
{
    // The address of this integer serves as a timer identity. It may be stored and compared, but
    // never dereferenced, since no timer object lies behind it.
    int timerToken = 0;
    auto* timer = reinterpret_cast<Vorlan::ICustomTimer*>(&timerToken);
    ScriptedInterface* iface = AddScripted(3);
    for (int i = 0; i < 3; ++i)
        iface->AddSensorOnNewChannel(nullptr);
    const auto& channels = iface->GetChannels();
    channels[0]->GetCustomerTimers() = {timer, timer};
    channels[2]->GetCustomerTimers() = {timer};
    // The result follows channel order and repeats a channel for each entry: channel 0 lists the
    // timer twice, channel 1 not at all and channel 2 once, which makes three entries.
    EXPECT_EQ(hardware->GetChannelsForCustomTimer(timer),
              (Vorlan::InterfaceChannelCollection{channels[0], channels[0], channels[2]}));
    // The entries point to a local variable, so they are taken out before it goes out of scope and
    // the channels outlive it.
    channels[0]->GetCustomerTimers().clear();
    channels[2]->GetCustomerTimers().clear();
}
