#pragma once
#include "IDataMeasurement.h"
#include "IDataSetContainer.h"
#include "ZDataSetAddedEventArgs.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSetUndeletedEventArgs.h"
#include "ZDataSetsTrackRunsChangedEventArgs.h"
#include "ZDataSource.h"
#include "ZDataSymbol.h"
#include "ZDataValue.h"
#include "ZGroupDataTypeAndNumber.h"
#include "ZPendingActionItem.h"
#include <QList>
#include <QMap>
#include <QVector>
#include <map>
#include <memory>
#include <vector>

class IDataStorage;
class ZCalculationMeasurement;
class ZDataSet;

namespace ZData
{
class IDataReplayControl;
}

// A data source that owns data sets: it finds and lists them, announces additions, removals and
// recoveries (or holds them back while event firing is suspended), keeps removed sets for undo, answers
// its sets as their container, follows runs and replays, numbers snapshots and saves its sets.
class ZDataMeasurement : public ZDataSource, public IDataSetContainer
{
public:
    typedef QMap<unsigned int, ExperimentUID> NumberToIDMap;
    typedef QMap<ZData::DataParameter::DataGroup::Enum, NumberToIDMap> GroupedIDMap;

    ZDataMeasurement(ZData::IDataStore* store, const ExperimentUID& id);
    ~ZDataMeasurement() override;

    // Start snapped to the nearest multiple of the period, counted in signed 64 bits so that a start
    // before 0 stays there; the start itself for a period of 0 or a quotient beyond the integer range.
    static double SnapToSampleGrid(double start, double period);

    // --- Queries (interface slots) ---
    virtual ZData::IDataEdit* GetDataEdit(const ExperimentUID& setID) const;
    virtual ZData::IDataRead* GetData(const ExperimentUID& setID) const;
    virtual ZData::IDataRead* GetLatestData(ZData::DataParameter::DataGroup::Enum group) const;
    virtual ExperimentUID GetLatestDataSetID() const;
    virtual ExperimentUID GetLatestDataSetID(ZData::DataParameter::DataGroup::Enum group) const;
    virtual ZData::IDataInfo* GetDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                          unsigned int number) const;
    virtual ZData::IDataInfo* GetDataInfo(const ExperimentUID& setID) const;
    virtual unsigned int GetNumberOfDataSets(ZData::DataSetFilter::Enum filter) const;
    virtual ZDataAdapter* GetDataSetAdapter(const ExperimentUID& setID) const;
    virtual ZData::BufferStorageType::Enum GetBufferStorageType() const;
    virtual ZData::DataError::Enum GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const;
    virtual ZData::IndependentVariableType::Enum GetIndependentVariableType() const;
    virtual bool HasRegularInterval() const { return false; }
    virtual double GetRegularInterval() const { return 0.0; }
    virtual ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(ExperimentUID& sourceID) const;
    virtual ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(const ExperimentUID& setID, ExperimentUID& sourceID) const;
    virtual void SetNaturalIndependentDataType(ZData::IndependentVariableType::Enum) {}
    virtual void SetNaturalIndependentDataSourceID(const ExperimentUID&) {}
    virtual double GetIndependentVariableDefaultAccuracy() { return 0.0; }
    virtual bool IsStartValueOnInterval(const ExperimentUID& setID) const;
    virtual bool IsSampled() const { return false; }
    virtual double GetSampleRate(const ExperimentUID& setID) const;
    virtual void SetNeverPreviews(bool never) { mNeverPreviews = never; }
    virtual void SetExpectsFramedData(bool expects) { mExpectsFramedData = expects; }
    virtual void CreatePredictionDataSet(ExperimentUID& setID, const QString& nameFormat, unsigned int number,
                                         ZData::IndependentVariableType::Enum type);
    virtual bool GetSpareFlag() const { return mSpareFlag; }
    virtual ZData::IDataMeasurement* GetDataMeasurementInterface() = 0;
    // Answered by the calculation measurement.
    virtual ZCalculationMeasurement* GetCalculationMeasurement() const { return nullptr; }

    // --- Collection and replay (the families extend these) ---
    virtual void StartCollectingData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                                     unsigned int number, ZData::RecordingMode::Enum mode, double time,
                                     bool flag, double stopTime, bool live);
    virtual void ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode);
    virtual void StartKeepingData(double keepFrom, double keepTo, ZData::RecordingMode::Enum mode,
                                  double stopTime);
    // The base keeps nothing: InvalidOperation.
    virtual unsigned int KeepCurrentDataValue(unsigned int index, ZDataValue& value);
    virtual void StopCollectingData(double stopTime);
    virtual void StartCollectingRemoteData(const ExperimentUID& setID,
                                           ZData::DataParameter::DataGroup::Enum group, unsigned int number,
                                           ZData::RecordingMode::Enum mode);
    // Spelled so: the repository calls this name.
    virtual void StopCollectinRemoteData();
    virtual ZData::IDataInfo* GetDeletedDataInfo(const ExperimentUID& setID) const;
    // The most recently deleted set of that group, or null.
    ZData::IDataInfo* GetLatestDeletedDataInfo(ZData::DataParameter::DataGroup::Enum group) const;
    virtual ZData::IDataInfo* GetDeletedDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                                 unsigned int number) const;
    virtual void DeleteDataSet(const ExperimentUID& setID, bool keep, ZData::DeleteRunReason::Enum reason);
    virtual void RecoverDataSet(const ExperimentUID& setID);
    virtual ZDataSet* GetDataSet(const ExperimentUID& setID) const;
    virtual ZDataSet* GetDataSet(ZData::DataParameter::DataGroup::Enum group, unsigned int number) const;
    virtual ZDataSet* GetDataSetByName(const QString* name) const;
    virtual void StartDataReplay(const ExperimentUID& setID, ZData::IDataReplayControl* control);
    virtual void StopDataReplay();
    virtual void GotoReplayTime(double) {}
    // A sensor measurement marks its current monitor data set; the base ignores it.
    virtual void MonitorRunSampleRateChanged(bool) {}
    virtual bool IsCollectingDataSetFlagged() const { return false; }
    virtual void SetCollectingDataSetFlag(bool) {}
    virtual void RestorePreferredColorUse(ZColor color);
    virtual void RestorePreferredColorUse(const QMap<ExperimentUID, ZDataSymbol>& symbols);
    virtual ExperimentUID AddSpecialDataSet(ZData::DataParameter::DataGroup::Enum group, unsigned int number,
                                            const ExperimentUID& setID, const QString& name,
                                            ZData::IndependentVariableType::Enum type, bool readOnly,
                                            IDataStorage* independent, IDataStorage* dependent,
                                            double zeroOffset);
    virtual void SuspendEventFiring() { mEventFiringSuspended = true; }
    virtual void ResumeEventFiring();

    // --- Container callbacks of the data sets ---
    using ZDataSource::GetDataSourceID;
    using ZDataSource::GetDataToken;
    using ZDataSource::GetGenericMeasurementType;
    using ZDataSource::GetNumberFormatter;
    using ZDataSource::GetPreferredColor;
    ZDataToken GetDataToken() override { return ZDataSource::GetDataToken(); }
    ExperimentUID GetDataSourceID() override { return ZDataSource::GetDataSourceID(); }
    double GetRegularInterval() override
    {
        return static_cast<const ZDataMeasurement*>(this)->GetRegularInterval();
    }
    bool IsStartValueOnInterval(const ExperimentUID& setID) override;
    bool IsSampled() override { return static_cast<const ZDataMeasurement*>(this)->IsSampled(); }
    double GetSampleRate(const ExperimentUID& setID) override;
    ZNumberFormatter GetNumberFormatter() override { return ZDataSource::GetNumberFormatter(); }
    ZData::GenericMeasurementType::Enum GetGenericMeasurementType() override
    {
        return static_cast<const ZDataMeasurement*>(this)->GetGenericMeasurementType();
    }
    ZData::IDataSource* GetDataSource() override { return GetDataSourceInterface(); }
    void _NotifyStorageOverflow() override;
    bool IsPreviewRecording() override { return IsInManualOrPreStartCollection(); }
    bool _IsSwitchingFromPreStartMode() override { return mSwitchingFromPreStart; }
    void _NotifyReceivedStopTime() override;
    bool HasPreferredColor() override { return GetUsePreferredColor(); }
    unsigned int GetPreferredColor() override;
    ZData::IDataStore* GetDataStore() const override { return ZDataSource::GetDataStore(); }
    bool IsInManualOrPreStartCollection() const;

    virtual void CreateDataStorage(ZData::IndependentVariableType::Enum type, IDataStorage** independent,
                                   IDataStorage** dependent, double period, bool regular);

    // --- Raise hooks of the measurement's events (sender: the family's interface) ---
    virtual void RaiseDataSetAddedEvent(ZData::ZDataSetAddedEventArgs& args) = 0;
    virtual void RaiseDataSetRemovedEvent(ZData::ZDataSetDeletedEventArgs& args) = 0;
    virtual void RaiseDataSetRecoveredEvent(ZData::ZDataSetUndeletedEventArgs& args) = 0;
    virtual void RaiseDataSetsTrackRunsChangedEvent(ZData::ZDataSetsTrackRunsChangedEventArgs& args) = 0;
    virtual bool PendingActionItemsAreEqual(const ZPendingActionItem* a, const ZPendingActionItem* b) const;
    // Families handle their own actions (3 and above).
    virtual void NotifyPendingAction(ZPendingActionItem&) {}

    // --- Overrides of the data-source base ---
    void SetNumberFormatter(ZNumberFormatter& formatter) override;
    void SetUsePreferredColor(bool use) override;
    void SetPreferredColor(ZColor color) override;
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override { return mDataGroup; }
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // --- Set list ---
    void AddDataSetToList(ZDataSet* set);
    void DeleteDataSetFromList(const ExperimentUID& setID, bool keep);
    void RecoverDeletedDataSet(const ExperimentUID& setID);
    void ClearDataSetList();
    ZDataSet* RemoveDataSetFromDeletedList(const ExperimentUID& setID);
    int FindIndexOfDeletedDataSet(const ExperimentUID& setID) const;
    bool HasData() const;

    void GetGroupedOrderedDataSetIDList(GroupedIDMap& out, ZData::DataSetFilter::Enum filter) const;
    void GetOrderedDataSetIDListOfGroup(NumberToIDMap& out, ZData::DataParameter::DataGroup::Enum group,
                                        ZData::DataSetFilter::Enum filter) const;
    // The sets of `group` in the order GetLatestDataSetID would answer them if each were deleted in
    // turn: by descending number, of sets that share a number the later identifier first.
    QVector<ExperimentUID> GetDataSetIDsLatestFirst(ZData::DataParameter::DataGroup::Enum group,
                                                    ZData::DataSetFilter::Enum filter) const;
    void GetDataSetIDList(QList<ExperimentUID>& ids, ZData::DataSetFilter::Enum filter) const;
    void GetDataSetList(QList<ZData::IDataInfo*>& sets, ZData::DataSetFilter::Enum filter) const;
    void GetDataSetRunNumberList(QVector<unsigned int>& numbers, ZData::DataSetFilter::Enum filter) const;

    unsigned int GetNextSnapshotNumber(ZData::DataParameter::DataGroup::Enum keyGroup, unsigned int keyNumber,
                                       ZData::DataParameter::DataGroup::Enum snapshotGroup);

    void AddPendingItemToList(int action, ZEventArgs* args);
    void ClearPendingActionItemList();
    bool IsEventFiringSuspended() const { return mEventFiringSuspended; }

    void SetDataGroup(ZData::DataParameter::DataGroup::Enum group) { mDataGroup = group; }
    ZData::RecordingMode::Enum GetRecordingMode() const { return mRecordingMode; }
    ZDataSet* GetCollectingDataSet() const { return mCollectingDataSet; }
    bool IsReplaying() const { return mReplaying; }
    ExperimentUID GetReplayDataSetID() const { return mReplayDataSetID; }
    ZData::IDataReplayControl* GetReplayControl() const { return mReplayControl; }
    bool GetNeverPreviews() const { return mNeverPreviews; }
    bool GetExpectsFramedData() const { return mExpectsFramedData; }

    void SaveGroupTypeNumToSnapshotNumMaps(QDomElement& element) const;
    void OpenGroupTypeNumToSnapshotNumMaps(QDomElement& element);

protected:
    // An empty buffered storage of that kind (none for a kind without storage), as the typed-in and
    // snapshot families make them.
    static IDataStorage* NewBufferStorage(ZData::BufferStorageType::Enum type);
    // A new set of values of dependentType beside independent (owned by the set), named when name is not
    // empty, added to the list.
    ZDataSet* AddBufferedDataSet(const ExperimentUID& setID, unsigned int number,
                                 ZData::DataParameter::DataGroup::Enum group,
                                 ZData::IndependentVariableType::Enum type, IDataStorage* independent,
                                 ZData::BufferStorageType::Enum dependentType, const QString& name);
    // Destroys every set and discards held-back announcements without raising anything; the families'
    // destructors call it while their own parts still answer the sets.
    void ReleaseAllDataSets();
    void SetCollectingDataSet(ZDataSet* set) { mCollectingDataSet = set; }
    void SetRecordingMode(ZData::RecordingMode::Enum mode) { mRecordingMode = mode; }
    void SetSwitchingFromPreStart(bool switching) { mSwitchingFromPreStart = switching; }
    bool IsSwitchingFromPreStart() const { return mSwitchingFromPreStart; }
    void SetSpareFlag(bool flag) { mSpareFlag = flag; }
    // Clock timers replay their own series and take the flag without the base's set handling.
    void SetReplaying(bool replaying) { mReplaying = replaying; }

private:
    typedef std::map<ZGroupDataTypeAndNumber, unsigned int> SnapshotMap;

    static bool PassesFilter(const ZDataSet* set, ZData::DataSetFilter::Enum filter, bool runRule);
    void AnnounceRemoval(const ExperimentUID& setID, ZDataSet* set, bool keep);
    void RecolorSets(bool usePreferred);
    static void SaveGroupTypeNumToSnapshotNumMap(QDomElement& parent, const QString& name,
                                                 const SnapshotMap& map);
    static void OpenGroupTypeNumToSnapshotNumMap(QDomElement& parent, const QString& name, SnapshotMap& map);

    ZData::DataParameter::DataGroup::Enum mDataGroup = ZData::DataParameter::DataGroup::NoGroup;
    std::map<ExperimentUID, std::unique_ptr<ZDataSet>> mDataSets;
    std::vector<std::unique_ptr<ZDataSet>> mDeletedDataSets;
    ZDataSet* mCollectingDataSet = nullptr;
    ZData::RecordingMode::Enum mRecordingMode = ZData::RecordingMode::None;
    bool mSwitchingFromPreStart = false;
    bool mNeverPreviews = false;
    bool mExpectsFramedData = false;
    bool mReplaying = false;
    ExperimentUID mReplayDataSetID;
    ZData::IDataReplayControl* mReplayControl = nullptr;
    bool mEventFiringSuspended = false;
    std::vector<std::unique_ptr<ZPendingActionItem>> mPendingActionItems;
    // Sets whose removal was announced while suspended; destroyed when the removal is delivered.
    std::map<ZEventArgs*, std::unique_ptr<ZDataSet>> mSetsAwaitingDestruction;
    bool mSpareFlag = false;
    SnapshotMap mNextScopeSnapshotNumbers;
    SnapshotMap mNextFFTSnapshotNumbers;
};
