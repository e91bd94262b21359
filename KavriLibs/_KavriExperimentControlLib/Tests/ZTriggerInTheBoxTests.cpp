/*
 * Drives the hardware side of a trigger and checks what arrives in the hardware manager's trigger
 * state, in the commands sent to the sensor and in the display bundles. The fixture puts a
 * simulated trigger-capable sensor on port 0. Each test makes a manager that holds the settings
 * and then builds the box object from it, which applies them at once. Later setters on the box
 * reach the hardware or the bundles, but do not always change what the box itself reports, and
 * several tests pin down that difference.
 */
#include "ExperimentControlTestSupport.h"
#include "FakeVantixDevice.h"
#include "IBundleDetail.h"
#include "DigitalLoggerTestSupport.h"
#include "KavriTriggerState.h"
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "ZExperimentSettings.h"
#include "ZTriggerInTheBox.h"
#include "ZTriggerManager.h"
#include "ZUnitManager.h"
#include <QDomDocument>
#include <QFile>
#include <gtest/gtest.h>
#include <cmath>

using namespace ExperimentControls;
using ExperimentControlTest::RecordingExperimentControl;

namespace
{
constexpr int kBoxLoggerProduct = 3;
constexpr int kBoxTriggerSensor = 5020;

// A trigger-capable sensor whose position in metres is a hundredth of its raw count.
const char* const kBoxTriggerSensorSheet = R"(
<Sensor ID="5020" Tag="TrigPos" DefaultRate="10Hz" MaxRate="10000Hz" MinRate="10s" SupportsTrigger="1">
  <Measurement ID="0" NameTag="Raw" UnitType="counts" Type="RawDigital" DataSize="4" Internal="1"/>
  <Measurement ID="1" NameTag="Position" SymbolTag="x" MeasType="Position" UnitType="m" UnitGroup="Distance"
    Type="LinearConv" Inputs="0" Params="0.01,0" Visible="1" Minimum="-10" Maximum="10" Precision="3"/>
</Sensor>)";

// Packs the values as 16-bit words, low byte first: 150 becomes the bytes 96 00 in hex, and the
// sensor number 5020 becomes 9C 13.
QByteArray BoxWords(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return bytes;
}

Conditions::ConditionBuffers BoxLengths(double pre, double post, ZData::UnitType::Enum unit)
{
    return Conditions::ConditionBuffers{ZDuration(pre, unit), ZDuration(post, unit)};
}

// Experiment control on the real hardware manager with the data logger and a trigger-capable sensor on
// port 0 (the digital-sensor simulator on the fake bus) and the real repository; a trigger manager whose
// switching source is the sensor's position.
class TriggerInTheBoxTest : public KavriSensorTest::RepositoryRunFixture<KavriSensorTest::SensorFixture>
{
protected:
    // The test drivers and the catalogue are in place before Rescan, since the sensor is
    // identified by the number in its data sheet. The settings set is made current before the
    // sensor is connected. Port 1 stays empty, so just one sensor can take part.
    void SetUp() override
    {
        RepositoryRunFixture::SetUp();
        ExperimentControlTest::UseThreadlessDigitalSensorDrivers();
        UseCatalogueWithTriggerSensor();
        control = RecordingExperimentControl::Install();
        control->Startup();
        control->CreateSettings(1, false);
        ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);

        device = std::make_unique<KavriTest::FakeVantixDevice>(bus, kBoxLoggerProduct, 2);
        device->SetSensorPresent(0, true);
        device->SetSensorPresent(1, false);
        device->SetDataSheet(0, BoxWords({kBoxTriggerSensor}));
        Rescan();
        iface = ExperimentControlTest::FindDigitalSensorInterface(*hardware);
        ASSERT_NE(iface, nullptr);
        iface->PollForConnections();
        sensor = iface->GetChannels()[0]->GetKavriSensor();
        ASSERT_NE(sensor, nullptr);
        position = sensor->FindMeasurement(1);
        ASSERT_NE(position, nullptr);

        switching = NewBundle();
        gated = NewBundle();
    }
    void TearDown() override
    {
        // The box was built from a raw pointer to the manager, so it goes first. The bundles are
        // given back while the repository still exists, and the driver factory is cleared so that
        // later tests do not inherit the simulated drivers.
        box.reset();
        manager.reset();
        ExperimentControlTest::ReleaseTestBundles(*repo, bundles);
        if (control != nullptr)
            control->Shutdown();
        VantixInterface::SetDriverFactory(nullptr);
        RepositoryRunFixture::TearDown();
        ZUnitManager::Reset();
    }

    // Built after any state change: entering a state would give it an implementation of its own.
    void MakeManager()
    {
        manager = std::make_unique<ZTriggerManager>(TriggerBehavior::Scope);
        // Naming ZCondition:: calls the base class setters directly, past any override in
        // ZTriggerManager, so the box finds these values already stored when it is built. The
        // level is 1.5 m, with 0.1 s before and 0.2 s after the trigger.
        EXPECT_EQ(manager->ZCondition::SetSwitchingDataSource(switching, 1), Error::Ok);
        EXPECT_EQ(manager->ZCondition::AddGatedDataSource(gated), Error::Ok);
        manager->ZCondition::SetBehavior(ZData::TriggerMode::PositiveEdge);
        manager->ZCondition::SetValueThreshold(ZPhysicalQuantity(1.5, ZData::UnitType::Meters));
        manager->ZCondition::SetDataLength(BoxLengths(0.1, 0.2, ZData::UnitType::Seconds));
    }

    // Adds the test sensor to the shipped data sheets in memory and loads both sensors and units
    // from the result. The element has to go through importNode because a QDom node belongs to the
    // document that created it.
    void UseCatalogueWithTriggerSensor()
    {
        QFile file(KavriTest::SourcePath("Resources/Sensors/datasheets.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(file.readAll()));
        QDomDocument extra;
        ASSERT_TRUE(extra.setContent(QByteArray(kBoxTriggerSensorSheet)));
        QDomElement sensors = doc.documentElement().firstChildElement(QStringLiteral("Sensors"));
        ASSERT_FALSE(sensors.isNull());
        sensors.appendChild(doc.importNode(extra.documentElement(), true));
        UseCatalogue(doc.toByteArray());
        ZUnitManager::Reset();
        ZUnitManager::Initialize(doc.documentElement());
    }

    // A graph whose y input shows the position.
    ZData::IDataBundle* NewBundle()
    {
        ZData::IDataBundle* bundle = repo->CreateDataBundle2D(&owner);
        EXPECT_EQ(bundle->ConnectInputToData(1, repo->GetDataToken(position->GetEUID(), ZData::NullSetID)),
                  0u);
        // Recorded for TearDown, so that a bundle made in the middle of a test is released as
        // well.
        bundles.push_back(bundle);
        return bundle;
    }

    // The trigger blocks the sensor on port 0 was sent, in order.
    std::vector<QByteArray> TriggerBlocks() const
    {
        std::vector<QByteArray> out;
        for (const auto& command : device->Commands())
            if (command.request == VantixDriver::kSensorCommandRequest &&
                command.value == VantixInterface::kTriggerSetupCommand && command.index == 0)
                out.push_back(command.data);
        return out;
    }

    // Returns the live state of the hardware manager, so two reads in a test show the effect of
    // the call between them.
    KavriTriggerState& FrameMode() { return hardware->GetTriggerState(); }
    ZData::FrameMode::Enum BurstMode(ZData::IDataBundle* bundle) const
    {
        return repo->GetIBundleDetailInterface(bundle)->GetBurstMode();
    }

    std::unique_ptr<KavriTest::FakeVantixDevice> device;
    VantixInterface* iface = nullptr;
    KavriSensor* sensor = nullptr;
    KavriMeasurement* position = nullptr;
    RecordingExperimentControl* control = nullptr;
    ExperimentControlTest::TestBundleOwner owner;
    std::vector<ZData::IDataBundle*> bundles;
    ZData::IDataBundle* switching = nullptr;
    ZData::IDataBundle* gated = nullptr;
    std::unique_ptr<ZTriggerManager> manager;
    std::unique_ptr<ZTriggerInTheBox> box;
};
} // namespace

TEST_F(TriggerInTheBoxTest, InactiveItArmsImmediateActiveTheBehaviourAndDeletedNothing)
{
    MakeManager();
    box = std::make_unique<ZTriggerInTheBox>(manager.get());
    // The manager is inactive, so the hardware gets Immediate while the box still reports the
    // stored behaviour, PositiveEdge. The steps below keep the two apart: activity decides whether
    // the stored behaviour is armed.
    EXPECT_EQ(FrameMode().GetMode(), ZData::TriggerMode::Immediate);
    EXPECT_EQ(FrameMode().GetSource(), position);
    EXPECT_EQ(box->GetBehavior(), ZData::TriggerMode::PositiveEdge);
    EXPECT_TRUE(hardware->IsSampling()) << "the end of the update starts sampling even from idle";

    EXPECT_EQ(box->SetActive(true), Error::Ok);
    EXPECT_EQ(FrameMode().GetMode(), ZData::TriggerMode::PositiveEdge);
    EXPECT_EQ(box->SetBehavior(ZData::TriggerMode::IsBelow), Error::Ok);
    EXPECT_EQ(FrameMode().GetMode(), ZData::TriggerMode::IsBelow);
    EXPECT_EQ(box->SetActive(false), Error::Ok);
    EXPECT_EQ(FrameMode().GetMode(), ZData::TriggerMode::Immediate);
    EXPECT_EQ(box->SetBehavior(ZData::TriggerMode::NegativeEdge), Error::Ok);
    EXPECT_EQ(FrameMode().GetMode(), ZData::TriggerMode::Immediate) << "inactive whatever the behaviour";
    EXPECT_EQ(box->SetOneShot(true), Error::Ok);
    EXPECT_TRUE(FrameMode().IsOneShot());

    // Destroying the box must disarm the hardware, leaving mode None and no source; otherwise a
    // trigger would stay set with no object in charge of it.
    box.reset();
    EXPECT_EQ(FrameMode().GetMode(), ZData::TriggerMode::None);
    EXPECT_EQ(FrameMode().GetSource(), nullptr);
}

TEST_F(TriggerInTheBoxTest, WhileMonitoringTheSensorReceivesTheMatchingTriggerBlock)
{
    ASSERT_TRUE(control->StartMonitoring());
    MakeManager();
    manager->ZCondition::SetActive(true);
    manager->ZCondition::SetSamplingRate(SamplingRate(0.02, ZData::UnitType::Seconds));
    // Makes sure the sensor is not at 0.02 s already; otherwise the equality checked after
    // building the box would prove nothing.
    ASSERT_NE(sensor->GetSamplePeriod(true), 0.02);
    const size_t before = TriggerBlocks().size();

    box = std::make_unique<ZTriggerInTheBox>(manager.get());
    EXPECT_TRUE(hardware->IsSampling());
    EXPECT_DOUBLE_EQ(sensor->GetSamplePeriod(true), 0.02) << "the manager's rate reaches the sensor";
    const std::vector<QByteArray> blocks = TriggerBlocks();
    ASSERT_GT(blocks.size(), before);
    // 1.5 m is 150 counts; 0.1 s and 0.2 s at 0.02 s are 5 and 10 samples; raw input 0, enabled, rising.
    EXPECT_EQ(blocks.back(), BoxWords({150, 5, 10, 0xFFFF, 0x30}));

    // Going inactive sends a whole new block: the level of 150 counts and the lengths of 5 and 10
    // samples stay, and only the last word changes.
    box->SetActive(false);
    EXPECT_EQ(TriggerBlocks().back(), BoxWords({150, 5, 10, 0xFFFF, 0x90})) << "immediate";
    box.reset();
    EXPECT_EQ(FrameMode().GetMode(), ZData::TriggerMode::None);
}

TEST_F(TriggerInTheBoxTest, AManagerWithoutARateLeavesTheSensorPeriod)
{
    ASSERT_TRUE(control->StartMonitoring());
    // Taken after monitoring began, so that starting to monitor cannot be the cause of a
    // difference seen later.
    const double period = sensor->GetSamplePeriod(true);
    MakeManager();
    box = std::make_unique<ZTriggerInTheBox>(manager.get());
    EXPECT_EQ(sensor->GetSamplePeriod(true), period);
}

TEST_F(TriggerInTheBoxTest, TheLevelReachesTheHardwareInTheMeasurementsUnitAndLengthsInSeconds)
{
    MakeManager();
    box = std::make_unique<ZTriggerInTheBox>(manager.get());
    EXPECT_DOUBLE_EQ(FrameMode().GetLevel(), 1.5);
    // 150 cm is the same level, so the hardware, which works in the measurement's metres, stays at
    // 1.5, while the box reports back the number it was given.
    EXPECT_EQ(box->SetValueThreshold(ZPhysicalQuantity(150.0, ZData::UnitType::Centimeters)), Error::Ok);
    EXPECT_DOUBLE_EQ(FrameMode().GetLevel(), 1.5);
    EXPECT_DOUBLE_EQ(box->GetValueThreshold().GetValue(), 150.0);

    // 500 ms and 2000 ms reach the hardware as 0.5 s and 2 s. Unlike the threshold, the new
    // lengths are not what the box reports afterwards; it goes on giving the manager's 0.1 s and
    // 0.2 s.
    EXPECT_EQ(box->SetDataLength(BoxLengths(500.0, 2000.0, ZData::UnitType::Milliseconds)), Error::Ok);
    EXPECT_DOUBLE_EQ(FrameMode().GetPreTriggerSize(), 0.5);
    EXPECT_DOUBLE_EQ(FrameMode().GetPostTriggerSize(), 2.0);
    EXPECT_DOUBLE_EQ(box->GetDataLength().PreData.GetValue(), 0.1) << "the condition keeps its lengths";
    EXPECT_DOUBLE_EQ(box->GetDataLength().PostData.GetValue(), 0.2);
}

TEST_F(TriggerInTheBoxTest, TheFrameModeGoesToTheBundlesOnly)
{
    MakeManager();
    manager->ZCondition::SetFrameMode(ZData::FrameMode::CompleteFrame);
    // Both bundles start at Off, so the CompleteFrame found after the box is built must have come
    // from building it.
    switching->SetFrameMode(ZData::FrameMode::Off);
    gated->SetFrameMode(ZData::FrameMode::Off);
    box = std::make_unique<ZTriggerInTheBox>(manager.get());
    EXPECT_EQ(BurstMode(switching), ZData::FrameMode::CompleteFrame);
    EXPECT_EQ(BurstMode(gated), ZData::FrameMode::CompleteFrame);

    EXPECT_EQ(box->SetFrameMode(ZData::FrameMode::Off), Error::Ok);
    EXPECT_EQ(BurstMode(switching), ZData::FrameMode::Off);
    EXPECT_EQ(BurstMode(gated), ZData::FrameMode::Off);
    EXPECT_EQ(box->GetFrameMode(), ZData::FrameMode::CompleteFrame);

    EXPECT_EQ(box->AddGatedDataSource(nullptr), Error::Ignored);
    // Off went to the bundles but was not stored, so a bundle added later gets the stored
    // CompleteFrame and not the mode sent last.
    ZData::IDataBundle* more = NewBundle();
    EXPECT_EQ(box->AddGatedDataSource(more), Error::Ok);
    EXPECT_EQ(BurstMode(more), ZData::FrameMode::CompleteFrame);
}

TEST_F(TriggerInTheBoxTest, ARateGoesToTheParticipatingSensorsAndTheAskedRateIsKept)
{
    MakeManager();
    box = std::make_unique<ZTriggerInTheBox>(manager.get());
    IExperimentSettings* current = control->GetCurrentSettings();
    ASSERT_NE(current, nullptr);
    // An empty ID clears the active sensor, so the final check shows that the rate change itself
    // made the switching sensor active.
    current->SetActiveSensor(ExperimentUID(), false);
    ASSERT_EQ(current->GetActiveSensor(), nullptr);
    // The box must give back exactly 0.0333 s, while the sensor may settle on a period near it.
    // The sensor is therefore checked only for having left its default of 10 Hz, which is 0.1 s.
    const SamplingRate asked(0.0333, ZData::UnitType::Seconds);
    EXPECT_EQ(box->SetSamplingRate(asked), Error::Ok);
    EXPECT_EQ(box->GetSamplingRate().GetValue(), 0.0333);
    EXPECT_NE(sensor->GetSamplePeriod(false), 0.1) << "the sensor took a rate near the one asked";
    EXPECT_EQ(current->GetActiveSensor(), static_cast<Vorlan::ISensorInfo*>(sensor))
        << "the switching sensor";
}
