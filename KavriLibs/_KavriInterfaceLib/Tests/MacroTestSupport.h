/*
 * Builds measurements with their macros from Measurement elements, written inline as attribute
 * pairs or read from the shipped catalogue, and records the points they emit. Both builders follow
 * the same order: the sensor adds the measurement under its ID, then BuildMacroFromDatasheet makes
 * a macro for that measurement from the element, and SetMacro attaches it. A BlockRecorder
 * subscribed to a measurement's NewData then keeps a copy of what arrives, block by block.
 */
#pragma once
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriSensor.h"
#include "SourcePath.h"
#include "ZEvent.h"
#include "ZEventHandlerHost.h"
#include <QDomDocument>
#include <QFile>
#include <memory>
#include <vector>

namespace KavriMacroTest
{
// Every point a measurement hands on, one entry per block.
class BlockRecorder : public ZEventHandlerHost
{
public:
    // The measurement must outlive the recorder, because the destructor goes back to it to
    // unsubscribe.
    explicit BlockRecorder(KavriMeasurement* measurement) : mMeasurement(measurement)
    {
        measurement->NewData.AddDelegate(MakeDelegate(this, &BlockRecorder::OnNewData));
    }
    ~BlockRecorder() { mMeasurement->NewData.RemoveDelegate(MakeDelegate(this, &BlockRecorder::OnNewData)); }
    // Copying is off because the delegate is bound to this object's address; a copy would never be
    // subscribed, yet its destructor would still unsubscribe.
    BlockRecorder(const BlockRecorder&) = delete;
    BlockRecorder& operator=(const BlockRecorder&) = delete;

    // Block boundaries are kept so a test can check how points were grouped; All() joins them in
    // arrival order when grouping does not matter.
    std::vector<std::vector<ZPointEx<double>>> blocks;

    std::vector<ZPointEx<double>> All() const
    {
        std::vector<ZPointEx<double>> all;
        for (const auto& block : blocks)
            all.insert(all.end(), block.begin(), block.end());
        return all;
    }

private:
    void OnNewData(Vorlan::IDataStreamProvider&, Vorlan::ZNewDataEventArgs& args)
    {
        // Copies the half-open range of GetCount() points, so a block with a count of zero still
        // adds an empty entry.
        blocks.emplace_back(args.GetPoints(), args.GetPoints() + args.GetCount());
    }

    KavriMeasurement* mMeasurement;
};

// A Measurement element built from attribute pairs.
inline QDomElement MeasurementElement(QDomDocument& doc,
                                      std::initializer_list<std::pair<const char*, const char*>> attrs)
{
    QDomElement e = doc.createElement(QStringLiteral("Measurement"));
    for (const auto& a : attrs)
        e.setAttribute(QString::fromLatin1(a.first), QString::fromLatin1(a.second));
    return e;
}

// A sensor whose measurements are built from catalogue-style elements.
class MacroSensor
{
public:
    explicit MacroSensor(int sensorID = 9000) : sensor(nullptr, sensorID) {}

    KavriMeasurement* Add(int id, std::initializer_list<std::pair<const char*, const char*>> attrs)
    {
        KavriMeasurement* m = sensor.AddMeasurement(id);
        m->SetMacro(KavriMeasurementMacro::BuildMacroFromDatasheet(MeasurementElement(doc, attrs), m));
        // Has to follow SetMacro, since it goes through the macro just attached.
        m->GetMacro()->SetDataQueueSize(0, true);
        added.push_back(m);
        return m;
    }
    // Every measurement added, internal ones included.
    KavriMeasurementVector Measurements() const { return added; }

    QDomDocument doc;
    KavriSensor sensor;
    KavriMeasurementVector added;
};

// The shipped catalogue; false when it cannot be read.
inline bool LoadShippedCatalogue(QDomDocument& catalogue)
{
    QFile file(KavriTest::SourcePath(QStringLiteral("Resources/Sensors/datasheets.xml")));
    // The && stops at a failed open, so parsing is tried only on an open file; malformed XML also
    // gives false.
    return file.open(QIODevice::ReadOnly) && catalogue.setContent(&file);
}

// The measurements of a catalogue Sensor element added to sensor, each with the macro the factory builds.
inline KavriMeasurementVector AddCatalogueMeasurements(KavriSensor& sensor, const QDomElement& element)
{
    KavriMeasurementVector measurements;
    for (QDomElement m = element.firstChildElement(QStringLiteral("Measurement")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("Measurement")))
    {
        // A missing or non-numeric ID becomes 0 here, because toInt() returns 0 on failure.
        KavriMeasurement* measurement = sensor.AddMeasurement(m.attribute(QStringLiteral("ID")).toInt());
        measurement->SetMacro(KavriMeasurementMacro::BuildMacroFromDatasheet(m, measurement));
        measurements.push_back(measurement);
    }
    return measurements;
}
} // namespace KavriMacroTest
