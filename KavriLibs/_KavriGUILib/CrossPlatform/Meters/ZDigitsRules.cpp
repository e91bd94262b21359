/*
 * Does the computing for a digits display without touching a widget: placeholder texts, a value's
 * colour, and the split between digits and units. SearchSplit works through the callbacks of its
 * SplitModel, taking each step from SplitShift and reading the font sizes again after apply.
 */
#include "ZDigitsRules.h"
#include "ZDataValue.h"
#include <cmath>

QString ZDigitsRules::Placeholder(const QString& decimalPoint, int digits)
{
    if (digits <= 0)
        return QStringLiteral("-");
    return QStringLiteral("-") + decimalPoint + QString(digits, QLatin1Char('-'));
}

QString ZDigitsRules::LocalizedDefault(const QString& defaultText, const QString& decimalPoint)
{
    QString text = defaultText;
    return text.replace(QLatin1Char('.'), decimalPoint);
}

int ZDigitsRules::PrecisionOf(const QString& placeholder, const QString& decimalPoint)
{
    const int point = decimalPoint.isEmpty() ? -1 : placeholder.lastIndexOf(decimalPoint);
    if (point < 0)
        return 0;
    // For "-.--" this is 4 - 1 - 1 = 2.
    return placeholder.length() - 1 - point;
}

QColor ZDigitsRules::ValueColor(unsigned int attributes, bool haveSetColor, const QColor& setColor,
                                const QColor& textColor)
{
    // Tested first, so a value both excluded and preview is dark grey.
    if ((attributes & ZDataValue::ExcludedFlag) != 0)
        return QColor(Qt::darkGray);
    if ((attributes & ZDataValue::PreviewFlag) != 0 && haveSetColor)
        return setColor;
    return textColor;
}

double ZDigitsRules::SplitShift(double d, double u, double dw, double uw, double ratio)
{
    // With d 40, u 20, dw 150, uw 50 and ratio 1 the units should get 200 / (1.5 + 1) + 0.5 =
    // 80.5, so the shift is -30.5.
    return uw - ((dw + uw) / ((u * dw) / (d * uw * ratio) + 1.0) + 0.5);
}

int ZDigitsRules::SearchSplit(const SplitModel& model, double ratio, double tolerance, bool rightToLeft)
{
    double d = 0.0;
    double u = 0.0;
    model.fontSizes(d, u);
    if (d > 0.0 && std::fabs(u / d - ratio) < tolerance)
        return 0;
    double previous = 0.0;
    int passes = 0;
    while (passes < kMaxSplitPasses)
    {
        double dw = 0.0;
        double uw = 0.0;
        model.widths(dw, uw);
        const double shift = SplitShift(d, u, dw, uw, ratio);
        // The same shift again, or its mirror image, means the boundary no longer settles.
        if (passes > 0 && (shift == previous || shift == -previous))
            break;
        // Two widths of 0 end here, as 0 / 0 gives NaN.
        if (shift == 0.0 || std::isinf(shift) || std::isnan(shift))
            break;
        previous = shift;
        ++passes;
        model.apply(rightToLeft ? uw - shift : dw + shift);
        model.fontSizes(d, u);
        if (d > 0.0 && std::fabs(u / d - ratio) < tolerance)
            break;
    }
    return passes;
}
