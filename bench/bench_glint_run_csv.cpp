// A run's CSV file of the Glintora export, read through the one-input bundle, beside the same lines from
// the same values read straight from the data set and formatted with the bundle input's formatter, pairs
// interleaved, warm pages (every round rewrites the same two files), at 10^3 and 10^6 rows, in the C
// locale. The two files must be alike byte for byte.

#include "BenchMain.h"
#include "BenchPair.h"
#include "GlintExperimentFile.h"
#include "IDataBundle.h"
#include "StartedRepository.h"
#include "VorlanTestDoubles.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZLocaleSettings.h"
#include "ZNumberFormatter.h"
#include "ZSensorMeasurement.h"
#include "ZStringValue.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Records one synthetic run through a fake sensor, then times two ways of turning it into a CSV
// file. The constructor must finish first, because it leaves behind the data set, token and
// formatter that both writers work from. Each writer then overwrites its own file in a temporary
// folder, and the comparison reads both back. This block size cuts up both the delivery and the
// direct read: 1,000,000 rows make 244 full blocks and a last one of 576.
constexpr unsigned int kBlock = 4096;

class RecordedRun
{
public:
    explicit RecordedRun(unsigned int rows)
    {
        // Numbers written as the program writes them: the locale's decimal point, here the C locale's.
        ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
        locale.SetPreferredLanguagesSource([] { return QStringList{"en"}; });
        locale.SetSystemLocale(QLocale::c());
        locale.Initialize(QString(), true);
        // The fake measurement keeps a plain pointer to the sensor, so mSensor is declared before
        // mHardware and is destroyed after it.
        mHardware.sensor = &mSensor;
        ZData::StartRepository();
        ZDataRepository* repo = KavriTest::StartedRepository();
        auto* measurement = new ZSensorMeasurement(repo, mHardware.euid);
        measurement->ConnectToMeasurement(&mHardware);
        repo->_AddDataSource(measurement);
        repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        // The run's ID is taken while it is still being collected; the data set and the token are
        // both looked up by it after the stop.
        const ExperimentUID run = repo->GetRunParameterSetID();
        std::vector<ZPointEx<double>> block;
        for (unsigned int first = 0; first < rows; first += kBlock)
        {
            block.clear();
            // The index runs on across blocks, so values depend only on the row: index 3 gives
            // 0.003 and 1.625 in whichever block it falls.
            for (unsigned int i = first; i < std::min(rows, first + kBlock); ++i)
                block.emplace_back(0.001 * i, 0.5 * i + 0.125);
            mHardware.Deliver(block);
        }
        repo->StopCollectingRunData();
        mSet = measurement->GetDataSet(run);
        mToken = repo->GetDataToken(mHardware.euid, run);
        // The formatter a bundle's input takes for this column.
        if (ZData::IDataBundle* bundle = repo->CreateDataBundle1D(nullptr))
        {
            bundle->ConnectInputToData(0, mToken);
            // The formatter is asked for only once input 0 is connected to the column, and is kept
            // in a member because the bundle is released next.
            mFormatter = bundle->GetCurrentNumberFormatterForInput(0);
            repo->ReleaseBundleInterface(bundle);
        }
    }
    ~RecordedRun() { ZData::StopRepository(); }

    // A missing data set counts as zero rows, so the benchmark's row check also keeps FromDataSet
    // from using a null mSet.
    unsigned int Rows() const { return mSet != nullptr ? mSet->GetDataSize() : 0; }

    double ThroughBundle()
    {
        return SecondsOf([&] { mWritten = GlintExperimentFile::WriteRunCsv(Path("bundle.csv"), mToken); });
    }

    double FromDataSet()
    {
        // The file is local to the timed lambda, so closing it, with its last flush, counts
        // towards the time.
        return SecondsOf(
            [&]
            {
                QFile file(Path("direct.csv"));
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return;
                QByteArray out("X,Y\n");
                QVector<ZDataValue> values;
                ZStringValue text;
                const unsigned int rows = mSet->GetDataSize();
                for (unsigned int first = 0; first < rows; first += kBlock)
                {
                    unsigned int count = std::min(kBlock, rows - first);
                    values.clear();
                    mSet->GetDataRangeAtIndex(first, count, values);
                    for (unsigned int i = 0; i < count; ++i)
                    {
                        text.FormatDataValue(values[int(i)], mFormatter);
                        // The X column is the row number counted from 1, not the recorded time:
                        // the second block starts at 4096 + 0 + 1 = 4097.
                        out += QByteArray::number(quint64(first) + i + 1);
                        out += ',';
                        out += text.GetStringRef().toUtf8();
                        out += '\n';
                    }
                    // Tested once per block, so the buffer can pass 64 KiB by up to a block's text
                    // before it is written.
                    if (out.size() >= (1 << 16))
                    {
                        file.write(out);
                        out.clear();
                    }
                }
                // Writes what is left since the last flush; a run too short to reach the threshold
                // is written entirely here.
                file.write(out);
            });
    }

    bool Written() const { return mWritten; }

    std::string UnlessSameFiles() const
    {
        QFile bundle(Path("bundle.csv"));
        QFile direct(Path("direct.csv"));
        if (!mWritten || !bundle.open(QIODevice::ReadOnly) || !direct.open(QIODevice::ReadOnly))
            return "the bundle's file was not written";
        const QByteArray ours = bundle.readAll();
        const QByteArray theirs = direct.readAll();
        if (ours == theirs)
            return std::string();
        // Stops at the first differing byte, or at the shorter file's length when one file is the
        // start of the other. The message quotes up to 40 bytes from 20 before that point: a
        // difference at 100 shows bytes 80 to 119, one at 5 starts from 0.
        int at = 0;
        while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
            ++at;
        return "the files differ from byte " + std::to_string(at) + ": \"" +
               ours.mid(std::max(0, at - 20), 40).toStdString() + "\" beside \"" +
               theirs.mid(std::max(0, at - 20), 40).toStdString() + "\"";
    }

private:
    QString Path(const char* name) const { return mFolder.path() + QLatin1Char('/') + QLatin1String(name); }

    KavriTest::FakeSensor mSensor;
    KavriTest::FakeMeasurement mHardware;
    ZDataSet* mSet = nullptr;
    ZDataToken mToken;
    ZNumberFormatter mFormatter;
    QTemporaryDir mFolder;
    bool mWritten = false;
};

void BM_RunCsvThroughTheBundleBesideTheDataSet(benchmark::State& state)
{
    // The run is recorded once, outside the timed calls, and every round of both writers reads it.
    RecordedRun run(unsigned(state.range(0)));
    if (run.Rows() != unsigned(state.range(0)))
    {
        state.SkipWithError("the run was not recorded whole");
        return;
    }
    ReportPair(
        state, {"bundle", "data_set"}, [&] { return run.ThroughBundle(); }, [&] { return run.FromDataSet(); },
        [&] { return run.UnlessSameFiles(); });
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
