/*
 * Implements a clock timer whose data sets hold interval storage, a period with an optional end
 * value, in both the independent and the dependent column. The run-tracking flag splits the
 * behaviour: with it, StartCollectingData and StopCollectingData pass through to the base and
 * CreateDataSet does nothing; without it, the reverse holds. The sample period is shared by all
 * sets, so changing it rebuilds the storage of each existing one. The group counter numbers the
 * sets made on request and is saved with the two flags.
 */
#include "ZClockTimerMeasurement.h"
#include "DomUtils.h"
#include "IDataStorage.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataSet.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataStorageFactory.h"
#include "ZDoubleHelper.h"
#include "ZExperimentUIDManager.h"
#include <QDomElement>

ZClockTimerMeasurement::ZClockTimerMeasurement(ZData::IDataStore* store)
    : Family(store, ZData::NullDataSourceID)
{
}

// Makes a new timer with a period of 0.1 and no sets; group numbers start at 1.
ZClockTimerMeasurement::ZClockTimerMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                               bool tracksRuns, bool useFixedLengthDataSets)
    : Family(store, id), mTracksRuns(tracksRuns), mUseFixedLengthDataSets(useFixedLengthDataSets),
      mNextGroupNumber(1)
{
    SetDataGroup(ZData::DataParameter::DataGroup::Measurement);
    StoreSamplePeriod(0.1);
}

ZClockTimerMeasurement::~ZClockTimerMeasurement()
{
    // The sets go first, while this object is still whole; listeners are told of the deletion
    // afterwards and receive a pointer that is valid only during the event.
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

ZData::IndependentVariableType::Enum
ZClockTimerMeasurement::GetNaturalIndependentVariableType(ExperimentUID&) const
{
    return ZData::IndependentVariableType::RowIndex;
}

ZData::IndependentVariableType::Enum
ZClockTimerMeasurement::GetNaturalIndependentVariableType(const ExperimentUID&, ExperimentUID&) const
{
    return ZData::IndependentVariableType::RowIndex;
}

double ZClockTimerMeasurement::GetResolution() const
{
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    // With no set to ask, the period that the next set would get stands in for the resolution.
    if (ids.isEmpty())
        return GetSamplePeriod();
    // The search for the smallest interval starts at the upper limit, which is also the result
    // when no set has a regular interval. With sets at 0.5 and 0.1, the result is 0.1.
    double resolution = ZData::MaxMeasurementResolution;
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = GetDataSet(id);
        if (set == nullptr || !set->IndependentDataHasRegularInterval())
            continue;
        const double interval = set->GetIndependentDataInterval();
        // The tolerance keeps intervals that differ only by rounding from counting as smaller.
        if (ZDoubleHelper::Compare(interval, resolution, ZDoubleHelper::MachineEpsilon) < 0)
            resolution = interval;
    }
    return resolution;
}

bool ZClockTimerMeasurement::IsPreviewRecording()
{
    // Manual and PreStart are the modes in which StartCollectingData switches preview intake on,
    // so the two lists must stay in step. Without a collecting set the answer is false whatever
    // the mode.
    const ZData::RecordingMode::Enum mode = GetRecordingMode();
    return mTracksRuns && GetCollectingDataSet() != nullptr &&
           (mode == ZData::RecordingMode::Manual || mode == ZData::RecordingMode::PreStart);
}

bool ZClockTimerMeasurement::SetSamplePeriod(double period)
{
    // An unchanged period must not reach the loop below, which would replace the storage of each
    // set for nothing.
    if (period == ZClockTimerBase::GetSamplePeriod())
        return true;
    // The base decides whether the period is accepted. On refusal no set has been touched yet, so
    // sets and period still agree.
    if (!ZClockTimerBase::SetSamplePeriod(period))
        return false;
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = GetDataSet(id);
        if (set == nullptr)
            continue;
        // Each column gets its own storage object; the two are never shared, here or in
        // CreateDataSet.
        IDataStorage* independent = ZDataStorageFactory::CreateIntervalDataStorage(period);
        IDataStorage* dependent = ZDataStorageFactory::CreateIntervalDataStorage(period);
        ZDataValue last;
        // A fixed-length set keeps its last value as the new end value, so one ending at 10 is
        // given 10 again when the period goes from 0.1 to 0.5. The value must be read before
        // ReplaceStorage drops the old storage. An empty set, or one whose last value can't be
        // read, gets no end value.
        if (mUseFixedLengthDataSets && set->GetDataSize() > 0 && set->GetCurrentDataValue(last) == 0)
        {
            independent->SetIntervalEndValue(last, false);
            dependent->SetIntervalEndValue(last, false);
        }
        set->ReplaceStorage(dependent, independent);
    }
    return true;
}

void ZClockTimerMeasurement::CreateDataSet(ExperimentUID& setID, const QString& name)
{
    // The end value of 0.0 matters only with fixed-length sets; otherwise the other overload
    // ignores it.
    CreateDataSet(setID, name, 0.0);
}

void ZClockTimerMeasurement::CreateDataSet(ExperimentUID& setID, const QString& name, double endValue)
{
    // Sets of a run-tracking timer come from StartCollectingData instead, so nothing is made here
    // and setID stays as the caller passed it.
    if (mTracksRuns)
        return;
    QString setName = name;
    // The placeholder takes the number this set is about to get. With the counter at 3, "Clock %1"
    // becomes "Clock 3", the set gets number 3 and the counter moves to 4. The name must therefore
    // be built before the counter is raised.
    if (!setName.isEmpty())
        setName.replace("%1", QString::number(mNextGroupNumber));

    IDataStorage* independent = ZDataStorageFactory::CreateIntervalDataStorage(GetSamplePeriod());
    IDataStorage* dependent = ZDataStorageFactory::CreateIntervalDataStorage(GetSamplePeriod());
    if (mUseFixedLengthDataSets)
    {
        independent->SetIntervalEndValue(ZDataValue(endValue), false);
        dependent->SetIntervalEndValue(ZDataValue(endValue), false);
    }
    const ExperimentUID id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    const unsigned int number = mNextGroupNumber++;
    auto set = new ZDataSet(id, number, ZData::DataParameter::DataGroup::UserEntered, false,
                            ZData::IndependentVariableType::Time, independent, dependent, this);
    // The set joins the list before it is named, so listeners to the addition may see it without
    // its final name.
    AddDataSetToList(set);
    if (!setName.isEmpty())
        set->SetName(setName);
    setID = id;
}

void ZClockTimerMeasurement::StartCollectingData(const ExperimentUID& setID,
                                                 ZData::DataParameter::DataGroup::Enum group,
                                                 unsigned int number, ZData::RecordingMode::Enum mode,
                                                 double countdownTime, bool useCountdown, double stopTime,
                                                 bool live)
{
    // A timer that does not track runs ignores the start of a run, and its existing sets stay as
    // they are.
    if (!mTracksRuns)
        return;
    ZClockTimerBase::StartCollectingData(setID, group, number, mode, countdownTime, useCountdown, stopTime,
                                         live);
    // The collecting set is looked up only after the base call, which is what starts collection.
    // The null check covers a start that yields no set.
    ZDataSet* set = GetCollectingDataSet();
    if (set != nullptr && (mode == ZData::RecordingMode::PreStart || mode == ZData::RecordingMode::Manual))
        set->SetPreviewIntake(true);
}

void ZClockTimerMeasurement::StopCollectingData(double stopTime)
{
    if (mTracksRuns)
        ZClockTimerBase::StopCollectingData(stopTime);
}

void ZClockTimerMeasurement::StartKeepingData(double keepFrom, double keepTo, ZData::RecordingMode::Enum mode,
                                              double stopTime)
{
    // The mode changes first because IsPreviewRecording is answered from it: once it leaves Manual
    // or PreStart, the timer no longer reports a preview.
    SetRecordingMode(mode);
    // The flag is raised only around the switch to keeping and is lowered again at the end, even
    // when there is no collecting set.
    SetSwitchingFromPreStart(true);
    if (ZDataSet* set = GetCollectingDataSet())
    {
        // Only the start of the kept range is moved onto the sample grid, using the interval of
        // the set itself; keepTo is passed on as given.
        set->StartKeepingAllData(SnapToSampleGrid(keepFrom, set->GetDependentDataInterval()), keepTo);
        if (!mUseFixedLengthDataSets)
        {
            // A fixed-length set already has its end value, so the stop time is given only to the
            // others.
            set->SetStopTime(stopTime);
            SetStopTimeSet(true);
        }
    }
    SetSwitchingFromPreStart(false);
}

void ZClockTimerMeasurement::Save(QDomElement& element)
{
    DomUtils::WriteBool(element, "TracksRuns", mTracksRuns);
    DomUtils::WriteBool(element, "UseFixedLengthDataSets", mUseFixedLengthDataSets);
    DomUtils::SetAttribute(element, "NextGroupNumber", QString::number(mNextGroupNumber));
    ZClockTimerBase::Save(element);
}

void ZClockTimerMeasurement::Open(QDomElement& element)
{
    // The base part is read first, then this class's own fields on top of it.
    ZClockTimerBase::Open(element);
    DomUtils::ReadBool(element, "TracksRuns", mTracksRuns);
    DomUtils::ReadBool(element, "UseFixedLengthDataSets", mUseFixedLengthDataSets);
    if (element.hasAttribute("NextGroupNumber"))
    {
        // A missing or unreadable number leaves the counter unchanged instead of setting it to the
        // 0 that a failed toUInt returns.
        bool ok = false;
        const unsigned int number = element.attribute("NextGroupNumber").toUInt(&ok);
        if (ok)
            mNextGroupNumber = number;
    }
}
