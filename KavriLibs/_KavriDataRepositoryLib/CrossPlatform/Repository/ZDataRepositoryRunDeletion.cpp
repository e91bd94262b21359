/*
 * Deletes and recovers runs and data sets across the live measurements and video sources, answers
 * whether a run exists, and shifts the values of single data sets. The public run deletions all
 * lead to _DeleteDataRun, which handles the parameter set, then the measurements, then the videos,
 * then the timer. Measurements have their events suspended one by one as they are changed, and a
 * single call resumes them at the end, so listeners aren't told of a half-finished change.
 */
#include "DatasheetManager.h"
#include "ISensor.h"
#include "ZDataMeasurement.h"
#include "ZDataParameterManager.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZDataTimer.h"
#include "ZSensorMeasurement.h"
#include "ZVideoDataSource.h"
#include <QHash>

namespace
{
// The catalogue's group of satellite-positioning sensors.
constexpr int GPSSensorGroup = 24;

// Calculations, user-entered data and other kinds don't count as evidence that a run exists; the
// run queries below ask only these two types and the video sources.
bool AnswersRunQueries(ZData::DataSourceType::Enum type)
{
    return type == ZData::DataSourceType::SensorMeasurement || type == ZData::DataSourceType::VideoAnalysis;
}
} // namespace

// Returns a separate list of pointers that the repository still owns. Callers loop over this copy
// and not over mDataSources itself.
QList<ZDataMeasurement*> ZDataRepository::LiveDataMeasurements() const
{
    QList<ZDataMeasurement*> measurements;
    for (ZDataSource* source : mDataSources)
    {
        if (source->IsDeleted() || !IsRunDataMeasurementType(source->GetDataSourceType()))
            continue;
        if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
            measurements.append(measurement);
    }
    return measurements;
}

// Narrows the list to measurements whose sets follow the runs. Deleting and recovering runs uses
// it, while DeleteDataSets and RecoverDataSets work on the wider list.
QList<ZDataMeasurement*> ZDataRepository::LiveRunDataMeasurements() const
{
    QList<ZDataMeasurement*> measurements;
    for (ZDataMeasurement* measurement : LiveDataMeasurements())
        if (measurement->DataSetsTrackRuns())
            measurements.append(measurement);
    return measurements;
}

QList<ZVideoDataSource*> ZDataRepository::LiveVideoSources() const
{
    QList<ZVideoDataSource*> sources;
    for (ZDataSource* source : mDataSources)
    {
        if (source->IsDeleted() || source->GetDataSourceType() != ZData::DataSourceType::VideoDataSource)
            continue;
        if (auto* video = dynamic_cast<ZVideoDataSource*>(source))
            sources.append(video);
    }
    return sources;
}

// Turns a run number into the unique ID that the other deletions use. The number is checked first,
// and an unknown one ends the call without any change.
void ZDataRepository::DeleteDataRun(ZData::DataParameter::DataGroup::Enum, unsigned int run, bool keepForUndo,
                                    ZData::DeleteRunReason::Enum reason)
{
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    if (parameters == nullptr || !parameters->RunParameterSetExists(run))
        return;
    _DeleteDataRun(parameters->GetUniqueRunGroupID(run), keepForUndo, reason);
}

// This form is permanent, as it passes false for undo.
void ZDataRepository::DeleteDataRun(ExperimentUID runSet, ZData::DeleteRunReason::Enum reason)
{
    _DeleteDataRun(runSet, false, reason);
}

void ZDataRepository::DeleteCalibrationDataRun(ExperimentUID runSet, bool keepForUndo,
                                               ZData::DeleteRunReason::Enum reason)
{
    _DeleteDataRun(runSet, keepForUndo, reason);
}

void ZDataRepository::_DeleteDataRun(ExperimentUID runSet, bool keepForUndo, ZData::DeleteRunReason::Enum)
{
    // A missing parameter manager doesn't stop the deletion; the measurements and videos still
    // lose the run.
    if (ZDataParameterManager* parameters = ZDataParameterManager::Instance())
        parameters->DeleteRunParameterSet(runSet, keepForUndo);
    for (ZDataMeasurement* measurement : LiveRunDataMeasurements())
    {
        measurement->SuspendEventFiring();
        measurement->DeleteDataSetFromList(runSet, keepForUndo);
    }
    for (ZVideoDataSource* video : LiveVideoSources())
        video->DeleteFileSet(runSet, keepForUndo);
    // The timer is left alone during collection, when it is in use. The qualified name makes the
    // base class's Reset run even if the timer's own class overrides it.
    if (!IsCollectingData() && mDataTimer != nullptr)
        mDataTimer->ZClockTimerBase::Reset();
    // Must come after the last suspension, or the measurements suspended above would stay silent.
    ResumeAllMeasurementEventFiring();
}

// Mirrors the deletion in the same order, except that the timer isn't touched.
void ZDataRepository::RecoverDataRun(ExperimentUID runSet)
{
    if (ZDataParameterManager* parameters = ZDataParameterManager::Instance())
        parameters->RecoverRunParameterSet(runSet);
    for (ZDataMeasurement* measurement : LiveRunDataMeasurements())
    {
        measurement->SuspendEventFiring();
        measurement->RecoverDeletedDataSet(runSet);
    }
    for (ZVideoDataSource* video : LiveVideoSources())
        video->RecoverFileSet(runSet);
    ResumeAllMeasurementEventFiring();
}

void ZDataRepository::RecoverCalibrationDataRun(ExperimentUID runSet)
{
    RecoverDataRun(runSet);
}

void ZDataRepository::DeleteDataSets(ZData::DataParameter::DataGroup::Enum group, ExperimentUID setID,
                                     bool keepForUndo)
{
    // Groups that don't allow this are ignored without any sign to the caller.
    if (!ZData::DataParameter::DataGroup::DeleteAllSetsInGroup(group))
        return;
    for (ZDataMeasurement* measurement : LiveDataMeasurements())
    {
        // A measurement without the set, or with it in another group, is skipped before its events
        // are suspended, so only the measurements that change are silenced.
        ZData::IDataInfo* info = measurement->GetDataInfo(setID);
        if (info == nullptr || info->GetDataGroup() != group)
            continue;
        measurement->SuspendEventFiring();
        measurement->DeleteDataSetFromList(setID, keepForUndo);
    }
    ResumeAllMeasurementEventFiring();
}

void ZDataRepository::DeleteDataSets(ZData::DataParameter::DataGroup::Enum group, ExperimentUID setID)
{
    DeleteDataSets(group, setID, false);
}

void ZDataRepository::RecoverDataSets(ZData::DataParameter::DataGroup::Enum group, ExperimentUID setID)
{
    if (!ZData::DataParameter::DataGroup::DeleteAllSetsInGroup(group))
        return;
    for (ZDataMeasurement* measurement : LiveDataMeasurements())
    {
        // The search is among the deleted sets, so a measurement where the set is still live, or
        // never existed, is left alone.
        if (measurement->GetDeletedDataInfo(setID) == nullptr)
            continue;
        measurement->SuspendEventFiring();
        measurement->RecoverDeletedDataSet(setID);
    }
    ResumeAllMeasurementEventFiring();
}

// The mere presence of the set is enough here, even if it holds no values.
bool ZDataRepository::DoesRunDataSetExist(ZData::DataParameter::DataGroup::Enum group,
                                          unsigned int number) const
{
    for (ZDataMeasurement* measurement : LiveDataMeasurements())
        if (AnswersRunQueries(measurement->GetDataSourceType()) &&
            measurement->GetDataInfo(group, number) != nullptr)
            return true;
    for (ZVideoDataSource* video : LiveVideoSources())
        if (video->GetDataInfo(group, number) != nullptr)
            return true;
    return false;
}

// Asks for at least one value in a measurement's set, while for video the presence of the file
// information is enough. A run 3 with only empty sets and no video gives true in
// DoesRunDataSetExist and false here.
bool ZDataRepository::DoesRunDataExistInAnySet(ZData::DataParameter::DataGroup::Enum group,
                                               unsigned int number) const
{
    for (ZDataMeasurement* measurement : LiveDataMeasurements())
    {
        if (!AnswersRunQueries(measurement->GetDataSourceType()))
            continue;
        const ZDataSet* set = measurement->GetDataSet(group, number);
        if (set != nullptr && set->GetDataSize() > 0)
            return true;
    }
    for (ZVideoDataSource* video : LiveVideoSources())
        if (video->GetDataInfo(group, number) != nullptr)
            return true;
    return false;
}

bool ZDataRepository::DoesAnySensorMeasurementHaveRun(const ExperimentUID& setID) const
{
    // The deleted mark isn't tested, so sensor measurements kept for undo count as well.
    for (ZDataSource* source : mDataSources)
    {
        if (source->GetDataSourceType() != ZData::DataSourceType::SensorMeasurement)
            continue;
        auto* measurement = dynamic_cast<ZDataMeasurement*>(source);
        const ZDataSet* set = measurement != nullptr ? measurement->GetDataSet(setID) : nullptr;
        if (set != nullptr && set->GetDataGroup() == ZData::DataParameter::DataGroup::Run)
            return true;
    }
    return false;
}

bool ZDataRepository::HasGPSData() const
{
    DatasheetManager* catalogue = DatasheetManager::instance();
    if (catalogue == nullptr)
        return false;
    // Each column is tested: several columns of one sensor may differ in whether they hold data.
    QHash<int, bool> inGroup;
    for (ZDataSource* source : mDataSources)
    {
        if (source->IsDeleted() || source->GetDataSourceType() != ZData::DataSourceType::SensorMeasurement)
            continue;
        auto* measurement = dynamic_cast<ZSensorMeasurement*>(source);
        Vorlan::ISensor* sensor = measurement != nullptr ? measurement->GetVorlanSensor() : nullptr;
        if (sensor == nullptr)
            continue;
        const int sensorID = sensor->GetSensorID();
        // The catalogue is asked once for each sensor ID and the answer is kept. A sensor with
        // three columns costs one catalogue query and up to three tests for data.
        auto known = inGroup.constFind(sensorID);
        if (known == inGroup.constEnd())
            known = inGroup.insert(sensorID, catalogue->IsSensorInGroup(sensorID, GPSSensorGroup));
        if (known.value() && measurement->HasData())
            return true;
    }
    return false;
}

namespace
{
// Finds one data set of one live measurement. Null stands for an unknown source, a source of
// another kind or an unknown set, and both offset methods turn it into InvalidValue.
ZDataSet* OffsetTarget(ZDataRepository& repository, const ExperimentUID& source, const ExperimentUID& set)
{
    ZDataSource* found = repository.FindDataSource(source);
    if (found == nullptr || !ZData::DataSourceType::IsDataMeasurement(found->GetDataSourceType()))
        return nullptr;
    auto* measurement = dynamic_cast<ZDataMeasurement*>(found);
    return measurement != nullptr ? measurement->GetDataSet(set) : nullptr;
}
} // namespace

// The offset goes to the one set named here; sets of the same run in other measurements aren't
// visited.
ZData::DataError::Enum ZDataRepository::OffsetIndependentData(ExperimentUID source, ExperimentUID set,
                                                              double offset)
{
    ZDataSet* target = OffsetTarget(*this, source, set);
    if (target == nullptr)
        return ZData::DataError::InvalidValue;
    return static_cast<ZData::DataError::Enum>(target->_OffsetIndependentValues(offset, false));
}

ZData::DataError::Enum ZDataRepository::OffsetDependentData(ExperimentUID source, ExperimentUID set,
                                                            double offset)
{
    ZDataSet* target = OffsetTarget(*this, source, set);
    if (target == nullptr)
        return ZData::DataError::InvalidValue;
    return static_cast<ZData::DataError::Enum>(target->_OffsetDependentValues(offset, false));
}
