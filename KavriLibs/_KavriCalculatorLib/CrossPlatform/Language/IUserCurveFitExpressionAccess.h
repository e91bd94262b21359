#pragma once
#include "ZCalcParserLib.h"
#include <QChar>
#include <QString>
#include <QStringList>

namespace ZCalcParserLib
{
// Editing a user's curve-fit model: its text, its variables and which of them is independent.
class IUserCurveFitExpressionAccess
{
public:
    virtual ~IUserCurveFitExpressionAccess() = default;

    // Starts afresh: the previous model and the independent variable are gone.
    virtual void ParseExpression(const QString& text) = 0;
    virtual QString GetExpression(bool markup) = 0;
    // The text with "%1" in place of the independent variable; empty without one.
    virtual QString GetExpressionFormatString() = 0;
    // SyntaxError without a model, c then unchanged.
    virtual ExpressionValidity GetExpressionValidity(QChar& c) = 0;
    virtual int GetVariableCount(bool includeIndependent) const = 0;
    // Appends; true when the model has a variable.
    virtual bool GetVariableNames(bool includeIndependent, QStringList& names) const = 0;
    // The variable's index, -1 when the model has no such variable.
    virtual int IdentifyIndependentVariable(const QString& name) = 0;
    // Renames the independent variable in the model; its index, -1 when nothing was replaced.
    virtual int ReplaceIndependentVariable(const QString& oldName, const QString& newName) = 0;
};
} // namespace ZCalcParserLib
