/*
 * Plays the device end of the control transfers: the constructor routes each one to Answer(),
 * which records what the host writes and answers reads from what the test has set. A firmware
 * update runs through several requests: an allocation gives the address, memory writes fill
 * mMemory, the copy request checks the sum and fills mEeprom, and version reads then fail until
 * the write time has passed on the clock. The setters, the getters and Answer() share mMutex, so a
 * test may change or inspect the state while another thread talks to the device.
 */
#include "FakeVelkaDevice.h"

#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "ManualClock.h"
#include "VelkaDriver.h"

#include <QMutexLocker>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace KavriTest
{
namespace
{
// In USB, bit 7 of the request type marks a transfer from device to host.
constexpr int kDirectionIn = 0x80;
// Four 32-bit words: source, destination, length and checksum.
constexpr int kCopyBlockSize = 16;

// The complement of the sum of the little-endian 32-bit words.
uint32_t WordChecksum(const QByteArray& bytes)
{
    // The sum wraps at 32 bits, and one to three bytes left at the end do not count. The words 1
    // and 2 add up to 3 and give 0xFFFFFFFC; no words give 0xFFFFFFFF.
    LittleEndianReader words(bytes);
    uint32_t sum = 0;
    while (words.Remaining() >= 4)
        sum += words.U32();
    return ~sum;
}
} // namespace

FakeVelkaDevice::FakeVelkaDevice() : OpenedFakeUsbDevice(kProductID)
{
    // Reads wait for the stream as a device does; the stop request ends it with an empty packet.
    Device().SetBulkInWaitMs(kStreamWaitMs);
    // The script captures this object by pointer and runs Answer(), which takes the mutex itself.
    Device().SetControlScript([this](const FakeUsbDevice::Control& request, unsigned char* buffer)
                              { return Answer(request, buffer); });
}

void FakeVelkaDevice::QueueSensorIDs(std::initializer_list<int> answers)
{
    QMutexLocker lock(&mMutex);
    // Appends, so answers of several calls are used up in the order they were queued.
    mSensorIDs.insert(mSensorIDs.end(), answers.begin(), answers.end());
}

void FakeVelkaDevice::SetFlashCalAnswer(const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mFlashCal = bytes;
}

void FakeVelkaDevice::SetAnalogCalAnswer(const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mAnalogCal = bytes;
}

void FakeVelkaDevice::SetDetectedChannels(uint32_t channels)
{
    QMutexLocker lock(&mMutex);
    mDetectedChannels = channels;
}

void FakeVelkaDevice::SetOvercurrent(uint32_t word)
{
    QMutexLocker lock(&mMutex);
    mOvercurrent = word;
}

void FakeVelkaDevice::SetFirmwareVersion(const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mVersion = bytes;
}

void FakeVelkaDevice::SetDataSheet(int port, const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    // Once set, even to an empty array, this takes precedence over the queued sensor IDs, and
    // reads of the port no longer count in SensorIDReads().
    mDataSheets[port] = bytes;
}

void FakeVelkaDevice::SetFailedSensorWriteLength(int length)
{
    QMutexLocker lock(&mMutex);
    mFailedSensorWriteLength = length;
}

void FakeVelkaDevice::SetOneSample(int channel, const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mOneSamples[channel] = bytes;
}

void FakeVelkaDevice::QueueSensorRead(int port, const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mSensorReads[port].push_back(bytes);
}

void FakeVelkaDevice::SetClock(ManualClock* clock)
{
    QMutexLocker lock(&mMutex);
    mClock = clock;
}

void FakeVelkaDevice::SetEepromWriteTime(int ms)
{
    QMutexLocker lock(&mMutex);
    // Read when a copy is accepted, so a change does not move the end of a write already under
    // way.
    mEepromWriteMs = ms;
}

void FakeVelkaDevice::SetAllocAddress(uint32_t address)
{
    QMutexLocker lock(&mMutex);
    mAllocAddress = address;
}

void FakeVelkaDevice::FailMemoryWrites(int count)
{
    QMutexLocker lock(&mMutex);
    mMemoryWriteFailures = count;
}

void FakeVelkaDevice::RefuseCopies(bool refuse)
{
    QMutexLocker lock(&mMutex);
    mRefuseCopies = refuse;
}

QByteArray FakeVelkaDevice::Eeprom() const
{
    QMutexLocker lock(&mMutex);
    // Stays empty until a copy is accepted; a refused copy leaves the earlier image in place.
    return mEeprom;
}

QByteArray FakeVelkaDevice::Memory(uint32_t address, int length) const
{
    QMutexLocker lock(&mMutex);
    return mMemory.Read(address, length);
}

int FakeVelkaDevice::FpgaReloads() const
{
    QMutexLocker lock(&mMutex);
    return mFpgaReloads;
}

std::map<FakeVelkaDevice::ParamKey, uint32_t> FakeVelkaDevice::Params() const
{
    QMutexLocker lock(&mMutex);
    return mParams;
}

int FakeVelkaDevice::SensorIDReads() const
{
    QMutexLocker lock(&mMutex);
    return mSensorIDReads;
}

QByteArray FakeVelkaDevice::FlashCalRecord(uint32_t marker, uint32_t size, double mux0, double mux1,
                                           double vout, double iout)
{
    LittleEndianWriter record;
    // The record is 48 bytes: marker, size, eight zeros and four doubles.
    record.U32(marker).U32(size).Bytes(QByteArray(8, '\0'));
    for (double value : {mux0, mux1, vout, iout})
    {
        // Each double goes out as its raw bits, low word first: 1.0 is written as the words 0 and
        // 0x3FF00000.
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        record.U32(uint32_t(bits)).U32(uint32_t(bits >> 32));
    }
    return record.Get();
}

int FakeVelkaDevice::Copy(const QByteArray& bytes, int length, unsigned char* buffer)
{
    // The result is the transfer's byte count: an answer shorter than the request makes a short
    // transfer, a longer one is cut so that the buffer cannot overflow.
    const int count = std::min(length, int(bytes.size()));
    if (count > 0)
        std::memcpy(buffer, bytes.constData(), size_t(count));
    return count;
}

int FakeVelkaDevice::Answer(const FakeUsbDevice::Control& request, unsigned char* buffer)
{
    // Held for the whole request, so the check and the change of a queue or counter cannot be
    // split by a setter.
    QMutexLocker lock(&mMutex);
    if ((request.requestType & kDirectionIn) == 0)
    {
        // Only the length decides; other pass-through writes succeed without being stored.
        if (request.request == VelkaDriver::kRequestSpi && mFailedSensorWriteLength > 0 &&
            request.length == mFailedSensorWriteLength)
            return FakeUsbDevice::kIoError;
        LittleEndianReader data(request.data);
        const uint64_t now = mClock != nullptr ? mClock->NowMs() : 0;
        if (request.request == VelkaDriver::kRequestWriteMemory)
        {
            // Checked before the write, so a failed one leaves the memory as it was.
            if (mMemoryWriteFailures > 0)
            {
                --mMemoryWriteFailures;
                return FakeUsbDevice::kIoError;
            }
            // The address is split over two 16-bit fields: value 0x0010 and index 0x0004 give
            // 0x40010.
            mMemory.Write(uint32_t(request.value) | uint32_t(request.index) << 16, request.data);
        }
        else if (request.request == VelkaDriver::kRequestCopyToFlash)
        {
            if (request.data.size() != kCopyBlockSize)
                return FakeUsbDevice::kIoError;
            // The reader moves on with each call, so these words must be taken in the order of the
            // block.
            const uint32_t source = data.U32();
            data.U32(); // the destination inside the EEPROM
            const uint32_t length = data.U32();
            const uint32_t checksum = data.U32();
            // The image is read back from memory, not from the request, so the sum also covers
            // whether the earlier writes arrived.
            const QByteArray image = mMemory.Read(source, int(length));
            // The interface refuses an image whose sum does not match.
            if (mRefuseCopies || WordChecksum(image) != checksum)
                return FakeUsbDevice::kIoError;
            mEeprom = image;
            mEepromBusyForever = mEepromWriteMs < 0;
            // The clamp keeps a negative time from wrapping into a huge deadline; the flag above
            // covers that case. Accepted at 1000 ms with a write time of 300, the version is
            // answered again from 1300 on.
            mEepromBusyUntil = now + uint64_t(std::max(mEepromWriteMs, 0));
        }
        else if (request.request == VelkaDriver::kRequestReconfigureFpga)
            ++mFpgaReloads;
        else if (request.request == VelkaDriver::kRequestResetParams)
            mParams.clear();
        else if (request.request == VelkaDriver::kRequestStop)
            Device().QueueBulkIn(QByteArray());
        else if (request.request == VelkaDriver::kRequestParam)
            mParams[{request.value, request.index}] = data.U32();
        // Batched parameters come as pairs of key and value, with the channel in the low half of
        // the key: 0x00030002 is channel 2, parameter 3, the same map key a single request builds
        // from value and index. A repeated key keeps its last value, and a rest under 8 bytes is
        // ignored.
        while (request.request == VelkaDriver::kRequestFlushParams && data.Remaining() >= 8)
        {
            const uint32_t key = data.U32();
            mParams[{int(key & 0xFFFF), int(key >> 16)}] = data.U32();
        }
        // Reports all bytes as taken, also for write requests that no branch above handles.
        return request.length;
    }
    switch (request.request)
    {
    case VelkaDriver::kRequestReadDataSheet:
    {
        const auto sheet = mDataSheets.find(request.value);
        if (sheet != mDataSheets.end())
            return Copy(sheet->second, request.length, buffer);
        // Counts attempts, so failed reads are included.
        ++mSensorIDReads;
        if (mSensorIDs.empty())
            return FakeUsbDevice::kIoError;
        const int id = mSensorIDs.front();
        // A scripted kFailedRead is used up like any other answer, so the next read can succeed.
        mSensorIDs.pop_front();
        if (id == kFailedRead)
            return FakeUsbDevice::kIoError;
        return Copy(LittleEndianWriter().U16(id).Get(), request.length, buffer);
    }
    case VelkaDriver::kRequestParam:
    {
        // The value picks the word: the over-current channel gets mOvercurrent, any other the
        // detected channels.
        const bool overcurrent = request.value == VelkaDriver::kOvercurrentChannel;
        return Copy(LittleEndianWriter().U32(overcurrent ? mOvercurrent : mDetectedChannels).Get(),
                    request.length, buffer);
    }
    case VelkaDriver::kRequestFlashCal:
        return Copy(mFlashCal, request.length, buffer);
    case VelkaDriver::kRequestAnalogCal:
        return Copy(mAnalogCal, request.length, buffer);
    case VelkaDriver::kRequestFirmwareVersion:
        // Busy with its EEPROM, the interface does not answer.
        if (mEepromBusyForever || (mClock != nullptr && mClock->NowMs() < mEepromBusyUntil))
            return FakeUsbDevice::kIoError;
        return Copy(mVersion, request.length, buffer);
    case VelkaDriver::kRequestAlloc:
        return Copy(LittleEndianWriter().U32(mAllocAddress).Get(), request.length, buffer);
    case VelkaDriver::kRequestOneSample:
        // A channel with no sample set gets an empty entry here and answers zero bytes.
        return Copy(mOneSamples[request.value], request.length, buffer);
    case VelkaDriver::kRequestSpi:
    {
        std::deque<QByteArray>& reads = mSensorReads[request.value];
        if (reads.empty())
            return 0;
        // Copied first, because pop_front() destroys the element that front() refers to.
        const QByteArray answer = reads.front();
        reads.pop_front();
        // One queued read answers one transfer: a longer one would lose its tail unseen.
        if (answer.size() > request.length)
            ADD_FAILURE() << "a sensor read of " << request.length << " bytes was scripted with "
                          << answer.size();
        return Copy(answer, request.length, buffer);
    }
    default:
        // An unhandled read succeeds with no bytes instead of failing.
        return 0;
    }
}
} // namespace KavriTest
