#pragma once
#include "ZEvent.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

class QFile;
class VantixDriver;

// The firmware step of the classic Bluetooth module inside some interfaces: it opens the module's
// ".dfu" image and clears the serial FIFO to the module. This program has no transfer for the image,
// so an upgrade is refused rather than reported as done.
class BluetoothUpgrader
{
public:
    static constexpr int kReceiveSize = 2048;
    static constexpr int kFlushReads = 3;
    // The suffix at the end of a ".dfu" file, which is not part of the image.
    static constexpr int kDfuSuffixSize = 16;

    BluetoothUpgrader();
    ~BluetoothUpgrader();
    BluetoothUpgrader(const BluetoothUpgrader&) = delete;
    BluetoothUpgrader& operator=(const BluetoothUpgrader&) = delete;

    // Progress of the upgrade, 0 to 100.
    ZEvent<int> Percent;

    // The driver is not owned.
    void Init(VantixDriver* driver);
    // False when the file cannot be opened or is too short to hold its suffix.
    bool OpenFile(const char* path);
    // Always false: nothing is sent to the module. The file is closed.
    bool DoUpgrade();
    // Reads what the module sent and throws it away.
    void Flush();

    uint32_t GetImageSize() const { return mImageSize; }
    bool IsFileOpen() const;

private:
    void CloseFile();

    QByteArray mReceive;
    int mCount = 0;
    uint32_t mImageSize = 0;
    uint32_t mPosition = 0;
    VantixDriver* mDriver = nullptr;
    std::unique_ptr<QFile> mFile;
};
