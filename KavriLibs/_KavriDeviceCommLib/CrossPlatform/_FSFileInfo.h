#pragma once
#include <QString>

#include <cstdint>

// The handheld logger's file-information record as its file system sends it: the file's byte count
// (32-bit little-endian), then its name as UTF-16 text, ended by a zero unit or the record's end.
struct _FSFileInfo
{
    static constexpr int kSize = 540;
    static constexpr int kFileSizeOffset = 0;
    static constexpr int kNameOffset = 4;
    unsigned char bytes[kSize];

    uint32_t FileSize() const
    {
        return uint32_t(bytes[kFileSizeOffset]) | (uint32_t(bytes[kFileSizeOffset + 1]) << 8) |
               (uint32_t(bytes[kFileSizeOffset + 2]) << 16) | (uint32_t(bytes[kFileSizeOffset + 3]) << 24);
    }
    QString Name() const
    {
        QString name;
        for (int at = kNameOffset; at + 1 < kSize; at += 2)
        {
            const char16_t unit = char16_t(bytes[at] | (bytes[at + 1] << 8));
            if (unit == 0)
                break;
            name.append(QChar(unit));
        }
        return name;
    }
};
