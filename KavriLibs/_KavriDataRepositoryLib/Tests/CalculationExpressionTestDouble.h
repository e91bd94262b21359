/*
 * Stands in for a calculator expression in tests of code that uses one. Most questions get a fixed
 * neutral answer, while the model range and the precision hint come from public fields that a test
 * sets directly. Setting a field raises nothing: a test changes the fields first and then calls
 * RaiseChanged, so that a listener reading the expression in its handler finds the new values.
 */
#pragma once
#include "ICalculationExpression.h"
#include "ZNumberFormatter.h"

namespace KavriTest
{
// An expression of the calculator as the data side sees it: neutral answers, a settable model range and
// number-format hint, and a helper that raises its change event.
class CalculationExpressionTestDouble : public ZCalculationSupport::ICalculationExpression
{
public:
    bool IsExpressionValid(bool) override { return true; }
    bool IsExpressionReferenceOnly() override { return false; }
    // Reports that there is no immediate value and leaves the ZDataValue argument as the caller
    // passed it.
    bool IsImmediateCalculation(bool& valid, ZDataValue&) override
    {
        valid = false;
        return false;
    }
    bool IsModelRange(bool& continuous, bool& second) override
    {
        // Both outputs are written even when isModelRange is false, so the return value decides
        // whether they mean anything.
        continuous = rangeContinuous;
        second = false;
        return isModelRange;
    }
    bool IsModel(bool& first, bool& second) override
    {
        first = second = false;
        return false;
    }
    bool IsClassifiedAsAnEquation() override { return false; }
    bool PrefersToBeVisible() override { return true; }
    bool UsesSpanOfData(unsigned long&) override { return false; }
    bool SomeDependenciesHaveSpecifiedRuns() override { return false; }
    bool AllDependenciesHaveSpecifiedRuns() override { return false; }
    bool HasSensorMeasurementDependencies() override { return false; }
    bool IsLossyCalculation(bool& lossy, unsigned long& back, unsigned long& ahead) override
    {
        lossy = false;
        back = ahead = 0;
        return false;
    }
    bool MayHaveIrregularInterval(bool& first, bool& second) override
    {
        first = second = false;
        return false;
    }
    // The index output is not written, so a caller may not read it after the false answer.
    bool LosslessCalculationRequiresRecalculationFromIndex(const ExperimentUID&, unsigned int,
                                                           unsigned int&) override
    {
        return false;
    }
    bool GetExpressionTimerMode() override { return false; }
    bool GetExpressionModelRangeInfo(bool& byStep, double& start, double& end, double& step,
                                     int& count) override
    {
        byStep = rangeByStep;
        start = rangeStart;
        end = rangeEnd;
        // Step and count exclude each other. With rangeByStep set, a rangeStep of 2 is reported as
        // step 2 and count 0; without it, a rangeCount of 5 is reported as step 0 and count 5.
        step = rangeByStep ? rangeStep : 0.0;
        count = rangeByStep ? 0 : rangeCount;
        return isModelRange;
    }
    bool GetNumberFormatterHint(ZNumberFormatter& formatter) override
    {
        // A negative precision means there is no hint, and the formatter is left alone. Zero is a
        // real hint, for no decimals.
        if (hintPrecision < 0)
            return false;
        formatter.SetFixedPrecision(hintPrecision);
        return true;
    }
    ExperimentUID QueryExpressionDataSourceID() override { return ExperimentUID(); }
    ZData::DataParameter::DataGroup::Enum QueryExpressionDataGroup() override
    {
        return ZData::DataParameter::DataGroup::Undefined;
    }
    void GetExpressionDataDependencies(QList<ZExpressionDataDependencyInfo>&) override {}
    void IndependentDataDependencyIdentified(int, const ExperimentUID&, unsigned int) override {}
    void ClearIndependentDataDependency(int, const ExperimentUID&, unsigned int) override {}
    void DataDependencyDataSetChanged(int, const ExperimentUID&, const ExperimentUID&,
                                      const ExperimentUID&) override
    {
    }
    void DataDependencyInputIndicesReady(QList<ZExpressionDataDependencyInfo>&) override {}
    bool SuspendDependentExpressionEvaluation(const ExperimentUID&, bool) override { return false; }
    void OnDataDependencyBaseUnitChanged(unsigned int, const ExperimentUID&, ZData::UnitType::Enum,
                                         ZData::UnitType::Enum, ZData::UnitType::Enum) override
    {
    }
    bool RevalidateExpression(ZCalculationSupport::ValidationReason::Enum) override { return false; }
    // All three OnEvaluate overloads return 2 and leave their result argument untouched.
    int OnEvaluate(const ExperimentUID&, unsigned int, ZData::IDataBundlenD*, bool, ZDataPoint2D&) override
    {
        return 2;
    }
    int OnEvaluate(ZDataValue, const QVector<ZData::CurveFit::Params>&, ZDataValue&) override { return 2; }
    int OnEvaluate(ZDataValue, ZDataValue&) override { return 2; }

    void RaiseChanged(int reason)
    {
        // Only the reason varies; both flags of the event are fixed at false.
        ZExpressionChangedEventArgs args(reason, false, false);
        ExpressionChanged.Raise(*this, args);
    }

    // The defaults describe a range given by count, with start, end and count all 0, so a test has
    // to fill in the fields it relies on.
    bool isModelRange = true;
    bool rangeContinuous = false;
    bool rangeByStep = false;
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
    double rangeStep = 0.0;
    int rangeCount = 0;
    int hintPrecision = -1;
};
} // namespace KavriTest
