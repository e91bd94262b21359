// Replays the kept inputs of the catalogue's fuzz targets: each must run through without a fault.
#define FuzzOne FuzzCatalogue
#include "../../../fuzz/targets/catalogue.cpp"
#undef FuzzOne
// Both target sources name their entry function FuzzOne. Renaming it around each include lets the
// two live in one translation unit.
#define FuzzOne FuzzDatasheetStrings
#include "../../../fuzz/targets/datasheet_strings.cpp"
#undef FuzzOne

#include "SourcePath.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace
{
using Target = int (*)(const uint8_t*, size_t);

// Returns how many inputs were run. The tests demand more than 0, so a missing or empty folder
// fails instead of passing without having run anything.
int Replay(const QString& target, Target fuzzOne)
{
    const QDir dir(
        KavriTest::SourcePath(QStringLiteral("KavriLibs/_KavriHWResourceLib/Tests/Fuzz/") + target));
    int count = 0;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
        {
            // An unreadable file fails the test but is not counted, and the remaining inputs still
            // run.
            ADD_FAILURE() << "cannot read " << name.toStdString();
            continue;
        }
        const QByteArray bytes = file.readAll();
        // Names the input file in a failure message, as the check itself shows only the returned
        // value.
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(
            fuzzOne(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())),
            0);
        ++count;
    }
    return count;
}
} // namespace

TEST(FuzzReplay, CatalogueInputs)
{
    EXPECT_GT(Replay(QStringLiteral("catalogue"), &FuzzCatalogue), 0);
}

TEST(FuzzReplay, DatasheetStringInputs)
{
    EXPECT_GT(Replay(QStringLiteral("datasheet_strings"), &FuzzDatasheetStrings), 0);
}
