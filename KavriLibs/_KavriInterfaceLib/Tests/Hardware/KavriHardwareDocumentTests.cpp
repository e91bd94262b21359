/*
 * Saves the hardware manager's state to XML and opens it again, checking the element layout, where
 * sensors land, which events fire and which objects are deleted. The fixture holds the document,
 * and its root element is what Save fills and Open reads. An event log attached to the manager
 * records sensors by address, while two global counters record destructor calls; SetUp resets the
 * counters for each test. Tests that need the two-input sensor swap in their own catalogue before
 * they create an interface, because the channels and sensor are described there.
 */
#include "KavriDigitalInterface.h"
#include "SensorTestSupport.h"
#include "VantixDigitalInterface.h"
#include <QDomDocument>
#include <QMap>
#include <QSet>
#include <stdexcept>

using namespace KavriSensorTest;

namespace
{
// An interface type whose third and fourth channels are digital, and a sensor that takes two inputs.
const char* const kTwoInputCatalogue = R"(<Datasheets><Interfaces>
  <Interface ID="10" NameTag="Trio">
    <Channel ID="0" NameTag="ChannelAnalog" Ordinal="1" Type="VexoAnalog"/>
    <Channel ID="1" NameTag="ChannelAnalog" Ordinal="2" Type="VexoAnalog"/>
    <Channel ID="2" NameTag="ChannelDigital" Ordinal="1" Type="VexoDigital"/>
    <Channel ID="3" NameTag="ChannelDigital" Ordinal="2" Type="VexoDigital"/>
  </Interface></Interfaces><Sensors>
  <Sensor ID="21130" Tag="TwoInputs" Name="TwoInputs" NumInputs="2" DefaultRate="20Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="4" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)";

// Kept outside the objects because the manager deletes them, leaving nothing to ask afterwards.
// The counts are shared by all tests in this file, so SetUp has to zero them.
int gDocumentSensorsDeleted = 0;
int gDocumentInterfacesDeleted = 0;

// A sensor and an interface whose destruction the tests can see.
class DocumentCountedSensor : public KavriSensor
{
public:
    using KavriSensor::KavriSensor;
    ~DocumentCountedSensor() override { ++gDocumentSensorsDeleted; }
};

class DocumentCountedInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    DocumentCountedInterface(IInterfaceHardware* hardware) : ScriptedInterface(hardware, 5) {}
    ~DocumentCountedInterface() override { ++gDocumentInterfacesDeleted; }
};

// Records the manager's events in arrival order. The sensors are kept as bare addresses for
// comparison; an entry in the removed list may already be deleted when a test looks at it, so it
// must not be dereferenced.
class DocumentEventLog : public ZEventHandlerHost
{
public:
    explicit DocumentEventLog(Vorlan::IVorlan& h)
    {
        h.SensorAdded.AddDelegate(MakeDelegate(this, &DocumentEventLog::OnAdded));
        h.SensorRemoved.AddDelegate(MakeDelegate(this, &DocumentEventLog::OnRemoved));
        h.VorlanOpened.AddDelegate(MakeDelegate(this, &DocumentEventLog::OnOpened));
    }
    void OnAdded(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args) { added.append(args.GetSensor()); }
    void OnRemoved(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args) { removed.append(args.GetSensor()); }
    void OnOpened(Vorlan::IVorlan&)
    {
        // Counted before the throw, so a test can tell that the handler was reached even when it
        // refuses.
        ++opened;
        if (throwOnOpened)
            throw std::runtime_error("refused");
    }

    QVector<Vorlan::ISensor*> added;
    QVector<Vorlan::ISensor*> removed;
    int opened = 0;
    bool throwOnOpened = false;
};

// Returns a map so that comparisons ignore attribute order, yet still fail on a missing, extra or
// changed attribute.
QMap<QString, QString> AttributesOf(const QDomElement& element)
{
    QMap<QString, QString> out;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i)
        out.insert(attributes.item(i).nodeName(), attributes.item(i).nodeValue());
    return out;
}

// Lists direct child elements in document order; text and comments are skipped, and repeated tags
// appear once per element.
QStringList ChildNames(const QDomElement& element)
{
    QStringList out;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        out << child.tagName();
    return out;
}

class HardwareDocumentTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
        // Needs the manager that the base SetUp provides, so it cannot move above that call.
        events = std::make_unique<DocumentEventLog>(*hardware);
        gDocumentSensorsDeleted = 0;
        gDocumentInterfacesDeleted = 0;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the log is attached to the manager's events, so it goes while
        // the base fixture is still up.
        events.reset();
        SensorFixture::TearDown();
    }

    // The returned QDomElement is a handle to the node in the document, so what Save writes
    // through it lands in the document too. Call it once per test, as a document has one root
    // element.
    QDomElement NewHardwareElement()
    {
        QDomElement element = document.createElement("Hardware");
        document.appendChild(element);
        return element;
    }
    bool OpenText(const QString& text)
    {
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. Malformed
        // text therefore fails the test but still goes on to Open with whatever root is left. Each
        // call replaces the earlier document content.
        EXPECT_TRUE(document.setContent(text));
        QDomElement element = document.documentElement();
        return hardware->Open(element);
    }
    KavriInterface* AddHelvix()
    {
        return hardware->AddUnconnectedInterface(static_cast<ZData::InterfaceType::Enum>(6),
                                                 ZData::InterfaceSubType::None, true);
    }

    QDomDocument document;
    std::unique_ptr<DocumentEventLog> events;
};
} // namespace

TEST_F(HardwareDocumentTest, AFreshManagerSavesVersionSettingsUnconnectedListInterfacesAndTheDigitalTimerLast)
{
    KavriInterface* iface = AddHelvix();
    ASSERT_NE(iface, nullptr);
    hardware->GetKavriDigitalInterface();
    QDomElement element = NewHardwareElement();
    // False does not mean that nothing was written: the checks below read a filled element.
    EXPECT_FALSE(hardware->Save(element));

    EXPECT_EQ(AttributesOf(element), (QMap<QString, QString>{{"Version", "1"}}));
    EXPECT_EQ(ChildNames(element),
              (QStringList{"VorlanSettings", "UnconnectedSensor", "Interface", "Interface"}));
    QDomElement settings = element.firstChildElement("VorlanSettings");
    EXPECT_EQ(ChildNames(settings), QStringList{"Derivative"});
    EXPECT_EQ(AttributesOf(settings.firstChildElement("Derivative")),
              (QMap<QString, QString>{{"Algorithm", "0"}, {"Span", "5"}, {"IsAdaptive", "FALSE"}}));
    // The list element is written even when there are no unconnected sensors.
    EXPECT_FALSE(element.firstChildElement("UnconnectedSensor").hasChildNodes());
    QDomElement first = element.firstChildElement("Interface");
    EXPECT_EQ(first.attribute("Type"), "6");
    // The digital timer interface has type 15 and follows the ordinary interfaces, here the one of
    // type 6.
    QDomElement digital = first.nextSiblingElement("Interface");
    EXPECT_EQ(digital.attribute("Type"), "15");
    EXPECT_EQ(ChildNames(digital), QStringList{"Channel"});
    EXPECT_EQ(AttributesOf(digital.firstChildElement("Channel")), (QMap<QString, QString>{{"Index", "0"}}));
}

TEST_F(HardwareDocumentTest, ATwoChannelSensorIsSavedOnceAndReopensOntoBothChannelsWithOneAdd)
{
    // Replaces the shipped catalogue loaded by SetUp. It must happen before the type 10 interface
    // is created, as its four channels are defined here.
    UseCatalogue(QByteArray(kTwoInputCatalogue));
    KavriInterface* iface = hardware->AddUnconnectedInterface(static_cast<ZData::InterfaceType::Enum>(10),
                                                              ZData::InterfaceSubType::None, true);
    ASSERT_NE(iface, nullptr);
    const KavriInterfaceChannels& channels = iface->GetChannels();
    // Indexes count from zero, so 2 and 3 are the digital pair. One sensor object occupies both.
    KavriSensor* sensor =
        iface->AddSensor(Vorlan::InterfaceChannelCollection{channels[2], channels[3]}, 21130, true, false);
    ASSERT_NE(sensor, nullptr);
    QDomElement element = NewHardwareElement();
    hardware->Save(element);

    QDomElement saved = element.firstChildElement("Interface");
    QList<QDomElement> channelElements;
    for (QDomElement c = saved.firstChildElement("Channel"); !c.isNull(); c = c.nextSiblingElement("Channel"))
        channelElements << c;
    // Fatal on failure, because the lines below index elements 2 and 3.
    ASSERT_GE(channelElements.size(), 4);
    EXPECT_EQ(channelElements[2].elementsByTagName("Sensor").count(), 1);
    EXPECT_EQ(channelElements[2].firstChildElement("Sensor").attribute("ID"), "21130");
    EXPECT_TRUE(channelElements[3].firstChildElement("Sensor").isNull());
    // Instead of a second Sensor element, channel 3 names the index of the channel that holds it.
    // Reopening relies on this to put one object on both channels.
    EXPECT_EQ(channelElements[3].attribute("DuplicateSensorIndex"), "2");
    EXPECT_EQ(saved.elementsByTagName("Sensor").count(), 1);

    // Drops what the first AddSensor recorded, so the single entry expected at the end belongs to
    // the reopening.
    events->added.clear();
    EXPECT_TRUE(hardware->Open(element));
    // Open replaces the interfaces rather than adding to them: one is left, not two. It is fetched
    // afresh, since the earlier iface and sensor pointers belong to the state before Open.
    QVector<KavriInterface*> interfaces;
    hardware->GetAllInterfaces(interfaces);
    ASSERT_EQ(interfaces.size(), 1);
    KavriSensor* reopened = interfaces[0]->GetChannels()[2]->GetKavriSensor();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetSensorID(), 21130);
    EXPECT_EQ(interfaces[0]->GetChannels()[3]->GetKavriSensor(), reopened);
    EXPECT_EQ(events->added, QVector<Vorlan::ISensor*>{reopened});
}

TEST_F(HardwareDocumentTest, ASensorDisplacedFromOneOfItsChannelsLeavesTheOtherToo)
{
    UseCatalogue(QByteArray(kTwoInputCatalogue));
    KavriInterface* iface = hardware->AddUnconnectedInterface(static_cast<ZData::InterfaceType::Enum>(10),
                                                              ZData::InterfaceSubType::None, true);
    ASSERT_NE(iface, nullptr);
    const KavriInterfaceChannels& channels = iface->GetChannels();
    ASSERT_GE(channels.size(), 4u);
    // Starting position: channels 2 and 3 both hold the first sensor, channels 0 and 1 hold none.
    KavriSensor* first =
        iface->AddSensor(Vorlan::InterfaceChannelCollection{channels[2], channels[3]}, 21130, true, false);
    ASSERT_NE(first, nullptr);
    // A document places the second on channels 1 and 2: the first loses channel 2 and must leave 3 too.
    KavriSensor* second =
        iface->AddSensor(Vorlan::InterfaceChannelCollection{channels[1]}, 21130, true, true);
    ASSERT_NE(second, nullptr);
    // Only channel 1 was passed, but the sensor takes two inputs and so claims channel 2 as well.
    // That displaces the first sensor, which must not stay behind on channel 3 with half of its
    // inputs.
    EXPECT_EQ(channels[1]->GetKavriSensor(), second);
    EXPECT_EQ(channels[2]->GetKavriSensor(), second);
    // The first sensor serves only as an address to compare with here; nothing reads through it
    // after the displacement.
    for (KavriInterfaceChannel* channel : channels)
        EXPECT_NE(channel->GetKavriSensor(), first) << channel->GetChannelID();
}

TEST_F(HardwareDocumentTest, OpeningAnnouncesEachDetachedSensorOnceAndDeletesItAndTheRemovedInterfaces)
{
    auto* iface = new DocumentCountedInterface(hardware);
    auto* twoChannel = new DocumentCountedSensor(hardware, 21130);
    iface->AddSensorOnNewChannel(twoChannel);
    // Puts the same sensor on a second channel. A clean-up that went channel by channel would meet
    // it twice and could announce or delete it twice, which the counts of 1 below rule out.
    auto* second = new KavriInterfaceChannel(iface);
    second->SetSensor(twoChannel);
    iface->AppendChannel(second);
    hardware->AddInterface(iface);
    // Created in addition to the counted interface, to show that Open removes the one and keeps
    // the other.
    VantixDigitalInterface* host = hardware->GetVantixDigitalInterface(true);

    EXPECT_TRUE(OpenText(("<Hardware/>")));
    // Compares addresses only, as the sensor has been deleted by now.
    EXPECT_EQ(events->removed, QVector<Vorlan::ISensor*>{twoChannel});
    EXPECT_EQ(gDocumentSensorsDeleted, 1);
    EXPECT_EQ(gDocumentInterfacesDeleted, 1);
    QVector<KavriInterface*> interfaces;
    hardware->GetAllInterfaces(interfaces);
    EXPECT_EQ(interfaces, QVector<KavriInterface*>{host}) << "the adapter host stays";
    EXPECT_FALSE(hardware->IsOpeningDocument());
}

TEST_F(HardwareDocumentTest, AnExceptionInAStepEndsOpenWithFalseAndTheOpeningFlagCleared)
{
    // Makes the log's handler for VorlanOpened throw, so the exception arises in client code
    // called from within Open.
    events->throwOnOpened = true;
    EXPECT_FALSE(OpenText(("<Hardware Version=\"1\"/>")));
    // Shows that Open got as far as the event, so the false result comes from the handler and not
    // from an earlier step.
    EXPECT_EQ(events->opened, 1);
    EXPECT_FALSE(hardware->IsOpeningDocument());
    events->throwOnOpened = false;
    // The same document opens once the handler stops throwing, so the failed attempt leaves
    // nothing behind that blocks the next one.
    EXPECT_TRUE(OpenText(("<Hardware Version=\"1\"/>")));
}

TEST_F(HardwareDocumentTest, DocumentsBeforeVersion1ClearZeroOnStartExceptForTheListedSensors)
{
    struct Row
    {
        const char* name;
        const char* version;
        int sensorID;
        bool zeroOnStart;
    };
    // Every document asks for TRUE. Without a version, sensor 2027 ends up false while the listed
    // 1131 keeps true; with version 1, sensor 2027 keeps true as well.
    for (const Row& row : {Row{"unversioned, ordinary sensor", nullptr, 2027, false},
                           Row{"unversioned, listed sensor", nullptr, 1131, true},
                           Row{"version 1, ordinary sensor", "1", 2027, true}})
    {
        // Adds the row's name to any failure message, since the checks are shared by all three
        // rows.
        SCOPED_TRACE(row.name);
        const QString version =
            row.version != nullptr ? QString(" Version=\"%1\"").arg(row.version) : QString();
        OpenText((QString("<Hardware%1><UnconnectedSensor>"
                          "<Sensor ID=\"%2\" SensorZeroOnStart=\"TRUE\"/>"
                          "</UnconnectedSensor></Hardware>")
                      .arg(version)
                      .arg(row.sensorID)));
        // A document without the attribute counts as version 0.
        EXPECT_EQ(hardware->GetDocumentVersion(), row.version != nullptr ? 1 : 0);
        const Vorlan::SensorCollection sensors = hardware->GetUnconnectedSensors();
        ASSERT_EQ(sensors.size(), 1);
        EXPECT_EQ(sensors[0]->GetZeroOnStart(), row.zeroOnStart);
        // Clears the manager for the next row, which again expects exactly one unconnected sensor.
        hardware->ResetVorlan();
    }
}

TEST_F(HardwareDocumentTest, ADigitalTimerElementFillsTheDigitalTimerAndCreatesNoInterface)
{
    EXPECT_TRUE(OpenText(("<Hardware Version=\"1\"><Interface Type=\"15\"><Channel Index=\"0\">"
                          "<Sensor ID=\"21000\" Name=\"Timers\" EUID=\"\"/></Channel></Interface>"
                          "</Hardware>")));
    QVector<KavriInterface*> interfaces;
    hardware->GetAllInterfaces(interfaces);
    // The type 15 element is not turned into a listed interface; its sensor goes to the manager's
    // own digital timer, checked below.
    EXPECT_TRUE(interfaces.isEmpty());
    KavriSensor* timer = hardware->GetKavriDigitalInterface()->GetTimerSensor();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->GetSensorID(), 21000);
    EXPECT_EQ(timer->GetName(), "Timers");
}

TEST_F(HardwareDocumentTest, TheFileConfigurationOperationsSetAndClearBothFlags)
{
    hardware->SetOpenFileConfiguration(true, true);
    EXPECT_TRUE(hardware->IsFileConfigurationFlagSet());
    // The query answers true for either flag, so the clear in between makes sure that the second
    // true comes from the save flag alone.
    hardware->ClearOpenSaveFileConfiguration();
    EXPECT_FALSE(hardware->IsFileConfigurationFlagSet());
    hardware->SetSaveFileConfiguration(true);
    EXPECT_TRUE(hardware->IsFileConfigurationFlagSet());
}
