#pragma once
#include "CalcTestSupport.h"
#include "CalculationExpressionTestDouble.h"
#include "DataSetTestSupport.h"
#include "EventPump.h"
#include "ICalculationExpression.h"
#include "IDataBundlenD.h"
#include "ZCalcExpression.h"
#include "ZCalcInternalExpression.h"
#include "ZCalculationThread.h"
#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZDataPoint2D.h"
#include "ZExpressionDataDependencyInfo.h"
#include <QList>
#include <QMap>
#include <QVector>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <type_traits>

namespace CalcTest
{
// What a calculated column makes of an expression's rows: rows from the first up, 0 appends the point, 1
// skips the row, anything above 1 ends the work order; endCode is that code, or 0 when every row was seen.
struct DrivenColumn
{
    QVector<ZDataPoint2D> points;
    int endCode = 0;

    QVector<ZDataValue> Ys() const
    {
        QVector<ZDataValue> ys;
        for (const ZDataPoint2D& point : points)
            ys.append(point.y);
        return ys;
    }
};

// Hands the thread's calls on to the expression and keeps the first code that ended the order, which the
// output set cannot tell.
class EndCodeRecorder : public KavriTest::CalculationExpressionTestDouble
{
public:
    explicit EndCodeRecorder(ZCalculationSupport::ICalculationExpression& expression)
        : mExpression(expression)
    {
    }
    int OnEvaluate(const ExperimentUID& set, unsigned int row, ZData::IDataBundlenD* bundle, bool timerMode,
                   ZDataPoint2D& point) override
    {
        const int code = mExpression.OnEvaluate(set, row, bundle, timerMode, point);
        int none = 0;
        if (code > 1)
            endCode.compare_exchange_strong(none, code);
        return code;
    }
    int OnEvaluateRows(const ExperimentUID& set, unsigned int first, unsigned int count,
                       ZData::IDataBundlenD* bundle, bool timerMode, ZDataValue* xs, ZDataValue* ys,
                       unsigned int& written) override
    {
        const int code = mExpression.OnEvaluateRows(set, first, count, bundle, timerMode, xs, ys, written);
        int none = 0;
        if (code > 1)
            endCode.compare_exchange_strong(none, code);
        return code;
    }

    std::atomic<int> endCode{0};

private:
    ZCalculationSupport::ICalculationExpression& mExpression;
};

// The rows go through a real calculation thread into an output set named `set`, as one Appended order
// over the bundle's aligned rows, evaluated on the worker; the caller's thread must have a message queue.
inline DrivenColumn DriveRowsThroughThread(ZCalculationSupport::ICalculationExpression& expression,
                                           const ExperimentUID& set, ZData::IDataBundlenD& bundle,
                                           bool timerMode)
{
    auto newCache = []
    {
        auto* cache = new ZDataCache(false);
        cache->Initialize(0);
        return cache;
    };
    KavriTest::FakeDataSetContainer container;
    ZDataSet output(set, 1u, ZData::DataParameter::DataGroup::Run, false,
                    ZData::IndependentVariableType::RowIndex, newCache(), newCache(), &container);
    output.SetUpdatingData(true);
    EndCodeRecorder recorder(expression);
    DrivenColumn column;
    {
        // Ends before the set it writes.
        ZCalculationThread thread(false, nullptr);
        if (!thread.StartWorkerThread(&recorder, &bundle, &output))
        {
            ADD_FAILURE() << "the calculation thread did not start";
            return column;
        }
        const unsigned int rows = bundle.GetAlignedDataSize();
        if (rows > 0)
            thread.OnNewWorkOrder(ZData::DataValueChangeAction::Appended, 0, rows - 1, false, timerMode);
        if (!KavriTest::PumpUntil([&output] { return !output.IsUpdatingData(); }, 10000))
            ADD_FAILURE() << "the calculation thread did not finish";
    }
    for (unsigned int row = 0; row < output.GetDataSize(); ++row)
    {
        ZDataPoint2D point;
        output.GetIndependentValueAtIndex(row, point.x);
        output.GetDataAtIndex(row, point.y);
        column.points.append(point);
    }
    column.endCode = recorder.endCode.load();
    return column;
}

// Expressions a calculated column can hold run through its calculation thread; others, row by row here.
template <class TExpression>
DrivenColumn DriveRows(TExpression& expression, const ExperimentUID& set, ZData::IDataBundlenD& bundle,
                       bool timerMode = true)
{
    if constexpr (std::is_base_of_v<ZCalculationSupport::ICalculationExpression, TExpression>)
        return DriveRowsThroughThread(expression, set, bundle, timerMode);
    DrivenColumn column;
    for (unsigned int row = 0; row < bundle.GetAlignedDataSize(); ++row)
    {
        ZDataPoint2D point;
        const int code = expression.OnEvaluate(set, row, &bundle, timerMode, point);
        if (code == 0)
            column.points.append(point);
        else if (code > 1)
        {
            column.endCode = code;
            break;
        }
    }
    return column;
}

// The bundle a calculated column builds for an expression: input i delivers the column of its dependency i
// (the columns keyed by source), and the expression learns the inputs.
template <class TExpression>
std::unique_ptr<VectorBundle> BundleFor(TExpression& expression,
                                        const QMap<ExperimentUID, QVector<ZDataValue>>& columns)
{
    QList<ZExpressionDataDependencyInfo> dependencies;
    expression.GetExpressionDataDependencies(dependencies);
    QVector<QVector<ZDataValue>> inputs;
    for (int i = 0; i < dependencies.size(); ++i)
    {
        inputs.append(columns.value(dependencies[i].DataSourceID));
        dependencies[i].InputIndex = i;
    }
    expression.DataDependencyInputIndicesReady(dependencies);
    return std::make_unique<VectorBundle>(inputs);
}

// An expression whose transformed calls are computed in hidden columns, as its calculated column computes
// them: the hidden columns first, in the order they were made (each reads only columns made before it),
// then the expression. data holds the input columns by source and receives the hidden ones; an empty
// result when a hidden column does not give every row.
inline DrivenColumn DriveWithHiddenColumns(ZCalcExpression& expression, const ExperimentUID& run,
                                           QMap<ExperimentUID, QVector<ZDataValue>>& data, int rows)
{
    // The expression's own calculated columns may be computing these trees on their threads already; a
    // tree is evaluated by one thread at a time, so they are stopped first, as a scope stops them before
    // it redefines an expression.
    expression.AbortEvaluation();
    for (int i = 0; i < expression.GetInternalExpressionCount(); ++i)
    {
        ZCalcInternalExpression* internal = expression.GetInternalExpression(i);
        const auto bundle = BundleFor(*internal, data);
        const DrivenColumn column = DriveRows(*internal, run, *bundle, internal->GetExpressionTimerMode());
        if (column.points.size() != rows)
            return DrivenColumn();
        data.insert(internal->GetDataSourceID(), column.Ys());
    }
    const auto bundle = BundleFor(expression, data);
    return DriveRows(expression, run, *bundle);
}
} // namespace CalcTest
