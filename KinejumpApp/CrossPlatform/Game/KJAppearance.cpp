/*
 * Holds the brushes, pens and base font of the game and switches the score boxes between the
 * screen and the printer-friendly scheme.
 */
#include "KJAppearance.h"
#include "ZLocaleSettings.h"

const QColor KJAppearance::DigitsColor(QStringLiteral("#447fc1"));

KJAppearance::KJAppearance()
{
    mBaseFont.setFamily(QStringLiteral("Arial"));
    // Cut to whole points: 14 * 1.333 gives 18, 14 * 1.5 gives 21. Set once, so a later change of
    // language leaves this size alone.
    mBaseFont.setPointSize(int(GetFontScaleFactor() * BaseFontPoints));
    sAppearance = this;
    SetColorAppearance(false);
}

double KJAppearance::FontScaleFactorFor(const QString& languageAbbreviation)
{
    static const char* const kLarge[] = {"ar", "ch", "th", "jp"};
    // Two letters decide: "ara" is compared as "ar" and gets 1.5.
    const QString prefix = languageAbbreviation.left(2);
    for (const char* large : kLarge)
        if (prefix == QLatin1String(large))
            return LargeFontScaleFactor;
    return FontScaleFactor;
}

double KJAppearance::GetFontScaleFactor() const
{
    return FontScaleFactorFor(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationLanguageAbbreviation());
}

void KJAppearance::SetColorAppearance(bool isPrinterFriendly)
{
    mBackgroundBrush = QBrush(Qt::white, Qt::SolidPattern);
    mDigitsFillBrush = QBrush(isPrinterFriendly ? QColor(Qt::white) : DigitsColor, Qt::SolidPattern);
    mDigitsOutlinePen = QPen(isPrinterFriendly ? QColor(Qt::black) : QColor(Qt::transparent));
    emit UpdateColorAppearance(isPrinterFriendly);
}
