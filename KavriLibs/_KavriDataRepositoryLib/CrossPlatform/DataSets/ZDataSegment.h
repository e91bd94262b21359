#pragma once
#include "IDataStorage.h"
#include "ISavable.h"
#include "IncludeExcludeRecoveryRec.h"
#include "ZDataIndex.h"
#include "ZEvent.h"
#include "ZEventHandlerHost.h"
#include <QVector>

class ZDataSegmentOwner;

// One contiguous stretch of a data set: a dependent and an independent storage of equal length. Value k
// sits at storage index k and at data-set index first index + k. A change of the pair that fails in one
// storage is undone in the other. No locking and no events about values: the owner does both.
class ZDataSegment : public ISavable, public ZEventHandlerHost
{
public:
    typedef ZData::DataError::Enum Result;

    ZEvent<ZDataSegment&> DataSegmentDeleted;

    // Takes ownership of both storages.
    ZDataSegment(IDataStorage* dependent, IDataStorage* independent, ZDataSegmentOwner* owner);
    ~ZDataSegment() override;

    ZDataSegment(const ZDataSegment&) = delete;
    ZDataSegment& operator=(const ZDataSegment&) = delete;

    IDataStorage* GetDependentStorage() const { return mDependent; }
    IDataStorage* GetIndependentStorage() const { return mIndependent; }
    ZDataSegment* GetLinkedSegment() const { return mLinkedSegment; }
    ZDataSegmentOwner* GetOwner() const { return mOwner; }

    unsigned int GetFirstIndex() const { return mFirstIndex; }
    void SetFirstIndex(unsigned int first) { mFirstIndex = first; }
    unsigned long long GetFrameNumber() const { return mFrameNumber; }
    void SetFrameNumber(unsigned long long frame) { mFrameNumber = frame; }

    // The dependent storage's size; 0 without one.
    unsigned int GetSize() const;
    // NoDataIndex when empty or when the first index is unset.
    unsigned int GetEndIndex() const;
    bool Contains(unsigned int index) const;

    // Reads, by data-set index.
    Result GetDataAtIndex(unsigned int index, ZDataValue& value);
    Result GetDataAtIndex(unsigned int index, ZStringValue& value);
    Result GetDataRangeAtIndex(unsigned int first, unsigned int& count, QVector<ZDataValue>& values);
    Result GetDataRangeAtIndex(unsigned int first, unsigned int& count, QVector<ZStringValue>& values);
    Result GetIndependentVarAtIndex(unsigned int index, ZDataValue& value);
    Result GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                          QVector<ZDataValue>& values);

    // Appends.
    Result AppendDataValue(const ZDataValue& independent, const ZDataValue& dependent);
    Result AppendDataValue(const ZDataValue& independent, const ZStringValue& dependent);
    Result AppendDataRange(QVector<ZDataValue>& independent, QVector<ZDataValue>& dependent);
    // (time, value) pairs: the dependent storage reads from first + 1, the independent one from first.
    Result AppendRawDataRange(double* first, double* end, int count, int stride, unsigned int attributes);
    Result SetIntervalEndValue(const ZDataValue& endValue, bool markPreview);

    // Inserts, modifies and deletes, by data-set index.
    Result InsertDataAtIndex(unsigned int index, const ZDataValue& independent, const ZDataValue& dependent);
    Result InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                             const ZStringValue& dependent);
    Result InsertDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                  QVector<ZDataValue>& dependent);
    Result ModifyDataAtIndex(unsigned int index, const ZDataValue& independent, const ZDataValue& dependent);
    Result ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                             const ZStringValue& dependent);
    Result ModifyDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                  QVector<ZDataValue>& dependent);
    Result ModifyDependentDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& dependent);
    Result DeleteDataAtIndex(unsigned int index);
    Result DeleteDataRange(unsigned int first, unsigned int last);

    Result OffsetIndependentValues(double offset);
    Result OffsetDependentValues(double offset);

    // Storage indexes.
    Result ExcludeDataRange(unsigned int first, unsigned int count,
                            QVector<IncludeExcludeRecoveryRec>& records);
    Result IncludeDataRange(unsigned int first, unsigned int count,
                            QVector<IncludeExcludeRecoveryRec>& records);
    bool HasExcludedData();
    bool HasExcludedDataInRange(unsigned int first, unsigned int last);
    bool HasNonExcludedDataInRange(unsigned int first, unsigned int last);

    Result ClearAllData();
    void ConvertAllPreviewDataToKeptData(unsigned int& first, unsigned int& last);
    void DeleteAllPreviewData(unsigned int& first, unsigned int& last);

    // Destroy the old storage and take the new one.
    void ReplaceDependentStorage(IDataStorage* storage);
    void ReplaceIndependentStorage(IDataStorage* storage);

    // Shares the storages of `other` (not owned) until it dies or UnlinkSegment.
    void LinkToSegment(ZDataSegment* other);
    void UnlinkSegment(bool keepCopy);
    void OnDataSegmentDeleted(ZDataSegment& segment);

    void Save(QDomElement& segmentElement) override;
    // A storage element of an unknown "StorageType" leaves an empty number storage in that place and
    // answers false from LastOpenSucceeded; so does one naming a block file the storage refused.
    void Open(QDomElement& segmentElement) override;
    bool LastOpenSucceeded() const { return mOpenSucceeded; }

private:
    bool IsBeforeSegment(unsigned int index) const;
    void SyncIndependentCount();
    // One body for the number and the text forms of the dependent value.
    template <typename Value> Result AppendValue(const ZDataValue& independent, const Value& dependent);
    template <typename Value>
    Result InsertValue(unsigned int index, const ZDataValue& independent, const Value& dependent);
    template <typename Value>
    Result ModifyValue(unsigned int index, const ZDataValue& independent, const Value& dependent);
    // Writes the dependent storage, then the independent one, from row `local` on. When the independent
    // write fails, `undoDependent(old size)` takes back the dependent write; a failed write at or past the
    // end leaves no dependent rows past the old end.
    template <typename WriteDependent, typename WriteIndependent, typename Undo>
    Result WritePair(unsigned int local, WriteDependent writeDependent, WriteIndependent writeIndependent,
                     Undo undoDependent);
    template <typename AddDependent, typename AddIndependent>
    Result AppendPair(AddDependent addDependent, AddIndependent addIndependent);
    void DropRowsPast(unsigned int size);
    static IDataStorage* CreateStorageForElement(QDomElement& element, bool& known);
    static void RestoreDeleted(IDataStorage* storage, unsigned int local, const QVector<ZDataValue>& numbers,
                               const QVector<ZStringValue>& texts, bool isText);

    IDataStorage* mDependent;
    IDataStorage* mIndependent;
    ZDataSegment* mLinkedSegment = nullptr;
    unsigned int mFirstIndex = ZData::NoDataIndex;
    ZDataSegmentOwner* mOwner;
    unsigned long long mFrameNumber = 0;
    bool mOpenSucceeded = true;
};
