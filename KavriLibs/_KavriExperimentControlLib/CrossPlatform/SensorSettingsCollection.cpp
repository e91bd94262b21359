#include "SensorSettingsCollection.h"
#include "ISensorSettings.h"
#include <QTextStream>

namespace ExperimentControls
{
void SensorSettingsCollection::Save(QDomElement&) {}

void SensorSettingsCollection::Open(QDomElement&) {}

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
