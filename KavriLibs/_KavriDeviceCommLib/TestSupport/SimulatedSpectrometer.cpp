/*
 * Answers a spectrometer driver's commands on a fake USB device, using canned data that a test
 * sets. The constructor looks up the model row and installs one hook: a control script for a model
 * without a bulk command endpoint, or a bulk-out hook for the others. Both lead to Answer for
 * short replies and to OnCommand for spectra, which are queued as bulk input. The mutex guards the
 * canned data, so a test can change it between reads.
 */
#include "SimulatedSpectrometer.h"

#include "FakeUsbDevice.h"
#include "SpectrometerDriver.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KavriTest
{
SimulatedSpectrometer::SimulatedSpectrometer(std::shared_ptr<FakeUsbDevice> device, int row, bool highSpeed)
    : mDevice(std::move(device)), mRow(row), mHighSpeed(highSpeed)
{
    // The row must name an entry of the driver's table, because the model is dereferenced at once.
    // Both hooks capture this object, so it must live as long as the device may call them.
    const SpectrometerDriver::Model* model = SpectrometerDriver::ModelAt(row);
    if (model->commandOut == SpectrometerDriver::kNoEndpoint)
    {
        mDevice->SetControlScript(
            [this](const FakeUsbDevice::Control& request, unsigned char* buffer)
            {
                // A clear top bit in the request type means host to device. Only the spectrum
                // command has an effect there; the full length is returned as accepted either way.
                if ((request.requestType & 0x80) == 0)
                {
                    if (request.request == SpectrometerDriver::kSpectrumCommand)
                        OnCommand(QByteArray(1, char(request.request)));
                    return request.length;
                }
                const QByteArray answer = request.index == SpectrometerDriver::kInfoBlockIndex
                                              ? CoefficientBlock()
                                              : Answer(request.request, request.value);
                // The copy is limited to what the host asked for, and an unknown request gives an
                // empty answer and a count of 0.
                const int n = std::min(request.length, int(answer.size()));
                std::memcpy(buffer, answer.constData(), size_t(n));
                return n;
            });
        return;
    }
    const int out = model->commandOut;
    mDevice->SetBulkOutHook(
        [this, out](int endpoint, const QByteArray& data)
        {
            if (endpoint == out && !data.isEmpty())
                OnCommand(data);
        });
}

void SimulatedSpectrometer::SetSpectrum(const QByteArray& raw)
{
    QMutexLocker lock(&mMutex);
    mSpectrum = raw;
}

void SimulatedSpectrometer::SetPercentSpectrum(const QVector<double>& percent)
{
    const SpectrometerDriver::Model* model = SpectrometerDriver::ModelAt(mRow);
    // 100 percent becomes 4095 on the twelve-bit scale and 32767 on the other.
    const double scale = model->conversion == SpectrometerDriver::Conversion::MakerTwelveBit ? 40.95 : 327.67;
    QByteArray raw;
    for (double v : percent)
    {
        // Each word goes out low byte first, so 4095 is FF 0F. Negative values become 0 and large
        // ones stop at FFFF.
        const int word = std::clamp(int(std::lround(v * scale)), 0, 0xFFFF);
        raw.append(char(word & 0xFF));
        raw.append(char(word >> 8));
    }
    // The lock is taken inside SetSpectrum, so it must not already be held here.
    SetSpectrum(raw);
}

void SimulatedSpectrometer::SetReadFailure(bool fail)
{
    QMutexLocker lock(&mMutex);
    mReadFailure = fail;
}

void SimulatedSpectrometer::SetSerialNumber(const QByteArray& serial)
{
    QMutexLocker lock(&mMutex);
    mSerialNumber = serial;
}

void SimulatedSpectrometer::SetInfoText(int slot, const QByteArray& text)
{
    QMutexLocker lock(&mMutex);
    mInfoTexts[slot] = text;
}

void SimulatedSpectrometer::SetCoefficientBlock(const QByteArray& block)
{
    QMutexLocker lock(&mMutex);
    mCoefficientBlock = block;
}

QByteArray SimulatedSpectrometer::CoefficientBlock() const
{
    QMutexLocker lock(&mMutex);
    return mCoefficientBlock;
}

QByteArray SimulatedSpectrometer::Status() const
{
    const SpectrometerDriver::Model* model = SpectrometerDriver::ModelAt(mRow);
    QByteArray status(16, '\0');
    // The pixel count is sent low byte first.
    status[0] = char(model->pixels & 0xFF);
    status[1] = char(model->pixels >> 8);
    status[2] = 100;
    if (!model->millisecondCommands)
        status[14] = char(mHighSpeed ? 1 : 0);
    return status;
}

QByteArray SimulatedSpectrometer::Answer(int command, int slot) const
{
    switch (command)
    {
    case SpectrometerDriver::kStatusCommand:
        return Status();
    case SpectrometerDriver::kInfoCommand:
    {
        QMutexLocker lock(&mMutex);
        const QByteArray text = mInfoTexts.value(slot, "Slot " + QByteArray::number(slot));
        // Slot 2 with no text set answers 05 02 and then "Slot 2", padded with zeros to 20 bytes.
        // Longer text is not cut.
        return (QByteArray("\x05") + char(slot) + text).leftJustified(20, '\0');
    }
    case SpectrometerDriver::kSerialNumberCommand:
    {
        QMutexLocker lock(&mMutex);
        // Only the bulk models echo the command byte.
        const bool vendorRequests =
            SpectrometerDriver::ModelAt(mRow)->commandOut == SpectrometerDriver::kNoEndpoint;
        return (vendorRequests ? mSerialNumber : QByteArray("\x08") + mSerialNumber).leftJustified(64, '\0');
    }
    default:
        return QByteArray();
    }
}

void SimulatedSpectrometer::OnCommand(const QByteArray& command)
{
    // The command must not be empty; the bulk hook checks this before calling.
    const int code = uchar(command[0]);
    if (code != SpectrometerDriver::kSpectrumCommand)
    {
        const QByteArray answer = Answer(code, command.size() > 1 ? uchar(command[1]) : 0);
        if (!answer.isEmpty())
            mDevice->QueueBulkIn(answer);
        return;
    }
    QByteArray spectrum;
    {
        // The spectrum is copied under the lock and queued after its release, so the device is
        // never called with the mutex held.
        QMutexLocker lock(&mMutex);
        if (mReadFailure)
            return;
        spectrum = mSpectrum;
    }
    const SpectrometerDriver::Model* model = SpectrometerDriver::ModelAt(mRow);
    if (mHighSpeed && model->secondSpectrumIn != SpectrometerDriver::kNoEndpoint)
    {
        // In high-speed mode the spectrum goes out as two transfers in order, the second holding
        // whatever lies beyond the first block.
        mDevice->QueueBulkIn(spectrum.left(SpectrometerDriver::kHighSpeedFirstBlock));
        mDevice->QueueBulkIn(spectrum.mid(SpectrometerDriver::kHighSpeedFirstBlock));
        return;
    }
    mDevice->QueueBulkIn(spectrum);
}
} // namespace KavriTest
