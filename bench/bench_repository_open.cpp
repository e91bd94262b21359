// Opening a saved run of 1,000,000 samples from the repository element beside a plain read of the same
// block files, pairs interleaved, warm pages: each opening first copies the files into a fresh staging
// folder (untimed), so both sides read pages that a copy has just put in the page cache.

#include "BenchMain.h"
#include "BenchPair.h"
#include "VorlanTestDoubles.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZSensorMeasurement.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr unsigned int kSamples = 1000000;
constexpr unsigned int kBlock = 10000;

class SavedRun
{
public:
    SavedRun()
    {
        mHardware.sensor = &mSensor;
        ZData::StartRepository();
        ZSensorMeasurement* measurement = Bind();
        ZDataRepository* repo = ZDataRepository::Instance();
        repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        mRunID = repo->GetRunParameterSetID();
        std::vector<ZPointEx<double>> block(kBlock);
        for (unsigned int first = 0; first < kSamples; first += kBlock)
        {
            for (unsigned int i = 0; i < kBlock; ++i)
                block[i] = ZPointEx<double>(0.001 * (first + i), 0.5 * (first + i));
            mHardware.Deliver(block);
        }
        repo->StopCollectingRunData();
        ZDataSet* set = measurement->GetDataSet(mRunID);
        mSavedSize = set != nullptr ? set->GetDataSize() : 0;
        mElement = mDocument.createElement(QStringLiteral("DataRepository"));
        mDocument.appendChild(mElement);
        repo->Save(mElement);
        const QDir data = ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingData);
        for (const QString& name : data.entryList(QDir::Files))
            mFiles.append({name, ReadAll(data.absoluteFilePath(name))});
    }
    ~SavedRun() { ZData::StopRepository(); }

    unsigned int SavedSize() const { return mSavedSize; }

    // A fresh staging folder with the saved block files and a repository with only the live column.
    void Prepare()
    {
        ZDataRepository::Instance()->Reset();
        mFolders.emplace_back(std::make_unique<QTemporaryDir>());
        ZModuleInstance::SetExperimentStagingPath(QDir(mFolders.back()->path()));
        ZModuleInstance::CreateStagingSubDirectories();
        mData = ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingData);
        for (const auto& file : mFiles)
        {
            QFile out(mData.absoluteFilePath(file.first));
            if (out.open(QIODevice::WriteOnly))
                out.write(file.second);
        }
        mOpened = Bind();
        if (mFolders.size() > 2)
            mFolders.erase(mFolders.begin());
    }

    double Open(benchmark::State& state)
    {
        const double seconds = SecondsOf([&] { ZDataRepository::Instance()->Open(mElement); });
        ZDataSet* set = mOpened->GetDataSet(mRunID);
        if (set == nullptr || set->GetDataSize() != mSavedSize)
            state.SkipWithError("the run did not open whole");
        return seconds;
    }

    double ReadFiles()
    {
        qint64 bytes = 0;
        const double seconds = SecondsOf(
            [&]
            {
                for (const QString& name : mData.entryList(QDir::Files))
                    bytes += ReadAll(mData.absoluteFilePath(name)).size();
            });
        benchmark::DoNotOptimize(bytes);
        return seconds;
    }

private:
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ZSensorMeasurement* Bind()
    {
        auto* measurement = new ZSensorMeasurement(mHardware.euid);
        measurement->ConnectToMeasurement(&mHardware);
        ZDataRepository::Instance()->_AddDataSource(measurement);
        return measurement;
    }

    KavriTest::FakeSensor mSensor;
    KavriTest::FakeMeasurement mHardware;
    ExperimentUID mRunID;
    unsigned int mSavedSize = 0;
    QDomDocument mDocument;
    QDomElement mElement;
    QList<QPair<QString, QByteArray>> mFiles;
    std::vector<std::unique_ptr<QTemporaryDir>> mFolders;
    QDir mData;
    ZSensorMeasurement* mOpened = nullptr;
};

void BM_OpenSavedRunBesideReadingItsBlockFiles(benchmark::State& state)
{
    SavedRun run;
    if (run.SavedSize() != kSamples)
    {
        state.SkipWithError("the run was not recorded whole");
        return;
    }
    // The files a round reads first may be the previous round's copy: as warm as the new one.
    ReportPair(
        state, "open",
        [&]
        {
            run.Prepare();
            return run.Open(state);
        },
        "read_files", [&] { return run.ReadFiles(); });
}
BENCHMARK(BM_OpenSavedRunBesideReadingItsBlockFiles)->Iterations(10)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
