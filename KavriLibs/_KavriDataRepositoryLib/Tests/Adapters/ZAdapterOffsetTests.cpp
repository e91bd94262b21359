/*
 * Checks that the offset adapter adds its amount to values on the way down and takes it off
 * queries and written values on the way up. ProbeSource shows exactly what reaches the upstream
 * side, while a real data set proves that written values read back the same. Empty values, failed
 * reads and texts that are not numbers must pass without arithmetic. The last test covers the
 * adapter's type, token, copy and stored form.
 */
#include "AdapterTestSupport.h"
#include "DataSetTestSupport.h"
#include "ZAdapterOffset.h"
#include "ZDataError.h"
#include "ZDataSetAdapter.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;
using ZData::DataError;

namespace
{
class ZAdapterOffsetTest : public DataSetFixture
{
protected:
    // As a fixture member it is in force before SetUp and until after TearDown, so number texts
    // such as "4.50" use a decimal point throughout each test.
    ApplicationNumberFormats formats;
};
} // namespace

TEST_F(ZAdapterOffsetTest, ReadsAddTheOffsetToValuesThatAreNotEmpty)
{
    ProbeSource source;
    ZAdapterOffset offset(ZData::DataAdapterType::Offset, 2.5);
    offset.AddUpstreamAdapter(&source);
    source.answer = ZDataValue(1.0);
    ZDataValue v;
    ASSERT_EQ(offset.GetDataAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 3.5);
    source.answer = ZDataValue();
    ASSERT_EQ(offset.GetCurrentDataValue(v), 0u);
    // Empty plus 2.5 must stay empty; turning it into 2.5 would invent a reading.
    EXPECT_TRUE(v.IsEmpty());

    // Queries lose the offset on their way up; the answer gets it back.
    source.answer = ZDataValue(4.0);
    ASSERT_EQ(offset.EvaluateAt(ZDataValue(10.0), v), 0u);
    // 10.0 - 2.5 = 7.5 goes up, and the answer 4.0 + 2.5 = 6.5 comes down.
    EXPECT_DOUBLE_EQ(source.query.GetValue(), 7.5);
    EXPECT_DOUBLE_EQ(v.GetValue(), 6.5);
    EXPECT_EQ(offset.GetIndexOfNearestIndependentValue(ZDataValue(3.0), true, false), 4u);
    EXPECT_DOUBLE_EQ(source.query.GetValue(), 0.5);

    // The preview value is the last recorded one plus the offset, not the live preview.
    source.previewAnswer = ZDataValue(100.0);
    ASSERT_EQ(offset.GetCurrentPreviewDataValue(v), 0u);
    // 4.0 + 2.5 = 6.5; using the probe's preview value would have given 102.5.
    EXPECT_DOUBLE_EQ(v.GetValue(), 6.5);

    // A failed read keeps its code and gets nothing added.
    source.code = DataError::InvalidIndex;
    ASSERT_EQ(offset.GetDataAtIndex(0, v), unsigned(DataError::InvalidIndex));
    // The probe writes 4.0 despite the error, so 6.5 here would mean the offset was added to a
    // failed read.
    EXPECT_DOUBLE_EQ(v.GetValue(), 4.0);

    ZAdapterOffset lone;
    EXPECT_EQ(lone.EvaluateAt(ZDataValue(1.0), v), unsigned(DataError::NoDataConnection));
    // An index lookup has no separate result code, so the largest unsigned value marks the missing
    // answer.
    EXPECT_EQ(lone.GetIndexOfNearestIndependentValue(ZDataValue(1.0), true, true), 0xFFFFFFFFu);
}

TEST_F(ZAdapterOffsetTest, ValuesWrittenThroughItReadBackAsWritten)
{
    auto set = MakeTimeSet();
    Fill(*set, {0.0, 1.0}, 1.0); // stored 0.0 and 1.0
    ZDataSetAdapter source(set.get());
    ZAdapterOffset offset(ZData::DataAdapterType::Offset, 2.5);
    offset.AddUpstreamAdapter(&source);

    ASSERT_EQ(offset.ModifyDataAtIndex(1, ZDataValue(1.0), ZDataValue(10.0)), 0u);
    ASSERT_EQ(offset.AppendDataValue(ZDataValue(2.0), ZStringValue(QStringLiteral("4.50"))), 0u);
    QVector<ZDataValue> xs{ZDataValue(3.0), ZDataValue(4.0)};
    // The empty second value must be stored and read back as empty, not as -2.5 or 0.
    QVector<ZDataValue> ys{ZDataValue(2.5), ZDataValue()};
    ASSERT_EQ(offset.AppendDataRange(xs, ys), 0u);

    // Each stored value is the written one less 2.5: 10.0 gives 7.5, the text "4.50" gives 2.0 and
    // 2.5 gives 0.0.
    EXPECT_EQ(Dependents(*set)[1], 7.5);
    EXPECT_DOUBLE_EQ(Dependents(*set)[2], 2.0);
    EXPECT_DOUBLE_EQ(Dependents(*set)[3], 0.0);
    QVector<ZDataValue> read;
    unsigned int count = 5;
    ASSERT_EQ(offset.GetDataRangeAtIndex(0, count, read), 0u);
    ASSERT_EQ(count, 5u);
    // Row 0 was not edited, so its stored 0.0 shows the plain offset.
    EXPECT_DOUBLE_EQ(read[0].GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(read[1].GetValue(), 10.0);
    EXPECT_DOUBLE_EQ(read[2].GetValue(), 4.5);
    EXPECT_DOUBLE_EQ(read[3].GetValue(), 2.5);
    EXPECT_TRUE(read[4].IsEmpty());
}

TEST_F(ZAdapterOffsetTest, NumberTextsLoseTheOffsetAndOtherTextsPassAsTheyAre)
{
    ProbeSource source;
    ZAdapterOffset offset(ZData::DataAdapterType::Offset, 2.5);
    offset.AddUpstreamAdapter(&source);
    ASSERT_EQ(offset.SetDataAtIndex(0, ZDataValue(1.0), ZStringValue(QStringLiteral("3.50"))), 0u);
    // The text is read as 3.5, reduced to 1.0 and written again as text with two decimals.
    EXPECT_EQ(source.writtenText.GetString(), QStringLiteral("1.00"));
    ASSERT_EQ(offset.SetDataAtIndex(0, ZDataValue(1.0), ZStringValue(QStringLiteral("n/a"))), 0u);
    // A text that does not read as a number has nothing to subtract from, so it goes up untouched
    // and the write still succeeds.
    EXPECT_EQ(source.writtenText.GetString(), QStringLiteral("n/a"));
    EXPECT_DOUBLE_EQ(source.writtenX.GetValue(), 1.0);
}

TEST_F(ZAdapterOffsetTest, TypeTokenCopyAndDocument)
{
    ZAdapterOffset snapshot(ZData::DataAdapterType::BundleOffset, -1.25);
    EXPECT_EQ(int(snapshot.GetAdapterType()), 1012);
    EXPECT_EQ(snapshot.GetRank(), 300u);
    const ZAdapterToken token = snapshot.GetAdapterToken();
    // The object reports BundleOffset, yet its token and its copy carry the plain Offset type.
    // Code that rebuilds an adapter from either does not get the bundle type back.
    EXPECT_EQ(token.GetAdapterType(), ZData::DataAdapterType::Offset);
    EXPECT_EQ(token.GetCode(), 300);
    EXPECT_DOUBLE_EQ(token.GetFirstParameter().toDouble(), -1.25);
    std::unique_ptr<ZDataAdapter> copy(snapshot.CopyAdapter());
    EXPECT_EQ(copy->GetAdapterType(), ZData::DataAdapterType::Offset);
    EXPECT_DOUBLE_EQ(static_cast<ZAdapterOffset*>(copy.get())->GetOffset(), -1.25);

    // The parameter arrives as text in a variant and has to be converted to a number.
    snapshot.SetAdapterParameter1(QVariant(QStringLiteral("0.1")));
    EXPECT_DOUBLE_EQ(snapshot.GetOffset(), 0.1);

    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("DataAdapter"));
    snapshot.Save(element);
    ZAdapterOffset opened;
    opened.Open(element);
    EXPECT_DOUBLE_EQ(opened.GetOffset(), 0.1);
    EXPECT_EQ(opened.GetRank(), 300u);

    QDomElement bare = doc.createElement(QStringLiteral("DataAdapter"));
    opened.Open(bare);
    // Missing attributes overwrite the earlier 0.1 and 300 with zeros; opening does not keep the
    // old values, nor the usual rank of 300.
    EXPECT_EQ(opened.GetOffset(), 0.0);
    EXPECT_EQ(opened.GetRank(), 0u);
}
