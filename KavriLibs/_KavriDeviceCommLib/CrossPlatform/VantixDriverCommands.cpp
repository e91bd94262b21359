/*
 * Turns each device command into one or more vendor requests by packing its parameters into the
 * value, the index and a little-endian data block. CommandIn, CommandOut and ExactIn carry these
 * requests, while WritePSOCFlashFast writes straight to a bulk endpoint. Replies land in zeroed
 * local buffers or in the caller's memory and are decoded before the method returns. Multi-step
 * commands such as FSOpen, SendJTAGBits and ReadHelvixMSP430Response stop at the first request
 * that fails, and what earlier steps did on the device is not undone. The only state kept here is
 * the counter for proposed file handles.
 */
#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "UsbDriver.h"
#include "VantixDriver.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Last file handle proposed by FSOpen. It is shared by all drivers in the process, and atomic so
// that concurrent opens draw different numbers.
std::atomic<uint16_t> sFileHandle{0};

// The index of a memory command: the command in the high byte, address bits 16 to 23 in the low.
int MemoryIndex(int command, long address)
{
    // For address 0x123456 and command 0x0300 this gives 0x0312, and AddressLow supplies the
    // remaining 0x3456. Address bits above 23 are dropped.
    return command + int((address >> 16) & 0xFF);
}

int AddressLow(long address)
{
    return int(address & 0xFFFF);
}

// A path as the logger's file system takes it: UTF-16, little-endian, with its terminating zero.
QByteArray FileSystemPath(const QString& path)
{
    // Characters outside the basic plane take two units, as QString already stores them as
    // surrogate pairs. "Ab" becomes 41 00 62 00 00 00.
    LittleEndianWriter bytes;
    for (const QChar c : path)
        bytes.U16(c.unicode());
    bytes.U16(0);
    return bytes.Get();
}
} // namespace

bool VantixDriver::CommandIn(int request, int value, int index, void* buffer, int length, int* actual)
{
    // A local count lets callers pass a null `actual`, and keeps a partial count from a failed
    // request from reaching them.
    int got = 0;
    const bool ok = VendorRequestIn(request, value, index, buffer, length, &got);
    if (actual != nullptr)
        *actual = ok ? got : 0;
    return ok;
}

bool VantixDriver::CommandOut(int request, int value, int index, const void* data, int length)
{
    return VendorRequestOut(request, value, index, data, length);
}

bool VantixDriver::ExactIn(int request, int value, int index, void* buffer, int length)
{
    // The count must be checked as well as the result, because a request can succeed with fewer
    // bytes than were asked for.
    int got = 0;
    return CommandIn(request, value, index, buffer, length, &got) && got == length;
}

bool VantixDriver::SendThreeValues(int index, uint32_t a, uint32_t b, uint32_t c)
{
    // The block is always 12 bytes, in the order a, b, c.
    LittleEndianWriter values;
    values.U32(a).U32(b).U32(c);
    return CommandOut(kMemoryRequest, 0, index, values.Get().constData(), values.Get().size());
}

bool VantixDriver::GetOneSample(int port, void* buffer, int length, int* actual)
{
    return CommandIn(kOneSampleRequest, 0, port, buffer, length, actual);
}

bool VantixDriver::SetSampleConfig(int port, int period, int size, int flagA, int flagB, int flagC, int last)
{
    // An 8-byte record: two 16-bit fields, then four single bytes. A period of 1000 and a size of
    // 16 start it with E8 03 10 00.
    LittleEndianWriter config;
    config.U16(period).U16(size).U8(flagA).U8(flagB).U8(flagC).U8(last);
    return CommandOut(kSampleConfigRequest, 0, port, config.Get().constData(), config.Get().size());
}

bool VantixDriver::GetLogFileCounts(unsigned short* counts, int n)
{
    if (counts == nullptr || n <= 0)
        return false;
    // Each count takes two bytes. Zero filling makes counts that a short reply does not cover come
    // out as 0.
    std::vector<unsigned char> bytes(size_t(n) * 2, 0);
    const bool ok = CommandIn(kLogFileCountsRequest, 0, 0, bytes.data(), n * 2, nullptr);
    LittleEndianReader reader(bytes.data(), n * 2);
    for (int i = 0; i < n; ++i)
        counts[i] = ok ? static_cast<unsigned short>(reader.U16()) : 0;
    return ok;
}

bool VantixDriver::GetLogFileSize(int file, long* size)
{
    // The size is taken only from a complete 4-byte reply; otherwise `*size` keeps its old value.
    unsigned char bytes[4] = {};
    if (size == nullptr || !ExactIn(kLogFileSizeRequest, file, 0, bytes, 4))
        return false;
    *size = long(LittleEndianReader(bytes, 4).U32());
    return true;
}

bool VantixDriver::SetLogFilePosition(int file, long position, int index)
{
    LittleEndianWriter bytes;
    // The position travels as 32 bits, so higher bits of a wider long are lost.
    bytes.U32(uint32_t(position));
    return CommandOut(kLogFilePositionRequest, file, index, bytes.Get().constData(), 4);
}

bool VantixDriver::ReadLogFile(int file, void* buffer, int length, int* actual)
{
    return CommandIn(kReadLogFileRequest, file, 0, buffer, length, actual);
}

bool VantixDriver::SetHostControlsSampling(bool host)
{
    // The choice travels in the value, so this is a read request that expects no data.
    return CommandIn(kHostSamplingRequest, host ? 1 : 0, 0, nullptr, 0, nullptr);
}

bool VantixDriver::WriteBuffer(int port, int bufferId, const void* data, int length)
{
    return CommandOut(kBufferRequest, bufferId, port, data, length);
}

bool VantixDriver::ReadBuffer(int port, int bufferId, void* buffer, int length, int* actual)
{
    return buffer != nullptr && CommandIn(kBufferRequest, bufferId, port, buffer, length, actual);
}

bool VantixDriver::SendCommand(int port, int code)
{
    return CommandOut(kSensorCommandRequest, code, port, nullptr, 0);
}

bool VantixDriver::SendWrCommand(int port, const void* data, int length)
{
    return CommandOut(kSensorCommandRequest, 0, port, data, length);
}

bool VantixDriver::SendWrCommand(int port, int a, const void* data, int length)
{
    return CommandOut(kSensorCommandRequest, a, port, data, length);
}

bool VantixDriver::SendWrCommand(int port, int a, int b, const void* data, int length)
{
    // The first code goes in the high byte: a = 1 and b = 2 give 0x0102. `b` must stay within 0 to
    // 255 or it spills into `a`.
    return CommandOut(kSensorCommandRequest, a * 256 + b, port, data, length);
}

bool VantixDriver::SendWrCommand(int port, int a, int b, int c, const void* data, int length)
{
    // The value is full with two codes, so the third shares the index with the port. For a = 1, b
    // = 2, c = 3 and port 4, the value is 0x0203 and the index 0x0104, which requires a port below
    // 256.
    return CommandOut(kSensorCommandRequest, b * 256 + c, a * 256 + port, data, length);
}

bool VantixDriver::SendRdCommand(int port, void* buffer, int length)
{
    return CommandIn(kSensorCommandRequest, 0, port, buffer, length, nullptr);
}

bool VantixDriver::SendRdCommand(int port, int code, void* buffer, int length)
{
    return CommandIn(kSensorCommandRequest, code, port, buffer, length, nullptr);
}

bool VantixDriver::GetValidMeasurements(int port, int length, unsigned char* bits)
{
    if (bits == nullptr || length < 0)
        return false;
    // Cleared first, so that bytes a short reply does not reach read as not valid.
    std::memset(bits, 0, size_t(length));
    return CommandIn(kSensorCommandRequest, kValidMeasurementsCode, port, bits, length, nullptr);
}

bool VantixDriver::GetConnectedSensors(int& mask)
{
    unsigned char bytes[4] = {};
    int got = 0;
    // An empty reply is a failure, but one to three bytes are accepted; the missing high bytes
    // then count as zero. `mask` is written only on success.
    if (!CommandIn(kConnectedSensorsRequest, 0, 0, bytes, 4, &got) || got == 0)
        return false;
    mask = int(LittleEndianReader(bytes, 4).U32());
    return true;
}

bool VantixDriver::SensorDetected(int port, bool* flag)
{
    // Zeroed so that bytes 1 and 10 read as not set when the reply is too short to include them.
    unsigned char status[kPortStatusSize] = {};
    const bool ok = CommandIn(kPortStatusRequest, 0, port, status, kPortStatusSize, nullptr);
    if (flag != nullptr)
        *flag = ok && status[1] != 0;
    return ok && status[10] != 0;
}

bool VantixDriver::GetFirmwareVersion(long& major, long& minor, char* text, long size)
{
    unsigned char bytes[kFirmwareVersionSize] = {};
    int got = 0;
    // Both version bytes must be present; the text after them may be empty.
    if (!CommandIn(kFirmwareVersionRequest, 0, 0, bytes, kFirmwareVersionSize, &got) || got < 2)
        return false;
    // The version bytes are read as signed, so 0xFF gives -1.
    major = static_cast<signed char>(bytes[0]);
    minor = static_cast<signed char>(bytes[1]);
    if (text != nullptr && size > 0)
    {
        // Limits the copy to the text received and to the caller's buffer. With 12 bytes received
        // and a size of 63, 10 characters are copied and text[10] becomes the terminator.
        const long n = std::min(long(got - 2), size);
        std::memcpy(text, bytes + 2, size_t(n));
        if (n < size)
            text[n] = '\0';
    }
    return true;
}

bool VantixDriver::LoadFirmware(int length, long address, const void* data)
{
    // Unlike the memory commands, the index here holds 16 address bits: 0x12345678 is sent as
    // value 0x5678 and index 0x1234.
    return CommandOut(kFirmwareRequest, AddressLow(address), int(address >> 16) & 0xFFFF, data, length);
}

bool VantixDriver::ReadFirmware(int length, long address, void* buffer)
{
    return CommandIn(kFirmwareRequest, AddressLow(address), int(address >> 16) & 0xFFFF, buffer, length,
                     nullptr);
}

bool VantixDriver::AnchorReset(bool hold)
{
    // One byte written to the control address does the work: 1 holds the processor, 0 releases it.
    const unsigned char cpu = hold ? 1 : 0;
    return CommandOut(kFirmwareRequest, kCpuControlAddress, 0, &cpu, 1);
}

bool VantixDriver::IsFirmwareValid()
{
    unsigned char valid = 0;
    // A failed request and a zero answer look the same to the caller.
    return ExactIn(kFirmwareValidRequest, 0, 0, &valid, 1) && valid != 0;
}

bool VantixDriver::SendJTAGBit(int tms, int tdi, bool* tdo)
{
    unsigned char bit = 0;
    // TDI goes in the high byte and TMS in the low: tdi = 1 with tms = 1 gives 0x0101. Both should
    // be 0 or 1.
    const bool ok = CommandIn(kJtagBitRequest, tdi * 256 + tms, 0, &bit, 1, nullptr);
    if (tdo != nullptr)
        *tdo = bit != 0;
    return ok;
}

bool VantixDriver::SendJTAGBits(int count, const unsigned char* tms, const unsigned char* tdi,
                                unsigned char* tdo)
{
    if (count <= 0 || tms == nullptr || tdi == nullptr)
        return false;
    // Size in bytes of each half of the block: 16 for TMS and 16 for TDI.
    constexpr int kHalf = kJtagPieceBits / 8;
    bool ok = false;
    // Long sequences go out in pieces of up to 128 bits. A count of 200 makes one piece of 128
    // bits from byte 0 and one of 72 bits from byte 16.
    for (int done = 0; done < count; done += kJtagPieceBits)
    {
        const int bits = std::min(kJtagPieceBits, count - done);
        // Rounds up to whole bytes: 72 bits need 9 bytes, 73 need 10.
        const int bytes = (bits - 1) / 8 + 1;
        // Sent at full size even for a short piece, so TDI always starts at byte 16; the unused
        // bytes are zero.
        unsigned char block[2 * kHalf] = {};
        std::memcpy(block, tms + done / 8, size_t(bytes));
        std::memcpy(block + kHalf, tdi + done / 8, size_t(bytes));
        ok = CommandOut(kJtagBitsOutRequest, bits, 0, block, sizeof block);
        // The captured bits are fetched before the next piece is sent. A null `tdo` skips this
        // read altogether.
        if (ok && tdo != nullptr)
        {
            unsigned char in[kHalf] = {};
            ok = CommandIn(kJtagBitsInRequest, bits, 0, in, bytes, nullptr);
            for (int k = 0; ok && k < bits; ++k)
            {
                // Bits are merged one at a time so that those past `count` in the last byte of
                // `tdo` keep their value. With a count of 10, bits 2 to 7 of tdo[1] are left
                // alone.
                const int at = done + k;
                const unsigned char mask = static_cast<unsigned char>(1u << (at % 8));
                if ((in[k / 8] >> (k % 8)) & 1)
                    tdo[at / 8] |= mask;
                else
                    tdo[at / 8] &= static_cast<unsigned char>(~mask);
            }
        }
        // Pieces already sent have been shifted into the chain, and their bits in `tdo` stay
        // written; the caller cannot simply resume from the failed piece.
        if (!ok)
            break;
    }
    return ok;
}

bool VantixDriver::WriteLCD(int line, const char* text, int length)
{
    if (text == nullptr)
        return false;
    // The terminating zero is not sent.
    const int n = length > 0 ? length : int(std::strlen(text));
    return CommandOut(kMemoryRequest, line, kLcdIndex, text, n);
}

bool VantixDriver::ReadRam(void* buffer, long address, int length, int* actual)
{
    return CommandIn(kMemoryRequest, AddressLow(address), MemoryIndex(kReadRamIndex, address), buffer, length,
                     actual);
}

bool VantixDriver::WriteRam(const void* data, long address, int length)
{
    // The same index as ReadRam is intended: the out direction makes it a write.
    return CommandOut(kMemoryRequest, AddressLow(address), MemoryIndex(kReadRamIndex, address), data, length);
}

bool VantixDriver::ReadFlash(void* buffer, long address, int length, int* actual)
{
    return CommandIn(kMemoryRequest, AddressLow(address), MemoryIndex(kReadFlashIndex, address), buffer,
                     length, actual);
}

bool VantixDriver::WriteFlash(const void* data, long address, int length)
{
    return CommandOut(kMemoryRequest, AddressLow(address), MemoryIndex(kWriteFlashIndex, address), data,
                      length);
}

bool VantixDriver::EraseFlashSector(long address)
{
    return CommandOut(kMemoryRequest, AddressLow(address), MemoryIndex(kEraseSectorIndex, address), nullptr,
                      0);
}

bool VantixDriver::SendPowerCmd(int code)
{
    // A read request without data, the code being carried in the value. EraseFlash is sent the
    // same way.
    return CommandIn(kMemoryRequest, code, kPowerIndex, nullptr, 0, nullptr);
}

bool VantixDriver::EraseFlash()
{
    return CommandIn(kMemoryRequest, 0, kEraseFlashIndex, nullptr, 0, nullptr);
}

bool VantixDriver::ReadXData(void* buffer, long address, int length, int* actual)
{
    return CommandIn(kMemoryRequest, AddressLow(address), MemoryIndex(kXDataIndex, address), buffer, length,
                     actual);
}

bool VantixDriver::CopyRamToFlash(uint32_t a, uint32_t b, uint32_t c)
{
    return SendThreeValues(kRamToFlashIndex, a, b, c);
}

bool VantixDriver::ResetHardware()
{
    return CommandOut(kMemoryRequest, 0, kResetIndex, nullptr, 0);
}

bool VantixDriver::WriteSerialFifo(const void* data, int length)
{
    return CommandOut(kMemoryRequest, 0, kSerialFifoIndex, data, length);
}

bool VantixDriver::ReadSerialFifo(void* buffer, int length, int* actual)
{
    return CommandIn(kMemoryRequest, 0, kSerialFifoIndex, buffer, length, actual);
}

bool VantixDriver::CopyRamToFPGA(uint32_t a, uint32_t b, uint32_t c)
{
    return SendThreeValues(kRamToFpgaIndex, a, b, c);
}

bool VantixDriver::ExecuteCode(uint32_t address)
{
    LittleEndianWriter bytes;
    bytes.U32(address);
    return CommandOut(kMemoryRequest, 0, kExecuteIndex, bytes.Get().constData(), 4);
}

bool VantixDriver::GetCopyStatus(int* status)
{
    // Zeroed so that a reply shorter than four bytes still gives a defined status; `*status` is
    // left alone on failure.
    unsigned char bytes[4] = {};
    const bool ok = CommandIn(kMemoryRequest, 0, kCopyStatusIndex, bytes, 4, nullptr);
    if (ok && status != nullptr)
        *status = int(LittleEndianReader(bytes, 4).U32());
    return ok;
}

bool VantixDriver::WriteHelvixMSP430Cmd(int value, int flag, const void* data, int length)
{
    // Only the low byte of `flag` is kept, since anything above it would change the command in the
    // high byte of the index.
    return CommandOut(kMemoryRequest, value, kLoggerCmdIndex + (flag & 0xFF), data, length);
}

bool VantixDriver::CopyRamToHelvixMSP430(uint32_t a, uint32_t b, uint32_t c)
{
    return SendThreeValues(kRamToLoggerIndex, a, b, c);
}

bool VantixDriver::ReadHelvixMSP430Response(long* status, void* buffer, int size, int* actual)
{
    unsigned char header[kLoggerReplyHeaderSize] = {};
    // The header is read first, and a partial one is rejected before anything is decoded.
    if (!ExactIn(kMemoryRequest, 0, kLoggerResponseIndex, header, kLoggerReplyHeaderSize))
        return false;
    LittleEndianReader reader(header, kLoggerReplyHeaderSize);
    // A zero first word means there is no reply to fetch, so the data request is not sent.
    if (reader.U16() == 0)
        return false;
    if (status != nullptr)
        *status = reader.U16();
    return CommandIn(kMemoryRequest, 1, kLoggerResponseIndex, buffer, size, actual);
}

bool VantixDriver::GetAllHelvixFirmwareVersions(long& a, long& b, long& c)
{
    unsigned char bytes[6] = {};
    const bool ok = ExactIn(kMemoryRequest, 0, kLoggerVersionsIndex, bytes, 6);
    // Each version is a byte pair, with the second byte placed above bit 15 and the first in the
    // low bits. The bytes 3, 1 give 1 * 65536 + 3 = 65539.
    auto version = [&](int i) { return ok ? long(bytes[2 * i + 1]) * 65536 + bytes[2 * i] : 0L; };
    a = version(0);
    b = version(1);
    c = version(2);
    return ok;
}

bool VantixDriver::GoBootLoader(int n)
{
    return CommandOut(kMemoryRequest, n, kBootLoaderIndex, nullptr, 0);
}

bool VantixDriver::GetCpldFpgaVersion(int which, int* version)
{
    unsigned char bytes[2] = {};
    if (!ExactIn(kMemoryRequest, which, kCpldFpgaIndex, bytes, 2))
        return false;
    // This reply has its high byte first, unlike the little-endian ones elsewhere: the bytes 2, 5
    // give 517.
    if (version != nullptr)
        *version = bytes[0] * 256 + bytes[1];
    return true;
}

bool VantixDriver::WritePSOCFlash(int block, int value, int length, const void* data)
{
    // The block shares the index with the command, so only its low 8 bits are sent.
    return CommandOut(kMemoryRequest, value, kPsocFlashIndex + (block & 0xFF), data, length);
}

bool VantixDriver::WritePSOCFlashFast(int block, int value, int length, const void* data)
{
    // One copy of the atomic pointer serves the null check and all three writes, even if SetDevice
    // is called meanwhile.
    UsbDriver* device = mDevice;
    if (device == nullptr || length < 0)
        return false;
    // Eight bytes go ahead of the data: the marker word and a zero word.
    LittleEndianWriter header;
    header.U32(kPsocFastHeader).U32(0);
    LittleEndianWriter trailer;
    // The block and value follow the data instead of travelling in a request's index and value.
    // The block has 16 bits here, against 8 in WritePSOCFlash.
    trailer.U32(kPsocFastTrailer).U16(block).U16(value);
    int moved = 0;
    device->BulkWriteRequest(kPsocFastEndpoint, header.Get().constData(), header.Get().size(), &moved);
    device->BulkWriteRequest(kPsocFastEndpoint, data, length, &moved);
    return device->BulkWriteRequest(kPsocFastEndpoint, trailer.Get().constData(), trailer.Get().size(),
                                    &moved);
}

bool VantixDriver::ReadBatteryLevel(int& level, bool& first, bool& second)
{
    unsigned char bytes[kBatteryReplySize] = {};
    if (!ExactIn(kMemoryRequest, 0, kBatteryIndex, bytes, kBatteryReplySize))
        return false;
    LittleEndianReader reader(bytes, kBatteryReplySize);
    level = int(reader.U32());
    reader.Skip(4);
    const uint32_t flags = reader.U32();
    first = (flags & 1) != 0;
    second = (flags & 2) != 0;
    return true;
}

int VantixDriver::FSOpen(const QString& path, uint32_t a, uint32_t b, uint32_t c)
{
    // Encoded before the length check, because the limit applies to the UTF-16 bytes with their
    // terminator, not to characters.
    const QByteArray name = FileSystemPath(path);
    if (name.size() > kFSMaxPathBytes)
        return 0;
    LittleEndianWriter record;
    // Seven 32-bit words, 28 bytes in all, precede the path; the caller's values fill words 0, 1
    // and 4, and the rest are zero.
    record.U32(a).U32(b).U32(0).U32(0).U32(c).U32(0).U32(0).Bytes(name);
    // The 16-bit counter wraps: after 65535 the sum is cut to 0, which means no handle, so another
    // number is drawn and gives 1.
    uint16_t handle = sFileHandle.fetch_add(1) + 1;
    if (handle == 0)
        handle = sFileHandle.fetch_add(1) + 1;
    if (!CommandOut(kFileSystemRequest, kFSOpen, handle, record.Get().constData(), record.Get().size()))
        return 0;
    unsigned char assigned[2] = {};
    // The open request returns no data, so the handle is asked for separately; the proposed number
    // in the index ties this question to that open.
    if (!ExactIn(kFileSystemRequest, kFSOpenedHandle, handle, assigned, 2))
        return 0;
    // Low byte first: 34 12 gives 0x1234. This is the handle that later calls must use.
    return assigned[0] | (assigned[1] << 8);
}

bool VantixDriver::FSClose(int handle)
{
    return CommandOut(kFileSystemRequest, kFSClose, handle, nullptr, 0);
}

bool VantixDriver::FSRead(int handle, void* buffer, int length, int* actual)
{
    return CommandIn(kFileSystemRequest, kFSRead, handle, buffer, length, actual);
}

bool VantixDriver::FSWrite(int handle, const void* data, int length)
{
    return CommandOut(kFileSystemRequest, kFSWrite, handle, data, length);
}

bool VantixDriver::FSGetFileInfo(int handle, _FSFileInfo* info, bool first, bool second)
{
    if (info == nullptr)
        return false;
    // One of three operations is chosen: `second` wins, then `first`, and plain file info is used
    // when neither is set.
    const int value = second ? kFSFileInfoSecond : (first ? kFSFileInfoFirst : kFSFileInfo);
    int got = 0;
    // A reply may be shorter than the structure but needs at least 30 bytes. A rejected reply can
    // still have changed info->bytes.
    return CommandIn(kFileSystemRequest, value, handle, info->bytes, _FSFileInfo::kSize, &got) &&
           got >= kFSMinFileInfoSize;
}

int VantixDriver::FSGetNextFileInDir(int handle)
{
    unsigned char next[2] = {};
    // The handle needs both of its bytes, so a one-byte reply counts as none.
    if (!ExactIn(kFileSystemRequest, kFSNextInDir, handle, next, 2))
        return 0;
    return next[0] | (next[1] << 8);
}

bool VantixDriver::FSDelete(const QString& path)
{
    const QByteArray name = FileSystemPath(path);
    // Deletes by path, so no open handle is needed and the index is 0. The path is sent without
    // the 28-byte record that FSOpen puts before it.
    return CommandOut(kFileSystemRequest, kFSDelete, 0, name.constData(), name.size());
}
