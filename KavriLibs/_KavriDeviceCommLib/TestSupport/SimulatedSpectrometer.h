#pragma once
#include <QByteArray>
#include <QMutex>

#include <memory>

namespace KavriTest
{
class FakeUsbDevice;

// A spectrometer of one model row on the fake USB bus: it answers the status, information, serial
// number and spectrum commands on its bulk endpoints, or as vendor requests for the maker's model.
class SimulatedSpectrometer
{
public:
    // `row` picks the endpoints and status layout of the driver's model table.
    SimulatedSpectrometer(std::shared_ptr<FakeUsbDevice> device, int row, bool highSpeed = false);

    // The raw spectrum bytes the next reads answer.
    void SetSpectrum(const QByteArray& raw);
    // The 16-byte status answer.
    QByteArray Status() const;

private:
    void OnCommand(const QByteArray& command);
    QByteArray Answer(int command, int slot) const;

    std::shared_ptr<FakeUsbDevice> mDevice;
    int mRow;
    bool mHighSpeed;
    mutable QMutex mMutex;
    QByteArray mSpectrum;
};
} // namespace KavriTest
