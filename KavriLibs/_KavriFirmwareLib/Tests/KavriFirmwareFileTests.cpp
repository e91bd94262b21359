/*
 * Checks how firmware images are read from raw binary, Intel HEX, S-record and Cypress row files,
 * and how versions are found for them. Each test gives a KavriFirmwareFile an authored or freshly
 * written file, with a base address, a span and a fill byte where the format has addresses, and
 * then compares the resulting bytes, version, bank mask or error code. The single-line parsers are
 * also called directly, so that a rejected record can be told from a fault in placing its data.
 * Images split over several bank files are checked for their layout and for the ways they can
 * fail. The remaining tests cover damaged records, records at the edges of the span and unusual
 * lines.
 */
#include "FirmwareTestSupport.h"
#include "KavriFirmwareFile.h"
#include "TempFolderFixture.h"

#include <QDir>

#include <gtest/gtest.h>

using FirmwareTest::FileBytes;
using FirmwareTest::TestImage;

namespace
{
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The data bytes of a ".cyacd" row line, decoded from its text.
QByteArray CypressRowData(const QByteArray& line)
{
    // The data starts at character 11: a colon, two digits for the array, four for the row and
    // four for the length come before it. The checksum after the data is left out.
    return QByteArray::fromHex(line.mid(11, 2 * KavriFirmwareFile::kCypressRowSize));
}
} // namespace

TEST(FirmwareImageRaw, TheVersionHeaderGivesTheVersionAndTheImageStartsAfterItUnlessListedOrTooShort)
{
    struct Case
    {
        const char* name;
        uint32_t version;
        // How many bytes the reader drops before the data: the 14 of the version header, or 0 when
        // the file is taken whole.
        int skipped;
    };
    // A version holds its major in the upper 16 bits and its minor in the lower, so digits 0105
    // become 0x10005. A file of exactly 14 bytes still gives its version, but nothing would be
    // left after the header, so its bytes stay in the image.
    const Case cases[] = {
        {"header.bin", 0x10005, 14}, // digits 0105 then CR LF
        {"listed.bin", 0x20007, 14}, // "versions.txt" lists it as 2.07
        {"short.bin", 0x10005, 0},   // 14 bytes in all: taken whole
        {"plain.bin", 0, 0},
    };
    for (const Case& c : cases)
    {
        KavriFirmwareFile file;
        ASSERT_TRUE(file.ReadDataFromRawBinaryFile(TestImage(c.name))) << c.name;
        EXPECT_EQ(file.GetVersion(), c.version) << c.name;
        EXPECT_EQ(file.GetData(), FileBytes(TestImage(c.name)).mid(c.skipped)) << c.name;
        EXPECT_EQ(file.GetBankMask(), 0u) << c.name;
        EXPECT_EQ(file.GetLastError(), KavriFirmwareFile::NoError) << c.name;
    }
    // A failed open has its own error code, so that a caller can tell it from a file with bad
    // contents.
    KavriFirmwareFile missing;
    EXPECT_FALSE(missing.ReadDataFromRawBinaryFile(TestImage("absent.bin")));
    EXPECT_EQ(missing.GetLastError(), KavriFirmwareFile::CannotOpen);
}

TEST(FirmwareImageVersions, AVersionsLineNamesItsFileAloneRegardlessOfCase)
{
    EXPECT_EQ(KavriFirmwareFile::ExtractVersionFromVersionsFile(TestImage("listed.bin")), 0x20007u);
    EXPECT_EQ(KavriFirmwareFile::ExtractVersionFromVersionsFile(TestImage("listed.hex")), 0x30000u)
        << "\"LISTED.HEX 3\"";
    EXPECT_EQ(KavriFirmwareFile::ExtractVersionFromVersionsFile(TestImage("pre.hex")), 0x10002u)
        << "the line of \"pre.hex2\" does not name \"pre.hex\"";
    EXPECT_EQ(KavriFirmwareFile::ExtractVersionFromVersionsFile(TestImage("header.bin")), 0u);
    EXPECT_EQ(KavriFirmwareFile::ExtractVersionFromVersionsFile(KavriTest::SourcePath("README.md")), 0u)
        << "no versions.txt in that folder";

    // A bare file name is looked up in the current folder.
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process. It is set back before the result is
    // checked, so the tests that follow find it unchanged.
    ASSERT_TRUE(QDir::setCurrent(TestImage(QString())));
    const uint32_t bare = KavriFirmwareFile::ExtractVersionFromVersionsFile(QStringLiteral("listed.bin"));
    QDir::setCurrent(previous);
    EXPECT_EQ(bare, 0x20007u);
}

TEST(FirmwareImageHex, RecordTypesPlaceTheirDataAndTheImageEndsAtItsHighestByte)
{
    KavriFirmwareFile linear;
    // The span is 0x100 bytes, but the image has only the 16 that were written: it stops at the
    // highest byte and is not filled up to the span.
    ASSERT_TRUE(linear.ReadFirmwareFromFile(TestImage("linear.hex"), 0x10000, 0x100, 0xEE));
    EXPECT_EQ(linear.GetData(), Hex("1c2e2bb8569d806c1251dcc9bee38912")) << "type 4 0x0001, then data at 0";
    EXPECT_EQ(linear.GetBankMask(), KavriFirmwareFile::kSingleFileBanks);
    EXPECT_EQ(linear.GetBaseAddress(), 0x10000u);

    KavriFirmwareFile records;
    ASSERT_TRUE(records.ReadFirmwareFromFile(TestImage("records.hex"), 0x10000, 0x20000, 0xEE));
    // Offsets count from the base 0x10000. The last record lies at 0x20010, so offset 0x10010, and
    // its 8 bytes make the image 0x10018 long. The gaps keep the fill byte 0xEE.
    QByteArray expected(0x10018, char(0xEE));
    expected.replace(0x20, 4, Hex("789b34ca")); // type 2 0x1000 gives 0x10000, after type 1 reset it
    expected.replace(0x30, 4, Hex("82b70eee")); // a type 4 record of one byte is skipped
    expected.replace(0x10010, 8, Hex("7942bdf22106f084")); // type 4 0x0002
    EXPECT_EQ(records.GetData(), expected);
    EXPECT_EQ(records.GetStartAddress(), 0x12345u);
}

TEST(FirmwareImageHex, AVersionHeaderLineIsSkippedWithEitherLineEnd)
{
    KavriFirmwareFile lf;
    ASSERT_TRUE(lf.ReadFirmwareFromFile(TestImage("header.hex"), 0, 0x100, 0));
    EXPECT_EQ(lf.GetVersion(), 0x20003u);
    EXPECT_EQ(lf.GetData(), Hex("29f88512004af0bfa30b8bfa65d33062"));

    KavriFirmwareFile crlf;
    ASSERT_TRUE(crlf.ReadFirmwareFromFile(TestImage("listed.hex"), 0, 0x100, 0));
    EXPECT_EQ(crlf.GetVersion(), 0x30000u) << "versions.txt wins over the header";
    EXPECT_EQ(crlf.GetData(), Hex("a54dca182530bb1d6d132cded6237b2e"));
}

TEST(FirmwareImageSRecords, AnS2RecordOfCount0x14CarriesSixteenBytesIntoTheDriversBuffer)
{
    KavriFirmwareFile file;
    IKavriFirmwareImageReader& reader = file;
    // The reader gets a buffer as long as the span and shortens it to the data, here from 64 bytes
    // to 16.
    QByteArray buffer(0x40, '\0');
    ASSERT_TRUE(reader.ReadHexOrSRecFile(TestImage("s2.s28"), buffer, 0x12340, 0x40));
    EXPECT_EQ(buffer, Hex("367e8a829525e69beecbc93c8672a1b7")) << "cut after the highest byte written";
    EXPECT_EQ(reader.GetLastError(), KavriFirmwareFile::NoError);

    unsigned long address = 0;
    unsigned long count = 0;
    unsigned long type = 0;
    unsigned char data[KavriFirmwareFile::kMaxRecordBytes] = {};
    // The count 0x14 is 20 bytes: three of address, sixteen of data and one checksum. Only the
    // data is counted in the result, and the line end is accepted as part of the line.
    ASSERT_TRUE(KavriFirmwareFile::ProcessLine("S214012340367E8A829525E69BEECBC93C8672A1B77E\r\n", &address,
                                               &count, &type, data));
    EXPECT_EQ(address, 0x12340u);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(type, 2u);
}

TEST(FirmwareImageLines, OnlyWholeRecordsWithTheirChecksumAreRead)
{
    struct Case
    {
        const char* what;
        const char* line;
        bool valid;
    };
    // A HEX record's bytes and its checksum add up to 0 in the low byte: the first line sums to
    // 0x269, so its checksum is 0x97. An S-record uses the complement: the S1 line sums to 0x11C,
    // which gives 0xE3. "S10200FD" has a correct checksum and fails because its count of 2 leaves
    // no room for a two-byte address.
    const Case cases[] = {
        {"hex data", ":0400300082B70EEE97", true},
        {"lower-case digits", ":0400300082b70eee97", true},
        {"trailing blanks", ":0400300082B70EEE97  \t\r\n", true},
        {"hex checksum off", ":0400300082B70EEE98", false},
        {"hex count beyond the line", ":0500300082B70EEE97", false},
        {"hex missing checksum", ":0400300082B70EEE", false},
        {"hex not a digit", ":0400300082B70EGE97", false},
        {"s1 data", "S1070010010203FFE3", true},
        {"s1 checksum off", "S1070010010203FFE2", false},
        {"s1 count below its address", "S10200FD", false},
        {"s9 end", "S9030000FC", true},
        {"s without a digit", "SX030000FC", false},
        {"other first character", "Q0400300082B70EEE97", false},
        {"empty", "", false},
        {"hex header only", ":", false},
    };
    for (const Case& c : cases)
    {
        unsigned long address = 0;
        unsigned long count = 0;
        unsigned long type = 0;
        unsigned char data[KavriFirmwareFile::kMaxRecordBytes] = {};
        EXPECT_EQ(KavriFirmwareFile::ProcessLine(c.line, &address, &count, &type, data), c.valid) << c.what;
    }
    // The last argument is the number of bytes wanted, so the text must hold exactly two hex
    // digits for each. A blank in place of a digit fails just as an odd digit does.
    unsigned char out[2] = {};
    EXPECT_TRUE(ExtractHexData("a0Ff", out, 2));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), 2), Hex("a0ff"));
    EXPECT_FALSE(ExtractHexData("a0F", out, 2)) << "odd digit count";
    EXPECT_FALSE(ExtractHexData("a0 f", out, 2));
}

TEST(FirmwareImageCypress, RowsLieBackToBackFromTheBaseRowAndOnlyFullRowsAreTaken)
{
    // The first line of the file is its header, so the rows start at index 1.
    const QList<QByteArray> lines = FileBytes(TestImage("rows.cyacd")).split('\n');
    KavriFirmwareFile file;
    // A row holds 0x100 bytes, so the base 0x6000 is row 0x60 and the image begins there, whatever
    // rows the file has before it.
    ASSERT_TRUE(file.ReadFirmwareFromFile(TestImage("rows.cyacd"), 0x6000, 0x20000, 0));
    EXPECT_EQ(file.GetData(), CypressRowData(lines[1]) + CypressRowData(lines[2]))
        << "rows 0x60 and 0x61; row 0x5F lies below the span";

    KavriFirmwareFile shortRow;
    EXPECT_FALSE(shortRow.ReadFirmwareFromFile(TestImage("shortrow.cyacd"), 0x6000, 0x20000, 0));
    EXPECT_EQ(shortRow.GetLastError(), KavriFirmwareFile::BadRecord);

    int arrayId = 0;
    int row = 0;
    int length = 0;
    unsigned char data[KavriFirmwareFile::kCypressRowSize] = {};
    ASSERT_TRUE(KavriFirmwareFile::ProcessCypressLine(lines[1].constData(), arrayId, row, length, data));
    EXPECT_EQ(row, 0x60);
    EXPECT_EQ(length, KavriFirmwareFile::kCypressRowSize);
}

TEST(FirmwareImageBanks, BankFilesMakeTheSharedPartAndOneUpperPartPerBank)
{
    const QByteArray shared = Hex("163d66c9b1944b853785d2a78937a69f0b6724673ae9c62532d40832d8cae199");
    KavriFirmwareFile one;
    // There is no one.hex itself; the reader then looks for its bank files. The part below 0xC000
    // is shared by all banks, and each bank from 3 on adds 0x4000 bytes, so bank 3 alone gives
    // 0x10000.
    ASSERT_TRUE(one.ReadFirmwareFromFile(TestImage("one.hex"), 0, 0x30000, 0xEE)) << one.GetLastError();
    ASSERT_EQ(one.GetData().size(), 0x10000);
    EXPECT_EQ(one.GetBankMask(), 0xFu);
    EXPECT_EQ(one.GetData().left(32), shared);
    EXPECT_EQ(one.GetData().mid(32, 0xC000 - 32), QByteArray(0xC000 - 32, '\0'))
        << "bytes no bank file writes are 0";
    EXPECT_EQ(one.GetData().mid(0xC000, 32),
              Hex("4d8533a7560dd2d0263440a3f2e6d26a66a2aba8da2ffbcf29697c1167302a61"));

    KavriFirmwareFile four;
    ASSERT_TRUE(four.ReadFirmwareFromFile(TestImage("four.hex"), 0, 0x30000, 0xEE));
    // Banks 3 to 6 take four upper parts: 0xC000 + 4 * 0x4000 = 0x1C000. Bank n starts at 0xC000 +
    // (n - 3) * 0x4000, which puts bank 6 at 0x18000. The absent bank 5 keeps its place, filled
    // with 0xEE, and its bit in the mask stays clear.
    ASSERT_EQ(four.GetData().size(), 0x1C000);
    EXPECT_EQ(four.GetBankMask(), 0x5Fu) << "banks 0 to 4 and 6";
    EXPECT_EQ(four.GetData().mid(0xC000, 32),
              Hex("c1076d9cf21582119cd9313f64a15cb7f03532b6d4b46052eb2524ce23411458"));
    EXPECT_EQ(four.GetData().mid(0x10000, 32),
              Hex("6769dd1d41f41557db7cd1670e7149426ef7c7ba7c0f0f963f1603eda0a3d8dd"));
    EXPECT_EQ(four.GetData().mid(0x14000, 0x4000), QByteArray(0x4000, char(0xEE))) << "bank 5 is missing";
    EXPECT_EQ(four.GetData().mid(0x18000, 32),
              Hex("f58d9264252182aa81bece5d7e7afb2428d9d51ae1b306f48146ac744832c89a"))
        << "bank 6 from S-records";
    EXPECT_EQ(four.GetVersion(), 0x60001u) << "the version of the last bank file";
}

TEST(FirmwareImageBanks, AMissingFirstBankOrDisagreeingBanksFail)
{
    struct Case
    {
        const char* name;
        int error;
    };
    // Bank 3 is required because it carries the first upper part, and the banks have to agree on
    // the part they share. A named file that exists is final: its error is reported and is not
    // replaced by a search for banks.
    const Case cases[] = {
        {"nobank3.hex", KavriFirmwareFile::CannotOpen}, // bank 4 alone
        {"differ.hex", KavriFirmwareFile::BanksDisagree},
        {"nothing.hex", KavriFirmwareFile::CannotOpen},
        {"badsum.hex", KavriFirmwareFile::BadRecord}, // the named file is there: no banks are tried
    };
    for (const Case& c : cases)
    {
        KavriFirmwareFile file;
        EXPECT_FALSE(file.ReadFirmwareFromFile(TestImage(c.name), 0, 0x30000, 0)) << c.name;
        EXPECT_EQ(file.GetLastError(), c.error) << c.name;
    }
}

// A record whose checksum does not match, or that crosses an edge of the span, was taken as it stood.
TEST(FirmwareImageFaults, ABadChecksumOrARecordAcrossTheSpanEdgeIsAnInvalidRecord)
{
    KavriFirmwareFile badSum;
    EXPECT_FALSE(badSum.ReadFirmwareFromFile(TestImage("badsum.hex"), 0, 0x100, 0));
    EXPECT_EQ(badSum.GetLastError(), KavriFirmwareFile::BadRecord);

    KavriFirmwareFile across;
    EXPECT_FALSE(across.ReadFirmwareFromFile(TestImage("straddle.hex"), 0x1000, 0x100, 0));
    EXPECT_EQ(across.GetLastError(), KavriFirmwareFile::BadRecord) << "0x0FF8 to 0x1007 crosses 0x1000";

    // The same file with a base of 0x2000 succeeds. A record wholly outside the span is ignored,
    // and only one that is partly inside is an error.
    KavriFirmwareFile outside;
    ASSERT_TRUE(outside.ReadFirmwareFromFile(TestImage("straddle.hex"), 0x2000, 0x100, 0));
    EXPECT_TRUE(outside.GetData().isEmpty()) << "records wholly outside stay skipped";
}

// A blank line ended the reading as a success, dropping the records after it and leaving the image the
// whole span long.
TEST(FirmwareImageFaults, BlankLinesAreSkippedAndTheRecordsAfterThemRead)
{
    KavriFirmwareFile file;
    ASSERT_TRUE(file.ReadFirmwareFromFile(TestImage("blank.hex"), 0, 0x1000, 0xEE));
    // The result is 32 bytes long, not the 0x1000 of the span, so the reading went on to the real
    // end of the records.
    EXPECT_EQ(file.GetData(), Hex("edbf88465f03aded29ab14c256e7d85010dbf70769ecfb8e5211faa7267fb816"));
}

class FirmwareImageFiles : public KavriTest::TempFolderFixture
{
};

TEST_F(FirmwareImageFiles, AnOverlongLineOrAnEmbeddedNulIsAnInvalidRecord)
{
    // This line is valid by itself and comes first in each file, so the failure can only come from
    // the line after it.
    const QByteArray record = ":0400300082B70EEE97\n";
    // The zero byte is appended as a single character, because a string literal would end there.
    // What stands before it is a complete valid record, so a reader that stopped at the zero byte
    // would accept the line.
    const struct
    {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"nul", QByteArray(":0400300082B70EEE97") + '\0' + "FF\n"},
        {"long", QByteArray(":") + QByteArray(1200, '0') + "\n"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(FirmwareTest::WriteBytes(PathOf("x.hex"), record + c.text));
        KavriFirmwareFile file;
        EXPECT_FALSE(file.ReadFirmwareFromFile(PathOf("x.hex"), 0, 0x100, 0)) << c.what;
        EXPECT_EQ(file.GetLastError(), KavriFirmwareFile::BadRecord) << c.what;
    }
}
