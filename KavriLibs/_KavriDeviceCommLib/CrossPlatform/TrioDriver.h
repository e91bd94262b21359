#pragma once
#include <QByteArray>
#include <QSet>
#include <QString>

class ISerialPort;
class IKavriFirmwareImageReader;

// Driver of the older serial interface, smaller model. The device starts in a boot program and is
// given its working program on every connection: a patch code, then the RAM image read from the
// firmware folder. Only an image whose SHA-256 is on the program's digest list is sent.
class TrioDriver
{
public:
    static constexpr int kPlainBaud = 19200;
    static constexpr int kBridgeBaud = 125000;

    static constexpr unsigned char kIdentifyCommand = 1;
    static constexpr unsigned char kDownloadCommand = 2;
    static constexpr unsigned char kExecuteCommand = 3;
    static constexpr unsigned char kInputSelectCommand = 17;
    static constexpr unsigned char kSamplePeriodsCommand = 18;
    static constexpr unsigned char kTriggerCommand = 19;
    static constexpr unsigned char kRMSResolutionCommand = 20;
    static constexpr unsigned char kStartSamplingCommand = 33;
    static constexpr unsigned char kStopSamplingCommand = 34;
    static constexpr unsigned char kOneShotCommand = 39;

    static constexpr int kIdentifyLength = 31;
    static constexpr int kIdentifyMinimum = 12;
    static constexpr int kIdentifyAttempts = 2;
    static constexpr int kReplyWaitMs = 500;
    static constexpr int kRecordDataSize = 240;
    static constexpr int kRecordHeaderSize = 5;
    static constexpr int kLoadAddress = 512;
    static constexpr int kPatchCodeSize = 118;
    static constexpr int kPatchLineByte = 35;
    static constexpr unsigned char kPatchLineBridge = 3;
    static constexpr unsigned char kPatchLinePlain = 25;
    static constexpr int kImageSize = 16384;
    static constexpr int kPatchSettleMs = 100;
    static constexpr int kFirmwareSettleMs = 1000;

    // The program's list of accepted RAM images: one SHA-256 in hexadecimal per line.
    static const char* const kDigestListResource;
    static const char* const kImageFileName;

    explicit TrioDriver(ISerialPort* port = nullptr) : mPort(port) {}
    TrioDriver(const TrioDriver&) = delete;
    TrioDriver& operator=(const TrioDriver&) = delete;

    void SetPort(ISerialPort* port) { mPort = port; }
    ISerialPort* GetPort() const { return mPort; }

    bool Connect();
    bool Identify(bool* ram, bool* other);
    bool Download(int address, const void* data, int length);
    bool ReadData(void* buffer, int length, int* count, int timeoutMs);

    bool SetInputSelect(int a, int b);
    bool SetSamplePeriods(int a, int b, int c, bool d);
    bool SetTrigger(int channel, bool edge, int level);
    bool SetRMSResolution(int value);
    bool StartSampling();
    bool StopSampling();
    bool DoOneShotSample();

    // Registered at start-up: the reader of the RAM image file (none: no image can be read).
    static void SetImageReader(IKavriFirmwareImageReader* reader);
    static IKavriFirmwareImageReader* GetImageReader();
    // The patch code is the maker's and is not part of this program: whoever has it hands it in.
    // False, keeping the previous code, unless the size is the patch code's.
    static bool SetPatchCode(const QByteArray& code);
    // Replaces the digest list for the run (lower-case hexadecimal SHA-256 of the image file); an
    // empty set goes back to the program's list.
    static void SetImageDigests(const QSet<QByteArray>& digests);

private:
    bool Write(const QByteArray& bytes);
    // Reads until `length` bytes came or `waitMs` passed; answers the count, or -1 when the port failed
    // before anything came.
    int ReadFor(char* buffer, int length, int waitMs);
    bool SetLine(bool bridge);
    bool LoadRamImage(QByteArray& image);

    ISerialPort* mPort;
};
