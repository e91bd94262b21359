/*
 * Answers a device's log and file requests from maps in memory, which tests fill beforehand and
 * inspect afterwards. Answer() sends request 0x90 to the file system and the rest to the log
 * store; a result of false leaves the command to the device, while a failed command still returns
 * true with a failure reply. Log reads continue from a position kept per file. Opening a path
 * takes two commands: the first parks a Handle under the command's index, the second gives it a
 * number that later reads, writes, listings and closes carry as their index.
 */
#include "FakeVantixStorage.h"

#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"

namespace KavriTest
{
namespace
{
constexpr int kLogCountsRequest = 0x85;
constexpr int kLogSizeRequest = 0x86;
constexpr int kLogPositionRequest = 0x87;
constexpr int kLogReadRequest = 0x88;
constexpr int kFileSystemRequest = 0x90;
// Operations of request 0x90, carried in the command's value.
constexpr int kOpen = 1;
constexpr int kClose = 2;
constexpr int kRead = 4;
constexpr int kWrite = 5;
constexpr int kInfo = 9;
constexpr int kNextInDir = 10;
constexpr int kOpened = 14;
constexpr int kDelete = 15;
constexpr int kInfoFirst = 18;
constexpr int kInfoSecond = 19;
// The path of an open command starts right behind a header of this size; the create flag is a
// 32-bit word inside that header.
constexpr int kOpenHeaderSize = 28;
constexpr int kCreateOffset = 16;
constexpr int kInfoSize = 540;

// Takes low byte first and stops at a zero unit or when fewer than two bytes are left, so the
// terminator is optional: 41 00 42 00 00 00 gives "AB".
QString Utf16Path(const QByteArray& bytes, int from)
{
    QString path;
    for (int at = from; at + 1 < bytes.size(); at += 2)
    {
        // Without the uint8_t casts a signed char such as 0xE9 would be sign-extended and spoil
        // the upper byte of the unit.
        const char16_t unit = char16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
        if (unit == 0)
            break;
        path.append(QChar(unit));
    }
    return path;
}

// Returns true because the command has been dealt with; the failure travels in the reply.
bool Fail(FakeVantixDevice::Reply& reply)
{
    reply = FakeVantixDevice::Reply::Failure();
    return true;
}

QString LeafName(const QString& path)
{
    // Without a backslash lastIndexOf() gives -1, so the whole path is the name.
    return path.mid(path.lastIndexOf('\\') + 1);
}
} // namespace

void FakeVantixStorage::Install(FakeVantixDevice& device)
{
    // The hook holds a plain pointer to this object, which must therefore outlive the device's use
    // of the hook.
    device.SetAnswerHook([this](const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply)
                         { return Answer(command, reply); });
}

void FakeVantixStorage::SetSensorIDs(const QVector<int>& ids)
{
    mDataSheetCount = ids.size();
    // Files are numbered from 1: IDs {5, 7} become files 0x1001 and 0x1002, each holding the ID
    // and a zero word.
    for (int n = 1; n <= ids.size(); ++n)
        mLogFiles[kDataSheetFileBase | n] = LittleEndianWriter().U16(ids[n - 1]).U16(0).Get();
}

void FakeVantixStorage::AddLogFile(const QByteArray& bytes)
{
    // Incremented before use, so the first log is 0x2001.
    mLogFiles[kLogFileBase | ++mLogCount] = bytes;
}

void FakeVantixStorage::FailLogReadsFrom(int file, long offset)
{
    mLogReadFailures[file] = offset;
}

void FakeVantixStorage::AddFolder(const QString& path)
{
    mFolders.append(path);
}

void FakeVantixStorage::SetFile(const QString& path, const QByteArray& bytes)
{
    mFiles[path] = bytes;
}

QByteArray FakeVantixStorage::File(const QString& path) const
{
    // A missing file and an empty one both give an empty array; HasFile() tells them apart.
    const auto found = mFiles.find(path);
    return found == mFiles.end() ? QByteArray() : found->second;
}

bool FakeVantixStorage::Answer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply)
{
    if (command.request == kFileSystemRequest)
        return FileSystemAnswer(command, reply);
    return LogAnswer(command, reply);
}

bool FakeVantixStorage::LogAnswer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply)
{
    const int file = command.value;
    const bool known = mLogFiles.count(file) > 0;
    switch (command.request)
    {
    case kLogCountsRequest:
        reply = FakeVantixDevice::Reply::Data(LittleEndianWriter().U16(mDataSheetCount).U16(mLogCount).Get());
        return true;
    case kLogSizeRequest:
        reply = known ? FakeVantixDevice::Reply::Data(
                            LittleEndianWriter().U32(uint32_t(mLogFiles[file].size())).Get())
                      : FakeVantixDevice::Reply::Failure();
        return true;
    case kLogPositionRequest:
    {
        // The position is one 32-bit word, so shorter data is refused before it is read.
        if (!known || command.data.size() < 4)
            return Fail(reply);
        LittleEndianReader position(command.data);
        mLogPositions[file] = long(position.U32());
        reply = FakeVantixDevice::Reply();
        return true;
    }
    case kLogReadRequest:
    {
        // A file that was never positioned gets 0 here and is read from its start.
        const long at = mLogPositions[file];
        const auto failure = mLogReadFailures.find(file);
        // The requested length counts, not what the file still holds: with a failure offset of
        // 100, 64 bytes at 0 succeed, but 64 at 64 fail because 128 exceeds 100. The position
        // stays put on failure.
        if (!known || (failure != mLogReadFailures.end() && at + command.length > failure->second))
            return Fail(reply);
        // Reads past the end are cut short and still succeed: 256-byte reads of a 300-byte file
        // give 256, 44 and then no bytes.
        reply = FakeVantixDevice::Reply::Data(mLogFiles[file].mid(int(at), command.length));
        mLogPositions[file] = at + reply.data.size();
        return true;
    }
    default:
        return false;
    }
}

QVector<QString> FakeVantixStorage::FolderEntries(const QString& folder) const
{
    QVector<QString> entries;
    // The closing backslash keeps "\LOGS" out of the listing of "\LOG"; a further backslash in the
    // remainder marks something deeper than a direct child.
    const QString prefix = folder.endsWith('\\') ? folder : folder + '\\';
    for (const auto& file : mFiles)
        if (file.first.startsWith(prefix) && !file.first.mid(prefix.size()).contains('\\'))
            entries.append(file.first);
    // A folder such as "\" equals its own prefix and would list itself without the first test.
    for (const QString& sub : mFolders)
        if (sub != folder && sub.startsWith(prefix) && !sub.mid(prefix.size()).contains('\\'))
            entries.append(sub);
    return entries;
}

bool FakeVantixStorage::FileSystemAnswer(const FakeVantixDevice::Command& command,
                                         FakeVantixDevice::Reply& reply)
{
    reply = FakeVantixDevice::Reply();
    // Looked up once for the operations that name a handle; kOpen and kOpened use the index as the
    // key of the parked open instead.
    const auto handle = mHandles.find(command.index);
    switch (command.value)
    {
    case kOpen:
    {
        if (command.data.size() < kOpenHeaderSize)
            return Fail(reply);
        LittleEndianReader header(command.data);
        header.Skip(kCreateOffset);
        const bool create = header.U32() != 0;
        Handle opened;
        opened.path = Utf16Path(command.data, kOpenHeaderSize);
        opened.folder = mFolders.contains(opened.path);
        if (opened.folder)
            opened.entries = FolderEntries(opened.path);
        if (!opened.folder && mFiles.count(opened.path) == 0)
        {
            // The open itself succeeds, but with nothing parked the kOpened that follows fails. An
            // existing file keeps its content even when the create flag is set.
            if (!create)
                return true; // no handle follows
            mFiles[opened.path] = QByteArray();
        }
        mPendingOpens[command.index] = opened;
        return true;
    }
    case kOpened:
    {
        const auto pending = mPendingOpens.find(command.index);
        if (pending == mPendingOpens.end())
            return Fail(reply);
        // Open handles and directory entries draw from the same counter, so a number found in
        // mEntries is never also in mHandles.
        const int assigned = mNextHandle++;
        mHandles[assigned] = pending->second;
        mPendingOpens.erase(pending);
        reply.data = LittleEndianWriter().U16(assigned).Get();
        return true;
    }
    case kClose:
        if (handle == mHandles.end())
            reply = FakeVantixDevice::Reply::Failure();
        else
            mHandles.erase(handle);
        return true;
    case kRead:
    {
        if (handle == mHandles.end() || handle->second.folder)
            return Fail(reply);
        // Only the bytes delivered move the position, so a read at the end succeeds with no data.
        reply.data = mFiles[handle->second.path].mid(int(handle->second.position), command.length);
        handle->second.position += reply.data.size();
        return true;
    }
    case kWrite:
        if (handle == mHandles.end() || handle->second.folder)
            return Fail(reply);
        // Data goes to the end of the file and leaves the handle's read position alone.
        mFiles[handle->second.path].append(command.data);
        return true;
    case kNextInDir:
    {
        if (handle == mHandles.end() || !handle->second.folder)
            return Fail(reply);
        const QVector<QString>& entries = handle->second.entries;
        // A failure marks the end of the list, and an empty folder gives it at once.
        if (handle->second.listed >= entries.size())
            return Fail(reply);
        Handle entry;
        entry.path = entries[handle->second.listed++];
        entry.folder = mFolders.contains(entry.path);
        const int assigned = mNextHandle++;
        mEntries[assigned] = entry.path;
        reply.data = LittleEndianWriter().U16(assigned).Get();
        return true;
    }
    case kInfo:
    case kInfoFirst:
    case kInfoSecond:
    {
        // Information can be asked of a listed entry or of an open handle.
        const auto entry = mEntries.find(command.index);
        QString path;
        if (entry != mEntries.end())
            path = entry->second;
        else if (handle != mHandles.end())
            path = handle->second.path;
        else
            return Fail(reply);
        LittleEndianWriter info;
        // The record is the 32-bit size, the name in UTF-16 and zeros up to 540 bytes: "A.TXT"
        // takes 4 + 10 bytes and 526 zeros. A path known only as a folder reports size 0.
        info.U32(uint32_t(File(path).size()));
        for (const QChar c : LeafName(path))
            info.U16(c.unicode());
        QByteArray bytes = info.Get();
        bytes.append(QByteArray(kInfoSize - bytes.size(), '\0'));
        reply.data = bytes;
        return true;
    }
    case kDelete:
    {
        // The path starts at byte 0 here, with no header before it. Only files are searched, so a
        // folder's path fails.
        const QString path = Utf16Path(command.data, 0);
        if (mFiles.erase(path) == 0)
            reply = FakeVantixDevice::Reply::Failure();
        return true;
    }
    default:
        return false;
    }
}
} // namespace KavriTest
