#include "SensorSettingsCollection.h"
#include "ISensorSettings.h"

namespace ExperimentControls
{
void SensorSettingsCollection::Save(QDomElement&) {}

void SensorSettingsCollection::Open(QDomElement&) {}

QString SensorSettingsCollection::toString() const
{
    return QString();
}

void SensorSettingsCollection::Clear()
{
    for (ISensorSettings* s : qAsConst(mSettings))
        delete s;
    mSettings.clear();
}
} // namespace ExperimentControls
