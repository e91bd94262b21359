/*
 * Joins a measurement implementation, TBase, to the abstract interface TInterface. A call that
 * comes in through the interface lands in an override here and goes on to the TBase method of the
 * same name. In the other direction, the raise hooks that ZDataMeasurement leaves pure are filled
 * in here and end in the interface's own events. The class holds no data itself; sets, flags and
 * group stay in TBase. On destruction it empties the set list, because the hooks are gone once its
 * own part is destroyed.
 */
#pragma once
#include "IDataMeasurement.h"
#include "ZDataMeasurement.h"
#include "ZDataSourceFamily.h"

// ZDataSourceFamily for data measurements: adds the forwarding of the measurement operations and the
// raise hooks of the data-set events. A family such as the sensor measurement derives from
// ZDataMeasurementFamily<ZData::ISensorMeasurement>.
template <class TInterface, class TBase = ZDataMeasurement>
class ZDataMeasurementFamily : public ZDataSourceFamily<TBase, TInterface>
{
    // IDataMeasurement itself passes as well, since is_base_of holds for a class and itself. An
    // unrelated interface stops here with a readable message instead of failing in the overrides
    // below.
    static_assert(std::is_base_of<ZData::IDataMeasurement, TInterface>::value,
                  "TInterface must be an IDataMeasurement");
    // The inherited constructors are enough because this class adds no members that would need a
    // starting value.
    typedef ZDataSourceFamily<TBase, TInterface> Family;

public:
    using Family::Family;
    // The sets go with announcements while the raise hooks still work; what is still held back goes
    // quietly.
    ~ZDataMeasurementFamily() override
    {
        // During this destructor virtual calls resolve to this class, so the removals announced by
        // ClearDataSetList still reach the events below. Left to the destructor of
        // ZDataMeasurement, the same hooks would be pure. ReleaseAllDataSets must come second: it
        // discards held-back announcements without raising them.
        TBase::ClearDataSetList();
        TBase::ReleaseAllDataSets();
    }

    int GetDataSourceCategory() const override { return 1; }
    bool HasDataSets() const override { return true; }

    // The TBase qualification in this and the following forwarders is essential: it turns off
    // virtual dispatch, and an unqualified call would find this same override and recurse without
    // end.
    ZData::IDataRead* GetData(const ExperimentUID& setID) const override { return TBase::GetData(setID); }
    ZData::IDataRead* GetLatestData(ZData::DataParameter::DataGroup::Enum group) const override
    {
        return TBase::GetLatestData(group);
    }
    ExperimentUID GetLatestDataSetID() const override { return TBase::GetLatestDataSetID(); }
    ExperimentUID GetLatestDataSetID(ZData::DataParameter::DataGroup::Enum group) const override
    {
        return TBase::GetLatestDataSetID(group);
    }
    ZData::IDataEdit* GetDataEdit(const ExperimentUID& setID) const override
    {
        return TBase::GetDataEdit(setID);
    }
    ZData::IDataInfo* GetDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                  unsigned int number) const override
    {
        return TBase::GetDataInfo(group, number);
    }
    ZData::IDataInfo* GetDataInfo(const ExperimentUID& setID) const override
    {
        return TBase::GetDataInfo(setID);
    }
    void GetDataSetList(QList<ZData::IDataInfo*>& sets, ZData::DataSetFilter::Enum filter) const override
    {
        TBase::GetDataSetList(sets, filter);
    }
    void GetDataSetIDList(QList<ExperimentUID>& ids, ZData::DataSetFilter::Enum filter) const override
    {
        TBase::GetDataSetIDList(ids, filter);
    }
    unsigned int GetNumberOfDataSets(ZData::DataSetFilter::Enum filter) const override
    {
        return TBase::GetNumberOfDataSets(filter);
    }
    ZDataAdapter* GetDataSetAdapter(const ExperimentUID& setID) const override
    {
        return TBase::GetDataSetAdapter(setID);
    }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return TBase::GetBufferStorageType();
    }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return TBase::GetIndependentVariableType();
    }
    bool HasRegularInterval() const override { return TBase::HasRegularInterval(); }
    // Also serves the data sets. Their non-const container callback in ZDataMeasurement casts
    // itself to const and calls this virtual version, so an override further down answers both the
    // interface and the sets. With the default TBase and no such override the answer is 0.0.
    // IsSampled follows the same path and answers false.
    double GetRegularInterval() const override { return TBase::GetRegularInterval(); }
    bool IsStartValueOnInterval(const ExperimentUID& setID) const override
    {
        return TBase::IsStartValueOnInterval(setID);
    }
    ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(ExperimentUID& sourceID) const override
    {
        return TBase::GetNaturalIndependentVariableType(sourceID);
    }
    ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(const ExperimentUID& setID, ExperimentUID& sourceID) const override
    {
        return TBase::GetNaturalIndependentVariableType(setID, sourceID);
    }
    double GetIndependentVariableDefaultAccuracy() override
    {
        return TBase::GetIndependentVariableDefaultAccuracy();
    }
    bool IsSampled() const override { return TBase::IsSampled(); }
    double GetSampleRate(const ExperimentUID& setID) const override { return TBase::GetSampleRate(setID); }
    ZData::DataError::Enum GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const override
    {
        return TBase::GetDefaultDataRange(minimum, maximum);
    }
    void SetNeverPreviews(bool never) override { TBase::SetNeverPreviews(never); }
    void SetExpectsFramedData(bool expects) override { TBase::SetExpectsFramedData(expects); }
    void CreatePredictionDataSet(ExperimentUID& setID, const QString& nameFormat, unsigned int number,
                                 ZData::IndependentVariableType::Enum type) override
    {
        TBase::CreatePredictionDataSet(setID, nameFormat, number, type);
    }
    bool GetSpareFlag() const override { return TBase::GetSpareFlag(); }
    void RestorePreferredColorUse(ZColor color) override { TBase::RestorePreferredColorUse(color); }
    void RestorePreferredColorUse(const QMap<ExperimentUID, ZDataSymbol>& symbols) override
    {
        TBase::RestorePreferredColorUse(symbols);
    }

    // The conversion from this to the interface pointer happens here, where the full inheritance
    // is known; TBase alone is not an IDataMeasurement.
    ZData::IDataMeasurement* GetDataMeasurementInterface() override { return this; }

    void RaiseDataSetAddedEvent(ZData::ZDataSetAddedEventArgs& args) override
    {
        MeasurementSender().DataSetAdded.Raise(MeasurementSender(), args);
    }
    void RaiseDataSetRemovedEvent(ZData::ZDataSetDeletedEventArgs& args) override
    {
        // The removal goes out through RaiseFor with the identifier of the removed set, while the
        // other three events use plain Raise.
        MeasurementSender().DataSetRemoved.RaiseFor(args.GetDataSetID(), MeasurementSender(), args);
    }
    void RaiseDataSetRecoveredEvent(ZData::ZDataSetUndeletedEventArgs& args) override
    {
        MeasurementSender().DataSetRecovered.Raise(MeasurementSender(), args);
    }
    void RaiseDataSetsTrackRunsChangedEvent(ZData::ZDataSetsTrackRunsChangedEventArgs& args) override
    {
        MeasurementSender().DataSetsTrackRunsChanged.Raise(MeasurementSender(), args);
    }

protected:
    // Names the one base whose events are raised, so that sender and event belong to the same
    // interface. It compiles only while IDataMeasurement is an unambiguous base.
    ZData::IDataMeasurement& MeasurementSender() { return *this; }
};
