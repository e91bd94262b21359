#include "BenchPair.h"
#include "Exports/ExportTestSupport.h"
#include "KJDocumentManager.h"
#include "ZAppDocumentModel.h"
#include "ZArchiveReader.h"
#include "ZArchiveWriter.h"
#include "ZDataValue.h"
#include "ZStoredRecord.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

// Saving and opening a document beside the zip and unzip programs on the same files, pairs interleaved,
// warm pages: each side reads and writes the same files round after round.
//
// The application's pairs record a run through the simulated cart into the application's document store
// and then save it as the user does (the store writes "main.xml" and packs the staging folder) beside
// `zip -6` of the same files followed by an fsync of the zip file and its folder, as the store flushes;
// and open it again (the subsystems reset, the archive unpacked, the run read back) beside `unzip` of the
// same document. Both sides must agree: the same entries with the same sizes and CRCs, the same files
// unpacked, and the run read back whole.
//
// The archive layer's pairs pack a pre-staged folder with the archive writer alone.
namespace
{
QTemporaryDir* gFolder = nullptr;

QString PathOf(const QString& relative)
{
    return gFolder->path() + QLatin1Char('/') + relative;
}

// A side failed: no figure counts. The run ends, and its files go with it.
[[noreturn]] void Abort(const QString& what)
{
    std::fprintf(stderr, "\nbench_document_archive: %s\n", qPrintable(what));
    std::fflush(stderr);
    std::fflush(stdout);
    for (auto& cleanup : BenchPairs::FailureCleanups())
        cleanup();
    std::_Exit(3);
}

// The first of the checks' differences, if any.
std::string FirstDifference(std::initializer_list<QString> differences)
{
    for (const QString& difference : differences)
        if (!difference.isEmpty())
            return difference.toStdString();
    return Agreed();
}

double TimeProgram(const QString& program, const QStringList& arguments, const QString& folder)
{
    return SecondsOf(
        [&]()
        {
            QProcess process;
            process.setWorkingDirectory(folder);
            process.start(program, arguments);
            process.waitForFinished(-1);
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
                Abort(QStringLiteral("%1 failed: %2")
                          .arg(program, QString::fromLocal8Bit(process.readAllStandardError())));
        });
}

void SyncFile(const QString& path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (file < 0 || folder < 0 || ::fsync(file) != 0 || ::fsync(folder) != 0)
        Abort(QStringLiteral("%1 cannot be flushed").arg(path));
    ::close(file);
    ::close(folder);
}

struct EntryFacts
{
    QByteArray name;
    quint64 size = 0;
    quint32 crc = 0;
    bool operator==(const EntryFacts& other) const
    {
        return name == other.name && size == other.size && crc == other.crc;
    }
};

// The entries as libzip reads them, in order.
QVector<EntryFacts> EntriesOf(const QString& archive)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (za == nullptr)
        Abort(QStringLiteral("%1 is no ZIP archive").arg(archive));
    QVector<EntryFacts> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &stat) != 0)
            Abort(QStringLiteral("%1: entry %2 unreadable").arg(archive).arg(i));
        entries.append({QByteArray(stat.name), stat.size, stat.crc});
    }
    zip_discard(za);
    return entries;
}

QString UnlessSameEntries(const QString& ours, const QString& theirs)
{
    const QVector<EntryFacts> a = EntriesOf(ours);
    const QVector<EntryFacts> b = EntriesOf(theirs);
    if (a.size() != b.size())
        return QStringLiteral("%1 entries beside %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return QStringLiteral("entry %1: %2 (%3 bytes, CRC %4) beside %5 (%6 bytes, CRC %7)")
                .arg(i)
                .arg(QString::fromUtf8(a[i].name))
                .arg(a[i].size)
                .arg(a[i].crc, 8, 16)
                .arg(QString::fromUtf8(b[i].name))
                .arg(b[i].size)
                .arg(b[i].crc, 8, 16);
    return QString();
}

// Python's zipfile reads every entry and checks its CRC.
QString UnlessReadableByPython(const QString& archive)
{
    const char* script = "import sys, zipfile\nsys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)";
    if (KavriTest::RunProgram(KavriTest::Python(),
                              {QStringLiteral("-c"), QString::fromLatin1(script), archive}) != 0)
        return QStringLiteral("Python's zipfile does not read %1 whole").arg(archive);
    return QString();
}

QByteArray DigestOf(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        Abort(QStringLiteral("%1 cannot be read").arg(path));
    return hash.result();
}

// The files `names` below both folders hold the same bytes.
QString UnlessSameFiles(const QString& ours, const QString& theirs, const QStringList& names)
{
    for (const QString& name : names)
        if (DigestOf(ours + QLatin1Char('/') + name) != DigestOf(theirs + QLatin1Char('/') + name))
            return QStringLiteral("%1 differs").arg(name);
    return QString();
}

// ---- the application's save and open ----

// A run of the simulated cart recorded into the application's document store, whose staging folder lies
// in the benchmark's folder.
class RecordedRun : public ExportTest::ExportFixture
{
public:
    explicit RecordedRun(int samples) : mSamples(samples) {}
    void TestBody() override {}

    // `beforeRecording` runs on the empty document, before the run is recorded.
    bool Start(const std::function<void()>& beforeRecording = {})
    {
        mOldDataHome = qgetenv("XDG_DATA_HOME");
        mHome = std::make_unique<QTemporaryDir>(PathOf(QStringLiteral("home-XXXXXX")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(mHome->path()));
        SetUp();
        ZAppDocumentModel::SetResetSubsystems(control, nullptr);
        store.reset(KJDocumentManager::Create(nullptr, nullptr));
        if (beforeRecording)
            beforeRecording();
        KavriSensor* cart = PlugSensor(ExportTest::kCartPositionSensor);
        if (cart == nullptr || cart->FindMeasurement(1) == nullptr)
            return false;
        mColumn = cart->FindMeasurement(1)->GetEUID();
        Namespaces::ZNumberedObjectID run;
        if (!control->StartRecording(run))
            return false;
        constexpr int kBlock = 50000;
        for (int first = 0; first < mSamples; first += kBlock)
        {
            std::vector<int> counts;
            for (int i = first; i < std::min(mSamples, first + kBlock); ++i)
                counts.push_back((40 + 53 * i) & 0x7FFF);
            interfaces[ExportTest::kCartPositionSensor]->pending << KavriSensorTest::Records16(counts);
            hardware->PollForData();
        }
        control->StopActivity();
        mRecorded = ValuesDigest(mCount);
        return mCount == mSamples;
    }

    void Stop()
    {
        store.reset();
        ZAppDocumentModel::SetResetSubsystems(nullptr, nullptr);
        TearDown();
        mHome.reset();
        qputenv("XDG_DATA_HOME", mOldDataHome);
    }

    QString Staging() const { return ZModuleInstance::GetExperimentStagingPath().absolutePath(); }

    // "main.xml" and the files it names, as the document holds them.
    QStringList DocumentFiles() const
    {
        QFile main(Staging() + QStringLiteral("/main.xml"));
        QDomDocument xml;
        if (!main.open(QIODevice::ReadOnly) || !xml.setContent(&main))
            Abort(QStringLiteral("main.xml is unreadable"));
        QStringList files{QStringLiteral("main.xml")};
        ZAppDocumentManager::FindAllFileReferences(xml.documentElement(), files);
        return files;
    }

    double Save(const QString& target)
    {
        int error = 0;
        bool saved = false;
        const double seconds = SecondsOf([&]() { saved = store->SaveExperiment(target, error); });
        if (!saved)
            Abort(QStringLiteral("the save failed with %1").arg(error));
        return seconds;
    }

    double Open(const QString& document)
    {
        int error = 0;
        bool opened = false;
        const double seconds = SecondsOf([&]() { opened = store->OpenExperiment(document, error); });
        if (!opened)
            Abort(QStringLiteral("the open failed with %1").arg(error));
        return seconds;
    }

    // The opened run holds every recorded value.
    QString UnlessReadBack()
    {
        int count = 0;
        const QByteArray digest = ValuesDigest(count);
        if (count != mSamples || digest != mRecorded)
            return QStringLiteral("the opened run holds %1 of %2 samples or other values")
                .arg(count)
                .arg(mSamples);
        return QString();
    }

    std::unique_ptr<KJDocumentManager> store;

private:
    QByteArray ValuesDigest(int& count)
    {
        count = 0;
        auto* column = dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(mColumn));
        if (column == nullptr)
            return QByteArray();
        QList<ZData::IDataInfo*> sets;
        column->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (ZData::IDataInfo* info : sets)
            if (auto* set = dynamic_cast<ZDataSet*>(info))
            {
                for (unsigned int i = 0; i < set->GetDataSizeFullAccess(); ++i)
                {
                    ZDataValue value;
                    set->GetDataAtIndexFullAccess(i, value);
                    const double number = value.GetValue();
                    hash.addData(reinterpret_cast<const char*>(&number), sizeof number);
                    ++count;
                }
                break;
            }
        return hash.result();
    }

    int mSamples;
    ExperimentUID mColumn;
    QByteArray mRecorded;
    int mCount = 0;
    QByteArray mOldDataHome;
    std::unique_ptr<QTemporaryDir> mHome;
};

double Median(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return seconds.empty() ? 0.0 : seconds[seconds.size() / 2];
}

// The middle one of `rounds` timings of `work`.
template <typename Work> double MedianSeconds(int rounds, Work work)
{
    std::vector<double> seconds;
    for (int i = 0; i < rounds; ++i)
        seconds.push_back(work());
    return Median(seconds);
}

double ZipAndSync(const QString& archive, const QStringList& files, const QString& folder)
{
    QFile::remove(archive);
    return TimeProgram(QStringLiteral("zip"), QStringList{"-q", "-6", "-r", archive} + files, folder) +
           SecondsOf([&]() { SyncFile(archive); });
}

// A copy of the staged files as the save holds them: a block file as long as the records the document
// counts, without the room reserved behind them, so that zip packs the same bytes as the save.
void CopyAsSaved(const QString& staging, const QString& saved, const QString& folder)
{
    for (const EntryFacts& entry : EntriesOf(saved))
    {
        const QString name = QString::fromUtf8(entry.name);
        if (name.endsWith(QLatin1Char('/')))
            continue;
        QFile in(staging + QLatin1Char('/') + name);
        QFile out(folder + QLatin1Char('/') + name);
        if (!QDir().mkpath(QFileInfo(out).absolutePath()) || !in.open(QIODevice::ReadOnly) ||
            !out.open(QIODevice::WriteOnly))
            Abort(QStringLiteral("%1 cannot be copied as saved").arg(name));
        qint64 left = qint64(entry.size);
        while (left > 0)
        {
            const QByteArray block = in.read(qMin<qint64>(left, 1 << 20));
            if (block.isEmpty() || out.write(block) != block.size())
                Abort(QStringLiteral("%1 is shorter than its entry").arg(name));
            left -= block.size();
        }
    }
}

// Target: the save within 1.5 times zip with fsync from 10^6 samples on. Beside the pair, each side's
// cost per sample once its fixed part is taken off: ours less a save of the document before the run was
// recorded, zip's less zip of "main.xml" alone (its start-up); it should not grow with the samples.
void BM_DocumentSaveBesideZip(benchmark::State& state)
{
    const int samples = int(state.range(0));
    const QString ours = PathOf(QStringLiteral("document_%1.kj").arg(samples));
    const QString theirs = PathOf(QStringLiteral("document_%1.zip").arg(samples));
    RecordedRun run(samples);
    double emptySave = 0.0;
    if (!run.Start([&]() { emptySave = MedianSeconds(5, [&]() { return run.Save(ours); }); }))
        Abort(QStringLiteral("the run was not recorded whole"));
    run.Save(ours);
    const QStringList files = run.DocumentFiles();
    QTemporaryDir asSaved;
    CopyAsSaved(run.Staging(), ours, asSaved.path());
    const double zipStartUp =
        MedianSeconds(5, [&]() { return ZipAndSync(theirs, {QStringLiteral("main.xml")}, asSaved.path()); });
    std::vector<double> saves;
    std::vector<double> zips;
    ReportPair(
        state, {"save", "zip_fsync", samples >= 1000000 ? RatioAtMost(1.5) : PairTarget()},
        [&]()
        {
            saves.push_back(run.Save(ours));
            return saves.back();
        },
        [&]()
        {
            zips.push_back(ZipAndSync(theirs, files, asSaved.path()));
            return zips.back();
        },
        [&]() {
            return FirstDifference({UnlessSameEntries(ours, theirs), UnlessReadableByPython(ours)});
        });
    state.counters["save_ns_per_sample"] = 1e9 * (Median(saves) - emptySave) / samples;
    state.counters["zip_ns_per_sample"] = 1e9 * (Median(zips) - zipStartUp) / samples;
    state.counters["bytes"] = double(QFileInfo(ours).size());
    QFile::remove(ours);
    QFile::remove(theirs);
    run.Stop();
}

// Target: the open (the subsystems reset, the document unpacked and read back) within the time unzip
// takes to unpack it.
void BM_DocumentOpenBesideUnzip(benchmark::State& state)
{
    const int samples = int(state.range(0));
    const QString document = PathOf(QStringLiteral("opened_%1.kj").arg(samples));
    const QString theirs = PathOf(QStringLiteral("unzipped_%1").arg(samples));
    RecordedRun run(samples);
    if (!run.Start())
        Abort(QStringLiteral("the run was not recorded whole"));
    run.Save(document);
    const QStringList files = run.DocumentFiles();
    QDir().mkpath(theirs);
    ReportPair(
        state, {"open", "unzip", RatioAtMost(1.0)}, [&]() { return run.Open(document); },
        [&]() {
            return TimeProgram(QStringLiteral("unzip"), {"-q", "-o", document, "-d", theirs}, theirs);
        },
        [&]() {
            return FirstDifference({run.UnlessReadBack(), UnlessSameFiles(run.Staging(), theirs, files)});
        });
    QFile::remove(document);
    QDir(theirs).removeRecursively();
    run.Stop();
}

// Ten thousand samples take milliseconds a side, ten million tens of seconds: a few rounds each.
BENCHMARK(BM_DocumentSaveBesideZip)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DocumentSaveBesideZip)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_DocumentSaveBesideZip)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DocumentOpenBesideUnzip)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DocumentOpenBesideUnzip)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_DocumentOpenBesideUnzip)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- the archive layer alone ----

void WriteColumn(const QString& path, int samples, double (*value)(int))
{
    QByteArray bytes(samples * int(ZStoredRecord::Size), Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        ZStoredRecord::Write(reinterpret_cast<unsigned char*>(bytes.data()) + ZStoredRecord::Size * i,
                             ZDataValue::StateEmpty, value(i));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

const QStringList kStagedFiles{QStringLiteral("main.xml"), QStringLiteral("data/Z_0000000a_1.tmp"),
                               QStringLiteral("data/Z_0000000b_1.tmp")};

// The staged document of a run of `samples` points at 20 Hz.
QString StageRun(int samples)
{
    const QString folder = PathOf(QStringLiteral("staged_%1").arg(samples));
    QDir().mkpath(folder + QStringLiteral("/data"));
    QFile main(folder + QStringLiteral("/main.xml"));
    main.open(QIODevice::WriteOnly | QIODevice::Truncate);
    main.write("<KinejumpExperiment><DataRepository><DataSet FileName=\"data/Z_0000000a_1.tmp\"/>"
               "<DataSet FileName=\"data/Z_0000000b_1.tmp\"/></DataRepository></KinejumpExperiment>\n");
    WriteColumn(folder + QStringLiteral("/data/Z_0000000a_1.tmp"), samples, [](int i) { return i * 0.05; });
    WriteColumn(folder + QStringLiteral("/data/Z_0000000b_1.tmp"), samples,
                [](int i) { return 1.5 + std::sin(i * 0.05) + 1e-3 * (i % 7); });
    return folder;
}

// The staged run packed as the document store packs it.
void SaveRun(const QString& folder, const QString& target)
{
    ZArchiveWriter writer(target);
    for (const QString& file : kStagedFiles)
        writer.AddFile(folder + QLatin1Char('/') + file, file);
    writer.Commit();
}

void BM_ArchiveSaveBesideZip(benchmark::State& state)
{
    const int samples = int(state.range(0));
    const QString folder = StageRun(samples);
    const QString target = PathOf(QStringLiteral("saved_%1.kj").arg(samples));
    const QString reference = PathOf(QStringLiteral("zipped_%1.zip").arg(samples));
    ReportPair(
        state, {"save", "zip_fsync"}, [&]() { return SecondsOf([&]() { SaveRun(folder, target); }); },
        [&]() { return ZipAndSync(reference, kStagedFiles, folder); },
        [&]() { return FirstDifference({UnlessSameEntries(target, reference)}); });
    state.counters["bytes"] = double(QFileInfo(target).size());
    QFile::remove(target);
    QFile::remove(reference);
    QDir(folder).removeRecursively();
}

void BM_ArchiveOpenBesideUnzip(benchmark::State& state)
{
    const int samples = int(state.range(0));
    const QString folder = StageRun(samples);
    const QString archive = PathOf(QStringLiteral("open_%1.kj").arg(samples));
    SaveRun(folder, archive);
    const QString ours = PathOf(QStringLiteral("opened_%1").arg(samples));
    const QString theirs = PathOf(QStringLiteral("unzipped_%1").arg(samples));
    QDir().mkpath(ours);
    QDir().mkpath(theirs);
    ReportPair(
        state, {"open", "unzip"},
        [&]()
        {
            return SecondsOf(
                [&]()
                {
                    ZArchiveReader reader;
                    reader.Open(archive);
                    reader.ExtractAll(ours);
                });
        },
        [&]() {
            return TimeProgram(QStringLiteral("unzip"), {"-q", "-o", archive, "-d", theirs}, theirs);
        },
        [&]()
        {
            return FirstDifference(
                {UnlessSameFiles(ours, theirs, kStagedFiles), UnlessSameFiles(folder, ours, kStagedFiles)});
        });
    for (const QString& path : {folder, ours, theirs})
        QDir(path).removeRecursively();
    QFile::remove(archive);
}

BENCHMARK(BM_ArchiveSaveBesideZip)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ArchiveOpenBesideUnzip)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    gFolder = &folder;
    AtBenchFailure([&folder] { folder.remove(); });
    return RunPairedBenchmarks(argc, argv);
}
