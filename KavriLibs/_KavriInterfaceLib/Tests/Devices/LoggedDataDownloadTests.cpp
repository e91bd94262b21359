/*
 * Tests how a data logger's stored files are fetched and replayed as runs when the device is
 * attached. A test fills the simulated storage with sensor IDs and log files, creates its event
 * and message recorders, and then calls Attach, which performs the whole download. That order
 * matters because the events come during Attach. The download raises a query first, and with a yes
 * answer each readable file gives a start and an end event with the sensor's values in between.
 * Device commands are counted to show which files were asked for.
 */
#include "LittleEndianWriter.h"
#include "LogRecorder.h"
#include "RoamexLogReader.h"
#include "SensorTestSupport.h"
#include "SimulatedLogger.h"
#include "VantixInterface.h"

#include <cstdlib>
#include <ctime>

using KavriTest::FakeVantixDevice;
using KavriTest::FakeVantixStorage;

namespace
{
constexpr int kLoggedSensor = 5001;

// The three download events in the order they came.
class DownloadEventLog : public ZEventHandlerHost
{
public:
    explicit DownloadEventLog(Vorlan::IVorlan& h)
    {
        h.DownloadLoggedDataQuery.AddDelegate(MakeDelegate(this, &DownloadEventLog::OnQuery));
        h.StartLoggedDataRun.AddDelegate(MakeDelegate(this, &DownloadEventLog::OnStart));
        h.EndLoggedDataRun.AddDelegate(MakeDelegate(this, &DownloadEventLog::OnEnd));
    }
    void OnQuery(Vorlan::IVorlan&, Vorlan::DownloadLoggedDataQueryArgs& args)
    {
        events.append("query");
        // Both answers must arrive as false, so a host that doesn't handle the query gives no
        // consent. They are noted before this handler overwrites them.
        queryStartedFalse = !args.GetDownload() && !args.GetSecondAnswer();
        args.SetDownload(download);
        // The second answer is set to true whatever the download answer is, so OnStart can show
        // that it travels from the query into the run.
        args.SetSecondAnswer(true);
    }
    void OnStart(Vorlan::IVorlan&, Vorlan::StartLoggedDataRunArgs& args)
    {
        events.append("start");
        starts.append(args.GetStartTime());
        ends.append(args.GetEndTime());
        secondAnswer = args.GetSecondAnswer();
    }
    void OnEnd(Vorlan::IVorlan&, Vorlan::EndLoggedDataRunArgs&) { events.append("end"); }

    bool download = true;
    QStringList events;
    bool queryStartedFalse = false;
    QVector<QDateTime> starts;
    QVector<QDateTime> ends;
    bool secondAnswer = false;
};

QByteArray LoggerRecord(int kind, const QByteArray& payload)
{
    // A record is a 16-bit kind, a 16-bit payload length and the payload, which makes its header 4
    // bytes long.
    return LittleEndianWriter().U16(kind).U16(payload.size()).Bytes(payload).Get();
}

// A log file of exactly `size` bytes: a time record, a sensor record, one value, then text filler.
QByteArray LogFileOfSize(int size)
{
    const float value = 2.5f;
    QByteArray file =
        LoggerRecord(RoamexLogReader::Kind::Time, LittleEndianWriter().U32(1000).U16(250).Get()) +
        LoggerRecord(RoamexLogReader::Kind::Sensor, LittleEndianWriter().U16(kLoggedSensor).U8(0).Get()) +
        LoggerRecord(RoamexLogReader::Kind::Values, LittleEndianWriter().U8(1).U16(1).Bytes(&value, 4).Get());
    // The three records take 10, 7 and 11 bytes, 28 together, and the 4 subtracted are the text
    // record's own header. For a size of 100 the filler is 68 bytes. The size must be at least 32,
    // or the filler count goes negative.
    const int filler = size - file.size() - 4;
    return file + LoggerRecord(RoamexLogReader::Kind::Text, QByteArray(filler, 'x'));
}

class LoggedDataDownloadTest : public KavriSensorTest::SensorFixture
{
protected:
    void SetUp() override
    {
        mOldTimeZone = qgetenv("TZ");
        // Log times are compared as local time, so the zone is fixed to make the expected values
        // the same on every machine. tzset makes the C library take up the changed variable.
        qputenv("TZ", "UTC");
        tzset();
        SensorFixture::SetUp();
        UseTestCatalogue();
        ASSERT_TRUE(mLogger.Plug(VantixInterface::kDataLoggerProduct, 4));
        logger = std::make_unique<VantixInterface>(hardware, ZData::InterfaceType::Roamex);
    }
    void TearDown() override
    {
        // The interface was built on the fixture's hardware manager, so it goes before the base
        // class tears its part down.
        logger.reset();
        SensorFixture::TearDown();
        qputenv("TZ", mOldTimeZone);
        tzset();
    }

    long LogBytesRead(int file) const
    {
        // Adds up the lengths requested for one file. The result is zero if the file was never
        // read, which is how a refused file is recognised.
        long total = 0;
        for (const FakeVantixDevice::Command& c : mLogger.device->Commands())
            if (c.request == VantixDriver::kReadLogFileRequest && c.value == file)
                total += c.length;
        return total;
    }

private:
    QByteArray mOldTimeZone;
    KavriLoggerTest::SimulatedLogger mLogger;

protected:
    FakeVantixStorage& storage = mLogger.storage;
    KavriTest::FakeVantixDevice& Device() { return *mLogger.device; }
    // Attaching the data logger downloads what it logged.
    void Attach() { ASSERT_TRUE(logger->SetUsbDriver(mLogger.Usb())); }
    std::unique_ptr<VantixInterface> logger;
};
} // namespace

TEST_F(LoggedDataDownloadTest, DataSheetFilesWithoutSensorsEndTheDownloadBeforeTheQuery)
{
    // IDs of zero stand for no sensor. The log file is added to show that its size isn't even
    // asked for when no sensor is known.
    storage.SetSensorIDs({0, 0});
    storage.AddLogFile(LogFileOfSize(100));
    DownloadEventLog events(*hardware);
    KavriTest::LogRecorder log;

    Attach();
    EXPECT_TRUE(log.Contains("RetrieveLoggedRoamexData: No valid sensors were found"));
    EXPECT_TRUE(events.events.isEmpty());
    EXPECT_EQ(Device().Count(VantixDriver::kLogFileSizeRequest), 0);
    // A direct call repeats the download and reports by its result what Attach doesn't pass on.
    EXPECT_FALSE(logger->RetrieveLoggedRoamexData());
}

TEST_F(LoggedDataDownloadTest, ALogFileOfTheLargestSizeIsReadAndALargerOneRefused)
{
    storage.SetSensorIDs({kLoggedSensor});
    // The two sizes lie on either side of the limit: the first equals it and is read whole, the
    // second is one byte more and is refused from its size alone, with no bytes read.
    storage.AddLogFile(LogFileOfSize(int(RoamexLogReader::kMaxLogFileSize)));
    storage.AddLogFile(LogFileOfSize(int(RoamexLogReader::kMaxLogFileSize) + 1));
    DownloadEventLog events(*hardware);
    KavriTest::LogRecorder log;

    Attach();
    EXPECT_EQ(LogBytesRead(FakeVantixStorage::kLogFileBase | 1), RoamexLogReader::kMaxLogFileSize);
    EXPECT_EQ(LogBytesRead(FakeVantixStorage::kLogFileBase | 2), 0);
    EXPECT_EQ(log.Count("RetrieveLoggedRoamexData: Failed to get log file size"), 1);
    // One start and one end for two files: the refused file gives no run.
    EXPECT_EQ(events.events, (QStringList{"query", "start", "end"}));
}

TEST_F(LoggedDataDownloadTest, AYesAnswerReplaysEachFileAsARunOfTheSensorsValues)
{
    storage.SetSensorIDs({kLoggedSensor});
    storage.AddLogFile(LogFileOfSize(200));
    DownloadEventLog events(*hardware);

    Attach();
    EXPECT_EQ(events.events, (QStringList{"query", "start", "end"}));
    EXPECT_TRUE(events.queryStartedFalse);
    EXPECT_TRUE(events.secondAnswer) << "the run carries the query's second answer";
    // The time record holds 1000 s and 250 ms. Counted from the start of 2000, 1000 s are 16 min
    // 40 s, hence 0:16:40.250. The file has a single time record, so the run starts and ends at
    // the same moment.
    const QDateTime start(QDate(2000, 1, 1), QTime(0, 16, 40, 250), Qt::LocalTime);
    // value(0) gives an invalid date if no event came, so the test fails instead of reading past
    // the end.
    EXPECT_EQ(events.starts.value(0), start);
    EXPECT_EQ(events.ends.value(0), start);
    // The logged sensor was not known beforehand, and the download leaves it with the manager as
    // an unconnected one.
    ASSERT_EQ(hardware->GetUnconnectedSensors().size(), 1);
    EXPECT_TRUE(logger->RetrieveLoggedRoamexData()) << "each call downloads anew";
}

TEST_F(LoggedDataDownloadTest, AKnownDisconnectedSensorGetsTheValuesAndStaysWithTheManager)
{
    // Put there before the download, so the replay must find this sensor by its ID rather than add
    // a second one.
    auto* sensor = dynamic_cast<KavriSensor*>(hardware->AddUnconnectedSensor(kLoggedSensor));
    ASSERT_NE(sensor, nullptr);
    KavriSensorTest::StreamRecorder recorder(sensor->FindMeasurement(1));
    storage.SetSensorIDs({kLoggedSensor});
    storage.AddLogFile(LogFileOfSize(200));
    DownloadEventLog events(*hardware);

    Attach();
    ASSERT_EQ(recorder.points.size(), 1u);
    // The values record carries one float, 2.5, and the first value of a run lies at time 0.
    EXPECT_EQ(recorder.points[0], ZPointEx<double>(0.0, 2.5));
    const Vorlan::SensorCollection unconnected = hardware->GetUnconnectedSensors();
    ASSERT_EQ(unconnected.size(), 1);
    // Comparing pointers shows that the very same object remains, not a replacement with the same
    // ID.
    EXPECT_EQ(unconnected[0], sensor);
}

TEST_F(LoggedDataDownloadTest, ANoAnswerReadsNoLogFile)
{
    storage.SetSensorIDs({kLoggedSensor});
    storage.AddLogFile(LogFileOfSize(200));
    DownloadEventLog events(*hardware);
    events.download = false;

    Attach();
    EXPECT_EQ(events.events, (QStringList{"query"}));
    // The ID is fetched with the same request as log data and before the query, so one such
    // request remains even after a no.
    EXPECT_EQ(Device().Count(VantixDriver::kReadLogFileRequest), 1) << "only the data-sheet file's ID";
    EXPECT_FALSE(logger->RetrieveLoggedRoamexData());
}

TEST_F(LoggedDataDownloadTest, AFailedReadDropsThatFileAndTheNextOneIsStillReplayed)
{
    storage.SetSensorIDs({kLoggedSensor});
    storage.AddLogFile(LogFileOfSize(9000));
    storage.AddLogFile(LogFileOfSize(300));
    // The first file's useful records fill its first 28 bytes, well before offset 5000. That it
    // still gives no run shows that a file must be read completely before its replay begins.
    storage.FailLogReadsFrom(FakeVantixStorage::kLogFileBase | 1, 5000);
    DownloadEventLog events(*hardware);
    KavriTest::LogRecorder log;

    Attach();
    EXPECT_TRUE(log.Contains("RetrieveLoggedRoamexData: Failed to read log file data"));
    EXPECT_EQ(events.events, (QStringList{"query", "start", "end"}));
}
