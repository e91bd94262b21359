#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"
#include <QMap>
#include <QString>

namespace ExperimentControls
{
class ISensorSettings;

// The sensor settings of one settings set, by sensor in identifier order. The map alone does not own
// its values: the owner calls Clear, which deletes them, before the collection goes away.
class SensorSettingsCollection : public ISavable
{
public:
    ~SensorSettingsCollection() override = default;

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    // Each entry's own text followed by an end of line, in key order.
    virtual QString toString() const;

    // The settings of that sensor, or null.
    ISensorSettings* Find(const ExperimentUID& sensor) const { return mSettings.value(sensor, nullptr); }
    // Deletes every non-null value and empties the map.
    void Clear();

    QMap<ExperimentUID, ISensorSettings*> mSettings;
};
} // namespace ExperimentControls
