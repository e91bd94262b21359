/*
 * Opens a Bluetooth firmware image, works out its size without the DFU suffix, and drains the
 * module's serial FIFO. Init takes the driver and flushes stale input; without a driver, Flush
 * merely resets the count.
 */
#include "BluetoothUpgrader.h"

#include "VantixDriver.h"

#include <QDebug>
#include <QFile>

BluetoothUpgrader::BluetoothUpgrader() : mReceive(kReceiveSize, '\0') {}

BluetoothUpgrader::~BluetoothUpgrader() = default;

void BluetoothUpgrader::Init(VantixDriver* driver)
{
    mDriver = driver;
    mCount = 0;
    mImageSize = 0;
    mPosition = 0;
    Flush();
}

void BluetoothUpgrader::Flush()
{
    if (mDriver != nullptr)
        for (int i = 0; i < kFlushReads; ++i)
        {
            int got = 0;
            // Each read overwrites the last one, as the bytes are only meant to be discarded.
            mDriver->ReadSerialFifo(mReceive.data(), kReceiveSize, &got);
        }
    mCount = 0;
}

bool BluetoothUpgrader::OpenFile(const char* path)
{
    CloseFile();
    // The file stays local until its size is checked, so a refused file closes itself and
    // IsFileOpen remains false.
    auto file = std::make_unique<QFile>(QString::fromUtf8(path));
    if (!file->open(QIODevice::ReadOnly))
        return false;
    if (file->size() < kDfuSuffixSize)
    {
        qDebug().noquote() << QStringLiteral("Bluetooth firmware file '%1' is shorter than its suffix")
                                  .arg(QString::fromUtf8(path));
        return false;
    }
    mImageSize = uint32_t(file->size() - kDfuSuffixSize);
    mPosition = 0;
    mFile = std::move(file);
    return true;
}

bool BluetoothUpgrader::IsFileOpen() const
{
    return mFile != nullptr && mFile->isOpen();
}

void BluetoothUpgrader::CloseFile()
{
    mFile.reset();
    mImageSize = 0;
    mPosition = 0;
}

bool BluetoothUpgrader::DoUpgrade()
{
    Percent.Raise(0);
    Flush();
    CloseFile();
    qDebug("Bluetooth module firmware upgrade is not supported");
    return false;
}
