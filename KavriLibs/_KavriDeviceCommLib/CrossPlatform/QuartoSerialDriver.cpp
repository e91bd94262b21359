/*
 * Runs command blocks over a serial port that the owner supplies and keeps alive. Connect sets the
 * line before it sends the inquiry, SendQuartonRequest writes a block, then moves the data one way
 * or the other, and GetSampleData hands over bytes that have already arrived. Start and stop
 * commands passing through SendQuartonRequest set the sampling flag that GetSampleData reports.
 */
#include "QuartoSerialDriver.h"

#include "ISerialPort.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <climits>

bool QuartoSerialDriver::Connect()
{
    if (mPort == nullptr || !mPort->SetParams(kBaudRate, ISerialPort::NoParity, 8, 1))
        return false;
    QString vendor;
    QString product;
    QString revision;
    return Inquiry(vendor, product, revision);
}

bool QuartoSerialDriver::ReadWithin(void* buffer, int length, int* actual, int timeoutMs)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    QElapsedTimer elapsed;
    elapsed.start();
    int got = 0;
    for (;;)
    {
        // With a 100 ms limit and 130 ms gone, left is -30 and the port is asked with 0, so a late
        // round takes only what is waiting.
        const int left = timeoutMs - int(elapsed.elapsed());
        int count = 0;
        if (!mPort->ReadData(bytes + got, length - got, &count, left > 0 ? left : 0))
            return false;
        got += count > 0 ? count : 0;
        if (got >= length || elapsed.elapsed() >= timeoutMs)
            break;
        // Without the pause a port that returns at once with no bytes would keep this loop
        // spinning.
        if (count <= 0)
            QThread::msleep(1);
    }
    if (actual != nullptr)
        *actual = got;
    return true;
}

bool QuartoSerialDriver::SendQuartonRequest(const unsigned char* cdb, bool out, void* data, int length,
                                            int* actual, int timeoutMs)
{
    if (mPort == nullptr || cdb == nullptr)
        return false;
    const int command = cdb[0];
    if (command == kCommandFlushFirst && cdb[1] == kFlushFirstParameter)
        mPort->PurgeInput();

    // An inquiry goes out as this single byte instead of the full command block.
    const unsigned char inquiry = kInquiryByte;
    const bool isInquiry = command == kCommandInquiry;
    if (!mPort->WriteData(isInquiry ? &inquiry : cdb, isInquiry ? 1 : kCdbSize))
    {
        qDebug("Failed to write CDB 0x%02x\n", isInquiry ? int(inquiry) : command);
        return false;
    }
    mPort->FlushOutput();

    if (out && data != nullptr && length > 0)
    {
        if (!mPort->WriteData(data, length))
        {
            qDebug("Failed to write Quarton data: CDB=0x%02x\n", command);
            return false;
        }
        mPort->FlushOutput();
        // Data sent out is answered by one status byte, and only 0 counts as success; the log
        // shows -1 when none came.
        unsigned char status = 0;
        int got = 0;
        const bool read = ReadWithin(&status, 1, &got, timeoutMs);
        if (!read || got != 1 || status != 0)
        {
            qDebug("Failed to read Quarton cmd status: CDB=0x%02x, status=%d\n", command,
                   got == 1 ? int(status) : -1);
            return false;
        }
    }
    else if (!out && data != nullptr && length > 0)
    {
        // A timeout still succeeds here with fewer bytes, so the caller has to compare actual with
        // length.
        if (!ReadWithin(data, length, actual, timeoutMs))
        {
            qDebug("Failed to read Quarton data: CDB=0x%02x\n", command);
            return false;
        }
    }

    if (command == kCommandStop)
    {
        // Sample bytes left in the input would otherwise be read as the answer to the next
        // command.
        mSampling = false;
        mPort->PurgeInput();
    }
    else if (command == kCommandStart)
    {
        mSampling = true;
    }
    QThread::msleep(kSettleMs);
    return true;
}

bool QuartoSerialDriver::GetSampleData(void* buffer, long length, long* count)
{
    if (mPort == nullptr)
        return false;
    int got = 0;
    const bool ok = mPort->ReadData(buffer, int(std::min<long>(length, INT_MAX)), &got, 0);
    if (count != nullptr)
        *count = ok ? got : 0;
    // After a stop this is false even when count reports bytes, so count must be read separately.
    return ok && mSampling;
}
