/*
 * Checks the starting values that curve fitting derives from the data when a parameter asks for an
 * automatic start. Most tests hold the parameters fixed, so the values read back after Fit are the
 * estimates themselves and not a fitted result. One test calls the frequency estimator directly,
 * and another lets the sine fit run on from its estimates to reference values. Rows go into the
 * shared bundle first, because Fit works on what the bundle holds at that moment.
 */
#include "CurveFitTestSupport.h"
#include "ZCurveFitFunction.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using KavriTest::CurveFitStart;
using EstimateParams = QVector<ZData::CurveFit::Params>;

namespace
{
// Held parameters that ask for automatic starts show the estimates: nothing is fitted afterwards.
EstimateParams HeldEstimates(std::initializer_list<double> values, std::initializer_list<int> flagged)
{
    // Each value is both the start and the marker for an untouched parameter; flagged lists the
    // indexes that may be replaced by an estimate.
    EstimateParams params = CurveFitStart(values);
    for (auto& p : params)
        p.fixed = true;
    for (int i : flagged)
        params[i].automaticStart = true;
    return params;
}

class ZCurveFitEstimatesTest : public KavriTest::CurveFitFixture
{
protected:
    EstimateParams Estimated(ZData::CurveFit::Enum kind, const EstimateParams& start)
    {
        auto function = ZCurveFitFunction::Create(kind);
        Fit(*function, start);
        return fit->GetParams();
    }
};
} // namespace

TEST(ZCurveFitFrequencyEstimateTest, StrongestHarmonicGivesTheAngularFrequency)
{
    struct Row
    {
        const char* name;
        unsigned int n;
        // Whole cycles within the transformed rows, not within all n rows.
        double harmonic;
        double spacing;
        unsigned int transformSize;
    };
    const Row rows[] = {
        {"64 values, a transform of 64", 64, 5, 0.1, 64},
        {"100 values, a transform of the first 64", 100, 3, 0.5, 64},
        {"5000 values, at most 4096", 5000, 40, 0.01, 4096},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<double> values(row.n);
        // The sine completes a whole number of cycles in transformSize rows, so its frequency
        // falls exactly on one harmonic and the tolerance can be 1e-12. With 100 rows, harmonic 3
        // and spacing 0.5, the expected result is 2 pi * 3 / (64 * 0.5), about 0.589; dividing by
        // 100 rows instead would give about 0.377.
        for (unsigned int i = 0; i < row.n; ++i)
            values[i] = 0.2 + std::sin(2.0 * M_PI * row.harmonic * i / row.transformSize);
        EXPECT_NEAR(ZCurveFit::EstimateFrequencyUsingFFTMethod(values.data(), row.n, row.spacing),
                    2.0 * M_PI * row.harmonic / (row.transformSize * row.spacing), 1e-12);
    }
    // Input without a usable frequency gives 0.0: flat values, only three values, zero spacing or
    // a null pointer.
    const std::vector<double> zeros(64, 0.0), three = {1.0, -1.0, 1.0};
    EXPECT_EQ(ZCurveFit::EstimateFrequencyUsingFFTMethod(zeros.data(), 64, 0.1), 0.0);
    EXPECT_EQ(ZCurveFit::EstimateFrequencyUsingFFTMethod(three.data(), 3, 0.1), 0.0);
    EXPECT_EQ(ZCurveFit::EstimateFrequencyUsingFFTMethod(zeros.data(), 64, 0.0), 0.0);
    EXPECT_EQ(ZCurveFit::EstimateFrequencyUsingFFTMethod(nullptr, 64, 0.1), 0.0);
}

TEST_F(ZCurveFitEstimatesTest, StatisticKindsFillOnlyTheirFlaggedParameters)
{
    // All-negative rows: the statistics must see the true maxima.
    bundle.SetRows({-4.0, -3.0, -2.0, -1.0}, {-5.0, -3.0, -2.0, -1.0});
    // The x deviations are -1.5, -0.5, 0.5 and 1.5, whose squares add up to 5. Dividing by 3, one
    // less than the row count, makes this the sample standard deviation. The -2.75 expected below
    // is the mean of y, -11 / 4.
    const double meanX = -2.5, spreadX = std::sqrt(5.0 / 3.0);
    struct Row
    {
        const char* name;
        ZData::CurveFit::Enum kind;
        EstimateParams start;
        std::vector<double> expected;
    };
    // A start of 7.0 matches none of the computed statistics, so a 7.0 in the expected list means
    // the parameter was left alone. That also happens to some flagged parameters: the gaussian
    // fills only its second and third, and the inverse and exponential kinds fill none.
    const Row rows[] = {
        {"inverse square", ZData::CurveFit::INVERSE_SQUARE, HeldEstimates({7.0}, {0}), {-2.75}},
        {"inverse nth", ZData::CurveFit::INVERSE_NTH, HeldEstimates({7.0, 2.0}, {0, 1}), {-2.75, 2.0}},
        {"inverse exponential",
         ZData::CurveFit::INVERSE_EXPONENTIAL,
         HeldEstimates({7.0, 7.0, 7.0}, {0, 1, 2}),
         {-6.0, 1.0, 7.0}},
        {"gaussian",
         ZData::CurveFit::GAUSSIAN,
         HeldEstimates({7.0, 7.0, 7.0, 7.0}, {0, 1, 2, 3}),
         {7.0, meanX, spreadX, 7.0}},
        {"gaussian, spread not flagged",
         ZData::CurveFit::GAUSSIAN,
         HeldEstimates({7.0, 7.0, 7.0, 7.0}, {1}),
         {7.0, meanX, 7.0, 7.0}},
        {"normalized gaussian",
         ZData::CurveFit::GAUSSIAN_NORMALIZED,
         HeldEstimates({7.0, 7.0, 7.0}, {0, 1, 2}),
         {meanX, 7.0, spreadX}},
        {"inverse", ZData::CurveFit::INVERSE, HeldEstimates({7.0}, {0}), {7.0}},
        {"exponential",
         ZData::CurveFit::EXPONENTIAL,
         HeldEstimates({7.0, 7.0, 7.0}, {0, 1, 2}),
         {7.0, 7.0, 7.0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const EstimateParams result = Estimated(row.kind, row.start);
        // Must hold before the loop, which indexes the expected list by the result's size.
        ASSERT_EQ(result.size(), int(row.expected.size()));
        for (int i = 0; i < result.size(); ++i)
            EXPECT_DOUBLE_EQ(result[i].value, row.expected[i]) << i;
    }
}

TEST_F(ZCurveFitEstimatesTest, SineEstimateTakesAmplitudeOffsetFrequencyAndPhaseFromTheRows)
{
    std::vector<double> x, y;
    for (int i = 0; i < 128; ++i)
    {
        x.push_back(0.05 * i);
        // Four cycles per 64 rows is one cycle per 16 rows, so the 128 rows hold eight full cycles
        // and their mean is the offset 0.5. The angular frequency is 2 pi * 4 / 3.2, about 7.854.
        y.push_back(0.5 + 1.5 * std::sin(2.0 * M_PI * 4.0 / 64.0 / 0.05 * x.back() + 0.4));
    }
    bundle.SetRows(x, y);
    const EstimateParams result =
        Estimated(ZData::CurveFit::SINE, HeldEstimates({0.0, 0.0, 0.0, 0.0}, {0, 1, 2, 3}));
    EXPECT_NEAR(result[0].value, 0.5, 1e-3);
    EXPECT_NEAR(result[1].value, 1.5, 1e-3);
    EXPECT_NEAR(result[2].value, 2.0 * M_PI * 4.0 / (64.0 * 0.05), 1e-12);
    // Phases a full turn apart describe the same curve, so the difference is reduced to the
    // nearest multiple of 2 pi before comparing. The phase estimate is only rough, hence the wide
    // 0.3.
    EXPECT_NEAR(std::remainder(result[3].value - 0.4, 2.0 * M_PI), 0.0, 0.3);
}

TEST_F(ZCurveFitEstimatesTest, SineFitFromAutomaticStartsConvergesToTheOracle)
{
    // The rows of the sine case of curve_fit_oracle.py.
    std::vector<double> x, y;
    for (int i = 0; i < 120; ++i)
    {
        x.push_back(0.05 * i);
        // The small second sine acts as a repeatable disturbance, which is why the expected
        // parameters differ slightly from 0.5, 1.5, 2.2 and 0.4. Harmonics of 64 rows at this
        // spacing lie about 1.963 apart, so none of them equals 2.2 and the fit has to close the
        // gap.
        y.push_back(0.5 + 1.5 * std::sin(2.2 * x.back() + 0.4) + 0.03 * std::sin(13.7 * i));
    }
    bundle.SetRows(x, y);
    auto sine = ZCurveFitFunction::Create(ZData::CurveFit::SINE);
    Fit(*sine, CurveFitStart({0.0, 0.0, 0.0, 0.0}, true));
    const EstimateParams result = fit->GetParams();
    const double expected[] = {0.500427032787971, 1.50045412791278, 2.19986836670882, 0.400789360159019};
    EXPECT_NEAR(result[0].value, expected[0], 1e-6);
    EXPECT_NEAR(result[1].value, expected[1], 1e-6);
    EXPECT_NEAR(result[2].value, expected[2], 1e-6);
    EXPECT_NEAR(std::remainder(result[3].value - expected[3], 2.0 * M_PI), 0.0, 1e-6);
}

TEST_F(ZCurveFitEstimatesTest, FewRowsOrFlatRowsLeaveThePeriodicParametersAlone)
{
    struct Row
    {
        const char* name;
        std::vector<double> y;
        double frequency;
        double phase;
    };
    const Row rows[] = {
        {"two rows: no transform, no analysis", {1.0, 2.0}, 9.0, 0.0},
        {"all zero: no frequency", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9.0, 0.0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<double> x;
        for (size_t i = 0; i < row.y.size(); ++i)
            x.push_back(double(i));
        bundle.SetRows(x, row.y);
        // Only frequency and phase are flagged. The frequency keeps its start of 9.0 in both
        // cases, while the phase is expected to end at 0.0 and not at its start of 5.0.
        const EstimateParams result =
            Estimated(ZData::CurveFit::SINE, HeldEstimates({0.0, 0.0, 9.0, 5.0}, {2, 3}));
        EXPECT_EQ(result[2].value, row.frequency);
        EXPECT_NEAR(result[3].value, row.phase, 1e-12);
    }
}
