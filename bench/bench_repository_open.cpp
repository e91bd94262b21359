// Opening a saved run of 1,000,000 samples from the repository element beside a plain read of the same
// block files, pairs interleaved, warm pages: each opening first copies the files into a fresh staging
// folder (untimed), so both sides read pages that a copy has just put in the page cache. The opened run must
// hold every sample as recorded, and the plain read every byte of the block files.

#include "BenchMain.h"
#include "BenchPair.h"
#include "StartedRepository.h"
#include "VorlanTestDoubles.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZSensorMeasurement.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>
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
        ZDataRepository* repo = KavriTest::StartedRepository();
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
        if (set != nullptr)
        {
            unsigned int count = mSavedSize;
            set->GetIndependentDataRangeAtIndex(0, count, mRecorded[0]);
            count = mSavedSize;
            set->GetDataRangeAtIndex(0, count, mRecorded[1]);
        }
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
        KavriTest::StartedRepository()->Reset();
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

    double Open()
    {
        ZDataRepository* repo = KavriTest::StartedRepository();
        return SecondsOf([&] { repo->Open(mElement); });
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
        mBytesRead = bytes;
        return seconds;
    }

    // The opened run holds the samples as recorded; the plain read took the saved files whole.
    std::string UnlessSameRun() const
    {
        qint64 saved = 0;
        for (const auto& file : mFiles)
            saved += file.second.size();
        if (mBytesRead != saved)
            return UnlessClose("the bytes read", double(mBytesRead), double(saved), 0.0);
        ZDataSet* set = mOpened != nullptr ? mOpened->GetDataSet(mRunID) : nullptr;
        if (set == nullptr || set->GetDataSize() != mSavedSize)
            return "the run did not open whole";
        QVector<ZDataValue> columns[2];
        unsigned int count = mSavedSize;
        set->GetIndependentDataRangeAtIndex(0, count, columns[0]);
        count = mSavedSize;
        set->GetDataRangeAtIndex(0, count, columns[1]);
        std::string differs = UnlessSameValues("the times", columns[0], mRecorded[0]);
        if (differs.empty())
            differs = UnlessSameValues("the values", columns[1], mRecorded[1]);
        if (!differs.empty())
            return differs;
        return std::string();
    }

private:
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ZSensorMeasurement* Bind()
    {
        ZDataRepository* repo = KavriTest::StartedRepository();
        auto* measurement = new ZSensorMeasurement(repo, mHardware.euid);
        measurement->ConnectToMeasurement(&mHardware);
        repo->_AddDataSource(measurement);
        return measurement;
    }

    KavriTest::FakeSensor mSensor;
    KavriTest::FakeMeasurement mHardware;
    ExperimentUID mRunID;
    unsigned int mSavedSize = 0;
    QVector<ZDataValue> mRecorded[2];
    QDomDocument mDocument;
    QDomElement mElement;
    QList<QPair<QString, QByteArray>> mFiles;
    std::vector<std::unique_ptr<QTemporaryDir>> mFolders;
    QDir mData;
    ZSensorMeasurement* mOpened = nullptr;
    qint64 mBytesRead = 0;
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
        state, {"open", "read_files"},
        [&]
        {
            run.Prepare();
            return run.Open();
        },
        [&] { return run.ReadFiles(); }, [&] { return run.UnlessSameRun(); });
}
BENCHMARK(BM_OpenSavedRunBesideReadingItsBlockFiles)->Iterations(10)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
