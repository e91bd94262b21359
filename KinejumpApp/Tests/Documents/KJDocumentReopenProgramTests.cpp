// A document of several players' runs, opened again and again by the started program while its start-up
// check and its calculation threads run.
#include "AppTestSupport.h"
#include "DeviceTestIDs.h"
#include "EventPump.h"
#include "FakeUsbBus.h"
#include "FakeVantixDevice.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataRead.h"
#include "IExperimentControl.h"
#include "IRepository.h"
#include "KJController.h"
#include "MainWindow.h"
#include "MessageLogCapture.h"
#include "ProgramWindowFixture.h"
#include "RecordingRoadSupport.h"
#include "UsbBackendFactory.h"
#include "UsbDeviceIDs.h"
#include "WindowTest.h"
#include "ZDataValue.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <vector>

using KJTest::App;

namespace
{
// The motion detector's position and velocity columns in the built-in activity.
const ExperimentUID kPosition(QStringLiteral("{57c05ca9-802b-4d39-9323-8b9946387ac0}"));
const ExperimentUID kVelocity(QStringLiteral("{9ca8c90f-f3f1-4366-8411-497aee7cf8e9}"));

// One run of one column: its number, its name and its rows.
struct RunColumn
{
    QString column;
    unsigned int run = 0;
    QString name;
    std::vector<double> rows;
    bool operator==(const RunColumn& other) const
    {
        return column == other.column && run == other.run && name == other.name && rows == other.rows;
    }
};

void PrintTo(const RunColumn& run, std::ostream* out)
{
    *out << run.column.toStdString() << " run " << run.run << ": '" << run.name.toStdString() << "' "
         << run.rows.size() << " rows";
}

std::vector<RunColumn> RunsOfTheMotionDetector()
{
    std::vector<RunColumn> runs;
    ZData::IRepository* repository = ZData::Repository();
    for (const auto& [id, column] : {std::pair{kPosition, "position"}, std::pair{kVelocity, "velocity"}})
    {
        ZData::IDataMeasurement* measurement =
            repository != nullptr ? repository->GetDataMeasurement(id) : nullptr;
        if (measurement == nullptr)
            continue;
        QList<ZData::IDataInfo*> sets;
        measurement->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
        for (ZData::IDataInfo* set : sets)
        {
            RunColumn run{QString::fromLatin1(column), set->GetDataGroupNumber(), set->GetName(), {}};
            ZData::IDataRead* read = set->GetDataRead();
            for (unsigned int row = 0; read != nullptr && row < read->GetDataSize(); ++row)
            {
                ZDataValue value;
                read->GetDataAtIndex(row, value);
                run.rows.push_back(value.GetValue());
            }
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

// The started program with the data logger's motion detector on a simulated bus.
class KJDocumentReopenProgramTest : public KJTest::ProgramWindowFixture
{
protected:
    static constexpr int kReopens = 200;

    void SetUp() override
    {
        ProgramWindowFixture::SetUp();
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        UsbBackendFactory::Install([this] { return bus.CreateBackend(); });
    }
    void TearDown() override
    {
        UsbBackendFactory::Install(nullptr);
        UsbDeviceIDs::SetMakerVendorID(-1);
        ProgramWindowFixture::TearDown();
    }

    // Records one run of the current challenge: Record, then the walk until the stop condition ends it.
    void RecordRun(KJController& controller)
    {
        ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
        controller.GetAction(KJController::RecordAction)->trigger();
        int echo = 0;
        for (int block = 0; block < 60 && control->GetState() != ExperimentControls::State::Idle; ++block)
        {
            logger->PushStream(RecordingRoad::RoadWalkBlock(echo, 20));
            echo += 20;
            KavriTest::PumpFor(20);
        }
        ASSERT_EQ(control->GetState(), ExperimentControls::State::Idle);
    }

    KavriTest::FakeUsbBus bus;
    std::unique_ptr<KavriTest::FakeVantixDevice> logger;
};
} // namespace

TEST_F(KJDocumentReopenProgramTest, EveryPlayersRunComesBackWholeAtEachOfTwoHundredReopens)
{
    KAVRI_REQUIRE_WINDOW();
    QTemporaryDir folder;
    const QString document = QDir(folder.path()).filePath(QStringLiteral("class.kj"));
    std::vector<RunColumn> saved;
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   KJController& controller = *window.GetController();
                   logger = std::make_unique<KavriTest::FakeVantixDevice>(
                       bus, RecordingRoad::kRoadLoggerProduct, 2);
                   logger->SetSensorPresent(0, true);
                   logger->SetSensorPresent(1, false);
                   logger->SetDataSheet(0, RecordingRoad::RoadInt32(KJController::MotionDetector).left(2));
                   ASSERT_TRUE(KavriTest::PumpUntil([&] { return controller.IsSensorConnected(); }, 10000));
                   for (const char* player : {"Ann", "Ben", "Cid"})
                   {
                       controller.AddUser(QString::fromLatin1(player));
                       // A position run, then a velocity run.
                       for (int kind = 0; kind < 2; ++kind)
                       {
                           RecordRun(controller);
                           if (HasFatalFailure())
                               return;
                           controller.GetAction(KJController::MeasurementAction)->trigger();
                       }
                   }
                   ASSERT_TRUE(App().SaveExperiment(document));
                   saved = RunsOfTheMotionDetector();
               });
    ASSERT_EQ(saved.size(), 12u) << "three players' position and velocity runs, in both columns";
    for (const RunColumn& run : saved)
    {
        ASSERT_FALSE(run.name.isEmpty());
        if (run.name.contains(QStringLiteral("Position")) == (run.column == QLatin1String("position")))
        {
            ASSERT_EQ(run.rows.size(), 201u) << ::testing::PrintToString(run);
        }
    }

    // Named at start, the document is also opened by the start-up check, which comes due while the
    // test's own opens run.
    KavriTest::MessageLogCapture log;
    RunProgram({QStringLiteral("-Open:") + document},
               [&](MainWindow& window)
               {
                   int reopens = 0;
                   const auto reopen = [&]
                   {
                       ASSERT_TRUE(App().OpenExperiment(document)) << reopens;
                       ++reopens;
                       ASSERT_EQ(RunsOfTheMotionDetector(), saved) << "reopen " << reopens;
                   };
                   // The start-up check comes due two seconds after the window showed, inside one of
                   // these opens at the program's own pace.
                   QElapsedTimer shown;
                   shown.start();
                   while (shown.elapsed() < 2 * MainWindow::kCheckIntervalMs && !HasFatalFailure())
                       reopen();
                   ASSERT_TRUE(KavriTest::PumpUntil(
                       [&] { return window.GetPendingDocument().isEmpty() && !App().IsOpeningExperiment(); },
                       10000));
                   ASSERT_EQ(RunsOfTheMotionDetector(), saved) << "after the start-up check's open";

                   // The rest at the test's pace: calculation results and timers come between the opens
                   // after pauses of every length up to a tenth of a second.
                   window.GetProgressHelper().SetPause([](unsigned int) {});
                   while (reopens < kReopens && !HasFatalFailure())
                   {
                       reopen();
                       KavriTest::PumpFor(reopens * 37 % 101);
                   }
               });
    EXPECT_EQ(log.Lines().filter(QStringLiteral("File header's version")).size(), kReopens + 1)
        << "each of the test's opens and the start-up check's one open";
}
