/*
 * Drives a typed-in column of a running repository and checks how appended strings settle its type
 * and decimal places, how its data sets are numbered, deleted, replaced and recovered, and what it
 * writes to and reads from an XML element. A test gets its column from NewColumn, creates a set
 * under an ID and then adds or looks up data through that ID. UEDEventLog turns events into short
 * strings, so comparing one list checks both their content and their order. With run following on,
 * a set answers to a tracking ID and to its own data set ID, and the two are not interchangeable
 * when deleting.
 */
#include "DomUtils.h"
#include "RunningRepositoryFixture.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZLocaleSettings.h"
#include "ZStringValue.h"
#include "ZUserEnteredDataMeasurement.h"

#include <QDomDocument>
#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
// Records the data-type and formatter events of a typed-in column.
class UEDEventLog : public ZEventHandlerHost
{
public:
    explicit UEDEventLog(ZUserEnteredDataMeasurement& m)
    {
        ZData::IUserEnteredDataMeasurement& i = m;
        i.UsageDataTypeChanged.AddDelegate(MakeDelegate(this, &UEDEventLog::OnType));
        i.DefaultNumberFormatterChanged.AddDelegate(MakeDelegate(this, &UEDEventLog::OnFormatter));
    }
    void OnType(ZData::IUserEnteredDataMeasurement&, ZData::ZUserEnteredDataTypeChangedEventArgs& a)
    {
        // The types are logged as numbers; in the tests below 1 goes with Numbers and 2 with Text.
        log << QString("type %1>%2").arg(a.GetOldDataType()).arg(a.GetNewDataType());
    }
    void OnFormatter(ZData::IDataSource&, ZData::ZNumberFormatterChangedEventArgs& a)
    {
        // Only the fixed precision is logged, so a formatter change that leaves it at 2 would
        // still add an entry, "precision 2>2".
        log << QString("precision %1>%2")
                   .arg(a.GetOldFormatter().GetFixedPrecision())
                   .arg(a.GetNewFormatter().GetFixedPrecision());
    }
    QStringList log;
};

// A started repository with "." as the application's decimal point.
class UserEnteredColumnTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
        locale.SetPreferredLanguagesSource([] { return QStringList{"en"}; });
        // The C locale uses "." as its decimal point, so strings such as "1.5" read the same
        // whatever the machine's own locale is.
        locale.SetSystemLocale(QLocale::c());
        locale.Initialize(QString(), true);
    }
    void TearDown() override
    {
        // The settings instance is shared by the whole process, so without this reset the English
        // and C sources would leak into later tests.
        ZLocaleSettings::sLocaleSettingsInstance.ResetSystemSources();
        RunningRepositoryFixture::TearDown();
    }

    // Gives null when the repository's new source is of another class, since a failed pointer cast
    // does not throw. The tests use the result without deleting it.
    ZUserEnteredDataMeasurement* NewColumn(ZData::DataType::Enum type, bool tracksRuns = false)
    {
        return dynamic_cast<ZUserEnteredDataMeasurement*>(
            Source(repo->AddUserEnteredData("Typed", type, tracksRuns)));
    }
    // The numeric part is 0.0 in every call, so whatever type and precision the column arrives at
    // comes from the string. A failed assertion here leaves only this helper, and the calling test
    // carries on.
    static void Append(ZUserEnteredDataMeasurement* m, const ExperimentUID& id, const QString& text)
    {
        ZData::IDataEdit* edit = m->GetDataEdit(id);
        ASSERT_NE(edit, nullptr);
        edit->AppendDataValue(ZDataValue(0.0), ZStringValue(text));
    }
    // Data set numbers start at 1 in these tests, so 0 for an unknown ID cannot be mistaken for a
    // real set.
    static unsigned int RunOf(ZUserEnteredDataMeasurement* m, const ExperimentUID& id)
    {
        ZData::IDataInfo* info = m->GetDataInfo(id);
        return info != nullptr ? info->GetDataGroupNumber() : 0u;
    }
};
} // namespace

TEST_F(UserEnteredColumnTest, ValuesDecideTheTypeAndTheDecimals)
{
    ZUserEnteredDataMeasurement* m = NewColumn(ZData::DataType::DecidedByValues);
    ASSERT_NE(m, nullptr);
    // Listening starts before the data set exists, so the first expected list also shows that
    // creating an empty set raises neither event.
    UEDEventLog events(*m);
    ExperimentUID id;
    m->CreateUEDDataSet(id, "Data");

    // The first value settles the type before the precision: one decimal in "1.5" takes the
    // precision from 0 to 1.
    Append(m, id, "1.5");
    EXPECT_EQ(events.log, QStringList({"type 0>1", "precision 0>1"}));
    EXPECT_EQ(m->GetDataType(), ZData::DataType::Numbers);

    events.log.clear();
    // The type is already Numbers, so the second decimal of "2.25" is the only news.
    Append(m, id, "2.25");
    EXPECT_EQ(events.log, QStringList({"precision 1>2"}));

    events.log.clear();
    // One word makes the whole column text although two numbers remain in it. It sits in the third
    // row, hence the zero-based index 2.
    Append(m, id, "word");
    EXPECT_EQ(events.log, QStringList({"type 1>2"}));
    EXPECT_EQ(m->GetDataType(), ZData::DataType::Text);
    EXPECT_EQ(m->GetTextValueIndex(), 2);

    // The only word goes while numbers remain.
    events.log.clear();
    // The type is worked out again on deletion. No precision event follows, so the number format
    // comes through the spell as text unchanged.
    m->GetDataEdit(id)->DeleteDataAtIndex(2);
    EXPECT_EQ(events.log, QStringList({"type 2>1"}));
    EXPECT_EQ(m->GetDataType(), ZData::DataType::Numbers);
}

TEST_F(UserEnteredColumnTest, AFormatterSetFromOutsideEndsTheAutomaticPrecision)
{
    ZUserEnteredDataMeasurement* m = NewColumn(ZData::DataType::DecidedByValues);
    ExperimentUID id;
    m->CreateUEDDataSet(id, "Data");
    // The formatter is edited as a local copy, so the column sees the change only when it is
    // handed back through SetNumberFormatter.
    ZNumberFormatter formatter = m->GetNumberFormatter();
    formatter.SetFixedPrecision(1);
    m->SetNumberFormatter(formatter);
    // Three decimals would raise an automatic precision to 3; here it has to stay at the 1 that
    // was set.
    Append(m, id, "1.125");
    EXPECT_EQ(m->GetNumberFormatter().GetFixedPrecision(), 1);

    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    m->Save(e);
    EXPECT_EQ(e.attribute("AutoDetectNumberFormat"), "FALSE");
}

TEST_F(UserEnteredColumnTest, SetsWithoutRunFollowingAreNumberedAndTheNumberReused)
{
    ZUserEnteredDataMeasurement* m = NewColumn(ZData::DataType::Numbers);
    ExperimentUID ids[3];
    // The loop takes each ID by reference so that the array element itself is what
    // CreateUEDDataSet works on. The "%1" in the name is replaced by the set's number, which makes
    // the third one "Set 3".
    for (ExperimentUID& id : ids)
        m->CreateUEDDataSet(id, "Set %1");
    EXPECT_EQ(RunOf(m, ids[0]), 1u);
    EXPECT_EQ(RunOf(m, ids[1]), 2u);
    EXPECT_EQ(RunOf(m, ids[2]), 3u);
    EXPECT_EQ(m->GetDataInfo(ids[2])->GetName(), "Set 3");

    // The flag keeps the deleted set for recovery. Sets 1 and 2 remain, so the next number falls
    // back from 4 to 3, and recovering the third set raises it to 4 again.
    m->DeleteUEDDataSet(ids[2], true);
    EXPECT_EQ(m->GetNextDataSetNumber(), 3u);
    m->RecoverUEDDataSet(ids[2]);
    EXPECT_EQ(m->GetNextDataSetNumber(), 4u);
    EXPECT_NE(m->GetDataSet(ids[2]), nullptr);
}

TEST_F(UserEnteredColumnTest, RunFollowingIsSwitchedOnceAndHandsOutTrackingIDs)
{
    ZUserEnteredDataMeasurement* m = NewColumn(ZData::DataType::Numbers);
    int changes = 0;
    struct Counter : ZEventHandlerHost
    {
        int* count;
        void On(ZData::IDataMeasurement&, ZData::ZDataSetsTrackRunsChangedEventArgs&) { ++*count; }
    } counter;
    // The pointer has no initial value, so it must be set before an event can reach On.
    counter.count = &changes;
    static_cast<ZData::IDataMeasurement&>(*m).DataSetsTrackRunsChanged.AddDelegate(
        MakeDelegate(&counter, &Counter::On));

    // The column was created without run following, so this changes nothing and must stay silent;
    // only the next call is a real switch.
    m->SetDataSetsTrackRuns(false);
    EXPECT_EQ(changes, 0);
    m->SetDataSetsTrackRuns(true);
    EXPECT_EQ(changes, 1);
    // The one switch turns on creation and deletion with runs as well as copying from the prior
    // set, and it moves the column to the Run group.
    EXPECT_TRUE(m->DataSetCreationFollowsRuns());
    EXPECT_TRUE(m->DataSetDeletionFollowsRuns());
    EXPECT_TRUE(m->NewDataSetCopiesPriorDataSet());
    EXPECT_EQ(m->GetDataGroup(), ZData::DataParameter::DataGroup::Run);

    ExperimentUID tracking;
    m->CreateUEDDataSet(tracking, "Typed");
    ZDataSet* set = m->GetDataSet(tracking);
    ASSERT_NE(set, nullptr);
    // The ID used at creation tracks the set but is not the set's own ID, yet GetDataSet and
    // GetData both accept it.
    EXPECT_NE(set->GetDataSetID(), tracking);
    EXPECT_EQ(set->GetDataGroupNumber(), 1u);
    EXPECT_EQ(m->GetData(tracking), static_cast<ZData::IDataRead*>(set));

    // By data-set ID, a kept deletion finds no tracked set.
    m->DeleteUEDDataSet(set->GetDataSetID(), true);
    EXPECT_NE(m->GetDataSet(tracking), nullptr);
}

TEST_F(UserEnteredColumnTest, ARunDeletedForAnotherReasonLeavesAReplacementUntilUndone)
{
    ZUserEnteredDataMeasurement* m = NewColumn(ZData::DataType::DecidedByValues, true);
    ExperimentUID tracking;
    m->CreateUEDDataSet(tracking, "Typed");
    ZDataSet* original = m->GetDataSet(tracking);
    ASSERT_NE(original, nullptr);
    const ExperimentUID originalID = original->GetDataSetID();
    Append(m, tracking, "1.5");
    Append(m, tracking, "2.5");
    // The symbol is copied, recoloured and set again, which gives the original a mark that can be
    // recognised on its replacement.
    ZDataSymbol symbol = *original->GetDataSetSymbol();
    symbol.SetColor(ZColor(0xFF123456u));
    original->SetDataSetSymbol(symbol);

    // The run control takes the run's parameters first.
    ZDataParameterManager::Instance()->DeleteRunParameterSet(originalID, true);
    m->DeleteDataSet(originalID, true, ZData::DeleteRunReason::Undefined);

    // The same tracking ID now leads to a different set. It has a new data set ID but takes over
    // run number 1, the symbol colour and both rows, so index 1 reads "2.5".
    ZDataSet* replacement = m->GetDataSet(tracking);
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement->GetDataSetID(), originalID);
    EXPECT_EQ(replacement->GetDataGroupNumber(), 1u);
    EXPECT_EQ(replacement->GetDataSetSymbol()->GetColor(), ZColor(0xFF123456u));
    ASSERT_EQ(replacement->GetDataSize(), 2u);
    ZStringValue text;
    replacement->GetDataAtIndex(1, text);
    EXPECT_EQ(text.GetString(), "2.5");
    // The deleted set is the very same object, which is why the pointer taken before the deletion
    // can still be compared.
    EXPECT_EQ(m->GetDeletedDataInfo(originalID), static_cast<ZData::IDataInfo*>(original));

    // The ID is read now because recovery removes the replacement from the column, and its pointer
    // should not be used after that.
    const ExperimentUID replacementID = replacement->GetDataSetID();
    // The run's parameters come back before the data set, just as they went before it on deletion.
    ZDataParameterManager::Instance()->RecoverRunParameterSet(originalID);
    m->RecoverDataSet(originalID);
    EXPECT_EQ(m->GetDataSet(replacementID), nullptr);
    ASSERT_NE(m->GetDataSet(tracking), nullptr);
    EXPECT_EQ(m->GetDataSet(tracking)->GetDataSetID(), originalID);
    // A count of 1 shows that the original took the replacement's place and was not added beside
    // it.
    EXPECT_EQ(m->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 1u);
}

TEST_F(UserEnteredColumnTest, RunsDeletedAsDataSetsOnlyLeaveNoReplacement)
{
    ZUserEnteredDataMeasurement* m = NewColumn(ZData::DataType::DecidedByValues, true);
    ExperimentUID tracking;
    m->CreateUEDDataSet(tracking, "Typed");
    const ExperimentUID id = m->GetDataSet(tracking)->GetDataSetID();
    // Apart from the reason, this is the same call that leaves a replacement in the test above;
    // with RunDiscarded the tracking ID must lead to nothing.
    m->DeleteDataSet(id, true, ZData::DeleteRunReason::RunDiscarded);
    EXPECT_EQ(m->GetDataSet(tracking), nullptr);
    EXPECT_EQ(m->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 0u);
}

TEST_F(UserEnteredColumnTest, ATextColumnSavesItsStorageAsUnsignedAndOpensAsText)
{
    ZUserEnteredDataMeasurement* m = NewColumn(ZData::DataType::Text);
    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    m->Save(e);
    // 4294967295 is -1 seen as an unsigned 32-bit number, and opening the element has to turn it
    // back into Text storage.
    EXPECT_EQ(e.attribute("UserBuffStorageType"), "4294967295");
    EXPECT_EQ(e.attribute("UserDataType2"), "2");
    EXPECT_EQ(e.attribute("UserDataEvaluatedType"), "2");
    EXPECT_FALSE(e.hasAttribute("UEDDecimalSeparator"));
    // The order in which attributes are written is part of the expected format, not just their
    // presence.
    const QStringList order = DomUtils::AttributeOrder(e);
    EXPECT_LT(order.indexOf("UserDataType2"), order.indexOf("UserBuffStorageType"));
    EXPECT_LT(order.indexOf("AutoDetectNumberFormat"), order.indexOf("UserDataEvaluatedType"));

    ZUserEnteredDataMeasurement opened{repo};
    opened.Open(e);
    EXPECT_EQ(opened.GetBufferStorageType(), ZData::BufferStorageType::Text);
    EXPECT_EQ(opened.GetDataType(), ZData::DataType::Text);
}

TEST_F(UserEnteredColumnTest, OpeningNumbersSavedWithAnotherSeparatorRewritesThem)
{
    ZUserEnteredDataMeasurement* m = NewColumn(ZData::DataType::DecidedByValues);
    ExperimentUID id;
    m->CreateUEDDataSet(id, "Data");
    Append(m, id, "1,25");
    Append(m, id, "3");
    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    m->Save(e);
    // The element is altered to look like a column of numbers, type 1, that was saved where the
    // comma is the decimal separator.
    e.setAttribute("UserDataEvaluatedType", 1);
    e.setAttribute("UEDDecimalSeparator", ",");

    MoveToFreshStagingFolder(QStringLiteral("second"));
    ZUserEnteredDataMeasurement opened{repo};
    opened.Open(e);
    ZDataSet* set = opened.GetDataSet(id);
    ASSERT_NE(set, nullptr);
    ZStringValue text;
    set->GetDataAtIndex(0, text);
    // "1,25" is rewritten with the current separator as "1.25". Its two decimals set the precision
    // to 2, and the "3" beside it does not lower that. With one set opened, the next number is 2.
    EXPECT_EQ(text.GetString(), "1.25");
    EXPECT_EQ(opened.GetNumberFormatter().GetFixedPrecision(), 2);
    EXPECT_EQ(opened.GetNextDataSetNumber(), 2u);
}
