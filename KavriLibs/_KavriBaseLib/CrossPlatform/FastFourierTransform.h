#pragma once

// Amplitude spectrum of n real samples, in place, on a one-based array (data[0] receives the index of
// the strongest bin; data[1..n/2+1] the amplitudes of bins 0..n/2). n must be a power of two, at least 4.
class FastFourierTransform
{
public:
    FastFourierTransform(double* data, unsigned long n);

    // False (array untouched) when n/2 < 2.
    static bool ComputeSpectrum(double* data, unsigned long n);
    // Forward complex transform of nn (real, imaginary) pairs in data[1..2nn], unscaled; false when nn < 2.
    static bool FFT(double* data, unsigned long nn);
};
