/*
 * Checks how the single hardware manager starts and stops: what Start registers, that repeated
 * calls to Start or Stop do no harm, and which events Stop raises while it removes measurements.
 * The fixture supplies a running manager, so tests begin from the started state. After Stop the
 * tests ask only the static functions or their own log, because the instance is gone.
 */
#include "HardwareTestSupport.h"
#include "IVorlan.h"

using namespace KavriHardwareTest;

namespace
{
class HardwareLifecycleTest : public HardwareFixture
{
};
} // namespace

TEST_F(HardwareLifecycleTest, StartRegistersTheManagerAndASecondStartKeepsIt)
{
    EXPECT_EQ(Vorlan::Hardware(), hardware);
    EXPECT_TRUE(Vorlan::IsVorlanSubsystemRunning());
    // Serves as a marker: if the second Start built a new manager, this interface would be missing
    // from the list.
    AddScripted(3);
    KavriHardware::Start(true);
    EXPECT_EQ(KavriHardware::Instance(), hardware);
    EXPECT_EQ(hardware->GetInterfaces().size(), 1);
    EXPECT_EQ(hardware->GetConnectionTimer()->GetInterval(), KavriHardware::kConnectionPollMs);
    EXPECT_EQ(hardware->GetDataTimer()->GetInterval(), KavriHardware::kDataPollMs);
}

TEST_F(HardwareLifecycleTest, StopUnregistersAndAStopWithoutInstanceDoesNothing)
{
    KavriHardware::Stop();
    EXPECT_EQ(KavriHardware::Instance(), nullptr);
    EXPECT_FALSE(Vorlan::IsVorlanSubsystemRunning());
    // The second call finds no instance and must return without touching one.
    KavriHardware::Stop();
    EXPECT_EQ(KavriHardware::Instance(), nullptr);
}

// The manager's end removes every sensor's measurements between one begin and one end of a removal
// batch, so that the data side recomputes what follows from them once rather than after each.
TEST_F(HardwareLifecycleTest, StopRemovesEveryMeasurementInsideOneRemovalBatch)
{
    ScriptedInterface* iface = AddScripted(3);
    // Two measurements on a plugged sensor and one on an unconnected sensor give the three
    // removals expected below, so both kinds must fall into the same batch.
    auto* plugged = new KavriSensor(hardware, 400);
    plugged->AddMeasurement(1);
    plugged->AddMeasurement(2);
    iface->AddSensorOnNewChannel(plugged);
    auto* unconnected = new KavriSensor(hardware, 401);
    unconnected->AddMeasurement(1);
    hardware->AddUnconnectedSensor(unconnected);

    struct Log : ZEventHandlerHost
    {
        void OnBegin(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { events << QStringLiteral("begin"); }
        void OnEnd(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) { events << QStringLiteral("end"); }
        void OnRemoved(Vorlan::IVorlan&, Vorlan::MeasurementRemovedEventArgs&)
        {
            events << QStringLiteral("removed");
        }
        QStringList events;
    } log;
    hardware->BeginRemovingMeasurements.AddDelegate(MakeDelegate(&log, &Log::OnBegin));
    hardware->EndRemovingMeasurements.AddDelegate(MakeDelegate(&log, &Log::OnEnd));
    hardware->MeasurementRemoved.AddDelegate(MakeDelegate(&log, &Log::OnRemoved));

    // The log is a local that outlives this call, so it can still be read after the manager has
    // ended.
    KavriHardware::Stop();
    EXPECT_EQ(log.events, (QStringList{"begin", "removed", "removed", "removed", "end"}));
}
