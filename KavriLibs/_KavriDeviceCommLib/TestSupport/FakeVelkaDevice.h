#pragma once
#include "OpenedFakeUsbDevice.h"
#include "SparseMemory.h"

#include <QByteArray>
#include <QMutex>

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace KavriTest
{
class ManualClock;

// A universal interface on the fake bus: it keeps the parameter block that single and batched
// parameter requests write, and answers the reads of sensor IDs, calibration records, the detected
// channels, the over-current word and the firmware version from what the test set. Its firmware is
// written as the interface does it: memory allocated and written, then copied into the configuration
// EEPROM when the checksum matches, during which the version is not answered.
class FakeVelkaDevice : public OpenedFakeUsbDevice
{
public:
    static constexpr int kProductID = 9;
    static constexpr int kFailedRead = -1;
    static constexpr int kStreamWaitMs = 10000;
    static constexpr uint32_t kAllocAddress = 0x40000;

    FakeVelkaDevice();

    // Each sensor-ID read takes the next answer; kFailedRead fails that read, none left fails all.
    void QueueSensorIDs(std::initializer_list<int> answers);
    void SetFlashCalAnswer(const QByteArray& bytes);
    void SetAnalogCalAnswer(const QByteArray& bytes);
    void SetDetectedChannels(uint32_t channels);
    void SetOvercurrent(uint32_t word);
    void SetFirmwareVersion(const QByteArray& bytes);
    // Reads of a port's memory answer from these bytes instead of the sensor-ID answers.
    void SetDataSheet(int port, const QByteArray& bytes);
    // Pass-through writes to a sensor of exactly this many bytes fail; 0 fails none.
    void SetFailedSensorWriteLength(int length);
    // The answer of one-sample reads of the channel.
    void SetOneSample(int channel, const QByteArray& bytes);
    // Each pass-through read of the port's sensor takes the next answer; none left answers nothing.
    void QueueSensorRead(int port, const QByteArray& bytes);

    // Times the EEPROM write; without a clock it is done at once.
    void SetClock(ManualClock* clock);
    // How long the EEPROM write takes; negative: for ever.
    void SetEepromWriteTime(int ms);
    // The address an allocation answers; 0 answers that none is free.
    void SetAllocAddress(uint32_t address);
    // The next `count` memory writes fail.
    void FailMemoryWrites(int count);
    // Copies into the EEPROM are refused even with a matching checksum.
    void RefuseCopies(bool refuse);
    QByteArray Eeprom() const;
    QByteArray Memory(uint32_t address, int length) const;
    int FpgaReloads() const;

    using ParamKey = std::pair<int, int>; // channel, parameter number
    std::map<ParamKey, uint32_t> Params() const;
    int SensorIDReads() const;

    // The flash calibration record a device of the smaller model holds, with the given marker and size.
    static QByteArray FlashCalRecord(uint32_t marker, uint32_t size, double mux0, double mux1, double vout,
                                     double iout);

private:
    int Answer(const FakeUsbDevice::Control& request, unsigned char* buffer);
    static int Copy(const QByteArray& bytes, int length, unsigned char* buffer);

    mutable QMutex mMutex;
    std::map<ParamKey, uint32_t> mParams;
    std::deque<int> mSensorIDs;
    int mSensorIDReads = 0;
    QByteArray mFlashCal;
    QByteArray mAnalogCal;
    QByteArray mVersion;
    uint32_t mDetectedChannels = 0;
    uint32_t mOvercurrent = 0;
    std::map<int, QByteArray> mDataSheets;
    int mFailedSensorWriteLength = 0;
    std::map<int, QByteArray> mOneSamples;
    std::map<int, std::deque<QByteArray>> mSensorReads;
    ManualClock* mClock = nullptr;
    SparseMemory mMemory;
    uint32_t mAllocAddress = kAllocAddress;
    int mMemoryWriteFailures = 0;
    bool mRefuseCopies = false;
    QByteArray mEeprom;
    int mEepromWriteMs = 0;
    uint64_t mEepromBusyUntil = 0;
    bool mEepromBusyForever = false;
    int mFpgaReloads = 0;
};
} // namespace KavriTest
