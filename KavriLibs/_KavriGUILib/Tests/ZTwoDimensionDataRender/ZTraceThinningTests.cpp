#include "ExactSegments.h"
#include "ZDataValue.h"
#include "ZTraceThinning.h"
#include "ZValuePixelMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
// Pixels equal to the values along x; y counts up from the bottom of a 100-pixel column.
const ZValuePixelMap kIdentityX(0.0, 1000.0, 1.0, 0.0, true);
const ZValuePixelMap kIdentityY(0.0, 100.0, 1.0, 100.0, false);
// An 800 x 600 plot of 0 to 10 on both axes.
const ZValuePixelMap kPlotX(0.0, 10.0, 80.0, 0.0, true);
const ZValuePixelMap kPlotY(0.0, 10.0, 60.0, 600.0, false);
constexpr double kDistance = 3.0;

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
    out.scan.previousX = xMap.ValueToPixel(rows.xs[0].GetValue());
    out.scan.previousY = yMap.ValueToPixel(rows.ys[0].GetValue());
    for (int first = 1; first < rows.Size(); first += ZTraceThinning::BlockRows)
    {
        const int count = std::min(rows.Size() - first, int(ZTraceThinning::BlockRows));
        thinning.MapBlock(xMap, yMap, rows.xs.data() + first, rows.ys.data() + first, count);
        EXPECT_EQ(thinning.PlainStretchEnd(0), count);
        // In two stretches, as rows that are not plain would cut a block, the second starting unaligned.
        const int cut = count * 2 / 5 + 1;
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
        if (std::fabs(x - s.previousX) + std::fabs(y - s.previousY) <= kDistance)
            continue;
        ++out.kept;
        if (std::floor(x) == std::floor(s.previousX))
        {
            if (!s.spanOpen)
            {
                s.spanOpen = true;
                s.spanX = s.previousX;
                s.spanLow = s.spanHigh = s.previousY;
            }
            s.spanLow = std::min(s.spanLow, y);
            s.spanHigh = std::max(s.spanHigh, y);
        }
        else
        {
            if (s.spanOpen)
                out.segments.append(QLineF(s.spanX, s.spanLow, s.spanX, s.spanHigh));
            s.spanOpen = false;
            out.segments.append(QLineF(s.previousX, s.previousY, x, y));
        }
        s.previousX = x;
        s.previousY = y;
    }
    return out;
}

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
class ZTraceThinningTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (ZTraceThinning::LimitVectors(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor has no path of vector width " << GetParam();
    }
    void TearDown() override { ZTraceThinning::LimitVectors(ZTraceThinning::Avx512Vectors); }
};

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

TEST_P(ZTraceThinningTest, RowsInOnePixelColumnDrawOneSpanBetweenTheirExtremes)
{
    Rows rows;
    rows.Add(10.2, 50.0);
    rows.Add(10.5, 60.0);
    rows.Add(10.7, 40.0);
    rows.Add(10.9, 55.0);
    // Another column closes the span and joins the last row of the column.
    rows.Add(12.0, 50.0);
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

TEST_P(ZTraceThinningTest, AStretchOfPlainRowsEndsAtTheFirstRowThatIsNot)
{
    const double infinity = std::numeric_limits<double>::infinity();
    ZDataValue empty;
    ZDataValue imaginary(1.0);
    imaginary.SetState(ZDataValue::StateImaginary);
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

double NoisyY(int i)
{
    return 5.0 + 3.0 * std::sin(i * 3e-4) + 0.4 * std::sin(i * 0.37) * std::sin(i * 0.011);
}

struct Curve
{
    const char* name;
    std::function<void(Rows&)> fill;
    const ZValuePixelMap* xMap = &kPlotX;
    const ZValuePixelMap* yMap = &kPlotY;
};

void PrintTo(const Curve& curve, std::ostream* out)
{
    *out << curve.name;
}

const Curve kCurves[] = {
    // Dense and noisy: most rows dropped, most kept ones in the open column.
    {"Noisy",
     [](Rows& r)
     {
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
         std::mt19937 random(7u);
         std::uniform_int_distribution<int> level(0, 6);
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
             y += step(random);
             r.Add(0.00025 * i, y);
         }
     }},
};

class ZTraceThinningCurveTest : public ::testing::TestWithParam<std::tuple<Curve, int>>
{
protected:
    void SetUp() override
    {
        const int width = std::get<1>(GetParam());
        if (ZTraceThinning::LimitVectors(width) != width)
            GTEST_SKIP() << "this processor has no path of vector width " << width;
    }
    void TearDown() override { ZTraceThinning::LimitVectors(ZTraceThinning::Avx512Vectors); }
};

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

std::string WidthName(int width)
{
    return width == ZTraceThinning::NoVectors     ? "Plain"
           : width == ZTraceThinning::Avx2Vectors ? "Avx2"
                                                  : "Avx512";
}

INSTANTIATE_TEST_SUITE_P(Widths, ZTraceThinningTest,
                         ::testing::Values(int(ZTraceThinning::NoVectors), int(ZTraceThinning::Avx2Vectors),
                                           int(ZTraceThinning::Avx512Vectors)),
                         [](const ::testing::TestParamInfo<int>& info) { return WidthName(info.param); });

INSTANTIATE_TEST_SUITE_P(
    Curves, ZTraceThinningCurveTest,
    ::testing::Combine(::testing::ValuesIn(kCurves),
                       ::testing::Values(int(ZTraceThinning::NoVectors), int(ZTraceThinning::Avx2Vectors),
                                         int(ZTraceThinning::Avx512Vectors))),
    [](const ::testing::TestParamInfo<std::tuple<Curve, int>>& info)
    { return std::string(std::get<0>(info.param).name) + WidthName(std::get<1>(info.param)); });
} // namespace
