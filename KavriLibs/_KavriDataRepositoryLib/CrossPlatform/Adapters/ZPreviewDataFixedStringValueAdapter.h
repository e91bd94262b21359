/*
 * Declares the text variant of the fixed-value preview adapter, which overrides the text reads and
 * leaves the number overloads to the base class. The three numbered parameters set kept count,
 * length and text in that order, and the constructor takes them in the same order. All of them end
 * up in one row object, which also holds the size reported to readers. Reads by x value and of x
 * values are overridden separately from the row reads.
 */
#pragma once
#include "ZDataAdapter.h"
#include "ZPreviewFixedValueRows.h"

// The text form of the fixed-value preview: kept rows, then copies of one text. Number reads pass through.
class ZPreviewDataFixedStringValueAdapter : public ZDataAdapter
{
public:
    // Both constructors start from this rank; SetRank can replace it on an instance, as
    // CopyAdapter does.
    static constexpr unsigned int kRank = 4;

    ZPreviewDataFixedStringValueAdapter();
    ZPreviewDataFixedStringValueAdapter(unsigned int keptCount, unsigned int length,
                                        const ZStringValue& value);

    ZDataAdapter* CopyAdapter() override;
    ZData::DataAdapterType::Enum GetAdapterType() const override
    {
        return ZData::DataAdapterType::PreviewFixedText;
    }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PreviewFixedValue; }
    bool PreservesRegularInterval() const override { return true; }
    void SetAdapterParameter1(const QVariant& value) override;
    void SetAdapterParameter2(const QVariant& value) override;
    void SetAdapterParameter3(const QVariant& value) override;
    void SetNumberOfKeptValues(unsigned int count, bool quiet);
    unsigned int GetNumberOfKeptValues() const { return mRows.keptCount; }
    void SetFixedDataValue(const ZStringValue& value);
    QString GetDiagramDescription() const;

    // The size is stored, not worked out per call, so code that changes the kept count or length
    // must also bring it up to date.
    unsigned int GetDataSize() const override { return mRows.size; }
    // An override hides the base overloads of the same name, so the using line that follows keeps
    // the number form callable on this type.
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    using ZDataAdapter::GetDataAtIndex;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZStringValue>& values) const override;
    using ZDataAdapter::GetDataRangeAtIndex;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZStringValue& value) const override;
    using ZDataAdapter::GetDataByIndependentVar;
    unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const override;
    using ZDataAdapter::GetCurrentPreviewDataValue;
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override;
    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override;
    void InsertAdapter(ZDataAdapter* adapter) override;

private:
    ZPreviewFixedValueRows<ZStringValue> mRows;
};
