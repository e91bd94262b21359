#pragma once
#include <exception>

// Thrown through a progress report when the user has cancelled the progress dialog.
class ProgressCancelException : public std::exception
{
public:
    const char* what() const noexcept override { return "progress cancelled"; }
};
