#pragma once
#include <QString>

// The toolkit's own translation for the program's language, so that its file, print and colour dialogs
// and its standard buttons speak that language rather than English.
class KJToolkitTranslation
{
public:
    // The toolkit's locale name for a string table's language code ("dex" gives "de", "chx" "zh_TW");
    // empty for a code the program does not know.
    static QString LocaleName(const QString& abbreviation);

    // The translation file of that locale in `folder`: the locale's own, else its language's without the
    // region; empty when the toolkit has none.
    static QString FileFor(const QString& localeName, const QString& folder);

    // Installs the toolkit's translation for the language in place of the one installed before; without
    // one the toolkit speaks English and a single log line says so. Answers whether one was installed.
    static bool Install(const QString& abbreviation);
    static bool Install(const QString& abbreviation, const QString& folder);
    static void Remove();
};
