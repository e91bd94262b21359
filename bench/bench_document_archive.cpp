#include "BenchPair.h"

#include "ZArchiveReader.h"
#include "ZArchiveWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <string>

// Saving and opening a document of one run (a time and a position column of 12-byte records) beside the
// zip and unzip programs on the same files. Pages are warm: each side reads and writes the same files
// round after round. Both sides start one process's worth of work: zip and unzip pay their start-up,
// the archive layer its flush to disk, which zip does not do. Both sides must give the same files.
namespace
{
QTemporaryDir* gFolder = nullptr;

QString PathOf(const QString& relative)
{
    return gFolder->path() + QLatin1Char('/') + relative;
}

void WriteColumn(const QString& path, int samples, double (*value)(int))
{
    QByteArray bytes(samples * 12, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
    {
        const quint32 state = 0;
        const double v = value(i);
        std::memcpy(bytes.data() + 12 * i, &state, 4);
        std::memcpy(bytes.data() + 12 * i + 4, &v, 8);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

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
    for (const QString& file : {QStringLiteral("main.xml"), QStringLiteral("data/Z_0000000a_1.tmp"),
                                QStringLiteral("data/Z_0000000b_1.tmp")})
        writer.AddFile(folder + QLatin1Char('/') + file, file);
    writer.Commit();
}

// The files below two folders alike, by name and content.
std::string UnlessSameFolders(const QString& ours, const QString& theirs)
{
    const QStringList names = {QStringLiteral("main.xml"), QStringLiteral("data/Z_0000000a_1.tmp"),
                               QStringLiteral("data/Z_0000000b_1.tmp")};
    for (const QString& name : names)
    {
        QFile a(ours + QLatin1Char('/') + name);
        QFile b(theirs + QLatin1Char('/') + name);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
            return name.toStdString() + " differs";
    }
    return std::string();
}

// An archive's files unpacked by our reader into a fresh folder.
QString Unpacked(const QString& archive, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ZArchiveReader reader;
    reader.Open(archive);
    reader.ExtractAll(folder);
    return folder;
}

double RunProgram(const QString& program, const QStringList& arguments, const QString& folder)
{
    return SecondsOf(
        [&]()
        {
            QProcess process;
            process.setWorkingDirectory(folder);
            process.start(program, arguments);
            process.waitForFinished(-1);
        });
}

void BM_SaveBesideZip(benchmark::State& state)
{
    const int samples = int(state.range(0));
    const QString folder = StageRun(samples);
    const QString target = PathOf(QStringLiteral("saved_%1.kj").arg(samples));
    const QString reference = PathOf(QStringLiteral("zipped_%1.zip").arg(samples));
    ReportPair(
        state, {"save", "zip"}, [&]() { return SecondsOf([&]() { SaveRun(folder, target); }); },
        [&]()
        {
            QFile::remove(reference);
            return RunProgram(QStringLiteral("zip"), {"-q", "-6", "-r", reference, "main.xml", "data"},
                              folder);
        },
        [&]()
        {
            return UnlessSameFolders(Unpacked(target, PathOf(QStringLiteral("check_ours"))),
                                     Unpacked(reference, PathOf(QStringLiteral("check_zip"))));
        });
    state.counters["bytes"] = double(QFileInfo(target).size());
}

void BM_OpenBesideUnzip(benchmark::State& state)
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
            return RunProgram(QStringLiteral("unzip"), {"-q", "-o", archive, "-d", theirs}, theirs);
        },
        [&]() { return UnlessSameFolders(ours, theirs); });
}

BENCHMARK(BM_SaveBesideZip)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenBesideUnzip)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    gFolder = &folder;
    AtBenchFailure([&folder] { folder.remove(); });
    return RunPairedBenchmarks(argc, argv);
}
