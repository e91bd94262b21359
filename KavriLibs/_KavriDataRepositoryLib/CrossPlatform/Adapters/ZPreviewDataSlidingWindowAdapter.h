/*
 * Declares a view that puts a fixed block of kept rows in front of a window of the newest rows.
 * Number, text and independent-value reads are all overridden, and the private read templates take
 * the upstream read as a callable. The counts they work from are plain members. The read methods
 * are const, so a read cannot move the window; only non-const members such as Update() can do
 * that.
 */
#pragma once
#include "ZDataAdapter.h"

// Shows a number of kept rows (preview values among them read as empty), then a window of the newest rows.
class ZPreviewDataSlidingWindowAdapter : public ZDataAdapter
{
public:
    static constexpr unsigned int kRank = 3;

    ZPreviewDataSlidingWindowAdapter(unsigned int keptCount, unsigned int windowSize);

    ZDataAdapter* CopyAdapter() override;
    ZData::DataAdapterType::Enum GetAdapterType() const override
    {
        return ZData::DataAdapterType::PreviewSlidingWindow;
    }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PreviewWindow; }
    bool PreservesRegularInterval() const override { return true; }
    void SetAdapterParameter1(const QVariant& value) override;
    void SetAdapterParameter2(const QVariant& value) override;
    void SetNumberOfKeptValues(unsigned int count);
    QString GetDiagramDescription() const;

    unsigned int GetDataSize() const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    // This override would hide the base overloads of the same name, so the using declaration after
    // it brings them back for callers of this type.
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    using ZDataAdapter::GetDataRangeAtIndex;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZStringValue& value) const override;
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override;
    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override;
    // The counts follow the new upstream at once.
    void InsertAdapter(ZDataAdapter* adapter) override;

private:
    void Update();
    // Value and Read are template parameters, so one body can serve both number and text rows; the
    // caller supplies the matching read.
    template <typename Value, typename Read>
    unsigned int ReadRow(unsigned int index, Value& value, Read read) const;
    template <typename Read>
    unsigned int ReadRange(unsigned int first, unsigned int& count, QVector<ZDataValue>& values,
                           Read read) const;
    // Takes the result code of a finished lookup, and the index by reference so that it can be
    // rewritten.
    template <typename Value>
    unsigned int FoundRow(unsigned int code, unsigned int& index, Value& value) const;

    // The counts and positions below start at zero and are unsigned, so any subtraction between
    // them needs a check first.
    unsigned int mKeptCount = 0;
    unsigned int mWindowSize = 0;
    unsigned int mRecordedCount = 0;
    unsigned int mWindowEnd = 0;
    unsigned int mSkip = 0;
};
