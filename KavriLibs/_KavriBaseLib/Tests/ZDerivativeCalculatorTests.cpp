/*
 * Checks a sliding-window derivative calculator, the least-squares weight routines behind one of
 * its algorithms, and the settings object that stores algorithm, span and an adaptive flag in XML.
 * Most calculator tests build one through Calculator(), push samples through Feed(), and compare
 * which inputs gave a point as well as the point itself. Expected values come from three places:
 * hand-worked numbers, the tables in derivative_table.inc, and a plain reimplementation near the
 * end that recomputes each window from scratch. The calculator keeps state between calls, so the
 * order of setters, samples and Finalize calls is part of what is tested.
 */
#include "DomUtils.h"
#include "ZDerivativeCalculator.h"
#include "ZDerivativeSettings.h"
#include "ZSavitskyGolayHelper.h"

#include <QDomDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace
{
// One expected output point. Rows with the same algorithm and span form one series, and inputIndex
// says which input sample must produce the point.
struct DerivativeTableRow
{
    int algorithm;
    int span;
    int inputIndex;
    double x;
    double y;
};

// Arguments and expected result of one savgol call. The coefficients here start at index 0 while
// the routine writes from c[1], and just the first np entries are compared.
struct SavgolTableRow
{
    int np;
    int nl;
    int nr;
    int ld;
    int m;
    double c[16];
};

// First-derivative weights for one window length, oldest point first. Windows shorter than 13
// points use the first `points` entries.
struct SavgolWeightsRow
{
    int points;
    double w[13];
};

#include "derivative_table.inc"

using Point = ZPointEx<double>;

// Collects debug messages while alive.
class DebugCapture
{
public:
    // Qt takes a plain function pointer as handler, so the instance has to be reached through the
    // static sActive. Captures must not overlap: the destructor clears sActive, which would
    // silence an outer capture still alive.
    DebugCapture() : mPrevious(qInstallMessageHandler(&DebugCapture::Handler)) { sActive = this; }
    ~DebugCapture()
    {
        qInstallMessageHandler(mPrevious);
        sActive = nullptr;
    }
    QStringList messages;

private:
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Messages of other types are dropped, not passed on to mPrevious, so warnings do not show
        // while a capture is alive.
        if (sActive != nullptr && type == QtDebugMsg)
        {
            sActive->messages << message;
        }
    }
    static DebugCapture* sActive;
    QtMessageHandler mPrevious;
};
DebugCapture* DebugCapture::sActive = nullptr;

ZDerivativeCalculator Calculator(ZDerivativeAlgorithm::Enum algorithm, int span, bool prefill = false)
{
    ZDerivativeCalculator calculator;
    calculator.SetDerivativeAlgorithm(algorithm);
    // The span goes in after the algorithm because the accepted range depends on the algorithm:
    // SavitskyGolay, for instance, turns a request for 20 into 13.
    calculator.SetDerivativeSpan(span);
    calculator.SetEnablePrefill(prefill);
    return calculator;
}

// Feeds y = f(x) at x = x0, x0 + dx, ...; answers which inputs produced a point and the points.
template <typename F>
std::vector<std::pair<int, Point>> Feed(ZDerivativeCalculator& calculator, int count, F f, double x0 = 0.0,
                                        double dx = 1.0)
{
    std::vector<std::pair<int, Point>> results;
    for (int i = 0; i < count; ++i)
    {
        // Computed from the index instead of adding dx repeatedly, so rounding does not build up
        // along the series.
        const double x = x0 + i * dx;
        Point out;
        if (calculator.CalculateDerivative(Point(x, f(x)), out))
        {
            results.emplace_back(i, out);
        }
    }
    return results;
}
} // namespace

TEST(ZDerivativeCalculatorTest, AveragingSpanThree)
{
    ZDerivativeCalculator calculator;
    Point out;
    EXPECT_FALSE(calculator.CalculateDerivative(Point(0, 0), out));
    EXPECT_FALSE(calculator.CalculateDerivative(Point(1, 1), out));
    ASSERT_TRUE(calculator.CalculateDerivative(Point(2, 4), out));
    EXPECT_DOUBLE_EQ(out.x, 1.0);
    // The upper half averages (1 + 4) / 2 = 2.5 and the lower (0 + 1) / 2 = 0.5. The middle point
    // counts in both, and the halves lie one x unit apart, which gives 2.
    EXPECT_DOUBLE_EQ(out.y, 2.0);
}

TEST(ZDerivativeCalculatorTest, AlgorithmsAgreeWithIndependentTable)
{
    std::map<std::pair<int, int>, std::vector<DerivativeTableRow>> expected;
    for (const DerivativeTableRow& row : kDerivativeRows)
    {
        // Rows keep their table order within a group, and the loop below consumes them in that
        // order, so the table must list each series by rising input index.
        expected[{row.algorithm, row.span}].push_back(row);
    }
    // Guards against a table that is empty or has lost a series, which would otherwise pass with
    // fewer comparisons.
    ASSERT_EQ(expected.size(), 15u);

    const int count = static_cast<int>(sizeof(kDerivativeInputX) / sizeof(kDerivativeInputX[0]));
    for (const auto& [key, rows] : expected)
    {
        ZDerivativeCalculator calculator =
            Calculator(static_cast<ZDerivativeAlgorithm::Enum>(key.first), key.second);
        // A span the calculator adjusts would be compared with rows meant for another window
        // length, so stop here if it does not come back unchanged.
        ASSERT_EQ(calculator.GetDerivativeSpan(), key.second);
        size_t next = 0;
        for (int i = 0; i < count; ++i)
        {
            Point out;
            if (!calculator.CalculateDerivative(Point(kDerivativeInputX[i], kDerivativeInputY[i]), out))
            {
                continue;
            }
            // Must come before rows[next++]: a calculator that yields too many points would
            // otherwise read past the end of the group.
            ASSERT_LT(next, rows.size()) << key.first << "/" << key.second;
            const DerivativeTableRow& row = rows[next++];
            EXPECT_EQ(i, row.inputIndex) << key.first << "/" << key.second;
            EXPECT_NEAR(out.x, row.x, 1e-12);
            // The tolerance is relative for values above 1 in size and absolute below that, so
            // expected slopes near zero do not demand an impossible precision.
            EXPECT_NEAR(out.y, row.y, 1e-9 * std::max(1.0, std::fabs(row.y)))
                << "algorithm " << key.first << " span " << key.second << " input " << i;
        }
        // Catches the opposite error to the check inside the loop: expected points that were not
        // produced.
        EXPECT_EQ(next, rows.size()) << key.first << "/" << key.second;
    }
}

TEST(ZDerivativeCalculatorTest, ExactOnStraightLines)
{
    ZDerivativeCalculator kavri = Calculator(ZDerivativeAlgorithm::Kavri, 5);
    auto results = Feed(kavri, 5, [](double x) { return 3 * x; });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_DOUBLE_EQ(results[0].second.y, 3.0);

    ZDerivativeCalculator legacy = Calculator(ZDerivativeAlgorithm::KavriCalculatorLegacy, 5);
    legacy.SetForceAlignment(true);
    results = Feed(legacy, 5, [](double x) { return 2 * x + 1; });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_DOUBLE_EQ(results[0].second.x, 2.0);
    EXPECT_DOUBLE_EQ(results[0].second.y, 2.0);

    // Unevenly spaced points: the end-point and pairwise slopes still give the line's slope.
    for (auto algorithm : {ZDerivativeAlgorithm::KavriLegacy, ZDerivativeAlgorithm::Kavri})
    {
        ZDerivativeCalculator calculator = Calculator(algorithm, 5);
        Point out;
        bool produced = false;
        for (double x : {0.0, 0.1, 0.5, 0.6, 1.7})
        {
            produced = calculator.CalculateDerivative(Point(x, -4 * x + 2), out);
        }
        ASSERT_TRUE(produced);
        EXPECT_NEAR(out.y, -4.0, 1e-12) << algorithm;
        // Without forced alignment x is the midpoint of the window's ends, (0 + 1.7) / 2 = 0.85,
        // and not the centre sample's 0.5.
        EXPECT_DOUBLE_EQ(out.x, 0.85);
    }
}

// With prefill on, output starts before the window is full, but just at lengths of the same parity
// as the span. Span 5 answers with 3 points (input 2) and 5 points (input 4), skips the 4 points
// at input 3, and then answers on every input. Span 4 answers with 2 points and then 4.
TEST(ZDerivativeCalculatorTest, PrefillUsesPartialWindowsOfTheSpanParity)
{
    ZDerivativeCalculator odd = Calculator(ZDerivativeAlgorithm::KavriLegacy, 5, true);
    auto results = Feed(odd, 6, [](double x) { return x * x; });
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].first, 2);
    EXPECT_DOUBLE_EQ(results[0].second.y, 2.0); // (4 - 0) / 2 over three points
    EXPECT_EQ(results[1].first, 4);
    EXPECT_EQ(results[2].first, 5);

    ZDerivativeCalculator even = Calculator(ZDerivativeAlgorithm::Averaging, 4, true);
    results = Feed(even, 5, [](double x) { return 5 * x; });
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].first, 1);
    EXPECT_EQ(results[1].first, 3);
    EXPECT_EQ(results[2].first, 4);
    for (const auto& r : results)
    {
        EXPECT_DOUBLE_EQ(r.second.y, 5.0);
    }
}

TEST(ZDerivativeCalculatorTest, PrefillSavitzkyGolayUsesTheTableOfThePointsPresent)
{
    // A quartic: each table differentiates it exactly at its own centre.
    auto quartic = [](double x) { return x * x * x * x - 2 * x * x + x; };
    auto slope = [](double x) { return 4 * x * x * x - 4 * x + 1; };
    ZDerivativeCalculator calculator = Calculator(ZDerivativeAlgorithm::SavitskyGolay, 9, true);
    calculator.SetForceAlignment(true);
    const auto results = Feed(calculator, 10, quartic, -1.0, 0.25);
    ASSERT_EQ(results.size(), 4u);
    // Windows of 5, 7 and 9 points fill at inputs 4, 6 and 8; input 9 slides the full window by
    // one. Fewer than five points give nothing, even with prefill on.
    const int inputs[] = {4, 6, 8, 9};
    for (size_t i = 0; i < results.size(); ++i)
    {
        EXPECT_EQ(results[i].first, inputs[i]);
        const double centre = results[i].second.x;
        EXPECT_NEAR(results[i].second.y, slope(centre), 1e-9) << "input " << inputs[i];
    }
    EXPECT_DOUBLE_EQ(results[0].second.x, -0.5);
    // The last window covers inputs 1 to 9, so its centre is input 5, at -1 + 5 * 0.25 = 0.25.
    EXPECT_DOUBLE_EQ(results[3].second.x, 0.25);
}

TEST(ZDerivativeCalculatorTest, AlignedOutputTakesTheCentreX)
{
    ZDerivativeCalculator calculator = Calculator(ZDerivativeAlgorithm::Averaging, 5);
    calculator.SetForceAlignment(true);
    EXPECT_EQ(calculator.GetCenterOffset(), 2);
    Point out;
    for (double x : {0.0, 1.0, 2.5, 3.0})
    {
        EXPECT_FALSE(calculator.CalculateDerivative(Point(x, x), out));
    }
    ASSERT_TRUE(calculator.CalculateDerivative(Point(10.0, 10.0), out));
    // The uneven last step separates the two rules: the centre sample is at 2.5, while the
    // midpoint of the ends would be 5.
    EXPECT_DOUBLE_EQ(out.x, 2.5);

    // A span forced down by the algorithm must not leave the offset pointing past the window.
    ZDerivativeCalculator forced;
    // Alignment is switched on before the algorithm and span change, so the centre offset has to
    // follow the span that is finally accepted, 13, and not the 101 asked for.
    forced.SetForceAlignment(true);
    forced.SetDerivativeAlgorithm(ZDerivativeAlgorithm::Kavri);
    forced.SetDerivativeSpan(101);
    EXPECT_EQ(forced.GetDerivativeSpan(), 13);
    const auto results = Feed(forced, 14, [](double x) { return 2 * x; });
    ASSERT_EQ(results.size(), 2u);
    // The first 13 points have x from 0 to 12, so the centre sample is at 6. The fourteenth input
    // gives the second result.
    EXPECT_DOUBLE_EQ(results[0].second.x, 6.0);
    EXPECT_DOUBLE_EQ(results[0].second.y, 2.0);
}

TEST(ZDerivativeCalculatorTest, SpanRulesAndForcingMessage)
{
    const struct
    {
        int algorithm;
        int requested;
        int expected;
    } cases[] = {
        {0, 1, 2},     {0, 4, 5},   {0, 200, 129}, {0, 129, 128}, {1, 4, 4}, {1, 1, 2},
        {1, 300, 128}, {2, 6, 7},   {2, 20, 13},   {2, 3, 5},     {3, 2, 3}, {3, 14, 13},
        {4, 2, 3},     {4, 64, 64}, {9, 1, 3},     {9, 200, 128},
    };
    for (const auto& c : cases)
    {
        // The function itself raises a request of 1 to the algorithm's minimum, whereas
        // SetDerivativeSpan(1), tested below, leaves the current span alone.
        EXPECT_EQ(ForceSpanRange(static_cast<ZDerivativeAlgorithm::Enum>(c.algorithm), c.requested),
                  c.expected)
            << c.algorithm << " " << c.requested;
    }

    DebugCapture capture;
    ZDerivativeCalculator calculator;
    calculator.SetDerivativeAlgorithm(ZDerivativeAlgorithm::SavitskyGolay);
    // Drops whatever the algorithm change reported, because the comparison below expects the span
    // message to be the sole entry.
    capture.messages.clear();
    calculator.SetDerivativeSpan(6);
    EXPECT_EQ(calculator.GetDerivativeSpan(), 7);
    EXPECT_EQ(capture.messages, QStringList{"Savitsky-Golay Forcing span = 7"});
    calculator.SetDerivativeSpan(20);
    EXPECT_EQ(calculator.GetDerivativeSpan(), 13);

    // Spans below two are ignored, but the calculator still starts over.
    calculator.SetDerivativeSpan(1);
    EXPECT_EQ(calculator.GetDerivativeSpan(), 13);

    EXPECT_EQ(ZDerivativeCalculator::GetDerivativeString(ZDerivativeAlgorithm::KavriLegacy), "Kavri Legacy");
    EXPECT_EQ(ZDerivativeCalculator::GetDerivativeString(ZDerivativeAlgorithm::KavriCalculatorLegacy),
              "Kavri Calculator Legacy");
    EXPECT_EQ(ZDerivativeCalculator::GetDerivativeString(static_cast<ZDerivativeAlgorithm::Enum>(7)),
              "unknown");
}

TEST(ZDerivativeCalculatorTest, SettersEmptyTheWindow)
{
    ZDerivativeCalculator calculator;
    Point out;
    calculator.CalculateDerivative(Point(0, 0), out);
    calculator.CalculateDerivative(Point(1, 1), out);
    calculator.SetDerivativeOrder(ZDerivativeOrder::SecondDerivative);
    EXPECT_FALSE(calculator.CalculateDerivative(Point(2, 4), out));
    // Points 2 and 3 lie on either side of this call. If setting the same algorithm emptied the
    // window, the first result would come one point later than x = 6.
    calculator.SetDerivativeAlgorithm(ZDerivativeAlgorithm::Averaging); // unchanged: keeps the window
    EXPECT_FALSE(calculator.CalculateDerivative(Point(3, 9), out));
    // Two stages of three points: the fifth point after the reset gives the first second derivative.
    EXPECT_FALSE(calculator.CalculateDerivative(Point(4, 16), out));
    // Had points 0 and 1 survived the change of order, x = 4 would have been the fifth point and
    // given a result already.
    EXPECT_FALSE(calculator.CalculateDerivative(Point(5, 25), out));
    ASSERT_TRUE(calculator.CalculateDerivative(Point(6, 36), out));
    EXPECT_DOUBLE_EQ(out.x, 4.0);
    // The first stage gives slopes 6, 8 and 10 at x = 3, 4 and 5. The second stage turns them into
    // (8 + 10) / 2 - (6 + 8) / 2 = 2 at x = 4.
    EXPECT_DOUBLE_EQ(out.y, 2.0);
}

// Expected figures: each algorithm written out in Python with exact fractions and applied twice to the
// same samples gives exactly 2 for x² and 6x at the output's x for x³ (a central first derivative of x³
// is 3x² plus a constant), so only rounding separates the results from them.
TEST(ZDerivativeCalculatorTest, SecondOrderGivesTheSecondDerivativeForEveryAlgorithm)
{
    const struct
    {
        ZDerivativeAlgorithm::Enum algorithm;
        int span;
    } cases[] = {{ZDerivativeAlgorithm::KavriLegacy, 5}, {ZDerivativeAlgorithm::Averaging, 4},
                 {ZDerivativeAlgorithm::Averaging, 5},   {ZDerivativeAlgorithm::SavitskyGolay, 7},
                 {ZDerivativeAlgorithm::Kavri, 5},       {ZDerivativeAlgorithm::KavriCalculatorLegacy, 5}};
    const int count = 30;
    for (const auto& c : cases)
    {
        for (int power : {2, 3})
        {
            ZDerivativeCalculator calculator = Calculator(c.algorithm, c.span);
            calculator.SetDerivativeOrder(ZDerivativeOrder::SecondDerivative);
            const auto results = Feed(
                calculator, count, [power](double x) { return std::pow(x, power); }, 1.0, 0.1);
            // Each stage waits for a full span; the result sits in the middle of both windows.
            ASSERT_EQ(results.size(), static_cast<size_t>(count - 2 * (c.span - 1))) << c.algorithm;
            // For span 5 the first stage answers from input 4 and the second needs five such
            // slopes, so the first result comes at input 8. That leaves 30 - 8 = 22 results, the
            // first at x = 1.0 + 0.1 * 4 = 1.4.
            EXPECT_EQ(results.front().first, 2 * (c.span - 1)) << c.algorithm;
            EXPECT_NEAR(results.front().second.x, 1.0 + 0.1 * (c.span - 1), 1e-12) << c.algorithm;
            for (const auto& result : results)
            {
                const double expected = power == 2 ? 2.0 : 6.0 * result.second.x;
                EXPECT_NEAR(result.second.y, expected, 1e-8)
                    << "algorithm " << c.algorithm << " span " << c.span << " x^" << power;
            }
        }
    }
}

// Finalize shortens the window from its old end by two points per call and answers for what is
// left, until too few points remain. It then returns false and the span set earlier applies again.
TEST(ZDerivativeCalculatorTest, FinalizeUsesTheLeftoverPoints)
{
    ZDerivativeCalculator calculator = Calculator(ZDerivativeAlgorithm::Averaging, 5);
    const auto results = Feed(calculator, 6, [](double x) { return x * x; });
    ASSERT_EQ(results.size(), 2u);
    Point out;
    ASSERT_TRUE(calculator.Finalize(out));
    // Points 3, 4, 5: ((16 + 25) / 2 - (9 + 16) / 2) / 1
    EXPECT_DOUBLE_EQ(out.x, 4.0);
    EXPECT_DOUBLE_EQ(out.y, 8.0);
    EXPECT_FALSE(calculator.Finalize(out));
    // The span is back, so new data fills a full window again.
    EXPECT_EQ(calculator.GetDerivativeSpan(), 5);

    ZDerivativeCalculator second = Calculator(ZDerivativeAlgorithm::Averaging, 5);
    second.SetDerivativeOrder(ZDerivativeOrder::SecondDerivative);
    Feed(second, 6, [](double x) { return x; });
    // Six inputs give the first stage just two slopes at span 5, too few for even a three-point
    // window in the second stage.
    EXPECT_FALSE(second.Finalize(out));

    ZDerivativeCalculator longer = Calculator(ZDerivativeAlgorithm::Kavri, 9);
    Feed(longer, 12, [](double x) { return 7 * x; });
    int finals = 0;
    while (longer.Finalize(out))
    {
        ++finals;
        EXPECT_DOUBLE_EQ(out.y, 7.0);
    }
    EXPECT_EQ(finals, 3); // windows of 7, 5 and 3 points
}

TEST(ZDerivativeCalculatorTest, FinalizeWithTheSecondOrderDrainsBothStages)
{
    ZDerivativeCalculator calculator = Calculator(ZDerivativeAlgorithm::Kavri, 7);
    calculator.SetDerivativeOrder(ZDerivativeOrder::SecondDerivative);
    const auto results = Feed(calculator, 20, [](double x) { return x * x; });
    ASSERT_EQ(results.size(), 8u);
    EXPECT_DOUBLE_EQ(results.back().second.x, 13.0);
    // The first stage gives up one more slope (it keeps five points at least), then the second stage
    // finishes its own window: the series goes on one step at a time.
    std::vector<double> xs;
    Point out;
    while (calculator.Finalize(out))
    {
        xs.push_back(out.x);
        EXPECT_DOUBLE_EQ(out.y, 2.0);
    }
    // The last input is x = 19. The first stage shrinks to points 15 to 19 and adds a slope at 17,
    // so the second stage's seven slopes, 11 to 17, centre on 14. It then shrinks to 13 to 17 and
    // 15 to 17, which centre on 15 and 16.
    EXPECT_EQ(xs, (std::vector<double>{14.0, 15.0, 16.0}));
    EXPECT_EQ(calculator.GetDerivativeSpan(), 7);
}

TEST(ZDerivativeCalculatorTest, FinalizeReportsNoPointWhenTheWindowIsTooShort)
{
    // Savitzky-Golay cannot use the 3 points left: no point rather than a stale one.
    ZDerivativeCalculator calculator = Calculator(ZDerivativeAlgorithm::SavitskyGolay, 5);
    Feed(calculator, 6, [](double x) { return x; });
    Point out(-1, -1);
    EXPECT_FALSE(calculator.Finalize(out));
    // Asked again after a failure, it still has to answer false, and the span must come back even
    // though no point was produced.
    EXPECT_FALSE(calculator.Finalize(out));
    EXPECT_EQ(calculator.GetDerivativeSpan(), 5);

    // With aligned output the leftover windows are centred on their own middle point.
    ZDerivativeCalculator aligned = Calculator(ZDerivativeAlgorithm::Kavri, 13);
    aligned.SetForceAlignment(true);
    Feed(aligned, 13, [](double x) { return x; });
    std::vector<double> xs;
    while (aligned.Finalize(out))
    {
        xs.push_back(out.x);
    }
    // The points run from 0 to 12 and windows of 11, 9, 7, 5 and 3 keep the newest ones. The first
    // covers 2 to 12 with centre 7, and each later centre moves on by one. An offset kept from the
    // 13-point window would pick the wrong sample.
    EXPECT_EQ(xs, (std::vector<double>{7.0, 8.0, 9.0, 10.0, 11.0}));
}

TEST(ZSavitskyGolayHelperTest, SavgolMatchesIndependentCoefficients)
{
    // The routine writes from c[1], so c[0] is spare and the array holds results of up to 16
    // coefficients. The fill value 99 shows which entries were left alone.
    double c[17];
    std::fill(std::begin(c), std::end(c), 99.0);
    ZSavitskyGolayHelper::savgol(c, 5, 2, 2, 0, 2);
    // Wrap-around order: the centre weight first, then the points before it going backwards, then
    // the points after it from the farthest to the nearest. Read from oldest to newest this is -3,
    // 12, 17, 12, -3 over 35.
    const double quadratic[] = {17.0 / 35, 12.0 / 35, -3.0 / 35, -3.0 / 35, 12.0 / 35};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(c[i + 1], quadratic[i], 1e-14) << i + 1;
    }
    // With np = 5 the last entry written is c[5]; the one after it must be untouched.
    EXPECT_EQ(c[6], 99.0);

    for (const SavgolTableRow& row : kSavgolRows)
    {
        std::fill(std::begin(c), std::end(c), 99.0);
        ZSavitskyGolayHelper::savgol(c, row.np, row.nl, row.nr, row.ld, row.m);
        for (int i = 0; i < row.np; ++i)
        {
            EXPECT_NEAR(c[i + 1], row.c[i], 1e-9 * std::max(1.0, std::fabs(row.c[i])))
                << "np " << row.np << " nl " << row.nl << " nr " << row.nr << " ld " << row.ld << " m "
                << row.m << " c[" << i + 1 << "]";
        }
    }
}

// Bad arguments must leave the output array exactly as it was, so callers cannot tell a refusal
// from the return and have to pass valid values.
TEST(ZSavitskyGolayHelperTest, SavgolRejectsArgumentsItCannotHold)
{
    // Large enough for np = 19 counted from 1, so a case that is wrongly accepted fails the
    // comparison instead of writing outside the array.
    double c[20];
    const struct
    {
        int np, nl, nr, ld, m;
    } cases[] = {{4, 2, 2, 0, 2}, {5, 3, 2, 0, 2}, {19, 9, 9, 0, 9}, {7, 3, 3, 3, 2}, {7, -1, 3, 0, 2}};
    for (const auto& a : cases)
    {
        std::fill(std::begin(c), std::end(c), 99.0);
        ZSavitskyGolayHelper::savgol(c, a.np, a.nl, a.nr, a.ld, a.m);
        for (double v : c)
        {
            EXPECT_EQ(v, 99.0) << a.np << " " << a.nl << " " << a.nr << " " << a.ld << " " << a.m;
        }
    }
}

TEST(ZSavitskyGolayHelperTest, SingularMatrixIsReportedAndSurvived)
{
    // A zero row: reported, and the decomposition still finishes with usable pivots.
    DebugCapture capture;
    // The matrix routines count from 1, so row and column 0 stay unused and an order of 3 occupies
    // indices 1 to 3.
    double a[10][10] = {};
    a[1][1] = 1;
    a[1][2] = 2;
    a[2][1] = 2;
    a[2][2] = 4;
    int indx[10] = {};
    double d = 0;
    ZSavitskyGolayHelper::ludcmp(a, 3, indx, &d);
    EXPECT_TRUE(capture.messages.contains("Singular matrix in routine LUDCMP"));
    for (int i = 1; i <= 3; ++i)
    {
        EXPECT_TRUE(std::isfinite(a[i][i]));
    }
}

TEST(ZSavitskyGolayHelperTest, LuSolvesAPivotedSystem)
{
    // Needs a row exchange: the first pivot is zero.
    double a[10][10] = {};
    const double m[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 3}};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            a[i + 1][j + 1] = m[i][j];
        }
    }
    int indx[10] = {};
    double d = 0;
    // Replaces the matrix with its factors and notes the row exchanges in indx. The solving call
    // needs both, so neither may be changed in between.
    ZSavitskyGolayHelper::ludcmp(a, 3, indx, &d);
    // x = (1, 2, 3): b = M x
    double b[10] = {0, 7, 6, 13};
    // Overwrites b with the solution. The right-hand side was 0*1 + 2*2 + 1*3 = 7, 1 + 2 + 3 = 6
    // and 2*1 + 1*2 + 3*3 = 13.
    ZSavitskyGolayHelper::lubksb(a, 3, indx, b);
    EXPECT_NEAR(b[1], 1.0, 1e-12);
    EXPECT_NEAR(b[2], 2.0, 1e-12);
    EXPECT_NEAR(b[3], 3.0, 1e-12);
}

TEST(ZSavitskyGolayHelperTest, CalculatorTablesAreTheLeastSquaresWeights)
{
    // Indexed by t in step with kSavgolWeightRows, so the rows must have the same order, shortest
    // window first, and there may be no more of them than tables here.
    const double* tables[] = {
        ZDerivativeCalculator::SavitskyGolay1st5, ZDerivativeCalculator::SavitskyGolay1st7,
        ZDerivativeCalculator::SavitskyGolay1st9, ZDerivativeCalculator::SavitskyGolay1st11,
        ZDerivativeCalculator::SavitskyGolay1st13};
    int t = 0;
    for (const SavgolWeightsRow& row : kSavgolWeightRows)
    {
        // The same weights from the routine: first derivative of a quartic, unwrapped to oldest-first.
        double c[14];
        const int half = row.points / 2;
        ZSavitskyGolayHelper::savgol(c, row.points, half, half, 1, 4);
        for (int i = 0; i < row.points; ++i)
        {
            const int k = i - half;
            EXPECT_NEAR(tables[t][i], row.w[i], 1e-12) << row.points << " " << i;
            // Undoes the wrap-around order. For 5 points the oldest has k = -2 and is read from
            // c[(7 % 5) + 1] = c[3]; the newest has k = 2 and is read from c[(3 % 5) + 1] = c[4].
            EXPECT_NEAR(c[((row.points - k) % row.points) + 1], row.w[i], 1e-10) << row.points << " " << i;
        }
        ++t;
    }
}

TEST(ZDerivativeSettingsTest, SaveWritesADerivativeChildWithTheDefaults)
{
    QDomDocument document;
    QDomElement root = document.createElement("Hardware");
    document.appendChild(root);
    ZDerivativeSettings fresh;
    fresh.Save(root);
    const QDomElement saved = root.firstChildElement("Derivative");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.attribute("Algorithm"), "0");
    EXPECT_EQ(saved.attribute("Span"), "5");
    EXPECT_EQ(saved.attribute("IsAdaptive"), "FALSE");
    // Reading attributes by name says nothing about their sequence, so the order in which they are
    // written is checked separately.
    EXPECT_EQ(DomUtils::AttributeOrder(saved), QStringList({"Algorithm", "Span", "IsAdaptive"}));
}

TEST(ZDerivativeSettingsTest, OpenRestoresWhatSaveWrote)
{
    QDomDocument document;
    ZDerivativeSettings changed;
    changed.SetAlgorithm(3);
    changed.SetSpan(11);
    changed.SetIsAdaptive(true);
    QDomElement other = document.createElement("Other");
    changed.Save(other);

    ZDerivativeSettings opened;
    // Differs from both the saved value 3 and the default 0, so the check below passes only if
    // Open really replaces it.
    opened.SetAlgorithm(2);
    opened.Open(other);
    EXPECT_EQ(opened.GetAlgorithm(), 3);
    EXPECT_EQ(opened.GetSpan(), 11);
    EXPECT_TRUE(opened.GetIsAdaptive());

    QDomElement defaults = document.createElement("Defaults");
    ZDerivativeSettings().Save(defaults);
    // Stored defaults must overwrite earlier values too, including setting the flag back to false.
    opened.Open(defaults);
    EXPECT_EQ(opened.GetAlgorithm(), 0);
    EXPECT_EQ(opened.GetSpan(), 5);
    EXPECT_FALSE(opened.GetIsAdaptive());
}

TEST(ZDerivativeSettingsTest, MissingAttributesTakeTheDefaultsButTheFlagStays)
{
    QDomDocument document;
    ZDerivativeSettings changed;
    changed.SetAlgorithm(3);
    changed.SetSpan(11);
    changed.SetIsAdaptive(true);
    QDomElement partial = document.createElement("Partial");
    partial.appendChild(document.createElement("Derivative"));
    // Starts from non-default values, so a reset to the default can be told from a value left
    // alone. Algorithm and span go back to 0 and 5 when their attributes are absent, while the
    // flag keeps its true.
    ZDerivativeSettings opened = changed;
    opened.Open(partial);
    EXPECT_EQ(opened.GetAlgorithm(), 0);
    EXPECT_EQ(opened.GetSpan(), 5);
    EXPECT_TRUE(opened.GetIsAdaptive());
}

TEST(ZDerivativeSettingsTest, AnElementWithoutTheChildChangesNothing)
{
    QDomDocument document;
    ZDerivativeSettings opened;
    opened.SetAlgorithm(3);
    QDomElement empty = document.createElement("Empty");
    opened.Open(empty);
    // Without a Derivative child the old value 3 stays; a child lacking the attribute would have
    // reset it to 0.
    EXPECT_EQ(opened.GetAlgorithm(), 3);
}

namespace
{
// The slope of the definition over the m points from p, for a full window.
double ReferenceSlope(ZDerivativeAlgorithm::Enum algorithm, const Point* p, int m)
{
    const int h = m / 2;
    // The mean spacing of the window, since the samples may be unevenly spaced. Needs at least two
    // points.
    const double spacing = (p[m - 1].x - p[0].x) / (m - 1);
    switch (algorithm)
    {
    case ZDerivativeAlgorithm::Averaging:
    {
        // Both halves hold k points. For m = 5 they are 2..4 and 0..2, sharing the middle one; for
        // m = 6 they are 3..5 and 0..2. Their centres lie h steps apart in both cases, hence the
        // divisor h * spacing.
        const int k = (m + 1) / 2;
        double upper = 0.0, lower = 0.0;
        for (int i = h; i < m; ++i)
            upper += p[i].y;
        for (int i = 0; i <= ((m % 2) != 0 ? h : h - 1); ++i)
            lower += p[i].y;
        // Dividing each sum by k before subtracting is deliberate to keep: (upper - lower) / k may
        // round differently, and the results are compared for exact equality.
        return (upper / k - lower / k) / (h * spacing);
    }
    case ZDerivativeAlgorithm::SavitskyGolay:
    {
        // Picks between two tables only, so a case with this algorithm must have span 5 or 13.
        const double* w =
            m == 5 ? ZDerivativeCalculator::SavitskyGolay1st5 : ZDerivativeCalculator::SavitskyGolay1st13;
        double sum = 0.0;
        for (int i = 0; i < m; ++i)
            sum += w[i] * p[i].y;
        return sum / spacing;
    }
    case ZDerivativeAlgorithm::Kavri:
    {
        double sum = 0.0;
        // Averages the slopes of pairs placed symmetrically around the centre, the inner pairs
        // weighing most. For m = 5 this is (2 * inner + 1 * outer) / 3.
        for (int j = 1; j <= h; ++j)
            sum += (h + 1 - j) * (p[h + j].y - p[h - j].y) / (p[h + j].x - p[h - j].x);
        return sum / (h * (h + 1) / 2.0);
    }
    case ZDerivativeAlgorithm::KavriCalculatorLegacy:
    {
        double numerator = 0.0, denominator = 0.0;
        for (int i = 0; i < m; ++i)
        {
            // Distances are taken from the centre sample, not from the mean x. For y = 2x + 1 at x
            // = 0..4 the sums are 20 and 10, which gives 2.
            const double d = p[i].x - p[h].x;
            numerator += p[i].y * d;
            denominator += d * d;
        }
        return numerator / denominator;
    }
    default:
        return (p[m - 1].y - p[0].y) / (p[m - 1].x - p[0].x);
    }
}

// One stage of the definition: the newest `span` points once there are that many.
struct ReferenceStage
{
    // Keeps every point and recomputes the window from nothing, so no running sum can carry an
    // error along. Leaves `out` untouched when it returns false.
    bool Add(ZDerivativeAlgorithm::Enum algorithm, int span, const Point& in, Point& out)
    {
        points.push_back(in);
        if (int(points.size()) < span)
            return false;
        // Taken after push_back, which may move the vector's storage.
        const Point* p = points.data() + points.size() - span;
        out.x = (p[0].x + p[span - 1].x) * 0.5;
        out.y = ReferenceSlope(algorithm, p, span);
        return true;
    }
    std::vector<Point> points;
};
} // namespace

// A long series with uneven spacing through every algorithm at its widest and a narrow span, and through
// the second stage: the sliding window gives bit for bit what the definition gives.
TEST(ZDerivativeCalculatorTest, ALongRandomSeriesGivesTheDefinitionsSlopesBitForBit)
{
    const struct
    {
        ZDerivativeAlgorithm::Enum algorithm;
        int span;
        bool second;
    } cases[] = {
        {ZDerivativeAlgorithm::Averaging, 128, false},
        {ZDerivativeAlgorithm::Averaging, 6, false},
        {ZDerivativeAlgorithm::KavriLegacy, 127, false},
        {ZDerivativeAlgorithm::SavitskyGolay, 13, false},
        {ZDerivativeAlgorithm::SavitskyGolay, 5, false},
        {ZDerivativeAlgorithm::Kavri, 13, false},
        {ZDerivativeAlgorithm::KavriCalculatorLegacy, 128, false},
        {ZDerivativeAlgorithm::Averaging, 5, true},
        {ZDerivativeAlgorithm::Kavri, 7, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << ZDerivativeCalculator::GetDerivativeString(c.algorithm).toStdString() << " span "
                     << c.span << (c.second ? " second" : ""));
        ZDerivativeCalculator calculator = Calculator(c.algorithm, c.span);
        calculator.SetDerivativeOrder(c.second ? ZDerivativeOrder::SecondDerivative
                                               : ZDerivativeOrder::FirstDerivative);
        // The reference uses c.span directly, so the calculator must have accepted it unchanged.
        ASSERT_EQ(calculator.GetDerivativeSpan(), c.span);
        ReferenceStage first, second;
        unsigned int seed = 7;
        const auto random = [&]
        {
            // A fixed seed and unsigned wrap-around make the series the same on every run. The
            // upper 24 bits divided by 2^24 give a value from 0 up to but not including 1, exact
            // in a double.
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1u << 24);
        };
        double x = 0.0;
        int produced = 0;
        for (int i = 0; i < 5000; ++i)
        {
            // Steps lie between 0.5 and 1.5, so x keeps rising and no slope divides by zero.
            x += 0.5 + random();
            const Point in(x, std::sin(0.01 * x) + 0.1 * random());
            Point expected, slope, out;
            bool wanted = first.Add(c.algorithm, c.span, in, c.second ? slope : expected);
            // The second stage is fed only when the first has produced a slope; otherwise `slope`
            // holds nothing computed.
            if (c.second && wanted)
                wanted = second.Add(c.algorithm, c.span, slope, expected);
            ASSERT_EQ(calculator.CalculateDerivative(in, out), wanted) << i;
            if (!wanted)
                continue;
            ++produced;
            ASSERT_EQ(out.x, expected.x) << i;
            // Compared without tolerance, so changing the order of additions or divisions in
            // either the calculator or ReferenceSlope can fail this test.
            ASSERT_EQ(out.y, expected.y) << i;
        }
        // Makes sure that real comparisons took place. The widest span, 128, still leaves 5000 -
        // 127 = 4873 results.
        EXPECT_GT(produced, 4000);
    }
}
