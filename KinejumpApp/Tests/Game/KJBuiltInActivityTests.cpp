/*
 * Checks the built-in game activity on two levels: the packed template read as a plain XML
 * document, and the live objects the subsystems build from it. The first tests repack the sources,
 * walk the element tree and feed the reader bad archives. The later ones unpack the template into
 * a staging folder, parse its main.xml and hand the elements to the subsystems, hardware first,
 * then the repository, then the experiment control. Both levels share the identifiers below, so an
 * id seen in the XML is also looked up as a working data column or source.
 */
#include "BuiltInActivityIds.h"
#include "ExperimentControlTestSupport.h"
#include "ICondition.h"
#include "IDataMeasurement.h"
#include "IExperimentSettings.h"
#include "IUserEnteredDataMeasurement.h"
#include "KJActivityTemplate.h"
#include "KavriHardware.h"
#include "RecordingRoadSupport.h"
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "SourcePath.h"
#include "ZDataRepository.h"
#include "ZLocaleSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using KJTest::kMotionPosition;
using KJTest::kMotionSensor;

namespace
{
// Checked twice: as an attribute of the Time element, and later as the id of the 201-value time
// column.
const QString kTime10 = QStringLiteral("{33128559-324b-4f2b-a1e8-0ff9876ec1b9}");
const QString kDataTimer = QStringLiteral("{294cf989-64a3-4d9a-ac60-295a0dc2dfc9}");
// The score falls with the mean absolute distance between the target column and the measured one:
// where the inrange factor is 1, a mean distance of 0.2 m gives (1 - 0.2) * 100 = 80. The tests
// compare the whole string, so even a changed space in the template fails them.
const QString kPositionExpression =
    QStringLiteral("Position Score=inrange(0,1,(1-avg(abs([Position 1 (m)]-[Position, Ch X2 (m)]))))*"
                   "(1-avg(abs([Position 1 (m)]-[Position, Ch X2 (m)])))*100");
const QString kVelocityExpression =
    QStringLiteral("Velocity Score=inrange(0,1,(1-avg(abs([Velocity 1 (m/s)]-[Velocity, Ch X2 (m/s)]))))*"
                   "(1-avg(abs([Velocity 1 (m/s)]-[Velocity, Ch X2 (m/s)])))*100");

// Lists direct child elements in document order, so comparing the result checks their sequence as
// well as their presence.
QStringList ChildTags(const QDomElement& element)
{
    QStringList tags;
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        tags << c.tagName();
    return tags;
}

// Takes direct children only, where elementsByTagName would also descend into deeper levels.
// Document order is kept, and the tests rely on it when they address profiles and expressions by
// index.
QList<QDomElement> Children(const QDomElement& element, const QString& tag)
{
    QList<QDomElement> out;
    for (QDomElement c = element.firstChildElement(tag); !c.isNull(); c = c.nextSiblingElement(tag))
        out << c;
    return out;
}

// A document that could not be read yields a null element without tag name or children, so the
// first assertion on the tag or the child count reports it.
QDomElement Root()
{
    return KJActivityTemplate::ReadMainXml().documentElement();
}
} // namespace

// Runs the packing script again and compares the bytes, so a change to main.xml,
// CalculationManager.xml or targets.tsv fails here until the resource is repacked. The script must
// therefore give the same bytes for the same input on each run.
TEST(ActivityTemplateTest, TheResourceIsWhatItsSourcesPackByteForByte)
{
    QFile resource(KJActivityTemplate::sBuiltInTemplate);
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    const QString packed = dir.filePath("again.ini");
    const QString source = KavriTest::SourcePath("Resources/Template");
    QProcess python;
    python.start(QStandardPaths::findExecutable("python3"),
                 {source + "/make_template.py", source + "/main.xml", source + "/CalculationManager.xml",
                  source + "/targets.tsv", packed});
    // The exit code means something only once the process has ended. The wait is limited to a
    // minute and also fails if python3 could not be started.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QFile again(packed);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), resource.readAll());
}

TEST(ActivityTemplateTest, MainXmlHoldsTheSubsystemsThenTheGameElements)
{
    const QDomElement root = Root();
    ASSERT_EQ(root.tagName(), "SubSystems");
    QStringList expected{"Hardware", "DataRepository", "ExperimentControl",
                         "Time",     "PositionScore",  "VelocityScore"};
    // Six single elements and then four profile sets, ten children in all.
    for (int i = 0; i < 4; ++i)
        expected << "ProfileSet";
    EXPECT_EQ(ChildTags(root), expected);

    const QDomElement repository = root.firstChildElement("DataRepository");
    EXPECT_EQ(ChildTags(repository).last(), "CalculationManager");
    // Counted from the end, so the number of data sources ahead of these two elements does not
    // matter here.
    EXPECT_EQ(ChildTags(repository).at(ChildTags(repository).size() - 2), "RunParameters");
    // A type seen for the first time starts at zero in the map. A source of an unexpected type
    // would add a key of its own and break the equality, so the check also proves that there are
    // just 44 sources.
    QMap<QString, int> sourcesByType;
    for (const QDomElement& source : Children(repository, "DataSource"))
        ++sourcesByType[source.attribute("DataMeasSourceType")];
    EXPECT_EQ(sourcesByType, (QMap<QString, int>{{"1001", 40}, {"1003", 2}, {"1007", 2}}));
    const QList<QDomElement> scopes =
        Children(repository.firstChildElement("SelectionManager"), "SelectionScope");
    ASSERT_EQ(scopes.size(), 3);
    for (const QDomElement& scope : scopes)
        EXPECT_FALSE(scope.hasChildNodes());

    const QList<QDomElement> containers =
        Children(repository.firstChildElement("CalculationManager"), "Container");
    ASSERT_EQ(containers.size(), 2);
    EXPECT_EQ(containers[0].attribute("Scope"), "2");
    EXPECT_EQ(containers[0].attribute("Count"), "0");
    EXPECT_EQ(containers[1].attribute("Scope"), "1");
    const QList<QDomElement> expressions = Children(containers[1], "Expression");
    ASSERT_EQ(expressions.size(), 3);
    EXPECT_EQ(expressions[0].attribute("String"), kPositionExpression);
    // The score element names its calculation by this id. If the two differed, the id read from
    // the element would no longer lead to the expression.
    EXPECT_EQ(expressions[0].attribute("EUID"),
              root.firstChildElement("PositionScore").attribute("PositionScoreID"));
    EXPECT_EQ(expressions[1].attribute("String"), kVelocityExpression);
    EXPECT_EQ(expressions[1].attribute("EUID"),
              root.firstChildElement("VelocityScore").attribute("VelocityScoreID"));
    // The third entry is a bare one, with neither a syntax tree beneath it nor an identifier.
    EXPECT_TRUE(expressions[2].firstChildElement("ASTNode").isNull());
    EXPECT_FALSE(expressions[2].hasAttribute("EUID"));

    EXPECT_EQ(root.firstChildElement("Time").attribute("Time10SecondsID"), kTime10);
    EXPECT_EQ(root.firstChildElement("PositionScore").attribute("InitialPositionID"), kMotionPosition);
}

TEST(ActivityTemplateTest, FourProfileSetsOfTenPositionAndTenVelocityChallenges)
{
    const QList<QDomElement> sets = Children(Root(), "ProfileSet");
    ASSERT_EQ(sets.size(), 4);
    EXPECT_EQ(sets[0].attribute("ProfileSetId"), kMotionSensor);
    for (const QDomElement& set : sets)
    {
        const QList<QDomElement> profiles = Children(set, "Profile");
        ASSERT_EQ(profiles.size(), 20);
        // The position of a profile in its set decides its kind: 0 to 9 are position challenges,
        // 10 to 19 velocity challenges.
        for (int i = 0; i < 20; ++i)
        {
            const bool position = i < 10;
            EXPECT_EQ(profiles[i].attribute("ProfileType"), position ? "6" : "13");
            EXPECT_EQ(profiles[i].attribute("DependentAxisId"),
                      set.attribute(position ? "PositionId" : "VelocityId"));
            // Numbers restart with the velocity half: i = 3 expects "P4." and i = 13 expects
            // "V4.". The dot belongs to the prefix because "P1" alone would also accept the icon
            // of challenge 10.
            EXPECT_TRUE(profiles[i]
                            .attribute("IconName")
                            .startsWith(QStringLiteral("%1%2.").arg(position ? "P" : "V").arg(i % 10 + 1)));
            EXPECT_EQ(profiles[i].attribute("startCondition"), "3");
        }
    }
    // The three motion sensors share their targets; the cart has its own.
    for (int i = 0; i < 20; ++i)
    {
        const QString target = Children(sets[0], "Profile")[i].attribute("UedId");
        EXPECT_EQ(Children(sets[1], "Profile")[i].attribute("UedId"), target);
        EXPECT_EQ(Children(sets[2], "Profile")[i].attribute("UedId"), target);
        EXPECT_NE(Children(sets[3], "Profile")[i].attribute("UedId"), target);
    }
    // Joined into one string so that a failure shows the axis ranges and the stop value together:
    // -2 to 5 across, 0 to 1 up, stop at 5.
    const QDomElement cartFifth = Children(sets[3], "Profile")[4];
    EXPECT_EQ(cartFifth.attribute("IconName"), "P5.png");
    EXPECT_EQ(cartFifth.attribute("scaleXMin") + " " + cartFifth.attribute("scaleXMax") + " " +
                  cartFifth.attribute("scaleYMin") + " " + cartFifth.attribute("scaleYMax") + " " +
                  cartFifth.attribute("stopCondition"),
              "-2 5 0 1 5");
}

TEST(ActivityTemplateTest, AnUnreadableArchiveGivesANullDocument)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.ini"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an archive");
    // Closing writes out the buffered bytes, so the reader meets the junk text and not an empty
    // file.
    junk.close();
    EXPECT_TRUE(KJActivityTemplate::ReadMainXml(junk.fileName()).isNull());
    EXPECT_TRUE(KJActivityTemplate::ReadMainXml(dir.filePath("missing.ini")).isNull());
    EXPECT_FALSE(KJActivityTemplate::Unpack(dir.filePath("out"), junk.fileName()));
}

namespace
{
// The template unpacked into a staging folder and read by the real hardware manager, repository and
// experiment control, as a new activity does.
class ActivityTemplateSubsystemTest
    : public KavriSensorTest::RepositoryRunFixture<KavriSensorTest::SensorFixture>
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because hardware, repo and staging belong to it. A fatal
        // assertion in SetUp makes googletest skip the test body, so the tests can use root
        // without checking it.
        RepositoryRunFixture::SetUp();
        UseShippedCatalogue();
        ASSERT_TRUE(KJActivityTemplate::Unpack(staging.path()));
        QFile file(QDir(staging.path()).filePath("main.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(document.setContent(file.readAll()));
        root = document.documentElement();
    }
    void TearDown() override
    {
        // The control is shut down before the base fixture takes down the hardware and repository
        // it works with. It is null in tests that never installed one.
        if (control != nullptr)
            control->Shutdown();
        RepositoryRunFixture::TearDown();
    }
    void OpenHardwareAndRepository()
    {
        // The hardware opens ahead of the repository, whose sensor columns refer to its devices. A
        // fatal assertion here leaves only this helper; the calling test goes on.
        QDomElement hardwareElement = root.firstChildElement("Hardware");
        ASSERT_TRUE(hardware->Open(hardwareElement));
        QDomElement repositoryElement = root.firstChildElement("DataRepository");
        repo->Open(repositoryElement);
    }
    // The latest target curve of the column, value by value.
    std::vector<double> TargetValues(const QString& id)
    {
        // ASSERT macros need a function returning void, so failures are recorded with EXPECT and
        // the null checks keep the code from following a null pointer. The caller then gets an
        // empty vector and must check the size before indexing.
        std::vector<double> values;
        ZData::IDataMeasurement* measurement = repo->GetDataMeasurement(ExperimentUID(id));
        EXPECT_NE(measurement, nullptr) << id.toStdString();
        if (measurement == nullptr)
            return values;
        ZData::IDataRead* read = measurement->GetLatestData(ZData::DataParameter::DataGroup::UserEntered);
        EXPECT_NE(read, nullptr) << id.toStdString();
        for (unsigned int i = 0; read != nullptr && i < read->GetDataSize(); ++i)
        {
            ZDataValue value;
            // A return value of 0 counts as a successful read.
            EXPECT_EQ(read->GetDataAtIndex(i, value), 0u);
            values.push_back(value.GetValue());
        }
        return values;
    }

    QDomDocument document;
    // A handle into document, which is kept as a member beside it for the length of the test.
    QDomElement root;
    ExperimentControlTest::RecordingExperimentControl* control = nullptr;
};
} // namespace

TEST_F(ActivityTemplateSubsystemTest, HardwareKnowsTheFourMotionDevicesUnconnected)
{
    QDomElement hardwareElement = root.firstChildElement("Hardware");
    ASSERT_TRUE(hardware->Open(hardwareElement));
    QStringList sensors;
    for (Vorlan::ISensor* sensor : hardware->GetUnconnectedSensors())
        sensors << QString::number(sensor->GetSensorID());
    // The order matters as well: it is the order in which the hardware manager lists the devices
    // after opening, with nothing plugged in.
    EXPECT_EQ(sensors, (QStringList{"1130", "21130", "2048", "2027"}));
    Vorlan::ISensor* motion = hardware->GetSensor(ExperimentUID(kMotionSensor));
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->GetSensorID(), 1130);
    QDomElement repositoryElement = root.firstChildElement("DataRepository");
    repo->Open(repositoryElement);
    EXPECT_NE(repo->GetSensorMeasurement(ExperimentUID(kMotionPosition)), nullptr);
}

TEST_F(ActivityTemplateSubsystemTest, EveryTargetOpensWithTheCurveOfItsKnots)
{
    OpenHardwareAndRepository();
    for (const QDomElement& set : Children(root, "ProfileSet"))
        for (const QDomElement& profile : Children(set, "Profile"))
        {
            // Curves hold one value every 0.05 s with both ends included: 5 / 0.05 + 1 = 101
            // values for a stop at 5 s, and 10 / 0.05 + 1 = 201 for one at 10 s.
            const unsigned int expected = profile.attribute("stopCondition") == "5" ? 101u : 201u;
            EXPECT_EQ(TargetValues(profile.attribute("UedId")).size(), expected)
                << profile.attribute("UedId").toStdString();
            EXPECT_NE(repo->GetDataMeasurement(ExperimentUID(profile.attribute("TimeId"))), nullptr);
        }
    // Motion position 5: 0.5 m out to 1.5 m at 5 s and back; velocity 4 steps from 0.3 to -0.3 at 5 s.
    const std::vector<double> p5 = TargetValues("{7a1a0001-6b1e-4c3a-9d01-000000000005}");
    // Guards the indexing below. Index 50 is 2.5 s, halfway from 0.5 m to 1.5 m and so 1.0 m;
    // index 100 is the turn at 5 s and index 200 the end at 10 s.
    ASSERT_EQ(p5.size(), 201u);
    EXPECT_DOUBLE_EQ(p5[0], 0.5);
    EXPECT_DOUBLE_EQ(p5[50], 1.0);
    EXPECT_DOUBLE_EQ(p5[100], 1.5);
    EXPECT_DOUBLE_EQ(p5[200], 0.5);
    const std::vector<double> v4 = TargetValues("{7a1a0002-6b1e-4c3a-9d01-000000000004}");
    ASSERT_EQ(v4.size(), 201u);
    // Index 99 is 4.95 s and index 100 is 5 s, so the value at the moment of the step already
    // belongs to the new level.
    EXPECT_DOUBLE_EQ(v4[99], 0.3);
    EXPECT_DOUBLE_EQ(v4[100], -0.3);

    // The two time bases and the data timer the conditions watch.
    for (const auto& [id, count] : {std::pair<QString, unsigned int>{kTime10, 201u},
                                    {QStringLiteral("{f0b7640a-4980-47a8-9d1d-34c40d3b64d7}"), 101u}})
    {
        ZData::IDataMeasurement* time = repo->GetDataMeasurement(ExperimentUID(id));
        ASSERT_NE(time, nullptr);
        ZData::IDataRead* read = time->GetLatestData(ZData::DataParameter::DataGroup::UserEntered);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetDataSize(), count);
        ZDataValue last;
        ASSERT_EQ(read->GetDataAtIndex(count - 1, last), 0u);
        // The last of 201 values is 200 * 0.05 = 10 s, the last of 101 is 5 s. The tolerance is
        // there because 0.05 has no exact binary form.
        EXPECT_NEAR(last.GetValue(), (count - 1) * 0.05, 1e-9);
    }
    EXPECT_NE(repo->GetDataSource(ExperimentUID(kDataTimer)), nullptr);
    for (const char* score : {"PositionScore", "VelocityScore"})
    {
        // The attribute is named after its element with ID appended, as in PositionScoreID.
        const QString id =
            root.firstChildElement(score).attribute(QStringLiteral("%1ID").arg(QString(score)));
        ASSERT_NE(repo->GetDataSource(ExperimentUID(id)), nullptr) << score;
        EXPECT_EQ(repo->GetDataSource(ExperimentUID(id))->GetDataSourceType(),
                  ZData::DataSourceType::Calculation);
    }
}

TEST_F(ActivityTemplateSubsystemTest, ExperimentControlRecordsContinuouslyAfterACountDownOfThreeForTen)
{
    OpenHardwareAndRepository();
    // Kept in the member so that TearDown shuts it down even when an assertion ends the test
    // early.
    control = ExperimentControlTest::RecordingExperimentControl::Install();
    control->Startup();
    QDomElement element = root.firstChildElement("ExperimentControl");
    control->Reset();
    control->Open(element);
    ExperimentControls::IExperimentSettings* settings = control->GetCurrentSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetRecordingMode(), ZData::RecordingMode::Continuous);
    EXPECT_EQ(settings->GetTargetSensor(), ExperimentUID(kMotionSensor));
    Conditions::ICondition* start = settings->GetStartCondition();
    Conditions::ICondition* stop = settings->GetStopCondition();
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);
    // The start condition carries the count-down of 3 and the stop condition the 10 s of
    // recording.
    EXPECT_EQ(start->GetValueThreshold().GetValue(), 3.0);
    EXPECT_EQ(start->GetValueOffset().GetValue(), 3.0);
    EXPECT_EQ(stop->GetValueThreshold().GetValue(), 10.0);
    EXPECT_EQ(start->GetDataSource(), ExperimentUID(kDataTimer));
    // Four entries, as many as the motion devices the hardware test lists.
    EXPECT_EQ(settings->GetSensorSettings().mSettings.size(), 4);
}
