/*
 * Saves, reloads, prints and frees the settings entries of a set of sensors. Save writes one child
 * element for each non-null entry, and Open rebuilds the map from those children, keeping only
 * sensors that the hardware finds and the experiment control does not ignore.
 */
#include "SensorSettingsCollection.h"
#include "ISensor.h"
#include "ISensorSettings.h"
#include "IVorlan.h"
#include "ZExperimentControl.h"
#include "ZSensorSettings.h"
#include "_ControlNames.h"
#include <QDomDocument>
#include <QTextStream>
#include <memory>

namespace ExperimentControls
{
namespace
{
const QString kSensorSettingsElement = QStringLiteral("SensorSettings");
} // namespace

void SensorSettingsCollection::Save(QDomElement& element)
{
    // Elements can be created only by a document, so the element passed in must already belong to
    // one.
    QDomDocument document = element.ownerDocument();
    for (ISensorSettings* settings : qAsConst(mSettings))
    {
        if (settings == nullptr)
            continue;
        QDomElement child = document.createElement(kSensorSettingsElement);
        settings->Save(child);
        element.appendChild(child);
    }
}

void SensorSettingsCollection::Open(QDomElement& element)
{
    // Clearing comes before the null check, so opening a null element leaves an empty collection
    // and not the earlier entries.
    Clear();
    if (element.isNull())
        return;
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    for (QDomElement child = element.firstChildElement(kSensorSettingsElement); !child.isNull();
         child = child.nextSiblingElement(kSensorSettingsElement))
    {
        const QString uid = child.attribute(kSensorUidAttribute);
        if (uid.isEmpty() || hardware == nullptr)
            continue;
        const ExperimentUID id = ExperimentUID::FromString(uid);
        Vorlan::ISensor* sensor = hardware->GetSensor(id);
        if (sensor == nullptr || ZExperimentControl::IsIgnoredSensor(sensor->GetSensorID()))
            continue;
        // The unique_ptr frees the entry if Open throws; release hands it to the map only after
        // loading has finished.
        auto entry = std::make_unique<ZSensorSettings>(0, sensor);
        entry->Open(child);
        // When two children name the same sensor the later one wins. Inserting alone would
        // overwrite the pointer and leak the earlier entry.
        delete mSettings.value(id, nullptr);
        mSettings.insert(id, entry.release());
    }
}

QString SensorSettingsCollection::toString() const
{
    QString text;
    QTextStream stream(&text);
    for (ISensorSettings* settings : mSettings)
    {
        if (settings != nullptr)
            stream << settings->toString() << Qt::endl;
    }
    stream.flush();
    return text;
}

void SensorSettingsCollection::Clear()
{
    for (ISensorSettings* s : qAsConst(mSettings))
        delete s;
    mSettings.clear();
}
} // namespace ExperimentControls
