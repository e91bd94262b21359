#pragma once
#include "DigitalLoggerTestSupport.h"
#include "ExperimentControlTestSupport.h"
#include "FakeVantixDevice.h"
#include "KJActivityTemplate.h"
#include "KJController.h"
#include "LanguageFixture.h"
#include "RecordingRoadSupport.h"
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "VantixDriver.h"
#include "VantixInterface.h"
#include "ZLocaleSettings.h"
#include "ZNamespaceFactory.h"
#include "ZNumberFormatter.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace KJTest
{
// A game screen that notes what it is asked to do.
class NotedScreen : public IKJGameScreen
{
public:
    void BuildGameScene() override { calls << QStringLiteral("BuildGameScene"); }
    void ClearGameScene() override { calls << QStringLiteral("ClearGameScene"); }
    void ShowProfile(const KJProfile& profile, const ExperimentUID& scoreId,
                     const ExperimentUID& earlier) override
    {
        calls << QStringLiteral("ShowProfile %1 %2 %3")
                     .arg(profile.UedId.ToString(), scoreId.ToString(), earlier.ToString());
    }
    QStringList calls;
};

// The built-in activity loaded into the real hardware manager, repository and experiment control, the
// simulated data logger on the USB bus, and a controller over them in English.
class ControllerFixture : public KavriSensorTest::RepositoryRunFixture<KavriSensorTest::SensorFixture>
{
protected:
    static constexpr int kLoggerProduct = 3;
    static constexpr const char* kMotionSensor = "{0bc1e843-7a8c-40dd-9144-04e7b61d0c22}";
    static constexpr const char* kMotionPosition = "{57c05ca9-802b-4d39-9323-8b9946387ac0}";

    void SetUp() override
    {
        strings.SetUp();
        strings.UseLanguage(QStringLiteral("enu"));
        ASSERT_TRUE(settingsFolder.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
        Namespaces::ZNamespaceFactory::FreeInstance();
        Namespaces::ZNamespaceFactory::sInstance = new RecordingRoad::RoadNameFactory();
        Namespaces::ZNumberedObjectID::Reset();
        ZNumberFormatter::UpdateCurrentLocaleSettings();
        RepositoryRunFixture::SetUp();
        ExperimentControlTest::UseThreadlessDigitalSensorDrivers();
        UseShippedCatalogue();
        control = RecordingRoad::RoadExperimentControl::Install();
        control->Startup();

        ASSERT_TRUE(KJActivityTemplate::Unpack(staging.path()));
        QFile file(QDir(staging.path()).filePath(QStringLiteral("main.xml")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(activity.setContent(file.readAll()));
        QDomElement root = activity.documentElement();
        QDomElement hardwareElement = root.firstChildElement(QStringLiteral("Hardware"));
        ASSERT_TRUE(hardware->Open(hardwareElement));
        QDomElement repositoryElement = root.firstChildElement(QStringLiteral("DataRepository"));
        repo->SetCalculationPacing(calculationPacing);
        repo->Open(repositoryElement);
        QDomElement controlElement = root.firstChildElement(QStringLiteral("ExperimentControl"));
        control->Reset();
        control->Open(controlElement);
        OpenMoreOfTheActivity(root);

        controller = std::make_unique<KJController>(Screen());
        // The motion sensor's set is the first one: its first position challenge is current.
        controller->StartNewActivity();
    }
    // What a fixture adds of the activity before the controller is built.
    virtual void OpenMoreOfTheActivity(QDomElement&) {}
    virtual IKJGameScreen* Screen() { return &screen; }

    void TearDown() override
    {
        controller.reset();
        if (control != nullptr)
            control->Shutdown();
        VantixInterface::SetDriverFactory(nullptr);
        RepositoryRunFixture::TearDown();
        Namespaces::ZNumberedObjectID::Reset();
        Namespaces::ZNamespaceFactory::FreeInstance();
        strings.TearDown();
    }

    // The data logger with a motion sensor on its first digital input (and one more on its second).
    void PlugMotionSensor(bool second = false)
    {
        if (!device)
        {
            device = std::make_unique<KavriTest::FakeVantixDevice>(bus, kLoggerProduct, 2);
            device->SetSensorPresent(1, false);
        }
        const int channel = second ? 1 : 0;
        device->SetSensorPresent(channel, true);
        device->SetDataSheet(channel, RecordingRoad::RoadInt32(KJController::MotionDetector).left(2));
        Rescan();
        iface = ExperimentControlTest::FindDigitalSensorInterface(*hardware);
        ASSERT_NE(iface, nullptr);
        iface->PollForConnections();
    }
    // The data logger's cable pulled out: the sensor goes with its interface.
    void UnplugMotionSensor()
    {
        bus.Pull(device->Usb());
        Rescan();
    }

    // How the threads of the activity's calculations wait.
    ZCalculationPacing calculationPacing;
    LanguageTexts strings;
    QTemporaryDir settingsFolder;
    QDomDocument activity;
    NotedScreen screen;
    std::unique_ptr<KavriTest::FakeVantixDevice> device;
    VantixInterface* iface = nullptr;
    RecordingRoad::RoadExperimentControl* control = nullptr;
    std::unique_ptr<KJController> controller;
};
} // namespace KJTest
