#pragma once
#include "ZDocumentLimits.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

// Raised when a document cannot be saved or opened; carries the system error number of the failure and,
// where the number's own text would not tell the user what went wrong or where, the cause in words.
class FileException : public std::exception
{
public:
    // The code of a file that is not a document or not a well-formed one (the BSD EFTYPE).
    static constexpr int kInappropriateFileType = 79;

    // What a volume lacks for the files to be written on it: the folder they go to, the whole megabytes
    // they need (rounded up) and those free (rounded down). Where it is shown, it is told in the user's
    // language.
    struct Room
    {
        QString folder;
        quint64 neededMegabytes = 0;
        quint64 freeMegabytes = 0;
    };

    // A document archive beyond a limit of the document table, or breaking one of its rules: the rule, the
    // entry (empty for the archive as a whole) and the figures the rule compares. Where it is shown, it
    // is told in the user's language.
    struct Refusal
    {
        ZDocumentLimits::Rule rule = ZDocumentLimits::Rule::Damaged;
        QString entry;
        quint64 size = 0;
        quint64 stored = 0;
        quint64 limit = 0;
        // The entry whose stored bytes it shares.
        QString other;
    };

    explicit FileException(int errorCode, const QString& cause = QString())
        : mErrorCode(errorCode), mCause(cause)
    {
    }
    // ENOSPC, with the room that was missing.
    explicit FileException(const Room& room) : mErrorCode(ENOSPC), mRoom(room) {}
    // kInappropriateFileType, with the limit or rule that was broken.
    explicit FileException(const Refusal& refusal) : mErrorCode(kInappropriateFileType), mRefusal(refusal) {}

    int GetErrorCode() const { return mErrorCode; }
    // Empty when the system's text of the code says it all, or when the room or the refusal says it.
    QString GetCause() const { return mCause; }
    // Null unless the volume lacked room.
    const Room* GetRoom() const { return mRoom ? &*mRoom : nullptr; }
    // Null unless a document broke a limit or rule of the table.
    const Refusal* GetRefusal() const { return mRefusal ? &*mRefusal : nullptr; }
    const char* what() const noexcept override { return "document file error"; }

    // The system's text of an error number.
    static QString SystemText(int errorCode) { return QString::fromLocal8Bit(std::strerror(errorCode)); }

private:
    int mErrorCode;
    QString mCause;
    std::optional<Room> mRoom;
    std::optional<Refusal> mRefusal;
};
