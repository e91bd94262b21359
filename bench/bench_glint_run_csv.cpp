// A run's CSV file of the Glintora export, read through the one-input bundle, beside the same lines from
// the same values and formatter read straight from the data set, pairs interleaved, warm pages (every
// round rewrites the same two files), at 10^3 and 10^6 rows.

#include "BenchMain.h"
#include "BenchPair.h"
#include "GlintExperimentFile.h"
#include "VorlanTestDoubles.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZSensorMeasurement.h"
#include "ZStringValue.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr unsigned int kBlock = 4096;

class RecordedRun
{
public:
    explicit RecordedRun(unsigned int rows)
    {
        mHardware.sensor = &mSensor;
        ZData::StartRepository();
        auto* measurement = new ZSensorMeasurement(mHardware.euid);
        measurement->ConnectToMeasurement(&mHardware);
        ZDataRepository* repo = ZDataRepository::Instance();
        repo->_AddDataSource(measurement);
        repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        const ExperimentUID run = repo->GetRunParameterSetID();
        std::vector<ZPointEx<double>> block;
        for (unsigned int first = 0; first < rows; first += kBlock)
        {
            block.clear();
            for (unsigned int i = first; i < std::min(rows, first + kBlock); ++i)
                block.emplace_back(0.001 * i, 0.5 * i + 0.125);
            mHardware.Deliver(block);
        }
        repo->StopCollectingRunData();
        mSet = measurement->GetDataSet(run);
        mToken = repo->GetDataToken(mHardware.euid, run);
    }
    ~RecordedRun() { ZData::StopRepository(); }

    unsigned int Rows() const { return mSet != nullptr ? mSet->GetDataSize() : 0; }

    double ThroughBundle()
    {
        return SecondsOf([&] { mWritten = GlintExperimentFile::WriteRunCsv(Path("bundle.csv"), mToken); });
    }

    double FromDataSet()
    {
        return SecondsOf(
            [&]
            {
                QFile file(Path("direct.csv"));
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return;
                QByteArray out("X,Y\n");
                QVector<ZStringValue> values;
                const unsigned int rows = mSet->GetDataSize();
                for (unsigned int first = 0; first < rows; first += kBlock)
                {
                    unsigned int count = std::min(kBlock, rows - first);
                    values.clear();
                    mSet->GetDataRangeAtIndex(first, count, values);
                    for (unsigned int i = 0; i < count; ++i)
                    {
                        out += QByteArray::number(quint64(first) + i + 1);
                        out += ',';
                        out += values[int(i)].GetString().toUtf8();
                        out += '\n';
                    }
                    if (out.size() >= (1 << 16))
                    {
                        file.write(out);
                        out.clear();
                    }
                }
                file.write(out);
            });
    }

    bool Written() const { return mWritten; }

private:
    QString Path(const char* name) const { return mFolder.path() + QLatin1Char('/') + QLatin1String(name); }

    KavriTest::FakeSensor mSensor;
    KavriTest::FakeMeasurement mHardware;
    ZDataSet* mSet = nullptr;
    ZDataToken mToken;
    QTemporaryDir mFolder;
    bool mWritten = false;
};

void BM_RunCsvThroughTheBundleBesideTheDataSet(benchmark::State& state)
{
    RecordedRun run(unsigned(state.range(0)));
    if (run.Rows() != unsigned(state.range(0)))
    {
        state.SkipWithError("the run was not recorded whole");
        return;
    }
    ReportPair(
        state, "bundle", [&] { return run.ThroughBundle(); }, "data_set", [&] { return run.FromDataSet(); });
    if (!run.Written())
        state.SkipWithError("the bundle's file was not written");
}
BENCHMARK(BM_RunCsvThroughTheBundleBesideTheDataSet)
    ->Arg(1000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunCsvThroughTheBundleBesideTheDataSet)
    ->Arg(1000000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
