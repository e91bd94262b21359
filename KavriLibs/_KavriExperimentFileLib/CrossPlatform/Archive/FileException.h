#pragma once
#include <QString>

#include <cstring>
#include <exception>

// Raised when a document cannot be saved or opened; carries the system error number of the failure and,
// where the number's own text would not tell the user what went wrong or where, the cause in words.
class FileException : public std::exception
{
public:
    // The code of a file that is not a document or not a well-formed one (the BSD EFTYPE).
    static constexpr int kInappropriateFileType = 79;

    explicit FileException(int errorCode, const QString& cause = QString())
        : mErrorCode(errorCode), mCause(cause)
    {
    }

    int GetErrorCode() const { return mErrorCode; }
    // Empty when the system's text of the code says it all.
    QString GetCause() const { return mCause; }
    const char* what() const noexcept override { return "document file error"; }

    // The system's text of an error number.
    static QString SystemText(int errorCode) { return QString::fromLocal8Bit(std::strerror(errorCode)); }

private:
    int mErrorCode;
    QString mCause;
};
