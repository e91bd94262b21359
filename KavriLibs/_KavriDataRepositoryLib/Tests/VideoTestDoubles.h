/*
 * Plays a camera and its video measurement with answers that a test sets through public fields.
 * Hold, pre-start and record commands go into one log in the order they arrive, so a test can
 * check their sequence as well as their values.
 */
#pragma once
#include "IVideoMeasurement.h"
#include "IVideoSensor.h"
#include "ZDataIdentifiers.h"

#include <QString>
#include <QStringList>
#include <QUuid>

namespace KavriTest
{
// A camera that logs what the video source tells it.
class FakeVideoSensor : public Vorlan::IVideoSensor
{
public:
    ExperimentUID GetEUID() const override { return id; }
    bool IsActive() const override { return active; }
    bool IsReady() const override { return ready; }
    // The flag is written as a number, so SetHold(true) logs "hold 1".
    void SetHold(bool hold) override { log << QStringLiteral("hold %1").arg(hold); }
    void SetPreStartMode(bool on) override { log << QStringLiteral("prestart %1").arg(on); }
    QString GetFileExtension() const override { return extension; }
    // Kept in a field and not logged, so the log cannot show whether the name was set before
    // recording started; a second call overwrites the first path.
    void SetRecordingFileName(const QString& path) override { recordingPath = path; }
    void StartRecording() override { log << QStringLiteral("record"); }
    double GetSyncOffset() const override { return syncOffset; }

    ExperimentUID id = ExperimentUID(QUuid::createUuid());
    bool active = true;
    bool ready = true;
    QString extension = QStringLiteral(".mov");
    QString recordingPath;
    double syncOffset = 0.5;
    QStringList log;
};

// A camera's video measurement under a name of the test's choosing.
class FakeVideoMeasurement : public Vorlan::IVideoMeasurement
{
public:
    QString GetName() const override { return name; }
    ZData::GenericMeasurementType::Enum GetGenericMeasurementType() const override
    {
        return ZData::GenericMeasurementType::None;
    }
    ZData::UnitType::Enum GetUnitType() const override { return ZData::UnitType::None; }
    Vorlan::IVideoSensor* GetVideoSensor() const override { return sensor; }
    ExperimentUID GetEUID() const override { return id; }

    QString name = QStringLiteral("Camera");
    // Null until the test sets it; the measurement never deletes the sensor.
    Vorlan::IVideoSensor* sensor = nullptr;
    ExperimentUID id = ExperimentUID(QUuid::createUuid());
};
} // namespace KavriTest
