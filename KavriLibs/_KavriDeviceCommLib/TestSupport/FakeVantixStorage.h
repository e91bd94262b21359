#pragma once
#include "FakeVantixDevice.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <map>

namespace KavriTest
{
// What the loggers keep: the data logger's numbered data-sheet and log files (requests 0x85 to 0x88)
// and the handheld logger's file system of backslash paths (request 0x90). Install() makes a device
// answer those requests from here. Not locked: the device calls it under its own lock.
class FakeVantixStorage
{
public:
    static constexpr int kDataSheetFileBase = 0x1000;
    static constexpr int kLogFileBase = 0x2000;

    void Install(FakeVantixDevice& device);

    // Data logger: one data-sheet file per ID (its first two bytes), log files in order.
    void SetSensorIDs(const QVector<int>& ids);
    void AddLogFile(const QByteArray& bytes);
    // Makes reads of that file fail from this byte on.
    void FailLogReadsFrom(int file, long offset);

    // Handheld logger: folders are known paths; files are created by the tests or by writes.
    void AddFolder(const QString& path);
    void SetFile(const QString& path, const QByteArray& bytes);
    bool HasFile(const QString& path) const { return mFiles.count(path) > 0; }
    QByteArray File(const QString& path) const;
    int OpenHandles() const { return int(mHandles.size()); }

    // The answers of the two stores; false leaves a command to the device. Public so that a test can
    // put them behind a hook of its own together with the device's other parts.
    bool Answer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply);

private:
    struct Handle
    {
        QString path;
        bool folder = false;
        long position = 0;
        int listed = 0;
        // A folder lists what it held when it was opened, so that entries can be deleted meanwhile.
        QVector<QString> entries;
    };
    bool LogAnswer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply);
    bool FileSystemAnswer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply);
    QVector<QString> FolderEntries(const QString& folder) const;

    std::map<int, QByteArray> mLogFiles;
    std::map<int, long> mLogPositions;
    std::map<int, long> mLogReadFailures;
    int mDataSheetCount = 0;
    int mLogCount = 0;
    QVector<QString> mFolders;
    std::map<QString, QByteArray> mFiles;
    std::map<int, Handle> mHandles;
    std::map<int, Handle> mPendingOpens;
    // Handles of directory entries, good for their information only.
    std::map<int, QString> mEntries;
    int mNextHandle = 0x100;
};
} // namespace KavriTest
