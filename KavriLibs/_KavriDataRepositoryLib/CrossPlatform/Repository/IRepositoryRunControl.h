/*
 * Gives experiment control an abstract view of the repository through which a run is started,
 * kept, sampled by hand and stopped. Order matters: keeping acts on a run that was started in
 * pre-start mode, and a run is stopped before the next is started. The replay control and the data
 * timer come back as raw pointers that the caller does not own.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZDataAddress.h"
#include "ZDataEnums.h"
#include "ZDataError.h"
#include "ZDataParameter.h"
#include <QString>
#include <QVector>

class ZDataValue;

namespace Vorlan
{
class ISensor;
}

namespace ZData
{
class IDataReplayControl;
class IDataTimer;

// What experiment control drives: the start, keeping and stop of runs and the manual sampling targets.
class IRepositoryRunControl
{
public:
    virtual ~IRepositoryRunControl() = default;

    virtual void StartCollectingRunData(DataParameter::DataGroup::Enum group, unsigned int run, QString name,
                                        RecordingMode::Enum mode, double countdownTime, bool useCountdown,
                                        double stopTime) = 0;
    virtual void ResumeCollectingRunData(unsigned int run) = 0;
    virtual void StartKeepingCollectedData(double keepFromTime, double preTriggerLength) = 0;
    // The address carries both the row and the source; its wildcard source ID stands for every
    // live run measurement.
    virtual DataError::Enum KeepSample(const ZDataAddress& address, ZDataValue& value) = 0;
    virtual void StopCollectingRunData() = 0;
    virtual void CreateRun(DataParameter::DataGroup::Enum group, unsigned int run, QString name) = 0;
    virtual void SetManualSamplingTarget(const ZDataAddress& target) = 0;
    virtual void SetManualSamplingTargets(const QVector<ZDataAddress>& targets) = 0;
    virtual ZDataAddress GetManualSamplingTarget() const = 0;
    virtual QVector<ZDataAddress> GetManualSamplingTargets() const = 0;
    virtual void NotifyMonitorRunSampleRateChanged(Vorlan::ISensor* sensor, double rate) = 0;
    virtual void SetRunStopTime(double stopTime) = 0;
    // Null while the repository has no data timer.
    virtual IDataReplayControl* GetDataReplayControl() const = 0;
    virtual IDataTimer* GetDataTimer() const = 0;
};

// The repository singleton's run control; valid only while the repository exists.
IRepositoryRunControl* RepositoryRunControl();
} // namespace ZData
