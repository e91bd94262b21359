/*
 * Builds a whole recording setup for widget tests. SetUp goes from the naming and locale globals
 * through the base fixture and the experiment control to the fake device, whose polling yields the
 * interface and the position measurement, and shows the view last. A test then records a run with
 * RecordRun, or feeds samples alone with FeedWalk, and changes the sensor's presence with Unplug
 * and PlugBack. TearDown removes the scene's items, then the bundles, then the control, before the
 * base fixture ends.
 */
#pragma once
#include "DigitalLoggerTestSupport.h"
#include "EventPump.h"
#include "ExperimentControlTestSupport.h"
#include "FakeVantixDevice.h"
#include "MenuOpening.h"
#include "IDataBundle.h"
#include "RecordingRoadSupport.h"
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "VantixDriver.h"
#include "VantixInterface.h"
#include "ZLocaleSettings.h"
#include "ZNumberFormatter.h"
#include "ZSensorMeasurement.h"
#include "ZViewSceneTransformer.h"
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <QTest>
#include <memory>

// The motion sensor of the record road on the simulated data logger, the real hardware manager,
// repository and experiment control, and a shown view of a scene for the widgets under test.
class GuiRecordingFixture : public KavriSensorTest::RepositoryRunFixture<KavriSensorTest::SensorFixture>
{
protected:
    static constexpr int kLoggerProduct = 3;
    static constexpr int kMotionSensor = 1130;

    void SetUp() override
    {
        // The present factory is freed before the test's own takes its place, and TearDown frees
        // that one in turn, so the next test does not inherit it.
        Namespaces::ZNamespaceFactory::FreeInstance();
        Namespaces::ZNamespaceFactory::sInstance = new RecordingRoad::RoadNameFactory();
        Namespaces::ZNumberedObjectID::Reset();
        ZLocaleSettings::sLocaleSettingsInstance.Initialize(QStringLiteral("enu"), false);
        ZNumberFormatter::UpdateCurrentLocaleSettings();
        RepositoryRunFixture::SetUp();
        ExperimentControlTest::UseThreadlessDigitalSensorDrivers();
        UseShippedCatalogue();
        control = RecordingRoad::RoadExperimentControl::Install();
        control->Startup();
        settings = control->CreateSettings(1, false);
        ASSERT_EQ(control->SetCurrentSettings(1), ExperimentControls::Error::Ok);
        settings->SetRecordingMode(ZData::RecordingMode::Continuous);
        settings->SetCommonSamplingRate(SamplingRate(RecordingRoad::kRoadPeriod, ZData::UnitType::Seconds));

        device = std::make_unique<KavriTest::FakeVantixDevice>(bus, kLoggerProduct, 2);
        device->SetSensorPresent(0, true);
        device->SetSensorPresent(1, false);
        // Only the first two bytes are handed over; 1130 is 4 * 256 + 106 and so fits in two.
        device->SetDataSheet(0, RecordingRoad::RoadInt32(kMotionSensor).left(2));
        Rescan();
        iface = ExperimentControlTest::FindDigitalSensorInterface(*hardware);
        ASSERT_NE(iface, nullptr);
        iface->PollForConnections();
        KavriSensor* motion = iface->GetChannels()[0]->GetKavriSensor();
        ASSERT_NE(motion, nullptr);
        position =
            dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(motion->FindMeasurement(1)->GetEUID()));
        ASSERT_NE(position, nullptr);

        // Scene and view have the same size, without a frame and aligned top left, so a scene
        // point such as (50, 50) lies at the same viewport point.
        scene.setSceneRect(0, 0, 800, 600);
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(800, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, KavriTest::Scaled(5000)));
        transformer = std::make_unique<ZViewSceneTransformer>(&view);
    }
    void TearDown() override
    {
        // The scene's items go first, while the bundles they are bound to still exist. GoogleTest
        // also comes here after an assertion has ended SetUp early, when the transformer may still
        // be empty.
        transformer.reset();
        scene.clear();
        ExperimentControlTest::ReleaseTestBundles(*repo, bundles);
        bundles.clear();
        if (control != nullptr)
            control->Shutdown();
        VantixInterface::SetDriverFactory(nullptr);
        RepositoryRunFixture::TearDown();
        Namespaces::ZNumberedObjectID::Reset();
        Namespaces::ZNamespaceFactory::FreeInstance();
    }

    // A bundle of the test, released before the store stops.
    ZData::IDataBundle* NewBundle2D()
    {
        ZData::IDataBundle* bundle = repo->CreateDataBundle2D(&owner);
        bundles.push_back(bundle);
        return bundle;
    }

    // Records `count` walk samples into a new run and returns to Idle.
    void RecordRun(int count)
    {
        Namespaces::ZNumberedObjectID run;
        // A failed assertion returns from this helper only; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(control->StartRecording(run));
        FeedWalk(0, count);
        control->StopActivity();
    }

    void FeedWalk(int first, int count)
    {
        // Samples are numbered from first, so FeedWalk(5, 3) sends 5, 6 and 7. They follow a head
        // of four bytes that ends with their length in bytes, low byte first: 300 bytes give 0x2C
        // and 0x01. Two length bytes reach up to 65535, which limits count.
        QByteArray data;
        for (int i = first; i < first + count; ++i)
            data += RecordingRoad::RoadInt32(RecordingRoad::RoadEchoAt(i));
        QByteArray stream;
        stream.append(char(0xC3))
            .append(char(0))
            .append(char(data.size() & 0xFF))
            .append(char(data.size() >> 8));
        stream += data;
        iface->GetVantixDriver()->QueueMultichannelData(
            reinterpret_cast<const unsigned char*>(stream.constData()), stream.size());
        hardware->PollForData();
        QCoreApplication::processEvents();
    }

    void Unplug()
    {
        device->SetSensorPresent(0, false);
        iface->PollForConnections();
    }
    void PlugBack()
    {
        device->SetSensorPresent(0, true);
        iface->PollForConnections();
    }

    std::unique_ptr<KavriTest::FakeVantixDevice> device;
    VantixInterface* iface = nullptr;
    ZSensorMeasurement* position = nullptr;
    RecordingRoad::RoadExperimentControl* control = nullptr;
    ExperimentControls::IExperimentSettings* settings = nullptr;
    ExperimentControlTest::TestBundleOwner owner;
    // TearDown releases what is listed here, so a test that releases a bundle itself must take it
    // off the list.
    std::vector<ZData::IDataBundle*> bundles;
    // In this order of members the transformer is destroyed before the view it points to, and the
    // view before its scene.
    QGraphicsScene scene;
    QGraphicsView view;
    std::unique_ptr<ZViewSceneTransformer> transformer;
};
