/*
 * Presents a calculator expression to the curve fit as a plain function of x and a parameter
 * vector. SetModel parses the text and keeps the number the calculator gives the independent
 * variable; Evaluate uses that number to open a gap among the fit's parameters before it passes
 * them on. Without a usable expression or result, the answer is NaN.
 */
#include "ZUserCurveFitFunction.h"
#include "IUserCurveFitExpression.h"
#include "IUserCurveFitExpressionAccess.h"
#include "IUserCurveFitExpressionService.h"
#include <limits>

ZUserCurveFitFunction::ZUserCurveFitFunction(ZCalculationSupport::IUserCurveFitExpressionService* service,
                                             ZCalculationSupport::IUserCurveFitExpression* expression)
    : mService(service), mExpression(expression)
{
}

ZUserCurveFitFunction::~ZUserCurveFitFunction()
{
    // The expression goes back to the service that lent it and is not deleted here; without a
    // service nothing is released.
    if (mService != nullptr)
        mService->ReleaseUserCurveFitExpression(mExpression);
}

ZCalcParserLib::IUserCurveFitExpressionAccess* ZUserCurveFitFunction::GetExpressionAccess() const
{
    // The cast of a null expression is null too, so one test in SetModel covers both a missing
    // expression and one without this interface.
    return dynamic_cast<ZCalcParserLib::IUserCurveFitExpressionAccess*>(mExpression);
}

bool ZUserCurveFitFunction::SetModel(const QString& text, const QString& independent)
{
    ZCalcParserLib::IUserCurveFitExpressionAccess* access = GetExpressionAccess();
    if (access == nullptr)
        return false;
    access->ParseExpression(text);
    // Cleared before the new text is judged, so a rejected model cannot keep the index of the one
    // before it.
    mIndependentIndex = -1;
    QChar unrecognized;
    const ZCalcParserLib::ExpressionValidity validity = access->GetExpressionValidity(unrecognized);
    // Read from the header alone: the calculator's own test lies above this library.
    const bool valid = validity == ZCalcParserLib::Valid || validity == ZCalcParserLib::ValidPending;
    if (valid)
        mIndependentIndex = access->IdentifyIndependentVariable(independent);
    return mIndependentIndex >= 0;
}

double ZUserCurveFitFunction::Evaluate(double x, const QVector<ZData::CurveFit::Params>& parameters) const
{
    double y = std::numeric_limits<double>::quiet_NaN();
    if (mExpression == nullptr)
        return y;
    const QVector<ZData::CurveFit::Params>* numbered = &parameters;
    const int count = parameters.size();
    // With index 1 and parameters a, b the cells become a, blank, b. An index equal to the count
    // puts the blank last.
    if (mIndependentIndex >= 0 && mIndependentIndex <= count)
    {
        if (mNumbered.size() != count + 1)
            mNumbered.resize(count + 1);
        ZData::CurveFit::Params* cells = mNumbered.data();
        for (int i = 0; i < count; ++i)
            cells[i < mIndependentIndex ? i : i + 1] = parameters[i];
        cells[mIndependentIndex] = ZData::CurveFit::Params();
        numbered = &mNumbered;
    }
    // NaN is returned afresh, whatever the failed call left in y.
    if (!mExpression->EvaluateExpression(x, *numbered, y))
        return std::numeric_limits<double>::quiet_NaN();
    return y;
}

int ZUserCurveFitFunction::GetNumberOfParameters() const
{
    return mExpression != nullptr ? mExpression->QueryVariableCount(false) : 0;
}
