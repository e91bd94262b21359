#include "FastFourierTransform.h"
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxLog2 = 8 * int(sizeof(unsigned long)) - 1;

// What a transform of one size needs besides its data, made once per size and thread so that a call
// neither allocates nor evaluates a sine.
struct Plan
{
    explicit Plan(unsigned long nn);

    unsigned long nn;
    // Pairs (i, j), i < j, that the bit-reversal permutation swaps.
    std::vector<std::pair<unsigned long, unsigned long>> swaps;
    // Per radix-4 pass in order, per k < h: w^k, w^2k, w^3k as (re, im), w = e^(2 pi i / 4h).
    std::vector<double> radix4;
    // e^(i pi j / nn) for j = 1 .. nn/2 - 1: the split of a real transform of 2 nn samples.
    std::vector<double> split;
};

bool IsPowerOfTwo(unsigned long n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

int Log2(unsigned long n)
{
    int log = 0;
    while ((1ul << log) < n)
        ++log;
    return log;
}

// The first pass is radix 2 when the number of radix-2 stages is odd.
unsigned long FirstRadix4Half(unsigned long nn)
{
    return (Log2(nn) % 2) != 0 ? 2 : 1;
}

Plan::Plan(unsigned long nn) : nn(nn)
{
    const int bits = Log2(nn);
    for (unsigned long i = 0; i < nn; ++i)
    {
        unsigned long j = 0;
        for (int b = 0; b < bits; ++b)
            j |= ((i >> b) & 1ul) << (bits - 1 - b);
        if (i < j)
            swaps.emplace_back(i, j);
    }
    for (unsigned long h = FirstRadix4Half(nn); 4 * h <= nn; h *= 4)
        for (unsigned long k = 0; k < h; ++k)
            for (unsigned long p = 1; p <= 3; ++p)
            {
                const double angle = kTwoPi * double(p * k) / double(4 * h);
                radix4.push_back(std::cos(angle));
                radix4.push_back(std::sin(angle));
            }
    for (unsigned long j = 1; j < nn / 2; ++j)
    {
        const double angle = 0.5 * kTwoPi * double(j) / double(nn);
        split.push_back(std::cos(angle));
        split.push_back(std::sin(angle));
    }
}

const Plan& PlanFor(unsigned long nn)
{
    thread_local std::unique_ptr<Plan> plans[kMaxLog2 + 1];
    std::unique_ptr<Plan>& plan = plans[Log2(nn)];
    if (!plan)
        plan = std::make_unique<Plan>(nn);
    return *plan;
}

// Forward transform, e^(+2 pi i jk / nn), of nn complex values (re, im) from d[0]; nn a power of two.
void Transform(double* d, const Plan& plan)
{
    const unsigned long nn = plan.nn;
    for (const auto& s : plan.swaps)
    {
        std::swap(d[2 * s.first], d[2 * s.second]);
        std::swap(d[2 * s.first + 1], d[2 * s.second + 1]);
    }
    unsigned long h = FirstRadix4Half(nn);
    if (h == 2)
        for (unsigned long b = 0; b < 2 * nn; b += 4)
        {
            const double ar = d[b], ai = d[b + 1], br = d[b + 2], bi = d[b + 3];
            d[b] = ar + br;
            d[b + 1] = ai + bi;
            d[b + 2] = ar - br;
            d[b + 3] = ai - bi;
        }
    // Two radix-2 stages at a time: quarters q0..q3 of a block of 4h make its transform with three
    // twiddles per k.
    const double* tw = plan.radix4.data();
    for (; 4 * h <= nn; h *= 4)
    {
        for (unsigned long block = 0; block < nn; block += 4 * h)
        {
            double* q0 = d + 2 * block;
            double* q1 = q0 + 2 * h;
            double* q2 = q1 + 2 * h;
            double* q3 = q2 + 2 * h;
            for (unsigned long k = 0; k < h; ++k)
            {
                const double* w = tw + 6 * k;
                const unsigned long re = 2 * k, im = 2 * k + 1;
                const double t1r = w[2] * q1[re] - w[3] * q1[im];
                const double t1i = w[2] * q1[im] + w[3] * q1[re];
                const double t2r = w[0] * q2[re] - w[1] * q2[im];
                const double t2i = w[0] * q2[im] + w[1] * q2[re];
                const double t3r = w[4] * q3[re] - w[5] * q3[im];
                const double t3i = w[4] * q3[im] + w[5] * q3[re];
                const double ar = q0[re] + t1r, ai = q0[im] + t1i;
                const double br = q0[re] - t1r, bi = q0[im] - t1i;
                const double cr = t2r + t3r, ci = t2i + t3i;
                // i (t2 - t3)
                const double dr = t3i - t2i, di = t2r - t3r;
                q0[re] = ar + cr;
                q0[im] = ai + ci;
                q2[re] = ar - cr;
                q2[im] = ai - ci;
                q1[re] = br + dr;
                q1[im] = bi + di;
                q3[re] = br - dr;
                q3[im] = bi - di;
            }
        }
        tw += 6 * h;
    }
}
} // namespace

FastFourierTransform::FastFourierTransform(double* data, unsigned long n)
{
    ComputeSpectrum(data, n);
}

bool FastFourierTransform::FFT(double* data, unsigned long nn)
{
    if (data == nullptr || nn < 2 || !IsPowerOfTwo(nn))
        return false;
    Transform(data + 1, PlanFor(nn));
    return true;
}

bool FastFourierTransform::ComputeSpectrum(double* data, unsigned long n)
{
    if (data == nullptr || n / 2 < 2 || !IsPowerOfTwo(n))
        return false;
    const unsigned long nn = n >> 1;
    const Plan& plan = PlanFor(nn);
    // The n real samples as n/2 complex values, then split into the transform of the real sequence.
    Transform(data + 1, plan);

    const unsigned long np3 = n + 3;
    const double* w = plan.split.data();
    for (unsigned long i = 2; i <= (n >> 2); ++i, w += 2)
    {
        const unsigned long i1 = i + i - 1;
        const unsigned long i2 = i1 + 1;
        const unsigned long i3 = np3 - i2;
        const unsigned long i4 = i3 + 1;
        const double wr = w[0];
        const double wi = w[1];
        const double h1r = 0.5 * (data[i1] + data[i3]);
        const double h1i = 0.5 * (data[i2] - data[i4]);
        const double h2r = 0.5 * (data[i2] + data[i4]);
        const double h2i = -0.5 * (data[i1] - data[i3]);
        data[i1] = h1r + wr * h2r - wi * h2i;
        data[i2] = h1i + wr * h2i + wi * h2r;
        data[i3] = h1r - wr * h2r + wi * h2i;
        data[i4] = -h1i + wr * h2i + wi * h2r;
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
