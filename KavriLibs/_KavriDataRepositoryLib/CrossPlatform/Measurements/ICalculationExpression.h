#pragma once
#include "ExperimentUID.h"
#include "ValidationReason.h"
#include "ZDataEnums.h"
#include "ZDataPoint2D.h"
#include "ZDataParameter.h"
#include "ZDataValue.h"
#include "ZEvent.h"
#include "ZExpressionChangedEventArgs.h"
#include "ZImmediateCalculationValueChangedEventArgs.h"
#include "ZUnitType.h"
#include <QList>
#include <QVector>

class ZNumberFormatter;
class ZExpressionDataDependencyInfo;

namespace ZData
{
class IDataBundlenD;
}

namespace ZCalculationSupport
{
// A calculator expression as the data side holds it: the calculated columns query its behaviour, hand it
// the dependencies they resolved and evaluate it. The calculator supplies the implementation.
class ICalculationExpression
{
public:
    virtual ~ICalculationExpression() = default;

    virtual bool IsExpressionValid(bool strict) = 0;
    virtual bool IsExpressionReferenceOnly() = 0;
    virtual bool IsImmediateCalculation(bool& valid, ZDataValue& value) = 0;
    // continuous: the range covers every real value between its bounds.
    virtual bool IsModelRange(bool& continuous, bool& second) = 0;
    virtual bool IsModel(bool& first, bool& second) = 0;
    virtual bool IsClassifiedAsAnEquation() = 0;
    virtual bool PrefersToBeVisible() = 0;
    virtual bool UsesSpanOfData(unsigned long& span) = 0;
    virtual bool SomeDependenciesHaveSpecifiedRuns() = 0;
    virtual bool AllDependenciesHaveSpecifiedRuns() = 0;
    virtual bool HasSensorMeasurementDependencies() = 0;
    virtual bool IsLossyCalculation(bool& lossy, unsigned long& back, unsigned long& ahead) = 0;
    virtual bool MayHaveIrregularInterval(bool& first, bool& second) = 0;
    virtual bool LosslessCalculationRequiresRecalculationFromIndex(const ExperimentUID& set,
                                                                   unsigned int first,
                                                                   unsigned int& from) = 0;
    virtual bool GetExpressionTimerMode() = 0;
    // False when the expression is no model range; with byStep the count is 0, else the step is 0.
    virtual bool GetExpressionModelRangeInfo(bool& byStep, double& start, double& end, double& step,
                                             int& count) = 0;
    virtual bool GetNumberFormatterHint(ZNumberFormatter& formatter) = 0;
    virtual ExperimentUID QueryExpressionDataSourceID() = 0;
    virtual ZData::DataParameter::DataGroup::Enum QueryExpressionDataGroup() = 0;
    virtual void GetExpressionDataDependencies(QList<ZExpressionDataDependencyInfo>& dependencies) = 0;
    virtual void IndependentDataDependencyIdentified(int index, const ExperimentUID& source,
                                                     unsigned int input) = 0;
    virtual void ClearIndependentDataDependency(int index, const ExperimentUID& source,
                                                unsigned int input) = 0;
    virtual void DataDependencyDataSetChanged(int index, const ExperimentUID& source,
                                              const ExperimentUID& oldSet, const ExperimentUID& newSet) = 0;
    virtual void DataDependencyInputIndicesReady(QList<ZExpressionDataDependencyInfo>& dependencies) = 0;
    virtual bool SuspendDependentExpressionEvaluation(const ExperimentUID& source, bool suspend) = 0;
    virtual void OnDataDependencyBaseUnitChanged(unsigned int index, const ExperimentUID& source,
                                                 ZData::UnitType::Enum oldUnit, ZData::UnitType::Enum unit,
                                                 ZData::UnitType::Enum newUnit) = 0;
    // True when the validity changed.
    virtual bool RevalidateExpression(ValidationReason::Enum reason) = 0;
    // Row by row on a calculation thread: 0 keeps the point, 1 skips the row, above 1 ends the work.
    virtual int OnEvaluate(const ExperimentUID& set, unsigned int row, ZData::IDataBundlenD* bundle,
                           bool timerMode, ZDataPoint2D& result) = 0;
    // Rows first to first + count - 1 as the row-by-row entry gives them, in row order, for a calculation
    // thread that holds the evaluation lock for the block: the points of rows answering 0 go to xs and ys
    // from their start (room for count each) and `written` says how many; answers the first code above 1,
    // which ended the work at its row, else 0.
    virtual int OnEvaluateRows(const ExperimentUID& set, unsigned int first, unsigned int count,
                               ZData::IDataBundlenD* bundle, bool timerMode, ZDataValue* xs, ZDataValue* ys,
                               unsigned int& written)
    {
        written = 0;
        for (unsigned int i = 0; i < count; ++i)
        {
            ZDataPoint2D point;
            const int code = OnEvaluate(set, first + i, bundle, timerMode, point);
            if (code > 1)
                return code;
            if (code == 0)
            {
                xs[written] = point.x;
                ys[written++] = point.y;
            }
        }
        return 0;
    }
    virtual int OnEvaluate(ZDataValue x, const QVector<ZData::CurveFit::Params>& parameters,
                           ZDataValue& result) = 0;
    // Evaluates the expression at x into result: 0 a value, anything else none.
    virtual int OnEvaluate(ZDataValue x, ZDataValue& result) = 0;

    ZEvent<ICalculationExpression&, ZExpressionChangedEventArgs&> ExpressionChanged;
    ZEvent<ICalculationExpression&, ZImmediateCalculationValueChangedEventArgs&>
        ImmediateCalculationValueChanged;
};
} // namespace ZCalculationSupport
