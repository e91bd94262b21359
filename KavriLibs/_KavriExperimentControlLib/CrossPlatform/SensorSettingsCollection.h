#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"
#include <QMap>
#include <QString>

namespace ExperimentControls
{
class ISensorSettings;

// The sensor settings of one settings set, by sensor. The owner calls Clear, which deletes them, before
// the collection goes away.
class SensorSettingsCollection : public ISavable
{
public:
    ~SensorSettingsCollection() override = default;

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    virtual QString toString() const;

    // The settings of that sensor, or null.
    ISensorSettings* Find(const ExperimentUID& sensor) const { return mSettings.value(sensor, nullptr); }
    void Clear();

    QMap<ExperimentUID, ISensorSettings*> mSettings;
};
} // namespace ExperimentControls
