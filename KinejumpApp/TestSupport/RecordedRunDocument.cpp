/*
 * Plays one challenge against a simulated logger and saves the activity. Construction routes the
 * USB layer to the simulated bus and destruction takes that back. In between, Save waits for the
 * sensor, adds a player, triggers recording and feeds samples until the experiment control is
 * idle. A step found to fail leaves its reason in mProblem and ends Save with false.
 */
#include "RecordedRunDocument.h"

#include "DeviceTestIDs.h"
#include "EventPump.h"
#include "IExperimentControl.h"
#include "KJController.h"
#include "KinejumpApp.h"
#include "MainWindow.h"
#include "RecordingRoadSupport.h"
#include "UsbBackendFactory.h"
#include "UsbDeviceIDs.h"

#include <QAction>

namespace KJTest
{
namespace
{
constexpr int kConnectMs = 10000;
// A challenge lasts ten seconds at 20 samples a second: far fewer blocks of 20 samples end it.
constexpr int kMostBlocks = 60;
constexpr int kSamplesPerBlock = 20;
// A block holds one second of samples but gets only about this long to be handled, so a challenge
// runs much faster than in real time.
constexpr int kBlockMs = 20;
} // namespace

RecordedRunDocument::RecordedRunDocument()
{
    UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
    // The factory calls back into this object, so it must stay alive until the destructor installs
    // null.
    UsbBackendFactory::Install([this] { return mBus.CreateBackend(); });
}

RecordedRunDocument::~RecordedRunDocument()
{
    // The logger was built on the bus, so it goes while the bus and the factory are still in
    // place.
    mLogger.reset();
    UsbBackendFactory::Install(nullptr);
    UsbDeviceIDs::SetMakerVendorID(-1);
}

bool RecordedRunDocument::Save(MainWindow& window, const QString& path)
{
    KJController* controller = window.GetController();
    KinejumpApp* app = KinejumpApp::Instance();
    if (controller == nullptr || app == nullptr)
    {
        mProblem = QStringLiteral("the program does not run");
        return false;
    }
    if (mLogger == nullptr)
    {
        mLogger = std::make_unique<KavriTest::FakeVantixDevice>(mBus, RecordingRoad::kRoadLoggerProduct, 2);
        mLogger->SetSensorPresent(0, true);
        mLogger->SetSensorPresent(1, false);
        mLogger->SetDataSheet(0, RecordingRoad::RoadInt32(KJController::MotionDetector).left(2));
    }
    if (!KavriTest::PumpUntil([&] { return controller->IsSensorConnected(); }, kConnectMs))
    {
        mProblem = QStringLiteral("the motion detector was not found");
        return false;
    }
    controller->AddUser(QStringLiteral("Ann"));
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    controller->GetAction(KJController::RecordAction)->trigger();
    int echo = 0;
    for (int block = 0; block < kMostBlocks && control->GetState() != ExperimentControls::State::Idle;
         ++block)
    {
        // The first argument counts the samples sent so far, so blocks start at 0, 20, 40 and each
        // carries on where the last one ended.
        mLogger->PushStream(RecordingRoad::RoadWalkBlock(echo, kSamplesPerBlock));
        echo += kSamplesPerBlock;
        KavriTest::PumpFor(kBlockMs);
    }
    if (control->GetState() != ExperimentControls::State::Idle)
    {
        mProblem = QStringLiteral("the challenge did not end");
        return false;
    }
    if (!app->SaveExperiment(path))
    {
        mProblem = QStringLiteral("the activity was not saved at %1").arg(path);
        return false;
    }
    return true;
}
} // namespace KJTest
