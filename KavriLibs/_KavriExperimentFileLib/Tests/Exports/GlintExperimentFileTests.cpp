/*
 * Records runs through simulated sensors, exports them and compares the archive, as read back by a
 * Python script, with the values the repository holds. The recording tests plug sensors in first,
 * then record, then create the file, because the export takes its lists and run files from the
 * state at that moment. Other tests read the experiment JSON straight from the exporter after
 * CreateFile(), and the last two check the unit tables without any recording. Failure tests also
 * look at the cache folder, the current directory and the target folder for leftovers.
 */
#include "ExportTestSupport.h"
#include "FileSizeLimit.h"
#include "GlintExperimentFile.h"
#include "ICondition.h"
#include "IDataTimer.h"
#include "IRepositoryRunControl.h"
#include "ZNumberFormatter.h"

#include <QDir>
#include <QJsonArray>
#include <cmath>

using namespace ExportTest;

namespace
{
// The expected toc.json text below spells this name out, so the two must change together.
const QString kPageName = QStringLiteral("Graph 1");

// Little-endian 16-bit counts of the cart's wheel.
QByteArray GlintCounts(int first, int count)
{
    // The lambda is called on the spot, and Records16 receives the finished list of values.
    return KavriSensorTest::Records16(
        [&]
        {
            std::vector<int> values;
            for (int i = 0; i < count; ++i)
                values.push_back((first + 37 * i) & 0x7FFF);
            return values;
        }());
}

// 32-bit raw words of the temperature probe, inside its thermistor's range.
QByteArray GlintProbeWords(int first, int count)
{
    QByteArray out;
    // GlintProbeWords(0, 3) gives 2000, 2300 and 2600; GlintProbeWords(7, 2) gives 4100 and 4400,
    // so the two runs share no value.
    for (int i = 0; i < count; ++i)
        out += RecordingRoad::RoadInt32(2000 + 300 * (first + i));
    return out;
}

// The values of every run of a column, by run number.
std::map<unsigned int, std::vector<double>> GlintRunValues(ZSensorMeasurement* column)
{
    std::map<unsigned int, std::vector<double>> runs;
    QList<ZData::IDataInfo*> sets;
    column->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
    for (ZData::IDataInfo* info : sets)
    {
        auto* set = dynamic_cast<ZDataSet*>(info);
        if (set == nullptr)
            continue;
        // Indexing creates the entry even when the set holds no values, so an empty run still
        // counts as a run. Sets with the same group number are joined in list order.
        std::vector<double>& values = runs[set->GetDataGroupNumber()];
        for (unsigned int i = 0; i < set->GetDataSizeFullAccess(); ++i)
        {
            ZDataValue value;
            set->GetDataAtIndexFullAccess(i, value);
            values.push_back(value.GetValue());
        }
    }
    return runs;
}

// The element of "measurementList" with that catalogue measurement ID of that sensor; -1 when none.
int GlintListIndex(const QJsonArray& list, int sensorIndex, int measurementID)
{
    for (int i = 0; i < list.size(); ++i)
    {
        const QJsonObject m = list[i].toObject();
        // The default of -2 keeps an entry without this key from being taken for sensor 0, which a
        // plain toInt() would do.
        if (m.value("preferredSensorIndex").toInt(-2) == sensorIndex &&
            m.value("measurementId").toInt() == measurementID)
            return i;
    }
    return -1;
}

// Records known runs and holds each run file against the column it came from. The sensors plugged
// in are kept as members so that tests can look up their measurements and columns afterwards.
class GlintExportTest : public ExportFixture
{
protected:
    // Two runs of both grouped sensors and a third of the cart alone; the photogate and the motion
    // sensor outside both groups are plugged as well.
    void RecordThreeRuns()
    {
        // The export is expected to list the cart as sensor 0 and the probe as sensor 1, the same
        // order as here.
        cart = PlugSensor(kCartPositionSensor);
        probe = PlugSensor(kTemperatureSensor);
        PlugSensor(kGateTimingSensor);
        PlugSensor(kUngroupedSensor);
        ASSERT_NE(cart, nullptr);
        ASSERT_NE(probe, nullptr);
        ASSERT_TRUE(RecordRun(
            {{kCartPositionSensor, GlintCounts(10, 8)}, {kTemperatureSensor, GlintProbeWords(0, 3)}}));
        ASSERT_TRUE(RecordRun(
            {{kCartPositionSensor, GlintCounts(500, 5)}, {kTemperatureSensor, GlintProbeWords(7, 2)}}));
        // The probe gets no records this time, which gives its column an empty third run beside
        // the cart's filled one.
        ASSERT_TRUE(RecordRun({{kCartPositionSensor, GlintCounts(900, 6)}}));
    }

    // The export's run files of a measurement against the repository's values of its runs: "X,Y", then
    // the row number and the value, two fields on every line.
    void ExpectRunFiles(const QJsonObject& report, const QJsonObject& measurement, int index,
                        ZSensorMeasurement* column)
    {
        const double interval = report.value("json")
                                    .toObject()
                                    .value("EPUB/config/experiment.json")
                                    .toObject()
                                    .value("samplingTimeInterval")
                                    .toDouble();
        ASSERT_NE(column, nullptr);
        const auto runs = GlintRunValues(column);
        const QJsonArray runList = measurement.value("runList").toArray();
        // The map also holds empty runs, so a run the export leaves out for lack of data fails
        // here.
        ASSERT_EQ(runList.size(), int(runs.size())) << index;
        ASSERT_EQ(runList.size(), 3) << index;
        // Rounding to the written digits moves a value by at most half a unit of the last one;
        // 0.51 leaves a little room for binary fractions. With three digits the tolerance is
        // 0.00051. The last unit of the list is the default one, in which the file's values are
        // written.
        const double tolerance = 0.51 * std::pow(10.0, -measurement.value("unitList")
                                                            .toArray()
                                                            .last()
                                                            .toObject()
                                                            .value("fixedPrecisionDigitsCount")
                                                            .toInt());
        for (int r = 0; r < runList.size(); ++r)
        {
            const QJsonObject run = runList[r].toObject();
            const unsigned int number = unsigned(run.value("runNumber").toInt());
            EXPECT_EQ(number, unsigned(r + 1));
            // File names count runs from 0 while run numbers start at 1, so run 1 of list element
            // 2 is run_m2_r0.csv.
            const QString file = QStringLiteral("run_m%1_r%2.csv").arg(index).arg(r);
            EXPECT_EQ(run.value("dataFilePath").toString(), file);
            EXPECT_EQ(run.value("isTimeBased"), QJsonValue(true));
            // Comparing with a QJsonValue also catches a missing key, which toBool() would turn
            // into false.
            EXPECT_EQ(run.value("isStringData"), QJsonValue(false));
            EXPECT_DOUBLE_EQ(run.value("timeInterval").toDouble(), interval);
            const QJsonArray rows = report.value("csv").toObject().value("EPUB/config/" + file).toArray();
            const std::vector<double>& values = runs.at(number);
            // One row more than there are values, for the header. Stopping here on a mismatch
            // keeps the index into values below in range.
            ASSERT_EQ(rows.size(), int(values.size()) + 1) << file.toStdString();
            EXPECT_EQ(rows[0].toArray(), (QJsonArray{"X", "Y"}));
            for (int i = 1; i < rows.size(); ++i)
            {
                const QJsonArray row = rows[i].toArray();
                // A decimal comma in the value would split the line into three fields.
                ASSERT_EQ(row.size(), 2) << file.toStdString() << " row " << i;
                EXPECT_EQ(row[0].toString(), QString::number(i));
                bool number = false;
                const double y = row[1].toString().toDouble(&number);
                EXPECT_TRUE(number) << row[1].toString().toStdString();
                // Row 0 is the header, so row i belongs to value i - 1.
                EXPECT_NEAR(y, values[size_t(i - 1)], tolerance) << file.toStdString() << " row " << i;
            }
            if (values.empty())
            {
                // Counted so that the caller can tell that the empty case really occurred and was
                // not just passed over.
                ++emptyRuns;
                EXPECT_EQ(report.value("text").toObject().value("EPUB/config/" + file).toString(), "X,Y\n");
            }
        }
    }

    KavriSensor* cart = nullptr;
    KavriSensor* probe = nullptr;
    // Adds up over all calls of ExpectRunFiles() within one test.
    int emptyRuns = 0;
};
} // namespace

TEST_F(GlintExportTest, RecordedRunsOfTheGroupedSensorsBecomeListsPagesAndCsvFilesNamedApart)
{
    RecordThreeRuns();
    // Remembered because the export must leave the process in the directory where it found it.
    const QString working = QDir::currentPath();
    GlintExperimentFile file(Target("activity.gnt2"));
    file.AddPageWithDisplay(kPageName, GlintExperimentFile::DisplayType::Graph,
                            cart->FindMeasurement(1)->GetEUID());
    ASSERT_TRUE(file.CreateFile());
    EXPECT_EQ(QDir::currentPath(), working);
    // The fixture points XDG_CACHE_HOME at a temporary folder of its own, so files of other
    // programs cannot disturb this check.
    EXPECT_TRUE(QDir(CacheFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "the working folder is gone";

    const QJsonObject report = InspectArchive(Target("activity.gnt2"));
    for (const QJsonValue& value : report.value("entries").toArray())
    {
        const QJsonArray entry = value.toArray();
        const QString name = entry[0].toString();
        EXPECT_TRUE(name.startsWith("EPUB/")) << name.toStdString();
        EXPECT_FALSE(entry[3].toBool()) << "no folder entries: " << name.toStdString();
        // The value in field 1 depends on the size in field 2: a size of 4 requires 0, a size of 5
        // requires 8.
        EXPECT_EQ(entry[1].toInt(), entry[2].toInt() < 5 ? 0 : 8) << name.toStdString();
    }
    EXPECT_TRUE(report.value("bom").toArray().isEmpty());

    const QJsonObject json = report.value("json").toObject();
    // Comparing the compact text pins every key and value at once. QJsonObject writes its keys in
    // sorted order, so the literal must list them alphabetically.
    EXPECT_EQ(
        QJsonDocument(json.value("EPUB/config/toc.json").toObject()).toJson(QJsonDocument::Compact),
        QByteArray(
            R"({"nextPageId":0,"tableOfContents":[{"htmlFile":"page0.html","jsonFile":"page0.json","pageName":"Graph 1"}]})"));

    const QJsonObject experiment = json.value("EPUB/config/experiment.json").toObject();
    const QJsonArray sensors = experiment.value("sensorList").toArray();
    // The fixture's catalogue puts the photogate timer into group 3, so membership of a group
    // alone does not bring a sensor into the list.
    ASSERT_EQ(sensors.size(), 2) << "neither the photogate timer nor the ungrouped sensor";
    EXPECT_EQ(sensors[0].toObject().value("sensorId").toInt(), kCartPositionSensor);
    EXPECT_EQ(sensors[0].toObject().value("sensorName").toString(), cart->GetName());
    EXPECT_EQ(sensors[1].toObject().value("sensorId").toInt(), kTemperatureSensor);
    const QJsonArray list = experiment.value("measurementList").toArray();
    ASSERT_GE(list.size(), 4);
    EXPECT_EQ(list[0].toObject().value("measurementName").toString(), "Time");
    EXPECT_EQ(list[1].toObject().value("measurementName").toString(), "Index");

    const int position = GlintListIndex(list, 0, 1);
    const int temperature = GlintListIndex(list, 1, 1);
    // The positions index the list below, so the -1 of a failed search must stop the test; 0 and 1
    // belong to Time and Index.
    ASSERT_GE(position, 2);
    ASSERT_GE(temperature, 2);
    EXPECT_EQ(position, 2) << "the first sensor measurement follows Time and Index";
    EXPECT_EQ(list[position].toObject().value("defaultUnitId").toInt(), 1280);
    // Returns the IDs in list order, because the place of the default unit is part of what is
    // checked.
    const auto unitIds = [&](int at)
    {
        QVector<int> ids;
        for (const QJsonValue& unit : list[at].toObject().value("unitList").toArray())
            ids << unit.toObject().value("unitId").toInt();
        return ids;
    };
    EXPECT_EQ(unitIds(position), (QVector<int>{1281, 1282, 1283, 1280})) << "the default unit last";
    const int acceleration = GlintListIndex(list, 0, 3);
    ASSERT_GE(acceleration, 2);
    // The same rule as for the position: the default unit 2305 comes after 2304, although its
    // number is higher anyway.
    EXPECT_EQ(unitIds(acceleration), (QVector<int>{2304, 2305}));
    ExpectRunFiles(report, list[position].toObject(), position, Column(cart, 1));
    ExpectRunFiles(report, list[temperature].toObject(), temperature, Column(probe, 1));
    EXPECT_EQ(emptyRuns, 1) << "the probe's third run";
    const QStringList names = report.value("csv").toObject().keys();
    // Starts behind Time and Index; each run named in the JSON must have its file in the archive.
    for (int i = 2; i < list.size(); ++i)
        for (const QJsonValue& run : list[i].toObject().value("runList").toArray())
            EXPECT_TRUE(names.contains("EPUB/config/" + run.toObject().value("dataFilePath").toString()));
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());

    const QJsonObject page = json.value("EPUB/config/page0.json").toObject();
    EXPECT_EQ(page.value("pageName").toString(), kPageName);
    // With -1 as default, a missing page number is not mistaken for page 0.
    EXPECT_EQ(page.value("pageNumber").toInt(-1), 0);
    const QJsonObject graph = page.value("items").toArray()[0].toObject();
    EXPECT_EQ(graph.value("displayType").toString(), "GRAPH");
    const QJsonObject y = graph.value("yAxisList").toArray()[0].toObject();
    // The page was added with the measurement's EUID, but the file refers to it by its place in
    // measurementList.
    EXPECT_EQ(y.value("measurementIndex").toInt(), position);
    EXPECT_EQ(y.value("unitId").toInt(), 1280);
    const QString html = report.value("text").toObject().value("EPUB/html/page0.html").toString();
    // The length and the label's place pin the generated page. "Time (s)" has 8 characters, so it
    // begins at 651 and ends at 659; a change in the length of anything before it moves it.
    EXPECT_EQ(html.size(), 1894);
    EXPECT_EQ(html.indexOf("Time (s)0x200e</div>"), 659 - 8);
    EXPECT_FALSE(html.contains('\n'));
}

TEST_F(GlintExportTest, RunValuesKeepAPointAndTwoFieldsUnderADecimalComma)
{
    cart = PlugSensor(kCartPositionSensor);
    ASSERT_TRUE(RecordRun({{kCartPositionSensor, GlintCounts(1234, 6)}}));
    // The decimal point is a static shared by all tests. It is put back before the result is
    // asserted, since a failed ASSERT leaves the function at once and would hand the comma on to
    // later tests.
    const QString point = ZNumberFormatter::mDecimalPoint;
    ZNumberFormatter::mDecimalPoint = QStringLiteral(",");
    GlintExperimentFile file(Target("comma.gnt2"));
    const bool written = file.CreateFile();
    ZNumberFormatter::mDecimalPoint = point;
    ASSERT_TRUE(written);

    const QJsonObject report = InspectArchive(Target("comma.gnt2"));
    // The cart's position is list element 2, after Time and Index, and the only run has file index
    // 0.
    const QJsonArray rows = report.value("csv").toObject().value("EPUB/config/run_m2_r0.csv").toArray();
    const auto values = GlintRunValues(Column(cart, 1)).at(1);
    ASSERT_EQ(rows.size(), int(values.size()) + 1);
    // Without a value row the loop below would check nothing and the test would still pass.
    ASSERT_GT(rows.size(), 1);
    for (int i = 1; i < rows.size(); ++i)
    {
        const QJsonArray row = rows[i].toArray();
        ASSERT_EQ(row.size(), 2) << i;
        EXPECT_TRUE(row[1].toString().contains('.')) << row[1].toString().toStdString();
        // Rounding to three decimals costs at most 0.0005.
        EXPECT_NEAR(row[1].toString().toDouble(), values[size_t(i - 1)], 0.0006) << i;
    }
}

TEST_F(GlintExportTest, ADataTimerStopCountsInWholeSecondsAndAnyOtherStopIsNone)
{
    // This is the settings' own condition, so the changes made through the pointer are what the
    // next export reads.
    Conditions::ICondition* stop = settings->GetStopCondition();
    ASSERT_NE(stop, nullptr);
    const ExperimentUID timer = ZData::Repository()->GetDataTimer()->GetDataSourceID();
    stop->SetActive(true);
    stop->SetDataSource(timer);
    // The fraction is cut off, not rounded: 9.99 must come out as 9 below.
    stop->SetValueThreshold(ZPhysicalQuantity(9.99, ZData::UnitType::Seconds));
    GlintExperimentFile timed(Target("timed.gnt2"));
    ASSERT_TRUE(timed.CreateFile());
    const QJsonObject json = timed.GetExperimentJson();
    EXPECT_EQ(json.value("autoStopCondition").toInt(), 2);
    EXPECT_EQ(json.value("autoStopUnitValue").toInt(), 9);
    EXPECT_EQ(json.value("autoStopUnitId").toInt(), 256);
    EXPECT_EQ(json.value("sensorRunIndex").toInt(), -1);
    EXPECT_EQ(json.value("sampleRateUnit").toInt(), 2);
    EXPECT_EQ(json.value("isSamplingManual"), QJsonValue(false));
    // The fixture's common sampling rate of 0.05 s does not reach this field; without a sensor the
    // interval is one second.
    EXPECT_DOUBLE_EQ(json.value("samplingTimeInterval").toDouble(), 1.0) << "no sensor";
    // Only Time and Index remain when no sensor is plugged in.
    EXPECT_EQ(json.value("measurementList").toArray().size(), 2);

    KavriSensor* cart = PlugSensor(kCartPositionSensor);
    ASSERT_NE(cart, nullptr);
    // The condition stays active with its threshold; only its source changes, and that alone makes
    // the export write 0 for both fields.
    ASSERT_EQ(stop->SetDataSource(cart->FindMeasurement(1)->GetEUID()), ExperimentControls::Error::Ok);
    GlintExperimentFile other(Target("other.gnt2"));
    ASSERT_TRUE(other.CreateFile());
    EXPECT_EQ(other.GetExperimentJson().value("autoStopCondition").toInt(), 0);
    EXPECT_EQ(other.GetExperimentJson().value("autoStopUnitValue").toInt(), 0);
}

namespace
{
// One default rate as the catalogue spells it and the interval in seconds expected for it. The
// name becomes part of the test's name, so it may hold only letters and digits.
struct GlintIntervalCase
{
    const char* name;
    const char* rate;
    double interval;
};

class GlintIntervalTest : public ExportFixture, public ::testing::WithParamInterface<GlintIntervalCase>
{
};
} // namespace

// A whole number of samples per second would make every period above a second an interval of 0.
TEST_P(GlintIntervalTest, TheSamplingIntervalIsTheChosenSensorsDefaultPeriod)
{
    // Reads the shipped catalogue afresh, replacing the one from SetUp(), and must come before the
    // sensor is plugged in.
    UseExportCatalogue(
        [](QByteArray& text)
        {
            // The start of the entry is matched in full so that only this sensor's rate changes.
            // If the shipped entry is ever worded differently, the check below fails instead of
            // letting the test run with the unedited rate.
            const QByteArray entry = "<Sensor ID=\"200\" Tag=\"TemperatureProbe\" IconID=\"5\" "
                                     "SupportsTareCmd=\"0\" DefaultRate=\"";
            ASSERT_TRUE(text.contains(entry + "2Hz\""));
            text.replace(entry + "2Hz\"", entry + GetParam().rate + '"');
        });
    ASSERT_NE(PlugSensor(kTemperatureSensor), nullptr);
    GlintExperimentFile file(Target("interval.gnt2"));
    ASSERT_TRUE(file.CreateFile());
    EXPECT_DOUBLE_EQ(file.GetExperimentJson().value("samplingTimeInterval").toDouble(), GetParam().interval);
}

// A rate is turned into its period, 50Hz into 1 / 50 = 0.02, while a rate already given as a
// period is passed on unchanged.
INSTANTIATE_TEST_SUITE_P(Rates, GlintIntervalTest,
                         ::testing::Values(GlintIntervalCase{"FiftyHertz", "50Hz", 0.02},
                                           GlintIntervalCase{"TwoSeconds", "2s", 2.0},
                                           GlintIntervalCase{"TenSeconds", "10s", 10.0}),
                         [](const ::testing::TestParamInfo<GlintIntervalCase>& info)
                         { return std::string(info.param.name); });

TEST_F(GlintExportTest, AFailedArchiveAnswersFalseAndLeavesNoWorkingFolder)
{
    const QString working = QDir::currentPath();
    // The target's parent folder does not exist, and the export must fail without creating it.
    GlintExperimentFile nowhere(Target("missing/folder/activity.gnt2"));
    EXPECT_FALSE(nowhere.CreateFile());
    EXPECT_TRUE(QDir(CacheFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(QDir::currentPath(), working);
    EXPECT_FALSE(QFile::exists(Target("missing")));

    // Braces are needed here: with parentheses the line would declare a function taking a function
    // that returns a QString.
    GlintExperimentFile unnamed{QString()};
    EXPECT_FALSE(unnamed.CreateFile());
}

TEST_F(GlintExportTest, ARunFileCutShortByAFullDiskFailsTheExportAndKeepsTheOldFile)
{
    cart = PlugSensor(kCartPositionSensor);
    // If each reading becomes a row, the row numbers of 3000 rows take 10893 characters and the
    // commas and line ends another 6000. That is already 16893 bytes, above the limit of 16384,
    // before any value is written.
    ASSERT_TRUE(RecordRun({{kCartPositionSensor, GlintCounts(0, 3000)}}));
    const QByteArray old = "the previous export";
    ASSERT_TRUE(KavriTest::WriteBytes(Target("old.gnt2"), old));
    // The size limit is set inside the child, so the parent's own files are not subject to it. The
    // outcome comes back as a number, which the parent then checks.
    const int result = KavriTest::RunInChild(
        [this]
        {
            KavriTest::FileSizeLimit limit(16 * 1024);
            GlintExperimentFile file(Target("old.gnt2"));
            return file.CreateFile() ? 1 : 0;
        });
    EXPECT_EQ(result, 0) << "0: reported the failure, 1: reported success";
    EXPECT_EQ(KavriTest::ReadBytes(Target("old.gnt2")), old);
    // Nothing may be left beside the old file either, such as a half-written archive under another
    // name.
    EXPECT_EQ(KavriTest::TreeOf(output.path()), QStringList{"old.gnt2"});
    EXPECT_TRUE(QDir(CacheFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(GlintUnitTablesTest, UnitsAndMeasurementTypesTranslateToTheSiblingsNumbers)
{
    // The table lookups need no target, so the file is never created and its name can stay empty.
    const GlintExperimentFile file{QString()};
    // A system unit, the number it translates to, and the scale and offset that lead from the
    // family's base unit to it. For 513 these are 1.8 and 32, so 100 in the base unit becomes 212.
    struct Row
    {
        int system;
        int glint;
        double scale;
        double offset;
    };
    for (const Row& row : {Row{257, 260, 1000, 0}, Row{259, 257, 1.0 / 60.0, 0}, Row{2048, 2305, 9.80665, 0},
                           Row{2049, 2304, 1, 0}, Row{512, 1024, 1, 0}, Row{513, 1025, 1.8, 32},
                           Row{514, 1026, 1, 273.15}, Row{1284, 1283, 3.280839895, 0}, Row{261, 259, 0, 0}})
    {
        // Starts at a value found nowhere in the table, so a call that answers true without
        // setting the result is noticed.
        int glint = -2;
        ASSERT_TRUE(file.MapUnit(row.system, glint)) << row.system;
        EXPECT_EQ(glint, row.glint) << row.system;
        // The pair is looked up by the translated number, not the system one, and compared
        // exactly, so the literals must be computed as in the table. Unit 261 has no conversion,
        // shown by the pair 0, 0.
        EXPECT_EQ(file.GetConversionPair(glint), qMakePair(row.scale, row.offset)) << row.system;
    }
    int unmapped = 0;
    // The two numberings overlap: 1283 is the translation of 1284 above, yet as a system unit it
    // has no counterpart.
    EXPECT_FALSE(file.MapUnit(1283, unmapped));
    EXPECT_EQ(file.MapMeasurementType(0), -1);
    // Type 11 moves down by one while 12 keeps its number, so no fixed shift can replace the
    // table.
    EXPECT_EQ(file.MapMeasurementType(11), 10);
    EXPECT_EQ(file.MapMeasurementType(12), 12);
    // The family includes the unit asked about and is given in ascending order.
    EXPECT_EQ(file.GetUnitFamilyVector(1281), (QVector<int>{1280, 1281, 1282, 1283}));
    EXPECT_TRUE(file.GetUnitFamilyVector(0).isEmpty());
    EXPECT_TRUE(file.GetUnitFamilyVector(-1).isEmpty());
}

TEST(GlintUnitTablesTest, DerivedUnitDefinitionsScaleFromTheFamilysBaseUnit)
{
    const GlintExperimentFile file{QString()};
    // Builds the definition to derive from. The display range is half the default range, so
    // exchanging the two in the derived units would show.
    const auto base = [](int unit, double accuracy, double low, double high, double precision)
    {
        QJsonObject definition{{"unitId", unit},
                               {"accuracy", accuracy},
                               {"defaultRangeMinimum", low},
                               {"defaultRangeMaximum", high},
                               {"displayRangeMinimum", low / 2},
                               {"displayRangeMaximum", high / 2},
                               {"fixedPrecisionDigitsCount", precision},
                               {"lowerZeroDetectionThreshold", -accuracy / 1000},
                               {"upperZeroDetectionThreshold", accuracy / 1000}};
        return definition;
    };
    struct Expected
    {
        int unit;
        double scale;
        double offset;
    };
    struct Case
    {
        const char* name;
        QJsonObject base;
        std::vector<Expected> derived;
    };
    // A member's values are x·scale + offset of x in the family's base unit.
    const std::vector<Case> cases = {
        {"first of its family",
         base(1280, 0.001, -5, 5, 3),
         {{1281, 100, 0}, {1282, 1000, 0}, {1283, 3.280839895, 0}}},
        {"brought back to the base", base(2305, 0.0980665, -20 * 9.80665, 20 * 9.80665, 2.7), {{2304, 1, 0}}},
        {"offset unit", base(1025, 0.18, 32, 212, 1), {{1024, 1, 0}, {1026, 1, 273.15}}},
        {"alone in its family", base(4352, 1, 0, 10, 1), {}},
        {"no conversion pair", base(259, 1, 0, 10, 1), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QJsonArray units;
        file.CreateFamilyUnitDefinitionsFromBaseUnit(c.base, units);
        ASSERT_EQ(units.size(), int(c.derived.size()));
        const QPair<double, double> own = file.GetConversionPair(c.base.value("unitId").toInt());
        // The expected units are in ascending order, so a base with a lower number than the first
        // of them heads its family. Its values need no conversion back, hence scale 1 and offset
        // 0. This also avoids dividing by the scale 0 of a unit without a conversion pair.
        const bool first = c.derived.empty() || c.derived.front().unit > c.base.value("unitId").toInt();
        const double s = first ? 1.0 : own.first;
        const double o = first ? 0.0 : own.second;
        for (int i = 0; i < units.size(); ++i)
        {
            const QJsonObject u = units[i].toObject();
            const Expected& e = c.derived[size_t(i)];
            EXPECT_EQ(u.value("unitId").toInt(), e.unit);
            EXPECT_EQ(u.size(), 21);
            // A limit goes back to the family's base unit first and then on to the derived one.
            // From unit 1025, 212 becomes (212 - 32) / 1.8 = 100 in unit 1024 and 373.15 in unit
            // 1026.
            for (const char* key :
                 {"defaultRangeMinimum", "defaultRangeMaximum", "displayRangeMinimum", "displayRangeMaximum"})
                EXPECT_NEAR(u.value(key).toDouble(),
                            (c.base.value(key).toDouble() - o) / s * e.scale + e.offset, 1e-9)
                    << key;
            // Accuracy is a width, not a point on the scale, so the offsets stay out of it: 0.18
            // in unit 1025 is 0.1 in unit 1024.
            EXPECT_NEAR(u.value("accuracy").toDouble(), c.base.value("accuracy").toDouble() / s * e.scale,
                        1e-12);
            // The digit count is cut to a whole number and not scaled; 2.7 becomes 2.
            EXPECT_EQ(u.value("fixedPrecisionDigitsCount").toDouble(),
                      std::trunc(c.base.value("fixedPrecisionDigitsCount").toDouble()));
        }
    }
}
