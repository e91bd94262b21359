#pragma once
#include <QColor>
#include <QString>
#include <functional>

// What a digits display decides without a window: its placeholder text, the colour of a value and the
// search for the split between digits and units that keeps their fonts in a wanted ratio.
class ZDigitsRules
{
public:
    static constexpr int kMaxSplitPasses = 30;

    // "-", then the decimal point and one dash per digit; a lone "-" for no digits.
    static QString Placeholder(const QString& decimalPoint, int digits);
    // The class-wide default with its "." turned into the language's decimal point.
    static QString LocalizedDefault(const QString& defaultText, const QString& decimalPoint);
    // Digits right of the last decimal point of a placeholder.
    static int PrecisionOf(const QString& placeholder, const QString& decimalPoint);

    // Excluded values are dark grey; live values not yet recorded take their data set's colour.
    static QColor ValueColor(unsigned int attributes, bool haveSetColor, const QColor& setColor,
                             const QColor& textColor);

    // The units' width that would give the wanted ratio if font size grew with width, as a shift of the
    // units' current width; d and u are the digits' and units' font pixel sizes, dw and uw their widths.
    static double SplitShift(double d, double u, double dw, double uw, double ratio);

    // What the split search reads and moves on the display.
    struct SplitModel
    {
        // Font pixel sizes of digits and units after the last fit.
        std::function<void(double& d, double& u)> fontSizes;
        // Current widths of digits and units.
        std::function<void(double& dw, double& uw)> widths;
        // Gives the digits this width (left-to-right) or the units (right-to-left) and refits the fonts.
        std::function<void(double split)> apply;
    };
    // The passes of the search after the first fit; it stops at the wanted ratio, on a repeated or
    // mirrored shift, a shift of 0 or an infinite one, and after kMaxSplitPasses at the latest.
    static int SearchSplit(const SplitModel& model, double ratio, double tolerance, bool rightToLeft);
};
