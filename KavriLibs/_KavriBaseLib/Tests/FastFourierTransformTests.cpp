/*
 * Checks an in-place FFT and its amplitude spectrum against reference tables, hand-computed
 * signals and a direct evaluation of the transform sum. Samples enter through a one-based buffer
 * that the spectrum overwrites: position k + 1 receives the amplitude of bin k, up to bin n/2, and
 * position 0 receives the position of the largest amplitude. The constructor and ComputeSpectrum
 * leave the same layout, but the static calls also return whether the size was accepted.
 */
#include "FastFourierTransform.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
struct FftCase
{
    const char* name;
    unsigned long n;
    std::vector<double> samples;
    std::vector<double> amplitudes; // bins 0..n/2
    // One-based position of the strongest bin, as left in data[0]: a peak in bin 7 is stored as 8.
    unsigned long peak;
};

const FftCase kNumpyCases[] = {
#include "fft_table.inc"
};

// One-based buffer as the transform expects: position 0 is not input.
std::vector<double> OneBased(const std::vector<double>& samples)
{
    // One slot more than there are samples, so sample i lands at position i + 1 and slot 0 is free
    // for the peak position.
    std::vector<double> data(samples.size() + 1, 0.0);
    std::copy(samples.begin(), samples.end(), data.begin() + 1);
    return data;
}

std::vector<double> Cosine(unsigned long n, double cycles, double amplitude, double phase = 0.0)
{
    std::vector<double> x(n);
    for (unsigned long i = 0; i < n; ++i)
        x[i] = amplitude * std::cos(2.0 * M_PI * cycles * static_cast<double>(i) / n + phase);
    return x;
}
} // namespace

TEST(FastFourierTransform, MatchesNumpyRfftAmplitudesAndPeak)
{
    for (const FftCase& c : kNumpyCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> data = OneBased(c.samples);
        FastFourierTransform fft(data.data(), c.n);
        for (unsigned long k = 0; k <= c.n / 2; ++k)
            EXPECT_NEAR(data[k + 1], c.amplitudes[k], 1e-9) << "bin " << k;
        EXPECT_EQ(data[0], static_cast<double>(c.peak));
    }
}

TEST(FastFourierTransform, TooShortInputIsRefusedAndLeftUnchanged)
{
    // The 7.0 in slot 0 is a marker: a refused call must not store a peak position there either.
    std::vector<double> data{7.0, 1.0, 2.0};
    EXPECT_FALSE(FastFourierTransform::ComputeSpectrum(data.data(), 2));
    EXPECT_EQ(data, (std::vector<double>{7.0, 1.0, 2.0}));

    FastFourierTransform(data.data(), 2);
    EXPECT_EQ(data, (std::vector<double>{7.0, 1.0, 2.0}));

    EXPECT_FALSE(FastFourierTransform::FFT(data.data(), 1));
}

TEST(FastFourierTransform, ConstantInputHasOnlyDcAndPeakIndexOne)
{
    // The DC amplitude is a magnitude, so -1.25 is reported as 1.25. Positions 2 to 17 hold bins 1
    // to 16, the last being n/2.
    std::vector<double> data = OneBased(std::vector<double>(32, -1.25));
    ASSERT_TRUE(FastFourierTransform::ComputeSpectrum(data.data(), 32));
    EXPECT_DOUBLE_EQ(data[1], 1.25);
    for (int k = 2; k <= 17; ++k)
        EXPECT_EQ(data[k], 0.0) << "position " << k;
    EXPECT_EQ(data[0], 1.0);
}

TEST(FastFourierTransform, CosineOfKCyclesPeaksAtKPlusOne)
{
    // With n = 64 these are the lowest non-DC bin, a middle one and the last bin below Nyquist
    // (32).
    for (unsigned long k : {1ul, 7ul, 31ul})
    {
        std::vector<double> data = OneBased(Cosine(64, k, 3.0));
        FastFourierTransform fft(data.data(), 64);
        EXPECT_NEAR(data[k + 1], 3.0, 1e-12) << k;
        EXPECT_EQ(data[0], static_cast<double>(k + 1)) << k;
    }
}

// Ties need exactly equal amplitudes, which rounding noise would break; an impulse and an n = 4 block
// are computed without rounding.
TEST(FastFourierTransform, TiesGoToTheLowerFrequency)
{
    std::vector<double> impulse(16, 0.0);
    impulse[0] = 1.0;
    std::vector<double> data = OneBased(impulse);
    FastFourierTransform fft(data.data(), 16);
    // An impulse of 1 has a transform of magnitude 1 in each bin. DC is divided by n, the other
    // bins by n and then doubled, which gives 1/16 against 2/16.
    EXPECT_EQ(data[1], 1.0 / 16);
    for (int k = 2; k <= 9; ++k)
        EXPECT_EQ(data[k], 2.0 / 16) << "position " << k;
    EXPECT_EQ(data[0], 2.0);

    // One cycle of amplitude 1 plus a Nyquist part of the same reported amplitude.
    std::vector<double> four = OneBased({1.5, -0.5, -0.5, -0.5});
    // The samples sum to 0. Bin 1 is 1.5 + 0.5 = 2 and bin 2 is 1.5 + 0.5 - 0.5 + 0.5 = 2; both
    // scale to 2 * 2 / 4 = 1, so the tie must go to position 2.
    FastFourierTransform fft4(four.data(), 4);
    EXPECT_EQ(four[2], 1.0);
    EXPECT_EQ(four[3], 1.0);
    EXPECT_EQ(four[0], 2.0);
}

namespace
{
std::vector<double> Noise(unsigned long n, unsigned int seed)
{
    std::vector<double> x(n);
    for (unsigned long i = 0; i < n; ++i)
    {
        // Unsigned wrap-around is the modulus of this generator, so a seed gives the same samples
        // on each run. The upper 24 bits are scaled to the range from -0.5 up to, but not
        // including, 0.5.
        seed = seed * 1664525u + 1013904223u;
        x[i] = double(seed >> 8) / double(1u << 24) - 0.5;
    }
    return x;
}
} // namespace

// Sizes with an odd and an even number of halvings take different first passes; both must give the sums
// of the definition, and the spectrum must be the complex transform of the same samples.
TEST(FastFourierTransform, ComplexTransformIsTheSumOfTheDefinitionAndTheSpectrumFollowsIt)
{
    for (unsigned long n : {4ul, 8ul, 16ul, 32ul, 64ul, 128ul, 256ul, 512ul, 1024ul, 2048ul})
    {
        SCOPED_TRACE(n);
        const std::vector<double> samples = Noise(n, unsigned(n));

        // n real samples as n complex values with no imaginary part.
        std::vector<double> complex(2 * n + 1, 0.0);
        for (unsigned long i = 0; i < n; ++i)
            complex[2 * i + 1] = samples[i];
        ASSERT_TRUE(FastFourierTransform::FFT(complex.data(), n));
        // The direct sum costs n steps per bin, so sizes above 64 check every seventh bin.
        for (unsigned long k = 0; k < n; k += (n > 64 ? 7 : 1))
        {
            long double re = 0.0L, im = 0.0L;
            for (unsigned long j = 0; j < n; ++j)
            {
                // The angle repeats after n steps, so reducing j * k modulo n first keeps it below
                // one turn and preserves precision.
                const long double angle = 2.0L * 3.14159265358979323846264338327950288L *
                                          static_cast<long double>((j * k) % n) / static_cast<long double>(n);
                re += samples[j] * std::cos(angle);
                // The sine is added, so this transform uses the positive exponent; a change of
                // sign convention would fail here.
                im += samples[j] * std::sin(angle);
            }
            EXPECT_NEAR(complex[2 * k + 1], double(re), 1e-12 * n) << "bin " << k;
            EXPECT_NEAR(complex[2 * k + 2], double(im), 1e-12 * n) << "bin " << k;
        }

        std::vector<double> spectrum = OneBased(samples);
        ASSERT_TRUE(FastFourierTransform::ComputeSpectrum(spectrum.data(), n));
        const double dn = double(n);
        EXPECT_NEAR(spectrum[1], std::fabs(complex[1]) / dn, 1e-14);
        // The Nyquist bin n/2 is doubled like the bins below it; DC above is not.
        for (unsigned long k = 1; k <= n / 2; ++k)
            EXPECT_NEAR(spectrum[k + 1], 2.0 * std::hypot(complex[2 * k + 1], complex[2 * k + 2]) / dn, 1e-14)
                << "bin " << k;
    }
}

TEST(FastFourierTransform, SizesThatAreNoPowerOfTwoAreRefused)
{
    // 25 slots hold 12 complex values plus the unused first slot, enough for either call's layout.
    std::vector<double> data(25, 1.0);
    const std::vector<double> before = data;
    EXPECT_FALSE(FastFourierTransform::ComputeSpectrum(data.data(), 12));
    EXPECT_FALSE(FastFourierTransform::FFT(data.data(), 6));
    EXPECT_EQ(data, before);
}
