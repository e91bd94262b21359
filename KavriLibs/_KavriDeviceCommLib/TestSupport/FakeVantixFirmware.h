#pragma once
#include "FakeVantixDevice.h"
#include "SparseMemory.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace KavriTest
{
class SimulatedBluetoothModule;
class ManualClock;
class SimulatedCC26xxBootLoader;
class SimulatedJtagTap;

// The processor side of a digital-sensor interface as its firmware is written: one 32-bit memory that
// the flash commands (read, program, erase a 4 KB sector, erase all), the RAM commands and the target
// memory requests 0xA0 all reach; copies that the interface makes itself from staged RAM into flash,
// its power manager or its programmable logic, with their status; the display; PSoC rows framed on bulk
// endpoint 3; the EZ-USB controller's CPU hold; start commands; the version text; and the UART of its
// Bluetooth module behind the pass-through request. Install() makes a device answer from here; a clock,
// when given, times erases, copies and nothing else.
class FakeVantixFirmware
{
public:
    static constexpr char kErased = char(0xFF);
    static constexpr uint32_t kAnchorProgramRam = 0x2000;
    static constexpr int kNotStarted = 0x7FFFFFFF;
    // The PSoC flash row that holds the device's unique ID shows in its memory at this address.
    static constexpr int kUniqueIdRow = 65;
    static constexpr uint32_t kUniqueIdWindow = 0x40008010;

    struct Copy
    {
        int index = 0; // the memory command that asked for it
        uint32_t destination = 0;
        uint32_t source = 0;
        uint32_t length = 0;
        QByteArray bytes; // what was copied, once done
    };
    using Failure = std::function<bool(const FakeVantixDevice::Command&)>;

    void Install(FakeVantixDevice& device);
    // The device's own answer for the firmware requests; false leaves a command to the device.
    bool Answer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply);

    void SetClock(ManualClock* clock) { mClock = clock; }
    // Flash starts erased; programming only clears bits.
    void SetFlash(uint32_t start, uint32_t size);
    void SetMemory(uint32_t address, const QByteArray& bytes);
    QByteArray Memory(uint32_t address, int length) const;

    // An erase of the whole flash keeps it busy (reads answer zeros) for this long; negative: for ever.
    void SetEraseTime(int ms) { mEraseMs = ms; }
    // A copy starts after `startMs` (negative: never) and moves `bytesPerSecond` (0: never ends; without
    // a clock it is done at once).
    void SetCopyTiming(int startMs, int bytesPerSecond);
    // From now on the copy status reads this value.
    void SetCopyStatus(std::optional<int> status) { mForcedStatus = status; }
    std::vector<Copy> Copies() const { return mCopies; }

    // Commands that the predicate picks fail as a transfer.
    void SetFailure(Failure failure) { mFailure = std::move(failure); }
    void SetFirmwareValid(bool valid) { mFirmwareValid = valid; }
    void SetVersion(int major, int minor, const QByteArray& text);
    // The version the program loaded into the EZ-USB controller's RAM answers once the CPU runs it.
    void SetRamProgramVersion(int major, int minor, const QByteArray& text);
    // The 16-bit version of the programmable logic (request 0xFB, index 0x2200).
    void SetLogicVersion(int version) { mLogicVersion = version; }
    bool CpuHeld() const { return mCpuHeld; }

    // PSoC flash rows by array × 256 + row, as bulk endpoint 3 delivered them.
    std::map<int, QByteArray> PsocRows() const { return mRows; }
    // PSoC flash rows written one at a time with the memory request, by row.
    std::map<int, QByteArray> SlowPsocRows() const { return mSlowRows; }

    // The programmable logic behind the JTAG requests 0xF4 to 0xF6.
    void AttachTap(SimulatedJtagTap& tap) { mTap = &tap; }

    // The Bluetooth module on the interface's UART and reset lines; the line is opened at once.
    bool AttachModule(SimulatedCC26xxBootLoader& module);
    // The classic Bluetooth module behind the serial FIFO (memory operation 0x14): what the host
    // writes goes to its line, and a read takes what it answered to all of that.
    bool AttachSerialModule(SimulatedBluetoothModule& module);
    ~FakeVantixFirmware();

private:
    void BulkOut(int endpoint, const QByteArray& data);
    bool SerialFifo(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply);
    bool MemoryAnswer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply);
    bool PassThrough(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply);
    bool JtagAnswer(const FakeVantixDevice::Command& command, FakeVantixDevice::Reply& reply);
    void StartCopy(int index, const QByteArray& block);
    int CopyStatus();
    bool InFlash(uint32_t address, int length) const;
    uint64_t Now() const;
    // Reads the line until `count` bytes came or the module stayed silent for a while.
    QByteArray ReadLine(int count);

    SparseMemory mMemory;
    uint32_t mFlashStart = 0;
    uint32_t mFlashSize = 0;
    ManualClock* mClock = nullptr;
    int mEraseMs = 0;
    uint64_t mEraseUntil = 0;
    bool mEraseForever = false;
    int mCopyStartMs = 0;
    int mCopyRate = -1;
    std::optional<Copy> mRunning;
    uint64_t mCopyAsked = 0;
    std::optional<int> mForcedStatus;
    std::vector<Copy> mCopies;
    Failure mFailure;
    bool mFirmwareValid = true;
    QByteArray mVersion;
    QByteArray mRamProgramVersion;
    bool mRamProgramLoaded = false;
    std::optional<int> mLogicVersion;
    bool mCpuHeld = false;
    SimulatedJtagTap* mTap = nullptr;
    // TDO bits of the last block, for the IN request that follows it.
    QByteArray mTdo;
    std::map<int, QByteArray> mRows;
    std::map<int, QByteArray> mSlowRows;
    QByteArray mRowFrame;
    SimulatedCC26xxBootLoader* mModule = nullptr;
    int mLine = -1;
    QByteArray mModuleAnswer;
    SimulatedBluetoothModule* mSerialModule = nullptr;
    int mSerialLine = -1;
    qint64 mSerialWritten = 0;
    qint64 mSerialRead = 0;
};
} // namespace KavriTest
