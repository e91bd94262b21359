#pragma once
#include <QString>

class QTextStream;

// The application-wide style sheet, with its font sizes scaled for the language.
class KJStyleSheet
{
public:
    static const QString kNormalSheet;
    static const QString kHighDpiSheet;

    // 1.5 for Arabic, Chinese, Thai and Japanese (by the abbreviation's first two letters), else 1.333.
    static double FontFactor(const QString& languageAbbreviation);

    // Copies `in` to `out` line by line, scaling every "font-size:" by `factor` (truncated); in a
    // right-to-left layout the "PAD_FIX" marker line is dropped and the line after it mirrored.
    static void ScaleStyleSheetFonts(QTextStream& in, QString& out, double factor);

    // The sheet for a screen of that logical resolution, what the toolkit's own scaling leaves of it: the
    // high-DPI one (2) from a quarter above the standard 96 dpi on, else the normal one (1).
    static int SelectorForScreen(double logicalDpi);

    // Applies the sheet (the high-DPI one for a selector of 2 or more) to the application; false, and the
    // toolkit's default style kept, when the sheet cannot be read.
    static bool Load(int selector = 1);
};
