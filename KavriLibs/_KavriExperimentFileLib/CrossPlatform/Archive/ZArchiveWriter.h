#pragma once
#include "ZSaveFile.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <limits>

// Writes a ZIP archive so that no failure or crash leaves a damaged file at the target: it takes the
// target's place through a save file, which also clears the temporaries of killed saves of that target.
// Entries are deflated at the usual level 6; files of fewer than 5 bytes are stored. An entry name may
// occur more than once.
class ZArchiveWriter
{
public:
    // Called while the archive is written, once for every entry finished: written of total.
    using Progress = std::function<void(int written, int total)>;

    // `hook` is handed to the save file that replaces the target.
    explicit ZArchiveWriter(const QString& targetPath, ZSaveFile::StepHook hook = ZSaveFile::StepHook());
    ~ZArchiveWriter();
    ZArchiveWriter(const ZArchiveWriter&) = delete;
    ZArchiveWriter& operator=(const ZArchiveWriter&) = delete;

    // A regular file, read when the archive is written; `store` keeps it uncompressed whatever its size, and
    // of a longer file only the first `maxBytes` are written. Raises FileException, naming the entry in its
    // cause, when it is missing, unreadable or no regular file (a link is not followed).
    void AddFile(const QString& sourcePath, const QString& entryName, bool store = false,
                 quint64 maxBytes = std::numeric_limits<quint64>::max());
    void AddData(const QByteArray& data, const QString& entryName);
    int GetEntryCount() const { return mEntries.size(); }
    // Holds the archive to the document limits that the reader enforces: Commit refuses one beyond them
    // before anything is written, and stores an entry rather than deflate it where deflating would make
    // more of it than the reader lets an entry inflate to.
    void KeepDocumentLimits() { mDocumentLimits = true; }

    // Writes the archive and puts it in the target's place. Raises FileException with the system error
    // number of a failure, or with the refusal of a document limit it would break, or passes on what
    // `progress` raised; the target is then as it was and the temporary file is gone.
    void Commit(const Progress& progress = Progress());

private:
    struct Entry
    {
        QString sourcePath;
        QByteArray data;
        QString name;
        quint64 size = 0;
        bool store = false;
        // Only the file's first `size` bytes are written.
        bool cut = false;
    };

    struct CommitState;

    // Raises the refusal of the first document limit the entries break.
    void CheckDocumentLimits() const;
    // Writes every entry to `path`; answers the names to write over placeholders once it is complete.
    QVector<QPair<int, QByteArray>> WriteEntries(const QByteArray& path, CommitState& state);
    // Marks for storing what the archive at `path` deflated further than the reader lets it inflate, the
    // entries one by one and then together; false when nothing needs it.
    bool StoreWhatInflatesTooFar(const QByteArray& path);

    QString mTargetPath;
    ZSaveFile::StepHook mHook;
    QVector<Entry> mEntries;
    bool mDocumentLimits = false;
};
