/*
 * Runs sensors built from a catalogue on a simulated interface and records what their measurements
 * emit. SensorFixture loads a catalogue into the shared DatasheetManager, and Build looks a sensor
 * up there, so a catalogue must be in use before Build or Plug is called. Plug puts the sensor on
 * a FeedingInterface; a test then queues raw bytes in pending, and each poll passes one block to
 * the first channel's sensor. A StreamRecorder attached to a measurement gathers the resulting
 * points and counts blocks and bursts.
 */
#pragma once
#include "HardwareTestSupport.h"
#include "KavriSensor.h"
#include "SourcePath.h"
#include <QFile>
#include <memory>
#include <vector>

namespace KavriSensorTest
{
// Catalogue entries of sensors whose raw records the tests write themselves.
inline const char* const kSensorCatalogue = R"(<Datasheets><Sensors>
  <Sensor ID="5001" Tag="Pair" Name="Pair" DefaultRate="10Hz" MaxRate="100Hz">
    <Measurement ID="1" Name="Short" Type="RawDigital" DataSize="2" Visible="1"/>
    <Measurement ID="2" Name="Long" Type="RawDigital" DataSize="4" Visible="1"/>
  </Sensor>
  <Sensor ID="5002" Tag="Late" Name="Late" DefaultRate="10Hz" FirstSampleAtT1="1">
    <Measurement ID="1" Name="Short" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="5003" Tag="Echo" Name="Echo" Interferes="1" DefaultRate="10Hz">
    <Measurement ID="1" Name="Short" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="236" Tag="Stored" Name="Stored" DefaultRate="10Hz">
    <Measurement ID="1" Name="Short" Type="RawDigital" DataSize="2" Visible="1"/>
    <Measurement ID="9" Name="Factor" Type="Constant" Value="2.5" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)";

// Collects every block a measurement hands on, and the burst events it raises.
class StreamRecorder : public ZEventHandlerHost
{
public:
    // Subscribes to the measurement's stream provider, so it sees what is raised after
    // construction and nothing from before.
    explicit StreamRecorder(Vorlan::IMeasurement* m)
    {
        Vorlan::IDataStreamProvider* p = m->GetDataStreamProvider();
        p->NewData.AddDelegate(MakeDelegate(this, &StreamRecorder::OnNewData));
        p->BurstStarted.AddDelegate(MakeDelegate(this, &StreamRecorder::OnBurstStarted));
        p->BurstDone.AddDelegate(MakeDelegate(this, &StreamRecorder::OnBurstDone));
    }
    void OnNewData(Vorlan::IDataStreamProvider&, Vorlan::ZNewDataEventArgs& args)
    {
        ++blocks;
        // Points from successive blocks are run together in arrival order; the blocks counter is
        // the only trace of how many deliveries there were.
        for (int i = 0; i < args.GetCount(); ++i)
            points.push_back(args.GetPoints()[i]);
    }
    void OnBurstStarted(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs&) { ++burstsStarted; }
    void OnBurstDone(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs&) { ++burstsDone; }

    // Has the same length and order as Values(), so index i in both describes the same point.
    std::vector<double> Times() const
    {
        std::vector<double> out;
        for (const auto& p : points)
            out.push_back(p.x);
        return out;
    }
    std::vector<double> Values() const
    {
        std::vector<double> out;
        for (const auto& p : points)
            out.push_back(p.y);
        return out;
    }

    std::vector<ZPointEx<double>> points;
    int blocks = 0;
    int burstsStarted = 0;
    int burstsDone = 0;
};

// An interface that hands its sensors the records a test queues, as a device's data poll does.
class FeedingInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    FeedingInterface(IInterfaceHardware* hardware) : ScriptedInterface(hardware, 5, &mUsb) {}
    bool PreStartSampling() override
    {
        // Sensors are started before the base class runs its own pre-start step; a channel without
        // a sensor is skipped.
        for (KavriInterfaceChannel* channel : GetChannels())
            if (KavriSensor* sensor = channel->GetKavriSensor())
                sensor->StartSampling();
        return ScriptedInterface::PreStartSampling();
    }
    void PollForData() override
    {
        ScriptedInterface::PollForData();
        // With no channel yet, the queue is left untouched, so the blocks wait for a later poll.
        if (pending.isEmpty() || GetChannels().empty())
            return;
        // One block per poll, oldest first, so two queued blocks need two polls. The local copy
        // keeps the bytes alive for the whole ProcessData call.
        QByteArray block = pending.takeFirst();
        // The first channel must hold a sensor whenever a block is pending, as the pointer is used
        // without a check; sensors on other channels are not fed.
        GetChannels()[0]->GetKavriSensor()->ProcessData(reinterpret_cast<unsigned char*>(block.data()),
                                                        block.size(), false);
    }

    QList<QByteArray> pending;

private:
    KavriHardwareTest::FramedUsbDriver mUsb{0};
};

// Little-endian 16-bit records.
inline QByteArray Records16(const std::vector<int>& values)
{
    QByteArray out;
    for (int v : values)
    {
        // Low byte first: 300 (0x012C) gives 2C 01 and -2 gives FE FF. Bits above the sixteenth
        // are dropped, so 65536 comes out as 00 00.
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>((v >> 8) & 0xFF));
    }
    return out;
}

// The manager running with a catalogue; sensors are built from its entries and owned by the test.
class SensorFixture : public KavriHardwareTest::HardwareFixture
{
protected:
    void UseCatalogue(const QByteArray& text)
    {
        QDomDocument doc;
        // A failed ASSERT leaves this helper only, not the test that called it, so the manager
        // keeps its earlier document and the test goes on.
        ASSERT_TRUE(doc.setContent(text));
        DatasheetManager::instance()->SetDocument(doc);
        // Comes after SetDocument so that the summary is made from the new catalogue.
        DatasheetManager::instance()->SummarizeSensors();
    }
    void UseTestCatalogue() { UseCatalogue(QByteArray(kSensorCatalogue)); }
    void UseShippedCatalogue()
    {
        QFile file(KavriTest::SourcePath("Resources/Sensors/datasheets.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        UseCatalogue(file.readAll());
    }

    std::unique_ptr<KavriSensor> Build(int sensorID)
    {
        QDomElement element;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. For an unknown ID the failure is recorded and building continues with whatever
        // element holds.
        EXPECT_TRUE(DatasheetManager::instance()->GetDatasheet(sensorID, element));
        auto sensor = std::make_unique<KavriSensor>(hardware);
        sensor->BuildFromDatasheet(element);
        return sensor;
    }

    // A catalogue sensor on a feeding interface of the manager, which owns both.
    KavriSensor* Plug(FeedingInterface*& iface, int sensorID)
    {
        iface = new FeedingInterface(hardware);
        // The unique_ptr gives up the sensor here, so the test must not delete the returned
        // pointer.
        KavriSensor* sensor = Build(sensorID).release();
        iface->AddSensorOnNewChannel(sensor);
        hardware->AddInterface(iface);
        return sensor;
    }
};
} // namespace KavriSensorTest
