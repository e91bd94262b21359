#pragma once
#include "ExperimentUID.h"
#include "IDataStorage.h"
#include "IIndependentMeasurement.h"
#include "ZDataAssociation.h"
#include "ZDataAssociationContainer.h"
#include "ZDataConstants.h"
#include "ZDataEnums.h"
#include "ZDataMeasurement.h"
#include "ZDataParameter.h"
#include "ZDataToken.h"
#include "ZDataValue.h"
#include "ZDateTime.h"
#include "ZEventArgs.h"
#include <QList>
#include <QVarLengthArray>
#include <QString>
#include <QVector>
#include <map>
#include <memory>
#include <vector>

class QDomElement;
class ZDataBundle;
class ZDataSet;

namespace ZData
{
class IDataReplayControl;
}

// Base of the independent columns (time, date-time, wavelength). It owns no samples: for every run of
// the columns it serves (one association each) it keeps one data set whose values are their independent
// values, merged in ascending order, each distinct value once. A proxy has a master of the same kind
// whose names, units and format it shows, and follows one specific data set per column in its auto set.
class ZIndependentMeasurement : public ZDataMeasurement, public ZDataAssociationContainer
{
public:
    // The window through which values are merged into one own data set: a block of values around the
    // point of interest, written back from the first changed index.
    class DataSetCache
    {
    public:
        explicit DataSetCache(ZDataSet& set);
        ~DataSetCache();

        DataSetCache(const DataSetCache&) = delete;
        DataSetCache& operator=(const DataSetCache&) = delete;

        void Initialize();
        void ClearCache();
        unsigned int CacheMoreData(unsigned int index);
        unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value);
        // The set indexes of the window that brackets v; both 0xFFFFFFFF when there is nothing to search.
        unsigned int CacheDataAroundDataValue(const ZDataValue& v, unsigned int& low, unsigned int& high);
        unsigned int AppendDataRange(const QVector<ZDataValue>& values,
                                     const QVector<ZDataValue>& independents);
        unsigned int InsertDataAtIndex(unsigned int index, const ZDataValue& value,
                                       const ZDataValue& independent);
        unsigned int ModifyDataAtIndex(unsigned int index, const ZDataValue& value,
                                       const ZDataValue& independent);
        unsigned int FlushCache();
        // Writes the changes back but keeps the window, so the next merge into the set need not read
        // it again.
        unsigned int WriteBack();
        // Whether a kept window still matches the set at both of its ends.
        bool WindowMatchesSet() const;

        ZDataSet* GetDataSet() const { return mDataSet; }
        unsigned int GetCount() const { return mCount; }
        const ZDataValue& GetLastValue() const { return mLastValue; }
        unsigned int GetSearchDistance() const { return mSearchDistance; }
        void SetSearchDistance(unsigned int distance) { mSearchDistance = distance; }
        bool IsDirty() const { return mDirty; }
        unsigned int GetBaseIndex() const { return mBaseIndex; }
        unsigned int GetWindowSize() const { return static_cast<unsigned int>(mValues.size()); }

    private:
        // Loads a window around index when it lies before the window or more than one past its end.
        unsigned int EnsureWindowFor(unsigned int index);

        bool mDirty = false;
        QVector<ZDataValue> mValues;
        QVector<ZDataValue> mIndependents;
        unsigned int mBaseIndex = 0xFFFFFFFFu;
        unsigned int mDirtyFromIndex = 0xFFFFFFFFu;
        ZDataSet* mDataSet = nullptr;
        unsigned int mCount = 0;
        ZDataValue mLastValue;
        unsigned int mSearchDistance = 0xFFFFFFFFu;
    };

    // A run start or a recovery held back while event firing is suspended.
    class ZPendingCreateAndFillDataSetAction : public ZEventArgs
    {
    public:
        ZPendingCreateAndFillDataSetAction(const ExperimentUID& id,
                                           ZData::DataParameter::DataGroup::Enum group, unsigned int run,
                                           bool recover, bool recording)
            : mDataSetID(id), mDataGroup(group), mRunNumber(run), mRecover(recover), mRecording(recording)
        {
        }
        const ExperimentUID& GetDataSetID() const { return mDataSetID; }
        ZData::DataParameter::DataGroup::Enum GetDataGroup() const { return mDataGroup; }
        unsigned int GetRunNumber() const { return mRunNumber; }
        bool GetRecover() const { return mRecover; }
        bool GetRecording() const { return mRecording; }

    private:
        ExperimentUID mDataSetID;
        ZData::DataParameter::DataGroup::Enum mDataGroup;
        unsigned int mRunNumber;
        bool mRecover;
        bool mRecording;
    };

    enum PendingAction : int
    {
        RecoverDataSetAction = 3,
        StartCollectionAction = 4
    };

    static const ZData::DataSetFilter::Enum sOthersDataSetFilter;
    static const ZData::DataSetFilter::Enum sMyDataSetFilter;
    static constexpr unsigned int BlockSize = 100000;

    // The first bool has no effect.
    ZIndependentMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                            ZData::IndependentMeasurementType::Enum type, bool unused, bool forwardPreview,
                            ZIndependentMeasurement* master, ZDataBundle* bundle);
    ~ZIndependentMeasurement() override;

    // --- The independent-measurement operations ---
    virtual ZData::IIndependentMeasurement* GetIndependentMeasurementInterface() = 0;
    virtual ZData::IndependentMeasurementType::Enum GetIndependentMeasurementType() const { return mType; }
    virtual void AddAssociation(const ZDataToken& token);
    virtual void RemoveAssociation(const ZDataToken& token);
    virtual void UpdateAssociationDataSet(const ZDataToken& token, const ExperimentUID& setID);
    virtual void BeginBatchAddRemove() { mBatch = true; }
    virtual void EndBatchAddRemove();
    virtual void SetInformationOnly(bool informationOnly);
    virtual bool IsInformationOnly() const { return mInformationOnly; }
    virtual bool IsMaster() const { return mMaster == nullptr; }
    virtual double GetResolution() const { return _GetResolution(); }

    // --- Container notifications ---
    void NotifyBaseUnitChanged(ZDataAssociation&, ZData::ZUnitChangedEventArgs&) override {}
    void NotifyDefaultUnitChanged(ZDataAssociation&, ZData::ZUnitChangedEventArgs&) override {}
    void NotifyDataSetAdded(ZDataAssociation& association, ZData::ZDataSetAddedEventArgs& args) override;
    void NotifyDataSetDeleted(ZDataAssociation& association, ZData::ZDataSetDeletedEventArgs& args) override;
    void NotifyDataSetUndeleted(ZDataAssociation&, ZData::ZDataSetUndeletedEventArgs&) override {}
    void NotifyDataSetReplaced(ZDataAssociation&, ZData::ZDataSetAddedEventArgs&) override {}
    void NotifyDataSetsTrackRunsChanged(ZDataAssociation&,
                                        ZData::ZDataSetsTrackRunsChangedEventArgs&) override
    {
    }
    void NotifyDataSourceDeleted(ZDataAssociation& association,
                                 ZData::ZDataSourceDeletedEventArgs& args) override;
    void NotifyDataSourceUndeleted(ZDataAssociation&, ZData::ZDataSourceUndeletedEventArgs&) override {}
    void NotifyDataChanged(ZDataAssociation& association, ZDataSet& set,
                           ZData::ZDataChangedEventArgs& args) override;
    void NotifyDataSetCleared(ZDataAssociation& association, ZDataSet& set,
                              ZData::ZDataChangedEventArgs& args) override;
    void NotifyFrameStarted(ZDataAssociation& association, ZDataSet& set) override;
    void NotifyFrameEnded(ZDataAssociation& association, ZDataSet& set) override;

    // --- Hooks of the families ---
    virtual void AboutToAddAssociation(ZDataAssociation&) {}
    virtual void AssociationRemoved(ZDataAssociation&, bool) {}
    virtual void CreatedNewDataSet(ZDataSet&, unsigned int) {}

    // --- Data-set bookkeeping ---
    virtual void RemoveAssociation(int position, bool notify);
    // Keeps exactly one own data set per run that the associations know, then refills them.
    virtual void EvaluateAssociations();
    // Makes sure the own set exists with storages of the right kind (interval or buffer).
    virtual void CreateDataSet(const ExperimentUID& id, ZData::DataParameter::DataGroup::Enum group,
                               unsigned int run, const QString& name, bool force);
    virtual void FillDataSet(const ExperimentUID& id);
    // Rebuilds the set's values from its dependent sets from the time `from` on (empty: everything).
    virtual void UpdateDataSet(ZDataSet* set, ZDataValue& from);
    virtual bool IsMultiple(double a, double b);
    virtual void InsertDataIntoDataSet(ZDataSet& target, ZDataSet& source, unsigned int first,
                                       unsigned int last);
    virtual unsigned int FindInsertPoint(DataSetCache* cache, ZDataValue& value, unsigned int hint,
                                         bool& exists, bool& append);
    virtual double _GetResolution() const;
    virtual void ResetAccuracy();
    virtual void _SetDefaultAccuracy(double accuracy);
    virtual bool AllAssociationFramesHaveCompleted() const;
    virtual void RemoveAllDataSetCaches();
    virtual void RemoveDataSetCacheFromList(ExperimentUID id);
    virtual bool ADataAssociationReferencesThisDataSet(ExperimentUID id);

    // --- Answered by the master for a proxy ---
    QString GetQualifiedName(ZData::NamingConventionID::Enum convention,
                             ZData::NamingQualifierMask::Enum mask) const override;
    QString GetGenericName() const override;
    QString GetMeasurementName() const override;
    QString GetLongName() const override;
    QString GetQualifiedLongName() const override;
    void SetLongName(const QString& name) override;
    QString GetShortName() const override;
    QString GetQualifiedShortName() const override;
    void SetShortName(const QString& name) override;
    QString GetSymbolName() const override;
    void SetSymbolName(const QString& name) override;
    void SetShowMeasurementSymbol(bool show) override;
    bool GetShowMeasurementSymbol() const override;
    QString GetDefaultUnitString() const override;
    ZData::UnitType::Enum GetBaseUnit() const override;
    ZData::UnitType::Enum GetDefaultUnit() const override;
    void SetDefaultUnit(ZData::UnitType::Enum unit) override;
    void GetListOfValidUnits(QList<ZData::UnitInfo>& units) const override;
    void SetNumberFormatter(ZNumberFormatter& formatter) override;
    ZNumberFormatter GetNumberFormatter() const override;
    double GetDefaultAccuracy() const override;

    // --- Other overrides of the data-source and data-measurement bases ---
    void SetDefaultAccuracy(double accuracy) override;
    void ResetDefaults() override;
    bool HasRegularInterval() const override;
    double GetRegularInterval() const override { return mRegularInterval; }
    // The repository calls this with true when the monitor run's sample rate changes.
    void MonitorRunSampleRateChanged(bool changed) override { mRecreate = changed; }
    void StartCollectingData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                             unsigned int number, ZData::RecordingMode::Enum mode, double time, bool flag,
                             double stopTime, bool recording) override;
    void ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode) override;
    void StopCollectingData(double stopTime) override;
    void StartDataReplay(const ExperimentUID& setID, ZData::IDataReplayControl* control) override;
    void StopDataReplay() override;
    void RecoverDataSet(const ExperimentUID& setID) override;
    void NotifyPendingAction(ZPendingActionItem& item) override;
    bool PendingActionItemsAreEqual(const ZPendingActionItem* a, const ZPendingActionItem* b) const override;
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // --- Accessors ---
    ZIndependentMeasurement* GetMaster() const { return mMaster; }
    ZDataBundle* GetBundle() const { return mBundle; }
    const ExperimentUID& GetAutoSetID() const { return mAutoSetID; }
    unsigned int GetAutoSetRunNumber() const { return mAutoSetRunNumber; }
    ZDataSet* GetAutoSet() const;
    int GetNumberOfAssociations() const { return static_cast<int>(mAssociations.size()); }
    ZDataAssociation* GetAssociation(int position) const;
    bool GetForwardPreviewDefault() const { return mForwardPreview; }
    bool IsUsingGlobalDefaultAccuracy() const { return mUsingGlobalDefaultAccuracy; }
    bool GetRecreateFlag() const { return mRecreate; }
    double GetMergeResolution() const { return mResolution; }
    DataSetCache* GetDataSetCache(const ExperimentUID& id) const;

protected:
    void SetAutoSet(const ExperimentUID& id, unsigned int run)
    {
        mAutoSetID = id;
        mAutoSetRunNumber = run;
    }
    void SetRegularInterval(double interval) { mRegularInterval = interval; }
    void ForgetMaster() { mMaster = nullptr; }
    // The first step of a family's destructor, while its raise hooks still answer.
    void _InitialDestructorCleanup();

private:
    typedef ZData::DataParameter::DataGroup::Enum Group;

    // How the dependent sets of one own set are sampled.
    using SetIDs = QVarLengthArray<ExperimentUID, 1>;
    struct DependentSampling
    {
        // Some dependent set has the own kind of independent values.
        bool found = false;
        // One was entered by hand.
        bool manual = false;
        // All lie on one grid of the interval, whose multiples they use.
        bool regular = false;
        double interval = 0.0;
        // The earliest start, looked for when making the auto set.
        ZDateTime start;
        // The dependent set identifiers of the association looked at last.
        SetIDs lastIDs;
    };

    // The dependent set identifiers of an association for the own set `id` (see CreateDataSet): at most
    // one, asked for each association and run whenever the associations change.
    SetIDs DependentSetIDs(ZDataAssociation& association, const ExperimentUID& id) const;
    // The steps of CreateDataSet.
    DependentSampling ClassifyDependentSets(const ExperimentUID& id, bool isAuto);
    void ForwardPreviewOfSlowestManualSet(const SetIDs& setIDs);
    // New storages when the set needs them (none for a set whose storages already fit); sets the regular
    // interval.
    void CreateStorages(const ExperimentUID& id, const ZDataSet* existing, const DependentSampling& sampling,
                        bool force, std::unique_ptr<IDataStorage>& values,
                        std::unique_ptr<IDataStorage>& independents);
    unsigned int BufferCapacityFor(const ExperimentUID& id) const;
    void JoinMasterAndRun(ZDataSet& set, const ZDateTime& start);
    QList<ZDataSet*> DependentSets(const ZDataSet& target) const;
    QList<ZDataSet*> ChangeTargets(ZDataAssociation& association, const ZDataSet& source) const;
    DataSetCache* CacheFor(ZDataSet& set);
    ZDataSet* ActivateCollectedSet(const ExperimentUID& id, Group group, unsigned int run, bool recording);
    void StoreAutoSetRecordingMode(ZData::RecordingMode::Enum mode);
    void RecreateRecoveredSet(const ExperimentUID& id, Group group, unsigned int run);
    void CopyIndependentValues(ZDataSet& target, ZDataSet* source);
    void CopyFromOneSet(ZDataSet& target, ZDataSet& source, const ZDataValue& from);
    void MergeIntoSet(ZDataSet& target, const QList<ZDataSet*>& sources, ZDataValue& from);
    void AppendBlocks(DataSetCache& cache, ZDataSet& source, unsigned int first, unsigned int last,
                      bool& readFailed);

    ZData::IndependentMeasurementType::Enum mType;
    bool mForwardPreview;
    bool mBatch = false;
    bool mInformationOnly = false;
    ZIndependentMeasurement* mMaster;
    ZDataBundle* mBundle;
    ExperimentUID mAutoSetID;
    unsigned int mAutoSetRunNumber = 0;
    std::vector<std::unique_ptr<ZDataAssociation>> mAssociations;
    double mRegularInterval = 0.0;
    bool mRecreate = false;
    double mResolution = ZData::MaxMeasurementResolution / 10.0;
    bool mUsingGlobalDefaultAccuracy = false;
    std::map<ExperimentUID, std::unique_ptr<DataSetCache>> mCaches;
};
