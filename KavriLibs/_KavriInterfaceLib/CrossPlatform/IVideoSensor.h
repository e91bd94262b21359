#pragma once
#include "ExperimentUID.h"
#include <QString>

namespace Vorlan
{
// A camera that records video files for the video data source. This system has no implementation.
class IVideoSensor
{
public:
    virtual ~IVideoSensor() = default;

    virtual ExperimentUID GetEUID() const = 0;
    // Both must answer true before a recording is prepared.
    virtual bool IsActive() const = 0;
    virtual bool IsReady() const = 0;
    virtual void SetHold(bool hold) = 0;
    virtual void SetPreStartMode(bool preStart) = 0;
    // Appended to the file set's file name to make the recording path (".mov", say).
    virtual QString GetFileExtension() const = 0;
    virtual void SetRecordingFileName(const QString& path) = 0;
    virtual void StartRecording() = 0;
    // Seconds between the video's start and the run's; read when the recording stops.
    virtual double GetSyncOffset() const = 0;
};
} // namespace Vorlan
