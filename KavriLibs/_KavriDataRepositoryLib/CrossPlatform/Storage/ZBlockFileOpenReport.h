#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// Collects, while it lives, the block files that storages opened from a document on this thread named
// but could not take up (a file another storage holds, one that cannot be mapped, a name outside the
// data folder): their columns open empty, and the document tells the user which files it left out.
// Reports nest; a storage notes its file in the innermost one.
class ZBlockFileOpenReport
{
public:
    ZBlockFileOpenReport();
    ~ZBlockFileOpenReport();
    ZBlockFileOpenReport(const ZBlockFileOpenReport&) = delete;
    ZBlockFileOpenReport& operator=(const ZBlockFileOpenReport&) = delete;

    // The names as the document gave them, each once, in the order the storages met them.
    QStringList GetRefusedFiles() const { return mRefused; }

    // Notes the name in the report that lives on this thread; nothing when none does.
    static void NoteRefused(const QString& fileName);

private:
    QStringList mRefused;
    QSet<QString> mNoted;
    ZBlockFileOpenReport* mOuter;
};
