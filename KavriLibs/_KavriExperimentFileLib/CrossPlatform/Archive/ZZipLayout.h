#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>

// Where a ZIP file keeps its entries: the central directory read record by record, with each entry's
// local header. The reader uses it to refuse entries that share bytes; the writer to find the names it
// patches. Counts, offsets and lengths are checked against the file before they are followed.
class ZZipLayout
{
public:
    struct Entry
    {
        QByteArray name;
        quint64 centralOffset = 0;
        quint64 localOffset = 0;
        // Start of the stored bytes, after the local header.
        quint64 dataOffset = 0;
        quint64 compressedSize = 0;
        quint64 uncompressedSize = 0;
    };

    // Fills `length` bytes at `offset`; false when the file is shorter.
    using ReadAt = std::function<bool(quint64 offset, char* buffer, quint64 length)>;

    // Reads the layout of a file of `fileSize` bytes. False, with the problem, when it is malformed.
    bool Read(const ReadAt& readAt, quint64 fileSize, QString& problem);

    const QVector<Entry>& GetEntries() const { return mEntries; }

    // Two entries whose bytes (local header and stored data) overlap; false when none do.
    bool FindOverlap(int& first, int& second) const;

private:
    bool ReadEndOfDirectory(const ReadAt& readAt, quint64 fileSize, QString& problem);
    bool ReadCentralRecord(const ReadAt& readAt, quint64 offset, quint64 end, Entry& entry, quint64& next,
                           QString& problem);

    QVector<Entry> mEntries;
    quint64 mEntryCount = 0;
    quint64 mDirectoryOffset = 0;
    quint64 mDirectorySize = 0;
};
