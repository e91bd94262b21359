#pragma once
#include <QByteArray>
#include <QString>

// Reads an Intel HEX or Motorola S-record image file for a driver that loads a device's program into its
// memory; the firmware update's file reader is one, handed to the driver from above.
class IKavriFirmwareImageReader
{
public:
    virtual ~IKavriFirmwareImageReader() = default;

    // Places the byte for address base + i at index i of `image` for the records that lie wholly within
    // `size` bytes of `base`; records wholly outside are skipped, and one that crosses an edge of the span
    // is not a valid record. `image` must hold at least `size` bytes and ends cut after the highest byte
    // written. False on failure, with GetLastError telling why.
    virtual bool ReadHexOrSRecFile(const QString& path, QByteArray& image, unsigned int base,
                                   unsigned int size) = 0;
    // 0 none; 1 the file cannot be opened; 2 a line is not a valid record.
    virtual int GetLastError() const = 0;
};
