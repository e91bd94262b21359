/*
 * Writes the input to a file in the staging folder, loads it through a fresh ZResourceManager and
 * looks up what was loaded. Lookup results are dropped, so the lookups are run only to exercise
 * the code. Bit 0 of the first byte picks the kind of table, bit 1 sets the show-names option and
 * bit 2 picks the language of a string table; a first byte of 4 loads a string table as "tha".
 */
#include "FuzzTarget.h"

#include "ZResourceManager.h"

#include <QDir>

// A string table or a calculator token table: the first byte chooses which, the rest is the file.
int FuzzOne(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString path = KavriFuzz::StagingFolder() + QStringLiteral("/table.txt");
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (!KavriFuzz::WriteFile(path, bytes))
        return 0;

    ZResourceManager resources;
    resources.SetShowStringNames((data[0] & 2) != 0);
    if ((data[0] & 1) == 0)
    {
        resources.LoadStringTableFile(path, (data[0] & 4) ? QStringLiteral("tha") : QStringLiteral("enu"));
        for (int number : resources.GetStringNumbers())
            resources.LoadStringResource(unsigned(number));
        // Number 0 is looked up whether or not the file defined it.
        resources.LoadStringResource(0);
    }
    else
    {
        resources.LoadCalculatorTokenFile(path);
        unsigned int number = 0;
        // The inner call runs first and can update number before it is used as the ID; an empty
        // list looks up ID 0 instead.
        for (int i = 0; i < resources.GetNumCalculatorTokenIDs(); ++i)
            resources.GetCalculatorTokenListByID(
                resources.GetCalculatorTokenListByIndex(i, number).isEmpty() ? 0u : number);
        QString name;
        QString legacy;
        unsigned short language = 0;
        for (int i = 0; i < resources.GetNumCalculatorLegacyTokens(); ++i)
            resources.GetCalculatorLegacyTokenByIndex(i, name, language, legacy);
    }
    return 0;
}
