/*
 * Covers an adapter that applies a function, chosen by a type number, to values read through it
 * and the inverse function to values written through it. A probe source stands upstream: tests set
 * the answer it gives to reads and inspect what writes deliver to it. Without a valid type the
 * adapter uses a shared stub processor, which reports an invalid value. Copying, saving and
 * opening must carry the type and the rank along.
 */
#include "AdapterTestSupport.h"
#include "ZDataError.h"
#include "ZQuickCalcAdapter.h"

#include <QDomDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;
using ZData::DataError;

namespace
{
// The cast lets tests name types by plain number.
ZData::QuickCalcType::Enum Type(int t)
{
    return static_cast<ZData::QuickCalcType::Enum>(t);
}

struct Chain
{
    // The source is declared before the adapter, so it is destroyed after the adapter linked to
    // it.
    explicit Chain(int type) : adapter(75, Type(type)) { adapter.AddUpstreamAdapter(&source); }

    double Read(double stored)
    {
        source.answer = ZDataValue(stored);
        ZDataValue v;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(adapter.GetDataAtIndex(0, v), 0u);
        return v.GetValue();
    }
    // Returns what reached the source, that is the shown value after the inverse function. The
    // independent value must arrive unchanged.
    ZDataValue Write(double shown)
    {
        EXPECT_EQ(adapter.SetDataAtIndex(0, ZDataValue(1.0), ZDataValue(shown)), 0u);
        EXPECT_DOUBLE_EQ(source.writtenX.GetValue(), 1.0);
        return source.written;
    }

    ProbeSource source;
    ZQuickCalcAdapter adapter;
};
} // namespace

TEST(ZQuickCalcAdapterTest, EachTypeReadsItsFunctionAndWritesItsInverse)
{
    struct Case
    {
        int type;
        double stored;
        double read;
        double written;
        double storedBack;
    };
    // In order: square, cube, square root, reciprocal, reciprocal of the square, negation and
    // natural logarithm. For type 5, a stored 2 reads as 1/4 and a written 4 is stored as 0.5,
    // because 1/0.5² = 4.
    const Case cases[] = {
        {1, 3.0, 9.0, 16.0, 4.0},          {2, 2.0, 8.0, 27.0, 3.0}, {3, 16.0, 4.0, 3.0, 9.0},
        {4, 4.0, 0.25, 0.5, 2.0},          {5, 2.0, 0.25, 4.0, 0.5}, {6, 3.0, -3.0, -7.0, 7.0},
        {7, std::exp(1.0), 1.0, 0.0, 1.0},
    };
    for (const Case& c : cases)
    {
        // A fresh chain for each type keeps values written by one case out of the next.
        Chain chain(c.type);
        EXPECT_NEAR(chain.Read(c.stored), c.read, 1e-12) << "type " << c.type;
        EXPECT_NEAR(chain.Write(c.written).GetValue(), c.storedBack, 1e-12) << "type " << c.type;
        EXPECT_EQ(chain.adapter.GetProcessor()->GetQuickCalcType(), unsigned(c.type));

        // Empty values stay empty both ways.
        chain.source.answer = ZDataValue();
        ZDataValue v;
        // An empty value is no error: the code is 0 and the function is skipped.
        EXPECT_EQ(chain.adapter.GetCurrentDataValue(v), 0u);
        EXPECT_TRUE(v.IsEmpty()) << "type " << c.type;
        EXPECT_EQ(chain.adapter.SetDataAtIndex(0, ZDataValue(1.0), ZDataValue()), 0u);
        EXPECT_TRUE(chain.source.written.IsEmpty());
    }
}

TEST(ZQuickCalcAdapterTest, SquareRootColumnKeepsTheSignOfAWrittenValue)
{
    Chain chain(3);
    // The inverse of the square root squares -2 to 4 and so loses the sign; the flag on the stored
    // value carries it, and the read turns the root 2 back into -2.
    const ZDataValue stored = chain.Write(-2.0);
    EXPECT_DOUBLE_EQ(stored.GetValue(), 4.0);
    EXPECT_TRUE(stored.HasFlag(0x800));
    chain.source.answer = stored;
    ZDataValue v;
    ASSERT_EQ(chain.adapter.GetDataAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), -2.0);
}

TEST(ZQuickCalcAdapterTest, RangesAndNumberTextsAreProcessed)
{
    ApplicationNumberFormats formats;
    Chain chain(1);
    QVector<ZDataValue> xs{ZDataValue(0.0), ZDataValue(1.0)};
    QVector<ZDataValue> ys{ZDataValue(9.0), ZDataValue(25.0)};
    // The values are converted in the caller's own vector, so 9 has become 3 there after the call;
    // a caller that needs the shown values must keep a copy.
    ASSERT_EQ(chain.adapter.AppendDataRange(xs, ys), 0u);
    EXPECT_DOUBLE_EQ(ys[0].GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(chain.source.writtenRange[1].GetValue(), 5.0);

    // A text that is a number is converted like one, 16 to 4, and reaches the source as a number.
    // Other text is passed on as it stands.
    ASSERT_EQ(chain.adapter.SetDataAtIndex(0, ZDataValue(2.0), ZStringValue(QStringLiteral("16"))), 0u);
    EXPECT_DOUBLE_EQ(chain.source.written.GetValue(), 4.0);
    ASSERT_EQ(chain.adapter.SetDataAtIndex(0, ZDataValue(2.0), ZStringValue(QStringLiteral("late"))), 0u);
    EXPECT_EQ(chain.source.writtenText.GetString(), QStringLiteral("late"));
}

TEST(ZQuickCalcAdapterTest, WithoutAValidTypeReadsAnswerInvalidValue)
{
    ProbeSource source;
    source.answer = ZDataValue(2.0);
    ZQuickCalcAdapter adapter;
    EXPECT_EQ(adapter.GetRank(), 75u);
    adapter.AddUpstreamAdapter(&source);
    ZDataValue v;
    // The code reports the missing function, but the upstream value 2.0 is still handed out
    // unprocessed.
    EXPECT_EQ(adapter.GetDataAtIndex(0, v), unsigned(DataError::InvalidValue));
    EXPECT_DOUBLE_EQ(v.GetValue(), 2.0);
    EXPECT_EQ(adapter.GetProcessor(), ZQuickCalcProcessor::GetStub());
    std::unique_ptr<ZDataAdapter> copy(adapter.CopyAdapter());
    EXPECT_EQ(static_cast<ZQuickCalcAdapter*>(copy.get())->GetProcessor(), ZQuickCalcProcessor::GetStub());

    // Setting a type replaces the processor; the next read computes with it.
    adapter.SetAdapterParameter1(QVariant(1));
    ASSERT_EQ(adapter.GetDataAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 4.0);
    adapter.SetAdapterParameter1(QVariant(2));
    ASSERT_EQ(adapter.GetDataAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 8.0);
    // An unknown type number does not keep the previous processor; it falls back to the stub.
    adapter.SetAdapterParameter1(QVariant(99));
    EXPECT_EQ(adapter.GetProcessor(), ZQuickCalcProcessor::GetStub());

    // Upstream codes come back unchanged.
    adapter.SetAdapterParameter1(QVariant(6));
    source.code = DataError::InvalidIndex;
    EXPECT_EQ(adapter.GetDataAtIndex(0, v), unsigned(DataError::InvalidIndex));
    // Type 6 would turn 2 into -2, so the 2.0 shows that a value delivered with an upstream error
    // code is not processed.
    EXPECT_DOUBLE_EQ(v.GetValue(), 2.0);
}

TEST(ZQuickCalcAdapterTest, ACopyKeepsRankAndTypeAndComputes)
{
    ZQuickCalcAdapter adapter(80, Type(5));
    std::unique_ptr<ZDataAdapter> copy(adapter.CopyAdapter());
    auto* copied = static_cast<ZQuickCalcAdapter*>(copy.get());
    EXPECT_EQ(copied->GetRank(), 80u);
    EXPECT_EQ(copied->GetQuickCalcType(), 5);
    ProbeSource source;
    source.answer = ZDataValue(2.0);
    // The copy is linked to a source of its own; 2 reads as 1/2² = 0.25, so its processor works
    // without the original's chain.
    copied->AddUpstreamAdapter(&source);
    ZDataValue v;
    ASSERT_EQ(copied->GetDataAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 0.25);
}

TEST(ZQuickCalcAdapterTest, TokenAndCategoryDescribeTheAdapter)
{
    ZQuickCalcAdapter adapter(80, Type(5));
    const ZAdapterToken token = adapter.GetAdapterToken();
    EXPECT_EQ(token.GetAdapterType(), ZData::DataAdapterType::QuickCalculation);
    // The token carries the rank as its code and the calculation type as its first parameter.
    EXPECT_EQ(token.GetCode(), 80);
    EXPECT_EQ(token.GetFirstParameter().toInt(), 5);
    EXPECT_FALSE(adapter.PreservesRegularInterval());
    EXPECT_EQ(adapter.GetAdapterCategory(), 1u);
}

TEST(ZQuickCalcAdapterTest, DocumentRoundTripAndABareElementGiveTheStub)
{
    ZQuickCalcAdapter adapter(80, Type(5));
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("DataAdapter"));
    adapter.Save(element);
    EXPECT_EQ(element.attribute(QStringLiteral("QuickCalcType")), QStringLiteral("5"));
    ZQuickCalcAdapter opened;
    opened.Open(element);
    EXPECT_EQ(opened.GetQuickCalcType(), 5);
    EXPECT_EQ(opened.GetRank(), 80u);
    QDomElement bare = doc.createElement(QStringLiteral("DataAdapter"));
    // Opening an element without attributes resets the type 5 loaded before to 0 rather than
    // keeping it.
    opened.Open(bare);
    EXPECT_EQ(opened.GetQuickCalcType(), 0);
    EXPECT_EQ(opened.GetProcessor(), ZQuickCalcProcessor::GetStub());
}

TEST(ZQuickCalcAdapterTest, NamesOfQuickCalculations)
{
    // With the last argument true, type 7 drops the unit text, whereas type 1 leaves it as it is.
    // With false, type 7 leaves the name unchanged.
    EXPECT_EQ(ZQuickCalcAdapter::FormatQuickCalcName(Type(7), QStringLiteral("m/s"), true), QString());
    EXPECT_EQ(ZQuickCalcAdapter::FormatQuickCalcName(Type(7), QStringLiteral("Velocity"), false),
              QStringLiteral("Velocity"));
    EXPECT_EQ(ZQuickCalcAdapter::FormatQuickCalcName(Type(1), QStringLiteral("m/s"), true),
              QStringLiteral("m/s"));
}
