// A spectrum update of the FFT bundle beside the bare transform of the same samples, on warm pages:
// N = 8,192 rows of a 10,000-row run read from the source bundle, transformed, and written as 4,094
// spectrum rows into the bundle's two inputs, beside copying the same 8,192 samples into a buffer and
// transforming them in place; the bundle's amplitudes must be the transform's.
// Then the spectrum's transform beside FFTW's real-to-complex transform of the same samples at 2^10 and
// 2^16, each copying the samples into its buffer first; FFTW's plan (FFTW_MEASURE) is made before timing.
// The two spectra's amplitudes must agree to rounding.

#include "BenchMain.h"
#include "BenchPair.h"
#include "BenchRecording.h"
#include "FastFourierTransform.h"
#include "IDataBundle2D.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr unsigned int kRows = 10000;
constexpr unsigned int kSamples = 8192;

// A recorded run of one column and a spectrum bundle of its newest 8,192 rows.
class SpectrumBench
{
public:
    SpectrumBench() : mRecording(0.001)
    {
        std::vector<ZPointEx<double>> points(kRows);
        for (unsigned int i = 0; i < kRows; ++i)
            points[i] = ZPointEx<double>(0.001 * i, std::sin(0.05 * i) + 0.3 * std::sin(0.71 * i));
        mRecording.Deliver(points);
        if (!mRecording.Stop())
            return;

        mBundle = std::make_unique<ZDataBundleFFT>(BenchRecording::Repository(), &mRecording.owner);
        mBundle->SetBinCount(kSamples);
        mBundle->ConnectInputToData(1, mRecording.Column());
        mBundle->GetSourceBundle()->CompleteAlignment();

        auto* source = dynamic_cast<ZData::IDataBundle2D*>(mBundle->GetSourceBundle());
        unsigned int count = kSamples;
        QVector<ZDataValue> times;
        QVector<ZDataValue> values;
        const unsigned int last = mBundle->GetLastBuffPos();
        if (source == nullptr || last < kSamples ||
            source->GetDataPointRangeAtIndex(last - kSamples, count, times, values) !=
                ZData::DataError::NoError)
            return;
        for (const ZDataValue& v : values)
            mSamples.push_back(v.GetValue());
        mBuffer.assign(kSamples + 1, 0.0);
    }

    bool Ready() const
    {
        return mSamples.size() == kSamples && mBundle->GetAlignedDataSize() == kSamples / 2 - 2;
    }

    // One data change of the source: the newest N rows are read, transformed and written.
    double Update()
    {
        const unsigned int last = mBundle->GetLastBuffPos();
        ZData::ZBundleDataChangedEventArgs change(0, last, last, ZData::DataValueChangeAction::Modified,
                                                  ZData::BundleDataChangeAction::MeasurementDataChanged,
                                                  ZData::DataValueChangeAction::Modified, false);
        return SecondsOf([&] { mBundle->OnBundleDataChanged(*mBundle->GetSourceBundle(), change); });
    }

    // The amplitudes the last update wrote beside those of the last bare transform.
    std::string UnlessSameSpectrum() const
    {
        unsigned int rows = kSamples / 2 - 2;
        QVector<ZDataValue> frequencies;
        QVector<ZDataValue> amplitudes;
        if (mBundle->GetDataPointRangeAtIndex(0, rows, frequencies, amplitudes) !=
                ZData::DataError::NoError ||
            amplitudes.size() != int(kSamples / 2 - 2))
            return "the bundle's spectrum could not be read";
        // Row k holds bin k + 2 of the transform's one-based buffer.
        for (int k = 0; k < amplitudes.size(); ++k)
        {
            std::string differs = UnlessClose("amplitude " + std::to_string(k), amplitudes[k].GetValue(),
                                              mBuffer[size_t(k) + 2], 0.0);
            if (!differs.empty())
                return differs;
        }
        return std::string();
    }

    double BareTransform()
    {
        const double seconds = SecondsOf(
            [&]
            {
                std::copy(mSamples.begin(), mSamples.end(), mBuffer.begin() + 1);
                FastFourierTransform::ComputeSpectrum(mBuffer.data(), kSamples);
            });
        benchmark::DoNotOptimize(mBuffer.data());
        return seconds;
    }

private:
    // Before the bundle, which must go first.
    BenchRecording mRecording;
    std::unique_ptr<ZDataBundleFFT> mBundle;
    std::vector<double> mSamples;
    std::vector<double> mBuffer;
};

void BM_SpectrumUpdateBesideTheBareTransform(benchmark::State& state)
{
    SpectrumBench bench;
    if (!bench.Ready())
    {
        state.SkipWithError("the spectrum of the run was not computed");
        return;
    }
    // Warm pages: one round of each before timing.
    bench.Update();
    bench.BareTransform();
    ReportPair(
        state, {"update", "transform", RatioAtMost(3), "us", 1e6}, [&] { return bench.Update(); },
        [&] { return bench.BareTransform(); }, [&] { return bench.UnlessSameSpectrum(); });
}
BENCHMARK(BM_SpectrumUpdateBesideTheBareTransform)->Iterations(200)->Unit(benchmark::kMillisecond);

// The samples the two transforms share, in FFTW's buffers and a one-based buffer of our own.
class RealTransformPair
{
public:
    explicit RealTransformPair(unsigned long n)
        : mN(n), mIn(fftw_alloc_real(n)), mOut(fftw_alloc_complex(n / 2 + 1)), mBuffer(n + 1, 0.0)
    {
        mPlan = fftw_plan_dft_r2c_1d(int(n), mIn, mOut, FFTW_MEASURE);
        for (unsigned long i = 0; i < n; ++i)
            mSamples.push_back(std::sin(0.05 * double(i)) + 0.3 * std::sin(0.71 * double(i)) +
                               0.01 * double(i % 17));
    }
    ~RealTransformPair()
    {
        fftw_destroy_plan(mPlan);
        fftw_free(mIn);
        fftw_free(mOut);
    }

    double Spectrum()
    {
        const double seconds = SecondsOf(
            [&]
            {
                std::copy(mSamples.begin(), mSamples.end(), mBuffer.begin() + 1);
                FastFourierTransform::ComputeSpectrum(mBuffer.data(), mN);
            });
        benchmark::DoNotOptimize(mBuffer.data());
        return seconds;
    }

    double Fftw()
    {
        const double seconds = SecondsOf(
            [&]
            {
                std::copy(mSamples.begin(), mSamples.end(), mIn);
                fftw_execute(mPlan);
            });
        benchmark::DoNotOptimize(mOut);
        return seconds;
    }

    // Amplitudes as the spectrum reports them, from FFTW's last result, against the spectrum's.
    double LargestDifference() const
    {
        const double dn = double(mN);
        double largest = std::fabs(mBuffer[1] - std::fabs(mOut[0][0]) / dn);
        for (unsigned long k = 1; k <= mN / 2; ++k)
            largest =
                std::max(largest, std::fabs(mBuffer[k + 1] - 2.0 * std::hypot(mOut[k][0], mOut[k][1]) / dn));
        return largest;
    }

private:
    unsigned long mN;
    double* mIn;
    fftw_complex* mOut;
    fftw_plan mPlan;
    std::vector<double> mSamples;
    std::vector<double> mBuffer;
};

void BM_SpectrumTransformBesideFftwRealTransform(benchmark::State& state)
{
    RealTransformPair pair(static_cast<unsigned long>(state.range(0)));
    // Warm pages and the transforms' own tables: one round of each before timing.
    pair.Spectrum();
    pair.Fftw();
    ReportPair(
        state, {"spectrum", "fftw_r2c", RatioAtMost(3), "us", 1e6}, [&] { return pair.Spectrum(); },
        [&] { return pair.Fftw(); },
        [&]
        {
            const double largest = pair.LargestDifference();
            return UnlessSame(largest <= 1e-9, "the amplitudes differ by up to " + std::to_string(largest));
        });
    state.counters["largest_difference"] = pair.LargestDifference();
}
BENCHMARK(BM_SpectrumTransformBesideFftwRealTransform)
    ->Arg(1 << 10)
    ->Arg(1 << 16)
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
