#pragma once
#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QVector>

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
    // The spectrum in percent of full scale, as raw words of the sixteen-bit or the maker's models.
    void SetPercentSpectrum(const QVector<double>& percent);
    // Spectrum reads answer nothing while set.
    void SetReadFailure(bool fail);
    void SetSerialNumber(const QByteArray& serial);
    void SetInfoText(int slot, const QByteArray& text);
    // The maker's model answers this to the coefficient-block request.
    void SetCoefficientBlock(const QByteArray& block);
    // The 16-byte status answer.
    QByteArray Status() const;

private:
    void OnCommand(const QByteArray& command);
    QByteArray Answer(int command, int slot) const;
    QByteArray CoefficientBlock() const;

    std::shared_ptr<FakeUsbDevice> mDevice;
    int mRow;
    bool mHighSpeed;
    mutable QMutex mMutex;
    QByteArray mSpectrum;
    bool mReadFailure = false;
    QByteArray mSerialNumber = "SN-0042";
    QMap<int, QByteArray> mInfoTexts;
    QByteArray mCoefficientBlock;
};
} // namespace KavriTest
