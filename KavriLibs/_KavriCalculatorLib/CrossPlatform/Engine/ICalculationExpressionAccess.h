#pragma once
#include "ExperimentUID.h"
#include "ExpressionConfigurationInfo.h"
#include "ZCalcParserLib.h"
#include "ZDataParameter.h"
#include "ZEvent.h"
#include "ZExpressionMorphedEventArgs.h"
#include "ZExpressionRemovedEventArgs.h"
#include <QChar>
#include <QString>
#include <QStringList>

struct symbol;

namespace ZCalculationSupport
{
class ICalculationExpression;
}

namespace ZCalcParserLib
{
// An expression as the calculation manager and the application show and edit it: its texts, validity,
// value and counts.
class ICalculationExpressionAccess
{
public:
    virtual ~ICalculationExpressionAccess() = default;

    // The position in its scope, -1 when absent; type becomes the scope's type.
    virtual int GetExpressionIndex(ScopeType& type) = 0;
    virtual QString GetExpressionName(bool quote) = 0;
    // The text for the option word a + 2b + 4c + 8d.
    virtual QString GetExpressionString(bool a, bool b, bool c, bool d) = 0;
    // The MathML for the option word 0x1000 a + 0x2000 b + 0x4000 c.
    virtual QString GetExpressionMMLString(bool a, bool b, bool c) = 0;
    virtual QString GetExpressionString(unsigned int options) = 0;
    virtual QString GetExpressionMMLString(unsigned int options) = 0;
    virtual symbol* GetExpressionAssignmentSymbol() = 0;
    // None without an expression.
    virtual const ExpressionConfigurationInfo* GetExpressionConfigInfo() = 0;
    virtual ExperimentUID GetExpressionDataSourceID() = 0;
    virtual ZData::DataParameter::DataGroup::Enum GetExpressionDataGroup() = 0;
    virtual ResultType GetExpressionResultType() = 0;
    virtual ExpressionValidity GetExpressionValidity() = 0;
    virtual double GetExpressionValue() = 0;
    virtual QChar GetUnrecognizedCharacter() = 0;
    virtual QString GetUnrecognizedString() = 0;
    // For the validities of a failed call: the call's function type.
    virtual bool GetFunctionTypeHint(FuncType& type) = 0;
    virtual int IncrementExpressionReferenceCount() = 0;
    virtual int DecrementExpressionReferenceCount() = 0;
    virtual int GetExpressionReferenceCount() = 0;
    // True when a smoothing span was changed.
    virtual bool FixSmoothingSpanArgument() = 0;
    // True when a derivative or integral call got its missing last argument.
    virtual bool FixDerivativeOrIntegralMissingArgs(QStringList& sourceNames, QStringList& newNames) = 0;
    virtual void SetOriginIndex(int index) = 0;
    virtual int GetOriginIndex() = 0;
    virtual ZCalculationSupport::ICalculationExpression* GetCalculationExpression() = 0;

    ZEvent<ICalculationExpressionAccess&, ZExpressionMorphedEventArgs&> ExpressionMorphed;
    ZEvent<ICalculationExpressionAccess&, ZExpressionRemovedEventArgs&> ExpressionRemoved;
};
} // namespace ZCalcParserLib
