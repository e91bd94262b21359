/*
 * Reads a style sheet from the resources, rewrites it line by line for the current language and
 * sets it on the whole application. The font factor and the layout direction both come from the
 * locale settings, so these must be settled before Load, and a change of language shows only after
 * another Load.
 */
#include "KJStyleSheet.h"

#include "ZLocaleSettings.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

const QString KJStyleSheet::kNormalSheet = QStringLiteral(":/Resources/GlintStyleSheet.css");
const QString KJStyleSheet::kHighDpiSheet = QStringLiteral(":/Resources/GlintStyleSheetHighDPI.css");

namespace
{
const QString kFontSize = QStringLiteral("font-size:");
const QString kPadFix = QStringLiteral("PAD_FIX");
// The unit and the semicolon after a size: "pt;".
constexpr int kSizeTail = 3;
constexpr double kStandardDpi = 96.0;
constexpr double kHighDpiShare = 1.25;
} // namespace

double KJStyleSheet::FontFactor(const QString& languageAbbreviation)
{
    static const QStringList kLargeScripts{QStringLiteral("ar"), QStringLiteral("ch"), QStringLiteral("th"),
                                           QStringLiteral("jp")};
    return kLargeScripts.contains(languageAbbreviation.left(2)) ? 1.5 : 1.333;
}

void KJStyleSheet::ScaleStyleSheetFonts(QTextStream& in, QString& out, double factor)
{
    const bool rightToLeft = ZLocaleSettings::sLocaleSettingsInstance.GetApplicationUsesRightToLeftLayout();
    while (!in.atEnd())
    {
        QString line = in.readLine();
        const int at = line.indexOf(kFontSize);
        if (at >= 0)
        {
            // Expects the size to be the last thing on the line. "font-size: 12pt;" leaves
            // "12pt;", then "12"; 12 * 1.333 = 15.996 is cut to 15, while a factor of 1.5 gives
            // 18. A size that is not a whole number fails the conversion and the line is copied
            // unchanged.
            QString size = line.mid(at + kFontSize.size()).trimmed();
            size.chop(kSizeTail);
            bool ok = false;
            const int n = size.toInt(&ok, 10);
            const int scaled = static_cast<int>(n * factor);
            if (ok && scaled != n)
                line.replace(QString::number(n), QString::number(scaled));
        }
        if (rightToLeft && line.contains(kPadFix))
        {
            // A marker on the last line has nothing to mirror and is just dropped.
            if (in.atEnd())
                continue;
            line = in.readLine().replace(QStringLiteral("right"), QStringLiteral("left"));
        }
        out += line;
        out += QLatin1Char('\n');
    }
}

int KJStyleSheet::SelectorForScreen(double logicalDpi)
{
    // The limit is 1.25 * 96 = 120: 120 dpi gives 2, 119 gives 1.
    return logicalDpi >= kHighDpiShare * kStandardDpi ? 2 : 1;
}

bool KJStyleSheet::Load(int selector)
{
    QFile file(selector >= 2 ? kHighDpiSheet : kNormalSheet);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const double factor =
        FontFactor(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationLanguageAbbreviation());
    QTextStream in(&file);
    // Without this, Qt 5 would decode the sheet with the system locale's codec.
    in.setCodec("UTF-8");
    QString sheet;
    ScaleStyleSheetFonts(in, sheet, factor);
    file.close();
    qApp->setStyleSheet(sheet);
    return true;
}
