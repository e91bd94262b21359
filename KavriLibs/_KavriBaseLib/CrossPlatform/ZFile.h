#pragma once
#include <QByteArray>
#include <QFile>

// A file for the archive code, over a toolkit file. Open mode flags are QIODevice::OpenMode values.
class ZFile
{
public:
    ZFile() = default;
    virtual ~ZFile();
    ZFile(const ZFile&) = delete;
    ZFile& operator=(const ZFile&) = delete;

    // Closes an open file first. `throwOnError` is accepted for the archive interface; nothing throws.
    virtual bool Open(const char* path, unsigned int openFlags, bool throwOnError);
    virtual void Close();
    virtual void Flush();
    virtual unsigned long long GetPosition() const;
    // `from`: 0 the start, 2 the end, anything else the current position. Answers the new
    // position, or -1 when the seek fails.
    virtual long long Seek(long long offset, int from);
    virtual unsigned long long GetLength() const;
    virtual void SetLength(unsigned long long length);
    virtual void SeekToBegin() { Seek(0, 0); }
    virtual void SeekToEnd() { Seek(0, 2); }
    virtual QByteArray GetFilePath() const { return mFilePath; }
    virtual bool HasFilePath() const { return true; }
    // Answers the bytes read; 0 on a read error.
    virtual unsigned int Read(void* buffer, unsigned int size);
    // Answers whether every byte was written.
    virtual bool Write(const void* buffer, unsigned int size);
    virtual bool IsClosed() const { return !mFile.isOpen(); }

private:
    QFile mFile;
    QByteArray mFilePath;
};
