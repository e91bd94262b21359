/*
 * Declares the commands that drive runs: starting, resuming, keeping samples, stopping, deleting
 * and recovering. Local runs, remote runs, logged data and replay each have their own start and
 * stop calls, so a stop must be the one that belongs to its start. Runs are named either by data
 * group and number or by the identifier of their parameter set.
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
using SensorCollection = QVector<ISensor*>;
} // namespace Vorlan

namespace ZData
{
class IDataReplayControl;
class IDataTimer;

// What experiment control drives: the start, keeping and stop of runs and the manual sampling targets.
class IRepositoryRunControl
{
public:
    // Lets an implementation be deleted through this interface.
    virtual ~IRepositoryRunControl() = default;

    // The countdown has a flag of its own, so switching it off needs no special countdownTime.
    virtual void StartCollectingRunData(DataParameter::DataGroup::Enum group, unsigned int run, QString name,
                                        RecordingMode::Enum mode, double countdownTime, bool useCountdown,
                                        double stopTime) = 0;
    virtual void ResumeCollectingRunData(unsigned int run) = 0;
    virtual void StartKeepingCollectedData(double keepFromTime, double preTriggerLength) = 0;
    // The value is a non-const reference, so the call is able to change the caller's copy; check
    // the returned error too.
    virtual DataError::Enum KeepSample(const ZDataAddress& address, ZDataValue& value) = 0;
    virtual void StopCollectingRunData() = 0;
    virtual void CreateRun(DataParameter::DataGroup::Enum group, unsigned int run, QString name) = 0;
    virtual void SetManualSamplingTarget(const ZDataAddress& target) = 0;
    // Takes the whole list of targets, where the call above takes one.
    virtual void SetManualSamplingTargets(const QVector<ZDataAddress>& targets) = 0;
    virtual ZDataAddress GetManualSamplingTarget() const = 0;
    virtual QVector<ZDataAddress> GetManualSamplingTargets() const = 0;
    virtual void NotifyMonitorRunSampleRateChanged(Vorlan::ISensor* sensor, double rate) = 0;
    virtual void SetRunStopTime(double stopTime) = 0;
    virtual IDataReplayControl* GetDataReplayControl() const = 0;
    virtual IDataTimer* GetDataTimer() const = 0;

    // --- Run deletion and recovery ---
    virtual void DeleteDataRun(DataParameter::DataGroup::Enum group, unsigned int run, bool keepForUndo,
                               DeleteRunReason::Enum reason) = 0;
    // Names the run by its parameter set instead of group and number, and offers no choice about
    // keeping it for undo.
    virtual void DeleteDataRun(ExperimentUID runSet, DeleteRunReason::Enum reason) = 0;
    virtual void RecoverDataRun(ExperimentUID runSet) = 0;
    virtual void DeleteCalibrationDataRun(ExperimentUID runSet, bool keepForUndo,
                                          DeleteRunReason::Enum reason) = 0;
    virtual void RecoverCalibrationDataRun(ExperimentUID runSet) = 0;
    virtual void DeleteDataSets(DataParameter::DataGroup::Enum group, ExperimentUID setID,
                                bool keepForUndo) = 0;
    // Leaves the undo choice unstated; use the overload above when it matters.
    virtual void DeleteDataSets(DataParameter::DataGroup::Enum group, ExperimentUID setID) = 0;
    virtual void RecoverDataSets(DataParameter::DataGroup::Enum group, ExperimentUID setID) = 0;
    virtual bool DoesRunDataSetExist(DataParameter::DataGroup::Enum group, unsigned int number) const = 0;
    // Asks about data in any set, while the call above asks about the run's data set itself.
    virtual bool DoesRunDataExistInAnySet(DataParameter::DataGroup::Enum group,
                                          unsigned int number) const = 0;

    // --- Logged data, remote runs and replay ---
    virtual void StartCollectingLoggedData(Vorlan::SensorCollection& sensors, unsigned int run,
                                           QString name) = 0;
    virtual void StopCollectingLoggedData() = 0;
    virtual void StartCollectingRemoteRunData(DataParameter::DataGroup::Enum group, unsigned int run,
                                              QString name, RecordingMode::Enum mode) = 0;
    virtual void StopCollectingRemoteRunData() = 0;
    virtual void StartCollectingRemoteLoggedData(Vorlan::SensorCollection& sensors, unsigned int run,
                                                 QString name) = 0;
    // Ends remote logging only; a remote run has its own stop call above.
    virtual void StopCollectingRemoteLoggedData() = 0;
    virtual void StartDataReplay(DataParameter::DataGroup::Enum group, unsigned int run) = 0;
    virtual void StopDataReplay() = 0;
};
} // namespace ZData
