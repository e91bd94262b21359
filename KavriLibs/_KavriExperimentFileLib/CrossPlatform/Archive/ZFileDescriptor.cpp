/*
 * Owns one descriptor, with -1 for none, and closes it on Reset and on destruction unless Release
 * has given it up.
 */
#include "ZFileDescriptor.h"

#include <cerrno>
#include <unistd.h>

ZFileDescriptor::~ZFileDescriptor()
{
    Reset(-1);
}

int ZFileDescriptor::Release()
{
    const int fd = mFd;
    mFd = -1;
    return fd;
}

void ZFileDescriptor::Reset(int fd)
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = fd;
}

bool ZFileDescriptor::WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write that takes nothing sets no error number, so EIO gives the caller one to
            // report.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}
