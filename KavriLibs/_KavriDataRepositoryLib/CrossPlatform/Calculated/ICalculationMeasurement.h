#pragma once
#include "ICommonCalculationSource.h"
#include "IDataMeasurement.h"

class IDiagramScene;

namespace ZData
{
// A column computed from an expression over other columns.
class ICalculationMeasurement : public IDataMeasurement, public ICommonCalculationSource
{
public:
    ~ICalculationMeasurement() override = default;

    // Computes every data set again.
    virtual void ReevaluateExpression(bool asData) = 0;
    // Stops the running calculation before its expression changes.
    virtual void AbortExpressionEvaluation() = 0;
    // Debug view of the input bundle.
    virtual void ShowBundleDiagram(IDiagramScene* scene) = 0;
};
} // namespace ZData
