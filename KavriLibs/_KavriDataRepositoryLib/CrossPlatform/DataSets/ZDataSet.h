#pragma once
#include "IDataEdit.h"
#include "IDataInfo.h"
#include "IDataRead.h"
#include "IDataReplayControl.h"
#include "IDataSetContainer.h"
#include "IDataStorage.h"
#include "IFullReplayDataReadAccess.h"
#include "ISavable.h"
#include "IncludeExcludeRecoveryRec.h"
#include "ZDataChangedEventArgs.h"
#include "ZDataParameterValueChangedEventArgs.h"
#include "ZDataSegment.h"
#include "ZDataSegmentOwner.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDeletedDataTransactionID.h"
#include "ZEvent.h"
#include "ZEventHandlerHost.h"
#include "ZOwnedList.h"
#include "ZTimer.h"
#include <QList>
#include <QVector>
#include <atomic>
#include <memory>
#include <vector>

class ZRecursiveReadWriteLock;
class ZDataCache;
class ZDataSetTransactionRecord;
class ZDataStats;

namespace Vorlan
{
class IDataStreamProvider;
class IVorlan;
class ZNewDataEventArgs;
class MeasurementEventArgs;
} // namespace Vorlan

namespace ZData
{
class IDataParameterControl;
}

// One run's column of samples of one data source, held in an ordered list of segments.
//
// Threads: every read takes the set's recursive lock for reading and every change takes it for writing;
// events are raised after the lock is released, on the thread that made the change. Code under the write
// lock uses the unlocked helpers rather than taking the lock again for each read.
class ZDataSet : public ZData::IDataInfo,
                 public ZData::IDataRead,
                 public ZData::IFullReplayDataReadAccess,
                 public ZData::IDataEdit,
                 public ZDataSegmentOwner,
                 public ISavable,
                 public ZEventHandlerHost
{
public:
    typedef ZData::DataError::Enum Result;

    // What a recoverable deletion kept of one storage.
    class TransactionStorage
    {
    public:
        // kind is a storage type code (Number, Interval, Index or Text) or Nothing.
        static constexpr int Nothing = -1;
        int kind = Nothing;
        // Kinds Number and Text: a copy of the deleted values; Interval: the storage as it was.
        std::unique_ptr<IDataStorage> storage;
        // Kind Index: the value count before the deletion.
        unsigned int count = 0;
    };

    class DeletedDataTransactionRecord
    {
    public:
        unsigned int restoreIndex = 0;
        unsigned int restoreCount = 0;
        TransactionStorage independent;
        TransactionStorage dependent;
    };

    struct OffsetTransactionRecord
    {
        bool dependent = false;
        double offset = 0.0;
    };

    // One undoable edit; only the data of its type is used.
    class ModifiedDataTransactionRecord
    {
    public:
        enum Type : unsigned int
        {
            Deletion = 0,
            Exclusion = 1,
            Offset = 2
        };

        unsigned int type = Deletion;
        ExperimentUID id;
        std::unique_ptr<DeletedDataTransactionRecord> deletion;
        QVector<IncludeExcludeRecoveryRec> exclusion;
        OffsetTransactionRecord offset;
    };

    // Oldest first.
    typedef ZOwnedList<ModifiedDataTransactionRecord> TransactionList;

    // Values copied per read while keeping or putting back deleted values, and cleared per call.
    static constexpr unsigned int kKeptValueChunk = 1000000;
    static constexpr unsigned int kClearChunk = 100000;

    // Start, lead and deferred stop time (0: none) of a pending keep.
    struct KeepTask
    {
        double start = 0.0;
        double lead = 0.0;
        double stopTime = 0.0;
    };

    ZEvent<ZDataSet&, ZData::ZDataChangedEventArgs&> DataValuesChanged;
    ZEvent<ZDataSet&, ZData::ZDataSetDeletedEventArgs&> DataSetDeleted;
    ZEvent<ZDataSet&> FrameBegin;
    ZEvent<ZDataSet&> FrameEnd;
    ZEvent<ZDataSet&, ZData::ZDataChangedEventArgs&> DataSetCleared;

    // Takes ownership of both storages.
    ZDataSet(const ExperimentUID& id, const unsigned int& groupNumber,
             ZData::DataParameter::DataGroup::Enum group, bool readOnly,
             ZData::IndependentVariableType::Enum type, IDataStorage* independent, IDataStorage* dependent,
             IDataSetContainer* owner);
    // A set for a document to fill; it starts without a segment.
    explicit ZDataSet(IDataSetContainer* owner);
    ~ZDataSet() override;

    ZDataSet(const ZDataSet&) = delete;
    ZDataSet& operator=(const ZDataSet&) = delete;

    // --- Identity (IDataInfo) ---
    ExperimentUID GetDataSetID() const override { return mID; }
    QString GetName() const override;
    void SetName(const QString& name) override;
    void SetStartTime(const ZDateTime& time) override { mStartTime = time; }
    ZDateTime GetStartTime() const override;
    ZDateTime GetStopTime() const override;
    // A run's time parameter (start or stop) as a date; invalid when the run has none.
    static ZDateTime GetRunTime(unsigned int runNumber, const ExperimentUID& parameter);
    bool IsReadOnly() const override { return mReadOnly; }
    bool IsDataSetARun() const override { return mGroup == ZData::DataParameter::DataGroup::Run; }
    ZData::IDataSource* GetDataSource() const override;
    ZData::IDataRead* GetDataRead() override { return this; }
    ZDataToken GetDataToken() const override;
    bool IsSameSet(const ZDataToken& token) const override;
    ZColor GetDataSetColor() const override;
    void SetDataSetSymbol(const ZDataSymbol& symbol) override;
    ZDataSymbol* GetDataSetSymbol() override;
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return mIndependentType;
    }
    bool IndependentDataHasRegularInterval() const override;
    bool IndependentDataIsEverIncreasing() const override;
    double GetIndependentDataInterval() const override;
    bool IsDependentDataSortedAscending() const override;
    bool DependentDataHasRegularInterval() const override;
    double GetDependentDataInterval() const override;
    bool IsSampled() const override;
    double GetSampleRate() const override;
    bool IsCollectingData() const override { return mCollectingData; }
    bool IsUpdatingData() const override { return mUpdatingData; }
    bool IsReplaying() const override { return mReplaying; }
    bool IsCollectingPreviewData() const override;
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override { return mGroup; }
    unsigned int GetDataGroupNumber() const override { return mGroupNumber; }
    unsigned long long GetFrameNumber() const override { return mFrameCounter; }
    bool HasData() const override;
    bool HasDeletedData() const override;
    bool HasExcludedData() const override;
    bool HasExcludedDataInRange(unsigned int first, unsigned int last) const override;
    bool HasNonExcludedDataInRange(unsigned int first, unsigned int last) const override;
    bool HasTransaction() const override { return !mTransactions.isEmpty(); }
    bool HasOffsetTransaction() const override;
    ZData::RecordingMode::Enum GetRecordingMode() const override;
    bool CanOffsetIndependentValues() const override;
    bool CanOffsetDependentValues() const override;
    double GetCurrentIndependentValueOffset() const override;
    double GetCurrentDependentValueOffset() const override;

    bool IsStartValueOnInterval() const;

    // Inline setters of the owners; no lock.
    void SetClearOnFirstData(bool clear) { mClearOnFirstData = clear; }
    void SetPreviewIntake(bool preview) { mPreviewIntake = preview; }
    void SetCollectingData(bool collecting) { mCollectingData = collecting; }
    void SetUpdatingData(bool updating) { mUpdatingData = updating; }
    void ResetFrameCounter() { mFrameCounter = 0; }
    void SetKeepFromValue(const ZDataValue& keepFrom) { mKeepFromValue = keepFrom; }
    const ZDataValue& GetKeepFromValue() const { return mKeepFromValue; }
    double GetTimeOffset() const { return mTimeOffset; }
    double GetStopTimeValue() const { return mStopTime; }
    bool IsStopTimeReported() const { return mStopTimeReported; }
    bool IsPreviewIntake() const { return mPreviewIntake; }
    bool IsFrameInProgress() const { return mFrameInProgress; }
    bool HasKeepTask() const { return mKeepTask != nullptr; }
    IDataSetContainer* GetOwner() const { return mOwner; }
    Vorlan::IDataStreamProvider* GetProvider() const { return mProvider; }

    // Segments; the caller holds the lock or owns the set's thread.
    int GetSegmentCount() const { return mSegments.size(); }
    ZDataSegment* GetSegment(int i) const { return mSegments.value(i); }
    ZDataSegment* GetLiveSegment() const { return mLiveSegment; }
    ZDataSegment* GetCompletedSegment() const { return mCompletedSegment; }
    std::unique_ptr<ZDataSegment> CreateSegment(IDataStorage* dependent, IDataStorage* independent);
    void GetSegmentRange(unsigned int first, unsigned int last, QList<ZDataSegment*>& segments) const;
    ZDataSegment* FindSegment(unsigned int index) const;
    void NotifyLinkedSegmentDeleted(ZDataSegment& segment) override;

    // --- Reads (IDataRead) ---
    ZData::IDataInfo* GetDataInfo() override { return this; }
    unsigned int GetDataSize() const override;
    unsigned int GetNonPreviewDataSize() const override;
    void GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZStringValue>& values) const override;
    bool LendDataRange(unsigned int first, unsigned int count,
                       const ZDataValueRunVisitor& visit) const override;
    // Both columns under one hold of the lock.
    bool LendRowRange(unsigned int first, unsigned int count, const ZDataRowRunVisitor& visit) const override;
    // As LendDataRange, past the replay limit as the full-access reads.
    bool LendDataRangeFullAccess(unsigned int first, unsigned int count,
                                 const ZDataValueRunVisitor& visit) const;
    // As LendRowRange, past the replay limit as the full-access reads.
    bool LendRowRangeFullAccess(unsigned int first, unsigned int count,
                                const ZDataRowRunVisitor& visit) const;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZStringValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZStringValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const override;
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override;
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override;
    unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                   bool limitToSize) const override;
    unsigned int GetIndexOfIndependentData(const ZDataValue& x) const override;
    void TransformAttributeValueOut(ZDataValue& value) const override;
    unsigned int GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const override;
    unsigned int GetMaxIndexOfAnyTime(const ZDataValue& t) const;

    // --- Reads without the replay limit (IFullReplayDataReadAccess) ---
    unsigned int GetDataSizeFullAccess() const override;
    unsigned int GetDataAtIndexFullAccess(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataRangeAtIndexFullAccess(unsigned int first, unsigned int& count,
                                               QVector<ZDataValue>& values) const override;
    unsigned int GetDataByIndependentVarFullAccess(const ZDataValue& x, unsigned int& index,
                                                   ZDataValue& value) const override;
    unsigned int GetIndependentValueAtIndexFullAccess(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndexFullAccess(unsigned int first, unsigned int& count,
                                                          QVector<ZDataValue>& values) const override;

    // Internal forms with the full-access flag.
    unsigned int _GetDataAtIndex(unsigned int index, ZDataValue& value, bool fullAccess) const;
    unsigned int _GetDataRangeAtIndex(unsigned int first, unsigned int& count, QVector<ZDataValue>& values,
                                      bool fullAccess) const;
    unsigned int _GetDataByIndependentVar(const ZDataValue& x, unsigned int& index, ZDataValue& value,
                                          bool fullAccess) const;
    unsigned int _GetIndependentValueAtIndex(unsigned int index, ZDataValue& value, bool fullAccess) const;
    unsigned int _GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                 QVector<ZDataValue>& values, bool fullAccess) const;
    unsigned int _GetCurrentDataValue(ZDataValue& value, bool fullAccess) const;
    unsigned int _GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp, bool limitToSize,
                                                    bool fullAccess) const;
    unsigned int _GetIndexOfIndependentData(const ZDataValue& x, bool fullAccess) const;

    // The last complete frame while double buffering (its own indexes, from 0).
    unsigned int GetDataSizeCompletedBuffer() const;
    unsigned int GetDataAtIndexCompletedBuffer(unsigned int index, ZDataValue& value) const;
    unsigned int GetIndependentValueAtIndexCompletedBuffer(unsigned int index, ZDataValue& value) const;
    unsigned int GetDataRangeAtIndexCompletedBuffer(unsigned int first, unsigned int& count,
                                                    QVector<ZDataValue>& values) const;
    unsigned int GetIndependentDataRangeAtIndexCompletedBuffer(unsigned int first, unsigned int count,
                                                               QVector<ZDataValue>& values) const;
    unsigned int GetDataByIndependentVarCompletedBuffer(const ZDataValue& x, unsigned int& index,
                                                        ZDataValue& value) const;
    unsigned int GetCurrentDataValueCompletedBuffer(ZDataValue& value) const;

    // --- Edits (IDataEdit) ---
    unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                const ZDataValue& dependent) override;
    unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                const ZStringValue& dependent) override;
    unsigned int SetDataByOrderedIndependentValue(const ZDataValue& independent,
                                                  const ZDataValue& dependent) override;
    unsigned int AppendDataValue(const ZDataValue& independent, const ZDataValue& dependent) override;
    unsigned int AppendDataValue(const ZDataValue& independent, const ZStringValue& dependent) override;
    unsigned int AppendDataRange(QVector<ZDataValue>& independent, QVector<ZDataValue>& dependent) override;
    unsigned int InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZDataValue& dependent) override;
    unsigned int InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZStringValue& dependent) override;
    unsigned int InsertDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                        QVector<ZDataValue>& dependent) override;
    unsigned int ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZDataValue& dependent) override;
    unsigned int ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZStringValue& dependent) override;
    unsigned int ModifyDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                        QVector<ZDataValue>& dependent) override;
    unsigned int ModifyDependentDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& dependent) override;
    unsigned int ClearDataAtIndex(unsigned int index) override;
    unsigned int ClearDataRangeAtIndex(unsigned int first, unsigned int last) override;
    unsigned int ClearAllData() override;
    unsigned int DeleteDataAtIndex(unsigned int index) override;
    unsigned int DeleteDataRangeAtIndex(ExperimentUID& transactionID, unsigned int first, unsigned int last,
                                        bool recoverable) override;
    unsigned int RecoverDeletedDataBlock(const ExperimentUID& transactionID) override;
    unsigned int ExcludeDataRange(ExperimentUID& transactionID, unsigned int first,
                                  unsigned int last) override;
    unsigned int IncludeDataRange(ExperimentUID& transactionID, unsigned int first,
                                  unsigned int last) override;
    unsigned int ReverseIncludeExcludeTransaction(const ExperimentUID& transactionID) override;

    // Internal forms: with internal true the read-only flag is not looked at.
    unsigned int _AppendDataValue(const ZDataValue& independent, const ZDataValue& dependent, bool internal);
    unsigned int _AppendDataValue(const ZDataValue& independent, const ZStringValue& dependent,
                                  bool internal);
    unsigned int _AppendDataRange(QVector<ZDataValue>& independent, QVector<ZDataValue>& dependent,
                                  bool internal);
    unsigned int _InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                    const ZDataValue& dependent, bool internal);
    unsigned int _InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                    const ZStringValue& dependent, bool internal);
    unsigned int _InsertDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                         QVector<ZDataValue>& dependent, bool internal);
    unsigned int _ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                    const ZDataValue& dependent, bool internal);
    unsigned int _ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                    const ZStringValue& dependent, bool internal);
    unsigned int _ModifyDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                         QVector<ZDataValue>& dependent, bool truncate, bool internal);
    // A recoverable deletion keeps the deleted values in a transaction (unless noTransaction), and id
    // receives its identifier.
    unsigned int _DeleteDataRange(ZData::ZDeletedDataTransactionID& id, ZData::ZDataIndex first,
                                  ZData::ZDataIndex last, bool recoverable, bool unused, bool noTransaction);
    unsigned int _ClearDataAtIndex(unsigned int index, bool internal);
    unsigned int _ClearDataRangeAtIndex(unsigned int first, unsigned int last, bool internal);
    unsigned int _DeleteDataAtIndex(unsigned int index, bool internal);
    // With noTransaction no record is made and id stays null.
    unsigned int _ExcludeDataRange(ExperimentUID& id, unsigned int first, unsigned int last,
                                   bool noTransaction);
    unsigned int _IncludeDataRange(ExperimentUID& id, unsigned int first, unsigned int last,
                                   bool noTransaction);
    unsigned int _SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                 const ZDataValue& dependent, bool internal);
    unsigned int _SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                 const ZStringValue& dependent, bool internal);
    unsigned int _SetDataByOrderedIndependentValue(const ZDataValue& independent, const ZDataValue& dependent,
                                                   bool internal);

    // --- Transactions ---
    // Moves the set's transactions into the record (deleting what the record held).
    bool AcquireDataSetTransactionRecord(ZDataSetTransactionRecord& record);
    // Takes the record's transactions and replays them without making new ones.
    bool ApplyDataSetTransactionRecord(ZDataSetTransactionRecord& record);
    const TransactionList& GetTransactions() const { return mTransactions; }
    bool DataHasBeenDeleted() const { return mDataHasBeenDeleted; }

    // --- Offsets: absolute; every segment gets the same one ---
    unsigned int _OffsetIndependentValues(double offset, bool noTransaction);
    unsigned int _OffsetDependentValues(double offset, bool noTransaction);
    bool _CanOffsetIndependentValues() const;
    bool _CanOffsetDependentValues() const;
    double _GetCurrentIndependentValueOffset() const;
    double _GetCurrentDependentValueOffset() const;

    // --- Base64 range text: the raw 12-byte records of number storages ---
    // Characters of the text of that many records, unpadded.
    static quint64 Base64TextLength(quint64 records);
    // On success *text is a new[] array the caller deletes; null for a count of 0.
    unsigned int GetBase64EncodedDataRange(unsigned int first, unsigned int count, unsigned int previewLimit,
                                           bool includeIndependent, char** text);
    static unsigned int Base64EncodeDataCache(ZDataCache* cache, unsigned int first, unsigned int count,
                                              char* out);
    // The two ranges as one continuous text.
    static unsigned int Base64EncodeDataCache(ZDataCache* cache, unsigned int first, unsigned int count,
                                              unsigned int secondFirst, unsigned int secondCount, char* out);
    // Writes only the outputs that apply; the record size, or 0 when the last dependent storage is not a
    // number storage.
    unsigned int GetBase64DecodingDataMetrics(unsigned int first, unsigned int count, bool includeIndependent,
                                              unsigned int& modifyCount, unsigned int& gapCount,
                                              unsigned int& appendCount, unsigned int& textLength,
                                              unsigned int& dependentOffset);
    unsigned int SetBase64DecodedDataRange(unsigned int first, unsigned int count, bool includeIndependent,
                                           const char* text);
    // text holds at least the characters of count records.
    static unsigned int WriteBase64DecodedDataRangeDirectlyToStorage(IDataStorage* storage,
                                                                     unsigned int first, unsigned int count,
                                                                     unsigned int appendCount,
                                                                     const char* text);
    static unsigned int UpdateIndependentIntervalStorage(IDataStorage* storage, unsigned int first,
                                                         unsigned int count);
    // Decodes groups of 4 characters until byteCount bytes are written; the bytes written.
    static unsigned int DecodeBase64PartialBuffer(unsigned int byteCount, const char* text, char* out);

    // Segment upkeep.
    void _ClearAllData();
    void AdjustSegmentIndexes();
    void CheckSegmentList();
    void AddNewSegment(IDataStorage* dependent, IDataStorage* independent);
    void DeleteTrailingEmptySegments();
    void _DeleteTrailingEmptySegments();
    void ConvertAllIntervalStorageToBufferedStorage();
    void ReplaceStorage(IDataStorage* dependent, IDataStorage* independent);

    // Copies.
    void CopyDataSet(const ZDataSet& source, ExperimentUID id, bool copySymbol, bool copyGroupNumber,
                     bool copyName);
    unsigned int _CopyDataStorageRangeAtIndex(unsigned int first, unsigned int count,
                                              IDataStorage** independentOut, IDataStorage** dependentOut,
                                              bool fromCompleted);

    // --- Intake ---
    void ConnectToProvider(Vorlan::IDataStreamProvider* provider);
    void DisconnectFromProvider();
    void OnNewData(Vorlan::IDataStreamProvider& provider, Vorlan::ZNewDataEventArgs& args);
    void OnBurstStarted(Vorlan::IVorlan& sender, Vorlan::MeasurementEventArgs& args);
    void OnBurstDone(Vorlan::IVorlan& sender, Vorlan::MeasurementEventArgs& args);
    void StartDataFrame();
    void EndDataFrame();
    void StopDoubleBuffering();
    std::unique_ptr<ZDataSegment> CreateLikeSegment(const ZDataSegment* segment);
    void SetStopTime(double t);
    void SetTimeZeroOffset(double zero);
    unsigned int _SetReceiverIntervalStorageEndValue(const ZDataValue& end, bool flag, bool internal);
    unsigned int _SetReceiverIntervalStorageEndValue(const ZDataValue& start, const ZDataValue& end,
                                                     bool flag, bool internal);

    // --- Preview values, keeping and replay ---
    unsigned int KeepCurrentPreviewValue(unsigned int index, ZDataValue& independent);
    void StartKeepingAllData(double start, double lead);
    void DoDeletePreviewDataTask();
    void OnDeletePreviewDataTimer(ZTimer& timer, ZTimerElapsedEventArgs& args);
    void DeleteAllPreviewData();
    void ClearAllPreviewAttributes();
    void StartDataReplay(ZData::IDataReplayControl* control);
    void OnReplayTimeUpdated(ZData::IDataReplayControl& control,
                             ZData::ZDataReplayTimeUpdatedEventArgs& args);
    void StopDataReplay();
    void ReevaluateReplayDataSize();
    void UpdateReplayTime();
    unsigned int GetReplayDataSize() const { return mReplayDataSize; }

    void OnRunParameterValueChanged(ZData::IDataParameterControl& control,
                                    ZData::ZDataParameterValueChangedEventArgs& args);
    void OnStatsCalculationComplete(ZData::IDataRead& sender, ZData::ZDataStatsEventArgs& args);

    // --- Document element ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    // False when a segment of the last Open had an unknown storage or a refused block file.
    bool LastOpenSucceeded() const { return mOpenSucceeded; }
    // The attributes and the "DataSymbol" child only.
    void SaveAttributes(QDomElement& element);
    void OpenAttributes(QDomElement& element);
    // "DataGroupNumber" and "DataSymbol" only.
    void SaveSymbolAttributes(QDomElement& element);
    void OpenSymbolAttributes(QDomElement& element);
    bool HasDataSetSymbol() const { return mSymbol != nullptr; }
    double GetZeroOffsetValue() const { return mZeroOffsetValue; }
    void SetZeroOffsetValue(double value) { mZeroOffsetValue = value; }
    ZDataStats* GetStatistics() const { return mStatistics.get(); }
    // One "TransactionRecord" child per transaction, oldest first.
    void SaveTransactions(QDomElement& element);
    void SaveTransactionStorage(QDomElement& element, TransactionStorage* storage);
    // Appends the records read to the set's transactions.
    void OpenTransactions(QDomElement& element);
    void OpenTransactionStorage(QDomElement& element, TransactionStorage* storage);

private:
    // The "DataSymbol" child, with the set's symbol.
    void SaveSymbol(QDomElement& element);
    void CommonConstruction(const ExperimentUID& id, unsigned int groupNumber,
                            ZData::DataParameter::DataGroup::Enum group, IDataSetContainer* owner,
                            ZData::IndependentVariableType::Enum type, bool readOnly);
    bool SwitchingFromPreStart() const;
    void RaiseChanged(ZData::ZDataChangedEventArgs& args);
    void RaiseChanged(unsigned int first, unsigned int last, ZData::DataValueChangeAction::Enum action,
                      bool isLive = false, bool isDependentOnly = false, bool isReplayChange = false);
    void ReportOverflow(unsigned int code);
    // Action 7 over no index: the set leaves the pre-start mode without a value to convert.
    void RaisePreStartSwitch();

    // Unlocked helpers; callers hold the lock.
    unsigned int FullSizeNoLock() const;
    // Values before the first preview value, without the replay limit.
    unsigned int NonPreviewSizeNoLock() const;
    unsigned int VisibleSizeNoLock(bool fullAccess) const;
    bool LendVisibleRange(unsigned int first, unsigned int count, const ZDataValueRunVisitor& visit,
                          bool fullAccess) const;
    bool LendVisibleRows(unsigned int first, unsigned int count, const ZDataRowRunVisitor& visit,
                         bool fullAccess) const;
    unsigned int CompletedVisibleSizeNoLock() const;
    unsigned int ReadRangeNoLock(unsigned int first, unsigned int& count, QVector<ZDataValue>& values,
                                 bool independent, unsigned int visibleSize) const;
    unsigned int NearestIndexNoLock(const ZDataValue& x, bool roundUp, bool limitToSize,
                                    bool fullAccess) const;
    bool RegularIntervalNoLock(bool independent, double& interval) const;
    unsigned int FormatNumber(const ZDataValue& number, ZStringValue& text) const;
    IDataStorage* FirstStorageNoLock(bool independent) const;
    // The segment of a visible index; null past the visible size.
    ZDataSegment* VisibleSegmentNoLock(unsigned int index, bool fullAccess) const;
    bool AnySegmentInRange(unsigned int first, unsigned int last,
                           bool (ZDataSegment::*test)(unsigned int, unsigned int)) const;
    // Both interval storages of the segment become stored copies, or neither (false) when a copy cannot
    // be made.
    static bool ConvertIntervalStorages(ZDataSegment& segment);

    // Edits with transactions.
    static std::unique_ptr<ModifiedDataTransactionRecord> NewTransaction(unsigned int type);
    unsigned int ChangeExclusion(ExperimentUID& id, unsigned int first, unsigned int last, bool noTransaction,
                                 bool exclude);
    unsigned int OffsetValuesOf(bool dependent, double offset, bool noTransaction);
    // Copies what deleting [first, end] of the segment removes into a new deletion record (only with
    // makeRecord); refuses storages whose values cannot be kept.
    unsigned int KeepDeletedValues(ZDataSegment& segment, unsigned int first, unsigned int end,
                                   bool makeRecord, std::unique_ptr<ModifiedDataTransactionRecord>& record);
    // An interval storage loses values only at its ends; elsewhere it becomes a number storage first.
    unsigned int ConvertIntervalStoragesForDeletion(ZDataSegment& segment, unsigned int first,
                                                    unsigned int end);
    template <typename Value>
    unsigned int SetValueAtIndex(unsigned int index, const ZDataValue& independent, const Value& dependent,
                                 bool internal);

    // Shared bodies of the number and text forms and of the dependent and independent forms.
    template <typename Append> unsigned int AppendToLastSegment(Append append);
    template <typename Value>
    unsigned int InsertValue(unsigned int index, const ZDataValue& independent, const Value& dependent,
                             bool internal);
    template <typename Value>
    unsigned int ModifyValue(unsigned int index, const ZDataValue& independent, const Value& dependent,
                             bool internal);
    template <typename Value> unsigned int CurrentValue(Value& value, bool fullAccess) const;
    unsigned int CompletedValueAtIndex(unsigned int index, ZDataValue& value, bool independent) const;
    unsigned int CompletedRangeAtIndex(unsigned int first, unsigned int& count, QVector<ZDataValue>& values,
                                       bool independent) const;

    ExperimentUID mID;
    unsigned int mGroupNumber = 0;
    ZData::DataParameter::DataGroup::Enum mGroup = ZData::DataParameter::DataGroup::NoGroup;
    ZOwnedList<ZDataSegment> mSegments;
    ZDataSegment* mLiveSegment = nullptr;
    // The completed frame while double buffering, when it is not in the list.
    std::unique_ptr<ZDataSegment> mCompletedBuffer;
    ZDataSegment* mCompletedSegment = nullptr;
    IDataSetContainer* mOwner = nullptr;
    ZData::IndependentVariableType::Enum mIndependentType = ZData::IndependentVariableType::Undefined;
    double mTimeOffset = 0.0;
    double mStopTime = ZData::MaxTimeValue;
    bool mStopTimeReported = false;
    QString mName;
    std::unique_ptr<ZDataSymbol> mSymbol;
    bool mReadOnly = false;
    bool mOpenSucceeded = true;
    // Read by statistics workers while the owner's thread switches them.
    std::atomic<bool> mCollectingData{false};
    std::atomic<bool> mUpdatingData{false};
    Vorlan::IDataStreamProvider* mProvider = nullptr;
    bool mReplaying = false;
    ZDataValue mReplayTime;
    unsigned int mReplayDataSize = 0;
    ZData::IDataReplayControl* mReplayControl = nullptr;
    ZDataValue mCurrentPreviewValue;
    ZDataValue mKeepFromValue;
    bool mPreviewIntake = false;
    ZTimer mPreviewDeletionTimer;
    std::unique_ptr<KeepTask> mKeepTask;
    std::unique_ptr<ZEventHandlerHost> mAuxiliary;
    std::unique_ptr<ZRecursiveReadWriteLock> mLock;
    bool mFrameInProgress = false;
    unsigned long long mFrameCounter = 0;
    bool mClearOnFirstData = false;
    bool mDataHasBeenDeleted = false;
    TransactionList mTransactions;
    std::unique_ptr<ZDataStats> mStatistics;
    double mZeroOffsetValue = 0.0;
    ZDateTime mStartTime;
    bool mSubscribedToRunParameters = false;
};
