#pragma once
#include "ICommonCalculationSource.h"
#include "IDataMeasurement.h"
#include "ZDataToken.h"
#include "ZEvent.h"
#include <QList>

class IDiagramScene;

namespace ZData
{
// A column computed from an expression over other columns: one data set per run, user-entered data set
// or fixed combination of its dependencies' data sets.
class ICalculationMeasurement : public IDataMeasurement, public ICommonCalculationSource
{
public:
    // Sender: this interface. Nothing in the system subscribes.
    ZEvent<ICalculationMeasurement&> CalculationExpressionSet;

    ~ICalculationMeasurement() override = default;

    // Appends the data token of every dependency; with recurse a calculation gives its own dependencies,
    // with sensorsOnly only sensor measurements count.
    virtual void GetCalculationDependecyTokens(bool recurse, bool sensorsOnly, QList<ZDataToken>& tokens) = 0;
    // Computes every data set again.
    virtual void ReevaluateExpression(bool keepDataSetEvents) = 0;
    // Stops every calculation thread, also those of internal calculations it depends on.
    virtual void AbortExpressionEvaluation() = 0;
    virtual void NotifyDepenciesChanged() = 0;
    // Another calculation starts or stops reading this one.
    virtual void AddCalculationReference() = 0;
    virtual void RemoveCalculationReference() = 0;
    // Draws the input bundle of the first data set that has one.
    virtual void ShowBundleDiagram(IDiagramScene* scene) = 0;
};
} // namespace ZData
