#include "BLELogBlockReader.h"

#include <QDebug>

namespace
{
uint64_t LittleEndian(const unsigned char* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

int FieldSize(int tag)
{
    switch (tag)
    {
    case BLELogBlockReader::Tag::StartTime:
        return BLELogBlockReader::kStartTimeSize;
    case BLELogBlockReader::Tag::ChannelConfig:
        return BLELogBlockReader::kChannelConfigSize;
    case BLELogBlockReader::Tag::TimeOffset:
        return BLELogBlockReader::kTimeOffsetSize;
    default:
        return 0;
    }
}
} // namespace

bool BLELogBlockReader::Read(const unsigned char* data, int length, Handler& handler)
{
    if (data == nullptr)
        return length <= 0;
    int address = 0;
    while (address < length)
    {
        if (length - address < kHeaderSize)
        {
            qDebug("Log block at addr %06x: header cut at the end of the log", address);
            return false;
        }
        const int tag = data[address];
        const int size = data[address + 1] == 0 ? kZeroLength : data[address + 1];
        const unsigned char* payload = data + address + kHeaderSize;
        if (size > length - address - kHeaderSize || size < FieldSize(tag))
        {
            qDebug("Log block at addr %06x: tag=0x%02x, len=%d does not fit the log", address, tag, size);
            return false;
        }
        bool goOn = true;
        switch (tag)
        {
        case Tag::Skipped:
        case Tag::SkippedToo:
            break;
        case Tag::StartTime:
            goOn = handler.OnStartTime(LittleEndian(payload, kStartTimeSize));
            break;
        case Tag::ChannelConfig:
            goOn = handler.OnChannelPeriod(payload[0], uint32_t(LittleEndian(payload + 1, 4)));
            break;
        case Tag::TimeOffset:
            goOn = handler.OnTimeOffset(uint32_t(LittleEndian(payload, kTimeOffsetSize)));
            break;
        default:
            if (tag >= Tag::FirstData && tag <= Tag::LastData)
                goOn = handler.OnChannelData(tag - Tag::FirstData, address, payload, size);
            else
                qDebug("Unknown block at addr %06x: tag=0x%02x, len=%d", address, tag, size);
            break;
        }
        if (!goOn)
            return true;
        address += size + kHeaderSize;
    }
    return true;
}
