#pragma once
#include <QByteArray>
#include <QString>

#include <functional>

// A file saved in another's place so that no failure or crash leaves a damaged file at the target: the
// bytes go to a temporary beside it, reach the disk, and only then are renamed over the target, a rename
// that lasts once the folder is on disk too. The path itself is replaced (a link there is not followed);
// a file saved over keeps its permissions, a new one gets the mode the umask leaves. The temporary goes
// on every failure and when the object goes uncommitted; those of killed saves of the same target go at
// the next save's Open.
class ZSaveFile
{
public:
    // The points of Commit at which the hook is called.
    enum class Step
    {
        BeforeSync,
        BeforeRename,
        AfterRename
    };
    // Lets a test stop a save at a step (kill its process, say).
    using StepHook = std::function<void(Step)>;

    explicit ZSaveFile(const QString& targetPath, StepHook hook = StepHook());
    ~ZSaveFile();
    ZSaveFile(const ZSaveFile&) = delete;
    ZSaveFile& operator=(const ZSaveFile&) = delete;

    // Creates the temporary. False, with the error, when it cannot be made or the target is a folder.
    bool Open();
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // Syncs the temporary, renames it over the target and syncs the folder. False, with the error, when a
    // step fails: before the rename the target is as it was and the temporary is gone; after it (the folder
    // could not be synced) the new file is in place but may not outlast a crash.
    bool Commit();
    // Drops the temporary; the target stays as it was.
    void Cancel();

    // The open temporary, for a writer that needs the descriptor; -1 when none is open.
    int GetHandle() const { return mFd; }
    // For a writer that writes the temporary by its name, replacing it as it goes (a ZIP library); after
    // it, Reopen takes up the file it left there.
    QString GetTemporaryPath() const { return mTemporaryPath; }
    bool Reopen();

    const QString& GetTargetPath() const { return mTargetPath; }
    // The system's error number of the first failure, 0 when none.
    int GetErrorCode() const { return mError; }
    QString GetErrorString() const;

    // Removes the temporaries beside `targetPath` that saves of it left and whose process is gone;
    // answers how many went.
    static int RemoveStaleTemporaries(const QString& targetPath);
    // Flushes a folder's entries (a rename in it) to disk; false, with errno, when it cannot.
    static bool SyncFolder(const QString& folder);

private:
    bool Fail(int code);
    void KeepTargetMode();
    void RunHook(Step step);

    QString mTargetPath;
    StepHook mHook;
    QString mTemporaryPath;
    int mFd = -1;
    int mError = 0;
    bool mCommitted = false;
};
