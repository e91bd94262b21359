#pragma once
#include "ExperimentUID.h"
#include "IInputOwner.h"
#include "ZDataAdapter.h"
#include "ZDataSetAdapterAccessMode.h"
#include "ZDataSymbol.h"
#include "ZDataToken.h"
#include "ZDataValue.h"
#include "ZNumberFormatter.h"
#include "ZStatisticsInfo.h"
#include "ZRecursiveReadWriteLock.h"
#include <functional>
#include <memory>
#include <vector>

class ZDataStats;
class ZReferenceCache;

namespace ZData
{
class IDataBundle;
class IDataMeasurement;
class IDataSource;
class IUserEnteredDataMeasurement;
class ZErrorChangedEventArgs;
class ZNumberFormatterChangedEventArgs;
} // namespace ZData

// The reader's end of every adapter chain: the one column of a bundle. It binds to a data source and one
// of its data sets, builds the source end of the chain, caches blocks of rows for the owner's aligning
// pass, keeps the buffered rows of derived bundles, and turns every notification into a call on its owner.
class ZDataInput : public ZDataAdapter
{
public:
    static constexpr unsigned int kRank = 0x7FFFFFFFu;
    static constexpr unsigned int kNoIndex = 0xFFFFFFFFu;
    // The attribute flag of a value computed for alignment (interpolated) rather than read.
    static constexpr unsigned int kInterpolatedFlag = 0x100u;
    // Rows read into the read cache at a time; also the most buffered values gathered before a write.
    static constexpr unsigned int sBlockReadSize = 10000;
    // Rows the read cache keeps before the row asked for.
    static constexpr unsigned int sPreDataFetchSize = 100;
    // The read cache's block, and the rows it keeps before the row asked for.
    struct ReadAhead
    {
        unsigned int blockRows = sBlockReadSize;
        unsigned int rowsBefore = sPreDataFetchSize;
    };

    explicit ZDataInput(IInputOwner* owner);
    ZDataInput(IInputOwner* owner, const ReadAhead& readAhead);
    ~ZDataInput() override;

    // --- The adapter's own answers ---
    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override { return ZData::DataAdapterType::DataInput; }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return false; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }
    // Copies go to the error inputs too.
    void AddUpstreamAdapter(ZDataAdapter* adapter) override;
    void AddDownstreamAdapter(ZDataAdapter*) override {}
    void RemoveAdapter() override {}
    void InsertAdapter(ZDataAdapter* adapter) override;
    void DeleteAllAdapters();

    // --- Owner ---
    IInputOwner* GetOwner() const { return mOwner; }
    unsigned int GetInputIndex() const { return mInputIndex; }
    void SetInputIndex(unsigned int index) { mInputIndex = index; }
    unsigned int GetAligningReferenceIndex() const { return mAligningReferenceIndex; }
    void SetAligningReferenceIndex(unsigned int index) { mAligningReferenceIndex = index; }
    unsigned int GetLastBufferedIndex() const { return mLastBufferedIndex; }
    void SetLastBufferedIndex(unsigned int index) { mLastBufferedIndex = index; }
    // The last source row found by interpolation for alignment; kNoIndex when none.
    unsigned int GetSearchHint() const { return mSearchHint; }
    void SetSearchHint(unsigned int row) { mSearchHint = row; }
    bool IsTimeAligned() const { return mTimeAligned; }
    void SetTimeAligned(bool aligned) { mTimeAligned = aligned; }
    bool IsFrameComplete() const { return mFrameComplete; }
    ZData::InputLatestDataSetTrackingMode::Enum GetLatestDataSetTrackingMode() const { return mTrackingMode; }
    void SetLatestDataSetTrackingMode(ZData::InputLatestDataSetTrackingMode::Enum mode)
    {
        mTrackingMode = mode;
    }
    bool HasSelectionAdapter() const { return mSelectionAdapterPresent; }
    void SetSelectionAdapterPresent(bool present) { mSelectionAdapterPresent = present; }
    bool IsPreviewRemovalPending() const { return mPreviewRemovalPending; }
    void SetPreviewRemovalPending(bool pending) { mPreviewRemovalPending = pending; }
    const ExperimentUID& GetPendingDataSet() const { return mPendingDataSet; }
    // The type of the preview adapter the owner gave this input; 0 when none.
    unsigned int GetPreviewAdapterType() const { return mPreviewAdapterType; }
    void SetPreviewAdapterType(unsigned int type) { mPreviewAdapterType = type; }
    // Saved as the input's use of the global default accuracy.
    void SetUncertaintyFollowsSource(bool follows) { mUncertaintyFollowsSource = follows; }
    bool IsReadCacheEnabled() const { return mReadCacheEnabled; }

    // --- Binding ---
    void ConnectToData(ZData::IDataSource* source, const ExperimentUID& dataSetID, bool keepAdapters);
    void ConnectToSingleValueDataSource(ZData::IDataSource* source, bool& sourceChanged, bool& dataChanged);
    void ConnectToDataMeasurement(ZData::IDataSource* source, const ExperimentUID& dataSetID,
                                  bool& sourceChanged, bool& dataChanged, bool keepAdapters);
    void DisconnectFromData();
    void DisconnectFromDataSource(bool keepAdapters);
    bool IsConnectedToData() const;
    void SetInfoOnly(bool infoOnly);
    bool IsInfoOnly() const { return mInfoOnly; }
    void SetDataAccessMode(ZDataSetAdapterAccessMode::Enum mode);
    ZDataToken GetDataToken() const;
    bool MatchesToken(const ZDataToken& token) const;
    ZData::IDataSource* GetDataSource() const { return mSource; }
    ZData::IDataSource* GetDataMeasurement() const;
    ExperimentUID GetIDOfLatestRunSet() const;

    // --- Reads ---
    ZData::IDataInfo* GetDataInfo() override { return mDataSet; }
    unsigned int GetDataSize() const override;
    unsigned int GetNonPreviewDataSize() const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZStringValue>& values) const override;
    bool LendDataRange(unsigned int first, unsigned int count,
                       const ZDataValueRunVisitor& visit) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZStringValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZStringValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const override;
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override;

    // --- Stream reads through the read cache (the owner's aligning pass; not thread-safe) ---
    // A row already in the read cache is answered here, without a call per row.
    unsigned int GetDataAtIndexFromDataStream(unsigned int index, ZDataValue& value) const
    {
        unsigned int offset = 0;
        if (Q_UNLIKELY(!IsRowCached(index, offset)))
            return ReadValueFromStream(index, value).Into(value);
        value = mCachedValueRows[offset];
        return ZData::DataError::NoError;
    }
    unsigned int GetIndependentVarAtIndexFromDataStream(unsigned int index, ZDataValue& value) const
    {
        unsigned int offset = 0;
        if (Q_UNLIKELY(!IsRowCached(index, offset)))
            return ReadIndependentFromStream(index, value).Into(value);
        value = mCachedTimeRows[offset];
        return ZData::DataError::NoError;
    }
    unsigned int GetDataByIndependentVarFromDataStream(const ZDataValue& x, unsigned int& index,
                                                       ZDataValue& value) const
    {
        // An aligning pass over inputs that share its time column asks for the cached times one after
        // the other: a search would end on the one after the hint where that lies beyond the hint's.
        const int next = mStreamSearchHint + 1;
        if (unsigned(next) < mCachedRows)
        {
            const ZDataValue& time = mCachedTimeRows[next];
            if (time.GetAttributes() == x.GetAttributes() && time.GetValue() == x.GetValue() &&
                SearchEndsAt(next, x))
            {
                mStreamSearchHint = next;
                value = mCachedValueRows[next];
                index = mReadCacheStart + unsigned(next);
                return ZData::DataError::NoError;
            }
        }
        return SearchDataByIndependentVarFromDataStream(x, index, value);
    }
    // The cached independent values from `row` on, and how many there are (0 when the row is not cached).
    unsigned int CachedIndependentValuesFrom(unsigned int row, const ZDataValue*& times) const
    {
        unsigned int offset = 0;
        if (!IsRowCached(row, offset))
            return 0;
        times = mCachedIndependentValues.constData() + offset;
        return unsigned(mCachedIndependentValues.size()) - offset;
    }
    // How many of `times`, asked one after the other, the fast step of GetDataByIndependentVarFromDataStream
    // would answer from the cache with a reference to a recorded row: the rows after the last answer
    // (skipping `skip` of them), each with the time asked. Each of `times` must precede the next
    // (PrecedesInSearch), which the caller checks once for all the inputs it asks.
    unsigned int CountCachedTimesFollowing(const ZDataValue* times, unsigned int count,
                                           unsigned int skip = 0) const;
    // From `from` on (at least 1), how far each of `times` lies beyond the one before, up to `count`.
    static unsigned int CountTimesInSearchOrder(const ZDataValue* times, unsigned int from,
                                                unsigned int count);
    // a < b, as a search compares independent values.
    static bool PrecedesInSearch(const ZDataValue& a, const ZDataValue& b)
    {
        // Two plain reals compare by their numbers alone: b lies at least the measurement epsilon beyond
        // a, which NaN never does. Anything else by the whole rule.
        if (a.GetAttributes() == ZDataValue::StateReal && b.GetAttributes() == ZDataValue::StateReal)
            return b.GetValue() - a.GetValue() >= ZData::MaxMeasurementEpsilon;
        return a < b;
    }
    // What that many of those steps and AddBufferedData of their answers leave, written as one run.
    void AddBufferedReferencesToFollowingRows(unsigned int count);
    unsigned int GetFirstIndependentValueFromDataStream(ZDataValue& value);
    unsigned int GetLastIndependentValueFromDataStream(ZDataValue& value);
    unsigned int FetchDataBlock(unsigned int index) const;
    void ClearReadCacheBuffers() const;

    // --- Properties of the bound column ---
    bool IsDiscreteData() const;
    bool PrefersToBeAlignedByTime() const;
    bool HasTimeIndependentVariable() const { return PrefersToBeAlignedByTime(); }
    bool PrefersTimeIndependentVariable() const;
    ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(ExperimentUID& independentID) const;
    ZData::UnitType::Enum GetCurrentUnit() const;
    bool GetDataSymbol(ZDataSymbol& symbol) const;
    unsigned int GetTypicalDataRange(ZDataValue& minimum, ZDataValue& maximum) const;
    unsigned int GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const;
    ZDataValue UnitConvertDataOut(ZDataValue& value) const;
    ZDataValue UnitConvertDataIn(ZDataValue& value) const;
    double GetIndependentDataInterval() const;
    bool DependentDataHasRegularInterval() const;
    double GetDependentDataInterval() const;
    bool HasSoftFrameAdapter() const;
    void GetSoftFrameBounds(unsigned int& first, unsigned int& count, double& start) const;

    // --- Number formatter ---
    const ZNumberFormatter& GetNumberFormatter() const { return mFormatter; }
    bool UsesDefaultNumberFormatter() const { return mUsesDefaultFormatter; }
    void SetNumberFormatter(const ZNumberFormatter& formatter, bool isDefault);
    void SetDefaultNumberFormatter();

    // --- Edits ---
    unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                const ZDataValue& dependent) override;
    unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                const ZStringValue& dependent) override;
    unsigned int InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZDataValue& dependent) override;
    unsigned int InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZStringValue& dependent) override;
    unsigned int ClearDataRangeAtIndex(unsigned int first, unsigned int last) override;
    unsigned int DeleteDataRangeAtIndex(ExperimentUID& transactionID, unsigned int first, unsigned int last,
                                        bool recoverable) override;
    unsigned int RecoverDeletedDataBlock(const ExperimentUID& transactionID) override;
    unsigned int ReverseIncludeExcludeTransaction(const ExperimentUID& transactionID) override;
    unsigned int ExcludeData(ExperimentUID& transactionID, unsigned int first, unsigned int last);
    unsigned int IncludeData(ExperimentUID& transactionID, unsigned int first, unsigned int last);
    bool HasExcludedData() const;
    bool HasExcludedDataInRange(unsigned int first, unsigned int last) const;
    bool HasNonExcludedDataInRange(unsigned int first, unsigned int last) const;

    // --- Buffered storage of derived bundles ---
    void CreateOrClearBufferedStorage(bool doubleBuffered);
    unsigned int AddBufferedData(const ZDataValue& value);
    // A reference to the upstream row, unless the value was interpolated for alignment.
    unsigned int AddBufferedData(const ZDataValue& value, unsigned int row)
    {
        if (row == kNoIndex || value.HasFlag(kInterpolatedFlag))
            return AddBufferedData(value);
        FlushWhenWriteCacheFull();
        if (row != mWriteRunNextRow)
            mWriteRunFrom = mWriteCache.size();
        mWriteRunNextRow = row + 1;
        // Written in place: a record built aside would be read back whole from two narrower writes.
        ZDataValue& record = mWriteCache.emplace_back();
        record.SetAttributes(ZDataValue::StateReal | ZDataValue::ReferenceFlag |
                             (value.GetFlags() & ZDataValue::PreviewFlag));
        record.SetValue(double(row));
        return ZData::DataError::NoError;
    }
    // The values after those gathered, written to the storage at once.
    unsigned int AddBufferedDataRange(const ZDataValue* values, std::size_t count);
    void FlushCache();
    unsigned int ResetBufferedDataTo(unsigned int lastIndex);
    void SwapDataBuffers();
    void EndDoubleBuffering();
    void ClearBufferedData();
    void DeleteBufferedStorage();
    unsigned int GetReferenceIndex(unsigned int index, bool searchForward) const;
    unsigned int GetAlignedIndex(unsigned int row) const;
    unsigned int GetAlignedDataSize() const;
    bool HasBufferedStorage() const { return mFrontStorage != nullptr; }
    bool IsDoubleBuffered() const { return mDoubleBuffered; }
    // The values gathered and not yet written to the storage.
    const std::vector<ZDataValue>& GetWriteCache() const { return mWriteCache; }
    int GetWriteCacheSize() const { return int(mWriteCache.size()); }

    // --- Statistics ---
    // None of these creates statistics for an information-only input.
    void SetInputForStats(ZDataInput* other);
    void SetBundleForStats(ZData::IDataBundle* bundle);
    void RestartStats();
    void RecalculateStats();
    // Reports a completed result to the owner, or starts a calculation that reports when done.
    void RequestStatisticsEvent();
    void StopCalculatingStats();
    void KillStats();
    void DoNotCalculateStats(bool off);
    void SetUsePreviewDataForStats(bool use);
    void DeleteStats();
    ZDataStats* GetStats() const { return mStats.get(); }
    ZStatisticsInfo GetStatistics() const;
    unsigned int GetDataRange(ZDataValue& minimum, ZDataValue& maximum, bool& isEmpty) const;

    // --- Error uncertainty ---
    void InitializeUncertainty();
    void UpdateUncertaintyFromDataSource();
    void InitializeUncertaintyInput(const ZData::ErrorUncertaintyValue::Enum& kind);
    ZDataInput* GetErrorInput(ZData::ErrorUncertaintyValue::Enum kind);
    void ReconnectToErrorInputs();
    void DisconnectErrorInputs();
    void RemoveAdapterForErrorInputs(ZData::DataAdapterType::Enum type);
    void SetErrorInputUnit(ZData::UnitType::Enum unit);
    ZData::ErrorUncertaintyType::Enum GetErrorUncertaintyType() const { return mUncertaintyType; }
    void SetErrorUncertaintyType(ZData::ErrorUncertaintyType::Enum type);
    ZData::ErrorUncertaintyType::Enum GetDefaultErrorUncertaintyType() const;
    double GetErrorUncertainty(ZData::ErrorUncertaintyValue::Enum kind) const;
    void SetErrorUncertainty(ZData::ErrorUncertaintyValue::Enum kind, double value);
    double GetDefaultErrorUncertainty(ZData::ErrorUncertaintyType::Enum type,
                                      ZData::ErrorUncertaintyValue::Enum kind) const;
    ZDataToken GetErrorUncertaintyDataToken(ZData::ErrorUncertaintyValue::Enum kind) const;
    void SetErrorUncertaintyDataToken(ZDataToken token, ZData::ErrorUncertaintyValue::Enum kind);
    ZDataToken GetDefaultErrorUncertaintyDataToken(ZData::ErrorUncertaintyValue::Enum kind) const;
    double GetErrorValueAtIndex(unsigned int row, ZData::ErrorUncertaintyValue::Enum kind);
    bool GetErrorVisibility() const { return mErrorBarsShown; }
    void SetErrorVisibility(bool shown);
    bool UncertaintyFollowsSource() const { return mUncertaintyFollowsSource; }
    ZNumberFormatter GetNumberFormatterForError(ZData::ErrorUncertaintyValue::Enum kind);
    void SetNumberFormatterForError(const ZNumberFormatter& formatter);

    // --- Relays ---
    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override;
    void OnFrameBegin(ZData::IDataRead& sender) override;
    void OnFrameEnd(ZData::IDataRead& sender) override;
    void OnStatsCalculationComplete(ZData::IDataRead& sender, ZData::ZDataStatsEventArgs& args) override;

protected:
    ZRecursiveReadWriteLock* ReaderLock() const override { return mLock.get(); }

private:
    bool IsRowCached(unsigned int index, unsigned int& offset) const
    {
        offset = index - mReadCacheStart;
        return offset < mCachedRows;
    }
    // Fills the read cache from `start` on with rows the upstream lends; false when it lends none or not all.
    bool CopyLentBlock(const ZDataAdapter& upstream, unsigned int start) const;
    // Takes the read cache's rows and where they lie into the fields the stream reads use.
    void NoteCachedRows() const;
    // The stream reads the read cache does not answer. The value goes in and comes back by value, so that
    // the caller's need not live in memory on the way that hits the cache.
    struct StreamRead
    {
        ZDataValue value;
        unsigned int code;
        unsigned int Into(ZDataValue& out) const
        {
            out = value;
            return code;
        }
    };
    Q_DECL_COLD_FUNCTION StreamRead ReadValueFromStream(unsigned int index, ZDataValue value) const;
    Q_DECL_COLD_FUNCTION StreamRead ReadIndependentFromStream(unsigned int index, ZDataValue value) const;
    ZDataStats* EnsureStats();
    // The input's index, and with a data set its identity, collecting and not-final flags.
    void FillStatisticsState(ZStatisticsInfo& info) const;
    // Handlers of the source's and the measurement's events.
    void OnDataSourceChangingType(ZData::IDataSource& sender, ZData::ZDataSourceTypeChangingArgs& args);
    void OnBaseUnitChanged(ZData::IDataSource& sender, ZData::ZUnitChangedEventArgs& args);
    void OnDataSourceDeleted(ZData::IDataSource& sender, ZData::ZDataSourceDeletedEventArgs& args);
    void OnDefaultNumberFormatterChanged(ZData::IDataSource& sender,
                                         ZData::ZNumberFormatterChangedEventArgs& args);
    void OnDefaultErrorChanged(ZData::IDataSource& sender, ZData::ZErrorChangedEventArgs& args);
    void OnDataSetAdded(ZData::IDataMeasurement& sender, ZData::ZDataSetAddedEventArgs& args);
    void OnDataSetDeleted(ZData::IDataMeasurement& sender, ZData::ZDataSetDeletedEventArgs& args);
    void OnMeasurementIndependentVariableTypeChanged(ZData::IDataMeasurement& sender,
                                                     ZData::ZIndependentVariableTypeChangedEventArgs& args);
    void OnUsageDataTypeChanged(ZData::IUserEnteredDataMeasurement& sender,
                                ZData::ZUserEnteredDataTypeChangedEventArgs& args);

    void SubscribeToSource(bool measurement);
    // Binds the set, which is also the one whose removal this input hears of.
    void BindDataSet(ZData::IDataInfo* set);
    void UnsubscribeFromSource();
    bool SourceEndIs(ZData::DataAdapterType::Enum type) const;
    ZData::DataAdapterType::Enum SourceEndType() const;
    class ZUnitConverterAdapter* FirstUnitConverter() const;
    // Index and connection checks shared by the edits; 0 when the edit may go upstream.
    unsigned int CheckEdit(unsigned int first, unsigned int last, bool range) const;
    // Runs an edit that passed its checks and writes the failure line (%3 and %4 given) when it fails.
    unsigned int RunEdit(unsigned int check, const std::function<unsigned int(ZData::IDataEdit&)>& edit,
                         const char* failure, const QString& third, const QString& fourth = QString());
    void FlushWriteCache();
    void ResetBufferedState();
    // Writes the gathered values under the lock that readers of a single buffer take.
    void FlushFullWriteCache();
    void FlushWhenWriteCacheFull()
    {
        if (mWriteCache.size() >= sBlockReadSize)
            FlushFullWriteCache();
    }
    // Whether a search for x, which the cached row `next` holds, ends on that row: the row before it lies
    // before x (else the search stays there), and the block spans x (else it fetches another block).
    bool SearchEndsAt(int next, const ZDataValue& x) const
    {
        const ZDataValue* times = mCachedTimeRows;
        return (next == 0 || PrecedesInSearch(times[next - 1], x)) && !PrecedesInSearch(x, times[0]) &&
               !PrecedesInSearch(times[mCachedTimes - 1], x);
    }
    unsigned int SearchDataByIndependentVarFromDataStream(const ZDataValue& x, unsigned int& index,
                                                          ZDataValue& value) const;
    template <typename Read> unsigned int ReadStream(unsigned int index, ZDataValue& value, Read read) const;
    void NotifyErrorOptions(bool uncertaintyChanged, ZData::ErrorUncertaintyValue::Enum kind, double value);
    std::unique_ptr<ZDataInput>& ErrorInputSlot(ZData::ErrorUncertaintyValue::Enum kind);
    static int TableColumn(ZData::ErrorUncertaintyType::Enum type, ZData::ErrorUncertaintyValue::Enum kind);

    IInputOwner* mOwner = nullptr;
    const ReadAhead mReadAhead;
    unsigned int mInputIndex = kNoIndex;
    ZNumberFormatter mFormatter;
    bool mUsesDefaultFormatter = true;
    ZData::IDataSource* mSource = nullptr;
    ZData::IDataMeasurement* mMeasurement = nullptr;
    ZData::IUserEnteredDataMeasurement* mUserEntered = nullptr;
    ZData::IDataInfo* mDataSet = nullptr;
    unsigned int mAligningReferenceIndex = kNoIndex;
    bool mFrameComplete = true;
    bool mInfoOnly = false;
    std::unique_ptr<ZDataInput> mMinimumErrorInput;
    std::unique_ptr<ZDataInput> mMaximumErrorInput;
    bool mUncertaintyFollowsSource = true;
    std::unique_ptr<ZReferenceCache> mFrontStorage;
    // The same object as the front storage unless double buffered; then owned by mSeparateBackStorage.
    ZReferenceCache* mBackStorage = nullptr;
    std::unique_ptr<ZReferenceCache> mSeparateBackStorage;
    bool mDoubleBuffered = false;
    unsigned int mLastBufferedIndex = kNoIndex;
    bool mTimeAligned = false;
    unsigned int mSearchHint = kNoIndex;
    bool mReadCacheEnabled = false;
    mutable QVector<ZDataValue> mCachedValues;
    mutable QVector<ZDataValue> mCachedIndependentValues;
    // The lists as the last reset emptied them, their rows still made: the next block is copied over
    // them rather than into lists made again row by row.
    mutable QVector<ZDataValue> mEmptiedValues;
    mutable QVector<ZDataValue> mEmptiedIndependentValues;
    mutable ZDataValue mCachedFirstIndependent;
    mutable ZDataValue mCachedLastIndependent;
    mutable unsigned int mReadCacheStart = kNoIndex;
    // The rows both caches hold from mReadCacheStart on (0 while the read cache is off or empty) and their
    // values and times: a stream read of a cached row is one comparison, without a call or a lock.
    mutable unsigned int mCachedRows = 0;
    mutable const ZDataValue* mCachedValueRows = nullptr;
    mutable const ZDataValue* mCachedTimeRows = nullptr;
    // The cached independent values, which a search spans (at least mCachedRows while that is not 0).
    mutable unsigned int mCachedTimes = 0;
    // Where the last search by independent value ended: aligning passes ask in ascending order.
    mutable int mStreamSearchHint = 0;
    mutable std::vector<ZDataValue> mWriteCache;
    // The gathered values from mWriteRunFrom on are references to consecutive rows, the next of which
    // would be mWriteRunNextRow: when they are all of them, the flush writes them from the rows.
    mutable std::size_t mWriteRunFrom = 0;
    mutable unsigned int mWriteRunNextRow = kNoIndex;
    bool mWriteErrorReported = false;
    ZData::InputLatestDataSetTrackingMode::Enum mTrackingMode =
        ZData::InputLatestDataSetTrackingMode::Default;
    // Guards the adapter chain upstream of this input, the buffered storages and the read cache. Readers on
    // other threads (the statistics worker, the selection and calculation threads) hold it for reading
    // while they read; the owner's thread holds it for writing while it changes any of them, and flushes
    // into the storage that readers read. Recursive: a change re-links through the base's own mutators.
    std::unique_ptr<ZRecursiveReadWriteLock> mLock;
    double mUncertaintyTable[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    ZDataToken mMinimumErrorToken;
    ZDataToken mMaximumErrorToken;
    ZData::ErrorUncertaintyType::Enum mUncertaintyType = ZData::ErrorUncertaintyType::DefaultAccuracy;
    bool mErrorBarsShown = false;
    bool mSelectionAdapterPresent = false;
    ExperimentUID mPendingDataSet;
    bool mPreviewRemovalPending = false;
    unsigned int mPreviewAdapterType = 0;
    std::unique_ptr<ZDataStats> mStats;
};
