/*
 * Plays the controller's firmware behind a FakeVantixDevice: Install puts Answer ahead of the
 * device's built-in replies and sends the other OUT endpoints to BulkOut. Answer picks by request
 * code and passes memory requests to MemoryAnswer, which works on the simulated memory, starts
 * copies or talks over a terminal line to an attached module. Returning true settles the command,
 * false leaves it to the device. Progress of copies and full erases is worked out from the clock
 * when the host asks, not in the background. Both entry points run under the device's lock, so
 * waiting on a line holds up its other callers.
 */
#include "FakeVantixFirmware.h"

#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "ManualClock.h"
#include "SimulatedBluetoothModule.h"
#include "SimulatedCC26xxBootLoader.h"
#include "SimulatedJtagTap.h"

#include <QElapsedTimer>

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace KavriTest
{
namespace
{
constexpr int kMemoryRequest = 0xFB;
constexpr int kTargetMemoryRequest = 0xA0;
constexpr int kFirmwareValidRequest = 0xA1;
constexpr int kVersionRequest = 0xF2;
constexpr int kCpuControlAddress = 0x7F92;
constexpr int kJtagBit = 0xF4;
constexpr int kJtagBitsOut = 0xF5;
constexpr int kJtagBitsIn = 0xF6;
constexpr int kJtagHalf = 16;

constexpr int kLcd = 0x0100;
constexpr int kRam = 0x0300;
constexpr int kReadFlash = 0x0400;
constexpr int kWriteFlash = 0x0500;
constexpr int kEraseSector = 0x0600;
constexpr int kEraseAll = 0x0B00;
constexpr int kXData = 0x0C00;
constexpr int kCopyToFlash = 0x1100;
constexpr int kResetModule = 0x1200;
constexpr int kCopyToLogic = 0x1700;
constexpr int kExecute = 0x1800;
constexpr int kCopyStatus = 0x1900;
constexpr int kCopyToPowerManager = 0x1B00;
constexpr int kBootLoader = 0x2100;
constexpr int kLogicVersion = 0x2200;
constexpr int kPsocRowWrite = 0x2400;
constexpr int kModulePassThrough = 0x3200;
constexpr int kSerialFifo = 0x1400;
constexpr int kSerialWaitMs = 2000;

constexpr int kPsocEndpoint = 3;
constexpr uint32_t kPsocHeader = 0xDECACAFE;
constexpr uint32_t kPsocTrailer = 0x0FACE0FF;
constexpr int kPsocFrameWord = 8;
constexpr int kSectorSize = 4096;

constexpr int kLineWaitMs = 300;
constexpr int kAck = 0xCC;
const QByteArray kHostAck = QByteArray(1, '\0') + char(kAck);

uint32_t Word(const QByteArray& bytes, int at)
{
    LittleEndianReader reader(bytes);
    reader.Skip(at);
    return reader.U32();
}
} // namespace

FakeVantixFirmware::~FakeVantixFirmware()
{
    if (mLine >= 0)
        ::close(mLine);
    if (mSerialLine >= 0)
        ::close(mSerialLine);
}

// The device keeps a bare this in both callbacks, so this object must outlive the device's use of
// them.
void FakeVantixFirmware::Install(FakeVantixDevice& device)
{
    device.SetAnswerHook([this](const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply)
                         { return Answer(command, reply); });
    device.SetBulkOutHandler([this](int endpoint, const QByteArray& data) { BulkOut(endpoint, data); });
}

void FakeVantixFirmware::SetFlash(uint32_t start, uint32_t size)
{
    mFlashStart = start;
    mFlashSize = size;
    mMemory.Fill(start, size, kErased);
}

void FakeVantixFirmware::SetMemory(uint32_t address, const QByteArray& bytes)
{
    mMemory.Write(address, bytes);
}

QByteArray FakeVantixFirmware::Memory(uint32_t address, int length) const
{
    return mMemory.Read(address, length);
}

// A negative startMs means a copy never starts. A rate of 0 stalls it, and a negative rate moves
// the whole block as soon as the start delay is over.
void FakeVantixFirmware::SetCopyTiming(int startMs, int bytesPerSecond)
{
    mCopyStartMs = startMs;
    mCopyRate = bytesPerSecond;
}

void FakeVantixFirmware::SetVersion(int major, int minor, const QByteArray& text)
{
    mVersion = QByteArray().append(char(major)).append(char(minor)) + text + QByteArray(1, '\0');
}

void FakeVantixFirmware::SetRamProgramVersion(int major, int minor, const QByteArray& text)
{
    mRamProgramVersion = QByteArray().append(char(major)).append(char(minor)) + text + QByteArray(1, '\0');
}

bool FakeVantixFirmware::JtagAnswer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply)
{
    if (command.request == kJtagBit && command.in)
    {
        // The low byte of value is TMS and the high byte TDI, so 0x0100 clocks once with TMS low
        // and TDI high.
        const bool tdo = mTap->Clock((command.value & 0xFF) != 0, (command.value >> 8) != 0);
        reply.data = QByteArray(1, char(tdo ? 1 : 0));
        return true;
    }
    if (command.request == kJtagBitsOut && !command.in)
    {
        const int bits = command.value;
        // The data holds 16 bytes of TMS and then 16 of TDI whatever the bit count, which allows 1
        // to 128 clocks.
        if (bits < 1 || bits > 8 * kJtagHalf || command.data.size() != 2 * kJtagHalf)
        {
            reply = FakeVantixDevice::Reply::Failure();
            return true;
        }
        mTdo = QByteArray((bits + 7) / 8, '\0');
        // Bits go lowest first: clock 9 takes TMS from bit 1 of byte 1 and TDI from bit 1 of byte
        // 17, and its TDO lands in bit 1 of mTdo byte 1.
        for (int k = 0; k < bits; ++k)
        {
            const bool tms = (uchar(command.data[k / 8]) >> (k % 8)) & 1;
            const bool tdi = (uchar(command.data[kJtagHalf + k / 8]) >> (k % 8)) & 1;
            if (mTap->Clock(tms, tdi))
                mTdo[k / 8] = char(uchar(mTdo[k / 8]) | (1u << (k % 8)));
        }
        return true;
    }
    if (command.request == kJtagBitsIn && command.in)
    {
        reply.data = mTdo.left(command.length);
        return true;
    }
    return false;
}

// Without a clock time stands still at 0, so a positive mEraseMs then leaves the flash busy for
// good.
uint64_t FakeVantixFirmware::Now() const
{
    return mClock != nullptr ? mClock->NowMs() : 0;
}

// The sums are 64 bits wide, so a range near the top of the address space cannot wrap to a small
// end and pass.
bool FakeVantixFirmware::InFlash(uint32_t address, int length) const
{
    return address >= mFlashStart &&
           uint64_t(address) + uint64_t(length) <= uint64_t(mFlashStart) + mFlashSize;
}

bool FakeVantixFirmware::Answer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply)
{
    if (mFailure && mFailure(command))
    {
        reply = FakeVantixDevice::Reply::Failure();
        return true;
    }
    switch (command.request)
    {
    case kMemoryRequest:
        return MemoryAnswer(command, reply);
    case kTargetMemoryRequest:
    {
        if (!command.in && command.value == kCpuControlAddress && command.index == 0 && command.length == 1)
        {
            const bool held = (command.data[0] & 1) != 0;
            // Released, the controller runs what was loaded while it was held.
            if (mCpuHeld && !held && mRamProgramLoaded && !mRamProgramVersion.isEmpty())
                mVersion = mRamProgramVersion;
            // Releasing the CPU forgets the load, so a second hold and release without new code
            // keeps the version.
            mRamProgramLoaded = mRamProgramLoaded && held;
            mCpuHeld = held;
            return true;
        }
        const uint32_t address = uint32_t(command.value) | uint32_t(command.index) << 16;
        if (command.in)
        {
            reply.data = mMemory.Read(address, command.length);
            return true;
        }
        // The controller's program RAM takes a new image only while its CPU is held.
        if (address < kAnchorProgramRam && !mCpuHeld)
            reply = FakeVantixDevice::Reply::Failure();
        else
        {
            mMemory.Write(address, command.data);
            mRamProgramLoaded = mRamProgramLoaded || address < kAnchorProgramRam;
        }
        return true;
    }
    case kFirmwareValidRequest:
        reply.data = QByteArray(1, char(mFirmwareValid ? 1 : 0));
        return true;
    case kJtagBit:
    case kJtagBitsOut:
    case kJtagBitsIn:
        return mTap != nullptr && JtagAnswer(command, reply);
    case kVersionRequest:
        if (mVersion.isEmpty())
            return false;
        reply.data = mVersion;
        return true;
    default:
        return false;
    }
}

bool FakeVantixFirmware::MemoryAnswer(const FakeVantixDevice::Command& command,
                                      FakeVantixDevice::Reply& reply)
{
    // Index carries both the operation and the top address byte: index 0x0412 with value 0x3456 is
    // kReadFlash at 0x123456.
    const int operation = command.index & 0xFF00;
    const uint32_t address = uint32_t(command.value) | uint32_t(command.index & 0xFF) << 16;
    const bool erasing = mEraseForever || Now() < mEraseUntil;
    switch (operation)
    {
    case kLcd:
    case kExecute:
        return true;
    case kSerialFifo:
        return SerialFifo(command, reply);
    // Both read memory, but a kXData write is acknowledged and dropped while a kRam write is
    // stored.
    case kRam:
    case kXData:
        if (command.in)
            reply.data = mMemory.Read(address, command.length);
        else if (operation == kRam)
            mMemory.Write(address, command.data);
        return true;
    case kReadFlash:
        // A flash busy erasing reads as zeros.
        reply.data = erasing ? QByteArray(command.length, '\0') : mMemory.Read(address, command.length);
        return true;
    case kWriteFlash:
        if (erasing || !InFlash(address, command.data.size()))
            reply = FakeVantixDevice::Reply::Failure();
        else
            mMemory.Program(address, command.data);
        return true;
    case kEraseSector:
    {
        // Rounds down to the sector start, so 0x12345 erases 0x12000 to 0x12FFF. Unlike kEraseAll
        // this has no busy time.
        const uint32_t sector = address - address % kSectorSize;
        if (!InFlash(sector, kSectorSize))
            reply = FakeVantixDevice::Reply::Failure();
        else
            mMemory.Fill(sector, kSectorSize, kErased);
        return true;
    }
    case kEraseAll:
        // The contents go at once and the duration lives in the two erase fields, which make
        // kReadFlash answer zeros and kWriteFlash fail until it has passed. With a negative
        // mEraseMs it does not pass.
        mMemory.Fill(mFlashStart, mFlashSize, kErased);
        mEraseForever = mEraseMs < 0;
        mEraseUntil = Now() + uint64_t(mEraseMs > 0 ? mEraseMs : 0);
        return true;
    case kCopyToFlash:
    case kCopyToLogic:
    case kCopyToPowerManager:
        if (command.data.size() != 12)
            reply = FakeVantixDevice::Reply::Failure();
        else
            StartCopy(operation, command.data);
        return true;
    case kCopyStatus:
        reply.data = LittleEndianWriter().U32(uint32_t(CopyStatus())).Get();
        return true;
    case kResetModule:
        if (mModule != nullptr)
            mModule->Reset();
        return true;
    case kBootLoader:
        if (mModule != nullptr && command.value != 0)
            mModule->EnterBootLoader();
        return true;
    case kModulePassThrough:
        return PassThrough(command, reply);
    case kLogicVersion:
        if (!mLogicVersion || !command.in)
            return false;
        // High byte first, unlike the little-endian copy status: version 0x0102 goes out as 01 02.
        reply.data = QByteArray().append(char(*mLogicVersion >> 8)).append(char(*mLogicVersion & 0xFF));
        return true;
    case kPsocRowWrite:
        if (command.in)
            return false;
        mSlowRows[command.index & 0xFF] = command.data;
        // The unique ID row is also written to the memory window, where a later memory read finds
        // it.
        if ((command.index & 0xFF) == kUniqueIdRow)
            mMemory.Write(kUniqueIdWindow, command.data);
        return true;
    default:
        return false;
    }
}

// Notes the request without moving anything; the copy is carried out by the CopyStatus call that
// finds it finished. A new request replaces one still running.
void FakeVantixFirmware::StartCopy(int index, const QByteArray& block)
{
    Copy copy;
    copy.index = index;
    copy.destination = Word(block, 0);
    copy.source = Word(block, 4);
    copy.length = Word(block, 8);
    mRunning = copy;
    mCopyAsked = Now();
}

// Answers kNotStarted, the bytes left, or 0 when done or idle. With a start delay of 100 ms and
// 1000 bytes per second, a 500-byte copy asked at 0 has moved 200 bytes at 300 ms and answers 300;
// at 600 ms it completes. Without a clock the first poll completes it, unless the rate is 0 or the
// start delay is negative.
int FakeVantixFirmware::CopyStatus()
{
    if (mForcedStatus)
        return *mForcedStatus;
    if (!mRunning)
        return 0;
    if (mCopyStartMs < 0)
        return kNotStarted;
    const uint64_t start = mCopyAsked + uint64_t(mCopyStartMs);
    const uint64_t now = Now();
    if (mClock != nullptr && now < start)
        return kNotStarted;
    uint64_t moved = mRunning->length;
    if (mCopyRate == 0)
        moved = 0;
    else if (mClock != nullptr && mCopyRate > 0)
        moved = (now - start) * uint64_t(mCopyRate) / 1000;
    if (moved < mRunning->length)
        return int(mRunning->length - moved);
    Copy done = *mRunning;
    mRunning.reset();
    // The source is read now, not when the copy was asked, so bytes changed in between are copied
    // as changed. Only kCopyToFlash alters memory; the other kinds show up in mCopies alone.
    done.bytes = mMemory.Read(done.source, int(done.length));
    if (done.index == kCopyToFlash)
        mMemory.Write(done.destination, done.bytes);
    mCopies.push_back(done);
    return 0;
}

// A row comes as an 8-byte header, its data transfers and an 8-byte trailer that names it.
// Transfers of exactly 8 bytes are tested for the two markers; anything else is appended to
// mRowFrame.
void FakeVantixFirmware::BulkOut(int endpoint, const QByteArray& data)
{
    if (endpoint != kPsocEndpoint)
        return;
    if (data.size() == kPsocFrameWord && Word(data, 0) == kPsocHeader)
    {
        mRowFrame.clear();
        return;
    }
    if (data.size() == kPsocFrameWord && Word(data, 0) == kPsocTrailer)
    {
        LittleEndianReader trailer(data);
        trailer.Skip(4);
        const int array = trailer.U16();
        const int row = trailer.U16();
        mRows[array * 256 + row] = mRowFrame;
        mRowFrame.clear();
        return;
    }
    mRowFrame.append(data);
}

namespace
{
int OpenRawLine(const QString& path)
{
    const int line = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line < 0)
        return line;
    termios raw{};
    tcgetattr(line, &raw);
    cfmakeraw(&raw);
    tcsetattr(line, TCSANOW, &raw);
    return line;
}
} // namespace

// The module is kept by pointer and must outlive this object's use of it. This line serves
// kSerialFifo; pass-through uses the one from AttachModule.
bool FakeVantixFirmware::AttachSerialModule(SimulatedBluetoothModule& module)
{
    mSerialModule = &module;
    mSerialLine = OpenRawLine(module.LinePath());
    return mSerialLine >= 0;
}

bool FakeVantixFirmware::SerialFifo(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply)
{
    if (mSerialModule == nullptr || mSerialLine < 0)
        return false;
    if (!command.in)
    {
        const char* data = command.data.constData();
        qint64 left = command.data.size();
        while (left > 0)
        {
            const ssize_t n = ::write(mSerialLine, data, size_t(left));
            if (n <= 0)
            {
                reply = FakeVantixDevice::Reply::Failure();
                return true;
            }
            data += n;
            left -= n;
            mSerialWritten += n;
        }
        return true;
    }
    // The module has taken all that was written and its answers are on the line: read them, as far as
    // the host asked.
    QElapsedTimer waited;
    waited.start();
    // Until the module has received all that was written, Answered() may not yet count the answer,
    // and the loop below would stop short. The wait runs on real time, not on mClock.
    while (mSerialModule->Received() < mSerialWritten && waited.elapsed() < kSerialWaitMs)
        ::usleep(1000);
    QByteArray got;
    // Ends at the requested length, when all the module has answered is read, or 4 seconds after
    // waited started, so a short reply is possible.
    while (got.size() < command.length && mSerialRead < mSerialModule->Answered() &&
           waited.elapsed() < 2 * kSerialWaitMs)
    {
        pollfd wait{mSerialLine, POLLIN, 0};
        if (::poll(&wait, 1, 10) <= 0 || (wait.revents & POLLIN) == 0)
            continue;
        char buffer[4096];
        const size_t want = size_t(std::min<qint64>(qint64(sizeof(buffer)), command.length - got.size()));
        const ssize_t n = ::read(mSerialLine, buffer, want);
        if (n > 0)
        {
            got.append(buffer, int(n));
            mSerialRead += n;
        }
    }
    reply.data = got;
    return true;
}

bool FakeVantixFirmware::AttachModule(SimulatedCC26xxBootLoader& module)
{
    // The pointer is set even when the line fails to open, so resets still reach the module while
    // pass-through writes fail.
    mModule = &module;
    mLine = OpenRawLine(module.LinePath());
    return mLine >= 0;
}

// The timer restarts with each byte, so kLineWaitMs limits the gap between bytes and not the whole
// read. Silence gives back fewer bytes than asked, possibly none.
QByteArray FakeVantixFirmware::ReadLine(int count)
{
    QByteArray got;
    QElapsedTimer quiet;
    quiet.start();
    while (got.size() < count && quiet.elapsed() < kLineWaitMs)
    {
        pollfd wait{mLine, POLLIN, 0};
        if (::poll(&wait, 1, 10) <= 0 || (wait.revents & POLLIN) == 0)
            continue;
        char byte = 0;
        if (::read(mLine, &byte, 1) == 1)
        {
            got.append(byte);
            quiet.restart();
        }
    }
    return got;
}

// The controller sends the packet, takes the module's acknowledgement itself and, when the host wants
// an answer, reads the answer packet, acknowledges it and keeps it for the IN request that follows.
bool FakeVantixFirmware::PassThrough(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply)
{
    if (command.in)
    {
        reply.data = mModuleAnswer.left(command.length);
        mModuleAnswer.clear();
        return true;
    }
    // Skips zero bytes, so an acknowledgement sent as 00 CC reads as CC; -1 means the line went
    // quiet.
    const auto firstNonZero = [this]
    {
        for (;;)
        {
            const QByteArray byte = ReadLine(1);
            if (byte.isEmpty() || byte[0] != '\0')
                return byte.isEmpty() ? -1 : int(uchar(byte[0]));
        }
    };
    // Dropped first, so that after a failed exchange an IN command does not get the previous
    // answer.
    mModuleAnswer.clear();
    const bool sent = mLine >= 0 && ::write(mLine, command.data.constData(), size_t(command.data.size())) ==
                                        ssize_t(command.data.size());
    if (!sent || firstNonZero() != kAck)
    {
        reply = FakeVantixDevice::Reply::Failure();
        return true;
    }
    // Any other value asks for the acknowledgement alone.
    if (command.value != 1)
        return true;
    // The size byte counts itself: a size of 5 means 4 more bytes.
    const int size = firstNonZero();
    const QByteArray rest = size > 0 ? ReadLine(size - 1) : QByteArray();
    if (size <= 0 || rest.size() != size - 1)
    {
        reply = FakeVantixDevice::Reply::Failure();
        return true;
    }
    mModuleAnswer = QByteArray(1, char(size)) + rest;
    if (::write(mLine, kHostAck.constData(), size_t(kHostAck.size())) != ssize_t(kHostAck.size()))
        reply = FakeVantixDevice::Reply::Failure();
    return true;
}
} // namespace KavriTest
