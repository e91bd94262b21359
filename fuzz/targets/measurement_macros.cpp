// Builds a sensor's macros from the Measurement elements of the input (a catalogue entry, which may come
// from a device's own data sheet), wires and orders them, and runs them over the input's bytes as raw
// records and over a digital event.
#include "DigitalEventRecord.h"
#include "FuzzTarget.h"
#include "KavriMacroManager.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriSensor.h"
#include <climits>
#include <cstddef>
#include <cstdint>

namespace
{
// Bounds the work per input.
constexpr int kMaxMeasurements = 64;
constexpr int kMaxBytes = 1 << 16;

void QuietMacroMessages(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size > kMaxBytes)
        return 0;
    const QtMessageHandler previous = qInstallMessageHandler(QuietMacroMessages);
    QDomDocument doc;
    const QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (!root.isNull())
    {
        KavriSensor sensor(nullptr, root.attribute(QStringLiteral("ID")).toInt());
        KavriMeasurementVector measurements;
        int count = 0;
        for (QDomElement m = root.firstChildElement(QStringLiteral("Measurement"));
             !m.isNull() && count < kMaxMeasurements;
             m = m.nextSiblingElement(QStringLiteral("Measurement")), ++count)
        {
            KavriMeasurement* measurement = sensor.AddMeasurement(m.attribute(QStringLiteral("ID")).toInt());
            measurement->SetMacro(KavriMeasurementMacro::BuildMacroFromDatasheet(m, measurement));
            measurement->GetMacro()->SetDataQueueSize(count % 3 == 0 ? 0 : 4, count % 2 == 0);
            measurement->GetMacro()->SetSmoothing(count % 4);
            measurements.push_back(measurement);
        }
        KavriMacroManager manager;
        manager.BuildMacroList(measurements);
        manager.Reset();
        manager.ComputeMacros(data, static_cast<int>(size), 0.1, 0.0, false);
        manager.ComputeMacros(data, static_cast<int>(size), 0.1, 1.0, true);
        DigitalEventRecord event;
        event.kind = DigitalEventRecord::Blocked;
        manager.ComputeMacros(event);
        manager.Finalize();
        KavriMeasurementVector affected;
        manager.GetAffectedMacrosFromValidityBits(static_cast<int>(size), affected);
        manager.ZeroMacros();
        for (KavriMeasurement* measurement : measurements)
        {
            double scale = 0, offset = 0;
            measurement->GetMacro()->GetRootMeasurement(&scale, &offset);
            measurement->GetMacro()->HasRegularTimeInterval();
        }
    }
    qInstallMessageHandler(previous);
    return 0;
}
