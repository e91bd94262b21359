#include "CurveFitTestSupport.h"
#include "PolynomialFunc.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZCurveFit.h"
#include "ZCurveFitFunction.h"
#include "ZDataBundleDeletedEventArgs.h"

#include <QThread>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using KavriTest::CurveFitStart;
using KavriTest::PumpUntil;
using FitParams = ZData::CurveFit::Params;

namespace
{
// An exponential that cancels its fit from inside the minimisation after a given number of evaluations.
class CancellingExponential : public ZData::IDataCurveFitFunction
{
public:
    ZData::CurveFit::Enum GetFunctionType() const override { return model->GetFunctionType(); }
    double Evaluate(double x, const QVector<FitParams>& p) const override
    {
        if (++calls == cancelAfter && fit != nullptr)
            fit->CancelFit();
        return model->Evaluate(x, p);
    }
    int GetNumberOfParameters() const override { return model->GetNumberOfParameters(); }
    bool UsesErrorWeighting() const override { return false; }

    std::unique_ptr<ZCurveFitFunction> model = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    ZCurveFit* fit = nullptr;
    int cancelAfter = 0;
    mutable int calls = 0;
};

// The rows of curve_fit_oracle.py: a model at its true parameters plus a small ripple a·sin(f·i).
struct OracleCase
{
    const char* name;
    ZData::CurveFit::Enum kind;
    double x0;
    double dx;
    int rows;
    std::vector<double> truth;
    double rippleAmplitude;
    double rippleFrequency;
    std::vector<double> begin;
    std::vector<double> expected;
    std::vector<double> expectedUncertainty;
};

class ZCurveFitTest : public KavriTest::CurveFitFixture
{
protected:
    void SetLineRows()
    {
        std::vector<double> x, y;
        for (int i = 0; i < 20; ++i)
        {
            x.push_back(0.5 * i);
            y.push_back(1.5 + 2.3 * x.back() + 0.2 * std::sin(1.7 * i));
            bundle.errors.append(0.1 + 0.05 * (i % 3));
        }
        bundle.SetRows(x, y);
    }

    void SetModelRows(const OracleCase& c)
    {
        auto model = ZCurveFitFunction::Create(c.kind);
        QVector<FitParams> p;
        for (double v : c.truth)
            p.append(CurveFitStart({v}).front());
        std::vector<double> x, y;
        for (int i = 0; i < c.rows; ++i)
        {
            x.push_back(c.x0 + c.dx * i);
            y.push_back(model->Evaluate(x.back(), p) + c.rippleAmplitude * std::sin(c.rippleFrequency * i));
        }
        bundle.SetRows(x, y);
    }
};
} // namespace

TEST_F(ZCurveFitTest, NonLinearKindsMatchScipyCurveFitWithItsUncertainties)
{
    const std::vector<OracleCase> cases = {
        {"exponential",
         ZData::CurveFit::EXPONENTIAL,
         0.0,
         0.1,
         40,
         {3.0, 0.7, 0.5},
         0.02,
         3.1,
         {1.0, 1.0, 0.0},
         {2.99847476473296, 0.701189727930164, 0.502170540229663},
         {0.00946727107984729, 0.00680930892097943, 0.00983485778171439}},
        {"gaussian",
         ZData::CurveFit::GAUSSIAN,
         -1.0,
         0.08,
         50,
         {2.0, 1.2, 0.4, 0.3},
         0.01,
         5.3,
         {1.0, 1.0, 0.5, 0.0},
         {2.00028984377826, 1.1999999837533, 0.400116877167385, 0.29958837284189},
         {0.00319853455495557, 0.000696130801475336, 0.000817329664303979, 0.0015143335403318}},
        {"sine",
         ZData::CurveFit::SINE,
         0.0,
         0.05,
         120,
         {0.5, 1.5, 2.2, 0.4},
         0.03,
         13.7,
         {0.0, 1.0, 2.0, 0.3},
         {0.500427032787971, 1.50045412791278, 2.19986836670882, 0.400789360159019},
         {0.00200590078205564, 0.00279560784693312, 0.00107375729602252, 0.00382892347433714}},
        {"damped sine",
         ZData::CurveFit::SINE_DAMPED,
         0.0,
         0.05,
         150,
         {2.0, 0.3, 3.0, 0.2, 0.1},
         0.02,
         11.1,
         {1.5, 0.2, 2.8, 0.1, 0.0},
         {2.00013654613526, 0.300062892466481, 3.00016489343478, 0.19937145079322, 0.100006738171404},
         {0.0053255900858799, 0.00123817200893195, 0.00120342619102584, 0.00263398064783031,
          0.00119345484031054}},
    };
    for (const OracleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetModelRows(c);
        auto function = ZCurveFitFunction::Create(c.kind);
        QVector<FitParams> start;
        for (double v : c.begin)
            start.append(CurveFitStart({v}).front());
        Fit(*function, start);
        const ZData::CurveFit::Error error = fit->GetLastError();
        EXPECT_GE(error, ZData::CurveFit::SumOfSquaresUnderflow);
        EXPECT_LE(error, ZData::CurveFit::ReductionAndStepWithinTolerance);
        const QVector<FitParams> result = fit->GetParams();
        ASSERT_EQ(result.size(), int(c.expected.size()));
        for (int i = 0; i < result.size(); ++i)
        {
            EXPECT_NEAR(result[i].value, c.expected[i], 1e-7 * (1.0 + std::fabs(c.expected[i]))) << i;
            EXPECT_NEAR(result[i].uncertainty, c.expectedUncertainty[i], 1e-5 * c.expectedUncertainty[i])
                << i;
        }
        EXPECT_GT(owner.progress, 0u);
    }
}

TEST_F(ZCurveFitTest, LineMatchesLinregressInClosedForm)
{
    SetLineRows();
    PolynomialFunc line;
    Fit(line, CurveFitStart({0.0, 0.0}));
    const QVector<FitParams> result = fit->GetParams();
    EXPECT_EQ(fit->GetLastError(), ZData::CurveFit::SumOfSquaresUnderflow);
    EXPECT_NEAR(result[0].value, 1.5134813500245716, 1e-12);
    EXPECT_NEAR(result[1].value, 2.2983142897142601, 1e-12);
    EXPECT_NEAR(result[0].uncertainty, 0.063609168584325207, 1e-12);
    EXPECT_NEAR(result[1].uncertainty, 0.011447647182183083, 1e-12);
    EXPECT_NEAR(fit->GetLinearCorrelationCoefficient(), 0.99977679150433263, 1e-12);
    EXPECT_EQ(owner.progressCalls, 1);
    EXPECT_EQ(owner.progress, 0u);
}

TEST_F(ZCurveFitTest, WeightedLineMatchesPolyfitWithWeights)
{
    SetLineRows();
    PolynomialFunc line;
    line.SetUsesErrorWeighting(true);
    Fit(line, CurveFitStart({0.0, 0.0}));
    const QVector<FitParams> result = fit->GetParams();
    EXPECT_NEAR(result[0].value, 1.4777889657193177, 1e-10);
    EXPECT_NEAR(result[1].value, 2.3046491613645452, 1e-10);
    EXPECT_NEAR(result[0].uncertainty, 0.054851689437075517, 1e-10);
    EXPECT_NEAR(result[1].uncertainty, 0.0099310062326345688, 1e-10);
}

TEST_F(ZCurveFitTest, WeightedLineWithoutErrorsWeightsEveryRowAlike)
{
    SetLineRows();
    bundle.errors.fill(0.0);
    PolynomialFunc line;
    line.SetUsesErrorWeighting(true);
    Fit(line, CurveFitStart({0.0, 0.0}));
    const QVector<FitParams> result = fit->GetParams();
    // Every weight 1/DBL_EPSILON²: the unweighted coefficients, and uncertainties of order DBL_EPSILON.
    EXPECT_NEAR(result[0].value, 1.5134813500245716, 1e-9);
    EXPECT_NEAR(result[1].value, 2.2983142897142601, 1e-9);
    EXPECT_NEAR(result[1].uncertainty, DBL_EPSILON * std::sqrt(20.0 / (20.0 * 617.5 - 95.0 * 95.0)), 1e-20);
}

TEST_F(ZCurveFitTest, LineThroughTwoPointsIsExactWithSignedUnitCorrelationAndNoUncertainty)
{
    struct Row
    {
        const char* name;
        double y0, y1, slope, intercept, r;
    };
    const Row rows[] = {
        {"rising", 2.0, 6.0, 2.0, 0.0, 1.0},
        {"falling", 5.0, 1.0, -2.0, 7.0, -1.0},
        {"level", 4.0, 4.0, 0.0, 4.0, 1.0},
    };
    PolynomialFunc line;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        bundle.SetRows({1.0, 3.0}, {row.y0, row.y1});
        Fit(line, CurveFitStart({9.0, 9.0}));
        const QVector<FitParams> result = fit->GetParams();
        EXPECT_EQ(fit->GetLastError(), ZData::CurveFit::SumOfSquaresUnderflow);
        EXPECT_DOUBLE_EQ(result[0].value, row.intercept);
        EXPECT_DOUBLE_EQ(result[1].value, row.slope);
        EXPECT_EQ(result[0].uncertainty, 0.0);
        EXPECT_EQ(result[1].uncertainty, 0.0);
        EXPECT_DOUBLE_EQ(fit->GetLinearCorrelationCoefficient(), row.r);
        EXPECT_EQ(fit->GetMeanSquaredError(), 0.0);
    }
}

TEST_F(ZCurveFitTest, LineWithOneFixedCoefficientIsMinimisedWithUnscaledUncertainty)
{
    bundle.SetRows({1.0, 2.0, 3.0, 4.0}, {2.0, 4.0, 6.0, 8.0});
    PolynomialFunc line;
    QVector<FitParams> start = CurveFitStart({0.0, 1.0});
    start[0].fixed = true;
    Fit(line, start);
    const QVector<FitParams> result = fit->GetParams();
    EXPECT_EQ(fit->GetLastError(), ZData::CurveFit::SumOfSquaresUnderflow);
    EXPECT_NEAR(result[1].value, 2.0, 1e-12);
    // √((JᵀJ)⁻¹) of the slope alone: 1/√Σx².
    EXPECT_NEAR(result[1].uncertainty, 1.0 / std::sqrt(30.0), 1e-9);
    EXPECT_EQ(fit->GetLinearCorrelationCoefficient(), 0.0);
    EXPECT_GT(owner.progress, 0u);
}

TEST_F(ZCurveFitTest, AllParametersFixedEndsWithThreeAndOnlyTheMeanSquaredError)
{
    bundle.SetRows({0.0, 1.0, 2.0}, {1.0, 2.0, 5.0});
    auto exponential = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    QVector<FitParams> start = CurveFitStart({1.0, 0.0, 0.0});
    for (FitParams& p : start)
        p.fixed = true;
    Fit(*exponential, start);
    EXPECT_EQ(fit->GetLastError(), ZData::CurveFit::ReductionAndStepWithinTolerance);
    EXPECT_DOUBLE_EQ(fit->GetMeanSquaredError(), (0.0 + 1.0 + 16.0) / 3.0);
    EXPECT_EQ(fit->GetParams()[0].value, 1.0);
}

// The mean squared error of a minimisation belongs to the parameters it returned, not to a step it tried
// last: the block path of a built-in kind, a fixed parameter, and a model evaluated point by point.
TEST_F(ZCurveFitTest, MeanSquaredErrorOfAMinimisationIsThatOfTheReturnedParameters)
{
    std::vector<double> x, y;
    for (int i = 0; i < 40; ++i)
    {
        x.push_back(0.1 * i);
        y.push_back(3.0 * std::exp(-0.7 * x.back()) + 0.5 + 0.02 * std::sin(3.1 * i));
    }
    bundle.SetRows(x, y);
    auto exponential = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    PolynomialFunc parabola(2);
    QVector<FitParams> fixedOffset = CurveFitStart({1.0, 1.0, 0.4});
    fixedOffset[2].fixed = true;
    struct Row
    {
        const char* name;
        ZData::IDataCurveFitFunction* function;
        QVector<FitParams> start;
    };
    const Row rows[] = {
        {"exponential", exponential.get(), CurveFitStart({1.0, 1.0, 0.0})},
        {"exponential with a fixed offset", exponential.get(), fixedOffset},
        {"parabola", &parabola, CurveFitStart({0.0, 0.0, 0.0})},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fit(*row.function, row.start);
        EXPECT_GE(fit->GetLastError(), ZData::CurveFit::SumOfSquaresUnderflow);
        EXPECT_LE(fit->GetLastError(), ZData::CurveFit::ReductionAndStepWithinTolerance);
        const QVector<FitParams> result = fit->GetParams();
        double squares = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double r = y[i] - row.function->Evaluate(x[i], result);
            squares += r * r;
        }
        EXPECT_DOUBLE_EQ(fit->GetMeanSquaredError(), squares / double(x.size()));
    }
}

TEST_F(ZCurveFitTest, CancelEndsWithElevenAndUndefinedUncertainties)
{
    SetLineRows();
    CancellingExponential exponential;
    exponential.fit = fit.get();
    exponential.cancelAfter = 50;
    Fit(exponential, CurveFitStart({1.0, -0.1, 0.0}));
    EXPECT_EQ(fit->GetLastError(), ZData::CurveFit::BreakRequested);
    EXPECT_TRUE(std::isnan(fit->GetMeanSquaredError()));
    // No residual was counted, so there is no degree of freedom to scale by.
    for (const FitParams& p : fit->GetParams())
        EXPECT_TRUE(std::isnan(p.uncertainty));
    EXPECT_FALSE(fit->IsFitInProgress());
    EXPECT_EQ(owner.progressCalls, 1);
}

TEST_F(ZCurveFitTest, NoDegreeOfFreedomGivesUndefinedUncertainties)
{
    struct Row
    {
        const char* name;
        int rows;
        ZData::CurveFit::Error error;
    };
    const Row rows[] = {
        {"as many rows as parameters", 3, ZData::CurveFit::SumOfSquaresUnderflow},
        {"fewer rows than parameters", 2, ZData::CurveFit::ImproperInput},
    };
    auto exponential = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<double> x, y;
        for (int i = 0; i < row.rows; ++i)
        {
            x.push_back(i);
            y.push_back(2.0 * std::exp(-0.5 * i) + 1.0);
        }
        bundle.SetRows(x, y);
        Fit(*exponential, CurveFitStart({1.0, 1.0, 0.0}));
        if (row.error != ZData::CurveFit::SumOfSquaresUnderflow)
        {
            EXPECT_EQ(fit->GetLastError(), row.error);
        }
        for (const FitParams& p : fit->GetParams())
            EXPECT_TRUE(std::isnan(p.uncertainty));
    }
}

TEST_F(ZCurveFitTest, FinishedFitReachesTheOwnerOnceEachOnItsThread)
{
    SetLineRows();
    auto exponential = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    Fit(*exponential, CurveFitStart({1.0, -0.1, 0.0}));
    KavriTest::PumpFor(50);
    EXPECT_EQ(owner.progressCalls, 1);
    EXPECT_EQ(owner.finishedCalls, 1);
    EXPECT_GT(owner.progress, 0u);
}

TEST_F(ZCurveFitTest, MismatchedParameterCountFitsNothingButStillReportsTheEnd)
{
    SetLineRows();
    auto exponential = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    Fit(*exponential, CurveFitStart({1.0, 2.0}));
    EXPECT_EQ(fit->GetLastError(), ZData::CurveFit::FitNotFinished);
    EXPECT_EQ(owner.progressCalls, 0);
    EXPECT_EQ(fit->GetParams()[0].value, 1.0);
}

TEST_F(ZCurveFitTest, UnreadableRowsEndThePreparationWithTen)
{
    SetLineRows();
    bundle.extraRows = 1;
    PolynomialFunc line;
    fit->SetActiveFunction(&line);
    fit->SetParams(CurveFitStart({0.0, 0.0}));
    fit->EvaluateFit();
    EXPECT_EQ(fit->GetLastError(), ZData::CurveFit::ImproperInput);
    EXPECT_FALSE(fit->IsFitInProgress());
    EXPECT_FALSE(fit->isRunning());
    KavriTest::PumpFor(20);
    EXPECT_EQ(owner.finishedCalls, 0);
}

TEST_F(ZCurveFitTest, OnlyUsableRowsAreFitted)
{
    // The line y = 1 + 2x, and one row of each kind that must not count.
    bundle.SetRows({0.0, 1.0, 2.0, 3.0}, {1.0, 3.0, 5.0, 7.0});
    ZDataValue excluded(50.0);
    excluded.SetFlag(ZDataValue::ExcludedFlag);
    ZDataValue preview(60.0);
    preview.SetFlag(ZDataValue::PreviewFlag);
    ZDataValue imaginary(1.0);
    imaginary.SetState(ZDataValue::StateImaginary);
    const ZDataValue rejected[] = {excluded,    preview, imaginary, ZDataValue(NAN), ZDataValue(DBL_MAX),
                                   ZDataValue()};
    for (const ZDataValue& y : rejected)
    {
        bundle.columns[0].append(ZDataValue(10.0));
        bundle.columns[1].append(y);
    }
    PolynomialFunc line;
    fit->SetIgnorePreviewData(true);
    Fit(line, CurveFitStart({0.0, 0.0}));
    const QVector<FitParams> result = fit->GetParams();
    EXPECT_DOUBLE_EQ(result[0].value, 1.0);
    EXPECT_DOUBLE_EQ(result[1].value, 2.0);
}

TEST_F(ZCurveFitTest, InputEventsRefitAndADeletedInputIsForgotten)
{
    SetLineRows();
    PolynomialFunc line;
    Fit(line, CurveFitStart({0.0, 0.0}));
    bundle.SetRows({0.0, 1.0, 2.0}, {0.0, 5.0, 10.0});
    ZData::ZBundleDataChangedEventArgs changed{0,
                                               2,
                                               2,
                                               ZData::DataValueChangeAction::Appended,
                                               ZData::BundleDataChangeAction::MeasurementDataChanged,
                                               ZData::DataValueChangeAction::Appended,
                                               false};
    ZData::IDataBundle& input = bundle;
    input.BundleDataChanged.Raise(input, changed);
    ASSERT_TRUE(PumpUntil([&] { return owner.finishedCalls == 2; }));
    EXPECT_DOUBLE_EQ(fit->GetParams()[1].value, 5.0);

    ZData::ZDataBundleDeletedEventArgs deleted{&bundle};
    input.BundleDeleted.Raise(input, deleted);
    EXPECT_EQ(fit->GetInputBundle(), nullptr);
    fit->EvaluateFit();
    KavriTest::PumpFor(20);
    EXPECT_EQ(owner.finishedCalls, 2);
    EXPECT_DOUBLE_EQ(fit->GetParams()[1].value, 5.0);
}

TEST_F(ZCurveFitTest, AnActiveSelectionOfTheYInputRestrictsTheFitToSelectedRows)
{
    // Rows 0 to 2 lie on y = 2x and are selected; row 3 lies far off.
    bundle.SetRows({0.0, 1.0, 2.0, 3.0}, {0.0, 2.0, 4.0, 30.0});
    for (int i = 0; i < 3; ++i)
        bundle.columns[1][i].SetFlag(ZDataValue::SelectedFlag);
    ZSelection selection;
    selection.SetIndexRange(0, 2);
    PolynomialFunc line;
    struct Row
    {
        const char* name;
        bool active;
        bool restricted;
    };
    const Row rows[] = {{"active", true, true}, {"inactive", false, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        selection.active = row.active;
        bundle.ySelections = {selection};
        Fit(line, CurveFitStart({0.0, 0.0}));
        EXPECT_EQ(fit->GetParams()[1].value == 2.0, row.restricted);
    }
}

TEST_F(ZCurveFitTest, EvaluationLimitIsFreeParametersPlusOneTimesTheMaximumIterations)
{
    SetLineRows();
    auto exponential = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    fit->SetMaxIterations(2);
    Fit(*exponential, CurveFitStart({1.0, -0.1, 0.0}));
    EXPECT_EQ(fit->GetLastError(), ZData::CurveFit::EvaluationLimitReached);
    // The limit is tested once per iteration, which takes one evaluation per free parameter and one more.
    EXPECT_GE(owner.progress, 8u);
    EXPECT_LE(owner.progress, 8u + 4u);
}

// The block residuals of every model equal y − Evaluate bit for bit, so a fit through either reads the same.
TEST(ZCurveFitFunctionBlockTest, BlockResidualsEqualPointEvaluationForEveryKind)
{
    const std::vector<double> xs{0.25, 0.5, 1.0, 1.75, 2.5, 4.0};
    const std::vector<double> ys{1.0, -2.0, 0.5, 3.0, 0.0, 7.5};
    std::vector<std::unique_ptr<ZCurveFitFunction>> models;
    for (int kind = 0; kind <= int(ZData::CurveFit::COSINE_SQUARED) + 1; ++kind)
        if (auto model = ZCurveFitFunction::Create(ZData::CurveFit::Enum(kind)))
            models.push_back(std::move(model));
    ASSERT_GE(models.size(), 17u) << "every built-in kind and the polynomial";
    for (const auto& model : models)
    {
        QVector<FitParams> params(model->GetNumberOfParameters());
        for (int i = 0; i < params.size(); ++i)
            params[i].value = 0.3 + 0.7 * i;
        for (const QVector<FitParams>& given : {params, params.mid(0, params.size() - 1)})
        {
            std::vector<double> block(xs.size());
            model->Residuals(xs.data(), ys.data(), int(xs.size()), given, block.data());
            for (size_t i = 0; i < xs.size(); ++i)
            {
                const double point = ys[i] - model->Evaluate(xs[i], given);
                if (std::isnan(point))
                    EXPECT_TRUE(std::isnan(block[i])) << model->GetFunctionType() << " row " << i;
                else
                    EXPECT_EQ(block[i], point) << model->GetFunctionType() << " row " << i;
            }
        }
    }
}
