/*
 * Exercises the manager that keeps one set of parameter values per run, reached either by run
 * number or by set ID. The manager is a singleton, started and stopped around each test, so
 * nothing carries over between them. A run can be found by number once its set is created and the
 * number is stored as a value of that set. Many calls answer with a plain code, 0 for success and
 * another number for each kind of failure, and changes are also reported through events that a
 * listener records.
 */
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZEventHandlerHost.h"

#include <QDateTime>
#include <QDomDocument>
#include <gtest/gtest.h>
#include <vector>

using namespace ZData;
using Attribute = ZData::DataParameter::Attribute;

namespace
{
const ExperimentUID ManagerSetA("{10000000-0000-4000-8000-000000000001}");
const ExperimentUID ManagerSetB("{20000000-0000-4000-8000-000000000002}");
const ExperimentUID ManagerPlayer("{40000000-0000-4000-8000-000000000004}");

// Copies what it needs from the event arguments, so a test can look at it after the call that
// raised the event has returned.
class Listener : public ZEventHandlerHost
{
public:
    void OnChanged(IDataParameterControl&, ZDataParameterValueChangedEventArgs& args)
    {
        changes.push_back(args);
    }
    void OnAdded(IDataParameterControl&, ZDataGroupParameterEventArgs& args)
    {
        added.push_back(args.GetParameterID());
    }

    std::vector<ZDataParameterValueChangedEventArgs> changes;
    std::vector<ExperimentUID> added;
};

class DataParameterManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZDataParameterManager::Start();
        manager = ZDataParameterManager::Instance();
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override { ZDataParameterManager::Stop(); }

    // Called after the runs are set up, so that the listener holds only events raised by the steps
    // under test.
    void Subscribe()
    {
        manager->RunParameterValueChanged.AddDelegate(MakeDelegate(&listener, &Listener::OnChanged));
        manager->RunParameterAdded.AddDelegate(MakeDelegate(&listener, &Listener::OnAdded));
    }

    // The number is itself a parameter, so the set must exist before it can be written. The last
    // argument forces the write past the read-only check.
    void AddRun(const ExperimentUID& set, unsigned int number)
    {
        manager->CreateRunParameterSet(set);
        ASSERT_EQ(0, manager->_SetRunParameterValue(set, DataParameter::RunNumber, number, true));
    }

    ZDataParameterManager* manager = nullptr;
    Listener listener;
};

// The order is relied on: it matches the list of expected names and puts the two writable
// parameters first. Addresses are kept and not copies, so building the table does not read an ID
// that may not be initialised yet.
const ExperimentUID* const SystemParameters[] = {
    &DataParameter::RunNumber,          &DataParameter::RunName,
    &DataParameter::RunStartTime,       &DataParameter::RunStopTime,
    &DataParameter::RecordingStartTime, &DataParameter::SampleRates,
    &DataParameter::RecordingMode};
} // namespace

TEST_F(DataParameterManagerTest, StartsWithTheSevenSystemParametersAndNoSets)
{
    EXPECT_EQ(manager, RunParameterControl());
    const ZParameterGroup* group = manager->GetRunParameterGroup();
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(DataParameter::DataGroup::Run, group->GetDataGroup());
    EXPECT_EQ(7, group->GetColumnIDs().size());
    const QString names[] = {"!Number!",          "!Name!",  "!Start Time!", "!Stop Time!",
                             "!Recording Start!", "!Rates!", "!Mode!"};
    for (int i = 0; i < 7; ++i)
    {
        const ZParameterColumn* column = group->GetColumn(*SystemParameters[i]);
        ASSERT_NE(nullptr, column) << i;
        EXPECT_EQ(names[i], column->GetName());
        // Number and name, at indexes 0 and 1, may be written by callers; the five after them are
        // read-only.
        EXPECT_EQ(i < 2 ? Attribute::None : Attribute::ReadOnly, column->GetAttributes()) << i;
    }
    EXPECT_EQ(0, manager->GetNumberOfParameterSets());

    // Stopping makes both ways of reaching the manager give null, and group must not be used from
    // here on. Starting again gives TearDown a manager to stop.
    ZDataParameterManager::Stop();
    EXPECT_EQ(nullptr, ZDataParameterManager::Instance());
    EXPECT_EQ(nullptr, RunParameterControl());
    ZDataParameterManager::Start();
    manager = ZDataParameterManager::Instance();
}

// A display name for an ID that is no system parameter is ignored, and reading it back gives an
// empty string. For a system parameter the name is stored at once, but the existing column keeps
// !Name! until Reset sets the columns up anew.
TEST_F(DataParameterManagerTest, OnlySystemParametersHaveDisplayNames)
{
    manager->SetSystemParameterName(ManagerPlayer, "ManagerPlayer");
    EXPECT_TRUE(manager->GetSystemParameterName(ManagerPlayer).isEmpty());
    manager->SetSystemParameterName(DataParameter::RunName, "Name");
    EXPECT_EQ(QString("Name"), manager->GetSystemParameterName(DataParameter::RunName));
    EXPECT_EQ(QString("!Name!"),
              manager->GetRunParameterGroup()->GetColumn(DataParameter::RunName)->GetName());
    manager->Reset();
    EXPECT_EQ(QString("Name"), manager->GetRunParameterGroup()->GetColumn(DataParameter::RunName)->GetName());
}

// Code 4 means that the parameter cannot be written without force, and a refused write raises no
// event. The forced write goes by set ID and raises exactly one event, whose old value is invalid
// because the start time had not been set before.
TEST_F(DataParameterManagerTest, ReadOnlyParametersNeedAForcedWrite)
{
    AddRun(ManagerSetA, 1);
    Subscribe();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);

    EXPECT_EQ(4, manager->SetRunParameterValue(1, DataParameter::RunStartTime, start));
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_EQ(4, manager->SetRunParameterValue(1, ManagerPlayer, "Ann")); // undefined counts as read-only

    EXPECT_EQ(0, manager->_SetRunParameterValue(ManagerSetA, DataParameter::RunStartTime, start, true));
    ASSERT_EQ(1u, listener.changes.size());
    const ZDataParameterValueChangedEventArgs& change = listener.changes[0];
    EXPECT_EQ(DataParameter::RunStartTime, change.GetParameterID());
    EXPECT_FALSE(change.GetOldValue().isValid());
    EXPECT_EQ(QVariant(start), change.GetNewValue());
    EXPECT_EQ(1u, change.GetRunNumber()); // filled in although the group sent 0

    QVariant value;
    EXPECT_EQ(0, manager->GetRunParameterValue(value, 1, DataParameter::RunStartTime));
    EXPECT_EQ(start, value.toDateTime());
}

// Both writes name run 9, which does not exist, yet they fail differently: 5 for the missing run,
// 4 for a read-only parameter. So the read-only check comes before the run is looked up.
TEST_F(DataParameterManagerTest, UnknownRunNumbers)
{
    EXPECT_EQ(5, manager->SetRunParameterValue(9, DataParameter::RunName, "x"));
    EXPECT_EQ(4, manager->SetRunParameterValue(9, DataParameter::RunStopTime, QDateTime::currentDateTime()));
    QVariant value;
    EXPECT_EQ(5, manager->GetRunParameterValue(value, 9, DataParameter::RunName));
    AddRun(ManagerSetA, 1);
    // Run 1 exists now, so the read gets past the run lookup and fails on the undefined parameter
    // instead, which has code 6.
    EXPECT_EQ(6, manager->GetRunParameterValue(value, 1, ManagerPlayer));
    EXPECT_TRUE(manager->GetUniqueRunGroupID(9).IsNull());
    EXPECT_EQ(0u, manager->GetCorrespondingRunNumber(ManagerSetB));
}

// Run 2 is added before run 1 on purpose: the list of run numbers must come back as 1, 2, sorted
// and not in order of creation.
TEST_F(DataParameterManagerTest, RunNumbersAndSetsMapBothWaysWhileTheSetIsLive)
{
    AddRun(ManagerSetB, 2);
    AddRun(ManagerSetA, 1);
    Subscribe();
    EXPECT_EQ(0, manager->SetRunParameterValue(2, DataParameter::RunName, "Run #2"));
    ASSERT_EQ(1u, listener.changes.size());
    EXPECT_EQ(2u, listener.changes[0].GetRunNumber());

    for (unsigned int run : {1u, 2u})
        EXPECT_EQ(run, manager->GetCorrespondingRunNumber(manager->GetUniqueRunGroupID(run)));
    EXPECT_EQ((std::vector<unsigned int>{1, 2}), manager->GetListOfRunParameterIDs());
    EXPECT_EQ(2, manager->GetNumberOfParameterSets());

    // While deleted, the set is missing from the lookups by number and by ID, from the count and
    // from the list. Recovering it brings it back under its old number, so its values have to be
    // kept while it is gone.
    manager->DeleteRunParameterSet(ManagerSetA, true);
    EXPECT_FALSE(manager->RunParameterSetExists(1u));
    EXPECT_FALSE(manager->RunParameterSetExists(ManagerSetA));
    EXPECT_TRUE(manager->GetUniqueRunGroupID(1).IsNull());
    EXPECT_EQ(1, manager->GetNumberOfParameterSets());
    EXPECT_EQ((std::vector<unsigned int>{2}), manager->GetListOfRunParameterIDs());

    manager->RecoverRunParameterSet(ManagerSetA);
    EXPECT_TRUE(manager->RunParameterSetExists(1u));
    EXPECT_EQ(ManagerSetA, manager->GetUniqueRunGroupID(1));
}

// Adding the same ID a second time gives 3. Run 1 gets no value for the parameter, so the query
// for Ann returns run 2 alone, as a run number and not as a set ID.
TEST_F(DataParameterManagerTest, CallersAddTheirOwnParametersAndQueryThem)
{
    EXPECT_EQ(0, manager->AddRunParameter(ManagerPlayer, "KJUserName", Attribute::Custom));
    EXPECT_EQ(3, manager->AddRunParameter(ManagerPlayer, "KJUserName", Attribute::Custom));
    AddRun(ManagerSetA, 1);
    AddRun(ManagerSetB, 2);
    EXPECT_EQ(0, manager->SetRunParameterValue(2, ManagerPlayer, "Ann"));
    EXPECT_EQ((QList<unsigned int>{2}), manager->SimpleANDQuery({QueryParameter(ManagerPlayer, "Ann")}));
}

// The listener joins after the custom parameter is added, so the seven events it counts come from
// Reset alone, which adds the system parameters again, from the run number to the recording mode.
TEST_F(DataParameterManagerTest, ResetDropsSetsAndAddedParametersAndAnnouncesTheSystemOnes)
{
    manager->AddRunParameter(ManagerPlayer, "KJUserName", Attribute::Custom);
    AddRun(ManagerSetA, 1);
    Subscribe();
    manager->Reset();
    EXPECT_EQ(0, manager->GetNumberOfParameterSets());
    EXPECT_EQ(nullptr, manager->GetRunParameterGroup()->GetColumn(ManagerPlayer));
    EXPECT_EQ(7u, listener.added.size());
    EXPECT_EQ(DataParameter::RunNumber, listener.added.front());
    EXPECT_EQ(DataParameter::RecordingMode, listener.added.back());
}

// A run is added first, so the empty answers come from the missing group and not from missing
// data. Calls that return a code give 1; the lookups give a null ID, 0, false or an empty list,
// and saving adds no element.
TEST_F(DataParameterManagerTest, WithoutAGroupEveryOperationAnswersItsEmptyResult)
{
    AddRun(ManagerSetA, 1);
    manager->DeleteAllGroups();
    QVariant value;
    EXPECT_EQ(1, manager->AddRunParameter(ManagerPlayer, "p", Attribute::Custom));
    EXPECT_EQ(1, manager->SetRunParameterValue(1, DataParameter::RunName, "x"));
    EXPECT_EQ(1, manager->GetRunParameterValue(value, 1, DataParameter::RunName));
    EXPECT_EQ(1, manager->_GetRunParameterValue(value, ManagerSetA, DataParameter::RunName));
    EXPECT_EQ(NullUniqueGroupID, manager->GetUniqueRunGroupID(1));
    EXPECT_EQ(0u, manager->GetCorrespondingRunNumber(ManagerSetA));
    EXPECT_EQ(0, manager->GetNumberOfParameterSets());
    EXPECT_FALSE(manager->RunParameterSetExists(1u));
    EXPECT_TRUE(manager->GetListOfRunParameterIDs().empty());
    EXPECT_TRUE(manager->SimpleANDQuery({}).isEmpty());

    QDomDocument doc;
    QDomElement parent = doc.createElement("RunParameters");
    manager->Save(parent);
    EXPECT_FALSE(parent.hasChildNodes());
}

TEST_F(DataParameterManagerTest, SaveAndOpenGoThroughTheGroupElement)
{
    AddRun(ManagerSetA, 1);
    manager->SetRunParameterValue(1, DataParameter::RunName, "Run #1");
    QDomDocument doc;
    QDomElement parent = doc.createElement("RunParameters");
    doc.appendChild(parent);
    manager->Save(parent);
    ASSERT_EQ(1, parent.childNodes().size());
    EXPECT_EQ(QString("RunParameterGroup"), parent.firstChildElement().tagName());

    // Clears the values, so that what is read later can only come from the saved element. Opening
    // an element with no group inside leaves the manager without sets.
    manager->Reset();
    QDomElement nothing = doc.createElement("RunParameters");
    manager->Open(nothing);
    EXPECT_EQ(0, manager->GetNumberOfParameterSets());

    manager->Open(parent);
    QVariant value;
    // Finding the run by number 1 shows that the number was saved along with the name.
    EXPECT_EQ(0, manager->GetRunParameterValue(value, 1, DataParameter::RunName));
    EXPECT_EQ(QVariant("Run #1"), value);
}
