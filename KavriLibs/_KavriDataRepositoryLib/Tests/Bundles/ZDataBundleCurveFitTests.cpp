/*
 * These tests check a bundle that has no rows itself and fits a function to the rows of another
 * bundle. A fit needs an input bundle, a function and start parameters, set in that order here,
 * and then a call to EvaluateFit. Its end arrives later through the event queue as a data change
 * and a progress event, so tests pump until the log has counted one. The remaining tests cover
 * evaluation without a fit, a lost input, restored results and the row operations that the bundle
 * refuses.
 */
#include "CurveFitTestSupport.h"
#include "PolynomialFunc.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZCurveFitFunction.h"
#include "ZDataBundleCurveFit.h"

#include <QDomDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using KavriTest::CurveFitStart;
using FitParams = ZData::CurveFit::Params;

namespace
{
// What the curve-fit bundle announces, in order.
class CurveFitBundleLog : public ZEventHandlerHost
{
public:
    explicit CurveFitBundleLog(ZData::IDataBundleCurveFit& bundle)
    {
        bundle.BundleDataChanged.AddDelegate(MakeDelegate(this, &CurveFitBundleLog::OnDataChanged));
        bundle.CurveFitProgress.AddDelegate(MakeDelegate(this, &CurveFitBundleLog::OnProgress));
    }
    void OnDataChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs& a)
    {
        ++changes;
        first = a.GetFirstIndex();
        last = a.GetLastIndex();
        aligned = a.GetAlignedIndex();
        change = a.GetChange();
        bundleAction = a.GetBundleAction();
        valueAction = a.GetValueAction();
        replayEnd = a.IsReplayEnd();
    }
    void OnProgress(ZData::IDataBundleCurveFit&, ZData::ZCurveFitBundleProgressEventArgs& a)
    {
        ++progressEvents;
        error = a.GetError();
        progress = a.GetProgress();
    }

    // The starting values differ from nearly all that the tests expect, for example 7 where 0 is
    // due, so a handler that never ran cannot pass as one that delivered the right numbers.
    int changes = 0;
    int progressEvents = 0;
    unsigned int first = 7, last = 7, aligned = 7;
    int change = -1, bundleAction = -1, valueAction = -1;
    bool replayEnd = true;
    ZData::CurveFit::Error error = ZData::CurveFit::FitNotFinished;
    unsigned int progress = 0;
};

class CurveFitBundleTest : public ::testing::Test
{
protected:
    // The log is attached before the input bundle is set, so its counts cover that step too. The
    // queue adopts the test's thread first, before any object that may post to it exists.
    void SetUp() override
    {
        mainQueue.AdoptThread(QThread::currentThread());
        rows = std::make_unique<KavriTest::CurveFitRowsBundle>();
        bundle = std::make_unique<ZDataBundleCurveFit>(nullptr, nullptr);
        log = std::make_unique<CurveFitBundleLog>(*bundle);
        bundle->SetInputBundle(rows.get());
    }
    // Taken down from the listener to the source: the log listens to the bundle, and the bundle
    // was given the address of the rows.
    void TearDown() override
    {
        log.reset();
        bundle.reset();
        rows.reset();
    }

    // Runs one fit to its end. The count is read before the start, so an event from an earlier fit
    // cannot end the wait. The function is passed by address and must live as long as the bundle
    // may use it.
    void FitAndWait(ZData::IDataCurveFitFunction& function, const QVector<FitParams>& start)
    {
        bundle->SetFunction(&function);
        bundle->SetParams(start);
        const int before = log->progressEvents;
        bundle->EvaluateFit();
        ASSERT_TRUE(KavriTest::PumpUntil([&] { return log->progressEvents > before; }, 20000));
    }

    ThreadWithMessageQueue mainQueue;
    std::unique_ptr<KavriTest::CurveFitRowsBundle> rows;
    std::unique_ptr<ZDataBundleCurveFit> bundle;
    std::unique_ptr<CurveFitBundleLog> log;
};

// Turns an empty result into NaN, so callers can test for "no value" with isnan. The call itself
// must succeed, even where the model has no finite value.
double Evaluated(const ZDataBundleCurveFit& bundle, double x)
{
    ZDataValue y;
    EXPECT_EQ(bundle.EvaluateAt(ZDataValue(x), y), ZData::DataError::NoError);
    return y.IsEmpty() ? std::numeric_limits<double>::quiet_NaN() : y.GetRealOrNaN();
}
} // namespace

TEST_F(CurveFitBundleTest, AFinishedFitIsAnnouncedOnceAsAChangeAndOnceAsProgress)
{
    struct Case
    {
        const char* name;
        bool line;
    };
    PolynomialFunc line;
    auto exponential = ZCurveFitFunction::Create(ZData::CurveFit::EXPONENTIAL);
    for (const Case& c : {Case{"closed-form line", true}, Case{"minimised exponential", false}})
    {
        SCOPED_TRACE(c.name);
        // Both passes share one log and one bundle, so the counts start again for each.
        log->changes = log->progressEvents = 0;
        std::vector<double> x, y;
        for (int i = 0; i < 40; ++i)
        {
            x.push_back(0.1 * i);
            y.push_back(c.line ? 2.0 * x.back() - 1.0 : 3.0 * std::exp(-0.7 * x.back()) + 0.5);
        }
        rows->SetRows(x, y);
        if (c.line)
            FitAndWait(line, CurveFitStart({0.0, 0.0}));
        else
            FitAndWait(*exponential, CurveFitStart({1.0, 1.0, 0.0}));
        // FitAndWait returns at the first progress event. Pumping a little longer gives a second,
        // unwanted announcement the chance to arrive before the counts are checked.
        KavriTest::PumpFor(50);

        EXPECT_EQ(log->changes, 1);
        EXPECT_EQ(log->progressEvents, 1);
        EXPECT_EQ(log->first, 0u);
        EXPECT_EQ(log->last, 0u);
        // The change names no aligned row, and both its first and last index are 0: a new curve is
        // not a range of changed rows.
        EXPECT_EQ(log->aligned, 0xFFFFFFFFu);
        EXPECT_EQ(log->change, 3);
        EXPECT_EQ(log->bundleAction, 10);
        EXPECT_EQ(log->valueAction, 3);
        EXPECT_FALSE(log->replayEnd);
        EXPECT_EQ(log->error, bundle->GetLastError());
        EXPECT_LE(unsigned(log->error), 8u);
        // A closed-form line takes no model evaluations; a minimisation does.
        EXPECT_EQ(log->progress == 0, c.line);
        EXPECT_FALSE(bundle->IsFitting());

        // The published curve is the fitted one.
        const double at = 1.3;
        // At 1.3 the line gives 2.0 * 1.3 - 1.0 = 1.6 and the exponential about 1.708. The start
        // parameters are far from both, so an unfitted curve would miss the tolerance.
        const double expected = c.line ? 2.0 * at - 1.0 : 3.0 * std::exp(-0.7 * at) + 0.5;
        EXPECT_NEAR(Evaluated(*bundle, at), expected, 1e-6);
    }
}

TEST_F(CurveFitBundleTest, EvaluateAtUsesTheCurrentParametersAndGivesEmptyForNonFiniteResults)
{
    ZDataValue y(5.0);
    EXPECT_EQ(bundle->EvaluateAt(ZDataValue(1.0), y), ZData::DataError::UndefinedResult);

    PolynomialFunc line;
    bundle->SetFunction(&line);
    // Too few parameters for the model cannot be evaluated.
    EXPECT_EQ(bundle->EvaluateAt(ZDataValue(1.0), y), ZData::DataError::UndefinedResult);
    bundle->SetParams(CurveFitStart({1.0, 2.0}));
    // Parameters run from the constant upwards: 1.0 + 2.0 * 3.0 = 7.0. No fit has been run, so
    // evaluation uses the parameters as they were set.
    EXPECT_DOUBLE_EQ(Evaluated(*bundle, 3.0), 7.0);

    auto inverse = ZCurveFitFunction::Create(ZData::CurveFit::INVERSE);
    bundle->SetFunction(inverse.get());
    QVector<FitParams> start = CurveFitStart({1.0});
    // The bundle needs as many parameters as the model has, so the list is filled up with default
    // ones after the first.
    start.resize(inverse->GetNumberOfParameters());
    bundle->SetParams(start);
    EXPECT_DOUBLE_EQ(Evaluated(*bundle, 4.0), 0.25);
    // One divided by zero is not finite. The call still reports NoError and hands back an empty
    // value, which the helper shows as NaN.
    EXPECT_TRUE(std::isnan(Evaluated(*bundle, 0.0)));
    EXPECT_TRUE(std::isnan(Evaluated(*bundle, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(log->changes, 0);
}

TEST_F(CurveFitBundleTest, ADeletedInputKeepsTheParametersAndStartsNoFit)
{
    PolynomialFunc line;
    rows->SetRows({0.0, 1.0, 2.0}, {1.0, 3.0, 5.0});
    FitAndWait(line, CurveFitStart({0.0, 0.0}));
    // A copy, so that the later comparison is against the values from before the input was
    // deleted.
    const QVector<FitParams> fitted = bundle->GetParams();
    ASSERT_EQ(fitted.size(), 2);

    // The fixture deletes the rows while the bundle still uses them. The bundle has to notice this
    // itself, and the calls that follow must cope with having no input.
    rows.reset();
    EXPECT_EQ(bundle->GetInputBundle(), nullptr);
    EXPECT_TRUE(bundle->GetIndependentInputShortName().isEmpty());
    EXPECT_EQ(bundle->QueryIndependentInfo(), nullptr);
    bundle->EvaluateFit();
    KavriTest::PumpFor(50);
    // The one event is from the first fit; a second would mean that a fit was started without
    // data.
    EXPECT_EQ(log->progressEvents, 1);
    EXPECT_FALSE(bundle->IsFitting());
    EXPECT_DOUBLE_EQ(bundle->GetParams()[0].value, fitted[0].value);
    EXPECT_DOUBLE_EQ(bundle->GetParams()[1].value, fitted[1].value);
}

TEST_F(CurveFitBundleTest, ADocumentKeepsNothingAndRestoredResultsStartNoFit)
{
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("Bundle"));
    bundle->Save(element);
    EXPECT_FALSE(element.hasAttributes());
    EXPECT_FALSE(element.hasChildNodes());

    PolynomialFunc line;
    bundle->SetFunction(&line);
    bundle->SetResultsFromOpen(CurveFitStart({0.5, 4.0}), ZData::CurveFit::RelativeStepWithinXtol);
    KavriTest::PumpFor(50);
    // The sum covers both counters: restoring results is silent, although it sets parameters and
    // an error code.
    EXPECT_EQ(log->changes + log->progressEvents, 0);
    EXPECT_FALSE(bundle->IsFitting());
    EXPECT_EQ(bundle->GetLastError(), ZData::CurveFit::RelativeStepWithinXtol);
    // The restored parameters are usable at once: 0.5 + 4.0 * 2.0 = 8.5.
    EXPECT_DOUBLE_EQ(Evaluated(*bundle, 2.0), 8.5);
}

TEST_F(CurveFitBundleTest, TheBundleHasNoRowsOfItsOwn)
{
    ZData::IDataBundleCurveFit& fit = *bundle;
    EXPECT_EQ(fit.GetBundleType(), ZData::BundleType::CurveFit);
    EXPECT_EQ(unsigned(fit.GetBundleType()), 4u);
    EXPECT_EQ(fit.GetLastError(), ZData::CurveFit::FitNotFinished);
    EXPECT_EQ(fit.GetMaxIterations(), ZCurveFit::kDefaultMaxIterations);
    EXPECT_EQ(fit.GetInputBundle(), rows.get());
    unsigned int count = 3;
    QVector<ZDataValue> xs, ys;
    ZDataValue x, y;
    // Calls that would read, delete or copy rows are refused with an error code, while those that
    // return an input index answer with all bits set, which is no valid index.
    EXPECT_EQ(fit.GetDataPointRangeAtIndex(0, count, xs, ys), ZData::DataError::InvalidOperation);
    EXPECT_EQ(fit.GetDataPoint(0, x, y), ZData::DataError::InvalidOperation);
    EXPECT_EQ(fit.DeleteSelectedData(), ZData::DataError::InvalidOperation);
    ExperimentUID set;
    EXPECT_EQ(fit.SnapshotData(set, 1, QStringLiteral("Run")), ZData::DataError::InvalidOperation);
    EXPECT_EQ(fit.AddDataInput(ZDataToken()), 0xFFFFFFFFu);
    EXPECT_EQ(fit.ConnectToNaturalIndependent(), 0xFFFFFFFFu);
    EXPECT_EQ(fit.GetAlignedNonPreviewDataSize(), 0u);
}
