/*
 * Checks the byte-level helpers: a bounded byte queue, a parser that walks a memory block, Base64
 * encoding and the debug hex dump. The queue and parser tests run several calls on one object, so
 * later expectations depend on the position or content that earlier calls left behind. Base64
 * results are compared with Qt's own encoder as well as with fixed texts. The dump writes to the
 * debug log, so its tests swap in a message handler that collects the lines.
 */
#include "CMemParser.h"
#include "CQueue.h"
#include "ZBase64Helper.h"
#include "qHexDump.h"
#include <gtest/gtest.h>
#include <QByteArray>
#include <QStringList>
#include <cstring>
#include <vector>

TEST(CQueue, FullQueueRefusesThenWrapsInOrder)
{
    CQueue q(4);
    const unsigned char first[] = {1, 2, 3, 4};
    long added = -1;
    EXPECT_TRUE(q.Add(first, 4, &added));
    EXPECT_EQ(added, 4);

    const unsigned char more[] = {5, 6};
    // With all four places taken nothing fits, so the call reports failure and a count of zero
    // rather than leaving the old 4 in `added`.
    EXPECT_FALSE(q.Add(more, 2, &added));
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(q.Add(static_cast<unsigned char>(9)));

    unsigned char out[4] = {};
    long removed = -1;
    EXPECT_TRUE(q.Remove(out, 3, &removed, 1));
    EXPECT_EQ(removed, 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), 3), QByteArray("\x01\x02\x03", 3));

    // Byte 4 is still queued, so these three fill the freed places exactly, and the next removal
    // must return 4 before 5, 6 and 7.
    const unsigned char wrap[] = {5, 6, 7};
    EXPECT_TRUE(q.Add(wrap, 3, &added));
    EXPECT_EQ(added, 3);
    EXPECT_EQ(q.GetCount(), 4);

    EXPECT_TRUE(q.Remove(out, 4, &removed, 1));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), 4), QByteArray("\x04\x05\x06\x07", 4));
    EXPECT_EQ(q.GetCount(), 0);

    unsigned char one = 0;
    EXPECT_FALSE(q.Remove(&one));
    EXPECT_FALSE(q.Remove(nullptr));
}

TEST(CQueue, PartialAddKeepsWhatFit)
{
    CQueue q(3);
    const unsigned char bytes[] = {10, 20, 30, 40, 50};
    long added = 0;
    // Three of the five bytes fit. The call returns false because the block was cut, yet the bytes
    // that fitted stay queued, so a caller has to look at `added` before sending the rest.
    EXPECT_FALSE(q.Add(bytes, 5, &added));
    EXPECT_EQ(added, 3);
    unsigned char b = 0;
    for (unsigned char expected : {10, 20, 30})
    {
        ASSERT_TRUE(q.Remove(&b));
        EXPECT_EQ(b, expected);
    }
}

TEST(CQueue, RemoveTakesOnlyWholeUnits)
{
    CQueue q(16);
    const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(q.Add(bytes, 10, nullptr));

    unsigned char out[10] = {};
    long removed = -1;
    // With a unit of 4, ten bytes hold two whole units, so 8 are removed and 2 stay.
    EXPECT_TRUE(q.Remove(out, 10, &removed, 4));
    EXPECT_EQ(removed, 8);
    EXPECT_EQ(q.GetCount(), 2);

    // Two bytes are less than one unit: the call still succeeds, but removes nothing.
    EXPECT_TRUE(q.Remove(out, 10, &removed, 4));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(q.GetCount(), 2);

    q.Clear();
    EXPECT_EQ(q.GetCount(), 0);
}

TEST(CMemParser, ReadsLittleEndianValues)
{
    // The multi-byte values are stored low byte first. Fixed is a signed 32-bit value divided by
    // 65536: 0x00018000 is 98304, which gives 1.5, and 0xFFFF0000 is -65536, which gives -1.0.
    const unsigned char block[] = {
        0x80,                   // UINT1 -> -128
        0x34, 0x12,             // UINT2
        0x78, 0x56, 0x34, 0x12, // UINT4
        0x00, 0x80, 0x01, 0x00, // Fixed 1.5
        0x00, 0x00, 0xFF, 0xFF, // Fixed -1.0
        0x00, 0x00, 0x20, 0x40, // float 2.5
    };
    CMemParser p(block, sizeof(block));
    EXPECT_EQ(p.ReadUINT1(), -128);
    EXPECT_EQ(p.ReadUINT2(), 0x1234);
    EXPECT_EQ(p.ReadUINT4(), 0x12345678u);
    EXPECT_EQ(p.ReadFixed(), 1.5);
    EXPECT_EQ(p.ReadFixed(), -1.0);
    EXPECT_EQ(p.ReadFloat(), 2.5);
    EXPECT_EQ(p.mOverrun, 0);

    const double d = -3.75;
    CMemParser pd(&d, sizeof(d));
    EXPECT_EQ(pd.ReadDouble(), -3.75);
}

TEST(CMemParser, ReadPastEndReturnsZeroFlagsAndKeepsPosition)
{
    const unsigned char block[] = {0x01, 0x02, 0x03};
    CMemParser p(block, sizeof(block));
    // Four bytes are asked of a three-byte block. The position must not move, so the two-byte read
    // below still starts at 0x01 and gives 0x0201.
    EXPECT_EQ(p.ReadUINT4(), 0u);
    EXPECT_EQ(p.mOverrun, 1);
    EXPECT_EQ(p.ReadUINT2(), 0x0201);
    EXPECT_EQ(p.ReadDouble(), 0.0);

    char buf[4] = {'x', 'x', 'x', 'x'};
    // One byte is left, so a request for two copies nothing and leaves the buffer as it was, while
    // the request for one below succeeds.
    p.ReadBuffer(buf, 2);
    EXPECT_EQ(buf[0], 'x');
    p.ReadBuffer(buf, 1);
    EXPECT_EQ(buf[0], 0x03);
    EXPECT_EQ(p.GetRemaining(), 0);
}

TEST(CMemParser, ReadStringFitsAndTerminates)
{
    const char block[] = "ab\0cd"; // two strings, the second ends the block with its terminator
    // `sizeof` counts the literal's own terminator, so the block has six bytes and the second
    // string ends exactly at its end.
    CMemParser p(block, sizeof(block));
    char buf[8];
    p.ReadString(buf, sizeof(buf));
    EXPECT_STREQ(buf, "ab");
    p.ReadString(buf, sizeof(buf));
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(p.mOverrun, 0);
    EXPECT_EQ(p.GetRemaining(), 0);
}

TEST(CMemParser, CutStringSkipsToItsTerminator)
{
    const unsigned char block[] = {'a', 'b', 'c', 'd', 'e', 0, 0x2A, 0x00};
    CMemParser p(block, sizeof(block));
    char buf[3];
    // Room for two characters and the terminator: "ab" is kept, while 'c', 'd', 'e' and the zero
    // are skipped. Cutting a string is not an overrun.
    p.ReadString(buf, sizeof(buf));
    EXPECT_STREQ(buf, "ab");
    // The value after the cut string must be read from its own place, not from inside the string.
    EXPECT_EQ(p.ReadUINT2(), 0x2A);
    EXPECT_EQ(p.mOverrun, 0);
}

TEST(CMemParser, UnterminatedStringSetsOverrun)
{
    const char block[] = {'a', 'b', 'c'};
    CMemParser p(block, sizeof(block));
    char buf[8];
    p.ReadString(buf, sizeof(buf));
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(p.mOverrun, 1);

    CMemParser cut(block, sizeof(block));
    char small[2];
    // The search for a terminator goes on after the buffer is full and reaches the end of the
    // block, so nothing remains and the overrun is flagged.
    cut.ReadString(small, sizeof(small));
    EXPECT_STREQ(small, "a");
    EXPECT_EQ(cut.mOverrun, 1);
    EXPECT_EQ(cut.GetRemaining(), 0);
}

TEST(CMemParser, AsciiAndUnicodeStrings)
{
    // The literal is split before the 'e' because a hex escape takes in every hex digit that
    // follows it. The seven bytes are UTF-8 for five characters.
    QByteArray block = QByteArray("Gr\xC3\xBC\xC3\x9F"
                                  "e",
                                  7) +
                       '\0';
    const char16_t units[] = {u'\u00B5', u'V', 0, u'x'};
    block.append(reinterpret_cast<const char*>(units), sizeof(units));
    CMemParser p(block.constData(), block.size());
    QString text;
    p.ReadAsciiString(text);
    EXPECT_EQ(text, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                      "e"));
    p.ReadUnicodeString(text);
    EXPECT_EQ(text, QString::fromUtf16(u"\u00B5V"));
    EXPECT_EQ(p.mOverrun, 0);
    p.ReadUnicodeString(text); // "x" without terminator
    EXPECT_EQ(text, QStringLiteral("x"));
    EXPECT_EQ(p.mOverrun, 1);
}

TEST(CMemParser, OverlongUnicodeStringSkipsToItsTerminator)
{
    // Of the 1100 characters 1023 are kept; the other 77 and the terminator must be skipped for
    // the next read to find 0x0777.
    std::vector<char16_t> units(1100, u'a');
    units.push_back(0);
    units.push_back(0x0777);
    CMemParser p(units.data(), static_cast<long>(units.size() * 2));
    QString text;
    p.ReadUnicodeString(text);
    EXPECT_EQ(text.size(), 1023);
    EXPECT_EQ(p.ReadUINT2(), 0x0777);
    EXPECT_EQ(p.mOverrun, 0);
}

TEST(ZBase64Helper, EncodesWithPadding)
{
    // The last input is 15 bytes of text plus the literal's terminator, which makes 16 and so
    // needs padding.
    for (const QByteArray& in : {QByteArray("abc"), QByteArray(1, '\0'), QByteArray("ab"), QByteArray(""),
                                 QByteArray("\xff\xfe\x00\x01\x80 any bytes", 16)})
    {
        // Four characters for each started group of three bytes, plus a terminator: 16 bytes give
        // 4 * 6 + 1 = 25. The '#' filling makes a missing terminator show up in the comparison.
        std::vector<char> out(4 * ((in.size() + 2) / 3) + 1, '#');
        const unsigned int len =
            ZBase64Helper::Base64Encode(reinterpret_cast<const unsigned char*>(in.constData()),
                                        static_cast<unsigned int>(in.size()), out.data());
        EXPECT_EQ(QByteArray(out.data()), in.toBase64()) << in.toHex().constData();
        EXPECT_EQ(len, static_cast<unsigned int>(in.toBase64().size()));
    }
    char out[8];
    ZBase64Helper::Base64Encode(reinterpret_cast<const unsigned char*>("abc"), 3, out);
    EXPECT_STREQ(out, "YWJj");
    ZBase64Helper::Base64Encode(reinterpret_cast<const unsigned char*>("\0"), 1, out);
    EXPECT_STREQ(out, "AA==");
}

TEST(ZBase64Helper, TwoBlocksEncodeAsOneStream)
{
    const QByteArray a("hello, ");
    const QByteArray b("world");
    char out[32];
    const auto* pa = reinterpret_cast<const unsigned char*>(a.constData());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.constData());
    // Seven bytes do not end on a group of three, so the encoder must carry the odd byte into the
    // second block instead of padding between them. The 12 bytes together give 16 characters.
    EXPECT_EQ(ZBase64Helper::Base64Encode(pa, a.size(), pb, b.size(), out), 16u);
    EXPECT_EQ(QByteArray(out), (a + b).toBase64());

    ZBase64Helper::Base64Encode(pa, 0, pb, b.size(), out);
    EXPECT_EQ(QByteArray(out), b.toBase64());
    ZBase64Helper::Base64Encode(pa, 0, pb, 0, out);
    EXPECT_STREQ(out, "");
}

TEST(ZBase64Helper, DecodesCharacterValues)
{
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    // The padding sign at index 64 has a value of its own, 64.
    for (int k = 0; k < 65; ++k)
        EXPECT_EQ(ZBase64Helper::DecodeBase64Character(alphabet[k]), k) << alphabet[k];
    // Characters outside the alphabet give 0, the same as 'A', so the result alone cannot tell
    // them apart.
    for (char c : {'-', '_', ' ', '\0', '@'})
        EXPECT_EQ(ZBase64Helper::DecodeBase64Character(c), 0);
}

namespace
{
// Kept outside the functions because a Qt message handler is a plain function and cannot carry
// state.
QStringList gDumped;

void CaptureDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        gDumped << message;
}

QStringList Dump(const void* data, int length)
{
    gDumped.clear();
    // The earlier handler is put back right after the dump, so that other tests log as before.
    const QtMessageHandler previous = qInstallMessageHandler(CaptureDebug);
    qHexDump(data, length);
    qInstallMessageHandler(previous);
    return gDumped;
}
} // namespace

TEST(qHexDump, SixteenBytesPerLineWithPrintableText)
{
    // Fifteen letters and the unprintable 0x7f fill the first row, which leaves 'Z' alone at
    // offset 0x10.
    const char bytes[] = "ABCDEFGHIJKLMNO\x7fZ";
    const QStringList lines = Dump(bytes, 17);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              QStringLiteral("0000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 7f ABCDEFGHIJKLMNO."));
    EXPECT_EQ(lines[1],
              QStringLiteral("0010: 5a ") + QString(15 * 3, ' ') + QStringLiteral("Z") + QString(15, ' '));

    EXPECT_TRUE(Dump(bytes, 0).isEmpty());
    EXPECT_TRUE(Dump(nullptr, 4).isEmpty());
}
