// Which answer every storage class gives to every operation of the storage interface. Each row asks one
// operation of a fresh storage holding three values and compares the answer text with the column of the
// storage's class. "*" marks answers that depend on the class's own algorithm; its own tests cover them.

#include "DataSetTestSupport.h"
#include "ZDataCache.h"
#include "ZEvaluationCache.h"
#include "ZIndexCache.h"
#include "ZIntervalCache.h"
#include "ZModelRangeCache.h"
#include "ZReferenceCache.h"
#include "ZStringCache.h"

#include <array>
#include <functional>
#include <memory>

using ZData::DataError;

namespace
{
// Column order of the table.
enum Column
{
    // The enumerators serve as indexes into Row::expected, so their order must match the order in
    // which each row lists its texts. Swapping two of them would compare two classes with each
    // other's answers.
    D, // numbers
    S, // texts
    R, // references
    I, // interval
    X, // index
    M, // model range
    E, // evaluation
    // Has to stay last because it sizes Row::expected. After a new column is added before it, a
    // row that still lists the old number of texts gets a null pointer in the last place; that
    // reads as an empty text, which none of the answers equal, so the row fails until it is
    // extended.
    ColumnCount
};

// The test parameter: it ties a way of making a storage to the table column that holds its
// answers.
struct StorageKind
{
    // Used directly as the index into Row::expected, so it must be one of the enumerators before
    // ColumnCount.
    Column column;
    // Becomes part of the generated test name as well as the failure message, so it must be unique
    // among the entries and use only characters GoogleTest accepts in a name.
    const char* name;
    // A new storage holding three values where the class holds values at all; a reference storage
    // refers to the given column.
    std::function<std::unique_ptr<IDataStorage>(ZData::IDataRead*)> make;
};

// Turns a result code into the short text used in the table. InvalidOperation is written "IO"
// there.
QString Code(IDataStorage::Result r)
{
    switch (r)
    {
    case DataError::NoError:
        return QStringLiteral("ok");
    case DataError::InvalidIndex:
        return QStringLiteral("InvalidIndex");
    case DataError::InvalidOperation:
        return QStringLiteral("IO");
    case DataError::InvalidValue:
        return QStringLiteral("InvalidValue");
    case DataError::NoDataConnection:
        return QStringLiteral("NoDataConnection");
    case DataError::FileSystemError:
        return QStringLiteral("FileSystemError");
    // A code without a text of its own is shown as its number, so a mismatch still tells which
    // code came back.
    default:
        return QString::number(int(r));
    }
}

// The sentinel for "no index" is tested before formatting, so the table can write -1 for it
// instead of the sentinel's own numeric value.
QString Index(ZData::ZDataIndex i)
{
    return i == ZData::NoDataIndex ? QStringLiteral("-1") : QString::number(i);
}

// Spells the value out, because the expected answers are compared as text and not as booleans.
QString Bool(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The answer code, then the size afterwards.
QString CodeAndSize(IDataStorage& s, IDataStorage::Result r)
{
    // The operation is passed as the argument r, so it has already run when this body starts and
    // the size read here is the one after the change. For example, AddData on three numbers gives
    // "ok 4", while a refused call on the same storage gives "IO 3".
    return Code(r) + " " + QString::number(s.GetDataSize());
}

// Two values that do not occur in the fresh storages, built anew for every call. The rows keep
// them in a local variable and pass that on.
QVector<ZDataValue> Numbers()
{
    return {ZDataValue(7.0), ZDataValue(8.0)};
}

// The text counterpart of Numbers(), with the same two values written as digits.
QVector<ZStringValue> Texts()
{
    return {ZStringValue(QStringLiteral("7")), ZStringValue(QStringLiteral("8"))};
}

// One line of the table: a label, the question and the answer for each column.
struct Row
{
    const char* operation;
    // May change the storage freely, since each call gets one made only for it. The returned text
    // has to contain everything the row wants to check, because nothing else is compared.
    std::function<QString(IDataStorage&)> ask;
    std::array<const char*, ColumnCount> expected; // D S R I X M E
};

const std::vector<Row>& Rows()
{
    // Built on the first call and then shared by the tests of all storage classes. It lives until
    // the program ends, so the returned reference stays valid.
    static const std::vector<Row> rows = {
        {"GetStorageType",
         [](IDataStorage& s) { return QString::number(s.GetStorageType()); },
         {"0", "7", "6", "1", "4", "2", "5"}},
        {"IsGeneratedStorage",
         [](IDataStorage& s) { return Bool(s.IsGeneratedStorage()); },
         {"false", "false", "false", "true", "true", "true", "true"}},
        {"IsStringStorage",
         [](IDataStorage& s) { return Bool(s.IsStringStorage()); },
         {"false", "true", "false", "false", "false", "false", "false"}},
        {"HasRegularInterval",
         [](IDataStorage& s) { return Bool(s.HasRegularInterval()); },
         {"false", "false", "false", "true", "true", "true", "false"}},
        {"GetRegularInterval",
         [](IDataStorage& s) { return QString::number(s.GetRegularInterval()); },
         {"0", "0", "0", "*", "1", "*", "0"}},
        {"IsSortedAscending",
         [](IDataStorage& s) { return Bool(s.IsSortedAscending()); },
         {"true", "false", "false", "true", "true", "*", "false"}},
        {"ConvertAllPreviewDataToKeptData",
         [](IDataStorage& s)
         {
             // Both indexes start at 0, so "-1 -1" in the table proves that the call itself wrote
             // the "no index" value; untouched variables would show "0 0".
             unsigned int first = 0, last = 0;
             const auto r = s.ConvertAllPreviewDataToKeptData(first, last);
             return Code(r) + " " + Index(first) + " " + Index(last);
         },
         {"ok -1 -1", "ok -1 -1", "ok -1 -1", "*", "ok -1 -1", "ok -1 -1", "ok -1 -1"}},
        {"DeleteAllPreviewData",
         [](IDataStorage& s)
         {
             // Starts from 0 for the same reason as above. The size is added to the text to show
             // that no kept value was lost when there was no preview data to delete.
             unsigned int first = 0, last = 0;
             const auto r = s.DeleteAllPreviewData(first, last);
             return Code(r) + " " + Index(first) + " " + Index(last) + " " + QString::number(s.GetDataSize());
         },
         {"ok -1 -1 3", "ok -1 -1 3", "ok -1 -1 3", "*", "ok -1 -1 3", "ok -1 -1 3", "ok -1 -1 0"}},
        {"SetEpsilon/GetEpsilon",
         [](IDataStorage& s)
         {
             // The value is read back because the code alone does not tell the classes apart: the
             // index storage answers ok as well, but still reports an epsilon of 1.
             const auto r = s.SetEpsilon(0.5);
             return Code(r) + " " + QString::number(s.GetEpsilon());
         },
         {"ok 0.5", "ok 0.5", "ok 0.5", "ok 0.5", "ok 1", "ok 0.5", "ok 0.5"}},
        {"Clone",
         [](IDataStorage& s)
         {
             // Clone hands over a raw pointer that the caller owns; the unique_ptr frees the copy
             // when the row is done.
             std::unique_ptr<IDataStorage> c(s.Clone());
             // The reference storage is expected to return null, so the pointer is tested before
             // its type and size are read.
             return c ? QString::number(c->GetStorageType()) + " " + QString::number(c->GetDataSize())
                      : QStringLiteral("null");
         },
         {"0 3", "7 3", "null", "1 3", "4 3", "2 3", "5 0"}},
        {"ClearCache",
         [](IDataStorage& s) { return CodeAndSize(s, s.ClearCache()); },
         {"ok 0", "ok 0", "ok 0", "*", "ok 0", "ok 3", "ok 0"}},
        {"SetDataCount",
         [](IDataStorage& s) { return CodeAndSize(s, s.SetDataCount(5)); },
         {"ok 3", "ok 3", "ok 3", "ok 5", "ok 5", "ok 3", "ok 0"}},
        {"GetDataSize",
         [](IDataStorage& s) { return QString::number(s.GetDataSize()); },
         {"3", "3", "3", "3", "3", "3", "0"}},
        {"GetNonPreviewDataSize",
         [](IDataStorage& s) { return QString::number(s.GetNonPreviewDataSize()); },
         {"3", "3", "3", "*", "3", "3", "0"}},
        {"GetDataAtIndex (number)",
         [](IDataStorage& s)
         {
             // Starts with a value, so "empty" in the answer means that the storage cleared the
             // output and did not merely leave it alone.
             ZDataValue v(99.0);
             const auto r = s.GetDataAtIndex(0, v);
             return Code(r) + (v.IsEmpty() ? " empty" : " value");
         },
         {"ok value", "ok value", "ok value", "ok value", "ok value", "ok value", "IO empty"}},
        {"GetDataAtIndex (number) beyond the size",
         [](IDataStorage& s)
         {
             ZDataValue v(99.0);
             // The storages hold indexes 0 to 2, so 3 is the first index beyond the end.
             const auto r = s.GetDataAtIndex(3, v);
             return Code(r) + (v.IsEmpty() ? " empty" : " value");
         },
         {"InvalidIndex empty", "InvalidIndex empty", "InvalidIndex empty", "*", "*", "*", "IO empty"}},
        {"GetDataAtIndex (text)",
         [](IDataStorage& s)
         {
             // Preset to a text for the same reason as the number above: a refused read must be
             // seen to empty it.
             ZStringValue v(QStringLiteral("x"));
             const auto r = s.GetDataAtIndex(0, v);
             return Code(r) + (v.IsEmpty() ? " empty" : " value");
         },
         {"ok value", "ok value", "IO empty", "ok value", "ok value", "ok value", "IO empty"}},
        {"GetDataRangeAtIndex (numbers)",
         [](IDataStorage& s)
         {
             QVector<ZDataValue> v(1);
             // Asks for more than there is. From index 1 of three values only two remain, so the
             // count is expected to be cut from 10 to 2 and the vector, which starts with one
             // element, to be resized to match. A storage that refuses has to set both to 0.
             unsigned int count = 10;
             const auto r = s.GetDataRangeAtIndex(1, count, v);
             return Code(r) + " " + QString::number(count) + " " + QString::number(v.size());
         },
         {"ok 2 2", "ok 2 2", "ok 2 2", "ok 2 2", "ok 2 2", "ok 2 2", "IO 0 0"}},
        {"GetDataRangeAtIndex (texts)",
         [](IDataStorage& s)
         {
             QVector<ZStringValue> v(1);
             // The same request for texts. The reference storage, which serves this range as
             // numbers, is expected to refuse it here and answer "IO 0 0".
             unsigned int count = 10;
             const auto r = s.GetDataRangeAtIndex(1, count, v);
             return Code(r) + " " + QString::number(count) + " " + QString::number(v.size());
         },
         {"ok 2 2", "ok 2 2", "IO 0 0", "ok 2 2", "ok 2 2", "ok 2 2", "IO 0 0"}},
        {"GetIndexOfData (number)",
         [](IDataStorage& s) { return Index(s.GetIndexOfData(ZDataValue(2.0))); },
         {"1", "-1", "-1", "*", "*", "*", "-1"}},
        {"GetIndexOfData (text)",
         [](IDataStorage& s) { return Index(s.GetIndexOfData(ZStringValue(QStringLiteral("2")))); },
         {"-1", "*", "-1", "-1", "-1", "-1", "-1"}},
        {"GetIndexOfAnyData (number)",
         [](IDataStorage& s) { return Index(s.GetIndexOfAnyData(ZDataValue(2.0))); },
         {"1", "-1", "-1", "*", "*", "*", "-1"}},
        {"GetIndexOfAnyData (text)",
         [](IDataStorage& s) { return Index(s.GetIndexOfAnyData(ZStringValue(QStringLiteral("2")))); },
         {"-1", "*", "-1", "-1", "-1", "-1", "-1"}},
        {"GetNearestIndexOfAnyData",
         [](IDataStorage& s) { return Index(s.GetNearestIndexOfAnyData(ZDataValue(2.5), false, false)); },
         {"1", "-1", "-1", "*", "*", "*", "-1"}},
        {"FindIndexForValue",
         [](IDataStorage& s)
         {
             bool found = false;
             // The value 2.0 is the second one in the number storage, hence "1 true" in that
             // column.
             const auto i = s.FindIndexForValue(ZDataValue(2.0), found);
             return Index(i) + " " + Bool(found);
         },
         {"1 true", "-1 false", "-1 false", "*", "-1 false", "-1 false", "-1 false"}},
        {"AddData (number)",
         [](IDataStorage& s) { return CodeAndSize(s, s.AddData(ZDataValue(7.0))); },
         {"ok 4", "ok 4", "ok 4", "*", "ok 4", "ok 3", "IO 0"}},
        {"AddData (text)",
         [](IDataStorage& s) { return CodeAndSize(s, s.AddData(ZStringValue(QStringLiteral("7")))); },
         {"ok 4", "ok 4", "IO 3", "IO 3", "IO 3", "IO 3", "IO 0"}},
        {"AddDataRange (numbers)",
         [](IDataStorage& s)
         {
             // Two values on top of three make "ok 5". The model range is expected to accept the
             // call without growing, which gives "ok 3".
             auto v = Numbers();
             return CodeAndSize(s, s.AddDataRange(v));
         },
         {"ok 5", "ok 5", "ok 5", "*", "ok 5", "ok 3", "IO 0"}},
        {"AddDataRange (texts)",
         [](IDataStorage& s)
         {
             auto v = Texts();
             return CodeAndSize(s, s.AddDataRange(v));
         },
         {"IO 3", "ok 5", "IO 3", "IO 3", "IO 3", "IO 3", "IO 0"}},
        {"AddRawDataRange",
         [](IDataStorage& s)
         {
             double raw[] = {7.0, 8.0};
             // raw + 2 points one past the last element; the language allows forming that pointer
             // but not reading through it.
             return CodeAndSize(s, s.AddRawDataRange(raw, raw + 2, 2, 1, 0));
         },
         {"ok 5", "ok 5", "IO 3", "*", "*", "ok 3", "IO 0"}},
        {"InsertDataAtIndex (number)",
         [](IDataStorage& s) { return CodeAndSize(s, s.InsertDataAtIndex(0, ZDataValue(7.0))); },
         {"ok 4", "ok 4", "IO 3", "*", "*", "ok 3", "IO 0"}},
        {"InsertDataAtIndex (text)",
         [](IDataStorage& s)
         { return CodeAndSize(s, s.InsertDataAtIndex(0, ZStringValue(QStringLiteral("7")))); },
         {"ok 4", "ok 4", "IO 3", "IO 3", "IO 3", "IO 3", "IO 0"}},
        {"InsertDataRangeAtIndex (numbers)",
         [](IDataStorage& s)
         {
             auto v = Numbers();
             return CodeAndSize(s, s.InsertDataRangeAtIndex(0, v));
         },
         {"ok 5", "ok 5", "IO 3", "IO 3", "IO 3", "IO 3", "IO 0"}},
        {"InsertDataRangeAtIndex (texts)",
         [](IDataStorage& s)
         {
             auto v = Texts();
             return CodeAndSize(s, s.InsertDataRangeAtIndex(0, v));
         },
         {"IO 3", "ok 5", "IO 3", "IO 3", "IO 3", "IO 3", "IO 0"}},
        {"SetIntervalEndValue",
         [](IDataStorage& s) { return CodeAndSize(s, s.SetIntervalEndValue(ZDataValue(10.0), false)); },
         {"IO 3", "IO 3", "IO 3", "*", "*", "ok 3", "IO 0"}},
        {"ModifyDataAtIndex (number)",
         [](IDataStorage& s) { return CodeAndSize(s, s.ModifyDataAtIndex(0, ZDataValue(7.0))); },
         {"ok 3", "ok 3", "IO 3", "*", "*", "ok 3", "IO 0"}},
        {"ModifyDataAtIndex (text)",
         [](IDataStorage& s)
         { return CodeAndSize(s, s.ModifyDataAtIndex(0, ZStringValue(QStringLiteral("7")))); },
         {"ok 3", "ok 3", "IO 3", "IO 3", "IO 3", "IO 3", "IO 0"}},
        {"ModifyDataRangeAtIndex",
         [](IDataStorage& s)
         {
             auto v = Numbers();
             // Two of the three values are addressed and none is added, so the size has to remain
             // 3 whether the call is accepted or refused.
             return CodeAndSize(s, s.ModifyDataRangeAtIndex(0, v));
         },
         {"ok 3", "ok 3", "IO 3", "*", "*", "ok 3", "IO 0"}},
        {"OffsetValues",
         [](IDataStorage& s)
         {
             const auto r = s.OffsetValues(10.0);
             // Reading the offset back separates the storages that apply it from those that answer
             // ok and keep 0, as the text storage does.
             return Code(r) + " " + QString::number(s.GetCurrentValueOffset());
         },
         {"ok 10", "ok 0", "ok 0", "*", "ok 0", "ok 0", "ok 0"}},
        {"CanOffsetValues",
         [](IDataStorage& s) { return Bool(s.CanOffsetValues()); },
         {"true", "false", "false", "true", "false", "false", "false"}},
        {"GetCurrentValueOffset",
         [](IDataStorage& s) { return QString::number(s.GetCurrentValueOffset()); },
         {"0", "0", "0", "*", "0", "0", "0"}},
        {"DeleteDataAtIndex",
         [](IDataStorage& s) { return CodeAndSize(s, s.DeleteDataAtIndex(0)); },
         {"ok 2", "ok 2", "IO 3", "*", "*", "ok 3", "IO 0"}},
        {"DeleteDataRange",
         [](IDataStorage& s) { return CodeAndSize(s, s.DeleteDataRange(0, 1)); },
         {"ok 1", "ok 1", "ok 1", "*", "*", "ok 3", "IO 0"}},
        {"EvaluateAt",
         [](IDataStorage& s)
         {
             ZDataValue result(99.0);
             // Only the code is reported; the content of the result variable does not enter the
             // answer.
             return Code(s.EvaluateAt(ZDataValue(1.0), result));
         },
         {"IO", "IO", "IO", "IO", "IO", "IO", "*"}},
        {"ExcludeDataRange",
         [](IDataStorage& s)
         {
             QVector<IncludeExcludeRecoveryRec> records;
             // Excluding two neighbouring values is expected to produce a single recovery record,
             // hence "ok 1 true". A storage that refuses must leave the list empty and report no
             // excluded data.
             const auto r = s.ExcludeDataRange(0, 2, records);
             return Code(r) + " " + QString::number(records.size()) + " " + Bool(s.HasExcludedData());
         },
         {"ok 1 true", "ok 1 true", "IO 0 false", "ok 1 true", "IO 0 false", "ok 1 true", "IO 0 false"}},
        {"ExcludeDataRange with a count of 0",
         [](IDataStorage& s)
         {
             QVector<IncludeExcludeRecoveryRec> records;
             // No record may be produced for an empty range, but the code differs by class: the
             // number storage answers ok, the interval and the model range InvalidIndex.
             const auto r = s.ExcludeDataRange(0, 0, records);
             return Code(r) + " " + QString::number(records.size());
         },
         {"ok 0", "*", "IO 0", "InvalidIndex 0", "IO 0", "InvalidIndex 0", "IO 0"}},
        {"IncludeDataRange of included values",
         [](IDataStorage& s)
         {
             QVector<IncludeExcludeRecoveryRec> records;
             // Nothing has been excluded from the fresh storage, so there is nothing to undo and
             // the list stays empty.
             const auto r = s.IncludeDataRange(0, 2, records);
             return Code(r) + " " + QString::number(records.size());
         },
         {"ok 0", "ok 0", "IO 0", "*", "IO 0", "*", "IO 0"}},
        {"HasExcludedData",
         [](IDataStorage& s) { return Bool(s.HasExcludedData()); },
         {"false", "false", "false", "false", "false", "false", "false"}},
        {"HasExcludedDataInRange",
         [](IDataStorage& s) { return Bool(s.HasExcludedDataInRange(0, 2)); },
         {"false", "false", "false", "false", "false", "false", "false"}},
        {"HasExcludedDataInRange (5, 4)",
         [](IDataStorage& s) { return Bool(s.HasExcludedDataInRange(5, 4)); },
         {"false", "false", "false", "false", "false", "false", "false"}},
        {"HasExcludedDataInRange (0, no index)",
         [](IDataStorage& s)
         {
             QVector<IncludeExcludeRecoveryRec> records;
             // Something is excluded first, so that false is a real answer to the open-ended range
             // and not just the result of a storage without exclusions. The code is not looked at,
             // because some classes refuse to exclude.
             s.ExcludeDataRange(0, 1, records);
             return Bool(s.HasExcludedDataInRange(0, ZData::NoDataIndex));
         },
         {"false", "false", "false", "false", "false", "false", "false"}},
        {"HasNonExcludedDataInRange",
         [](IDataStorage& s) { return Bool(s.HasNonExcludedDataInRange(0, 2)); },
         {"true", "true", "false", "true", "false", "true", "false"}},
    };
    return rows;
}

// The makers share one signature so that they fit StorageKind::make; the parameter is unnamed
// where the storage needs no source.
std::unique_ptr<IDataStorage> MakeNumbers(ZData::IDataRead*)
{
    auto storage = std::make_unique<ZDataCache>(false);
    storage->Initialize(0);
    // The lookup rows depend on these values and their order: 2.0 must be found at index 1, 2.5
    // must lead to index 1 as well, and the storage must count as sorted.
    for (double d : {1.0, 2.0, 3.0})
        storage->AddData(ZDataValue(d));
    return storage;
}

std::unique_ptr<IDataStorage> MakeTexts(ZData::IDataRead*)
{
    auto storage = std::make_unique<ZStringCache>(false);
    storage->Initialize(0);
    // The texts are digits, and the row that reads index 0 as a number expects a value from this
    // storage too.
    for (const char* t : {"1", "2", "3"})
        storage->AddData(ZStringValue(QString::fromLatin1(t)));
    return storage;
}

std::unique_ptr<IDataStorage> MakeInterval(ZData::IDataRead*)
{
    auto storage = std::make_unique<ZIntervalCache>(1.0);
    // No values are added; the count alone gives this generated storage its size of three.
    storage->SetDataCount(3);
    return storage;
}

std::unique_ptr<IDataStorage> MakeIndex(ZData::IDataRead*)
{
    auto storage = std::make_unique<ZIndexCache>();
    storage->SetDataCount(3);
    return storage;
}

std::unique_ptr<IDataStorage> MakeModelRange(ZData::IDataRead*)
{
    // The constructor arguments alone determine the three values. SetDataCount would not help
    // here: the table expects it to leave the size at 3.
    return std::make_unique<ZModelRangeCache>(0.0, 2.0, 2u);
}

// This storage holds no values, so its refused operations end in "IO 0" where other classes show
// "IO 3".
std::unique_ptr<IDataStorage> MakeEvaluation(ZData::IDataRead*)
{
    return std::make_unique<ZEvaluationCache>();
}

// A plain value and two references to rows of the source.
std::unique_ptr<IDataStorage> MakeReferences(ZData::IDataRead* source)
{
    auto storage = std::make_unique<ZReferenceCache>(source);
    storage->Initialize(0);
    // The last two numbers become row references. The source is filled with four rows, so both 1
    // and 2 lie within it.
    QVector<ZDataValue> records = {ZDataValue(1.0), ZDataValue(1.0), ZDataValue(2.0)};
    // Has to be set before the records are added, since the flag is what distinguishes a reference
    // from a plain number; the first record stays without it.
    records[1].SetFlag(ZDataValue::ReferenceFlag);
    records[2].SetFlag(ZDataValue::ReferenceFlag);
    storage->AddDataRange(records);
    return storage;
}

// One entry per storage class in the library.
const StorageKind kKinds[] = {
    {D, "ZDataCache", MakeNumbers},          {S, "ZStringCache", MakeTexts},
    {R, "ZReferenceCache", MakeReferences},  {I, "ZIntervalCache", MakeInterval},
    {X, "ZIndexCache", MakeIndex},           {M, "ZModelRangeCache", MakeModelRange},
    {E, "ZEvaluationCache", MakeEvaluation},
};

// Runs once per storage class and provides the data set that the reference storage points to.
class StorageAnswerTableTest : public KavriTest::DataSetFixture,
                               public ::testing::WithParamInterface<StorageKind>
{
protected:
    void SetUp() override
    {
        DataSetFixture::SetUp();
        // Created for every storage class, although only MakeReferences uses it, because the
        // makers are all called the same way.
        mReferenceSource = MakeTimeSet(false);
        Fill(*mReferenceSource, {1.0, 2.0, 3.0, 4.0});
    }

    // The fixture owns the source and hands out a plain pointer. The storages live only within one
    // pass of the test loop, so the source outlasts any storage that refers to it.
    std::unique_ptr<ZDataSet> mReferenceSource;
};
} // namespace

TEST_P(StorageAnswerTableTest, AnswersEveryOperationAsItsColumnSays)
{
    const StorageKind& kind = GetParam();
    for (const Row& row : Rows())
    {
        // Picks the answer of this storage class from the row.
        const QString expected = QString::fromLatin1(row.expected[kind.column]);
        if (expected == QLatin1String("*"))
            continue;
        // Every row needs a new storage because many operations change it. With a shared one,
        // GetDataSize after ClearCache would see 0 values instead of 3, and the answers would
        // depend on the order of the rows.
        std::unique_ptr<IDataStorage> storage = kind.make(mReferenceSource.get());
        // Stops the test, since the next statement dereferences the pointer. The comparison below
        // uses EXPECT_EQ, so a wrong answer does not keep the remaining rows from being checked.
        ASSERT_TRUE(storage) << kind.name;
        // Both sides are converted to std::string, which GoogleTest prints as readable text when
        // they differ.
        EXPECT_EQ(row.ask(*storage).toStdString(), expected.toStdString())
            << kind.name << ": " << row.operation;
    }
}

// Creates one test per entry of kKinds, named after the class, so a failing or filtered test can
// be recognised by its storage.
INSTANTIATE_TEST_SUITE_P(EveryStorageClass, StorageAnswerTableTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<StorageKind>& info) { return info.param.name; });
