/*
 * Finds the entries of a ZIP file through a caller-supplied read function and notes where their
 * stored bytes lie. Read first locates the end record, which gives the directory's place and entry
 * count, then walks the central records and checks each against its local header. Offsets from the
 * file are bounded by subtraction before use, since adding to an untrue 64-bit value could wrap.
 * FindOverlap then works on the entries that Read collected, so it needs a successful Read before
 * it.
 */
#include "ZZipLayout.h"

#include <algorithm>
#include <numeric>

namespace
{
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint64 kEndSize = 22;
constexpr quint64 kLocatorSize = 20;
constexpr quint64 kZip64EndSize = 56;
constexpr quint64 kCentralSize = 46;
constexpr quint64 kLocalSize = 30;
constexpr quint16 kZip64ExtraId = 0x0001;

quint16 U16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Put together low byte first, so the host's byte order and the pointer's alignment don't
    // matter: bytes 50 4b give 0x4b50.
    return quint16(b[0] | (b[1] << 8));
}

quint32 U32(const char* p)
{
    return quint32(U16(p)) | (quint32(U16(p + 2)) << 16);
}

quint64 U64(const char* p)
{
    return quint64(U32(p)) | (quint64(U32(p + 4)) << 32);
}
} // namespace

bool ZZipLayout::Read(const ReadAt& readAt, quint64 fileSize, QString& problem)
{
    mEntries.clear();
    if (!ReadEndOfDirectory(readAt, fileSize, problem))
        return false;
    // Every record takes at least its fixed part, so a larger count cannot be true.
    if (mEntryCount > mDirectorySize / kCentralSize)
    {
        problem = QStringLiteral("more entries than the central directory holds");
        return false;
    }
    mEntries.reserve(int(mEntryCount));
    quint64 offset = mDirectoryOffset;
    const quint64 end = mDirectoryOffset + mDirectorySize;
    for (quint64 i = 0; i < mEntryCount; ++i)
    {
        // The offset goes in by value and comes back through `next`, so a record begins where the
        // variable part of the one before it ended.
        Entry entry;
        if (!ReadCentralRecord(readAt, offset, end, entry, offset, problem))
            return false;
        char local[kLocalSize];
        if (entry.localOffset > mDirectoryOffset || mDirectoryOffset - entry.localOffset < kLocalSize ||
            !readAt(entry.localOffset, local, kLocalSize) || U32(local) != kLocalSignature)
        {
            problem = QStringLiteral("local header missing");
            return false;
        }
        // The name and extra lengths come from the local header, as its extra field may differ
        // from the central one: a header at 100 with lengths 8 and 0 puts the data at 138.
        entry.dataOffset = entry.localOffset + kLocalSize + U16(local + 26) + U16(local + 28);
        if (entry.dataOffset > mDirectoryOffset || mDirectoryOffset - entry.dataOffset < entry.compressedSize)
        {
            problem = QStringLiteral("stored data runs into the central directory");
            return false;
        }
        mEntries.append(entry);
    }
    return true;
}

bool ZZipLayout::ReadEndOfDirectory(const ReadAt& readAt, quint64 fileSize, QString& problem)
{
    problem = QStringLiteral("no end of central directory");
    if (fileSize < kEndSize)
        return false;
    // The record ends the file, followed only by its comment of at most 65535 bytes.
    const quint64 tailSize = std::min<quint64>(fileSize, kEndSize + 0xFFFF);
    QByteArray tail(int(tailSize), Qt::Uninitialized);
    if (!readAt(fileSize - tailSize, tail.data(), tailSize))
        return false;
    qint64 at = -1;
    // Searched from the back, so the last signature whose comment still fits in the tail wins. In
    // a file of exactly 22 bytes position 0 is the one candidate.
    for (qint64 i = qint64(tailSize - kEndSize); i >= 0; --i)
    {
        const char* p = tail.constData() + i;
        if (U32(p) == kEndSignature && quint64(i) + kEndSize + U16(p + 20) <= tailSize)
        {
            at = i;
            break;
        }
    }
    if (at < 0)
        return false;
    const char* end = tail.constData() + at;
    // Turns the tail index into a file offset: with 100000 bytes the tail starts at 34443, and a
    // record found at 65535 lies at 99978.
    const quint64 endOffset = fileSize - tailSize + quint64(at);
    if (U16(end + 4) != 0 || U16(end + 6) != 0)
    {
        problem = QStringLiteral("archive spans several disks");
        return false;
    }
    mEntryCount = U16(end + 10);
    mDirectorySize = U32(end + 12);
    mDirectoryOffset = U32(end + 16);

    // When a zip64 locator stands right before the end record, the 64-bit record it points to
    // replaces all three values just read, whether or not they were saturated.
    char locator[kLocatorSize];
    if (endOffset >= kLocatorSize && readAt(endOffset - kLocatorSize, locator, kLocatorSize) &&
        U32(locator) == kZip64LocatorSignature)
    {
        const quint64 zip64End = U64(locator + 8);
        char record[kZip64EndSize];
        if (zip64End > endOffset || endOffset - zip64End < kZip64EndSize ||
            !readAt(zip64End, record, kZip64EndSize) || U32(record) != kZip64EndSignature)
        {
            problem = QStringLiteral("zip64 end of central directory missing");
            return false;
        }
        mEntryCount = U64(record + 32);
        mDirectorySize = U64(record + 40);
        mDirectoryOffset = U64(record + 48);
    }
    if (mDirectoryOffset > endOffset || endOffset - mDirectoryOffset < mDirectorySize)
    {
        problem = QStringLiteral("central directory outside the file");
        return false;
    }
    problem.clear();
    return true;
}

bool ZZipLayout::ReadCentralRecord(const ReadAt& readAt, quint64 offset, quint64 end, Entry& entry,
                                   quint64& next, QString& problem)
{
    problem = QStringLiteral("central directory record damaged");
    char fixed[kCentralSize];
    if (offset > end || end - offset < kCentralSize || !readAt(offset, fixed, kCentralSize) ||
        U32(fixed) != kCentralSignature)
        return false;
    const quint64 nameLength = U16(fixed + 28);
    const quint64 extraLength = U16(fixed + 30);
    // The record's comment is not read, but its length counts, or `next` would land inside it.
    const quint64 variable = nameLength + extraLength + U16(fixed + 32);
    if (end - offset - kCentralSize < variable)
        return false;
    QByteArray rest(int(nameLength + extraLength), Qt::Uninitialized);
    if (!readAt(offset + kCentralSize, rest.data(), quint64(rest.size())))
        return false;
    entry.name = rest.left(int(nameLength));
    entry.centralOffset = offset;
    entry.compressedSize = U32(fixed + 20);
    entry.uncompressedSize = U32(fixed + 24);
    entry.localOffset = U32(fixed + 42);

    // The zip64 extra field holds, in this order, each value whose fixed field is saturated.
    quint64* const wide[] = {&entry.uncompressedSize, &entry.compressedSize, &entry.localOffset};
    // Noted before any value is overwritten. If the uncompressed size and the local offset are
    // saturated, the first 8 bytes go to the size and the next 8 to the offset; the compressed
    // size takes none.
    bool saturated[] = {entry.uncompressedSize == 0xFFFFFFFF, entry.compressedSize == 0xFFFFFFFF,
                        entry.localOffset == 0xFFFFFFFF};
    const char* extra = rest.constData() + nameLength;
    for (quint64 at = 0; at + 4 <= extraLength;)
    {
        const quint16 id = U16(extra + at);
        const quint64 size = U16(extra + at + 2);
        if (at + 4 + size > extraLength)
            return false;
        if (id == kZip64ExtraId)
        {
            quint64 field = at + 4;
            for (int k = 0; k < 3; ++k)
            {
                if (!saturated[k])
                    continue;
                if (field + 8 > at + 4 + size)
                    return false;
                *wide[k] = U64(extra + field);
                // Clearing the flag keeps a second zip64 field in the same record from replacing
                // the value.
                saturated[k] = false;
                field += 8;
            }
        }
        at += 4 + size;
    }
    next = offset + kCentralSize + variable;
    problem.clear();
    return true;
}

// Sorting by start makes neighbours enough: an entry that reaches into a later one also reaches
// into the next. An entry ending at 50 overlaps one starting at 40, while one starting at 50
// merely touches it. The results are indices into mEntries and stay untouched when false is
// returned.
bool ZZipLayout::FindOverlap(int& first, int& second) const
{
    QVector<int> order(mEntries.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [this](int a, int b) { return mEntries[a].localOffset < mEntries[b].localOffset; });
    for (int i = 1; i < order.size(); ++i)
    {
        const Entry& before = mEntries[order[i - 1]];
        if (before.dataOffset + before.compressedSize > mEntries[order[i]].localOffset)
        {
            first = order[i - 1];
            second = order[i];
            return true;
        }
    }
    return false;
}
