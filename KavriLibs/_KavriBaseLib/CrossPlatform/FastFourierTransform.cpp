#include "FastFourierTransform.h"
#include <cmath>
#include <memory>
#include <vector>

// A self-sorting (Stockham) radix-4 transform: each pass reads one buffer and writes the other in
// natural order, so there is no bit-reversal pass. Real and imaginary parts live in separate arrays and
// every inner loop runs over contiguous elements through restricted pointers, so the compiler vectorises
// the loops without shuffles or run-time overlap checks.

namespace
{
constexpr int kMaxLog2 = 8 * int(sizeof(unsigned long)) - 1;

using Input = const double* __restrict;
using Output = double* __restrict;

// The passes are written once, always inlined, and compiled twice: for the baseline processor and, on
// x86-64, for AVX2 (the same operations four wide, without fused multiply-adds, so the results do not
// depend on the processor). The processor is asked once; no resolver runs before the program starts,
// which the sanitizers' run-times would not survive.
#define KAVRI_FFT_INLINE [[gnu::always_inline]] inline
#if defined(__x86_64__)
#define KAVRI_FFT_AVX2 1
#endif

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

// e^(2 pi i num / den); exact at the quarter turns, so that transforms of exact data stay exact.
void Root(unsigned long num, unsigned long den, double& re, double& im)
{
    num %= den;
    if ((4 * num) % den == 0)
    {
        static const double kQuarterRe[] = {1.0, 0.0, -1.0, 0.0};
        static const double kQuarterIm[] = {0.0, 1.0, 0.0, -1.0};
        re = kQuarterRe[4 * num / den];
        im = kQuarterIm[4 * num / den];
        return;
    }
    const long double angle = 6.283185307179586476925286766559005768L * static_cast<long double>(num) /
                              static_cast<long double>(den);
    re = static_cast<double>(std::cos(angle));
    im = static_cast<double>(std::sin(angle));
}

// One pass turns the transforms of length `length` of the `4 stride` sequences x[s + 4 stride t] into
// those of length 4 length of the `stride` sequences x[s + stride t].
struct Pass
{
    unsigned long length;
    unsigned long stride;
    // Six arrays of `length`: re and im of w^f, w^2f, w^3f, w = e^(2 pi i / 4 length).
    const double* twiddles;
};

// What a transform of one size needs besides its data, made once per size and thread so that a call
// neither allocates nor evaluates a sine.
struct Plan
{
    explicit Plan(unsigned long nn);

    unsigned long nn;
    // The first pass (length 1, no twiddles) is radix 2 when log2(nn) is odd, radix 4 otherwise.
    bool radix2First;
    std::vector<Pass> passes;
    std::vector<double> twiddles;
    // e^(i pi k / nn), k < nn / 2: the split of a real transform of 2 nn samples.
    std::vector<double> splitRe;
    std::vector<double> splitIm;
    // Two buffers of nn complex values (all re, then all im).
    std::vector<double> work;
};

Plan::Plan(unsigned long nn) : nn(nn), radix2First(Log2(nn) % 2 != 0), work(4 * nn)
{
    std::vector<unsigned long> offsets;
    for (unsigned long length = radix2First ? 2 : 4; length < nn; length *= 4)
    {
        offsets.push_back(twiddles.size());
        passes.push_back({length, nn / (4 * length), nullptr});
        twiddles.resize(twiddles.size() + 6 * length);
        double* w = twiddles.data() + offsets.back();
        for (unsigned long c = 1; c <= 3; ++c)
            for (unsigned long f = 0; f < length; ++f)
                Root(c * f, 4 * length, w[(2 * c - 2) * length + f], w[(2 * c - 1) * length + f]);
    }
    for (size_t p = 0; p < passes.size(); ++p)
        passes[p].twiddles = twiddles.data() + offsets[p];
    splitRe.resize(nn / 2);
    splitIm.resize(nn / 2);
    for (unsigned long k = 0; k < nn / 2; ++k)
        Root(k, 2 * nn, splitRe[k], splitIm[k]);
}

Plan& PlanFor(unsigned long nn)
{
    thread_local std::unique_ptr<Plan> plans[kMaxLog2 + 1];
    std::unique_ptr<Plan>& plan = plans[Log2(nn)];
    if (!plan)
        plan = std::make_unique<Plan>(nn);
    return *plan;
}

// The four-point transform of the +i convention on a0..a3 (twiddled already).
struct Butterfly
{
    double y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
    KAVRI_FFT_INLINE Butterfly(double a0r, double a0i, double a1r, double a1i, double a2r, double a2i,
                               double a3r, double a3i)
    {
        const double b0r = a0r + a2r, b0i = a0i + a2i;
        const double b1r = a0r - a2r, b1i = a0i - a2i;
        const double b2r = a1r + a3r, b2i = a1i + a3i;
        const double b3r = a1r - a3r, b3i = a1i - a3i;
        y0r = b0r + b2r;
        y0i = b0i + b2i;
        y2r = b0r - b2r;
        y2i = b0i - b2i;
        // b1 ± i b3
        y1r = b1r - b3i;
        y1i = b1i + b3r;
        y3r = b1r + b3i;
        y3i = b1i - b3r;
    }
};

// The eight output arrays of a pass, each its own restricted parameter of the loops below so that the
// compiler knows they do not overlap.
struct Outputs
{
    double* y0r;
    double* y0i;
    double* y1r;
    double* y1i;
    double* y2r;
    double* y2i;
    double* y3r;
    double* y3i;
};

// Quarters of `quarter` elements of (yr, yi), from `offset`.
KAVRI_FFT_INLINE Outputs Quarters(double* yr, double* yi, unsigned long offset, unsigned long quarter)
{
    return {yr + offset,
            yi + offset,
            yr + offset + quarter,
            yi + offset + quarter,
            yr + offset + 2 * quarter,
            yi + offset + 2 * quarter,
            yr + offset + 3 * quarter,
            yi + offset + 3 * quarter};
}

// Plain pointers: the loops that call it restrict theirs, and restricting these again would hide that.
KAVRI_FFT_INLINE void Store(const Butterfly& b, unsigned long s, double* y0r, double* y0i, double* y1r,
                            double* y1i, double* y2r, double* y2i, double* y3r, double* y3i)
{
    y0r[s] = b.y0r;
    y0i[s] = b.y0i;
    y1r[s] = b.y1r;
    y1i[s] = b.y1i;
    y2r[s] = b.y2r;
    y2i[s] = b.y2i;
    y3r[s] = b.y3r;
    y3i[s] = b.y3i;
}

// `count` butterflies from four interleaved (re, im) inputs, no twiddles.
KAVRI_FFT_INLINE void InterleavedButterflies(unsigned long count, Input x0, Input x1, Input x2, Input x3,
                                             Output y0r, Output y0i, Output y1r, Output y1i, Output y2r,
                                             Output y2i, Output y3r, Output y3i)
{
    for (unsigned long s = 0; s < count; ++s)
    {
        const Butterfly b(x0[2 * s], x0[2 * s + 1], x1[2 * s], x1[2 * s + 1], x2[2 * s], x2[2 * s + 1],
                          x3[2 * s], x3[2 * s + 1]);
        Store(b, s, y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
    }
}

// `count` butterflies from contiguous inputs, with one set of twiddles (w, w^2, w^3) for all.
KAVRI_FFT_INLINE void ContiguousButterflies(unsigned long count, Input x0r, Input x0i, Input x1r, Input x1i,
                                            Input x2r, Input x2i, Input x3r, Input x3i, const double (&w)[6],
                                            Output y0r, Output y0i, Output y1r, Output y1i, Output y2r,
                                            Output y2i, Output y3r, Output y3i)
{
    const double c1r = w[0], c1i = w[1], c2r = w[2], c2i = w[3], c3r = w[4], c3i = w[5];
    for (unsigned long s = 0; s < count; ++s)
    {
        const double a1r = x1r[s] * c1r - x1i[s] * c1i;
        const double a1i = x1r[s] * c1i + x1i[s] * c1r;
        const double a2r = x2r[s] * c2r - x2i[s] * c2i;
        const double a2i = x2r[s] * c2i + x2i[s] * c2r;
        const double a3r = x3r[s] * c3r - x3i[s] * c3i;
        const double a3i = x3r[s] * c3i + x3i[s] * c3r;
        const Butterfly b(x0r[s], x0i[s], a1r, a1i, a2r, a2i, a3r, a3i);
        Store(b, s, y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
    }
}

// `count` butterflies whose four inputs are neighbours (the last pass), with twiddles of their own.
KAVRI_FFT_INLINE void NeighbourButterflies(unsigned long count, Input xr, Input xi, Input w1r, Input w1i,
                                           Input w2r, Input w2i, Input w3r, Input w3i, Output y0r, Output y0i,
                                           Output y1r, Output y1i, Output y2r, Output y2i, Output y3r,
                                           Output y3i)
{
    for (unsigned long f = 0; f < count; ++f)
    {
        const double a1r = xr[4 * f + 1] * w1r[f] - xi[4 * f + 1] * w1i[f];
        const double a1i = xr[4 * f + 1] * w1i[f] + xi[4 * f + 1] * w1r[f];
        const double a2r = xr[4 * f + 2] * w2r[f] - xi[4 * f + 2] * w2i[f];
        const double a2i = xr[4 * f + 2] * w2i[f] + xi[4 * f + 2] * w2r[f];
        const double a3r = xr[4 * f + 3] * w3r[f] - xi[4 * f + 3] * w3i[f];
        const double a3i = xr[4 * f + 3] * w3i[f] + xi[4 * f + 3] * w3r[f];
        const Butterfly b(xr[4 * f], xi[4 * f], a1r, a1i, a2r, a2i, a3r, a3i);
        Store(b, f, y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
    }
}

// `count` transforms of length 2 from interleaved (re, im) inputs.
KAVRI_FFT_INLINE void InterleavedPairs(unsigned long count, Input lo, Input hi, Output y0r, Output y0i,
                                       Output y1r, Output y1i)
{
    for (unsigned long s = 0; s < count; ++s)
    {
        const double ar = lo[2 * s], ai = lo[2 * s + 1];
        const double br = hi[2 * s], bi = hi[2 * s + 1];
        y0r[s] = ar + br;
        y0i[s] = ai + bi;
        y1r[s] = ar - br;
        y1i[s] = ai - bi;
    }
}

// First pass, from interleaved input to (yr, yi): transforms of length 2 or 4, no twiddles.
KAVRI_FFT_INLINE void FirstPassBody(const Plan& plan, const double* in, double* yr, double* yi)
{
    const unsigned long nn = plan.nn;
    if (plan.radix2First)
    {
        const unsigned long m = nn / 2;
        InterleavedPairs(m, in, in + 2 * m, yr, yi, yr + m, yi + m);
        return;
    }
    const unsigned long m = nn / 4;
    const Outputs y = Quarters(yr, yi, 0, m);
    InterleavedButterflies(m, in, in + 2 * m, in + 4 * m, in + 6 * m, y.y0r, y.y0i, y.y1r, y.y1i, y.y2r,
                           y.y2i, y.y3r, y.y3i);
}

// Input element (s, c, f) sits at s + m c + 4 m f, output (s, f + L d) at s + m (f + L d): the inner
// loop runs over s while there are several, else over f.
KAVRI_FFT_INLINE void Radix4Body(const double* xr, const double* xi, double* yr, double* yi, const Pass& pass)
{
    const unsigned long L = pass.length;
    const unsigned long m = pass.stride;
    const double* w = pass.twiddles;
    if (m == 1)
    {
        const Outputs y = Quarters(yr, yi, 0, L);
        NeighbourButterflies(L, xr, xi, w, w + L, w + 2 * L, w + 3 * L, w + 4 * L, w + 5 * L, y.y0r, y.y0i,
                             y.y1r, y.y1i, y.y2r, y.y2i, y.y3r, y.y3i);
        return;
    }
    double c[6];
    for (unsigned long f = 0; f < L; ++f)
    {
        for (unsigned long j = 0; j < 6; ++j)
            c[j] = w[j * L + f];
        const double* x0r = xr + 4 * m * f;
        const double* x0i = xi + 4 * m * f;
        const Outputs y = Quarters(yr, yi, m * f, m * L);
        ContiguousButterflies(m, x0r, x0i, x0r + m, x0i + m, x0r + 2 * m, x0i + 2 * m, x0r + 3 * m,
                              x0i + 3 * m, c, y.y0r, y.y0i, y.y1r, y.y1i, y.y2r, y.y2i, y.y3r, y.y3i);
    }
}

// Amplitudes of the bins 1 .. nn-1 of a real sequence of 2 nn samples whose halves-as-complex transform is
// (zr, zi): bin k and bin nn - k come from Z[k] and Z[nn - k] together.
KAVRI_FFT_INLINE void SplitAmplitudesBody(Input zr, Input zi, const Plan& plan, Output low, Output high,
                                          double scale)
{
    const unsigned long nn = plan.nn;
    const unsigned long half = nn / 2;
    Input wr = plan.splitRe.data();
    Input wi = plan.splitIm.data();
    // Z[nn - k] as zrHigh[-k]; bin nn - k to high[-k].
    Input zrHigh = zr + nn;
    Input ziHigh = zi + nn;
    for (unsigned long k = 1; k < half; ++k)
    {
        const double ar = zr[k], ai = zi[k], br = zrHigh[-long(k)], bi = ziHigh[-long(k)];
        // Twice the even and odd halves' parts; q = w^k g.
        const double hr = ar + br, hi = ai - bi;
        const double gr = ar - br, gi = ai + bi;
        const double qr = wr[k] * gr - wi[k] * gi;
        const double qi = wr[k] * gi + wi[k] * gr;
        const double lowRe = hr + qi, lowIm = hi - qr;
        const double highRe = hr - qi, highIm = hi + qr;
        low[k] = std::sqrt(lowRe * lowRe + lowIm * lowIm) * scale;
        high[-long(k)] = std::sqrt(highRe * highRe + highIm * highIm) * scale;
    }
}

// The passes of one instruction set.
struct Kernels
{
    void (*firstPass)(const Plan&, const double*, double*, double*);
    void (*radix4)(const double*, const double*, double*, double*, const Pass&);
    void (*splitAmplitudes)(Input, Input, const Plan&, Output, Output, double);
};

void FirstPassBaseline(const Plan& plan, const double* in, double* yr, double* yi)
{
    FirstPassBody(plan, in, yr, yi);
}

void Radix4Baseline(const double* xr, const double* xi, double* yr, double* yi, const Pass& pass)
{
    Radix4Body(xr, xi, yr, yi, pass);
}

void SplitAmplitudesBaseline(Input zr, Input zi, const Plan& plan, Output low, Output high, double scale)
{
    SplitAmplitudesBody(zr, zi, plan, low, high, scale);
}

#ifdef KAVRI_FFT_AVX2
[[gnu::target("avx2")]] void FirstPassAvx2(const Plan& plan, const double* in, double* yr, double* yi)
{
    FirstPassBody(plan, in, yr, yi);
}

[[gnu::target("avx2")]] void Radix4Avx2(const double* xr, const double* xi, double* yr, double* yi,
                                        const Pass& pass)
{
    Radix4Body(xr, xi, yr, yi, pass);
}

[[gnu::target("avx2")]] void SplitAmplitudesAvx2(Input zr, Input zi, const Plan& plan, Output low,
                                                 Output high, double scale)
{
    SplitAmplitudesBody(zr, zi, plan, low, high, scale);
}
#endif

const Kernels& KernelsOfThisProcessor()
{
    static const Kernels kBaseline{&FirstPassBaseline, &Radix4Baseline, &SplitAmplitudesBaseline};
#ifdef KAVRI_FFT_AVX2
    static const Kernels kAvx2{&FirstPassAvx2, &Radix4Avx2, &SplitAmplitudesAvx2};
    static const Kernels& chosen = __builtin_cpu_supports("avx2") ? kAvx2 : kBaseline;
    return chosen;
#else
    return kBaseline;
#endif
}

// Forward transform, e^(+2 pi i jk / nn), of nn interleaved complex values; the result (re, im) is left
// in one of the plan's buffers.
void Transform(const double* in, Plan& plan, const double*& re, const double*& im)
{
    const unsigned long nn = plan.nn;
    double* a = plan.work.data();
    double* b = a + 2 * nn;
    const Kernels& kernels = KernelsOfThisProcessor();
    kernels.firstPass(plan, in, a, a + nn);
    for (const Pass& pass : plan.passes)
    {
        kernels.radix4(a, a + nn, b, b + nn, pass);
        std::swap(a, b);
    }
    re = a;
    im = a + nn;
}

// Position of the first largest of values[first..last], compared as the spectrum compares: only above
// `floor`, NaN never; `none` when nothing is.
unsigned long FirstLargest(const double* values, unsigned long first, unsigned long last, double floor,
                           unsigned long none)
{
    // Four running maxima break the chain of comparisons.
    double m[4] = {floor, floor, floor, floor};
    unsigned long i = first;
    for (; i + 3 <= last; i += 4)
        for (int j = 0; j < 4; ++j)
            m[j] = values[i + j] > m[j] ? values[i + j] : m[j];
    for (; i <= last; ++i)
        m[0] = values[i] > m[0] ? values[i] : m[0];
    double largest = floor;
    for (double v : m)
        largest = v > largest ? v : largest;
    if (!(largest > floor))
        return none;
    for (i = first; values[i] != largest; ++i)
    {
    }
    return i;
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
    const double* re = nullptr;
    const double* im = nullptr;
    Transform(data + 1, PlanFor(nn), re, im);
    for (unsigned long k = 0; k < nn; ++k)
    {
        data[2 * k + 1] = re[k];
        data[2 * k + 2] = im[k];
    }
    return true;
}

bool FastFourierTransform::ComputeSpectrum(double* data, unsigned long n)
{
    if (data == nullptr || n / 2 < 2 || !IsPowerOfTwo(n))
        return false;
    const unsigned long nn = n >> 1;
    Plan& plan = PlanFor(nn);
    // The n real samples as n/2 complex values, then split into the transform of the real sequence.
    const double* zr = nullptr;
    const double* zi = nullptr;
    Transform(data + 1, plan, zr, zi);

    const double dn = static_cast<double>(n);
    // n is a power of two: multiplying by 1/n rounds as dividing by it.
    const double scale = 1.0 / dn;
    const double a = zr[0];
    const double b = zi[0];
    const double nyquist = 2.0 * std::fabs(a - b) / dn;
    data[1] = std::fabs(a + b) / dn;
    KernelsOfThisProcessor().splitAmplitudes(zr, zi, plan, data + 1, data + 1 + nn, scale);
    data[1 + nn / 2] = 2.0 * std::sqrt(zr[nn / 2] * zr[nn / 2] + zi[nn / 2] * zi[nn / 2]) / dn;

    const unsigned long nyquistIndex = nn + 1;
    data[nyquistIndex] = nyquist;
    // Bins 1 .. nn-1 compete; the constant part only when none is above zero.
    const unsigned long largestIndex = FirstLargest(data, 2, nn, 0.0, 1);
    const double largest = largestIndex == 1 ? 0.0 : data[largestIndex];
    data[0] = static_cast<double>(nyquist > largest ? nyquistIndex : largestIndex);
    return true;
}

// Ends with the file, as the next source of a batch may spell it too.
#undef KAVRI_FFT_INLINE
#undef KAVRI_FFT_AVX2
