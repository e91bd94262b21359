#pragma once
#include "IGUIAppearance.h"

// The game's colours and fonts: a white scene, the score boxes in the screen or the printer-friendly
// scheme, and a base font whose size follows the language. Registers itself when built.
class KJAppearance : public IGUIAppearance
{
public:
    static constexpr double LargeFontScaleFactor = 1.5;
    static constexpr double FontScaleFactor = 1.333;
    static constexpr int BaseFontPoints = 14;
    static const QColor DigitsColor;

    KJAppearance();

    QBrush GetBackgroundBrush() const override { return mBackgroundBrush; }
    QPen GetDataSelectorPen() const override { return QPen(Qt::NoPen); }
    QLinearGradient GetDataSelectorGradient() const override { return QLinearGradient(); }
    QLinearGradient GetDataSelectorActiveGradient() const override { return QLinearGradient(); }
    QFont GetBaseFont() const override { return mBaseFont; }
    bool GetKeepFontPointSizes() const override { return false; }
    // Evaluated on every call, from the application's language.
    double GetFontScaleFactor() const override;
    void SetColorAppearance(bool isPrinterFriendly) override;

    // The factor of a three-letter language abbreviation: larger for scripts that need it.
    static double FontScaleFactorFor(const QString& languageAbbreviation);

    // Read by the score boxes when the scheme changes.
    QBrush mDigitsFillBrush;
    QPen mDigitsOutlinePen;

private:
    QBrush mBackgroundBrush;
    QFont mBaseFont;
};
