#pragma once
#include "ZCalcParserLib.h"
#include <QChar>
#include <QString>
#include <cstdint>

// What parsing and validating found out about an expression.
struct ExpressionResultInfo
{
    uint64_t infoFlags = 0;
    uint64_t behaviourFlags = 0;
    uint64_t smoothingSpan = 0;
    uint64_t lookBack = 0;
    uint64_t lookAhead = 0;
    ZCalcParserLib::ExpressionValidity validity = ZCalcParserLib::EmptyExpression;
    ZCalcParserLib::ResultType resultType = ZCalcParserLib::NoResult;
    double value = 0.0;
    // The unknown character, the name used as a function, or a character whose code is a function type.
    QString errorText;

    // The first character of the error text, the null character without one.
    QChar UnrecognizedCharacter() const { return errorText.isEmpty() ? QChar() : errorText.at(0); }
    // For the validities of a failed call, the call's function type kept in the error text.
    bool FunctionTypeHint(ZCalcParserLib::FuncType& type) const
    {
        if (validity < ZCalcParserLib::FunctionWithoutArguments ||
            validity > ZCalcParserLib::MeasurementReferenceExpected || errorText.isEmpty())
            return false;
        type = ZCalcParserLib::FuncType(errorText.at(0).unicode());
        return true;
    }
};
