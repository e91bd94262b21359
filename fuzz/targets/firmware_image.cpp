// Reads the input as a firmware image in every form the image reader takes: Intel HEX or S-records over
// a span, PSoC rows, a raw binary, the banks of a banked image, and "versions.txt" beside them.
#include "FuzzTarget.h"
#include "KavriFirmwareFile.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace
{
QString Folder()
{
    static const QString folder = []
    {
        const QString path = KavriFuzz::StagingFolder() + QStringLiteral("/firmware");
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

QString Put(const QString& name, const QByteArray& bytes)
{
    const QString path = Folder() + '/' + name;
    if (!KavriFuzz::WriteFile(path, bytes))
        KavriFuzz::Fail("cannot write the input");
    return path;
}

void ReadOverSpan(const QString& path, unsigned int base, unsigned int size)
{
    KavriFirmwareFile file;
    const bool read = file.ReadFirmwareFromFile(path, base, size, 0xA5);
    if (read &&
        (unsigned(file.GetData().size()) > size || file.GetBankMask() != KavriFirmwareFile::kSingleFileBanks))
        KavriFuzz::Fail("a single image outgrew its span");
    if (!read && file.GetLastError() == KavriFirmwareFile::NoError)
        KavriFuzz::Fail("a failed read without its error");
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    if (size > INT_MAX)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    ReadOverSpan(Put(QStringLiteral("image.hex"), bytes), 0x10000, 0x20000);
    ReadOverSpan(Put(QStringLiteral("image.cyacd"), bytes), 0x6000, 0x20000);

    // The drivers' use: a caller's buffer over the span from 512.
    KavriFirmwareFile driverReader;
    QByteArray buffer(0x4000, '\0');
    if (driverReader.ReadHexOrSRecFile(Folder() + QStringLiteral("/image.hex"), buffer, 512, 0x4000) &&
        buffer.size() > 0x4000)
        KavriFuzz::Fail("the driver's buffer outgrew its span");

    KavriFirmwareFile raw;
    const QString rawPath = Put(QStringLiteral("image.bin"), bytes);
    if (raw.ReadDataFromRawBinaryFile(rawPath) && raw.GetData().size() > bytes.size())
        KavriFuzz::Fail("a raw image longer than its file");

    Put(QStringLiteral("versions.txt"), bytes);
    KavriFirmwareFile::ExtractVersionFromVersionsFile(rawPath);
    KavriFirmwareFile::ExtractVersionFromVersionsFile(Folder() + QStringLiteral("/image.hex"));
    Put(QStringLiteral("versions.txt"), QByteArray());

    // Banks 3, 4 and 6: two alike, one of the input's first half.
    Put(QStringLiteral("banked.h03"), bytes);
    Put(QStringLiteral("banked.h04"), bytes);
    Put(QStringLiteral("banked.h06"), bytes.left(bytes.size() / 2));
    KavriFirmwareFile banked;
    if (banked.ReadFirmwareFromFile(Folder() + QStringLiteral("/banked.hex"), 0, 0x30000, 0xFF) &&
        (banked.GetData().size() > 0x1C000 || (banked.GetBankMask() & 0xF) != 0xF))
        KavriFuzz::Fail("a banked image beyond its banks");
    return 0;
}
