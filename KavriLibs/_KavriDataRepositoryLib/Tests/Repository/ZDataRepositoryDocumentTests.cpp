/*
 * Checks that a repository saved to a DOM document comes back with the same data, sources and IDs
 * when it is opened. A test fills the store through `repo`, then SaveRepository writes it under a
 * new DataRepository element owned by the fixture's `document`. That element is inspected,
 * compared as bytes, or edited and handed to repo->Open. Sensor columns have to be bound before
 * Open runs, because an entry for a sensor column that is not there is reported and skipped. The
 * helpers at the top turn a data set or an element into plain lists, so that two states can be
 * compared with one assertion.
 */
#include "AdapterTestSupport.h"
#include "DomUtils.h"
#include "ICalculationMeasurement.h"
#include "RunningRepositoryFixture.h"
#include "StartedRepository.h"
#include "ZDataParameterManager.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZDataTimer.h"
#include "ZTimeMeasurement.h"
#include "ZSensorMeasurement.h"
#include "ZUserEnteredDataMeasurement.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <vector>

using namespace KavriTest;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
// Rows of one data set as plain numbers. Equality is exact, so a save and open must give back the
// very same doubles, not merely close ones.
struct SetValues
{
    std::vector<double> times;
    std::vector<double> values;
    bool operator==(const SetValues& o) const { return times == o.times && values == o.values; }
};

// Reads the rows the set currently shows, so two deleted rows out of six leave four pairs here.
// Both getters return 0 on success. The checks are EXPECT because an ASSERT may only stand in a
// function that returns void.
SetValues ReadValues(const ZDataSet& set)
{
    SetValues out;
    for (unsigned int i = 0; i < set.GetDataSize(); ++i)
    {
        ZDataValue t;
        ZDataValue v;
        EXPECT_EQ(set.GetIndependentValueAtIndexFullAccess(i, t), 0u);
        EXPECT_EQ(set._GetDataAtIndex(i, v, false), 0u);
        out.times.push_back(t.GetValue());
        out.values.push_back(v.GetValue());
    }
    return out;
}

// One flag per row, found by asking about the one-row range from i to i.
std::vector<bool> ExcludedRows(const ZDataSet& set)
{
    std::vector<bool> out;
    for (unsigned int i = 0; i < set.GetDataSize(); ++i)
        out.push_back(set.HasExcludedDataInRange(i, i));
    return out;
}

// Lists the direct child elements in document order. Text and comments are passed over and
// grandchildren are not visited.
QStringList ChildTags(const QDomElement& element)
{
    QStringList tags;
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        tags << c.tagName();
    return tags;
}

class RepositoryDocumentTest : public RunningRepositoryFixture
{
protected:
    // The store has to stop here and not in a destructor: members of this class are destroyed
    // before those of the base fixture, so a later stop would find the sensor doubles gone.
    void TearDown() override
    {
        ZData::StopRepository();
        RunningRepositoryFixture::TearDown();
    }

    // Starts a new document on every call, so a second save never mixes with the first. The
    // returned element belongs to `document`, and tests that add nodes to it create them from that
    // same document.
    QDomElement SaveRepository()
    {
        document = QDomDocument();
        QDomElement element = document.createElement(QStringLiteral("DataRepository"));
        document.appendChild(element);
        repo->Save(element);
        return element;
    }

    // Outlive the store, which unbinds its sensor measurements when it stops.
    FakeSensor sensor;
    FakeMeasurement hardwareMeasurement;
    QDomDocument document;
};
} // namespace

// Edits a recorded run in three ways, saves it, opens it in a new store, and then undoes two of
// the edits there to show that the hidden rows survived as well.
TEST_F(RepositoryDocumentTest, RecordedRunWithEditsOpensInAFreshRepository)
{
    ZSensorMeasurement* measurement = BindSensorMeasurement(hardwareMeasurement, sensor);
    repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Walk"), ZData::RecordingMode::Continuous,
                                 0.0, false, ZData::MaxTimeValue);
    const ExperimentUID runID = repo->GetRunParameterSetID();
    hardwareMeasurement.Deliver({{0.0, 1.0}, {0.1, 2.0}, {0.2, 3.0}, {0.3, 4.0}, {0.4, 5.0}, {0.5, 6.0}});
    repo->StopCollectingRunData();

    ZDataSet* set = measurement->GetDataSet(runID);
    ASSERT_NE(set, nullptr);
    // The offset moves the whole time column: 0.0 becomes 2.0 and 0.3 becomes 2.3.
    ASSERT_EQ(repo->OffsetIndependentData(measurement->GetDataSourceID(), runID, 2.0),
              ZData::DataError::NoError);
    ExperimentUID deletion;
    // Deletes rows 1 to 2, the samples at 2.1 and 2.2, which leaves the four times checked below.
    // The ID filled in here is needed later to recover the block.
    ASSERT_EQ(set->DeleteDataRangeAtIndex(deletion, 1, 2, true), 0u);
    ExperimentUID exclusion;
    ASSERT_EQ(set->ExcludeDataRange(exclusion, 1, 1), 0u);
    const SetValues before = ReadValues(*set);
    const std::vector<bool> excludedBefore = ExcludedRows(*set);
    ASSERT_EQ(before.times, (std::vector<double>{2.0, 2.3, 2.4, 2.5}));
    const int transactionCount = set->GetTransactions().size();

    QDomElement element = SaveRepository();
    // Transactions go into an element of their own that is never appended to the repository's
    // element, so Open does not see them and OpenTransactions has to load them separately.
    QDomElement transactions = document.createElement(QStringLiteral("DataSetTransactions"));
    set->SaveTransactions(transactions);

    // The staging folder changes before the old store stops, so the new one starts in an empty
    // place. `repo` must be fetched again, since the old pointer belongs to the stopped store.
    MoveToFreshStagingFolder(QStringLiteral("second"));
    ZData::StopRepository();
    ZData::StartRepository();
    repo = KavriTest::StartedRepository();
    // Binding comes before Open so that the saved sensor entry finds a live column with its ID to
    // put the data in.
    ZSensorMeasurement* reopened = BindSensorMeasurement(hardwareMeasurement, sensor);
    repo->Open(element);

    ZDataSet* opened = reopened->GetDataSet(runID);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(ReadValues(*opened), before);
    EXPECT_EQ(ExcludedRows(*opened), excludedBefore);
    EXPECT_TRUE(opened->DataHasBeenDeleted());
    EXPECT_TRUE(ZDataParameterManager::Instance()->RunParameterSetExists(1u));

    // Without this the new store would not know the IDs `exclusion` and `deletion`, and neither
    // edit could be reversed by ID.
    opened->OpenTransactions(transactions);
    ASSERT_EQ(opened->GetTransactions().size(), transactionCount);
    // The edits are undone in the opposite order to the one they were made in: first the
    // exclusion, then the deletion.
    ASSERT_EQ(opened->ReverseIncludeExcludeTransaction(exclusion), 0u);
    ASSERT_EQ(opened->RecoverDeletedDataBlock(deletion), 0u);
    const SetValues restored = ReadValues(*opened);
    // Values 2 and 3 are back in their old places at rows 1 and 2, so the document carried the
    // deleted samples too.
    EXPECT_EQ(restored.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(restored.times.front(), 2.0);
    EXPECT_EQ(ExcludedRows(*opened), std::vector<bool>(6, false));
}

// Fixes the order of the saved elements, and that neither a removed source nor a proxy column is
// written.
TEST_F(RepositoryDocumentTest, SaveWritesBuiltInsThenEachLiveSourceOnceThenRunParameters)
{
    repo->AddUserEnteredData(QStringLiteral("Notes"), ZData::DataType::Numbers, true);
    ZData::ICalculationMeasurement* calculation = repo->CreateCalculationMeasurement(QStringLiteral("Calc"));
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(calculation));
    // Passing true when removing keeps the source among the deleted ones, so this checks that a
    // source kept that way is still left out of the save.
    const ZDataToken removed =
        repo->AddUserEnteredData(QStringLiteral("Gone"), ZData::DataType::Numbers, true);
    ASSERT_TRUE(repo->RemoveDataSource(removed.GetDataSourceID(), true));
    // A bundle's index and wavelength columns, like the store's own, are made afresh and never saved.
    ASSERT_NE(repo->AddProxyIndependentMeasurement(ZData::IndependentMeasurementType::Index, nullptr),
              nullptr);
    ASSERT_NE(repo->AddProxyIndependentMeasurement(ZData::IndependentMeasurementType::Wavelength, nullptr),
              nullptr);

    // The second pass shows that saving leaves the store as it was: nothing is added, dropped or
    // reordered by the first save.
    for (int pass = 0; pass < 2; ++pass)
    {
        const QDomElement element = SaveRepository();
        EXPECT_EQ(ChildTags(element),
                  QStringList({"SelectionManager", "MasterTimeMeasurement", "MasterDateTimeMeasurement",
                               "DataTimerMeasurement", "DataSource", "DataSource", "RunParameters"}));
        QStringList written;
        // Each entry is reduced to type number, virtual flag and name. The order is that of
        // adding, Notes before Calc.
        for (QDomElement c = element.firstChildElement("DataSource"); !c.isNull();
             c = c.nextSiblingElement("DataSource"))
            written << c.attribute("DataMeasSourceType") + " " + c.attribute("MeasurementIsVirtual") + " " +
                           c.attribute("LongName");
        EXPECT_EQ(written, QStringList({"1001 FALSE Notes", "1007 FALSE Calc"}));
    }
}

// Equal stores must give equal bytes, although Qt's hash order changes with the seed.
TEST_F(RepositoryDocumentTest, SavedBytesDoNotDependOnTheHashSeed)
{
    repo->AddUserEnteredData(QStringLiteral("Notes"), ZData::DataType::Numbers, true);
    repo->AddDataSource(
        std::unique_ptr<ZData::IDataSource>(repo->CreateCalculationMeasurement(QStringLiteral("Calc"))));
    ZSensorMeasurement* measurement = BindSensorMeasurement(hardwareMeasurement, sensor);
    repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Walk"), ZData::RecordingMode::Continuous,
                                 0.0, false, ZData::MaxTimeValue);
    const ExperimentUID runID = repo->GetRunParameterSetID();
    hardwareMeasurement.Deliver({{0.0, 1.0}, {0.1, 2.0}});
    repo->StopCollectingRunData();
    // Makes sure that the run left a data set, so recorded data is part of what gets saved and
    // compared.
    ASSERT_NE(measurement->GetDataSet(runID), nullptr);

    // The toolkit's attribute hashes take the seed current when they are made.
    qSetGlobalQHashSeed(0);
    SaveRepository();
    // Reference text, written under seed 0, which gives a fixed hash order.
    const QByteArray first = DomUtils::ToByteArray(document, 1);
    for (int pass = 0; pass < 4; ++pass)
    {
        // Qt takes -1 as a request for a new random seed, so each of the four passes may order its
        // hashes differently.
        qSetGlobalQHashSeed(-1);
        const QDomElement element = SaveRepository();
        EXPECT_EQ(DomUtils::ToByteArray(document, 1), first);
        // QDom keeps attributes in a hash, so their order would normally follow the seed. The type
        // and the virtual flag have to come first whatever the seed is.
        for (QDomElement c = element.firstChildElement("DataSource"); !c.isNull();
             c = c.nextSiblingElement("DataSource"))
            EXPECT_EQ(DomUtils::AttributeOrder(c).mid(0, 2),
                      QStringList({"DataMeasSourceType", "MeasurementIsVirtual"}));
    }
    // The seed is shared by the whole process, so tests that run later get a random one again
    // instead of the fixed 0.
    qSetGlobalQHashSeed(-1);
}

// Opens a document into a store that already holds some of its sources, then again after one has
// gone.
TEST_F(RepositoryDocumentTest, OpenAddsSavedColumnsAndSkipsWhatItCannotPlace)
{
    const ZDataToken notes =
        repo->AddUserEnteredData(QStringLiteral("Notes"), ZData::DataType::Numbers, true);
    QDomElement element = SaveRepository();
    // A handle on the saved Notes entry, kept so that the element can be taken out and put back
    // later.
    QDomElement typedIn = element.firstChildElement("DataSource");
    // Appends a made-up source entry carrying the four attributes that these checks depend on. It
    // lands after RunParameters, at the end of the element.
    const auto addSource = [&](const QString& type, const QString& id, const QString& name, const char* virt)
    {
        QDomElement e = document.createElement("DataSource");
        e.setAttribute("DataMeasSourceType", type);
        e.setAttribute("EUID", id);
        e.setAttribute("LongName", name);
        e.setAttribute("MeasurementIsVirtual", virt);
        element.appendChild(e);
    };
    // One new ID serves the five entries below; it matches no source in the store.
    const QString unknown = ExperimentUID(QUuid::createUuid()).ToString();
    // Five entries that must not become sources: a real and a virtual sensor column with no live
    // counterpart, type 1002, a type that is no number, and an empty type.
    addSource("1000", unknown, "Lost force", "FALSE");
    addSource("1000", unknown, "Lost copy", "TRUE");
    addSource("1002", unknown, "Time", "FALSE");
    addSource("x", unknown, "Garbled", "FALSE");
    addSource("", unknown, "Typeless", "FALSE");

    // The typed-in column is still live: its saved copy names the same ID.
    AddedSourceLog added(*repo);
    DebugLineCatcher debug;
    const int before = SourceCount();
    repo->Open(element);
    EXPECT_EQ(SourceCount(), before);
    EXPECT_TRUE(added.names.isEmpty());
    EXPECT_TRUE(debug.Lines().contains(
        "Unable to find opened Repository sensor measurement Lost force in the VORLAN!"));
    EXPECT_TRUE(
        debug.Lines().contains("Unable to find real measurement in Repository sensor measurements list: "
                               "Lost copy"));
    // Exactly one debug line mentions the ID of the column that is already live.
    EXPECT_EQ(debug.Lines().filter(notes.GetDataSourceID().ToString()).size(), 1);

    // Once the column has gone for good, the document brings it back.
    ASSERT_TRUE(repo->RemoveDataSource(notes.GetDataSourceID(), false));
    element.removeChild(typedIn);
    element.insertBefore(typedIn, element.firstChildElement("RunParameters"));
    repo->Open(element);
    // Notes is the only name logged, so the five entries that cannot be placed are skipped on this
    // second open too.
    EXPECT_EQ(added.names, QStringList({"Notes"}));
    ZDataSource* back = repo->FindDataSource(notes.GetDataSourceID());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDataSourceType(), ZData::DataSourceType::UserEnteredMeasurement);
}

// Opening may give a built-in source the saved ID, but not when that ID is null or already belongs
// to another source.
TEST_F(RepositoryDocumentTest, BuiltInSourcesKeepTheirIDWhenTheDocumentsIsNullOrTaken)
{
    const QString fresh = ExperimentUID(QUuid::createUuid()).ToString();
    struct Case
    {
        const char* name;
        QString timeID;
        QString timerID;
        bool timeAdopts;
    };
    // In the first case the time ID has an "i" where a hex digit belongs and the timer ID is no ID
    // at all, so both sources keep their own. In the second both entries hold one valid ID: the
    // time source takes it and the timer, finding it taken, keeps its own.
    const Case cases[] = {
        {"unreadable", QStringLiteral("{5d56be7i-d476-43d6-8d61-d00e9408c8ac}"), QStringLiteral("garbled"),
         false},
        {"shared", fresh, fresh, true},
    };
    for (const Case& c : cases)
    {
        QDomElement element = SaveRepository();
        element.firstChildElement("MasterTimeMeasurement").setAttribute("EUID", c.timeID);
        element.firstChildElement("DataTimerMeasurement").setAttribute("EUID", c.timerID);
        // Fetched anew in each round, because the reset at the end of the previous round replaced
        // the built-in sources.
        ZDataSource* time = repo->GetMasterTimeMeasurement();
        ZDataSource* timer = repo->GetDataTimerMeasurement();
        const ExperimentUID timeBefore = time->GetDataSourceID();
        const ExperimentUID timerBefore = timer->GetDataSourceID();

        repo->Open(element);
        EXPECT_EQ(time->GetDataSourceID(), c.timeAdopts ? ExperimentUID::FromString(fresh) : timeBefore)
            << c.name;
        EXPECT_EQ(timer->GetDataSourceID(), timerBefore) << c.name;
        // Looking up the current ID must lead to the same object, which would fail if the store
        // still filed the source under its former ID.
        EXPECT_EQ(repo->FindDataSource(time->GetDataSourceID()), time) << c.name;
        EXPECT_EQ(repo->FindDataSource(timer->GetDataSourceID()), timer) << c.name;

        // A reset removes the built-ins by ID: each must go exactly once.
        repo->Reset();
        EXPECT_NE(repo->GetMasterTimeMeasurement(), nullptr) << c.name;
    }
}
