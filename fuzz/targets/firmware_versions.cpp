// Reads the input as the firmware folder's "versions.txt": the shipped and optional versions of every
// image the program knows, and each of its tokens as a version.
#include "FuzzTarget.h"
#include "KavriFirmwareImageTable.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    KavriFirmwareImageTable::ClearVersions();
    KavriFirmwareImageTable::ApplyVersionsText(text);
    for (const KavriFirmwareImageTable::Row* row = KavriFirmwareImageTable::Rows(); row->fileName != nullptr;
         ++row)
    {
        // Listed versions only come from lines that name the row's file.
        if (row->optionalVersion != 0 && !text.toLower().contains(QByteArray(row->fileName).toLower()))
            KavriFuzz::Fail("an optional version for an image the text does not name");
    }
    for (const QByteArray& token : text.simplified().split(' '))
        KavriFirmwareImageTable::ParseVersionToken(token);
    return 0;
}
