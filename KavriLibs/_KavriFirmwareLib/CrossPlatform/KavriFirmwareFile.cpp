/*
 * Reads firmware images into one byte buffer laid out over a span of target addresses, checking
 * each record before its bytes are copied. ReadFirmwareFromFile tries the named file first and
 * turns to the bank files only when that file cannot be opened; both ways go through ReadRecords,
 * which splits the text into lines, has a parser check each one and hands the data to Place. Raw
 * binaries bypass the parsers. Load state lives in the members: the extended address carries from
 * one HEX record to the next, and the last error decides whether a failed bank is skipped or ends
 * the load.
 */
#include "KavriFirmwareFile.h"
#include "_FirmwareText.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace
{
// The class constant kHeaderProbeSize is this tag's 8 characters plus the 4 digits, so a change to
// one of them must be carried to the others.
const char kHeaderTag[] = "Version-";
constexpr int kHeaderTagSize = 8;
constexpr int kHeaderDigits = 4;
constexpr int kMaxVersionPart = 0xFFFF;

// The length of a line without its line end and trailing blanks.
int ContentLength(const char* line, int length)
{
    // Testing the length first keeps line[-1] from being read when the line is empty or all blank.
    while (length > 0 && IsBlank(line[length - 1]))
        --length;
    return length;
}

// Exactly `digits` hexadecimal digits, most significant first. The caller has checked that the text holds
// that many characters.
bool HexNumber(const char* text, int digits, uint32_t& value)
{
    // from_chars accepts both letter cases but no blank, sign or "0x" for an unsigned value. It
    // stops at the first foreign character, so the end pointer must be compared too: "4G" would
    // otherwise pass as 4.
    const std::from_chars_result read = std::from_chars(text, text + digits, value, 16);
    return read.ec == std::errc() && read.ptr == text + digits;
}

// Pairs of hexadecimal digits; a NUL ends the text with a failure before anything past it is read.
bool HexBytes(const char* text, unsigned char* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        uint32_t value = 0;
        if (!HexNumber(text + 2 * i, 2, value))
            return false;
        // Bytes go out as they are decoded, so a failure leaves the earlier ones behind: "12G4"
        // writes 0x12 and then fails. The record parsers decode into a local array for that reason
        // and copy to the caller only after the checksum.
        out[i] = static_cast<unsigned char>(value);
    }
    return true;
}

unsigned int ByteSum(const unsigned char* bytes, int count)
{
    unsigned int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i];
    return sum & 0xFF;
}

struct Record
{
    uint32_t address = 0;
    int count = 0;
    int type = 0;
};

// An S-record: "S", type digit, count, then count bytes (address, data, checksum). The checksum makes
// the low byte of the sum of count, address and data bytes 0xFF.
bool ParseSRecord(const char* line, int length, Record& record, unsigned char* data)
{
    if (length < 4 || line[1] < '0' || line[1] > '9')
        return false;
    uint32_t count = 0;
    // The count covers all that follows it and so fixes the line length: count 5 needs 4 + 2 × 5 =
    // 14 characters. At least one byte is needed for the checksum.
    if (!HexNumber(line + 2, 2, count) || length != 4 + 2 * int(count) || count < 1)
        return false;
    unsigned char bytes[KavriFirmwareFile::kMaxRecordBytes] = {};
    // For "S1051000AABB85" the sum is 05 + 10 + 00 + AA + BB + 85 = 0x1FF, whose low byte is 0xFF,
    // so the record passes.
    if (!HexBytes(line + 4, bytes, int(count)) || ((count + ByteSum(bytes, int(count))) & 0xFF) != 0xFF)
        return false;
    record.type = line[1] - '0';
    record.count = 0;
    record.address = 0;
    // The other digits succeed once their checksum matches, with count 0 and `data` untouched, so
    // header and end lines do not stop a load.
    if (record.type < 1 || record.type > 3)
        return true;
    // S1, S2 and S3 have 2, 3 and 4 address bytes. The test below keeps room for them and the
    // checksum, so the data count cannot go negative; an S1 count of 5 leaves 5 - 2 - 1 = 2 data
    // bytes.
    const int addressBytes = record.type + 1;
    if (int(count) < addressBytes + 1)
        return false;
    for (int i = 0; i < addressBytes; ++i)
        record.address = (record.address << 8) | bytes[i];
    record.count = int(count) - addressBytes - 1;
    std::memcpy(data, bytes + addressBytes, size_t(record.count));
    return true;
}

// An Intel HEX record: ":", count, address, type, data, checksum; all its bytes sum to 0 in 8 bits.
bool ParseHexRecord(const char* line, int length, Record& record, unsigned char* data)
{
    uint32_t count = 0;
    if (length < 11 || !HexNumber(line + 1, 2, count) || length != 11 + 2 * int(count))
        return false;
    unsigned char bytes[KavriFirmwareFile::kMaxRecordBytes + 5] = {};
    // The 5 bytes beside the data are count, address (2), type and checksum. ":0100100041AE" sums
    // to 01 + 00 + 10 + 00 + 41 + AE = 0x100, which is 0 in 8 bits.
    if (!HexBytes(line + 1, bytes, int(count) + 5) || ByteSum(bytes, int(count) + 5) != 0)
        return false;
    record.count = int(count);
    record.address = uint32_t(bytes[1]) << 8 | bytes[2];
    record.type = bytes[3];
    std::memcpy(data, bytes + 4, size_t(count));
    return true;
}

bool ParseLine(const char* line, int length, Record& record, unsigned char* data)
{
    // Trimming comes first because the parsers compare the length exactly; a line end left on
    // would fail every record.
    length = ContentLength(line, length);
    if (length > KavriFirmwareFile::kMaxLineLength || std::memchr(line, '\0', size_t(length)) != nullptr)
        return false;
    if (length > 0 && line[0] == 'S')
        return ParseSRecord(line, length, record, data);
    if (length > 0 && line[0] == ':')
        return ParseHexRecord(line, length, record, data);
    return false;
}

// A ".cyacd" row: ":", array id, row number, data length, data, checksum; like a HEX record, all its
// bytes sum to 0 in 8 bits.
bool ParseCypressLine(const char* line, int length, int& arrayId, int& row, int& count, unsigned char* data)
{
    length = ContentLength(line, length);
    uint32_t id = 0;
    uint32_t number = 0;
    uint32_t size = 0;
    // The size is held to one row before the buffer is filled: its four digits can ask for 65535
    // bytes, while `bytes` has room for 288 + 6.
    if (length < 13 || line[0] != ':' || !HexNumber(line + 1, 2, id) || !HexNumber(line + 3, 4, number) ||
        !HexNumber(line + 7, 4, size) || size > uint32_t(KavriFirmwareFile::kCypressRowSize) ||
        length != 13 + 2 * int(size))
        return false;
    unsigned char bytes[KavriFirmwareFile::kCypressRowSize + 6] = {};
    if (!HexBytes(line + 1, bytes, int(size) + 6) || ByteSum(bytes, int(size) + 6) != 0)
        return false;
    arrayId = int(id);
    row = int(number);
    count = int(size);
    std::memcpy(data, bytes + 5, size_t(size));
    return true;
}

// The decimal number at the front of `text` after blanks, as atoi reads it but without a sign and held
// to 16 bits.
uint32_t LeadingNumber(const QByteArray& text)
{
    int i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    uint32_t value = 0;
    // Capping at every digit keeps the product within 32 bits however long the number is, and a
    // capped value stays capped: 70000 gives 65535.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<uint32_t>(value * 10 + uint32_t(text[i] - '0'), kMaxVersionPart);
    return value;
}

// The next line of `bytes` from `pos`, its line feed included.
QByteArray NextLine(const QByteArray& bytes, int& pos)
{
    // A last line without a line feed runs to the end of the text. `pos` moves forward on each
    // call as long as it starts below the size, which is what ends the callers' loops.
    const int end = bytes.indexOf('\n', pos);
    const int next = end < 0 ? bytes.size() : end + 1;
    const QByteArray line = bytes.mid(pos, next - pos);
    pos = next;
    return line;
}

bool IsBlankLine(const QByteArray& line)
{
    return std::all_of(line.begin(), line.end(), IsBlank);
}

// Only grows the buffer: bytes already there stay as they are, and `fill` goes into the new tail
// alone.
void Reserve(QByteArray& data, int size, int fill)
{
    if (data.size() < size)
        data.append(QByteArray(size - data.size(), char(fill)));
}
} // namespace

bool ExtractHexData(const char* text, unsigned char* out, int count)
{
    return text != nullptr && out != nullptr && count >= 0 && HexBytes(text, out, count);
}

// The outputs are written only after the whole line has passed, and address, count and type may
// each be null. The address is the line's own; a HEX extended address from an earlier line is not
// added.
bool KavriFirmwareFile::ProcessLine(const char* line, unsigned long* address, unsigned long* count,
                                    unsigned long* type, unsigned char* data)
{
    if (line == nullptr || data == nullptr)
        return false;
    Record record;
    if (!ParseLine(line, int(std::strlen(line)), record, data))
        return false;
    if (address != nullptr)
        *address = record.address;
    if (count != nullptr)
        *count = unsigned(record.count);
    if (type != nullptr)
        *type = unsigned(record.type);
    return true;
}

bool KavriFirmwareFile::ProcessCypressLine(const char* line, int& arrayId, int& row, int& length,
                                           unsigned char* data)
{
    return line != nullptr && data != nullptr &&
           ParseCypressLine(line, int(std::strlen(line)), arrayId, row, length, data);
}

bool KavriFirmwareFile::Fail(Error error)
{
    mLastError = error;
    return false;
}

uint32_t KavriFirmwareFile::ExtractVersionFromVersionsFile(const QString& path)
{
    const int separator = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = separator < 0 ? QStringLiteral("./") : path.left(separator + 1);
    const QByteArray name = path.mid(separator + 1).toUtf8().toLower();
    QFile versions(folder + QLatin1String("versions.txt"));
    if (name.isEmpty() || !versions.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = versions.readAll();
    for (int pos = 0; pos < text.size();)
    {
        const QByteArray line = NextLine(text, pos);
        // The name must stand alone: "a.hex" is not named by a line for "a.hex2".
        if (line.size() <= name.size() || !IsBlank(line[name.size()]) ||
            line.left(name.size()).toLower() != name)
            continue;
        // Major and minor are whole numbers packed 16 bits each, not a decimal fraction: "2.13"
        // gives 0x0002000D and ranks above "2.5". The first line that names the file decides, even
        // if its version reads as 0.
        const QByteArray rest = line.mid(name.size()).trimmed();
        const int point = rest.indexOf('.');
        const uint32_t major = LeadingNumber(rest);
        const uint32_t minor = point < 0 ? 0 : LeadingNumber(rest.mid(point + 1));
        return major << 16 | minor;
    }
    return 0;
}

uint32_t KavriFirmwareFile::ExtractVersionFromFile(const QString& path, bool* hasHeader)
{
    if (hasHeader != nullptr)
        *hasHeader = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        mLastError = CannotOpen;
        return 0;
    }
    const QByteArray front = file.read(kHeaderProbeSize);
    // The tag alone makes a header. Digits that do not parse cost the version, but the readers
    // still skip the header.
    const bool header = front.startsWith(kHeaderTag);
    if (hasHeader != nullptr)
        *hasHeader = header;
    const uint32_t listed = ExtractVersionFromVersionsFile(path);
    // A nonzero entry in "versions.txt" wins over the header; the digits count only when the list
    // gives 0.
    if (listed != 0 || !header || front.size() < kHeaderTagSize + kHeaderDigits)
        return listed;
    const QByteArray digits = front.mid(kHeaderTagSize, kHeaderDigits);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // Two digits each for major and minor: "0213" gives 2 << 16 | 13, the same value as "2.13" in
    // the list.
    return LeadingNumber(digits.left(2)) << 16 | LeadingNumber(digits.mid(2));
}

bool KavriFirmwareFile::ReadDataFromRawBinaryFile(const QString& path)
{
    mLastError = NoError;
    mBaseAddress = 0;
    mBankMask = 0;
    bool header = false;
    mVersion = ExtractVersionFromFile(path, &header);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(CannotOpen);
    qint64 length = file.size();
    // The header is dropped only when data follows it; a file of 14 bytes or fewer is kept whole.
    if (length > kHeaderSize && header)
    {
        file.seek(kHeaderSize);
        length -= kHeaderSize;
    }
    mData = file.read(length);
    if (mData.size() < length)
        return Fail(ShortRead);
    return true;
}

bool KavriFirmwareFile::Place(uint64_t address, const unsigned char* data, int count, QByteArray& buffer,
                              Span span, int& high)
{
    // The end is taken in 64 bits, so a record near the top of the 32-bit address range does not
    // wrap round to a low address.
    const uint64_t end = address + uint64_t(count);
    if (count == 0 || end <= span.base || address >= span.base + span.size)
        return true;
    // With base 0x1000 and size 0x100, 16 bytes at 0x10F8 would end at 0x1108, past 0x1100, and
    // fail the load instead of being cut.
    if (address < span.base || end > span.base + span.size)
        return Fail(BadRecord);
    const int offset = int(address - span.base);
    std::memcpy(buffer.data() + offset, data, size_t(count));
    high = std::max(high, offset + count);
    return true;
}

bool KavriFirmwareFile::ReadRecords(const QString& path, QByteArray& buffer, Span span, int& high)
{
    high = 0;
    // This limit keeps the casts of the span size and of offsets within it inside an int.
    if (span.size > kMaxSpan)
        return Fail(BadRecord);
    bool header = false;
    mVersion = ExtractVersionFromFile(path, &header);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(CannotOpen);
    const QByteArray text = file.readAll();
    file.close();
    // Place copies without looking at the buffer's length, so the buffer must cover the whole span
    // before the first record.
    Reserve(buffer, int(span.size), 0);

    int pos = 0;
    if (header)
    {
        // Steps over the 12 header characters and a line end of one or two bytes, so the first
        // record starts at its own first character.
        pos = kHeaderProbeSize;
        pos += pos < text.size() && text[pos] == '\r' ? 2 : 1;
    }
    const bool cypress = path.right(5).compare(QLatin1String("cyacd"), Qt::CaseInsensitive) == 0;
    // The first line of a ".cyacd" file is not a row, so it is read past without being parsed.
    if (cypress && pos < text.size())
        NextLine(text, pos);
    // Cleared for each file, so that a bank file does not inherit an extended address from the one
    // before it.
    mStartAddress = 0;
    mExtendedAddress = 0;

    unsigned char data[std::max(kMaxRecordBytes, kCypressRowSize)] = {};
    while (pos < text.size())
    {
        const QByteArray line = NextLine(text, pos);
        if (cypress)
        {
            int arrayId = 0;
            int row = 0;
            int count = 0;
            if (!ParseCypressLine(line.constData(), line.size(), arrayId, row, count, data) ||
                count != kCypressRowSize)
                return Fail(BadRecord);
            // The row numbered base / 256 lands on the base, and the others lie 288 bytes apart.
            // With base 0x2000 the first row is 32, so array 0, row 33 goes to 8192 + 288 = 8480.
            // Rows before it can come out negative, hence the signed type.
            const int64_t firstRow = int64_t(span.base / kCypressRowsPerArray);
            const int64_t address =
                (int64_t(arrayId) * kCypressRowsPerArray + row - firstRow) * kCypressRowSize +
                int64_t(span.base);
            if (address < 0)
                continue;
            if (!Place(uint64_t(address), data, count, buffer, span, high))
                return false;
            continue;
        }
        // Blank lines carry nothing; the records after them still count.
        if (IsBlankLine(line))
            continue;
        Record record;
        if (!ParseLine(line.constData(), line.size(), record, data))
            return Fail(BadRecord);
        // Type numbers overlap between the formats (S1 carries data, HEX type 1 ends a file), so
        // the first character must be looked at before the type.
        if (line[0] == 'S')
        {
            if (record.type >= 1 && record.type <= 3 &&
                !Place(record.address, data, record.count, buffer, span, high))
                return false;
            continue;
        }
        switch (record.type)
        {
        case HexData:
            if (!Place(uint64_t(record.address) + mExtendedAddress, data, record.count, buffer, span, high))
                return false;
            break;
        case HexEndOfFile:
            // Reading goes on after an end record; only the extended address is dropped, so
            // records that follow start from 0 again.
            mExtendedAddress = 0;
            break;
        case HexExtendedSegment:
            // Segment and linear records set the same member, and the later one replaces the
            // earlier. Segment 0x1000 gives 0x10000; linear 0x0800 gives 0x08000000.
            if (record.count == 2)
                mExtendedAddress = (uint32_t(data[0]) << 8 | data[1]) << 4;
            break;
        case HexExtendedLinear:
            if (record.count == 2)
                mExtendedAddress = (uint32_t(data[0]) << 8 | data[1]) << 16;
            break;
        case HexStartLinear:
            if (record.count == 4)
                mStartAddress =
                    uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
            break;
        default:
            break;
        }
    }
    return true;
}

bool KavriFirmwareFile::ReadHexOrSRecFile(const QString& path, QByteArray& buffer, unsigned int base,
                                          unsigned int size)
{
    int high = 0;
    if (!ReadRecords(path, buffer, Span{base, size}, high))
        return false;
    // `high` never exceeds the span size, so this only cuts. A file with no record inside the span
    // leaves an empty buffer and still succeeds.
    buffer.resize(high);
    return true;
}

bool KavriFirmwareFile::ReadFirmwareFromFile(const QString& path, unsigned int base, unsigned int size,
                                             int fill)
{
    mLastError = NoError;
    mBankMask = 0;
    mBaseAddress = base;
    if (size > kMaxSpan)
        return Fail(BadRecord);
    mData = QByteArray(int(size) + kSpanSlack, char(fill));
    if (ReadHexOrSRecFile(path, mData, base, size))
    {
        mBankMask = kSingleFileBanks;
        return true;
    }
    // A file that opened but held a bad record ends the load here. When it could not be opened,
    // nothing was written yet and mData is still all `fill`.
    if (mLastError != CannotOpen)
        return false;
    return ReadBanks(path, fill);
}

bool KavriFirmwareFile::ReadBanks(const QString& path, int fill)
{
    // Every bank file is read over the same buffer: bytes one file leaves alone keep the last one's.
    QByteArray bank(kBankBufferSize, '\0');
    // Takes off a four-character extension such as ".hex"; the bank's own extension is added in
    // the loop.
    const QString stem = path.left(std::max(0, int(path.size()) - 4));
    bool first = true;
    bool firstBankFound = false;
    for (int k = kFirstBank; k <= kLastBank; ++k)
    {
        int high = 0;
        // ReadRecords is called directly because ReadHexOrSRecFile would cut the buffer after the
        // highest byte, and the copies below need the full 0x10000 bytes.
        if (!ReadRecords(stem + QStringLiteral(".h0%1").arg(k), bank, Span{0, kBankFileSpan}, high))
        {
            if (mLastError == CannotOpen)
                continue;
            return false;
        }
        if (first)
        {
            Reserve(mData, int(kSharedSize), fill);
            std::memcpy(mData.data(), bank.constData(), kSharedSize);
            first = false;
        }
        else if (std::memcmp(mData.constData(), bank.constData(), kSharedSize) != 0)
        {
            return Fail(BanksDisagree);
        }
        // Bank 3 goes to 0xC000, bank 4 to 0x10000, bank 6 to 0x18000. A missing bank between two
        // others keeps its place, filled with `fill`.
        const int at = int(kSharedSize + kBankSize * unsigned(k - kFirstBank));
        Reserve(mData, at + int(kBankSize), fill);
        mData.resize(at + int(kBankSize));
        std::memcpy(mData.data() + at, bank.constData() + kSharedSize, kBankSize);
        mBankMask |= 1u << k;
        firstBankFound = firstBankFound || k == kFirstBank;
    }
    if (!firstBankFound)
        return Fail(CannotOpen);
    // The shared 0xC000 bytes stand for banks 0 to 2, three times 0x4000. With files for banks 3
    // and 4 the mask becomes 0x1F.
    mBankMask |= (1u << kFirstBank) - 1;
    // A bank that was missing left CannotOpen behind, which must not outlive a successful load.
    mLastError = NoError;
    return true;
}
