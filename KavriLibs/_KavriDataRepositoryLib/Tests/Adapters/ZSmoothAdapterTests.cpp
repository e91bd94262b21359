#include "AdapterTestSupport.h"
#include "VectorColumnTestSupport.h"
#include "ZSmoothAdapter.h"
#include "ZSmoothOperator.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;

namespace
{
#include "smoothing_table.inc"

// A column, a smoothing adapter below it and a terminal below that.
struct SmoothChain
{
    explicit SmoothChain(unsigned int span)
    {
        terminal.AddUpstreamAdapter(smooth);
        smooth->AddUpstreamAdapter(column);
        smooth->SetSpan(span);
    }
    ~SmoothChain()
    {
        smooth->RemoveAdapter();
        delete smooth;
        delete column;
    }
    void FillTable()
    {
        for (int i = 0; i < 20; ++i)
            column->Append(i, kSmoothRaw[i]);
    }
    TestTerminal terminal;
    ZSmoothAdapter* smooth = new ZSmoothAdapter(49);
    VectorColumn* column = new VectorColumn;
};
} // namespace

TEST(SmoothAdapterTest, MatchesSavitzkyGolayWithShiftedEndWindows)
{
    const struct
    {
        unsigned int span;
        const double* expected;
    } cases[] = {{7, kSmoothSpan7}, {9, kSmoothSpan9}, {5, kSmoothRaw}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.span);
        SmoothChain chain(c.span);
        chain.FillTable();
        for (unsigned int i = 0; i < 20; ++i)
        {
            ZDataValue v;
            ASSERT_EQ(chain.smooth->GetDataAtIndex(i, v), 0u);
            EXPECT_NEAR(v.GetValue(), c.expected[i], 1e-9) << "row " << i;
        }
        QVector<ZDataValue> range;
        unsigned int count = 20;
        ASSERT_EQ(chain.smooth->GetDataRangeAtIndex(0, count, range), 0u);
        ASSERT_EQ(range.size(), 20);
        for (int i = 0; i < 20; ++i)
            EXPECT_NEAR(range[i].GetValue(), c.expected[i], 1e-9) << "row " << i;
    }
}

TEST(SmoothAdapterTest, ChangesAreWidenedByHalfASpanWithinTheColumn)
{
    SmoothChain chain(5);
    chain.FillTable();
    const struct
    {
        unsigned int first, last, widenedFirst, widenedLast;
    } cases[] = {{10, 12, 8, 14}, {1, 1, 0, 3}, {19, 19, 17, 19}, {18, 0xFFFFFFFFu, 16, 19}};
    for (const auto& c : cases)
        chain.column->Announce(c.first, c.last, ZData::DataValueChangeAction::Modified);
    ASSERT_EQ(chain.terminal.copies.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(chain.terminal.copies[i].FirstIndex, cases[i].widenedFirst);
        EXPECT_EQ(chain.terminal.copies[i].LastIndex, cases[i].widenedLast);
    }
}

TEST(SmoothAdapterTest, SequentialReadsFetchOneNewRowEach)
{
    SmoothChain chain(7);
    chain.FillTable();
    ZDataValue v;
    chain.smooth->GetDataAtIndex(8, v);
    const int before = chain.column->rowsRead;
    chain.smooth->GetDataAtIndex(8, v);
    EXPECT_EQ(chain.column->rowsRead, before);
    chain.smooth->GetDataAtIndex(9, v);
    EXPECT_EQ(chain.column->rowsRead, before + 1);
}

TEST(SmoothAdapterTest, ShortColumnsReadUnsmoothedAndEmptyOnesHaveNoCurrentValue)
{
    SmoothChain chain(5);
    ZDataValue v;
    EXPECT_EQ(chain.smooth->GetCurrentDataValue(v), 11u);
    chain.column->Append(0, 1.0);
    chain.column->Append(1, 7.0);
    ASSERT_EQ(chain.smooth->GetDataAtIndex(1, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 7.0);
    EXPECT_EQ(chain.column->rangeReads, 0);
}

TEST(SmoothAdapterTest, SpansAreOddAndBounded)
{
    ZSmoothAdapter smooth(49);
    smooth.SetSpan(6);
    EXPECT_EQ(smooth.GetSpan(), 7u);
    EXPECT_EQ(smooth.GetHalfSpan(), 3u);
    smooth.SetSpan(1);
    EXPECT_EQ(smooth.GetSpan(), 7u);
    smooth.SetSpan(ZSmoothOperator::kMaxSpan + 2);
    EXPECT_EQ(smooth.GetSpan(), 7u);

    // A document's "Count" past what the fit takes is refused like any other bad span.
    QDomDocument doc;
    QDomElement element = doc.createElement("DataAdapter");
    element.setAttribute("DataAdapterRank", 49);
    element.setAttribute("Count", "4000000000");
    smooth.Open(element);
    EXPECT_EQ(smooth.GetSpan(), 7u);
    element.setAttribute("Count", "11");
    smooth.Open(element);
    EXPECT_EQ(smooth.GetSpan(), 11u);
    QDomElement saved = doc.createElement("DataAdapter");
    smooth.Save(saved);
    EXPECT_EQ(saved.attribute("Count"), "11");
}
