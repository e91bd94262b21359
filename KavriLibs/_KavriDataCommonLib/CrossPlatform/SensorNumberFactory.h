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
    // Forgets every name; for tests, which must not leave names behind for the next one.
    void Reset();

private:
    SensorNumberFactory() = default;
    QList<QString> mNames;
};
