#pragma once
#include <QList>
#include <QString>

// Remembers the sensor names in use for the whole run of the program.
class SensorNumberFactory
{
public:
    static SensorNumberFactory* Instance();

    bool SensorNameUsed(const QString& name) const;
    void AddSensorName(const QString& name);

private:
    SensorNumberFactory() = default;
    QList<QString> mNames;
};
