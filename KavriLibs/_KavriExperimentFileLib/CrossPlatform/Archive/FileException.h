#pragma once
#include <exception>

// Raised when a document cannot be saved or opened; carries the system error number of the failure.
class FileException : public std::exception
{
public:
    // The code of a file that is not a document or not a well-formed one (the BSD EFTYPE).
    static constexpr int kInappropriateFileType = 79;

    explicit FileException(int errorCode) : mErrorCode(errorCode) {}

    int GetErrorCode() const { return mErrorCode; }
    const char* what() const noexcept override { return "document file error"; }

private:
    int mErrorCode;
};
