// A spectrum update of the FFT bundle beside the bare transform of the same samples, on warm pages:
// N = 8,192 rows of a 10,000-row run read from the source bundle, transformed, and written as 4,094
// spectrum rows into the bundle's two inputs, beside copying the same 8,192 samples into a buffer and
// transforming them in place (target: within 3x).

#include "BenchMain.h"
#include "BenchPair.h"
#include "FastFourierTransform.h"
#include "IDataBundle2D.h"
#include "IDataBundleOwner.h"
#include "VorlanTestDoubles.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleFFT.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZSensorMeasurement.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr unsigned int kRows = 10000;
constexpr unsigned int kSamples = 8192;

class SpectrumBenchOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("bench"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// A recorded run of one column and a spectrum bundle of its newest 8,192 rows.
class SpectrumBench
{
public:
    SpectrumBench()
    {
        mHardware.sensor = &mSensor;
        mHardware.interval = 0.001;
        ZData::StartRepository();
        ZDataRepository* repo = ZDataRepository::Instance();
        auto* measurement = new ZSensorMeasurement(mHardware.euid);
        measurement->ConnectToMeasurement(&mHardware);
        repo->_AddDataSource(measurement);
        repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        const ExperimentUID runID = repo->GetRunParameterSetID();
        std::vector<ZPointEx<double>> points(kRows);
        for (unsigned int i = 0; i < kRows; ++i)
            points[i] = ZPointEx<double>(0.001 * i, std::sin(0.05 * i) + 0.3 * std::sin(0.71 * i));
        mHardware.Deliver(points);
        repo->StopCollectingRunData();
        ZDataSet* set = measurement->GetDataSet(runID);
        if (set == nullptr)
            return;

        mBundle = std::make_unique<ZDataBundleFFT>(&mOwner);
        mBundle->SetBinCount(kSamples);
        mBundle->ConnectInputToData(1, repo->GetDataToken(mHardware.euid, set->GetDataSetID()));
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
    ~SpectrumBench()
    {
        mBundle.reset();
        ZData::StopRepository();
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
    KavriTest::FakeSensor mSensor;
    KavriTest::FakeMeasurement mHardware;
    SpectrumBenchOwner mOwner;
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
        state, "update", [&] { return bench.Update(); }, "transform", [&] { return bench.BareTransform(); },
        "us", 1e6);
}
BENCHMARK(BM_SpectrumUpdateBesideTheBareTransform)->Iterations(200)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
