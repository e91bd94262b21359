// Reads the input as a spectrometer calibration file; what is taken must write back to the same
// spectra.
#include "FuzzTarget.h"
#include "SpectrometerInterface.h"

#include <QBuffer>
#include <QByteArray>
#include <QVector>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    KavriFuzz::EnsureApplication();
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    // One-element marker values that differ from each other, so that a refused file which touched
    // or swapped either vector is noticed.
    QVector<double> reference{-1.0};
    QVector<double> dark{-2.0};
    if (!SpectrometerInterface::ReadCalibration(buffer, reference, dark))
    {
        if (reference != QVector<double>{-1.0} || dark != QVector<double>{-2.0})
            KavriFuzz::Fail("a refused file changed the spectra");
        return 0;
    }
    const int n = reference.size();
    // A file holds 8 bytes plus three 8-byte values per pixel, so 100 pixels need at least 2408
    // bytes.
    if (n < SpectrometerInterface::kFewestCalibrationPixels ||
        n > SpectrometerInterface::kMostCalibrationPixels || dark.size() != n ||
        qint64(size) < 24 * qint64(n) + 8)
        KavriFuzz::Fail("a taken file has counts it cannot hold");
    const QByteArray written = SpectrometerInterface::CalibrationBytes(reference, dark, QVector<double>(n));
    // Only the leading 8 bytes and the two spectra are compared, 1608 bytes for 100 pixels. The
    // third vector is written from zeros here, so its bytes may differ from the input.
    const int spectra = 8 + 16 * n;
    if (written.size() != 24 * n + 8 || std::memcmp(written.constData(), data, size_t(spectra)) != 0)
        KavriFuzz::Fail("the spectra do not write back to the bytes read");
    return 1;
}
