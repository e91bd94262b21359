#pragma once
#include <QString>

// Loads the string table of the program's language and hands the language's texts to the libraries
// that keep texts of their own (number symbols, time names, run-parameter names, calculator functions), and
// the toolkit's own translation for its dialogs.
class KJLanguage
{
public:
    static const QString kLanguageSetting;

    // `language` is the application's language field: taken from the setting "Language" (or the locale
    // settings) when empty. `showStringNames` makes every text show its string name.
    static void LoadLanguage(bool atStartup, QString& language, bool showStringNames);
    // After the locale settings chose a language for `asked`: when they know no such code, logs it with
    // the codes they know and the language they chose instead. Answers whether `asked` was unknown.
    static bool ReportUnknownLanguage(const QString& asked);
};
