#pragma once
#include <QtGlobal>

// An open file descriptor, closed when it goes; the archive code works on descriptors so that it can
// refuse links and flush to disk.
class ZFileDescriptor
{
public:
    explicit ZFileDescriptor(int fd) : mFd(fd) {}
    ~ZFileDescriptor();
    ZFileDescriptor(const ZFileDescriptor&) = delete;
    ZFileDescriptor& operator=(const ZFileDescriptor&) = delete;

    int Get() const { return mFd; }
    bool IsOpen() const { return mFd >= 0; }
    // Hands the descriptor over; nothing is closed any more.
    int Release();
    void Reset(int fd);

    // Writes every byte, going on after interruptions; false, with errno set, when writing fails.
    static bool WriteAll(int fd, const char* data, qint64 size);

private:
    int mFd;
};
