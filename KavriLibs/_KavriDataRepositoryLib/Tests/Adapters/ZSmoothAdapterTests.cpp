#include "AdapterTestSupport.h"
#include "VectorColumnTestSupport.h"
#include "ZSmoothAdapter.h"
#include "ZSmoothOperator.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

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

// Rows that no polynomial of the filter's order follows, one of them flagged.
void FillUneven(VectorColumn& column, unsigned int n)
{
    column.Fill(n, 0.0, 1.0, [](double x) { return std::sin(x * 0.37) * 100.0 + std::fmod(x * 7.0, 3.0); });
    column.ys[int(n / 3)].SetFlag(ZDataValue::SelectedFlag);
}

// Each row smoothed with a window read for it alone: read from the last row back, every window is new.
std::vector<ZDataValue> SmoothedAlone(unsigned int span, const VectorColumn& rows)
{
    SmoothChain chain(span);
    chain.column->xs = rows.xs;
    chain.column->ys = rows.ys;
    std::vector<ZDataValue> values(size_t(rows.ys.size()));
    for (size_t i = values.size(); i-- > 0;)
        EXPECT_EQ(chain.smooth->GetDataAtIndex(unsigned(i), values[i]), 0u);
    return values;
}

void ExpectSameRows(const std::vector<ZDataValue>& expected, unsigned int first,
                    const QVector<ZDataValue>& read)
{
    for (int k = 0; k < read.size(); ++k)
    {
        const ZDataValue& wanted = expected[first + unsigned(k)];
        EXPECT_EQ(read[k].GetValue(), wanted.GetValue()) << "row " << first + unsigned(k);
        EXPECT_EQ(read[k].GetAttributes(), wanted.GetAttributes()) << "row " << first + unsigned(k);
    }
}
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

// Row after row the window reads blocks ahead of itself, and a range read moves it over its own rows; both
// give what a window read for each row alone gives, up to the shortened windows at both ends.
TEST(SmoothAdapterTest, ReadsAheadAndRangesGiveWhatEachRowsOwnWindowGives)
{
    const unsigned int n = 3001;
    for (unsigned int span : {5u, 7u, 11u})
    {
        SCOPED_TRACE(span);
        SmoothChain chain(span);
        FillUneven(*chain.column, n);
        const std::vector<ZDataValue> alone = SmoothedAlone(span, *chain.column);

        QVector<ZDataValue> rows(static_cast<int>(n));
        for (unsigned int i = 0; i < n; ++i)
            ASSERT_EQ(chain.smooth->GetDataAtIndex(i, rows[int(i)]), 0u);
        ExpectSameRows(alone, 0, rows);
        // Blocks whose ends fall next to the ends' windows and inside the rows read ahead before.
        for (unsigned int first = 0; first < n; first += 997)
        {
            QVector<ZDataValue> range;
            unsigned int count = 997;
            ASSERT_EQ(chain.smooth->GetDataRangeAtIndex(first, count, range), 0u);
            ASSERT_EQ(range.size(), int(std::min(997u, n - first)));
            ExpectSameRows(alone, first, range);
        }
    }
}

// Rows read ahead are dropped when the column reports a change among them or the rows were replaced without
// a report (read another way), and appended rows move the windows at the end as a read of each row alone
// would.
TEST(SmoothAdapterTest, RowsReadAheadGiveWayToChangesAndAppends)
{
    SmoothChain chain(7);
    FillUneven(*chain.column, 2000);
    QVector<ZDataValue> rows;
    const auto readOn = [&](unsigned int end)
    {
        ZDataValue v;
        for (unsigned int i = unsigned(rows.size()); i < end; ++i)
        {
            ASSERT_EQ(chain.smooth->GetDataAtIndex(i, v), 0u);
            rows.append(v);
        }
    };
    readOn(1000);
    chain.column->ys[1010] = ZDataValue(500.0);
    chain.column->Announce(1010, 1010, ZData::DataValueChangeAction::Modified);
    readOn(1500);
    chain.column->ys[1510] = ZDataValue(-500.0);
    chain.smooth->ForgetUpstreamRows();
    readOn(1995);
    for (unsigned int i = 2000; i < 2010; ++i)
        chain.column->Append(i, std::cos(i * 0.5) * 40.0);
    chain.column->Announce(2000, 2009);
    readOn(2010);
    ExpectSameRows(SmoothedAlone(7, *chain.column), 0, rows);
}
