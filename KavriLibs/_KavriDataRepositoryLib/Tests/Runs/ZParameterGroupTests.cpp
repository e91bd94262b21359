/*
 * Pins down how ZParameterGroup behaves as a table whose rows are run sets and whose columns are
 * parameters, and how that table travels to and from XML. The fixture gives a test a fresh group
 * with five built-in columns, wired to an owner that records notifications, so both stored values
 * and raised events can be checked. Early tests cover result codes, run number uniqueness, soft
 * deletion and queries. Later ones save into a QDomDocument and open the result again, or feed
 * hand-built XML and base64 text to Open to fix what is accepted and what becomes an empty value.
 */
#include "IGroupParameterOwner.h"
#include "ZDataIdentifiers.h"
#include "ZParameterGroup.h"

#include <QDataStream>
#include <QDateTime>
#include <QDomDocument>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

using namespace ZData;
using Attribute = ZData::DataParameter::Attribute;

namespace
{
// Leading digits rise from set A to set C and on to the two parameters, so the expected identifier
// order can be read straight off these constants. The save test adds B before A and relies on A
// coming first.
const ExperimentUID SetA("{10000000-0000-4000-8000-000000000001}");
const ExperimentUID SetB("{20000000-0000-4000-8000-000000000002}");
const ExperimentUID SetC("{30000000-0000-4000-8000-000000000003}");
const ExperimentUID Player("{40000000-0000-4000-8000-000000000004}");
const ExperimentUID Profile("{50000000-0000-4000-8000-000000000005}");

// Stores notifications in arrival order. Setup work also ends up in these lists, so a test that
// counts events must clear the matching list just before the step it measures.
class RecordingOwner : public IGroupParameterOwner
{
public:
    void RaiseDataGroupParameterValueChangedEvent(ZDataParameterValueChangedEventArgs args) override
    {
        changes.push_back(args);
    }
    void RaiseDataGroupParameterAddedEvent(ZDataGroupParameterEventArgs args) override
    {
        added.push_back(args);
    }

    std::vector<ZDataParameterValueChangedEventArgs> changes;
    std::vector<ZDataGroupParameterEventArgs> added;
};

class ParameterGroupTest : public ::testing::Test
{
protected:
    ParameterGroupTest() : group(DataParameter::DataGroup::Run, &owner)
    {
        // Name and number are writable, while the other three columns are read-only. The tests
        // still write start time, rates and mode through SetParameterValue, so the attribute
        // describes the column and does not block that call.
        group.AddColumn(DataParameter::RunNumber, "!Number!", Attribute::None);
        group.AddColumn(DataParameter::RunName, "!Name!", Attribute::None);
        group.AddColumn(DataParameter::RunStartTime, "!Start Time!", Attribute::ReadOnly);
        group.AddColumn(DataParameter::SampleRates, "!Rates!", Attribute::ReadOnly);
        group.AddColumn(DataParameter::RecordingMode, "!Mode!", Attribute::ReadOnly);
        // Drops the events raised by the five columns above. Without this, a test adding one
        // column would count six events instead of one.
        owner.added.clear();
    }

    // A new row has no run number until one is set, so the two steps belong together. ASSERT_EQ
    // leaves just this helper when it fails; the calling test carries on.
    void AddRun(const ExperimentUID& id, unsigned int number)
    {
        group.AddRow(id);
        ASSERT_EQ(0, group.SetParameterValue(id, DataParameter::RunNumber, number));
    }

    // EXPECT_EQ is used because gtest's ASSERT macros need a function returning void. On a failed
    // read the test is marked failed and an invalid QVariant comes back, so callers expecting an
    // empty value also learn that the read itself returned 0.
    QVariant Value(const ExperimentUID& set, const ExperimentUID& parameter)
    {
        QVariant value;
        EXPECT_EQ(0, group.GetParameterValue(value, set, parameter));
        return value;
    }

    // Members are built in declaration order and destroyed in reverse. Keeping the owner ahead of
    // the group means the pointer passed to the group's constructor refers to a live object for
    // the group's whole lifetime.
    RecordingOwner owner;
    ZParameterGroup group;
};
} // namespace

TEST_F(ParameterGroupTest, AddingAParameterGivesEverySetAnEmptyValueAndNotifiesOnce)
{
    AddRun(SetA, 1);
    EXPECT_EQ(0, group.AddColumn(Player, "KJUserName", Attribute::Custom));
    ASSERT_EQ(1u, owner.added.size());
    EXPECT_EQ(Player, owner.added[0].GetParameterID());
    EXPECT_EQ(DataParameter::DataGroup::Run, owner.added[0].GetDataGroup());
    // An empty value is not an unknown parameter: the read inside Value must return 0 here,
    // whereas a parameter without a column gives 6.
    EXPECT_FALSE(Value(SetA, Player).isValid());

    // A second column with the same identifier is refused with code 3. The first definition keeps
    // its name and no further event is raised.
    EXPECT_EQ(3, group.AddColumn(Player, "again", Attribute::None));
    EXPECT_EQ(1u, owner.added.size());
    EXPECT_EQ(QString("KJUserName"), group.GetColumn(Player)->GetName());
}

TEST_F(ParameterGroupTest, ReadOnlyColumnsAndUnknownParameters)
{
    EXPECT_FALSE(group.IsColumnReadOnly(DataParameter::RunName));
    EXPECT_TRUE(group.IsColumnReadOnly(DataParameter::RunStartTime));
    // Player has no column in this test, so a parameter the group does not know is reported as
    // read-only.
    EXPECT_TRUE(group.IsColumnReadOnly(Player));

    QVariant value;
    // Code 5 means the set does not exist, even though the name column does. Once the row is
    // added, code 6 reports the other failure, a parameter without a column. Reading and writing
    // give the same codes.
    EXPECT_EQ(5, group.GetParameterValue(value, SetA, DataParameter::RunName));
    EXPECT_EQ(5, group.SetParameterValue(SetA, DataParameter::RunName, "x"));
    group.AddRow(SetA);
    EXPECT_EQ(6, group.GetParameterValue(value, SetA, Player));
    EXPECT_EQ(6, group.SetParameterValue(SetA, Player, "x"));
}

TEST_F(ParameterGroupTest, ChangesNotifyWithOldAndNewValueOnlyWhenTheValueChanges)
{
    AddRun(SetA, 1);
    // Giving the run its number in AddRun is a value change too, so the list is emptied to count
    // just the writes below.
    owner.changes.clear();
    EXPECT_EQ(0, group.SetParameterValue(SetA, DataParameter::RunName, "first"));
    // Writing an equal value succeeds with 0 but raises nothing, which is why three writes yield
    // two events: empty to "first", then "first" to "second".
    EXPECT_EQ(0, group.SetParameterValue(SetA, DataParameter::RunName, "first"));
    EXPECT_EQ(0, group.SetParameterValue(SetA, DataParameter::RunName, "second"));
    ASSERT_EQ(2u, owner.changes.size());
    const ZDataParameterValueChangedEventArgs& last = owner.changes.back();
    EXPECT_EQ(DataParameter::RunName, last.GetParameterID());
    EXPECT_EQ(SetA, last.GetUniqueGroupID());
    // The event carries run number 0 although set A has number 1. A listener has to identify the
    // set by its unique group ID.
    EXPECT_EQ(0u, last.GetRunNumber());
    EXPECT_EQ(QVariant("first"), last.GetOldValue());
    EXPECT_EQ(QVariant("second"), last.GetNewValue());
}

TEST_F(ParameterGroupTest, RunNumbersAreUniqueAmongLiveSetsAndNeverEmpty)
{
    AddRun(SetA, 1);
    // Set B starts with an empty run number, so the rejected writes below have a known state to
    // leave untouched.
    group.AddRow(SetB);
    owner.changes.clear();

    // Code 8 is a number already held by a live set. Code 7 is an empty number: the QVariant built
    // from a bare type is null although its type is UInt. Neither failure raises an event, stores
    // a value or moves the lookup away from set A.
    EXPECT_EQ(8, group.SetParameterValue(SetB, DataParameter::RunNumber, 1u));
    EXPECT_EQ(7, group.SetParameterValue(SetB, DataParameter::RunNumber, QVariant(QVariant::UInt)));
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_FALSE(Value(SetB, DataParameter::RunNumber).isValid());
    EXPECT_EQ(SetA, group.PrimaryKeyFromAltKey(DataParameter::RunNumber, 1u));

    // Soft deletion releases the number, so set B may take 1 while set A still waits in the
    // deleted rows.
    group.DeleteRow(SetA, true);
    EXPECT_EQ(0, group.SetParameterValue(SetB, DataParameter::RunNumber, 1u));
    EXPECT_EQ(SetB, group.PrimaryKeyFromAltKey(DataParameter::RunNumber, 1u));
}

TEST_F(ParameterGroupTest, RenumberedSetIsNoLongerFoundByItsEarlierNumber)
{
    AddRun(SetA, 1);
    ASSERT_EQ(0, group.SetParameterValue(SetA, DataParameter::RunNumber, 4u));
    // Renumbering from 1 to 4 has to drop the old key as well as add the new one. A stale key 1
    // would still find the set and would appear in the list of numbers.
    EXPECT_TRUE(group.PrimaryKeyFromAltKey(DataParameter::RunNumber, 1u).IsNull());
    EXPECT_EQ(SetA, group.PrimaryKeyFromAltKey(DataParameter::RunNumber, 4u));
    EXPECT_EQ((QList<unsigned int>{4}), group.GetListOfAlternateKeyValues(DataParameter::RunNumber));
}

TEST_F(ParameterGroupTest, SoftDeleteAndRecoverFollowTheRunNumber)
{
    AddRun(SetA, 1);
    AddRun(SetB, 2);
    // Passing true makes the deletion recoverable. The set leaves the live rows and the number
    // lookup together, which leaves set B as the one counted row.
    group.DeleteRow(SetA, true);
    EXPECT_FALSE(group.RowExists(SetA));
    EXPECT_EQ(nullptr, group.GetRowByAltKey(DataParameter::RunNumber, 1u));
    EXPECT_EQ(1, group.GetNumberOfRows());

    group.RecoverDeletedRow(SetA);
    // Recovery has to restore the lookup by number as well as the row, so the row is fetched
    // through number 1 and not through its identifier.
    const ZParameterGroup::Row* row = group.GetRowByAltKey(DataParameter::RunNumber, 1u);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(QVariant(1u), row->at(DataParameter::RunNumber));

    group.DeleteRow(SetA, true);
    group.DeleteRow(SetA, false); // purges the softly deleted set
    // Recovering a purged set has no effect: it appears neither among the live rows nor among the
    // deleted ones.
    group.RecoverDeletedRow(SetA);
    EXPECT_FALSE(group.RowExists(SetA));
    EXPECT_FALSE(group.DeletedRowExists(SetA));
}

TEST_F(ParameterGroupTest, QueryMatchesEveryTermAndListsRunNumbersAscending)
{
    group.AddColumn(Player, "KJUserName", Attribute::Custom);
    group.AddColumn(Profile, "KJProfile", Attribute::Custom);
    // Rows go in as 3, 1, 2 so that an ascending result cannot come from insertion order. All
    // three share the player value; runs 1 and 3 also have the profile "walk", and run 2 has none.
    AddRun(SetC, 3);
    AddRun(SetA, 1);
    AddRun(SetB, 2);
    group.SetParameterValue(SetA, Player, "Ann");
    group.SetParameterValue(SetB, Player, "Ann");
    group.SetParameterValue(SetC, Player, "Ann");
    group.SetParameterValue(SetA, Profile, "walk");
    group.SetParameterValue(SetC, Profile, "walk");

    // With no terms there is nothing to fail, so the live runs are all listed.
    EXPECT_EQ((QList<unsigned int>{1, 2, 3}), group.SimpleANDQuery({}));
    EXPECT_EQ((QList<unsigned int>{1, 3}),
              group.SimpleANDQuery({QueryParameter(Player, "Ann"), QueryParameter(Profile, "walk")}));
    // An empty QVariant in a term matches sets whose value is empty, which here is run 2 alone.
    EXPECT_EQ((QList<unsigned int>{2}), group.SimpleANDQuery({QueryParameter(Profile, QVariant())}));
    // SetA stands in as a parameter identifier that has no column. Such a term matches nothing,
    // and since the terms are joined by AND, the matching player term cannot rescue the result.
    EXPECT_TRUE(group.SimpleANDQuery({QueryParameter(Player, "Ann"), QueryParameter(SetA, "x")}).isEmpty());

    group.DeleteRow(SetB, true);
    EXPECT_EQ((QList<unsigned int>{1, 3}), group.SimpleANDQuery({}));
}

TEST_F(ParameterGroupTest, ClearingRowsKeepsSoftlyDeletedSetsAndClearingColumnsKeepsValues)
{
    AddRun(SetA, 1);
    AddRun(SetB, 2);
    group.DeleteRow(SetB, true);
    // Clears the live rows and their run numbers but leaves the softly deleted set B in place.
    group.DeleteAllRows();
    EXPECT_EQ(0, group.GetNumberOfRows());
    EXPECT_TRUE(group.GetListOfAlternateKeyValues(DataParameter::RunNumber).isEmpty());
    EXPECT_TRUE(group.DeletedRowExists(SetB));

    AddRun(SetC, 3);
    // Removing the columns empties the list of run numbers even though set C, numbered 3, is still
    // a live row.
    group.DeleteAllColumns();
    EXPECT_TRUE(group.GetColumnIDs().isEmpty());
    EXPECT_TRUE(group.GetListOfAlternateKeyValues(DataParameter::RunNumber).isEmpty());
    EXPECT_TRUE(group.RowExists(SetC));
}

namespace
{
QDomElement SaveGroup(ZParameterGroup& group, QDomDocument& doc)
{
    // The group writes its children into an element supplied by the caller. The same document has
    // to create that element, so it is passed in by reference.
    QDomElement element = doc.createElement("RunParameterGroup");
    doc.appendChild(element);
    group.Save(element);
    return element;
}

QDomElement Parse(QDomDocument& doc, const QString& xml)
{
    EXPECT_TRUE(doc.setContent(xml));
    return doc.documentElement();
}

QString Base64Variant(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The stream version is fixed so the bytes do not vary with the Qt release in use, and the
    // save test compares this text with what the group wrote. QVariant(7), for example, becomes a
    // 4-byte type, a 1-byte null flag and a 4-byte value, 9 bytes before encoding.
    stream.setVersion(QDataStream::Qt_5_9);
    stream << value;
    return QString::fromLatin1(bytes.toBase64());
}

// Opens a document whose set A holds `text` as the player's "Value".
void OpenPlayerValue(ZParameterGroup& group, const QString& text)
{
    QDomDocument doc;
    // The text is placed in the attribute without XML escaping. Base64 characters need none, but a
    // text containing a quote, "<" or "&" would break the document.
    QDomElement root = Parse(doc, QString("<G><RunParameterSet RunParameterID=\"%1\">"
                                          "<ParameterValue ID=\"%2\" Value=\"%3\"/></RunParameterSet></G>")
                                      .arg(SetA.ToString(), Player.ToString(), text));
    group.Open(root);
}
} // namespace

TEST_F(ParameterGroupTest, SaveWritesDefinitionsThenSetsInIdentifierOrder)
{
    group.AddColumn(Player, "KJUserName", Attribute::Custom);
    AddRun(SetB, 2);
    AddRun(SetA, 1);
    group.SetParameterValue(SetA, DataParameter::RunName, "Run #1");
    group.SetParameterValue(SetA, DataParameter::RunStartTime,
                            QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    QVariantMap rates;
    // The "bb" key goes in first, yet QVariantMap iterates by key, so "aa" with 0.5 is expected as
    // the first saved rate.
    rates.insert("{00000000-0000-4000-8000-0000000000bb}", 0.05);
    rates.insert("{00000000-0000-4000-8000-0000000000aa}", 0.5);
    group.SetParameterValue(SetA, DataParameter::SampleRates, rates);
    group.SetParameterValue(SetA, DataParameter::RecordingMode, -2);
    group.SetParameterValue(SetA, Player, "Ann");

    QDomDocument doc;
    const QDomElement root = SaveGroup(group, doc);
    QStringList tags;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        tags << e.tagName() + ":" + e.attribute("RunParameterID");
    // Definitions come before sets, and both are ordered by identifier rather than by insertion.
    // The literal first entry is the run number column, the one fixture column not named below it;
    // Player, starting with 4, sorts after that 2.
    EXPECT_EQ(QStringList({"RunParameterDefinition:{220b6554-b900-48d4-af7c-c26c715b1d8a}",
                           "RunParameterDefinition:" + Player.ToString(),
                           "RunParameterDefinition:" + DataParameter::RunStartTime.ToString(),
                           "RunParameterDefinition:" + DataParameter::RunName.ToString(),
                           "RunParameterDefinition:" + DataParameter::RecordingMode.ToString(),
                           "RunParameterDefinition:" + DataParameter::SampleRates.ToString(),
                           "RunParameterSet:" + SetA.ToString(), "RunParameterSet:" + SetB.ToString()}),
              tags);

    // Third definition in the order checked above, so the start time column. A read-only column is
    // written with the attribute value 256.
    const QDomElement readOnly = root.firstChildElement().nextSiblingElement().nextSiblingElement();
    EXPECT_EQ(QString("256"), readOnly.attribute("RunParameterAttributes"));
    EXPECT_EQ(QString("!Start Time!"), readOnly.attribute("RunParameterName"));

    QMap<QString, QDomElement> values;
    const QDomElement setA = root.firstChildElement("RunParameterSet");
    for (QDomElement v = setA.firstChildElement("ParameterValue"); !v.isNull(); v = v.nextSiblingElement())
        values.insert(v.attribute("ID"), v);
    // Six values, one per column: the five from the fixture plus Player. Built-in parameters use
    // an XML attribute of their own, such as RunNumber or SamplingMode, while the custom one is a
    // streamed variant under "Value".
    EXPECT_EQ(6, values.size());
    EXPECT_EQ(QString("1"), values[DataParameter::RunNumber.ToString()].attribute("RunNumber"));
    EXPECT_EQ(QString("Run #1"), values[DataParameter::RunName.ToString()].attribute("RunName"));
    EXPECT_EQ(QString("1700000000"),
              values[DataParameter::RunStartTime.ToString()].attribute("RunStartTime"));
    EXPECT_EQ(QString("-2"), values[DataParameter::RecordingMode.ToString()].attribute("SamplingMode"));
    EXPECT_EQ(Base64Variant(QString("Ann")), values[Player.ToString()].attribute("Value"));
    const QDomElement firstRate =
        values[DataParameter::SampleRates.ToString()].firstChildElement("SampleRates");
    EXPECT_EQ(QString("{00000000-0000-4000-8000-0000000000aa}"), firstRate.attribute("SensorID"));
    EXPECT_EQ(0.5, firstRate.attribute("Period").toDouble());
    EXPECT_EQ(0.05, firstRate.nextSiblingElement("SampleRates").attribute("Period").toDouble());
}

TEST_F(ParameterGroupTest, SavedTableOpensIntoAnEmptyOne)
{
    group.AddColumn(Player, "KJUserName", Attribute::Custom);
    AddRun(SetA, 1);
    AddRun(SetB, 2);
    // Built without a time spec, so it is in local time. The file holds seconds since the epoch,
    // and QDateTime equality compares instants, so the opened value can match.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);
    group.SetParameterValue(SetA, DataParameter::RunName, "Run #1");
    group.SetParameterValue(SetA, DataParameter::RunStartTime, start);
    group.SetParameterValue(SetA, DataParameter::SampleRates, QVariantMap{{"s", 0.05}});
    group.SetParameterValue(SetA, DataParameter::RecordingMode, 1);
    group.SetParameterValue(SetA, Player, "Ann");
    group.DeleteRow(SetB, true);

    QDomDocument doc;
    QDomElement root = SaveGroup(group, doc);
    RecordingOwner otherOwner;
    // This group starts with no columns, so the identifiers compared below must come from the
    // definitions in the document. Opening them raises no "added" events.
    ZParameterGroup opened(DataParameter::DataGroup::Run, &otherOwner);
    opened.Open(root);

    EXPECT_TRUE(otherOwner.added.empty());
    EXPECT_EQ(group.GetColumnIDs(), opened.GetColumnIDs());
    EXPECT_EQ(1, opened.GetNumberOfRows());
    // Softly deleted sets are not saved. Set B is missing from the live rows and from the deleted
    // ones too, so deletion cannot be undone after saving and opening.
    EXPECT_FALSE(opened.DeletedRowExists(SetB));
    EXPECT_EQ(SetA, opened.PrimaryKeyFromAltKey(DataParameter::RunNumber, 1u));
    QVariant value;
    opened.GetParameterValue(value, SetA, DataParameter::RunName);
    EXPECT_EQ(QVariant("Run #1"), value);
    opened.GetParameterValue(value, SetA, DataParameter::RunStartTime);
    EXPECT_EQ(start, value.toDateTime());
    opened.GetParameterValue(value, SetA, DataParameter::SampleRates);
    EXPECT_EQ(0.05, value.toMap().value("s").toDouble());
    opened.GetParameterValue(value, SetA, DataParameter::RecordingMode);
    EXPECT_EQ(1, value.toInt());
    opened.GetParameterValue(value, SetA, Player);
    EXPECT_EQ(QVariant("Ann"), value);
}

TEST_F(ParameterGroupTest, EmptyTimeSavesAsTheInvalidTimeAndOpensIn2106)
{
    AddRun(SetA, 1);
    QDomDocument doc;
    QDomElement root = SaveGroup(group, doc);
    QDomElement startValue;
    for (QDomElement v = root.firstChildElement("RunParameterSet").firstChildElement(); !v.isNull();
         v = v.nextSiblingElement())
        if (v.attribute("ID") == DataParameter::RunStartTime.ToString())
            startValue = v;
    // 4294967295 is 2^32 - 1, written because this run never got a start time. Read back as
    // seconds since the epoch, it is 2106-02-07 06:28:15 UTC, so an empty time does not come back
    // empty but as a valid date.
    EXPECT_EQ(QString("4294967295"), startValue.attribute("RunStartTime"));

    ZParameterGroup opened(DataParameter::DataGroup::Run, nullptr);
    opened.Open(root);
    QVariant value;
    opened.GetParameterValue(value, SetA, DataParameter::RunStartTime);
    EXPECT_TRUE(value.toDateTime().isValid());
    EXPECT_EQ(2106, value.toDateTime().toUTC().date().year());
}

TEST_F(ParameterGroupTest, OpenKeysAnEmptyRunNumberUnderZeroAndReplacesALiveSet)
{
    AddRun(SetA, 5);
    group.SetParameterValue(SetA, DataParameter::RunName, "before");
    QDomDocument doc;
    // The number element has no RunNumber attribute, and Player has no column in this test. The
    // fixture's columns let the set be read although the document defines none.
    QDomElement root = Parse(doc, QString("<G><RunParameterSet RunParameterID=\"%1\">"
                                          "<ParameterValue ID=\"%2\" RunName=\"after\"/>"
                                          "<ParameterValue ID=\"%3\"/>"
                                          "<ParameterValue ID=\"%4\" Value=\"x\"/></RunParameterSet></G>")
                                      .arg(SetA.ToString(), DataParameter::RunName.ToString(),
                                           DataParameter::RunNumber.ToString(), Player.ToString()));
    group.Open(root);
    EXPECT_EQ(QVariant("after"), Value(SetA, DataParameter::RunName));
    EXPECT_EQ(SetA, group.PrimaryKeyFromAltKey(DataParameter::RunNumber, 0u));
    // Replacing the live set must also remove its former key 5, or the old number would still lead
    // to it.
    EXPECT_TRUE(group.PrimaryKeyFromAltKey(DataParameter::RunNumber, 5u).IsNull());
    const ZParameterGroup::Row* row = group.GetRowByAltKey(DataParameter::RunNumber, 0u);
    ASSERT_NE(nullptr, row);
    ASSERT_EQ(1u, row->count(Player)); // unknown parameter kept as an empty value
    EXPECT_FALSE(row->at(Player).isValid());
}

TEST_F(ParameterGroupTest, SetsWithoutAnyDefinitionAreNotRead)
{
    QDomDocument doc;
    QDomElement root = Parse(doc, QString("<G><RunParameterSet RunParameterID=\"%1\">"
                                          "<ParameterValue ID=\"%2\" RunNumber=\"1\"/></RunParameterSet></G>")
                                      .arg(SetA.ToString(), DataParameter::RunNumber.ToString()));
    // Unlike the fixture's group, this one has no columns, and the document brings no definitions
    // either. The set is therefore skipped although its identifier and run number are well formed.
    ZParameterGroup empty(DataParameter::DataGroup::Run, nullptr);
    empty.Open(root);
    EXPECT_EQ(0, empty.GetNumberOfRows());
}

TEST_F(ParameterGroupTest, CustomValuesFromADocumentAreReadOnlyWhenPlainAndWhole)
{
    group.AddColumn(Player, "KJUserName", Attribute::Custom);
    QByteArray truncated = QByteArray::fromBase64(Base64Variant(QString("Annabel")).toLatin1());
    // Seven characters take 14 bytes as UTF-16. Cutting 3 leaves 11, fewer than the stored length
    // promises, so the read runs out of data.
    truncated.chop(3);
    // The leading 9 bytes are a complete integer. The 4 extra bytes still make the value invalid,
    // so decoding must consume the whole input and not just succeed on its start.
    QByteArray trailing = QByteArray::fromBase64(Base64Variant(7).toLatin1()) + "junk";
    // A registered type the stream would build through its own loader.
    QByteArray userType;
    {
        QDataStream stream(&userType, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_9);
        stream << quint32(QMetaType::User) << QByteArray("ExperimentUID") << qint8(0);
        stream.writeRawData(QByteArray(16, 'x').constData(), 16);
    }
    // A list claiming 2^30 strings: the stream would reserve for all of them before reading one.
    QByteArray hugeList;
    {
        QDataStream stream(&hugeList, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_9);
        stream << quint32(QMetaType::QStringList) << qint8(0) << quint32(1u << 30) << QString("a");
    }

    struct Case
    {
        QString text;
        QVariant expected;
    };
    // Strings, integers and string lists are kept. Variant lists and maps come back empty even
    // when their contents are simple, as do broken or empty texts.
    const Case cases[] = {
        {Base64Variant(QString("Ann")), QVariant(QString("Ann"))},
        {Base64Variant(42), QVariant(42)},
        {Base64Variant(QStringList{"a", "b"}), QVariant(QStringList{"a", "b"})},
        {QString::fromLatin1(hugeList.toBase64()), QVariant()},
        {Base64Variant(QVariant()), QVariant()},
        {Base64Variant(QVariantList{QString("a"), 1}), QVariant()},
        {Base64Variant(QVariantMap{{"k", 1}}), QVariant()},
        {QString::fromLatin1(userType.toBase64()), QVariant()},
        {QString::fromLatin1(truncated.toBase64()), QVariant()},
        {QString::fromLatin1(trailing.toBase64()), QVariant()},
        {"!!not base64!!", QVariant()},
        {"", QVariant()},
    };
    for (const Case& c : cases)
    {
        // One group serves all the cases. Opening replaces set A's values, so a rejected text must
        // yield an empty value and not the one left by the case before.
        OpenPlayerValue(group, c.text);
        const QVariant value = Value(SetA, Player);
        EXPECT_EQ(c.expected.isValid(), value.isValid()) << c.text.toStdString();
        EXPECT_EQ(c.expected, value) << c.text.toStdString();
    }
}

namespace
{
// A streamed date-time variant: 2020-01-02 03:04:05 with the given spec byte and what follows it.
QString StreamedDateTime(qint8 spec, const std::function<void(QDataStream&)>& rest = {})
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_9);
    // 2458851 is the Julian day of 2020-01-02, and 11045000 is milliseconds since midnight: 3 x
    // 3600000 + 4 x 60000 + 5 x 1000. The zero byte between type and day marks the variant as not
    // null.
    stream << quint32(QMetaType::QDateTime) << qint8(0) << qint64(2458851) << quint32(11045000) << spec;
    // An empty std::function tests false, so specs that need no further data, such as UTC, can
    // leave the argument out.
    if (rest)
        rest(stream);
    return QString::fromLatin1(bytes.toBase64());
}

// The "Value" of the custom parameter in the group saved.
QString SavedCustomValue(ZParameterGroup& group, const ExperimentUID& parameter)
{
    QDomDocument doc;
    const QDomElement root = SaveGroup(group, doc);
    // Looks in the first saved set alone, so the group should hold just the set of interest.
    // Without a matching value the result is a null string.
    for (QDomElement v = root.firstChildElement("RunParameterSet").firstChildElement(); !v.isNull();
         v = v.nextSiblingElement())
        if (v.attribute("ID") == parameter.ToString())
            return v.attribute("Value");
    return QString();
}
} // namespace

TEST_F(ParameterGroupTest, CustomDateTimesOpenOnlyWhenTheySaveAndASavedOneOpensUnchanged)
{
    group.AddColumn(Player, "KJUserName", Attribute::Custom);
    struct Case
    {
        const char* name;
        QString text;
        bool kept;
    };
    // Specs that need more data add it through the callback: seconds for an offset, a name for a
    // zone. Zones that cannot be resolved must open as empty values.
    const Case cases[] = {
        {"local time", StreamedDateTime(Qt::LocalTime), true},
        {"UTC", StreamedDateTime(Qt::UTC), true},
        {"offset", StreamedDateTime(Qt::OffsetFromUTC, [](QDataStream& s) { s << qint32(3600); }), true},
        {"offset of 0", StreamedDateTime(Qt::OffsetFromUTC, [](QDataStream& s) { s << qint32(0); }), true},
        {"known zone", StreamedDateTime(Qt::TimeZone, [](QDataStream& s) { s << QString("Europe/Berlin"); }),
         true},
        {"time spec outside the named ones", StreamedDateTime(-2), true},
        {"unknown zone", StreamedDateTime(Qt::TimeZone, [](QDataStream& s) { s << QString("Bogus/Zone"); }),
         false},
        {"unknown custom zone",
         StreamedDateTime(Qt::TimeZone,
                          [](QDataStream& s)
                          {
                              s << QString("OffsetFromUtc") << QString("Bogus") << qint32(0) << QString("n")
                                << QString("a") << QString("c") << qint32(999999);
                          }),
         false},
    };
    AddRun(SetA, 1);
    for (const Case& c : cases)
    {
        OpenPlayerValue(group, c.text);
        const QVariant opened = Value(SetA, Player);
        // Stops the test at the first wrong outcome, since the round trip below would say little
        // about a value that was wrongly kept or dropped.
        ASSERT_EQ(c.kept, opened.isValid()) << c.name;
        // Saving once settles the value: what was saved opens to the same value and saves the same bytes.
        const QString saved = SavedCustomValue(group, Player);
        // The comparison uses the first saved text, not the case's own text, because saving may
        // spell the same time differently. A rejected value takes this path too and has to stay
        // empty.
        OpenPlayerValue(group, saved);
        EXPECT_EQ(opened, Value(SetA, Player)) << c.name;
        EXPECT_EQ(saved, SavedCustomValue(group, Player)) << c.name;
    }
}

TEST_F(ParameterGroupTest, ASystemTimeADocumentMarkedCustomKeepsItsValueThroughSaveAndOpen)
{
    QDomDocument doc;
    // 257 is the 256 of a read-only column plus 1. The time is still stored under RunStartTime and
    // not as a streamed "Value", so reading must not let the extra flag decide where to look.
    QDomElement root = Parse(doc, QString("<G><RunParameterDefinition RunParameterID=\"%1\" "
                                          "RunParameterAttributes=\"257\" RunParameterName=\"!Start Time!\"/>"
                                          "<RunParameterSet RunParameterID=\"%2\">"
                                          "<ParameterValue ID=\"%1\" RunStartTime=\"1700000000\"/>"
                                          "</RunParameterSet></G>")
                                      .arg(DataParameter::RunStartTime.ToString(), SetA.ToString()));
    group.Open(root);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);
    ASSERT_EQ(start, Value(SetA, DataParameter::RunStartTime).toDateTime());

    QDomDocument saved;
    QDomElement savedRoot = SaveGroup(group, saved);
    // Opens into a group without columns, so the saved definition and value alone must be enough
    // to restore the time.
    ZParameterGroup opened(DataParameter::DataGroup::Run, nullptr);
    opened.Open(savedRoot);
    QVariant value;
    ASSERT_EQ(0, opened.GetParameterValue(value, SetA, DataParameter::RunStartTime));
    EXPECT_EQ(start, value.toDateTime());
}
