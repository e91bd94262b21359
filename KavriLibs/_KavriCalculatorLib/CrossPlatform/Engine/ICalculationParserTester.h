#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include <QString>

class IDiagramScene;

namespace ZCalcParserLib
{
class ICalculationExpressionAccess;

// Debug views of the parser's staged tree, the scopes' expressions and the data-source symbols.
class ICalculationParserTester
{
public:
    virtual ~ICalculationParserTester() = default;

    // A negative index draws the staged tree; otherwise the expression of that slot in the scope.
    virtual bool ShowExpressionDiagram(IDiagramScene* scene, ScopeType scope, int index) = 0;
    virtual bool ShowExpressionDataDiagram(IDiagramScene* scene, ScopeType scope, int index) = 0;
    virtual bool ShowContainerDependenciesDiagram(IDiagramScene* scene, ScopeType scope) = 0;
    virtual ICalculationExpressionAccess* CreateTestExpression(const QString& text,
                                                               const ExperimentUID& source) = 0;
    virtual void ReportDataSourceSymbols(bool detailed) = 0;
};
} // namespace ZCalcParserLib
