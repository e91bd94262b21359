#pragma once
#include "CalcTestSupport.h"
#include "IDataBundlenD.h"
#include "ZDataPoint2D.h"
#include "ZExpressionDataDependencyInfo.h"
#include <QList>
#include <QMap>
#include <QVector>
#include <memory>

namespace CalcTest
{
// What a calculated column's calculation thread makes of an expression's rows: rows from the first up, 0
// appends the point, 1 skips the row, anything above 1 ends the work order with that code.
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

template <class TExpression>
DrivenColumn DriveRows(TExpression& expression, const ExperimentUID& set, ZData::IDataBundlenD& bundle,
                       bool timerMode = true)
{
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
std::unique_ptr<VectorBundle> BundleFor(TExpression& expression, const QMap<ExperimentUID, QVector<ZDataValue>>& columns)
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
} // namespace CalcTest
