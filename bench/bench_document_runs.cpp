#include "BenchPair.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataRead.h"
#include "IRepository.h"
#include "KinejumpApp.h"
#include "MainWindow.h"
#include "ManyRunsDocument.h"
#include "RecordedRunDocument.h"
#include "SourcePath.h"
#include "ZDataValue.h"
#include "ZModuleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/resource.h>

// A class's document of many runs opened and ended by the program, per run, at ten thousand runs
// beside a thousand; warm pages, the sizes in turns. The open is the application's, as the window's Open
// command runs it; the end is what follows a termination request once the document is open: the event
// loop ends, the main window goes, and experiment control, the hardware manager, the calculation
// manager and the repository stop. The documents are written from a run the program records through the
// game and saves. Both sides check their work: every run opened with all its rows, and after the end no
// block file of the document is still mapped.
//
// The runs are one-column runs of the motion detector's acceleration: each holds one block file, and the
// game's score columns add theirs. The program tests open ten thousand position runs, whose derived
// columns add more.
//
// KAVRI_BENCH_RUNS sets the larger size where the machine's limits hold fewer runs.
namespace
{
constexpr int kFewRuns = 1000;
constexpr int kRows = 201;
const QString kAcceleration = QStringLiteral("{86d914c1-bd88-475d-a773-65603f625141}");

QTemporaryDir* gFolder = nullptr;

[[noreturn]] void Abort(const QString& what)
{
    std::fprintf(stderr, "\nbench_document_runs: %s\n", qPrintable(what));
    std::fflush(stderr);
    for (auto& cleanup : BenchPairs::FailureCleanups())
        cleanup();
    std::_Exit(3);
}

int ManyRuns()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("KAVRI_BENCH_RUNS", &ok);
    return ok && runs > kFewRuns ? runs : 10 * kFewRuns;
}

// The message boxes a run of the program showed, each answered at once: none is expected.
class BoxWatch : public QObject
{
public:
    BoxWatch()
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this,
                [this]
                {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    {
                        texts << box->text();
                        box->accept();
                    }
                });
        timer->start(10);
    }
    QStringList texts;
};

// Runs the program as `main` does; `whileRunning` runs once its window shows and ends the event loop.
void RunProgram(const std::function<void(MainWindow&)>& whileRunning)
{
    KinejumpApp& app = *KinejumpApp::Instance();
    app.ReadCommandLine({QStringLiteral("Kinejump"), QStringLiteral("lang-enu")});
    // The first turns of the event loop come while the program still starts.
    std::function<void()> whenShown;
    whenShown = [&]
    {
        MainWindow* window = app.GetMainWindow();
        if (window == nullptr || !window->isVisible())
        {
            QTimer::singleShot(10, &app, whenShown);
            return;
        }
        // No motion detector is plugged in: its warning would wait for a teacher.
        window->SetSensorWarningRunner([](const ExperimentUID&, bool, const QString&, const QString&)
                                       { return -1; });
        whileRunning(*window);
    };
    QTimer::singleShot(0, &app, whenShown);
    app.run();
}

// Mappings of the files in `folder`, as the process's map lists them.
int MappingsIn(const QString& folder)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        Abort(QStringLiteral("the process's mappings cannot be read"));
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    int count = 0;
    for (const QByteArray& line : maps.readAll().split('\n'))
        count += line.contains(prefix) ? 1 : 0;
    return count;
}

// Empty when every run of the column opened with all its rows; else what is missing.
std::string UnlessEveryRunOpened(const QString& column, int columnIndex, int runs)
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataMeasurement* measurement =
        repository != nullptr ? repository->GetDataMeasurement(ExperimentUID(column)) : nullptr;
    if (measurement == nullptr)
        return "the column is missing";
    QList<ZData::IDataInfo*> sets;
    measurement->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
    std::vector<bool> seen(size_t(runs) + 1, false);
    int opened = 0;
    for (ZData::IDataInfo* set : sets)
    {
        const unsigned int run = set->GetDataGroupNumber();
        ZData::IDataRead* read = set->GetDataRead();
        if (set->GetDataGroup() != ZData::DataParameter::DataGroup::Run || run < 1 || run > unsigned(runs) ||
            seen[run] || read == nullptr || read->GetDataSize() != unsigned(kRows))
            continue;
        bool whole = true;
        for (int row = 0; row < kRows && whole; ++row)
        {
            ZDataValue value;
            read->GetDataAtIndex(unsigned(row), value);
            whole = value.GetValue() == KJTest::ManyRunsDocument::Value(int(run), columnIndex, row);
        }
        seen[run] = whole;
        opened += whole ? 1 : 0;
    }
    return opened == runs ? std::string()
                          : std::to_string(opened) + " of " + std::to_string(runs) + " runs opened whole";
}

struct Document
{
    QString path;
    int runs = 0;
};

struct Round
{
    double open = 0.0;
    double end = 0.0;
};

// One start of the program: the document opened, checked, and the program ended by a termination
// request, as a class's session ends.
Round OpenAndEnd(const Document& document, const QString& column, int columnIndex)
{
    Round round;
    BoxWatch boxes;
    QString staging;
    std::chrono::steady_clock::time_point requested;
    RunProgram(
        [&](MainWindow&)
        {
            bool opened = false;
            round.open = SecondsOf([&] { opened = KinejumpApp::Instance()->OpenExperiment(document.path); });
            if (!opened)
                Abort(QStringLiteral("%1 runs: the open failed: %2")
                          .arg(document.runs)
                          .arg(boxes.texts.join(QStringLiteral(" / "))));
            const std::string missing = UnlessEveryRunOpened(column, columnIndex, document.runs);
            if (!missing.empty())
                SidesDisagree("open of " + std::to_string(document.runs) + " runs", missing);
            staging = ZModuleInstance::GetExperimentStagingPath().absoluteFilePath(QStringLiteral("data"));
            if (MappingsIn(staging) < document.runs)
                SidesDisagree("open of " + std::to_string(document.runs) + " runs",
                              "fewer block files mapped than runs");
            // What a termination request does once the document is open.
            requested = std::chrono::steady_clock::now();
            QCoreApplication::exit(0);
        });
    round.end = std::chrono::duration<double>(std::chrono::steady_clock::now() - requested).count();
    if (ZData::Repository() != nullptr || MappingsIn(staging) != 0)
        SidesDisagree("end of " + std::to_string(document.runs) + " runs",
                      "block files are still mapped after the end");
    if (!boxes.texts.isEmpty())
        Abort(QStringLiteral("the program showed: %1").arg(boxes.texts.join(QStringLiteral(" / "))));
    return round;
}

struct Documents
{
    Document one;
    Document few;
    Document many;
    QString column;
    int columnIndex = -1;
};

Documents* gDocuments = nullptr;

Documents WriteDocuments()
{
    Documents documents;
    const QString recorded = gFolder->filePath(QStringLiteral("recorded.kj"));
    {
        KJTest::RecordedRunDocument recorder;
        bool saved = false;
        RunProgram(
            [&](MainWindow& window)
            {
                saved = recorder.Save(window, recorded);
                if (!saved)
                    Abort(QStringLiteral("no run was recorded: %1").arg(recorder.Problem()));
                QCoreApplication::exit(0);
            });
    }
    KJTest::ManyRunsDocument many(recorded);
    documents.column = kAcceleration;
    documents.columnIndex = int(many.ColumnIds().indexOf(kAcceleration));
    if (!many.IsValid() || documents.columnIndex < 0)
        Abort(QStringLiteral("the recorded run has no acceleration column: %1").arg(many.Problem()));
    documents.one.runs = 1;
    documents.few.runs = kFewRuns;
    documents.many.runs = ManyRuns();
    for (Document* document : {&documents.one, &documents.few, &documents.many})
    {
        document->path = gFolder->filePath(QStringLiteral("runs-%1.kj").arg(document->runs));
        if (!many.Write(document->path, {document->runs, 1, kRows, documents.columnIndex}))
            Abort(many.Problem());
    }
    return documents;
}

// Target: the per-run cost at ten thousand runs at most 1.5 times the per-run cost at a thousand, for the
// open and for the end. A run's cost is a document's less that of a document of one run, in the same
// round, shared among the other runs.
void BM_ManyRunsOpenAndEnd(benchmark::State& state)
{
    const Documents& documents = *gDocuments;
    const auto program = [&](const Document& document)
    { return OpenAndEnd(document, documents.column, documents.columnIndex); };
    // Warm pages: each document once before the rounds.
    for (const Document* document : {&documents.one, &documents.few, &documents.many})
        program(*document);
    std::vector<double> openMany, openFew, endMany, endFew, openManyTotal, endManyTotal;
    for (auto _ : state)
    {
        std::vector<const Document*> order{&documents.many, &documents.few, &documents.one};
        if (openMany.size() % 2 == 1)
            std::reverse(order.begin(), order.end());
        Round many, few, one;
        for (const Document* document : order)
            (document == &documents.many  ? many
             : document == &documents.few ? few
                                          : one) = program(*document);
        const auto perRun = [&](double total, double single, int runs)
        { return (total - single) / (runs - 1); };
        openMany.push_back(perRun(many.open, one.open, documents.many.runs));
        openFew.push_back(perRun(few.open, one.open, documents.few.runs));
        endMany.push_back(perRun(many.end, one.end, documents.many.runs));
        endFew.push_back(perRun(few.end, one.end, documents.few.runs));
        openManyTotal.push_back(many.open);
        endManyTotal.push_back(many.end);
    }
    const std::string many = std::to_string(documents.many.runs);
    const std::string few = std::to_string(documents.few.runs);
    ReportPairRounds(state, {"open_" + many, "open_" + few, RatioAtMost(1.5), "us_per_run", 1e6}, openMany,
                     openFew, "/open");
    ReportPairRounds(state, {"end_" + many, "end_" + few, RatioAtMost(1.5), "us_per_run", 1e6}, endMany,
                     endFew, "/end");
    state.counters["open_" + many + "_s"] = BenchPairs::Quantile(openManyTotal, 0.5);
    state.counters["end_" + many + "_s"] = BenchPairs::Quantile(endManyTotal, 0.5);
}

BENCHMARK(BM_ManyRunsOpenAndEnd)->Iterations(3)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    gFolder = &folder;
    AtBenchFailure([&folder] { folder.remove(); });
    // The user's home, settings and data inside the benchmark's folder.
    qputenv("HOME", QFile::encodeName(folder.path()));
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(folder.filePath(QString::fromLatin1(variable))));
    KinejumpApp::PrepareProcess(QFile::decodeName(argv[0]));
    // The storages may hold a descriptor per block file: as many as the system lets this process have.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
    {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    KinejumpApp app(argc, argv);
    ZModuleInstance::SetCommonResourcePath(KavriTest::CommonResourcePath());
    // A store destroyed before it made its own folder empties the one it finds: never the working folder.
    ZModuleInstance::SetExperimentStagingPath(QDir(folder.filePath(QStringLiteral("staging"))));
    Documents documents = WriteDocuments();
    gDocuments = &documents;
    return RunPairedBenchmarks(argc, argv);
}
