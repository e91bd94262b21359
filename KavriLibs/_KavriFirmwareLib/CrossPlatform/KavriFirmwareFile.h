#pragma once
#include "IKavriFirmwareImageReader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// A firmware image read from its file into one buffer that stands for an address span of the target:
// raw binary, Intel HEX, Motorola S-records or PSoC ".cyacd" rows, or a banked image kept as the files
// "<stem>.h03" to "<stem>.h06". The version comes from "versions.txt" beside the file, else from a
// "Version-MMmm" header line at its front.
class KavriFirmwareFile : public IKavriFirmwareImageReader
{
public:
    enum Error : int
    {
        NoError = 0,
        CannotOpen = 1,
        BadRecord = 2,
        BanksDisagree = 3,
        ShortRead = 4
    };

    static constexpr int kHeaderSize = 14;
    static constexpr int kHeaderProbeSize = 12;
    static constexpr int kMaxLineLength = 999;
    // Record bytes a HEX or S-record line can carry: its count is one byte.
    static constexpr int kMaxRecordBytes = 255;
    static constexpr int kCypressRowSize = 288;
    static constexpr int kCypressRowsPerArray = 256;
    static constexpr unsigned int kSingleFileBanks = 0xF;
    static constexpr unsigned int kBankSize = 0x4000;
    static constexpr unsigned int kSharedSize = 0xC000;
    static constexpr unsigned int kBankFileSpan = 0x10000;
    static constexpr int kBankBufferSize = 0x10100;
    static constexpr int kSpanSlack = 256;
    // Larger spans are refused as malformed requests (error 2).
    static constexpr unsigned int kMaxSpan = 0x10000000;
    static constexpr int kFirstBank = 3;
    static constexpr int kLastBank = 6;

    // Intel HEX record types.
    enum HexType : int
    {
        HexData = 0,
        HexEndOfFile = 1,
        HexExtendedSegment = 2,
        HexStartSegment = 3,
        HexExtendedLinear = 4,
        HexStartLinear = 5
    };

    KavriFirmwareFile() = default;

    // A HEX, S-record or ".cyacd" image, or its banked form, over base to base + size - 1; bytes that no
    // record writes hold `fill`.
    bool ReadFirmwareFromFile(const QString& path, unsigned int base, unsigned int size, int fill);
    // One such file into the caller's buffer, which is at least `size` bytes long (it is made so when
    // not); the buffer ends cut after the highest byte written.
    bool ReadHexOrSRecFile(const QString& path, QByteArray& buffer, unsigned int base,
                           unsigned int size) override;
    bool ReadDataFromRawBinaryFile(const QString& path);
    // The version (0 when none is found) and whether the file starts with the version header.
    uint32_t ExtractVersionFromFile(const QString& path, bool* hasHeader);
    // The version "versions.txt" beside the image lists for it; 0 when none.
    static uint32_t ExtractVersionFromVersionsFile(const QString& path);

    int GetLastError() const override { return mLastError; }
    uint32_t GetVersion() const { return mVersion; }
    uint32_t GetBaseAddress() const { return mBaseAddress; }
    uint32_t GetStartAddress() const { return mStartAddress; }
    uint32_t GetBankMask() const { return mBankMask; }
    const QByteArray& GetData() const { return mData; }

    // One HEX or S-record line (NUL-terminated, its line end allowed): `data` receives up to
    // kMaxRecordBytes bytes. An S0 or S4 to S9 line answers its digit as the type and no data. False
    // for anything that is not a whole record with a matching checksum.
    static bool ProcessLine(const char* line, unsigned long* address, unsigned long* count,
                            unsigned long* type, unsigned char* data);
    // One ".cyacd" row; `data` receives up to kCypressRowSize bytes, and a longer row fails.
    static bool ProcessCypressLine(const char* line, int& arrayId, int& row, int& length,
                                   unsigned char* data);

private:
    struct Span
    {
        uint64_t base;
        uint64_t size;
    };

    bool Fail(Error error);
    // Reads the records of one file into `buffer` without cutting it; `high` is the end of the highest
    // copy, relative to the span's base.
    bool ReadRecords(const QString& path, QByteArray& buffer, Span span, int& high);
    bool ReadBanks(const QString& path, int fill);
    // Copies a record that lies wholly inside the span; a record wholly outside is skipped, one that
    // crosses an edge of the span is refused.
    bool Place(uint64_t address, const unsigned char* data, int count, QByteArray& buffer, Span span,
               int& high);

    int mLastError = NoError;
    uint32_t mVersion = 0;
    uint32_t mBaseAddress = 0;
    uint32_t mStartAddress = 0;
    uint32_t mExtendedAddress = 0;
    uint32_t mBankMask = 0;
    QByteArray mData;
};

// Converts 2 × count hexadecimal digits of `text` into count bytes; false unless all of them are digits.
bool ExtractHexData(const char* text, unsigned char* out, int count);
