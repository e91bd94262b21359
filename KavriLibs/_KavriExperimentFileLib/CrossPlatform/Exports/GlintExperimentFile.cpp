/*
 * Builds an export package for a sibling program: JSON settings, sensor and measurement lists, one
 * CSV file per run and one HTML and JSON pair per page, packed into a single archive. Callers
 * queue pages first and then call CreateFile, which lays everything out in a temporary folder and
 * packs it only when every part was written. The experiment JSON is built before the pages,
 * because it fills the measurement table from which the graphs take their index and unit. Mapping
 * tables set up by the constructor turn this program's units and measurement types into the
 * sibling's numbers. Failures travel upwards as false, with a text in the shared error member.
 */
#include "GlintExperimentFile.h"

#include "DatasheetManager.h"
#include "FileException.h"
#include "ICondition.h"
#include "IDataBundle1D.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataTimer.h"
#include "IExperimentControl.h"
#include "IExperimentSettings.h"
#include "IMeasurement.h"
#include "IRepository.h"
#include "IRepositoryRunControl.h"
#include "ISensor.h"
#include "IVorlan.h"
#include "QDirHelper.h"
#include "ZArchiveWriter.h"
#include "ZDataEnums.h"
#include "ZDataToken.h"
#include "ZLocaleSettings.h"
#include "ZNumberFormatter.h"
#include "ZProgressTask.h"
#include "ZStringValue.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Fixed markup of a page whose one display is a graph; the sibling draws into it.
const char kPageHtmlHead[] =
    R"html(<div class="workbook-page" style="background-image: none; background-size: 100% 100%; left: 78.21323529411768px; top: 13.800000000000011px; width: 867.5735294117646px; height: 524.4px; ">)html"
    R"html(<div style="left: 0%; top: 0%; width: 100%; height: 100%; background-image: none; " data-item-type="GRAPH" data-property-index="0" class="workbook-item graph-view">)html"
    R"html(<bdi dir="ltr">)html"
    R"html(<canvas style="margin-top: 45px; margin-right: 0px; margin-bottom: 0px; margin-left: 20px; -webkit-user-select: none; -webkit-user-drag: none; " width="842" height="444">)html"
    R"html(</canvas></bdi><a href="#axis-measurement-unit" class="x-axis" style="right: 45px; ">)html"
    R"html(<div class="measurement-unit">Time (s))html";
// The sibling expects these six characters, not the mark they name.
const char kPageHtmlMark[] = "0x200e";
const char kPageHtmlTail[] =
    R"html(</div></a><a href="#axis-lock" class="x-axis-lock" style="right: 8px; bottom: 28px; "></a>)html"
    R"html(<a href="#axis-measurement-unit" class="y-axis-1 y-axis" style="left: 8px; top: 80px; margin-left: 0px; ">)html"
    R"html(<canvas class="measurement-unit-canvas" width="30" height="142"></canvas></a>)html"
    R"html(<a href="#axis-lock" class="y-axis-lock axis-index-1" style="left: 7px; top: 40px; right: auto; margin-left: 0px; ">)html"
    R"html(</a><a href="#" class="legend legend-graph">)html"
    R"html(<div class="legend-view" style="background-color: rgb(255, 255, 255); ">--</div></a>)html"
    R"html(<div class="toolbar"><div class="toolbar-container"><a class="toggle graph" href="#open">)html"
    R"html(</a><div class="arrow-box"><div class="arrow"></div></div></div><div class="toggle-body">)html"
    R"html(<a class="icon select disabled" title="Select"></a><a class="icon text" title="Annotate">)html"
    R"html(</a><a class="icon statistics disabled" title="Show statistics"></a>)html"
    R"html(<a class="icon curves disabled" title="Curve Fits"></a>)html"
    R"html(<a class="icon fill" title="Scale to Fit"></a>)html"
    R"html(<a class="icon annotations" title="Prediction"></a>)html"
    R"html(<a class="icon graph-stats" title="Coordinates"></a>)html"
    R"html(<a class="icon slope disabled" title="Slope"></a>)html"
    R"html(<a class="icon lockorigin disabled" title="Lock"></a>)html"
    R"html(<a class="icon options" title="Properties"></a></div></div></div></div>)html";

// CreateFile packs what lies under this folder, so the config and html folders have to stay inside
// it.
const QString kEpub = QStringLiteral("EPUB");
const QString kConfigFolder = QStringLiteral("EPUB/config");
const QString kHtmlFolder = QStringLiteral("EPUB/html");
const QString kExperimentFile = QStringLiteral("experiment.json");
const QString kTocFile = QStringLiteral("toc.json");

// Sensors the sibling knows how to show: their catalogue groups, asked in this order.
const int kExportedSensorGroups[] = {9, 3};
// Indexes 0 and 1 belong to "Time" and "Index", which AddDefaultMeasurementsToArray puts at the
// head of the measurement list. Adding another default measurement there means raising this number
// as well.
constexpr int kFirstSensorMeasurementIndex = 2;
constexpr int kSecondsUnit = 256;
constexpr int kAutoStopOnDataTimer = 2;
constexpr int kSensorMeasurementType = 2;
constexpr int kDefaultMeasurementType = 1;
constexpr unsigned int kRunBundleUsage = 2;
// Rows read from the bundle at a time.
constexpr unsigned int kRunReadBlock = 4096;
// 65536 bytes. The size is checked once per block of rows, so the buffer can grow past this before
// it is written.
constexpr int kCsvFlushBytes = 1 << 16;

// Toward zero, held inside the int range; 0 for what is no number.
int Truncate(double value)
{
    // NaN has to be caught first: it compares false with both limits below and would reach the
    // cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // The limits are tested as doubles before the cast, because converting an out-of-range double
    // to int is undefined. 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// Whole samples per second for a period in seconds: 0.5 gives 2, 0.3 gives 3. A period above one
// second gives 0, and so does a period of 0, which would otherwise divide by zero. Callers that
// need the exact interval have to keep the period itself.
int RateOf(double period)
{
    return period != 0.0 ? Truncate(1.0 / period) : 0;
}

// The sibling's codes of a sampling rate's unit; rates and the shorter periods count per second.
constexpr int kRatePerSecond = 1;

int SampleRateUnit(ZData::UnitType::Enum unit)
{
    switch (unit)
    {
    case ZData::UnitType::Seconds:
        return 2;
    case ZData::UnitType::Minutes:
        return 3;
    case ZData::UnitType::Hours:
        return 4;
    default:
        return kRatePerSecond;
    }
}

// A unit entry for the "Time" measurement. The default range and the display range are both 0 to
// `maximum`; the number format keys are the same for every time unit.
QJsonObject TimeUnitDefinition(int unitId, double accuracy, double maximum)
{
    QJsonObject unit;
    unit.insert(QStringLiteral("unitId"), unitId);
    unit.insert(QStringLiteral("accuracy"), accuracy);
    unit.insert(QStringLiteral("defaultRangeMinimum"), 0);
    unit.insert(QStringLiteral("defaultRangeMaximum"), maximum);
    unit.insert(QStringLiteral("displayRangeMinimum"), 0);
    unit.insert(QStringLiteral("displayRangeMaximum"), maximum);
    unit.insert(QStringLiteral("numericOutputFormatMode"), 1);
    unit.insert(QStringLiteral("significantFiguresDigitsCount"), 3);
    unit.insert(QStringLiteral("fixedPrecisionDigitsCount"), 4);
    unit.insert(QStringLiteral("scientificNotationDigitsCount"), 3);
    unit.insert(QStringLiteral("engineeringNotationDigitsCount"), 3);
    unit.insert(QStringLiteral("allowTransitionToScientificNotation"), 1);
    unit.insert(QStringLiteral("lowerScientificNotationExponentTransitionThreshold"), -4);
    unit.insert(QStringLiteral("upperScientificNotationExponentTransitionThreshold"), 7);
    unit.insert(QStringLiteral("exponentFormat"), 0);
    unit.insert(QStringLiteral("negativeNumberLocaleSettings"), 1);
    unit.insert(QStringLiteral("allowZeroThresholdDetection"), false);
    unit.insert(QStringLiteral("lowerZeroDetectionThreshold"), 0);
    unit.insert(QStringLiteral("upperZeroDetectionThreshold"), 1606394788);
    unit.insert(QStringLiteral("performRangeValidation"), false);
    unit.insert(QStringLiteral("rangeValidationAction"), 2);
    return unit;
}

// The fixed keys every unit definition of a sensor measurement carries.
void InsertFixedUnitKeys(QJsonObject& unit)
{
    unit.insert(QStringLiteral("numericOutputFormatMode"), 1);
    unit.insert(QStringLiteral("significantFiguresDigitsCount"), 3);
    unit.insert(QStringLiteral("scientificNotationDigitsCount"), 3);
    unit.insert(QStringLiteral("engineeringNotationDigitsCount"), 3);
    unit.insert(QStringLiteral("allowTransitionToScientificNotation"), true);
    unit.insert(QStringLiteral("lowerScientificNotationExponentTransitionThreshold"), -4);
    unit.insert(QStringLiteral("upperScientificNotationExponentTransitionThreshold"), 7);
    unit.insert(QStringLiteral("exponentFormat"), 0);
    unit.insert(QStringLiteral("negativeNumberLocaleSettings"), 1);
    unit.insert(QStringLiteral("allowZeroThresholdDetection"), true);
    unit.insert(QStringLiteral("performRangeValidation"), true);
    unit.insert(QStringLiteral("rangeValidationAction"), 2);
}

// Kept apart from the zero thresholds because they convert differently: range ends are points on
// the scale and take scale and offset, while thresholds are distances from zero and take the scale
// alone.
const char* const kRangeKeys[] = {"defaultRangeMinimum", "defaultRangeMaximum", "displayRangeMinimum",
                                  "displayRangeMaximum"};
const char* const kZeroKeys[] = {"lowerZeroDetectionThreshold", "upperZeroDetectionThreshold"};

// A number's display text as the sibling reads it whatever the language: "." before the decimals and
// European digits; the formatter's other choices stay.
class NeutralNumberText
{
public:
    // The settings are read once, here, so one object serves a whole file and a language change
    // halfway through cannot mix two notations in it.
    NeutralNumberText()
        : mDecimalPoint(ZNumberFormatter::GetDecimalPoint()),
          mNumerals(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationNonEuropeanNumerals())
    {
        // An empty decimal point tells Apply that there is nothing to replace.
        if (mDecimalPoint == QLatin1String("."))
            mDecimalPoint.clear();
    }

    // Changes the text in place. With "," as the decimal point, "3,14" becomes "3.14"; text
    // without a foreign mark or digit stays as it is.
    void Apply(QString& text) const
    {
        if (!mDecimalPoint.isEmpty())
            text.replace(mDecimalPoint, QStringLiteral("."));
        if (mNumerals.isEmpty())
            return;
        for (QChar& c : text)
        {
            // The position of a character in the numeral string is its digit value, so the
            // character at position 3 becomes "3". Signs, exponents and European digits are not
            // found there and pass through.
            const int digit = mNumerals.indexOf(c);
            if (digit >= 0 && digit <= 9)
                c = QLatin1Char(char('0' + digit));
        }
    }

private:
    QString mDecimalPoint;
    QString mNumerals;
};

// Replaces what the file held. `error` may be null; otherwise it receives the system's text on
// failure. A failed write can leave a partial file behind, which does no harm in the working
// folder because CreateFile then packs nothing.
bool WriteFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        qDebug().noquote()
            << QStringLiteral("GlintExperimentFile: cannot write \"%1\": %2").arg(path, file.errorString());
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    // QFile buffers its writes, so a full disk may show only at the flush; checking the byte count
    // alone would miss it.
    if (file.write(bytes) != bytes.size() || !file.flush())
    {
        qDebug().noquote()
            << QStringLiteral("GlintExperimentFile: writing \"%1\" failed: %2").arg(path, file.errorString());
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    return true;
}
} // namespace

// Only keeps the target path and fills the mapping tables. No file is touched before CreateFile.
GlintExperimentFile::GlintExperimentFile(const QString& filePath) : mFilePath(filePath)
{
    BuildSummitorToGlintMeasurementIDList();
    BuildSummitorUnitToGlintUnitList();
    BuildUnitConversionScaleOffsetPairMap();
    BuildStandardUnitVector();
}

// Pages are numbered from 0 in the order they are added, and that number names their files. The
// measurement is only stored here and looked up when the page is written, so it need not be known
// to the export yet.
void GlintExperimentFile::AddPageWithDisplay(const QString& pageName, DisplayType::Enum type,
                                             const ExperimentUID& measurement)
{
    PageRecord page;
    page.type = type;
    page.measurement = measurement;
    page.name = pageName;
    mPages.append(page);
}

// The same markup serves every page; what differs between pages is in their JSON files.
QString GlintExperimentFile::PageHtml()
{
    return QString::fromUtf8(kPageHtmlHead) + QLatin1String(kPageHtmlMark) + QString::fromUtf8(kPageHtmlTail);
}

// Both numbers are part of the name, so runs of different measurements do not overwrite each
// other. Run 1 of measurement 2 becomes "run_m2_r0.csv": the file counts runs from 0, whereas
// "runNumber" in the JSON keeps the original 1.
QString GlintExperimentFile::RunFileName(int measurementIndex, unsigned int runNumber)
{
    // Run 0 would be 4294967295: the number wraps as the sibling reads it.
    return QStringLiteral("run_m%1_r%2.csv").arg(measurementIndex).arg(quint32(runNumber - 1u));
}

// Valid only while CreateFile runs, since the base folder is that call's temporary folder.
QString GlintExperimentFile::ConfigPath(const QString& fileName) const
{
    return mBaseFolder + QLatin1Char('/') + kConfigFolder + QLatin1Char('/') + fileName;
}

QString GlintExperimentFile::HtmlPath(const QString& fileName) const
{
    return mBaseFolder + QLatin1Char('/') + kHtmlFolder + QLatin1Char('/') + fileName;
}

// A failure leaves its text in mError, replacing that of an earlier one.
bool GlintExperimentFile::WriteJson(const QString& path, const QJsonObject& object)
{
    return WriteFile(path, QJsonDocument(object).toJson(QJsonDocument::Indented), &mError);
}

// Runs the whole export and returns true only when the archive has been committed. On false,
// mError holds a text for the user. The progress task has five steps, one for the working folder,
// three for the parts and one for the archive, and is completed on every way out after its start.
bool GlintExperimentFile::CreateFile()
{
    mError.clear();
    if (mFilePath.isEmpty())
    {
        qDebug() << "GlintExperimentFile::CreateFile: no target path";
        mError = FileException::SystemText(ENOENT);
        return false;
    }
    ZProgressTask task(5);
    task.StartTask();
    // A folder of its own for every export: nothing an earlier export left behind is packed, and two
    // exports never share one.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // QTemporaryDir creates only its own last folder, so the cache folder has to exist before it.
    // The folder and its contents are removed when `work` goes out of scope, on success and on
    // failure alike.
    QDirHelper::MakePrivatePath(cache);
    QTemporaryDir work(cache + QStringLiteral("/GlintExport-XXXXXX"));
    if (!work.isValid() || !QDir(work.path()).mkpath(kConfigFolder) || !QDir(work.path()).mkpath(kHtmlFolder))
    {
        qDebug().noquote()
            << QStringLiteral("GlintExperimentFile::CreateFile: no working folder in \"%1\"").arg(cache);
        // A valid temporary folder here means that mkpath failed, and mkpath gives no reason, so a
        // general input/output error stands in. Otherwise QTemporaryDir has its own text.
        mError = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(cache),
                                              work.isValid() ? FileException::SystemText(EIO)
                                                             : work.errorString());
        task.CompleteTask();
        return false;
    }
    mBaseFolder = QDir(work.path()).absolutePath();
    task.UpdateTask();

    // Has to come before the pages: it fills mMeasurementInfo, which BuildGraphJson reads.
    bool complete = BuildExperimentJson();
    task.UpdateTask();
    // The call stands left of `complete`, so it runs even after an earlier part failed; the other
    // way round, && would skip it.
    complete = BuildTableOfContentsJson() && complete;
    task.UpdateTask();
    complete = BuildPageJsonAndHTML() && complete;
    task.UpdateTask();
    // The archive writer has not been created yet, so giving up here does not touch the target
    // path.
    if (!complete)
    {
        qDebug() << "GlintExperimentFile::CreateFile: the package is incomplete, nothing is written";
        // Some failures bring no text, such as a run for which no data bundle could be had, but
        // the user still needs a reason.
        if (mError.isEmpty())
            mError = FileException::SystemText(EIO);
        task.CompleteTask();
        return false;
    }

    // Collects the files from the folder rather than from a list, so whatever the builders wrote
    // is packed without being registered anywhere.
    QStringList files;
    QDirIterator walk(mBaseFolder + QLatin1Char('/') + kEpub, QDir::Files | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        files.append(walk.next());
    // QDirIterator promises no order; sorting gives the archive the same entry order on every
    // system.
    std::sort(files.begin(), files.end());
    try
    {
        ZArchiveWriter writer(mFilePath);
        const QDir base(mBaseFolder);
        // Entry names are relative to the working folder and so begin with "EPUB/", for example
        // "EPUB/config/toc.json". A FileException from any file leaves the loop and skips Commit.
        for (const QString& file : qAsConst(files))
            writer.AddFile(file, base.relativeFilePath(file));
        writer.Commit();
    }
    catch (const FileException& error)
    {
        // The exception's own cause is preferred; without one the error code is turned into the
        // system's text.
        mError =
            error.GetCause().isEmpty() ? FileException::SystemText(error.GetErrorCode()) : error.GetCause();
        qDebug().noquote() << QStringLiteral("GlintExperimentFile::CreateFile: writing \"%1\" failed: %2")
                                  .arg(mFilePath, mError);
        task.CompleteTask();
        return false;
    }
    task.UpdateTask();
    task.CompleteTask();
    return true;
}

// The settings, sensors and measurements go into one JSON object, while the run files are written
// on the way. A failed run file does not stop the rest, but it makes the result false.
bool GlintExperimentFile::BuildExperimentJson()
{
    mExperimentJson = QJsonObject();
    // First: the run files read the sampling interval back from it.
    WriteExperimentSettings(mExperimentJson);
    QJsonArray sensors;
    QJsonArray measurements;
    AddDefaultMeasurementsToArray(measurements);
    const bool runsWritten = CreateSensorAndMeasurementArray(sensors, measurements);
    // The arrays go in only now, when they are full: QJsonObject stores a value, so anything
    // appended to the local arrays later would not reach it.
    mExperimentJson.insert(QStringLiteral("sensorList"), sensors);
    mExperimentJson.insert(QStringLiteral("measurementList"), measurements);
    return WriteJson(ConfigPath(kExperimentFile), mExperimentJson) && runsWritten;
}

// Without experiment control or current settings the defaults stand: rate per second, no stop
// condition, not manual. The sampling interval comes from the sensors in either case.
void GlintExperimentFile::WriteExperimentSettings(QJsonObject& json) const
{
    int rateUnit = kRatePerSecond;
    bool manual = false;
    int stopCondition = 0;
    int stopValue = 0;
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    ExperimentControls::IExperimentSettings* settings =
        control != nullptr ? control->GetCurrentSettings() : nullptr;
    if (settings != nullptr)
    {
        rateUnit = SampleRateUnit(settings->GetCommonSamplingRate().GetUnit());
        manual = settings->GetRecordingMode() == ZData::RecordingMode::Manual;
        Conditions::ICondition* stop = settings->GetStopCondition();
        ZData::IRepositoryRunControl* runControl = ZData::Repository();
        ZData::IDataTimer* timer = runControl != nullptr ? runControl->GetDataTimer() : nullptr;
        // Only an active stop condition that watches the data timer is exported. Any other is
        // written as 0, which means that the run does not stop by time.
        if (stop != nullptr && timer != nullptr && stop->GetActive() &&
            stop->GetDataSource() == timer->GetDataSourceID())
        {
            stopCondition = kAutoStopOnDataTimer;
            const ZPhysicalQuantity threshold = stop->GetValueThreshold();
            // A threshold that is no real number gives 0, and fractions are cut off: 12.7 becomes
            // 12.
            stopValue = threshold.IsReal() ? Truncate(threshold.GetValue()) : 0;
        }
    }

    QMap<QString, int> rates;
    double defaultPeriod = 0.0;
    GetSampleRates(rates, &defaultPeriod);
    const int defaultRate = rates.value(QStringLiteral("defaultRate"), 0);
    // The period itself where a sensor gave it: a whole number of samples per second would make any
    // period above a second 0.
    const double interval =
        defaultPeriod > 0.0 ? defaultPeriod : (defaultRate != 0 ? 1.0 / double(defaultRate) : 0.0);

    json.insert(QStringLiteral("sampleRateUnit"), rateUnit);
    json.insert(QStringLiteral("autoStopCondition"), stopCondition);
    json.insert(QStringLiteral("autoStopUnitValue"), stopValue);
    json.insert(QStringLiteral("autoStopUnitId"), kSecondsUnit);
    json.insert(QStringLiteral("samplingTimeInterval"), interval);
    json.insert(QStringLiteral("isSamplingManual"), manual);
    json.insert(QStringLiteral("sensorRunIndex"), -1);
}

// Finds one default rate and one highest rate for all sensors together. With fastest rates of 100
// and 50 and defaults of 10 and 5, where both can go down to 1, the result is a highest rate of 50
// and a default of 5. `defaultPeriod` may be null; it receives the exact period behind the chosen
// rate, or 0 when there is no sensor.
void GlintExperimentFile::GetSampleRates(QMap<QString, int>& rates, double* defaultPeriod) const
{
    rates.clear();
    // -1 means that no sensor has been seen yet. 0 cannot serve for that, because it is a real
    // result for periods above one second.
    int lowest = -1;
    int highest = -1;
    int chosen = -1;
    double chosenPeriod = 0.0;
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
    {
        for (Vorlan::ISensor* sensor : hardware->GetSensors())
        {
            if (sensor == nullptr)
                continue;
            const int slow = RateOf(sensor->GetSlowestSamplePeriod());
            const int fast = sensor->GetFastestSamplePeriod(false, false) == 0.0
                                 ? 0
                                 : RateOf(sensor->GetFastestSamplePeriod(true, false));
            const double period = sensor->GetDefaultSamplePeriod();
            const int dflt = RateOf(period);

            int low = lowest < 0 ? slow : lowest;
            if (highest < 0)
                highest = fast;
            if (chosen < 0)
            {
                chosen = dflt;
                chosenPeriod = period;
            }
            if (low == 0)
                low = 1;
            lowest = slow >= 0 ? std::min(low, slow) : low;
            const int high = highest == 0 ? 1 : highest;
            highest = fast >= 0 && high > fast ? fast : high;
            // A sensor's default replaces the chosen one only if it lies within the limits found
            // so far, and either is lower or the chosen rate has fallen outside them.
            if (lowest <= dflt && dflt <= highest && (chosen > dflt || chosen > highest || chosen < lowest))
            {
                // Rate and period change together; otherwise the exported interval would belong to
                // another sensor than the default rate.
                chosen = dflt;
                chosenPeriod = period;
            }
        }
    }
    // Reached without a sensor: both rates become 1 while the period stays 0, which makes
    // WriteExperimentSettings work from the rate.
    if (highest < 0)
        highest = 1;
    if (chosen < 0)
        chosen = 1;
    rates.insert(QStringLiteral("highestSampleRate"), highest);
    rates.insert(QStringLiteral("defaultRate"), chosen);
    if (defaultPeriod != nullptr)
        *defaultPeriod = chosenPeriod;
}

// Lists the pages in the order they were added. The file names are built from the position, just
// as in BuildPageJsonAndHTML, so the two have to change together.
bool GlintExperimentFile::BuildTableOfContentsJson()
{
    QJsonObject toc;
    toc.insert(QStringLiteral("nextPageId"), 0);
    QJsonArray pages;
    for (int n = 0; n < mPages.size(); ++n)
    {
        QJsonObject page;
        page.insert(QStringLiteral("pageName"), mPages[n].name);
        page.insert(QStringLiteral("htmlFile"), QStringLiteral("page%1.html").arg(n));
        page.insert(QStringLiteral("jsonFile"), QStringLiteral("page%1.json").arg(n));
        pages.append(page);
    }
    toc.insert(QStringLiteral("tableOfContents"), pages);
    return WriteJson(ConfigPath(kTocFile), toc);
}

// Writes two files per page and stops at the first failure, as the package is dropped then anyway.
bool GlintExperimentFile::BuildPageJsonAndHTML()
{
    const QByteArray html = PageHtml().toUtf8();
    for (int n = 0; n < mPages.size(); ++n)
    {
        // A page that is no graph keeps an empty item, so its "items" list still has one entry.
        QJsonObject item;
        if (mPages[n].type == DisplayType::Graph)
            BuildGraphJson(item, mPages[n].measurement);
        QJsonObject page;
        page.insert(QStringLiteral("pageName"), mPages[n].name);
        page.insert(QStringLiteral("pageNumber"), 0);
        page.insert(QStringLiteral("items"), QJsonArray{item});
        if (!WriteJson(ConfigPath(QStringLiteral("page%1.json").arg(n)), page) ||
            !WriteFile(HtmlPath(QStringLiteral("page%1.html").arg(n)), html, &mError))
            return false;
    }
    return true;
}

// The axes start without runs and with fixed display ranges; only the unit, index and standard id
// of the y axis come from the measurement.
void GlintExperimentFile::BuildGraphJson(QJsonObject& graph, const ExperimentUID& measurement) const
{
    // A measurement that was not exported, for instance because its unit has no counterpart, is
    // not in the table and gets a default-built record instead of an error.
    const MeasurementRecord record = mMeasurementInfo.value(measurement);
    graph.insert(QStringLiteral("displayType"), QStringLiteral("GRAPH"));
    graph.insert(QStringLiteral("showStatistics"), false);
    graph.insert(QStringLiteral("activeRunIndex"), 0);
    graph.insert(QStringLiteral("activeYAxisIndex"), 1);
    graph.insert(QStringLiteral("backgroundMode"), 0);

    QJsonObject x;
    x.insert(QStringLiteral("runList"), QJsonArray());
    x.insert(QStringLiteral("unitId"), kSecondsUnit);
    // 0 is the position of "Time" in the measurement list.
    x.insert(QStringLiteral("measurementIndex"), 0);
    x.insert(QStringLiteral("displayRangeMin"), 0);
    x.insert(QStringLiteral("displayRangeMax"), 30);
    x.insert(QStringLiteral("activeRunIndex"), 0);
    x.insert(QStringLiteral("visibleRunList"), QJsonArray());
    graph.insert(QStringLiteral("xAxisList"), QJsonArray{x});

    QJsonObject y;
    y.insert(QStringLiteral("runList"), QJsonArray());
    y.insert(QStringLiteral("unitId"), record.unitId);
    y.insert(QStringLiteral("measurementIndex"), record.measurementIndex);
    y.insert(QStringLiteral("measurementId"), -1);
    y.insert(QStringLiteral("displayRangeMin"), 0.0149994);
    y.insert(QStringLiteral("displayRangeMax"), 8);
    y.insert(QStringLiteral("runCount"), 0);
    y.insert(QStringLiteral("visibleRunList"), QJsonArray());
    y.insert(QStringLiteral("standardMeasurementId"), record.standardMeasurementId);
    graph.insert(QStringLiteral("yAxisList"), QJsonArray{y});
}

// Has to run on the empty array, before any sensor measurement: graphs refer to measurements by
// position, and "Time" must be 0 and "Index" 1.
void GlintExperimentFile::AddDefaultMeasurementsToArray(QJsonArray& measurements)
{
    const auto fixed = [](const QString& name, int standardId)
    {
        QJsonObject measurement;
        measurement.insert(QStringLiteral("measurementName"), name);
        measurement.insert(QStringLiteral("measurementType"), kDefaultMeasurementType);
        measurement.insert(QStringLiteral("preferredSensorIndex"), -1);
        measurement.insert(QStringLiteral("standardMeasurementId"), standardId);
        measurement.insert(QStringLiteral("isUserDefined"), false);
        measurement.insert(QStringLiteral("isStringMeasurement"), false);
        return measurement;
    };
    QJsonObject time = fixed(QStringLiteral("Time"), 0);
    time.insert(QStringLiteral("defaultUnitId"), kSecondsUnit);
    time.insert(QStringLiteral("defaultUnitScale"), 1);
    time.insert(QStringLiteral("defaultUnitOffset"), 0);
    // All five entries describe the same range and accuracy: 30 and 0.0001 of the first unit,
    // multiplied by 1000000, 1000, 1/60 and 1/3600 for the others. Changing one entry means
    // changing all of them.
    time.insert(QStringLiteral("unitList"),
                QJsonArray{TimeUnitDefinition(256, 0.0001, 30), TimeUnitDefinition(261, 100, 30000000),
                           TimeUnitDefinition(260, 0.1, 30000),
                           TimeUnitDefinition(257, 1.6666666666666667e-06, 0.5),
                           TimeUnitDefinition(258, 2.777777777777778e-08, 0.008333333333333333)});
    measurements.append(time);
    QJsonObject index = fixed(QStringLiteral("Index"), 1);
    index.insert(QStringLiteral("unitList"), QJsonArray());
    measurements.append(index);
}

// Describes a measurement in its own default unit; the rest of the unit family is derived from
// this object, read back by key.
QJsonObject GlintExperimentFile::BaseUnitDefinition(int glintUnit, double accuracy, double minimum,
                                                    double maximum, double typicalMin, double typicalMax,
                                                    double precision) const
{
    QJsonObject unit;
    InsertFixedUnitKeys(unit);
    unit.insert(QStringLiteral("accuracy"), accuracy);
    unit.insert(QStringLiteral("unitId"), glintUnit);
    unit.insert(QStringLiteral("defaultRangeMinimum"), minimum);
    unit.insert(QStringLiteral("defaultRangeMaximum"), maximum);
    unit.insert(QStringLiteral("displayRangeMinimum"), typicalMin);
    unit.insert(QStringLiteral("displayRangeMaximum"), typicalMax);
    unit.insert(QStringLiteral("fixedPrecisionDigitsCount"), precision);
    // Values within a thousandth of the accuracy count as zero: an accuracy of 0.01 gives -0.00001
    // and 0.00001. The absolute value keeps the lower threshold at or below the upper one even for
    // a negative accuracy.
    unit.insert(QStringLiteral("lowerZeroDetectionThreshold"), -std::fabs(accuracy / 1000.0));
    unit.insert(QStringLiteral("upperZeroDetectionThreshold"), std::fabs(accuracy / 1000.0));
    return unit;
}

// Adds a definition for each other unit of the family by converting the given one to the family's
// base unit and from there to the target. The given unit itself is not added; the caller does
// that. Nothing is added for a unit without a conversion or a family.
void GlintExperimentFile::CreateFamilyUnitDefinitionsFromBaseUnit(const QJsonObject& base,
                                                                  QJsonArray& units) const
{
    const int b = Truncate(base.value(QStringLiteral("unitId")).toDouble());
    // Without its scale the values cannot be brought to the family's base unit.
    if (!mUnitConversionMap.contains(b))
        return;
    const QPair<double, double> own = GetConversionPair(b);
    const QVector<int> family = GetUnitFamilyVector(b);
    if (family.isEmpty())
        return;
    double scale = 1.0;
    double offset = 0.0;
    // The unit with the smallest number counts as the family's base unit. If the given unit is
    // that one, its values need no conversion and scale 1 with offset 0 stays.
    if (std::any_of(family.begin(), family.end(), [b](int unit) { return unit < b; }))
    {
        scale = own.first;
        offset = own.second;
    }
    double ranges[4];
    // Undoes value = base * scale + offset. With a scale of 1.8 and an offset of 32, a range end
    // of 212 becomes (212 - 32) / 1.8 = 100.
    for (int i = 0; i < 4; ++i)
        ranges[i] = (base.value(QLatin1String(kRangeKeys[i])).toDouble() - offset) / scale;
    double zeros[2];
    // No offset here: with the same scale, a threshold of 0.18 becomes 0.1. Subtracting 32 would
    // turn a small distance from zero into a large negative number.
    for (int i = 0; i < 2; ++i)
        zeros[i] = base.value(QLatin1String(kZeroKeys[i])).toDouble() / scale;
    const double accuracy = base.value(QStringLiteral("accuracy")).toDouble() / scale;
    const int precision = Truncate(base.value(QStringLiteral("fixedPrecisionDigitsCount")).toDouble());

    for (int unit : family)
    {
        if (unit == b)
            continue;
        const QPair<double, double> pair = GetConversionPair(unit);
        QJsonObject derived;
        InsertFixedUnitKeys(derived);
        derived.insert(QStringLiteral("unitId"), unit);
        derived.insert(QStringLiteral("accuracy"), accuracy * pair.first);
        for (int i = 0; i < 4; ++i)
            derived.insert(QLatin1String(kRangeKeys[i]), ranges[i] * pair.first + pair.second);
        for (int i = 0; i < 2; ++i)
            derived.insert(QLatin1String(kZeroKeys[i]), zeros[i] * pair.first);
        // The number of decimals is carried over unchanged, whatever the scale of the target unit.
        derived.insert(QStringLiteral("fixedPrecisionDigitsCount"), precision);
        units.append(derived);
    }
}

// Fills both lists and writes the run files of each exported measurement. Without hardware the
// lists stay as they are and the result is true, since nothing failed.
bool GlintExperimentFile::CreateSensorAndMeasurementArray(QJsonArray& sensors, QJsonArray& measurements)
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    if (hardware == nullptr)
        return true;
    DatasheetManager* catalogue = DatasheetManager::instance();
    bool runsWritten = true;
    // Both counters have to equal the position of the next entry in its JSON list, because other
    // entries refer to it by that number. They therefore advance only for what is really appended,
    // never for something skipped.
    int measurementIndex = kFirstSensorMeasurementIndex;
    int sensorIndex = 0;
    for (Vorlan::ISensor* sensor : hardware->GetSensors())
    {
        if (sensor == nullptr)
            continue;
        const int sensorID = sensor->GetSensorID();
        const bool listed =
            std::any_of(std::begin(kExportedSensorGroups), std::end(kExportedSensorGroups),
                        [&](int group) { return catalogue->IsSensorInGroup(sensorID, group); });
        if (!listed || sensor->IsPhotogateTimer())
            continue;
        QJsonObject entry;
        entry.insert(QStringLiteral("sensorId"), sensorID);
        entry.insert(QStringLiteral("sensorName"), sensor->GetName());
        sensors.append(entry);

        for (Vorlan::IMeasurement* measurement : sensor->Measurements())
        {
            if (measurement == nullptr)
                continue;
            int unit = 0;
            // A measurement whose unit has no counterpart is left out before it takes an index. If
            // the second of three measurements is skipped, the others still get 2 and 3.
            if (!MapUnit(measurement->GetDefaultUnit(), unit))
                continue;
            const QPair<double, double> pair = GetConversionPair(unit);
            const int standard = MapMeasurementType(measurement->GetGenericMeasurementType());
            const ExperimentUID id = measurement->GetEUID();
            // This is what lets a page's graph find the measurement later by its id.
            mMeasurementInfo.insert(id, MeasurementRecord{measurementIndex, standard, unit});

            const QJsonObject base = BaseUnitDefinition(
                unit, measurement->GetAccuracy(), measurement->GetMinimum(), measurement->GetMaximum(),
                measurement->GetTypicalMin(), measurement->GetTypicalMax(), measurement->GetPrecision());
            // The derived units come first and the default unit last. If nothing can be derived,
            // the list holds the default unit alone.
            QJsonArray units;
            CreateFamilyUnitDefinitionsFromBaseUnit(base, units);
            units.append(base);
            QJsonArray runs;
            runsWritten = CreateRunArray(id, measurementIndex, runs) && runsWritten;

            QJsonObject object;
            object.insert(QStringLiteral("measurementName"), measurement->GetName());
            object.insert(QStringLiteral("measurementId"), measurement->GetMeasurementID());
            object.insert(QStringLiteral("measurementType"), kSensorMeasurementType);
            object.insert(QStringLiteral("isUserDefined"), false);
            object.insert(QStringLiteral("isStringMeasurement"), false);
            object.insert(QStringLiteral("preferredSensorIndex"), sensorIndex);
            object.insert(QStringLiteral("defaultUnitId"), unit);
            object.insert(QStringLiteral("defaultUnitScale"), pair.first);
            object.insert(QStringLiteral("defaultUnitOffset"), pair.second);
            object.insert(QStringLiteral("standardMeasurementId"), standard);
            object.insert(QStringLiteral("unitList"), units);
            object.insert(QStringLiteral("runList"), runs);
            measurements.append(object);
            ++measurementIndex;
        }
        // Counts even a sensor whose measurements were all left out, because its entry is already
        // in the sensor list.
        ++sensorIndex;
    }
    return runsWritten;
}

// Writes one CSV file and one list entry per data set. A measurement without data in the
// repository gives an empty list and true. The settings must already be in mExperimentJson, as the
// interval is read from there.
bool GlintExperimentFile::CreateRunArray(const ExperimentUID& measurement, int measurementIndex,
                                         QJsonArray& runs)
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataMeasurement* data =
        repository != nullptr ? repository->GetDataMeasurement(measurement) : nullptr;
    if (data == nullptr)
        return true;
    // All runs get the current sampling interval, not one of their own.
    const double interval = mExperimentJson.value(QStringLiteral("samplingTimeInterval")).toDouble(0.0);
    QList<ZData::IDataInfo*> sets;
    data->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
    bool written = true;
    for (ZData::IDataInfo* set : qAsConst(sets))
    {
        if (set == nullptr)
            continue;
        const unsigned int run = set->GetDataGroupNumber();
        const QString fileName = RunFileName(measurementIndex, run);
        QJsonObject object;
        object.insert(QStringLiteral("timeInterval"), interval);
        object.insert(QStringLiteral("isTimeBased"), true);
        object.insert(QStringLiteral("isStringData"), false);
        // Only the bare name is stored; the file lies in the config folder beside the experiment
        // JSON.
        object.insert(QStringLiteral("dataFilePath"), fileName);
        // QJsonValue takes no unsigned int; the 64-bit type holds each run number without turning
        // large ones negative.
        object.insert(QStringLiteral("runNumber"), qint64(run));
        written = ExportRunDataToCSV(fileName, repository->GetDataToken(measurement, set->GetDataSetID())) &&
                  written;
        // The entry is added even if its file failed, because the false result already keeps the
        // package from being written.
        runs.append(object);
    }
    return written;
}

bool GlintExperimentFile::ExportRunDataToCSV(const QString& fileName, const ZDataToken& token)
{
    return WriteRunCsv(ConfigPath(fileName), token, &mError);
}

// Writes "X,Y" and then one line per value, where X is the row number from 1 and not a time. The
// bundle it reads through is borrowed from the repository and has to be released on every way out.
bool GlintExperimentFile::WriteRunCsv(const QString& path, const ZDataToken& token, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        qDebug().noquote()
            << QStringLiteral("GlintExperimentFile: cannot write \"%1\": %2").arg(path, file.errorString());
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataBundle* bundle = repository != nullptr ? repository->CreateDataBundle1D(nullptr) : nullptr;
    auto* reader = dynamic_cast<ZData::IDataBundle1D*>(bundle);
    if (reader == nullptr)
    {
        // The bundle exists but lacks the one-dimensional interface, so it still has to be given
        // back.
        if (bundle != nullptr)
            repository->ReleaseBundleInterface(bundle);
        qDebug().noquote() << QStringLiteral("GlintExperimentFile: no bundle for \"%1\"").arg(path);
        return false;
    }
    bundle->DisableBundleStatistics(true);
    bundle->SetBundleUsage(kRunBundleUsage);
    bundle->SetAlignmentMode(ZData::ZAlignmentMode::Time_Interleaved);
    // The input has to be connected before the size is asked for and rows are read; both refer to
    // this data.
    bundle->ConnectInputToData(0, token);

    const NeutralNumberText neutral;
    QByteArray out("X,Y\n");
    bool written = true;
    // Writes the buffer out once it is large enough, or at once when forced. A short write only
    // sets `written` to false, which ends the block loop below.
    const auto flush = [&](bool force)
    {
        if (out.size() < kCsvFlushBytes && !force)
            return;
        if (file.write(out) != out.size())
            written = false;
        out.clear();
    };
    // Read once, so the file covers the rows present at this moment. An empty run gives a file
    // with the header line alone.
    const unsigned int rows = reader->GetDataSize();
    QVector<ZStringValue> values;
    for (unsigned int first = 0; first < rows && written; first += kRunReadBlock)
    {
        // The last block may be shorter: 5000 rows are read as 4096 and then 904.
        const unsigned int count = std::min(kRunReadBlock, rows - first);
        values.clear();
        if (bundle->GetDataRangeAtIndexFromInput(0, first, count, values) != ZData::DataError::NoError ||
            values.size() != int(count))
        {
            // Row by row, so that one unreadable value empties only its own line.
            values.resize(int(count));
            for (unsigned int i = 0; i < count; ++i)
            {
                ZStringValue value;
                values[int(i)] = bundle->GetDataFromInput(0, first + i, value) == ZData::DataError::NoError
                                     ? value
                                     : ZStringValue();
            }
        }
        for (unsigned int i = 0; i < count; ++i)
        {
            QString text = values[int(i)].GetString();
            // Besides making the number readable, this keeps a decimal comma from looking like a
            // further column: "3,14" would split in two.
            neutral.Apply(text);
            // The sum is made in 64 bits so that it cannot wrap. An unreadable value leaves its Y
            // empty, as in "7,", and the rows after it keep their numbers.
            out += QByteArray::number(quint64(first) + i + 1);
            out += ',';
            out += text.toUtf8();
            out += '\n';
        }
        flush(false);
    }
    // Forced, because the rest, or the whole of a short run, is usually below the size limit.
    flush(true);
    if (!file.flush())
        written = false;
    // Comes before the error check so that a failed write releases the bundle as well.
    repository->ReleaseBundleInterface(bundle);
    if (!written)
    {
        qDebug().noquote()
            << QStringLiteral("GlintExperimentFile: writing \"%1\" failed: %2").arg(path, file.errorString());
        if (error != nullptr)
            *error = file.errorString();
    }
    return written;
}
