/*
 * The firmware file reader is compared with two independent readers: a script generates random
 * images and lists them in cases.txt, and each listed span must give the same bytes from all
 * three.
 */
#include "FirmwareTestSupport.h"
#include "KavriFirmwareFile.h"
#include "TempFolderFixture.h"

#include <gtest/gtest.h>

using FirmwareTest::FileBytes;

namespace
{
class FirmwareImageOracles : public KavriTest::TempFolderFixture
{
};
} // namespace

// image_oracles.py makes random images with srec_cat and objcopy and reads a span of each with srec_cat
// and with python3-intelhex.
TEST_F(FirmwareImageOracles, RandomHexAndSRecordImagesReadAsSrecCatAndIntelHexReadThem)
{
    QString error;
    const QByteArray made = FirmwareTest::RunOracle(
        QStringLiteral("image_oracles.py"), {TempPath(), QStringLiteral("68"), QStringLiteral("4")}, &error);
    ASSERT_FALSE(made.isNull()) << error.toStdString();
    const QList<QByteArray> cases = FileBytes(PathOf("cases.txt")).trimmed().split('\n');
    // Six formats times the 4 passed to the script. The fixed count keeps a truncated list from
    // passing with fewer comparisons.
    ASSERT_EQ(cases.size(), 24) << "four each of HEX, S1, S2, S3 and the two objcopy forms";
    int withData = 0;
    for (const QByteArray& line : cases)
    {
        const QList<QByteArray> fields = line.split(' ');
        ASSERT_EQ(fields.size(), 4) << line.constData();
        const QString name = QString::fromLatin1(fields[0]);
        KavriFirmwareFile file;
        ASSERT_TRUE(file.ReadFirmwareFromFile(PathOf(name), fields[1].toUInt(), fields[2].toUInt(),
                                              fields[3].toInt()))
            << line.constData() << " error " << file.GetLastError();
        const QByteArray bySrecCat = FileBytes(PathOf(name + ".srec_cat.bin"));
        EXPECT_EQ(file.GetData().toHex(), bySrecCat.toHex()) << line.constData();
        EXPECT_EQ(file.GetData().toHex(), FileBytes(PathOf(name + ".intelhex.bin")).toHex())
            << line.constData();
        withData += bySrecCat.isEmpty() ? 0 : 1;
    }
    // FileBytes returns an empty array for a missing file as well as for an empty span, so empty
    // results could agree without proving anything. This floor makes at least 18 of the 24
    // comparisons cover real data.
    EXPECT_GE(withData, 18) << "most spans hold data";
}
