/*
 * Checks the thinning of a trace's rows into line segments against a simple row-by-row reference.
 * Rows reach the thinning in two ways: copied out as x and y values, or lent as runs of stored
 * records or computed values. Either way a block is mapped to pixels first, then asked which rows
 * are plain, then thinned. The scan state holds the last kept pixel and the open column span, and
 * it is handed from call to call, so cutting the rows into blocks or stretches must not change the
 * result. Segments, kept count and final scan state are compared.
 */
#include "ExactSegments.h"
#include "ZDataValue.h"
#include "ZDataValueRun.h"
#include "ZTraceThinning.h"
#include "VectorPathTest.h"
#include "ZStoredRecord.h"
#include "ZValuePixelMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Pixels equal to the values along x; y counts up from the bottom of a 100-pixel column.
const ZValuePixelMap kIdentityX(0.0, 1000.0, 1.0, 0.0, true);
// Pixel y is 100 minus the value, so a value of 60 lies at pixel 40 and the larger value has the
// smaller pixel.
const ZValuePixelMap kIdentityY(0.0, 100.0, 1.0, 100.0, false);
// An 800 x 600 plot of 0 to 10 on both axes.
const ZValuePixelMap kPlotX(0.0, 10.0, 80.0, 0.0, true);
// Value 5 lies at pixel 600 - 5 * 60 = 300, and a difference of 0.05 in y is the three pixels of
// the thinning distance.
const ZValuePixelMap kPlotY(0.0, 10.0, 60.0, 600.0, false);
// Compared with the sum of the x and y pixel differences, not the straight-line distance; a sum
// equal to it still drops the row.
constexpr double kDistance = 3.0;

// Index k in xs and in ys is the same row, so the two must stay equally long; Add keeps them so.
struct Rows
{
    std::vector<ZDataValue> xs;
    std::vector<ZDataValue> ys;
    void Add(ZDataValue x, ZDataValue y)
    {
        xs.push_back(x);
        ys.push_back(y);
    }
    int Size() const { return int(xs.size()); }
};

// What one thinning gives. The span left open in scan is not yet among the segments, and kept does
// not count the first row.
struct Thinned
{
    QVector<QLineF> segments;
    ZTraceThinning::Scan scan;
    int kept = 0;
};

// The rows after the first, which only sets the last kept pixel, through the thinning block by block, as
// the trace takes plain stretches.
Thinned Thin(const Rows& rows, const ZValuePixelMap& xMap, const ZValuePixelMap& yMap)
{
    ZTraceThinning thinning;
    Thinned out;
    // Row 0 is never thinned itself. It gives the pixel that the first distance is measured from,
    // which is why the blocks begin at row 1.
    out.scan.previousX = xMap.ValueToPixel(rows.xs[0].GetValue());
    out.scan.previousY = yMap.ValueToPixel(rows.ys[0].GetValue());
    for (int first = 1; first < rows.Size(); first += ZTraceThinning::BlockRows)
    {
        const int count = std::min(rows.Size() - first, int(ZTraceThinning::BlockRows));
        thinning.MapBlock(xMap, yMap, rows.xs.data() + first, rows.ys.data() + first, count);
        // The rows given to this helper must all be plain, because the stretches below go up to
        // count without looking for a row to leave out.
        EXPECT_EQ(thinning.PlainStretchEnd(0), count);
        // In two stretches, as rows that are not plain would cut a block, the second starting unaligned.
        const int cut = count * 2 / 5 + 1;
        // The same scan goes into each call, so a span opened in one stretch can be closed in the
        // next. With five rows after the first, cut is 5 * 2 / 5 + 1 = 3: rows 0 to 2, then rows 3
        // and 4. A single row gives cut 1 and no second stretch.
        out.kept += thinning.Thin(0, std::min(cut, count), kDistance, out.scan, out.segments);
        if (cut < count)
            out.kept += thinning.Thin(cut, count, kDistance, out.scan, out.segments);
    }
    return out;
}

// The rule in its plainest form: a row within the distance of the last kept one is dropped; a kept one
// in the last kept one's pixel column widens that column's span, opened at the last kept one; one in
// another column closes the span and adds the segment from the last kept one.
Thinned ThinRowByRow(const Rows& rows, const ZValuePixelMap& xMap, const ZValuePixelMap& yMap)
{
    Thinned out;
    ZTraceThinning::Scan& s = out.scan;
    s.previousX = xMap.ValueToPixel(rows.xs[0].GetValue());
    s.previousY = yMap.ValueToPixel(rows.ys[0].GetValue());
    for (int k = 1; k < rows.Size(); ++k)
    {
        const double x = xMap.ValueToPixel(rows.xs[size_t(k)].GetValue());
        const double y = yMap.ValueToPixel(rows.ys[size_t(k)].GetValue());
        // Measured from the last kept row, not from the row before, so small moves add up: at two
        // pixels a row the first is dropped and the second, four pixels away, is kept.
        if (std::fabs(x - s.previousX) + std::fabs(y - s.previousY) <= kDistance)
            continue;
        ++out.kept;
        // A pixel column is the whole part of x, so 10.2 and 10.9 share one while 10.9 and 11.0 do
        // not, however close they are.
        if (std::floor(x) == std::floor(s.previousX))
        {
            if (!s.spanOpen)
            {
                // The span starts with the last kept row's own y, as that row belongs to the
                // column too; without it the span could miss an extreme.
                s.spanOpen = true;
                s.spanX = s.previousX;
                s.spanLow = s.spanHigh = s.previousY;
            }
            s.spanLow = std::min(s.spanLow, y);
            s.spanHigh = std::max(s.spanHigh, y);
        }
        else
        {
            // The span goes in before the joining segment. The comparison of segments relies on
            // the reference giving the order that the thinning gives.
            if (s.spanOpen)
                out.segments.append(QLineF(s.spanX, s.spanLow, s.spanX, s.spanHigh));
            s.spanOpen = false;
            out.segments.append(QLineF(s.previousX, s.previousY, x, y));
        }
        // Reached by kept rows only; a dropped row leaves the point of reference where it was.
        s.previousX = x;
        s.previousY = y;
    }
    return out;
}

// Compares the pixels exactly, as every vector path must give the same doubles. The span's fields
// are compared only while it is open, since a closed span leaves old values in them.
void ExpectSameScan(const ZTraceThinning::Scan& a, const ZTraceThinning::Scan& b)
{
    EXPECT_EQ(a.previousX, b.previousX);
    EXPECT_EQ(a.previousY, b.previousY);
    ASSERT_EQ(a.spanOpen, b.spanOpen);
    if (a.spanOpen)
    {
        EXPECT_EQ(a.spanX, b.spanX);
        EXPECT_EQ(a.spanLow, b.spanLow);
        EXPECT_EQ(a.spanHigh, b.spanHigh);
    }
}

// Once on every vector path this processor has: plain code, AVX2 and AVX-512.
class ZTraceThinningTest : public KavriTest::VectorPathTest
{
};

// The y pixels are 100, 99 and 98.5, so the sums are 2 + 1 = 3 and 2 + 1.5 = 3.5. The segment runs
// from the first row straight to the third.
TEST_P(ZTraceThinningTest, ARowWithinThreePixelsOfTheLastKeptOneIsDropped)
{
    // From (0, 0): (2, 1) is 3 pixels away and dropped, (2, 1.5) is 3.5 away and kept.
    Rows rows;
    rows.Add(0.0, 0.0);
    rows.Add(2.0, 1.0);
    rows.Add(2.0, 1.5);
    const Thinned thinned = Thin(rows, kIdentityX, kIdentityY);
    EXPECT_EQ(thinned.kept, 1);
    TraceTest::ExpectSameSegments(thinned.segments, {QLineF(0.0, 100.0, 2.0, 98.5)});
}

// The y pixels of the column are 50, 40, 60 and 45, so its span runs from 40 to 60 at x 10.2, the
// x of its first row. Thin cuts the five rows after three, so the span is opened in one call and
// closed in the next.
TEST_P(ZTraceThinningTest, RowsInOnePixelColumnDrawOneSpanBetweenTheirExtremes)
{
    Rows rows;
    rows.Add(10.2, 50.0);
    rows.Add(10.5, 60.0);
    rows.Add(10.7, 40.0);
    rows.Add(10.9, 55.0);
    // Another column closes the span and joins the last row of the column.
    rows.Add(12.0, 50.0);
    // This row shares column 12 with the row before, so it opens a span there from pixel 50 to 70,
    // which no later row closes.
    rows.Add(12.5, 30.0);
    const Thinned thinned = Thin(rows, kIdentityX, kIdentityY);
    EXPECT_EQ(thinned.kept, 5);
    TraceTest::ExpectSameSegments(thinned.segments,
                                  {QLineF(10.2, 40.0, 10.2, 60.0), QLineF(10.9, 45.0, 12.0, 50.0)});
    // The next column's span stays open for the rows that follow.
    ASSERT_TRUE(thinned.scan.spanOpen);
    EXPECT_EQ(thinned.scan.spanX, 12.0);
    EXPECT_EQ(thinned.scan.spanLow, 50.0);
    EXPECT_EQ(thinned.scan.spanHigh, 70.0);
    EXPECT_EQ(thinned.scan.previousX, 12.5);
    EXPECT_EQ(thinned.scan.previousY, 70.0);
}

// PlainStretchEnd gives the first row at or after its argument that is not plain, or the row count
// if there is none. Hence a stretch asked for at the bad row is empty, and one asked for just
// behind it reaches the end.
TEST_P(ZTraceThinningTest, AStretchOfPlainRowsEndsAtTheFirstRowThatIsNot)
{
    const double infinity = std::numeric_limits<double>::infinity();
    ZDataValue empty;
    ZDataValue imaginary(1.0);
    imaginary.SetState(ZDataValue::StateImaginary);
    // Each case spoils one side of the row and leaves the other plain, so a check that looked at
    // only x or only y would fail some of them.
    const struct
    {
        const char* name;
        ZDataValue x;
        ZDataValue y;
    } cases[] = {
        {"not a number", ZDataValue(1.0), ZDataValue(std::nan(""))},
        {"infinite", ZDataValue(infinity), ZDataValue(1.0)},
        {"minus infinite", ZDataValue(1.0), ZDataValue(-infinity)},
        {"empty", empty, ZDataValue(1.0)},
        {"imaginary", ZDataValue(1.0), imaginary},
        {"selected", ZDataValue(ZDataValue::SelectedFlag, 1.0), ZDataValue(1.0)},
        {"excluded", ZDataValue(1.0), ZDataValue(ZDataValue::ExcludedFlag, 1.0)},
    };
    // Among the rows that vectors take and among those past the last whole vector of a block.
    constexpr int BlockRows = 4093;
    // 4093 is 511 * 8 + 5, so row 4090 is among the five rows left after the last whole eight,
    // while 70 and 203 lie well inside.
    for (const int at : {70, 203, 4090})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.name << " at row " << at);
            Rows rows;
            for (int k = 0; k < BlockRows; ++k)
                rows.Add(0.01 * k, 5.0);
            rows.xs[size_t(at)] = c.x;
            rows.ys[size_t(at)] = c.y;
            ZTraceThinning thinning;
            thinning.MapBlock(kPlotX, kPlotY, rows.xs.data(), rows.ys.data(), rows.Size());
            EXPECT_EQ(thinning.PlainStretchEnd(0), at);
            EXPECT_EQ(thinning.PlainStretchEnd(at), at);
            EXPECT_EQ(thinning.PlainStretchEnd(at + 1), rows.Size());
        }
}

// Depends on the index alone, so runs cut at any row still continue one curve. It stays between
// 1.6 and 8.4, inside the axis of 0 to 10, and the fast part swings by up to 0.4, or 24 pixels,
// far more than the thinning distance.
double NoisyY(int i)
{
    return 5.0 + 3.0 * std::sin(i * 3e-4) + 0.4 * std::sin(i * 0.37) * std::sin(i * 0.011);
}

// A block as columns lend it: runs of x, then runs of y, each at the place of its first row. Stored runs
// hold records as a storage keeps them; computed runs hold none.
struct LentBlock
{
    struct Piece
    {
        unsigned int offset;
        ZDataValueRun run;
    };
    // Rows of the block, set by each case. It may be more than the runs cover, which is how rows
    // without a time are made.
    int rows = 0;
    std::vector<Piece> xs;
    std::vector<Piece> ys;
    // One buffer for each stored run, whose address the run was made from, so the block must
    // outlive its runs. Adding a buffer may move the inner vectors but not the bytes they own.
    std::vector<std::vector<unsigned char>> records;

    // Leaves count unset: AddX fills it in, but AddY does not, so a computed run of y values needs
    // its count set by the caller.
    static ZDataValueRun Computed(unsigned int firstIndex, double step, double start,
                                  unsigned int attributes = ZDataValue::StateReal)
    {
        ZDataValueRun run;
        run.firstIndex = firstIndex;
        run.step = step;
        run.start = start;
        run.attributes = attributes;
        return run;
    }
    // Records of `values`, each with the attribute word `words(k)` of its place k in the run.
    ZDataValueRun Stored(const std::vector<double>& values, const std::function<unsigned int(int)>& words,
                         double addend = 0.0)
    {
        records.emplace_back(values.size() * ZStoredRecord::Size);
        unsigned char* at = records.back().data();
        for (size_t k = 0; k < values.size(); ++k, at += ZStoredRecord::Size)
            ZStoredRecord::Write(at, words(int(k)), values[k]);
        return ZDataValueRun::OfStoredRecords(records.back().data(), unsigned(values.size()), addend);
    }
    void AddX(unsigned int offset, ZDataValueRun run, unsigned int count)
    {
        run.count = count;
        xs.push_back({offset, run});
    }
    void AddY(unsigned int offset, ZDataValueRun run) { ys.push_back({offset, run}); }

    // The rows the runs give, after a first row that sets the last kept pixel.
    Rows Values(ZDataValue x0, ZDataValue y0) const
    {
        Rows out;
        out.xs.assign(size_t(rows) + 1, ZDataValue());
        out.ys.assign(size_t(rows) + 1, ZDataValue());
        out.xs[0] = x0;
        out.ys[0] = y0;
        for (const Piece& p : xs)
            for (unsigned int k = 0; k < p.run.count; ++k)
                out.xs[p.offset + k + 1] = p.run.At(k);
        for (const Piece& p : ys)
            for (unsigned int k = 0; k < p.run.count; ++k)
                out.ys[p.offset + k + 1] = p.run.At(k);
        return out;
    }
};

// The values of rows first to first + count - 1, so neighbouring runs join without a gap when
// first continues where the last run ended.
std::vector<double> NoisyValues(int first, int count, double scale = 1.0)
{
    std::vector<double> values;
    for (int i = first; i < first + count; ++i)
        values.push_back(scale * NoisyY(i));
    return values;
}

unsigned int RealWord(int)
{
    return ZDataValue::StateReal;
}

// A block is begun with its row count, then its x and y runs are mapped, and only then is it asked
// whether it is plain. A plain block must thin as the reference does; one with a single bad or
// missing row must be refused as a whole.
TEST_P(ZTraceThinningTest, ALentBlockThinsAsItsRowsDoRowByRowOrIsRefusedWhenNotPlain)
{
    const double nan = std::nan("");
    // 64 rows of values, the one at `row` selected.
    const auto selectedAt = [](int row)
    {
        // The row is captured by value, because the function returned here runs after the call
        // that made it has ended.
        return [row](LentBlock& b)
        {
            b.rows = 64;
            b.AddX(0, LentBlock::Computed(0, 0.01, 0.0), 64);
            b.AddY(0, b.Stored(NoisyValues(0, 64),
                               [row](int k) {
                                   // The row stays real; the added flag alone makes the block not
                                   // plain. Of the two rows used below, 31 is the last of the
                                   // eight rows 24 to 31, and 22 lies inside its eight.
                                   return k == row ? ZDataValue::StateReal | ZDataValue::SelectedFlag
                                                   : unsigned(ZDataValue::StateReal);
                               }));
        };
    };
    const struct
    {
        const char* name;
        std::function<void(LentBlock&)> fill;
        bool plain;
    } cases[] = {
        {"computed times beside stored values lent in uneven runs",
         [](LentBlock& b)
         {
             // The y runs hold 333 + 1 + 669 = 1003 rows, so one is a single row and the next
             // starts at the even but uneven place 334, no multiple of four.
             b.rows = 1003;
             b.AddX(0, LentBlock::Computed(17, 0.0005, 0.25), 1003);
             b.AddY(0, b.Stored(NoisyValues(0, 333), RealWord));
             b.AddY(333, b.Stored(NoisyValues(333, 1), RealWord, 0.5));
             b.AddY(334, b.Stored(NoisyValues(334, 669), RealWord, -0.25));
         },
         true},
        {"times in two runs cut elsewhere than the values, one stored",
         [](LentBlock& b)
         {
             // The times change runs at row 701 and the values at row 1027, and both sides add up
             // to 2050 rows. The computed run has first index 701, so it goes on from the stored
             // times without a jump.
             b.rows = 2050;
             std::vector<double> stored;
             for (int k = 0; k < 701; ++k)
                 stored.push_back(0.001 * k);
             b.AddX(0, b.Stored(stored, RealWord), 701);
             b.AddX(701, LentBlock::Computed(701, 0.001, 0.0), 1349);
             b.AddY(0, b.Stored(NoisyValues(0, 1027), RealWord));
             b.AddY(1027, b.Stored(NoisyValues(1027, 1023), RealWord));
         },
         true},
        {"descending times",
         [](LentBlock& b)
         {
             // The times fall from 9.5 - 3 * 0.0021, about 9.49, to about 0.89, so the whole block
             // stays on the axis.
             b.rows = 4096;
             b.AddX(0, LentBlock::Computed(3, -0.0021, 9.5), 4096);
             b.AddY(0, b.Stored(NoisyValues(0, 4096), RealWord));
         },
         true},
        // Dense times: a full block, most of its words in one pixel column and some across two.
        {"rising times over a full block",
         [](LentBlock& b)
         {
             // A step of 0.00005 is 0.004 pixels at 80 pixels a unit, so about 250 rows share one
             // pixel column.
             b.rows = ZTraceThinning::BlockRows;
             b.AddX(0, LentBlock::Computed(9, 0.00005, 0.3), ZTraceThinning::BlockRows);
             b.AddY(0, b.Stored(NoisyValues(0, ZTraceThinning::BlockRows), RealWord));
         },
         true},
        {"falling times over a full block",
         [](LentBlock& b)
         {
             b.rows = ZTraceThinning::BlockRows;
             b.AddX(0, LentBlock::Computed(9, -0.00005, 9.7), ZTraceThinning::BlockRows);
             b.AddY(0, b.Stored(NoisyValues(0, ZTraceThinning::BlockRows), RealWord));
         },
         true},
        // Runs that start off a multiple of four: some fours of rows cross from one part of the wide
        // chains' spans to the next.
        {"a full block of values lent in uneven runs",
         [](LentBlock& b)
         {
             b.rows = ZTraceThinning::BlockRows;
             b.AddX(0, LentBlock::Computed(9, 0.00005, 0.3), ZTraceThinning::BlockRows);
             b.AddY(0, b.Stored(NoisyValues(0, 333), RealWord));
             b.AddY(333, b.Stored(NoisyValues(333, 1), RealWord, 0.5));
             b.AddY(334, b.Stored(NoisyValues(334, ZTraceThinning::BlockRows - 334), RealWord, -0.25));
         },
         true},
        {"a row to every pixel column and beyond",
         [](LentBlock& b)
         {
             // The step of 0.0375 is about three pixels, the distance itself, so even a small move
             // in y keeps a row. The times run from -1 to about 36.4, past both ends of the axis.
             b.rows = 998;
             b.AddX(0, LentBlock::Computed(0, 0.0375, -1.0), 998);
             b.AddY(0, b.Stored(NoisyValues(0, 998, 1.7), RealWord));
         },
         true},
        {"far beyond the axes, clamped",
         [](LentBlock& b)
         {
             b.rows = 517;
             // An index part of about a million is lost beside -1e300, so these 259 times are all
             // equal. The next run starts near 10737418 - 10700000 = 37418 and does rise by its
             // step.
             b.AddX(0, LentBlock::Computed(1u << 30, 1e-3, -1e300), 259);
             b.AddX(259, LentBlock::Computed(1u << 30, 1e-2, -1.07e7), 258);
             std::vector<double> values = NoisyValues(0, 517);
             for (size_t k = 0; k < values.size(); ++k)
                 values[k] = (k % 3 == 0 ? 1e303 : -1e40) * values[k];
             b.AddY(0, b.Stored(values, RealWord));
         },
         true},
        {"computed values", // Neither side has records.
         [](LentBlock& b)
         {
             b.rows = 801;
             b.AddX(0, LentBlock::Computed(0, 0.01, 0.0), 801);
             ZDataValueRun ys = LentBlock::Computed(0, 0.012, 0.3);
             // Set here because AddY takes the run as it is, unlike AddX.
             ys.count = 801;
             b.AddY(0, ys);
         },
         true},
        {"a value that is not a number among the vector rows",
         [&](LentBlock& b)
         {
             b.rows = 300;
             b.AddX(0, LentBlock::Computed(0, 0.01, 0.0), 300);
             std::vector<double> values = NoisyValues(0, 300);
             values[41] = nan;
             b.AddY(0, b.Stored(values, RealWord));
         },
         false},
        {"an infinite value in the last rows",
         [](LentBlock& b)
         {
             b.rows = 303;
             b.AddX(0, LentBlock::Computed(0, 0.01, 0.0), 303);
             std::vector<double> values = NoisyValues(0, 303);
             values[302] = -std::numeric_limits<double>::infinity();
             b.AddY(0, b.Stored(values, RealWord));
         },
         false},
        {"times that overflow",
         [](LentBlock& b)
         {
             b.rows = 64;
             // The largest double is about 1.797e308. Row 9 gives 1.79e308 and still fits; row 10
             // would be 1.8e308 and becomes infinite.
             b.AddX(0, LentBlock::Computed(0, 1e307, 1.7e308), 64);
             b.AddY(0, b.Stored(NoisyValues(0, 64), RealWord));
         },
         false},
        {"times of a step that is not a number",
         [&](LentBlock& b)
         {
             b.rows = 64;
             b.AddX(0, LentBlock::Computed(0, nan, 0.0), 64);
             b.AddY(0, b.Stored(NoisyValues(0, 64), RealWord));
         },
         false},
        {"times of an infinite step from the first row on",
         [](LentBlock& b)
         {
             b.rows = 64;
             // Zero times infinity is not a number, so the row of index 0 is already bad, and the
             // rows after it are infinite.
             b.AddX(0, LentBlock::Computed(0, std::numeric_limits<double>::infinity(), 0.0), 64);
             b.AddY(0, b.Stored(NoisyValues(0, 64), RealWord));
         },
         false},
        {"times that are not real",
         [](LentBlock& b)
         {
             b.rows = 64;
             b.AddX(0, LentBlock::Computed(0, 0.01, 0.0, ZDataValue::StateImaginary), 64);
             b.AddY(0, b.Stored(NoisyValues(0, 64), RealWord));
         },
         false},
        {"a selected value", selectedAt(22), false},
        {"a selected value last of eight rows", selectedAt(31), false},
        {"rows whose time was not lent",
         [](LentBlock& b)
         {
             b.rows = 200;
             // The two runs give times to rows 0 to 119 and 150 to 199. Rows 120 to 149 have a
             // value but no time.
             b.AddX(0, LentBlock::Computed(0, 0.01, 0.0), 120);
             b.AddX(150, LentBlock::Computed(150, 0.01, 0.0), 50);
             b.AddY(0, b.Stored(NoisyValues(0, 200), RealWord));
         },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LentBlock block;
        c.fill(block);
        ZTraceThinning thinning;
        thinning.BeginLentBlock(block.rows);
        for (const LentBlock::Piece& p : block.xs)
            thinning.MapLentXs(kPlotX, p.offset, p.run);
        for (const LentBlock::Piece& p : block.ys)
            thinning.MapLentYs(kPlotY, p.offset, p.run);
        ASSERT_EQ(thinning.LentBlockIsPlain(), c.plain);
        // A refused block has nothing to thin, so the comparison is for plain blocks only.
        if (!c.plain)
            continue;
        // The first row (4, 5) lies at pixel (320, 300). Both thinnings must start from it, or
        // their first segments would differ.
        const Rows rows = block.Values(ZDataValue(4.0), ZDataValue(5.0));
        const Thinned expected = ThinRowByRow(rows, kPlotX, kPlotY);
        Thinned thinned;
        thinned.scan.previousX = kPlotX.ValueToPixel(4.0);
        thinned.scan.previousY = kPlotY.ValueToPixel(5.0);
        thinned.kept = thinning.Thin(0, block.rows, kDistance, thinned.scan, thinned.segments);
        // Guards the comparison below: two empty results would agree without showing anything.
        ASSERT_GT(expected.segments.size(), 2);
        EXPECT_EQ(thinned.kept, expected.kept);
        TraceTest::ExpectSameSegments(thinned.segments, expected.segments);
        ExpectSameScan(thinned.scan, expected.scan);
    }
}

// Rows together with the maps that turn them into pixels; a curve that names no maps uses the 800
// x 600 plot.
struct Curve
{
    const char* name;
    std::function<void(Rows&)> fill;
    const ZValuePixelMap* xMap = &kPlotX;
    const ZValuePixelMap* yMap = &kPlotY;
};

// GoogleTest finds this by the argument's namespace and prints the name for a parameter instead of
// its bytes.
void PrintTo(const Curve& curve, std::ostream* out)
{
    *out << curve.name;
}

const Curve kCurves[] = {
    // Dense and noisy: most rows dropped, most kept ones in the open column.
    {"Noisy",
     [](Rows& r)
     {
         // The step is 0.04 pixels, so 25 rows share a column and the 20000 rows fill the axis
         // from 0 to 10.
         for (int i = 0; i < 20000; ++i)
             r.Add(0.0005 * i, NoisyY(i));
     }},
    // Two pixels a row, up for 100 rows and down for 100: every other row is kept, and which ones depends
    // on every row kept before.
    {"StepsAtTheDistance",
     [](Rows& r)
     {
         for (int i = 0; i < 30000; ++i)
         {
             // A thirtieth of a unit is two pixels in y. From a kept row the next is about 2.02
             // pixels away and dropped, the one after about 4.05 and kept, so one wrong decision
             // would shift all that follow.
             const int phase = i % 200;
             r.Add(0.0003 * i, 1.5 + (phase < 100 ? phase : 200 - phase) / 30.0);
         }
     }},
    {"EveryRowInANewColumn",
     [](Rows& r)
     {
         for (int i = 0; i < 5000; ++i)
             r.Add(i / 400.0, 5.0 + 4.0 * std::sin(i * 0.3));
     }},
    // Far beyond the axes: pixels clamped to what a painter draws.
    {"BeyondTheAxes",
     [](Rows& r)
     {
         for (int i = 0; i < 20000; ++i)
             r.Add(-2.0 + 0.0007 * i, 5.0 + 1e40 * std::sin(i * 2e-3) + 12.0 * std::sin(i * 0.37));
     }},
    // Half pixels on both axes: many rows lie exactly at the distance, which drops them.
    {"TiesAtTheDistance",
     [](Rows& r)
     {
         // The fixed seed repeats the rows on each run. The expected result is computed from the
         // same rows, so it does not depend on how a library draws its numbers.
         std::mt19937 random(7u);
         std::uniform_int_distribution<int> level(0, 6);
         // Halves are exact in binary, so a sum such as 1 + 2 meets the distance exactly and is
         // dropped, while 1 + 2.5 is kept.
         for (int i = 0; i < 20000; ++i)
             r.Add(0.5 * i, 0.5 * level(random));
     },
     &kIdentityX, &kIdentityY},
    {"RandomWalk",
     [](Rows& r)
     {
         std::mt19937 random(56u);
         std::normal_distribution<double> step(0.0, 0.02);
         double y = 5.0;
         for (int i = 0; i < 40000; ++i)
         {
             // A typical step is 0.02 * 60 = 1.2 pixels, below the distance, so it usually takes
             // several rows to reach a kept one.
             y += step(random);
             r.Add(0.00025 * i, y);
         }
     }},
};

class ZTraceThinningCurveTest
    : public KavriTest::OnEachVectorPath<::testing::Test, std::tuple<Curve, ZVectorPath::Width>>
{
};

// The long curves pass through Thin in many stretches, so this also checks that the scan state
// carries over between blocks.
TEST_P(ZTraceThinningCurveTest, KeepsAndJoinsTheRowsThatTheRuleRowByRowDoes)
{
    Rows rows;
    const Curve& curve = std::get<0>(GetParam());
    curve.fill(rows);
    const Thinned expected = ThinRowByRow(rows, *curve.xMap, *curve.yMap);
    const Thinned thinned = Thin(rows, *curve.xMap, *curve.yMap);
    ASSERT_GT(expected.segments.size(), 10);
    EXPECT_EQ(thinned.kept, expected.kept);
    TraceTest::ExpectSameSegments(thinned.segments, expected.segments);
    ExpectSameScan(thinned.scan, expected.scan);
}

INSTANTIATE_TEST_SUITE_P(Widths, ZTraceThinningTest, KavriTest::VectorPaths(), KavriTest::VectorPathNames);

// Combine runs each curve on each vector path, so a failure shows both which rows and which path
// are at fault.
INSTANTIATE_TEST_SUITE_P(Curves, ZTraceThinningCurveTest,
                         ::testing::Combine(::testing::ValuesIn(kCurves), KavriTest::VectorPaths()),
                         [](const ::testing::TestParamInfo<std::tuple<Curve, ZVectorPath::Width>>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them unique, so a curve's name has no spaces and
                             // the path's name is added.
                             return std::string(std::get<0>(info.param).name) +
                                    KavriTest::VectorPathName(std::get<1>(info.param));
                         });
} // namespace
