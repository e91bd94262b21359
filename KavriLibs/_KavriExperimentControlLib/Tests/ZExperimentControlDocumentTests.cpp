/*
 * Checks how an experiment control writes its runs and settings sets to an XML element and reads
 * them back. The fixture starts a control on simulated hardware with known sensors, and the tests
 * then open the shipped template, their own saved output or small handwritten elements. Opening is
 * judged by the resulting state, by a further save and by the notices raised on the way. Tables
 * cover the choice of the current run and set and the reading of mode names. The last test covers
 * the number and flag texts by themselves.
 */
#include "DocumentText.h"
#include "DomUtils.h"
#include "ExperimentControlTestSupport.h"
#include "ICondition.h"
#include "ISensorSettings.h"
#include "SourcePath.h"
#include "ZExperimentSettings.h"
#include "ZNamespaceFactory.h"
#include "ZNumberedObjectID.h"
#include "ZRunEventArgs.h"
#include "ZSamplingRateEventArgs.h"
#include "ZSensorSettings.h"
#include <QDomDocument>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace ExperimentControls;

namespace
{
// The built-in activity's four motion devices first, then three more.
const char* const kDocSensorUids[] = {
    "{0bc1e843-7a8c-40dd-9144-04e7b61d0c22}", "{c0564608-99d2-4079-aeee-3b33947545f4}",
    "{73bd2570-ebf6-4776-a6e5-4465f394e1a1}", "{1b1d19f0-e95f-442b-8022-0be78ee0468d}",
    "{7e000000-0000-0000-0000-000000000005}", "{7e000000-0000-0000-0000-000000000006}",
    "{7e000000-0000-0000-0000-000000000007}"};
// The first four UIDs are those the template has entries for. The order of the list matters, as
// tests pick sensors by index and compare entry counts with this number.
constexpr int kTemplateSensorCount = 4;

// Collects the attributes in a map, so that two elements compare equal whatever their attribute
// order, while an extra or missing attribute still shows.
QMap<QString, QString> AttributeSet(const QDomElement& element)
{
    QMap<QString, QString> set;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i)
        set.insert(attributes.item(i).nodeName(), attributes.item(i).nodeValue());
    return set;
}

// Lists the direct child elements in document order, so a comparison checks the sequence as well
// as the names; text and comments are passed over.
QStringList ChildNames(const QDomElement& element)
{
    QStringList names;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        names << child.tagName();
    return names;
}

// Notices of opening and of switching runs or sets, in order.
class DocumentNoticeLog : public ZEventHandlerHost
{
public:
    // Listens to the switching notices as well as to the opening ones. A log of just Opening and
    // Opened thus also proves that no switch of run or set was announced.
    explicit DocumentNoticeLog(IExperimentControl& control)
    {
        control.Opening.AddDelegate(MakeDelegate(this, &DocumentNoticeLog::OnOpening));
        control.Opened.AddDelegate(MakeDelegate(this, &DocumentNoticeLog::OnOpened));
        control.CurrentRunChanged.AddDelegate(MakeDelegate(this, &DocumentNoticeLog::OnRun));
        control.CurrentSettingsChanging.AddDelegate(MakeDelegate(this, &DocumentNoticeLog::OnSettings));
    }
    void OnOpening(IExperimentControl&, const ZEventArgs&) { log << QStringLiteral("Opening"); }
    void OnOpened(IExperimentControl&, const ZEventArgs&) { log << QStringLiteral("Opened"); }
    void OnRun(IExperimentControl&, const ZRunEventArgs&) { log << QStringLiteral("CurrentRunChanged"); }
    void OnSettings(IExperimentControl&, const ZExperimentControlEventArgs&)
    {
        log << QStringLiteral("CurrentSettingsChanging");
    }

    QStringList log;
};

// Experiment control on the hardware double with the seven sensors the fixture documents name.
class ExperimentDocumentTest : public ExperimentControlTest::StartedExperimentControlFixture
{
protected:
    void SetUp() override
    {
        // The namespace objects and the ID counter outlive a single test, so both are cleared
        // before the base fixture starts the control. The run numbers the tests expect, such as 1
        // and 2, depend on it.
        Namespaces::ZNamespaceFactory::FreeInstance();
        Namespaces::ZNumberedObjectID::Reset();
        StartedExperimentControlFixture::SetUp();
        ZExperimentSettings::Initialize();
        for (const char* uid : kDocSensorUids)
        {
            auto sensor = std::make_unique<KavriTest::FakeSensor>();
            sensor->euid = ExperimentUID::FromString(QLatin1String(uid));
            // The hardware holds a plain pointer and the vector owns the sensor. The pointer is
            // taken before the move, which hands over ownership but leaves the object at its
            // address.
            hardware->sensors.push_back(sensor.get());
            sensors.push_back(std::move(sensor));
        }
    }
    void TearDown() override
    {
        // The base fixture is torn down first, before the counter is reset. The sensors are
        // members and go only afterwards, so the hardware's pointers stay valid throughout.
        StartedExperimentControlFixture::TearDown();
        Namespaces::ZNumberedObjectID::Reset();
    }

    QDomElement Parse(const QString& text)
    {
        // The tree is held in a member, so that it outlives the call and the returned element
        // stays usable. Saved uses the same member, so either call replaces the tree of the one
        // before.
        document = QDomDocument();
        // An EXPECT is needed here, as gtest's ASSERT macros work only in functions that return
        // void. After a parse error the test goes on with a null element.
        EXPECT_TRUE(document.setContent(text));
        return document.documentElement();
    }
    // The element of the built-in activity's source, as the program ships it.
    QDomElement Template()
    {
        QFile file(KavriTest::SourcePath(QStringLiteral("Resources/Template/main.xml")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return Parse(QString::fromUtf8(file.readAll()))
            .firstChildElement(QStringLiteral("ExperimentControl"));
    }
    // The control's element saved into a document of its own, as bytes.
    QByteArray SavedBytes()
    {
        // A local document leaves the member alone, so an element obtained from Parse is still
        // usable after this call. Two results can be compared directly to see whether the saved
        // state is the same.
        QDomDocument saved;
        QDomElement root = saved.createElement(QStringLiteral("ExperimentControl"));
        saved.appendChild(root);
        control->Save(root);
        return DomUtils::ToByteArray(saved, 1);
    }
    QDomElement Saved()
    {
        document = QDomDocument();
        QDomElement root = document.createElement(QStringLiteral("ExperimentControl"));
        document.appendChild(root);
        control->Save(root);
        return root;
    }
    // A document's collection opened after a reset, as the application does.
    void OpenAfterReset(QDomElement element)
    {
        // The live runs survive the reset, which is why tests create them beforehand and still
        // find them after opening. Pointers to sets are fetched again from the control afterwards,
        // as the sets are made anew.
        control->Reset();
        control->Open(element);
    }

    QDomDocument document;
    // Owns the sensors in the order of the UID list, so sensors[i] carries the UID at index i.
    std::vector<std::unique_ptr<KavriTest::FakeSensor>> sensors;
};

TEST_F(ExperimentDocumentTest, SavesRunsThenTheSetsInAscendingIdWithTheChildrenInOrder)
{
    control->CreateEmptyRun();
    control->CreateEmptyRun();
    // Creates set 2 before set 1, so that ascending order in the saved element cannot come from
    // the order of creation.
    control->CreateSettings(2, false);
    control->CreateSettings(1, false);
    ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);

    const QDomElement root = Saved();
    ASSERT_EQ(ChildNames(root), QStringList({"Runs", "ExperimentSettingsCollection"}));
    const QDomElement runs = root.firstChildElement(QStringLiteral("Runs"));
    // The run created last is the current one, hence 2.
    EXPECT_EQ(AttributeSet(runs), (QMap<QString, QString>{{"CurrentRunId", "2"}, {"MonitorRunName", "*"}}));
    const QDomElement collection = runs.nextSiblingElement();
    EXPECT_EQ(AttributeSet(collection), (QMap<QString, QString>{{"ActiveSettingsId", "1"}}));
    ASSERT_EQ(ChildNames(collection), QStringList({"ExperimentSettings", "ExperimentSettings"}));
    const QDomElement first = collection.firstChildElement();
    EXPECT_EQ(first.attribute(QStringLiteral("SettingsId")), QStringLiteral("1"));
    EXPECT_EQ(first.nextSiblingElement().attribute(QStringLiteral("SettingsId")), QStringLiteral("2"));
    EXPECT_EQ(ChildNames(first),
              QStringList({"RecordingMode", "UseCommonSamplingRate", "CommonSamplingRate", "TargetSensor",
                           "PlaybackRuns", "PlaybackSpeed", "PlaybackRepeat", "ToolMode",
                           "ActiveSensorSettings", "StartStopConditions", "SensorSettingsCollection"}));
    EXPECT_EQ(ChildNames(first.firstChildElement(QStringLiteral("StartStopConditions"))),
              QStringList({"StartCondition", "StopCondition"}));
    // Saving twice must give the same bytes: it changes nothing in the control, and its order does
    // not vary from call to call.
    EXPECT_EQ(SavedBytes(), SavedBytes());
}

TEST_F(ExperimentDocumentTest, AnEmptyCollectionSavesOnlyTheRuns)
{
    // Without sets the collection element is left out altogether, while the runs element is still
    // written, with 0 for no current run.
    const QDomElement root = Saved();
    EXPECT_EQ(ChildNames(root), QStringList({"Runs"}));
    EXPECT_EQ(AttributeSet(root.firstChildElement()),
              (QMap<QString, QString>{{"CurrentRunId", "0"}, {"MonitorRunName", "*"}}));
}

TEST_F(ExperimentDocumentTest, TheTemplatesFormOpensOntoTheFirstLiveRunAndItsFirstSet)
{
    control->CreateEmptyRun();
    control->CreateEmptyRun();
    // Attached before the reset, so the log would also show a notice raised by the reset itself.
    DocumentNoticeLog notices(*control);
    OpenAfterReset(Template());

    EXPECT_EQ(notices.log, QStringList({"Opening", "Opened"}));
    // Before the opening run 2 was current, as the newest. Opening goes to the first live run and
    // raises no CurrentRunChanged for it.
    EXPECT_EQ(control->GetCurrentRunID().GetValue(), 1u);
    IExperimentSettings* current = control->GetCurrentSettings();
    ASSERT_NE(control->GetSettings(2), nullptr);
    ASSERT_EQ(current, control->GetSettings(1));
    EXPECT_EQ(current->GetRecordingMode(), ZData::RecordingMode::Continuous);
    EXPECT_EQ(current->GetToolMode(), ToolMode::Record);
    EXPECT_EQ(current->GetCommonSamplingRate().toString(),
              SamplingRate(0.05, ZData::UnitType::Seconds).toString());
    const ExperimentUID first = ExperimentUID::FromString(QLatin1String(kDocSensorUids[0]));
    EXPECT_EQ(current->GetTargetSensor(), first);
    // The UID in the document is resolved to the sensor object that the hardware holds. This needs
    // the common sampling rate to be off, as the saved flag 0 below confirms; with it on, the
    // active sensor would be null.
    EXPECT_EQ(current->GetActiveSensor(), sensors.front().get());
    EXPECT_EQ(current->GetPlaybackRun().GetValue(), 1u);
    const QMap<unsigned int, double> positions = current->GetPlaybackRunPositions();
    EXPECT_EQ(positions.keys(), QList<unsigned int>({0u, 1u}));
    EXPECT_TRUE(std::isinf(positions.value(1)));
    EXPECT_EQ(current->GetStartCondition()->GetBehavior(), ZData::TriggerMode::PositiveEdge);

    const SensorSettingsCollection& entries = current->GetSensorSettings();
    // The hardware has seven sensors, but only the four named in the template get an entry.
    ASSERT_EQ(entries.mSettings.size(), kTemplateSensorCount);
    for (ISensorSettings* entry : entries.mSettings)
        EXPECT_EQ(entry->GetSamplingRate().toString(),
                  SamplingRate(0.05, ZData::UnitType::Seconds).toString());

    // The monitoring name given at start-up stays; the numbers and flags come back in their text forms.
    const QDomElement saved = Saved();
    EXPECT_EQ(saved.firstChildElement().attribute(QStringLiteral("MonitorRunName")), QStringLiteral("*"));
    const QDomElement set =
        saved.firstChildElement(QStringLiteral("ExperimentSettingsCollection")).firstChildElement();
    EXPECT_EQ(
        set.firstChildElement(QStringLiteral("UseCommonSamplingRate")).attribute(QStringLiteral("Value")),
        QStringLiteral("0"));
    EXPECT_EQ(AttributeSet(set.firstChildElement(QStringLiteral("PlaybackRuns")).firstChildElement()),
              (QMap<QString, QString>{{"Id", "0"}, {"Position", "inf"}}));
    // The rate that reads as 0.05 seconds above is saved as a bare number with its unit as a
    // number beside it, and the sensor is named by its UID, by which it is found again on opening.
    EXPECT_EQ(
        AttributeSet(set.firstChildElement(QStringLiteral("SensorSettingsCollection")).firstChildElement()),
        (QMap<QString, QString>{{"SamplingRate", "0.05"},
                                {"Units", "256"},
                                {"TrueSamplingRate", "0"},
                                {"TrueUnits", "-1"},
                                {"SensorUid", kDocSensorUids[0]}}));
}

TEST_F(ExperimentDocumentTest, SaveThenOpenGivesBackEveryFieldOfTheSensorsThatExist)
{
    // Three live runs, so that the positions given to runs 2 and 3 below belong to runs that
    // exist.
    control->CreateEmptyRun();
    control->CreateEmptyRun();
    control->CreateEmptyRun();
    OpenAfterReset(Template());
    // The concrete class is needed for StopCondition(), through which the threshold is set further
    // down. The pointer is used only up to the next opening, which replaces the sets.
    auto* set = dynamic_cast<ZExperimentSettings*>(control->GetSettings(2));
    ASSERT_NE(set, nullptr);
    set->SetRecordingMode(ZData::RecordingMode::Manual);
    set->SetCommonSamplingRate(SamplingRate(40.0, ZData::UnitType::Hertz));
    set->SetPlaybackPosition(3, 1.25);
    // A NaN never equals itself, so a comparison of positions as numbers would fail even after a
    // correct round trip. Comparing the saved bytes gets round this, and the text "nan" is checked
    // on its own.
    set->SetPlaybackPosition(2, std::numeric_limits<double>::quiet_NaN());
    set->SetPlaybackSpeed(-2);
    set->SetPlaybackRepeat(true);
    set->SetToolMode(ToolMode::Calibrate);
    set->StopCondition().SetValueThreshold(ZPhysicalQuantity(7.5, ZData::UnitType::Unitless));
    const QByteArray before = SavedBytes();
    EXPECT_TRUE(before.contains("Position=\"nan\""));

    OpenAfterReset(Parse(QString::fromUtf8(before)));
    // The bytes contain what was written for both sets, so this one comparison covers each saved
    // field, also those that the test does not name.
    EXPECT_EQ(SavedBytes(), before);
    EXPECT_EQ(control->GetSettings(2)->GetToolMode(), ToolMode::Calibrate);
    EXPECT_EQ(control->GetSettings(2)->GetPlaybackSpeed(), -2);

    // The entry of a sensor that is gone is dropped; the others stay.
    hardware->sensors.removeAll(sensors[kTemplateSensorCount - 1].get());
    OpenAfterReset(Parse(QString::fromUtf8(before)));
    EXPECT_EQ(control->GetSettings(1)->GetSensorSettings().mSettings.size(), kTemplateSensorCount - 1);
    EXPECT_EQ(control->GetSettings(2)->GetRecordingMode(), ZData::RecordingMode::Manual);
}

TEST_F(ExperimentDocumentTest, ARepeatedSettingsIdIsSkippedAndTheDefaultSetStaysUntouched)
{
    // Both elements claim ID 4 and the first one wins. The second carries Manual and speed 5,
    // values found nowhere else here, so they would give away any place they were wrongly read
    // into.
    OpenAfterReset(Parse(QStringLiteral(
        "<ExperimentControl><ExperimentSettingsCollection>"
        "<ExperimentSettings SettingsId='4'><PlaybackSpeed Value='1'/></ExperimentSettings>"
        "<ExperimentSettings SettingsId='4'><RecordingMode Value='Manual'/><PlaybackSpeed Value='5'/>"
        "</ExperimentSettings></ExperimentSettingsCollection></ExperimentControl>")));
    ASSERT_NE(control->GetSettings(4), nullptr);
    EXPECT_EQ(control->GetSettings(4)->GetPlaybackSpeed(), 1);
    EXPECT_EQ(control->GetSettings(4)->GetRecordingMode(), ZData::RecordingMode::Continuous);
    // The default set is shared by all controls, so values read into it would spread to sets
    // created later. It must still have speed 0 and Continuous.
    ZExperimentSettings* defaults = ZExperimentSettings::DefaultSettings();
    EXPECT_EQ(defaults->GetPlaybackSpeed(), 0);
    EXPECT_EQ(defaults->GetRecordingMode(), ZData::RecordingMode::Continuous);
    // No ActiveSettingsId: the lowest set is current.
    EXPECT_EQ(control->GetCurrentSettings(), control->GetSettings(4));
}

// The number of runs alive before opening, the element to open, and the run, monitoring name and
// set expected afterwards.
struct RunsAndSetsCase
{
    const char* name;
    int liveRuns;
    const char* element;
    unsigned int currentRun;
    QString monitorRunName;
    int currentSet; // -1: the default set stands in
};

// The document fixture is already a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ExperimentDocumentRunsTable : public ExperimentDocumentTest,
                                    public ::testing::WithParamInterface<RunsAndSetsCase>
{
};

TEST_P(ExperimentDocumentRunsTable, OpensTheCurrentRunAndSetWithoutSwitchingThem)
{
    const RunsAndSetsCase& c = GetParam();
    for (int i = 0; i < c.liveRuns; ++i)
        control->CreateEmptyRun();
    // Reset comes before the log is attached, so that the log holds only what Open raises.
    control->Reset();
    DocumentNoticeLog notices(*control);
    QDomElement element = Parse(QString::fromLatin1(c.element));
    control->Open(element);
    EXPECT_EQ(notices.log, QStringList({"Opening", "Opened"}));
    EXPECT_EQ(control->GetCurrentRunID().GetValue(), c.currentRun);
    const QDomElement saved = Saved();
    // The monitoring name is read from a fresh save, in the attribute the control writes it to.
    EXPECT_EQ(saved.firstChildElement().attribute(QStringLiteral("MonitorRunName")), c.monitorRunName);
    if (c.currentSet < 0)
        EXPECT_EQ(control->GetCurrentSettings(), ZExperimentSettings::DefaultSettings());
    else
        EXPECT_EQ(control->GetCurrentSettings()->GetID(), unsigned(c.currentSet));
}

const char* const kTwoSets = "<ExperimentSettings SettingsId='2'/><ExperimentSettings SettingsId='1'/>";

// A missing or empty CurrentRunId picks the first live run, so 3 runs give 1 and no runs give 0. A
// number is kept even if no such run lives, as with 9, and "two" reads as 0. An empty monitoring
// name leaves "*" in place. Without an active ID the lowest set is chosen, 1 of 2 and 1, but an ID
// that names no set, such as 7, leads to the default set and not to the lowest.
INSTANTIATE_TEST_SUITE_P(
    Elements, ExperimentDocumentRunsTable,
    ::testing::Values(
        RunsAndSetsCase{"NoRunsElement", 3, "<E/>", 1, "*", -1},
        RunsAndSetsCase{"EmptyCurrentRunId", 3, "<E><Runs CurrentRunId='' MonitorRunName=''/></E>", 1, "*",
                        -1},
        RunsAndSetsCase{"NoLiveRuns", 0, "<E><Runs/></E>", 0, "*", -1},
        RunsAndSetsCase{"NamedRunNotLive", 1, "<E><Runs CurrentRunId='9' MonitorRunName='Live'/></E>", 9,
                        "Live", -1},
        RunsAndSetsCase{"NoNumber", 2, "<E><Runs CurrentRunId='two'/></E>", 0, "*", -1},
        RunsAndSetsCase{"LowestSetWithoutActiveId", 0,
                        "<E><ExperimentSettingsCollection><ExperimentSettings SettingsId='2'/>"
                        "<ExperimentSettings SettingsId='1'/></ExperimentSettingsCollection></E>",
                        0, "*", 1},
        RunsAndSetsCase{
            "ActiveIdNamesAMissingSet", 0,
            "<E><ExperimentSettingsCollection ActiveSettingsId='7'><ExperimentSettings "
            "SettingsId='2'/><ExperimentSettings SettingsId='1'/></ExperimentSettingsCollection></E>",
            0, "*", -1}),
    [](const ::testing::TestParamInfo<RunsAndSetsCase>& info) { return info.param.name; });

// The child elements put into a settings element, and the two modes expected after reading it over
// a set in Manual and Calibrate.
struct SettingsTextCase
{
    const char* name;
    const char* children;
    ZData::RecordingMode::Enum recordingMode;
    ToolMode::Enum toolMode;
};

class ExperimentSettingsTextTable : public ExperimentDocumentTest,
                                    public ::testing::WithParamInterface<SettingsTextCase>
{
};

TEST_P(ExperimentSettingsTextTable, ReadsTheModesByNameOrNumber)
{
    const SettingsTextCase& c = GetParam();
    IExperimentSettings* set = control->CreateSettings(3, false);
    // Manual and Calibrate are neither None nor Record, the fallbacks in the table, so a value
    // that was kept can be told from one that was replaced.
    set->SetRecordingMode(ZData::RecordingMode::Manual);
    set->SetToolMode(ToolMode::Calibrate);
    QDomElement element =
        Parse(QStringLiteral("<ExperimentSettings>%1</ExperimentSettings>").arg(QLatin1String(c.children)));
    // The set reads the element itself, so the control's handling of IDs and of the current set
    // plays no part.
    set->Open(element);
    EXPECT_EQ(set->GetRecordingMode(), c.recordingMode);
    EXPECT_EQ(set->GetToolMode(), c.toolMode);
}

// The two modes fall back differently. A missing recording mode, or a number outside the modes
// such as 7, keeps Manual, while text that is neither number nor known name gives None. The tool
// mode becomes Record when it is missing or its text is not recognised. Names are case sensitive:
// "calibrate" is not Calibrate.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExperimentSettingsTextTable,
    ::testing::Values(
        SettingsTextCase{"Missing", "", ZData::RecordingMode::Manual, ToolMode::Record},
        SettingsTextCase{"Names", "<RecordingMode Value='PreStart'/><ToolMode Value='Calibrate'/>",
                         ZData::RecordingMode::PreStart, ToolMode::Calibrate},
        SettingsTextCase{"ModeNumber", "<RecordingMode Value='3'/><ToolMode Value='DataLogging'/>",
                         ZData::RecordingMode::FastMonitor, ToolMode::DataLogging},
        SettingsTextCase{"ModeNumberOutsideTheModes", "<RecordingMode Value='7'/><ToolMode Value='2'/>",
                         ZData::RecordingMode::Manual, ToolMode::Record},
        SettingsTextCase{"NoNumberNoName", "<RecordingMode Value='fast'/><ToolMode Value='calibrate'/>",
                         ZData::RecordingMode::None, ToolMode::Record},
        SettingsTextCase{"BadValueName",
                         "<RecordingMode Value='***Bad value***'/><ToolMode Value='Playback'/>",
                         ZData::RecordingMode::None, ToolMode::Playback}),
    [](const ::testing::TestParamInfo<SettingsTextCase>& info) { return info.param.name; });

TEST_F(ExperimentDocumentTest, ASetReadsItsFallbacksForMissingAndMalformedChildren)
{
    control->CreateEmptyRun();
    control->CreateEmptyRun();
    IExperimentSettings* set = control->CreateSettings(3, false);
    // Target sensor and speed are both set here and both missing from the element, yet they end
    // differently: the target is cleared, while the speed stays at 4.
    set->SetTargetSensor(sensors.front()->euid);
    set->SetPlaybackSpeed(4);
    QDomElement element = Parse(
        QStringLiteral(
            "<ExperimentSettings><UseCommonSamplingRate Value='2'/><CommonSamplingRate Value='0.5'/>"
            "<PlaybackRuns Value='0'><PlaybackRun Id='1' Position='2'/><PlaybackRun Id='1' Position='inf'/>"
            "</PlaybackRuns><ActiveSensorSettings SensorUid='%1'/></ExperimentSettings>")
            .arg(QLatin1String(kDocSensorUids[0])));
    set->Open(element);
    EXPECT_TRUE(set->GetTargetSensor().isNull());
    EXPECT_EQ(set->GetPlaybackSpeed(), 4);
    EXPECT_EQ(set->GetCommonSamplingRate().toString(),
              SamplingRate(0.5, ZData::UnitType::Seconds).toString());
    // Run 0 names the newest live run; a later position of a run overwrites an earlier one.
    EXPECT_EQ(set->GetPlaybackRun().GetValue(), 2u);
    EXPECT_TRUE(std::isinf(set->GetPlaybackRunPositions().value(1)));
    // With the common rate in use the active sensor stays null, whatever the element names.
    EXPECT_TRUE(set->GetUseCommonSamplingRate());
    EXPECT_EQ(set->GetActiveSensor(), nullptr);
}

TEST_F(ExperimentDocumentTest, TheSensorCollectionKeepsOnlyKnownSensorsTheSettingsFollow)
{
    // Gives two existing sensors the special IDs that a set does not follow. Their UIDs can be
    // found in the hardware, so their entries must be refused because of the ID.
    sensors[1]->sensorID = ZExperimentControl::kSetAsideSensorID;
    sensors[2]->sensorID = ZExperimentControl::kCustomTimerSensorID;
    auto* set = static_cast<ZExperimentSettings*>(control->CreateSettings(3, false));
    // Six entries: one without a UID, one for an unknown sensor, the two special sensors, then the
    // first sensor twice. Only the first sensor is kept, and its later entry of 2 s replaces the
    // earlier 1 s.
    QDomElement element = Parse(QStringLiteral("<ExperimentSettings><SensorSettingsCollection>"
                                               "<SensorSettings SamplingRate='1' Units='256' SensorUid=''/>"
                                               "<SensorSettings SamplingRate='1' Units='256' "
                                               "SensorUid='{7e000000-0000-0000-0000-0000000000ff}'/>"
                                               "<SensorSettings SamplingRate='1' Units='256' SensorUid='%2'/>"
                                               "<SensorSettings SamplingRate='1' Units='256' SensorUid='%3'/>"
                                               "<SensorSettings SamplingRate='1' Units='256' SensorUid='%1'/>"
                                               "<SensorSettings SamplingRate='2' Units='256' SensorUid='%1'/>"
                                               "</SensorSettingsCollection></ExperimentSettings>")
                                    .arg(QLatin1String(kDocSensorUids[0]), QLatin1String(kDocSensorUids[1]),
                                         QLatin1String(kDocSensorUids[2])));
    set->Open(element);
    const auto& entries = set->GetSensorSettings().mSettings;
    ASSERT_EQ(entries.keys(), QList<ExperimentUID>({sensors.front()->euid}));
    auto* entry = dynamic_cast<ZSensorSettings*>(entries.first());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetSamplingRate().toString(), SamplingRate(2.0, ZData::UnitType::Seconds).toString());
    // The entry carries the ID of the set that owns it, here 3.
    EXPECT_EQ(entry->GetSettingsID(), 3u);

    // The set follows the opened entry's three notices.
    struct NoticeCounter : ZEventHandlerHost
    {
        int count = 0;
        void On(IExperimentSettings&, const ZExperimentSettingsEventArgs&) { ++count; }
    } counter;
    // Attached after Open, so notices raised while reading are not counted.
    set->SensorSettingsChanged.AddDelegate(MakeDelegate(&counter, &NoticeCounter::On));
    // The entry's three events are raised by hand, and the set must answer each with one
    // SensorSettingsChanged, which makes 3. A lower count would mean that an opened entry was not
    // fully connected to its set.
    entry->SensorExperimentSettingsChanged.Raise(*entry, ZExperimentSensorSettingsEventArgs());
    Conditions::ZSensorSamplingRateEventArgs args(sensors.front()->euid,
                                                  SamplingRate(1.0, ZData::UnitType::Hertz),
                                                  SamplingRate(2.0, ZData::UnitType::Hertz), set);
    entry->SamplingRateChanging.Raise(*control, args);
    entry->SamplingRateChanged.Raise(*control, args);
    EXPECT_EQ(counter.count, 3);

    // Opening again deletes what the collection held, also without an element.
    QDomElement empty = Parse(QStringLiteral("<ExperimentSettings/>"));
    // After this call the entry pointer from above must not be used, as the set has deleted the
    // object behind it.
    set->Open(empty);
    EXPECT_TRUE(set->GetSensorSettings().mSettings.isEmpty());
}

// The text is both what the value must be written as and the input that is read back.
struct NumberTextCase
{
    double value;
    const char* text;
};

TEST(ExperimentDocumentText, WritesNumbersWithSixSignificantDigitsAndReadsThemBack)
{
    // Six significant digits turn 1234567 into 1.23457e+06 and 1/3 into 0.333333, so writing can
    // lose digits. The number read back is therefore compared by its text and not with the
    // original value.
    const NumberTextCase cases[] = {{0.05, "0.05"},
                                    {20.0, "20"},
                                    {1e-5, "1e-05"},
                                    {123456.0, "123456"},
                                    {1234567.0, "1.23457e+06"},
                                    {1.0 / 3.0, "0.333333"},
                                    {std::numeric_limits<double>::infinity(), "inf"},
                                    {std::numeric_limits<double>::quiet_NaN(), "nan"}};
    for (const NumberTextCase& c : cases)
    {
        EXPECT_EQ(DocumentText::Number(c.value), QLatin1String(c.text));
        const double read = DocumentText::ReadDouble(QLatin1String(c.text));
        // NaN is tested with isnan, since comparing it with an expected double could never
        // succeed.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(read));
        else
            EXPECT_EQ(DocumentText::Number(read), QLatin1String(c.text));
    }
    // Text that is no number reads as 0.0, which the caller cannot tell from a written zero.
    EXPECT_EQ(DocumentText::ReadDouble(QStringLiteral("fast")), 0.0);
    EXPECT_EQ(DocumentText::Flag(true), QStringLiteral("1"));
    // A flag is true for a non-zero integer, negative ones included. The word TRUE is no integer
    // and so reads as false.
    EXPECT_TRUE(DocumentText::ReadFlag(QStringLiteral("-3")));
    EXPECT_FALSE(DocumentText::ReadFlag(QStringLiteral("TRUE")));
}
} // namespace
