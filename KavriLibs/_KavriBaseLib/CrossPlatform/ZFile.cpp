/*
 * Wraps a single QFile for byte-wise reading and writing. Open remembers the path and reuses the
 * same QFile, and the later calls work at its current position, turning failures into 0, -1 or
 * false.
 */
#include "ZFile.h"

ZFile::~ZFile() = default;

bool ZFile::Open(const char* path, unsigned int openFlags, bool throwOnError)
{
    Q_UNUSED(throwOnError);
    if (mFile.isOpen())
        mFile.close();
    mFilePath = QByteArray(path ? path : "");
    // The path is the file system's own bytes; decoding it as Latin-1 would miss non-ASCII names.
    mFile.setFileName(QFile::decodeName(mFilePath));
    return mFile.open(QIODevice::OpenMode(static_cast<int>(openFlags)));
}

void ZFile::Close()
{
    mFile.close();
}

void ZFile::Flush()
{
    mFile.flush();
}

unsigned long long ZFile::GetPosition() const
{
    return static_cast<unsigned long long>(mFile.pos());
}

long long ZFile::Seek(long long offset, int from)
{
    qint64 target;
    if (from == 0)
        target = offset;
    else if (from == 2)
        target = mFile.size() + offset;
    else
        target = mFile.pos() + offset;
    // In a 100-byte file, offset -10 from the end gives 90; offset -101 gives a negative target
    // and is refused with the position unchanged.
    if (target < 0 || !mFile.seek(target))
        return -1;
    return mFile.pos();
}

unsigned long long ZFile::GetLength() const
{
    return static_cast<unsigned long long>(mFile.size());
}

void ZFile::SetLength(unsigned long long length)
{
    mFile.resize(static_cast<qint64>(length));
}

unsigned int ZFile::Read(void* buffer, unsigned int size)
{
    const qint64 count = mFile.read(static_cast<char*>(buffer), size);
    return count < 0 ? 0u : static_cast<unsigned int>(count);
}

bool ZFile::Write(const void* buffer, unsigned int size)
{
    // A short write counts as a failure, though some of the bytes may already have been accepted.
    return mFile.write(static_cast<const char*>(buffer), size) == static_cast<qint64>(size);
}
