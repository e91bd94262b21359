/*
 * Tests the lookups DatasheetManager offers over a catalogue: sensor summaries, elements by ID,
 * generic measurements, group membership and display order. One fixture hands over a catalogue and
 * name texts from memory; the other writes files to a folder and so covers finding, loading and
 * failing to load them. The manager and ZHWResourceInfo are singletons that keep what they have
 * read. The in-memory fixture therefore fills both before each test, names first and the summary
 * last, and frees both afterwards.
 */
#include "CatalogueTestSupport.h"
#include <gtest/gtest.h>

using CatalogueTest::LogCapture;
using CatalogueTest::Parse;

namespace
{
// Sensors stand out of order, so a sorted result cannot be mistaken for document order. The tests
// lean on the odd entries: ID 0, a missing ID, ID 700 twice and group lists that do not parse. A
// sensor added here changes the count that SummaryItemsFromSensorElements expects.
const char* const kCatalog = R"(<Catalog>
  <Sensors>
    <Sensor ID="23001" Tag="S23001"/>
    <Sensor ID="500" Tag="Other"/>
    <Sensor ID="23015" Tag="S23015"/>
    <Sensor ID="603" Tag="Two" NumInputs="2"/>
    <Sensor ID="601" Tag="Beta"/>
    <Sensor ID="602" Tag="Gate" NumInputs="2"/>
    <Sensor ID="600" Tag="Alpha"/>
    <Sensor ID="23052" Tag="S23052"/>
    <Sensor ID="23050" Tag="S23050"/>
    <Sensor ID="0" Tag="Zero"/>
    <Sensor Tag="NoID"/>
    <Sensor ID="700" Tag="First" IconID="12"/>
    <Sensor ID="700" Tag="Second" IconID="13"/>
  </Sensors>
  <Interfaces>
    <Interface ID="0" NameTag="ZeroInterface"/>
    <Interface ID="9" NameTag="Quarto"/>
  </Interfaces>
  <Outputs>
    <Output NameTag="NoID"/>
    <Output ID="3" NameTag="Generator"/>
  </Outputs>
  <GenericMeasurements>
    <Measurement ID="6" Tag="Position"/>
    <Measurement ID="13" Tag="Velocity"/>
    <Measurement ID="14" Tag="Velocity"/>
  </GenericMeasurements>
  <SensorGroups>
    <Group ID="19" SensorIDs="500,23001,23015"/>
    <Group ID="20" SensorIDs="600-603,23050-23053"/>
    <Group ID="16" SensorIDs="602"/>
    <Group ID="30" SensorIDs="600-603"/>
    <Group ID="40" SensorIDs="1-3,7"/>
    <Group ID="41" SensorIDs="3-1"/>
    <Group ID="42" SensorIDs="-5"/>
    <Group ID="43" SensorIDs="1,,2"/>
    <Group ID="44" SensorIDs=""/>
    <Group ID="45" SensorIDs="4,1-2-3"/>
    <Group ID="46" SensorIDs="4,x"/>
  </SensorGroups>
  <InterfaceGroups>
    <Group ID="1" InterfaceIDs="3-8, 13"/>
    <Group ID="2" InterfaceIDs="1-2-3"/>
  </InterfaceGroups>
</Catalog>)";

// The names are chosen for the ordering test: "?Beta" must sort as Beta, and "Zeta gate" would
// come last by name, so its first place in group 30 has to come from another rule.
const char* const kNames = "[SensorStrings]\n"
                           "S23001=Sensor 23001\nS23015=Sensor 23015\nOther=Other\nTwo=Two inputs\n"
                           "Beta=?Beta\nGate=Zeta gate\nAlpha=Alpha\nFirst=First\nSecond=Second\n";

class DatasheetManagerTest : public ::testing::Test
{
protected:
    // The names are read before SummarizeSensors runs, since the summary items carry them.
    void SetUp() override
    {
        ZHWResourceInfo::Instance()->ReadStringFile(QByteArray(kNames));
        DatasheetManager::instance()->SetDocument(Parse(kCatalog));
        DatasheetManager::instance()->SummarizeSensors();
    }
    // Freeing both singletons also drops the groups already parsed, so a test cannot see lists
    // kept by the one before.
    void TearDown() override
    {
        DatasheetManager::FreeInstance();
        ZHWResourceInfo::FreeInstance();
    }

    // Keeps the order GetSensorSummary delivers; nothing is sorted here.
    static QList<int> Order(int group)
    {
        std::vector<DatasheetSummaryItem> items;
        DatasheetManager::instance()->GetSensorSummary(group, items);
        QList<int> ids;
        for (const DatasheetSummaryItem& item : items)
            ids.append(item.sensorID);
        return ids;
    }
};

// Hands over no document, so SummarizeSensors has to find and read datasheets.xml itself.
class DatasheetManagerFileTest : public CatalogueTest::CatalogueFolderTest
{
};
} // namespace

TEST_F(DatasheetManagerFileTest, MissingCatalogueLogsGivesNothingAndIsTriedAgain)
{
    auto* dm = DatasheetManager::instance();
    {
        // The capture lives only in this block, so the messages of the later, successful load do
        // not mix with those of the failed one.
        LogCapture log;
        EXPECT_EQ(dm->SummarizeSensors(), 0);
        const QString folder = TempPath() + "/Sensors/";
        EXPECT_TRUE(log.lines().contains("mDatasheetPath = " + folder))
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.lines().last(), "datasheets.xml file not found");
        EXPECT_EQ(dm->GetDatasheetPath(), folder);
    }

    // The same manager instance is asked again below: a failed load is not remembered, and the
    // file is found once it exists.
    WriteSensorFile("datasheets.xml", R"(<Catalog><Sensors>
        <Sensor ID="7" Tag="Motion" IconID="3"/><Sensor ID="8" Tag="Cart"/></Sensors></Catalog>)");
    WriteSensorFile("DatasheetStrings_enu.txt", "[SensorStrings]\nMotion=Motion Sensor\n");
    EXPECT_EQ(dm->SummarizeSensors(), 2);
    ASSERT_NE(dm->FindSummaryItem(7), nullptr);
    // The string file is read right after the catalogue.
    EXPECT_EQ(dm->FindSummaryItem(7)->name, "Motion Sensor");
    // Cart has no entry in the string file, so its tag comes back between question marks.
    EXPECT_EQ(dm->FindSummaryItem(8)->name, "?Cart%1?");
    EXPECT_EQ(ZHWResourceInfo::Instance()->GetSensorIconFileName(7), TempPath() + "/Hardware/Icon3.ico");
    // Sensor 8 has no IconID, and without one there is no file name, not even a default.
    EXPECT_EQ(ZHWResourceInfo::Instance()->GetSensorIconFileName(8), QString());

    // A loaded catalogue is not read again.
    WriteSensorFile("datasheets.xml", "<Catalog/>");
    // The file now holds no sensors, so a count of 2 can only come from memory, and the empty log
    // shows that no load was tried.
    LogCapture quiet;
    EXPECT_EQ(dm->SummarizeSensors(), 2);
    EXPECT_TRUE(quiet.lines().isEmpty());
}

TEST_F(DatasheetManagerFileTest, MalformedCatalogueKeepsWhatWasParsed)
{
    // The text breaks off after the closing Sensors tag, so the sensor is complete when the parser
    // stops.
    WriteSensorFile("datasheets.xml", R"(<Catalog><Sensors><Sensor ID="7" Tag="Motion"/></Sensors><Oops)");
    auto* dm = DatasheetManager::instance();
    // What the parser built before the error is used.
    EXPECT_EQ(dm->SummarizeSensors(), 1);
    EXPECT_NE(dm->FindSummaryItem(7), nullptr);
    EXPECT_EQ(dm->GetSensorNameTagFromID(7), "Motion");
}

TEST_F(DatasheetManagerTest, SummaryItemsFromSensorElements)
{
    auto* dm = DatasheetManager::instance();
    // Sensors without an ID are left out; two with the same ID both count, the first answers.
    EXPECT_EQ(dm->SummarizeSensors(), 11);
    // ID 0 counts as no ID: of the 13 sensor elements, this one and the one without the attribute
    // are left out, which gives 11. The tag lookup on the next line does find the sensor with ID
    // 0.
    EXPECT_EQ(dm->FindSummaryItem(0), nullptr);
    EXPECT_EQ(dm->GetSensorNameTagFromID(0), "Zero");
    ASSERT_NE(dm->FindSummaryItem(700), nullptr);
    EXPECT_EQ(dm->FindSummaryItem(700)->name, "First");
    EXPECT_EQ(dm->FindIconID(700), 12);
    // A sensor without IconID and an unknown sensor both give 0, so the result does not tell them
    // apart.
    EXPECT_EQ(dm->FindIconID(603), 0);
    EXPECT_EQ(dm->FindIconID(999), 0);
    EXPECT_EQ(dm->FindSummaryItem(600)->numInputs, 1);
    EXPECT_EQ(dm->FindSummaryItem(603)->numInputs, 2);

    // A failed lookup must leave the caller's element as it was; the odd tag name makes a change
    // visible.
    QDomElement sensor = Parse("<Untouched/>").documentElement();
    EXPECT_FALSE(dm->GetDatasheet(999, sensor));
    EXPECT_EQ(sensor.tagName(), "Untouched");
    ASSERT_TRUE(dm->GetDatasheet(700, sensor));
    EXPECT_EQ(sensor.attribute("Tag"), "First");
    EXPECT_EQ(dm->GetSensorNameTagFromID(999), QString());
}

TEST_F(DatasheetManagerTest, InterfaceAndOutputElementsByID)
{
    auto* dm = DatasheetManager::instance();
    QDomElement e = Parse("<Untouched/>").documentElement();
    // ID 0 is refused although the catalogue has an interface with that ID. For outputs this also
    // keeps the element without an ID from answering to 0.
    EXPECT_FALSE(dm->GetInterfaceDatasheet(0, e));
    EXPECT_FALSE(dm->GetOutputDatasheet(0, e));
    EXPECT_FALSE(dm->GetInterfaceDatasheet(10, e));
    EXPECT_EQ(e.tagName(), "Untouched");
    ASSERT_TRUE(dm->GetInterfaceDatasheet(9, e));
    EXPECT_EQ(e.attribute("NameTag"), "Quarto");
    ASSERT_TRUE(dm->GetOutputDatasheet(3, e));
    EXPECT_EQ(e.attribute("NameTag"), "Generator");
}

TEST_F(DatasheetManagerTest, GenericMeasurementsByTagAndType)
{
    auto* dm = DatasheetManager::instance();
    // Two measurements share this tag and the first one answers, while types 13 and 14 both lead
    // back to it. The comparison is case-sensitive, and -1 means not found.
    EXPECT_EQ(dm->GetGenericMeasurementTypeFromTag("Velocity"), 13);
    EXPECT_EQ(dm->GetGenericMeasurementTypeFromTag("velocity"), -1);
    EXPECT_EQ(dm->GetGenericMeasurementTagFromType(14), "Velocity");
    EXPECT_EQ(dm->GetGenericMeasurementTagFromType(7), QString());

    // Old contents must be replaced, not added to.
    QStringList tags{"stale"};
    QList<int> types{1};
    ASSERT_TRUE(dm->GetGenericMeasurementLists(tags, types));
    EXPECT_EQ(tags, (QStringList{"Position", "Velocity", "Velocity"}));
    EXPECT_EQ(types, (QList<int>{6, 13, 14}));

    // Without generic measurements the call fails but still empties the tag list, so the old
    // entries are lost on failure.
    dm->SetDocument(Parse("<Catalog/>"));
    EXPECT_FALSE(dm->GetGenericMeasurementLists(tags, types));
    EXPECT_TRUE(tags.isEmpty());
}

// Groups 40 to 43 name IDs that no sensor in the catalogue has, so membership follows from the
// list text alone.
TEST_F(DatasheetManagerTest, GroupMembershipFromIDLists)
{
    const struct
    {
        int group;
        QList<int> members;
        QList<int> others;
    } cases[] = {
        {40, {1, 2, 3, 7}, {0, 4, 6, 8}}, // ranges are inclusive
        {41, {}, {1, 2, 3}},              // a reversed range holds nothing
        {42, {5}, {-5, 4}},               // an empty part before "-" is dropped
        {43, {1, 2}, {0, 3}},             // empty items are skipped
        {30, {600, 603}, {599, 604}},
    };
    auto* dm = DatasheetManager::instance();
    for (const auto& c : cases)
    {
        for (int id : c.members)
            EXPECT_TRUE(dm->IsSensorInGroup(id, c.group)) << c.group << " " << id;
        for (int id : c.others)
            EXPECT_FALSE(dm->IsSensorInGroup(id, c.group)) << c.group << " " << id;
    }
}

// Groups 45 and 46 both begin with a valid 4, yet sensor 4 is not a member: one bad item rejects
// the whole list. Items are counted from 0, which makes "1-2-3" in "4,1-2-3" item 1.
TEST_F(DatasheetManagerTest, MalformedGroupsLogAndAreRetried)
{
    const struct
    {
        int group;
        const char* line;
    } cases[] = {
        {44, "Sensor Group ID 44 was empty"},
        {45, "Sensor Group ID 45, item 1 format was invalid"},
        {46, "Sensor Group ID 46, item 1 number was invalid"},
        {99, "Could not find sensor Group ID 99"},
    };
    auto* dm = DatasheetManager::instance();
    for (const auto& c : cases)
    {
        // The second attempt must log the same line again, which shows that a failed parse is not
        // kept as an empty group.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            LogCapture log;
            EXPECT_FALSE(dm->IsSensorInGroup(4, c.group));
            EXPECT_EQ(log.lines(), QStringList{c.line}) << c.group << " attempt " << attempt;
        }
    }
}

TEST_F(DatasheetManagerTest, ParsedGroupIsKeptAndInterfaceGroupsAreQuiet)
{
    auto* dm = DatasheetManager::instance();
    // This first question parses group 40 and stores its members; the change below comes after
    // that.
    ASSERT_TRUE(dm->IsSensorInGroup(7, 40));
    // Later changes of the document are not seen once a group has been parsed.
    QDomElement group =
        dm->GetDocument().documentElement().firstChildElement("SensorGroups").firstChildElement();
    // Group 40 must stay in kCatalog, as the loop ends only on meeting that ID.
    while (group.attribute("ID") != "40")
        group = group.nextSiblingElement();
    // GetDocument shares its nodes with the manager, so this really changes the manager's
    // catalogue.
    group.setAttribute("SensorIDs", "100");
    EXPECT_TRUE(dm->IsSensorInGroup(7, 40));
    EXPECT_FALSE(dm->IsSensorInGroup(100, 40));

    // Interface group 2 is malformed and 7 does not exist; both just answer false, where sensor
    // groups would log. The space in "3-8, 13" does no harm.
    LogCapture log;
    EXPECT_TRUE(dm->IsInterfaceInGroup(13, 1));
    EXPECT_TRUE(dm->IsInterfaceInGroup(3, 1));
    EXPECT_FALSE(dm->IsInterfaceInGroup(9, 2));
    EXPECT_FALSE(dm->IsInterfaceInGroup(9, 7));
    EXPECT_TRUE(log.lines().isEmpty());
}

// The list that sets the order is not the group's SensorIDs text, which for group 19 reads
// 500,23001,23015. In group 30, sensor 602 leads through group 16 despite its two inputs; then
// come Alpha (600) and ?Beta (601) with one input, and 603 with two. Group 20 also spans 23051 and
// 23053, which have no sensor element and so do not appear.
TEST_F(DatasheetManagerTest, DisplayOrderOfGroups)
{
    // Group 19: listed sensors in the list's order, then the others.
    EXPECT_EQ(Order(19), (QList<int>{23015, 23001, 500}));
    // General rule: group 16 first, then by number of inputs, then by name without a leading "?".
    EXPECT_EQ(Order(30), (QList<int>{602, 600, 601, 603}));
    // Group 20: listed sensors in the list's order, the others by the general rule.
    EXPECT_EQ(Order(20), (QList<int>{23050, 23052, 602, 600, 601, 603}));
}

TEST_F(DatasheetManagerTest, NamedSummaryOfAGroup)
{
    NameValuePairVector list;
    list.AddItem("kept", -1);
    DatasheetManager::instance()->GetSensorSummary(19, list);
    // The summary is added behind what the list already holds: one kept entry plus the three
    // sensors of group 19.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].name, "kept");
    EXPECT_EQ(list[1].name, "Sensor 23015");
    EXPECT_EQ(list[1].value, 23015);
    EXPECT_EQ(list[3].value, 500);
}
