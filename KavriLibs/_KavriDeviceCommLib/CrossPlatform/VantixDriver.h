/*
 * Lets an owner command a digital-sensor interface, reach its memory and file system, and collect
 * its samples through one object. Commands are reduced to a request code, a value, an index and an
 * optional data block, which the private helpers hand to VendorRequestIn or VendorRequestOut.
 * Several request codes serve a whole family of commands, so the value, the index and the transfer
 * direction together pick the operation. The sampling side has atomic flags, mutexes and per-port
 * queues for the state that the owner and the sample thread share. The device pointer starts out
 * null and is supplied through SetDevice.
 */
#pragma once
#include "VantixSampleError.h"
#include "VantixStreamDemultiplexer.h"
#include "_FSFileInfo.h"

#include <QDomElement>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Forward declarations are enough for the pointers held here. Deleting through std::unique_ptr
// needs the complete VantixThread, so the constructor and destructor must be defined in a source
// file that includes its definition.
class UsbDriver;
class VantixThread;

// Speaks the command set of the digital-sensor interfaces over a UsbDriver: vendor requests, sent
// through the device's command endpoints once they are known, and a sample thread that sorts the
// stream of bulk endpoint 0x82 into one byte queue per port.
class VantixDriver
{
public:
    static constexpr int kCommandSignature = 0x1357;
    static constexpr int kStatusSignature = 0x2468;
    static constexpr int kCommandBlockSize = 12;
    static constexpr int kStatusBlockSize = 8;
    // Bit 7 marks the device-to-host direction in USB request types and endpoint addresses: 0x82
    // is endpoint 2 with this bit set, while endpoint 3 without it carries data out.
    static constexpr int kInDirection = 0x80;
    // The length field of a command block is 16 bits.
    static constexpr int kMaxCommandLength = 0xFFFF;
    static constexpr int kStreamEndpoint = 0x82;
    static constexpr int kPsocFastEndpoint = 3;
    // 256 KiB, the same as 64 full stream reads of 4096 bytes.
    static constexpr long kPortQueueSize = 262144;
    static constexpr int kStreamReadSize = 4096;
    static constexpr int kBurstTurns = 5;
    static constexpr unsigned long kSamplingWaitMs = 10;
    static constexpr unsigned long kIdleWaitMs = 5000;
    static constexpr unsigned long kThreadStopWaitMs = 5000;

    static constexpr unsigned short kPortNotSampled = 0xFFFF;
    static constexpr unsigned short kStartAtOnce = 0xFFFE;
    // Keeps the low 11 bits, giving 0 to 2047; 2050, for example, becomes 2.
    static constexpr int kStopTimeMask = 0x7FF;

    // Request codes.
    static constexpr int kSensorIdRequest = 0x01;
    static constexpr int kOneSampleRequest = 0x21;
    static constexpr int kSampleConfigRequest = 0x81;
    static constexpr int kStartSamplingRequest = 0x82;
    static constexpr int kStopSamplingRequest = 0x83;
    static constexpr int kLogFileCountsRequest = 0x85;
    static constexpr int kLogFileSizeRequest = 0x86;
    static constexpr int kLogFilePositionRequest = 0x87;
    static constexpr int kReadLogFileRequest = 0x88;
    static constexpr int kHostSamplingRequest = 0x8A;
    static constexpr int kFileSystemRequest = 0x90;
    // Writing with this code loads firmware or sets the processor control byte; reading with it
    // returns firmware.
    static constexpr int kFirmwareRequest = 0xA0;
    static constexpr int kFirmwareValidRequest = 0xA1;
    static constexpr int kBufferRequest = 0xC3;
    // The value carries the command code, and the direction tells a write command from a read
    // command.
    static constexpr int kSensorCommandRequest = 0xC6;
    static constexpr int kConnectedSensorsRequest = 0xEC;
    static constexpr int kEndpointsRequest = 0xF0;
    static constexpr int kPortStatusRequest = 0xF1;
    static constexpr int kFirmwareVersionRequest = 0xF2;
    static constexpr int kJtagBitRequest = 0xF4;
    static constexpr int kJtagBitsOutRequest = 0xF5;
    static constexpr int kJtagBitsInRequest = 0xF6;
    static constexpr int kMemoryRequest = 0xFB;

    static constexpr int kUserCalibrationBuffer = 197;
    static constexpr int kFactoryCalibrationBuffer = 1;
    static constexpr int kTareCommand = 14;
    static constexpr int kValidMeasurementsCode = 64;
    static constexpr int kCpuControlAddress = 0x7F92;
    // SensorDetected looks at bytes 1 and 10 of this block, so the size cannot drop below 11.
    static constexpr int kPortStatusSize = 16;
    static constexpr int kDeviceOverflowStatus = 2;
    // Two version bytes followed by at most 61 bytes of text.
    static constexpr int kFirmwareVersionSize = 63;
    // Must stay a multiple of 8, because SendJTAGBits finds the first byte of each piece by
    // dividing the bit position by 8.
    static constexpr int kJtagPieceBits = 128;
    static constexpr int kSiblingLoggerProduct = 8;
    static constexpr int kSiblingDrainReads = 2;
    static constexpr int kSiblingDrainSize = 1000;

    // Sensor ID and data sheet.
    static constexpr int kDataSheetHeaderSize = 8;
    static constexpr int kDataSheetAttempts = 5;
    static constexpr int kMinSensorId = 1;
    static constexpr int kMaxSensorId = 28672;
    static constexpr int kMinMaxDataSheetSize = 4;
    static constexpr int kMaxDataSheetSize = 8192;
    static constexpr int kMinExtendedSize = 4;

    // Logger file system: the value of request 0x90 selects the operation.
    static constexpr int kFSOpen = 1;
    static constexpr int kFSClose = 2;
    static constexpr int kFSRead = 4;
    static constexpr int kFSWrite = 5;
    static constexpr int kFSFileInfo = 9;
    static constexpr int kFSNextInDir = 10;
    // Asked right after kFSOpen, to learn which handle the device gave the file.
    static constexpr int kFSOpenedHandle = 14;
    static constexpr int kFSDelete = 15;
    static constexpr int kFSFileInfoFirst = 18;
    static constexpr int kFSFileInfoSecond = 19;
    static constexpr int kFSOpenHeaderSize = 28;
    // Counts the terminating zero, so the longest path is 255 UTF-16 units: 255 * 2 + 2 = 512.
    static constexpr int kFSMaxPathBytes = 512;
    // A shorter file info reply is treated as a failure.
    static constexpr int kFSMinFileInfoSize = 30;

    // Memory and processor commands: the high byte of the index of request 0xFB.
    static constexpr int kLcdIndex = 0x0100;
    // Serves ReadRam and WriteRam alike; the transfer direction tells them apart. Like the other
    // index constants here it has a zero low byte, which leaves room for address bits 16 to 23 or
    // a small parameter.
    static constexpr int kReadRamIndex = 0x0300;
    static constexpr int kReadFlashIndex = 0x0400;
    static constexpr int kWriteFlashIndex = 0x0500;
    static constexpr int kEraseSectorIndex = 0x0600;
    static constexpr int kPowerIndex = 0x0A00;
    static constexpr int kEraseFlashIndex = 0x0B00;
    static constexpr int kXDataIndex = 0x0C00;
    static constexpr int kRamToFlashIndex = 0x1100;
    static constexpr int kResetIndex = 0x1200;
    static constexpr int kSerialFifoIndex = 0x1400;
    static constexpr int kRamToFpgaIndex = 0x1700;
    static constexpr int kExecuteIndex = 0x1800;
    static constexpr int kCopyStatusIndex = 0x1900;
    static constexpr int kLoggerCmdIndex = 0x1A00;
    static constexpr int kRamToLoggerIndex = 0x1B00;
    // The value selects the part of the reply: 0 for the header, 1 for the data behind it.
    static constexpr int kLoggerResponseIndex = 0x1C00;
    static constexpr int kLoggerVersionsIndex = 0x1E00;
    static constexpr int kBootLoaderIndex = 0x2100;
    static constexpr int kCpldFpgaIndex = 0x2200;
    static constexpr int kPsocFlashIndex = 0x2400;
    static constexpr int kBatteryIndex = 0x2500;
    static constexpr int kBatteryReplySize = 10;
    static constexpr int kLoggerReplyHeaderSize = 6;
    // Header and trailer words bracket the data of a fast write on its bulk endpoint, which goes
    // out without a vendor request.
    static constexpr uint32_t kPsocFastHeader = 0xDECACAFE;
    static constexpr uint32_t kPsocFastTrailer = 0x0FACE0FF;

    // Blocks the calling thread for that many milliseconds; tests install their own.
    using Sleeper = std::function<void(int ms)>;

    explicit VantixDriver(bool ownSampleThread);
    ~VantixDriver();
    VantixDriver(const VantixDriver&) = delete;
    VantixDriver& operator=(const VantixDriver&) = delete;

    // Only stores the pointer; a device set earlier is neither closed nor deleted here.
    void SetDevice(UsbDriver* device) { mDevice = device; }
    UsbDriver* GetDevice() const { return mDevice; }
    void SetSleeper(Sleeper sleeper);
    int GetCommandOutEndpoint() const { return mCmdOut; }
    int GetCommandInEndpoint() const { return mCmdIn; }
    bool IsSampling() const { return mSampling; }

    // Transport.
    bool VendorRequestIn(int request, int value, int index, void* buffer, int length, int* actual);
    bool VendorRequestOut(int request, int value, int index, const void* data, int length);
    bool GetCmdEndpoints();

    // Ports.
    int GetSensorID(int port);
    bool GetSensorDataSheet(int port, QDomElement& sensor);
    bool GetOneSample(int port, void* buffer, int length, int* actual);
    bool SetSampleConfig(int port, int period, int size, int flagA, int flagB, int flagC, int last);
    bool StartSampling(const unsigned short* startCodes);
    bool StopSampling(int portMask, int stopTime);
    // Fills all `n` entries, with zeros if the request fails.
    bool GetLogFileCounts(unsigned short* counts, int n);
    bool GetLogFileSize(int file, long* size);
    bool SetLogFilePosition(int file, long position, int index);
    bool ReadLogFile(int file, void* buffer, int length, int* actual);
    bool SetHostControlsSampling(bool host);
    bool WriteBuffer(int port, int bufferId, const void* data, int length);
    bool ReadBuffer(int port, int bufferId, void* buffer, int length, int* actual);
    bool SendCommand(int port, int code);
    // The overloads differ in how many command bytes they pack into the value and index: none, one
    // code, two or three.
    bool SendWrCommand(int port, const void* data, int length);
    bool SendWrCommand(int port, int a, const void* data, int length);
    bool SendWrCommand(int port, int a, int b, const void* data, int length);
    bool SendWrCommand(int port, int a, int b, int c, const void* data, int length);
    bool SendRdCommand(int port, void* buffer, int length);
    bool SendRdCommand(int port, int code, void* buffer, int length);
    bool GetValidMeasurements(int port, int length, unsigned char* bits);
    bool GetConnectedSensors(int& mask);
    // The result and `flag` come from different bytes of the port status, so one can be true while
    // the other is false. Both are false if the request fails.
    bool SensorDetected(int port, bool* flag = nullptr);
    // `major` and `minor` stay untouched on failure. `text` gets a terminating zero only if the
    // copied text is shorter than `size`.
    bool GetFirmwareVersion(long& major, long& minor, char* text = nullptr, long size = 0);

    // Firmware, memory and logger.
    bool LoadFirmware(int length, long address, const void* data);
    bool ReadFirmware(int length, long address, void* buffer);
    bool AnchorReset(bool hold);
    bool IsFirmwareValid();
    bool SendJTAGBit(int tms, int tdi, bool* tdo);
    // The bit arrays hold `count` bits, eight to a byte, least significant first.
    bool SendJTAGBits(int count, const unsigned char* tms, const unsigned char* tdi, unsigned char* tdo);
    // A `length` of zero or less means that `text` is zero-terminated and is measured here.
    bool WriteLCD(int line, const char* text, int length);
    bool ReadRam(void* buffer, long address, int length, int* actual);
    bool WriteRam(const void* data, long address, int length);
    bool ReadFlash(void* buffer, long address, int length, int* actual);
    bool WriteFlash(const void* data, long address, int length);
    bool EraseFlashSector(long address);
    bool SendPowerCmd(int code);
    bool EraseFlash();
    bool ReadXData(void* buffer, long address, int length, int* actual);
    bool CopyRamToFlash(uint32_t a, uint32_t b, uint32_t c);
    bool ResetHardware();
    bool WriteSerialFifo(const void* data, int length);
    bool ReadSerialFifo(void* buffer, int length, int* actual);
    bool CopyRamToFPGA(uint32_t a, uint32_t b, uint32_t c);
    bool ExecuteCode(uint32_t address);
    bool GetCopyStatus(int* status);
    bool WriteHelvixMSP430Cmd(int value, int flag, const void* data, int length);
    bool CopyRamToHelvixMSP430(uint32_t a, uint32_t b, uint32_t c);
    // Returns false both when the exchange fails and when the first word of the reply header is
    // zero. `status` may already be set when the later data read fails.
    bool ReadHelvixMSP430Response(long* status, void* buffer, int size, int* actual);
    // All three results are set to 0 on failure.
    bool GetAllHelvixFirmwareVersions(long& a, long& b, long& c);
    bool GoBootLoader(int n);
    bool GetCpldFpgaVersion(int which, int* version);
    bool WritePSOCFlash(int block, int value, int length, const void* data);
    bool WritePSOCFlashFast(int block, int value, int length, const void* data);
    // The outputs are written only after a full 10-byte reply has arrived.
    bool ReadBatteryLevel(int& level, bool& first, bool& second);

    // Logger file system; handles are 16-bit, 0 meaning none.
    int FSOpen(const QString& path, uint32_t a, uint32_t b, uint32_t c);
    // Takes the handle returned by FSOpen, which is the one the device assigned and may differ
    // from the one proposed to it.
    bool FSClose(int handle);
    bool FSRead(int handle, void* buffer, int length, int* actual);
    bool FSWrite(int handle, const void* data, int length);
    // `second` takes precedence over `first` if both are set.
    bool FSGetFileInfo(int handle, _FSFileInfo* info, bool first, bool second);
    // Returns 0 if the request fails or the device answers with zero.
    int FSGetNextFileInDir(int handle);
    bool FSDelete(const QString& path);

    // Sampling.
    void StartSampleThread();
    bool CreateSampleQueues(long n);
    bool DoBNXPrep();
    bool IsSiblingLogger() const { return mSiblingLogger; }
    bool IsSiblingLoggerNewer() const { return mSiblingLoggerNewer; }
    // Takes up to `size` bytes of the port's queue in whole samples of `unit` bytes.
    bool GetSampleData(int port, void* buffer, long size, int unit, long* count);
    long GetLastSampleError() const { return mLastSampleError; }
    void QueueMultichannelData(const unsigned char* data, long n);
    // The body of the sample thread.
    void SampleThread();

private:
    bool CommandIn(int request, int value, int index, void* buffer, int length, int* actual);
    bool CommandOut(int request, int value, int index, const void* data, int length);
    bool WriteCommandBlock(bool in, int request, int value, int index, int length);
    bool ReadStatus(int* count);
    bool SendThreeValues(int index, uint32_t a, uint32_t b, uint32_t c);
    // Like CommandIn, but a reply of any other length counts as a failure.
    bool ExactIn(int request, int value, int index, void* buffer, int length);
    void Sleep(int ms);
    void StopOnError(VantixSampleError::Enum error);
    void Wake();

    // Atomic because the pointer can be replaced while another thread reads it. Code that uses it
    // more than once should copy it to a local first, so that its null check and its calls concern
    // the same device.
    std::atomic<UsbDriver*> mDevice{nullptr};
    // Zero can stand for unknown, since endpoint 0 is the USB control endpoint and cannot be a
    // bulk endpoint.
    int mCmdOut = 0;
    int mCmdIn = 0;
    std::atomic<bool> mSampling{false};
    std::atomic<long> mLastSampleError{VantixSampleError::None};
    bool mSiblingLogger = false;
    bool mSiblingLoggerNewer = false;
    // Members are destroyed in reverse order, so the mutexes, queues and demultiplexer below go
    // before this pointer does. The thread must therefore have finished by the end of the
    // destructor body.
    std::unique_ptr<VantixThread> mThread;
    // One command exchange (block, data, status, reply) at a time: the sample thread asks a port's
    // status while the owner may be sending commands.
    QMutex mCommandMutex;
    QMutex mQueueMutex;
    QMutex mWakeMutex;
    QWaitCondition mWake;
    bool mOwnsThread = false;
    // Separate flags, so that ending the thread and ending a sampling run can be asked for
    // independently.
    std::atomic<bool> mStopThread{false};
    std::atomic<bool> mStopSampling{false};
    std::atomic<int> mBurst{0};
    VantixStreamDemultiplexer::Queues mQueues;
    VantixStreamDemultiplexer mDemux;
    Sleeper mSleeper;
};
