#include "FastFourierTransform.h"
#include <cmath>
#include <utility>

FastFourierTransform::FastFourierTransform(double* data, unsigned long n)
{
    ComputeSpectrum(data, n);
}

bool FastFourierTransform::FFT(double* data, unsigned long nn)
{
    if (data == nullptr || nn < 2)
        return false;

    const unsigned long n = nn << 1;
    unsigned long j = 1;
    for (unsigned long i = 1; i < n; i += 2)
    {
        if (j > i)
        {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        unsigned long m = nn;
        while (m >= 2 && j > m)
        {
            j -= m;
            m >>= 1;
        }
        j += m;
    }

    unsigned long mmax = 2;
    while (n > mmax)
    {
        const unsigned long step = mmax << 1;
        const double theta = 6.28318530717959 / static_cast<double>(mmax);
        const double s = std::sin(0.5 * theta);
        const double wpr = -2.0 * s * s;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (unsigned long m = 1; m < mmax; m += 2)
        {
            for (unsigned long i = m; i <= n; i += step)
            {
                const unsigned long k = i + mmax;
                const double tr = wr * data[k] - wi * data[k + 1];
                const double ti = wr * data[k + 1] + wi * data[k];
                data[k] = data[i] - tr;
                data[k + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            const double oldWr = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + oldWr * wpi + wi;
        }
        mmax = step;
    }
    return true;
}

bool FastFourierTransform::ComputeSpectrum(double* data, unsigned long n)
{
    if (data == nullptr || n / 2 < 2)
        return false;
    if (!FFT(data, n >> 1))
        return false;

    const double theta = 3.141592653589793 / static_cast<double>(n >> 1);
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double wr = 1.0 + wpr;
    double wi = wpi;
    const unsigned long np3 = n + 3;
    for (unsigned long i = 2; i <= (n >> 2); ++i)
    {
        const unsigned long i1 = i + i - 1;
        const unsigned long i2 = i1 + 1;
        const unsigned long i3 = np3 - i2;
        const unsigned long i4 = i3 + 1;
        const double h1r = 0.5 * (data[i1] + data[i3]);
        const double h1i = 0.5 * (data[i2] - data[i4]);
        const double h2r = 0.5 * (data[i2] + data[i4]);
        const double h2i = -0.5 * (data[i1] - data[i3]);
        data[i1] = h1r + wr * h2r - wi * h2i;
        data[i2] = h1i + wr * h2i + wi * h2r;
        data[i3] = h1r - wr * h2r + wi * h2i;
        data[i4] = -h1i + wr * h2i + wi * h2r;
        const double oldWr = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + oldWr * wpi + wi;
    }

    const double dn = static_cast<double>(n);
    const double a = data[1];
    const double b = data[2];
    data[1] = std::fabs(a + b) / dn;
    const double nyquist = 2.0 * std::fabs(a - b) / dn;

    double largest = 0.0;
    unsigned long largestIndex = 1;
    for (unsigned long k = 2; k <= (n >> 1); ++k)
    {
        const double re = data[2 * k - 1];
        const double im = data[2 * k];
        const double amplitude = 2.0 * std::sqrt(re * re + im * im) / dn;
        data[k] = amplitude;
        if (amplitude > largest)
        {
            largest = amplitude;
            largestIndex = k;
        }
    }

    const unsigned long nyquistIndex = (n >> 1) + 1;
    data[nyquistIndex] = nyquist;
    data[0] = static_cast<double>(nyquist > largest ? nyquistIndex : largestIndex);
    return true;
}
