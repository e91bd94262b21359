#pragma once
#include "FileException.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <memory>

struct zip;

// Reads a ZIP archive from outside. Opening checks every entry against the document limits before
// anything is read: names stay inside the folder they are extracted to, links and other special files are
// refused, the count and the declared sizes keep within what this system writes, no entry inflates far
// beyond what it stores, and no two entries share stored bytes. Extraction first makes sure that what the
// entries declare fits on the volume, holds each entry to its declared size and never follows a link. A
// refusal logs the entry and the rule, and raises FileException with code 79 and the rule, the entry and
// the figures as its refusal; a system failure raises it with the system error number (ENOSPC, with the
// folder and the sizes as its room, when the entries would not fit).
class ZArchiveReader
{
public:
    // Left free on the volume after a whole archive is extracted, so that the program can go on writing
    // there: a tenth of what it unpacks, and no less than this.
    static constexpr quint64 kMinimumFreeSpaceMargin = Q_UINT64_C(4) << 20;
    static constexpr quint64 kFreeSpaceMarginDivisor = 10;
    static quint64 FreeSpaceMargin(quint64 bytes);

    // The bytes this user may still write on the volume that holds `folder`; false, with errno set, when
    // that cannot be told.
    using FreeSpaceQuery = std::function<bool(const QString& folder, quint64& available)>;

    // An empty query asks the system.
    explicit ZArchiveReader(FreeSpaceQuery freeSpace = FreeSpaceQuery());
    ~ZArchiveReader();
    ZArchiveReader(const ZArchiveReader&) = delete;
    ZArchiveReader& operator=(const ZArchiveReader&) = delete;

    // A file, or an archive among the built-in resources (a path that starts with ":").
    void Open(const QString& path);
    void OpenData(const QByteArray& bytes);
    void Close();

    int GetEntryCount() const { return mEntries.size(); }
    QString GetEntryName(int index) const;
    // The first entry of that name; -1 when there is none.
    int FindEntry(const QString& name) const;
    quint64 GetEntrySize(int index) const;

    // The whole content of a file entry; refused when it declares more than `maxSize` bytes.
    QByteArray ReadEntry(int index, quint64 maxSize = Q_UINT64_C(64) << 20);

    // Raises ENOSPC unless every entry, and `margin` bytes besides, fit on the volume that holds `folder`.
    void RequireRoom(const QString& folder, quint64 margin) const;
    // Writes the entry below `folder` at the path its name gives, making the folders on the way; a file
    // that is there is replaced. The caller has made sure of the room (RequireRoom).
    void ExtractEntry(int index, const QString& folder);
    // Every entry in order; `afterEach` runs after each one and may raise to stop. Nothing is written
    // unless the entries together leave the margin free on the volume.
    void ExtractAll(const QString& folder, const std::function<void()>& afterEach = std::function<void()>());

private:
    struct Entry
    {
        QString name;
        quint64 size = 0;
        quint64 stored = 0;
        bool folder = false;
    };
    struct Source;

    void OpenArchive(std::unique_ptr<Source> source);
    void CheckEntries();
    void CheckLayout();
    void CheckTotalInflation() const;
    // Logs `rule` in words and raises the refusal.
    [[noreturn]] void Refuse(const FileException::Refusal& refusal, const QString& rule) const;
    quint64 TotalSize() const;
    void Extract(int index, const QString& folder);
    // Streams the entry's bytes to `sink`, which answers false to stop with its own error.
    void ReadInto(int index, const std::function<bool(const char*, qint64)>& sink);

    const FreeSpaceQuery mFreeSpace;
    std::unique_ptr<Source> mSource;
    zip* mArchive = nullptr;
    QVector<Entry> mEntries;
};
