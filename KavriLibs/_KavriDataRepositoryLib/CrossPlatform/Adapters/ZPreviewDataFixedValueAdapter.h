/*
 * Declares the number variant of the fixed-value preview adapter. Unlike the text variant it
 * overrides both single-row reads and both current-preview reads, so its number can also be shown
 * as text; range reads and lookups by x are overridden for numbers only. The settings and the
 * stored size share one row object, which the setters, the reads and the change handler all work
 * on.
 */
#pragma once
#include "ZDataAdapter.h"
#include "ZPreviewFixedValueRows.h"

// Shows the kept rows, then a fixed number of copies of one number marked as preview values.
class ZPreviewDataFixedValueAdapter : public ZDataAdapter
{
public:
    // The text variant starts at 4, so the two begin with different ranks. CopyAdapter carries
    // over whatever rank the instance has at the time.
    static constexpr unsigned int kRank = 1;

    ZPreviewDataFixedValueAdapter();
    ZPreviewDataFixedValueAdapter(unsigned int keptCount, unsigned int length, const ZDataValue& value);

    ZDataAdapter* CopyAdapter() override;
    ZData::DataAdapterType::Enum GetAdapterType() const override
    {
        return ZData::DataAdapterType::PreviewFixedValue;
    }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PreviewFixedValue; }
    bool PreservesRegularInterval() const override { return true; }
    void SetAdapterParameter1(const QVariant& value) override;
    void SetAdapterParameter2(const QVariant& value) override;
    void SetAdapterParameter3(const QVariant& value) override;
    // The quiet argument is handed on unchanged with the new count; SetFixedDataValue has no such
    // choice.
    void SetNumberOfKeptValues(unsigned int count, bool quiet);
    unsigned int GetNumberOfKeptValues() const { return mRows.keptCount; }
    void SetFixedDataValue(const ZDataValue& value);
    QString GetDiagramDescription() const;

    // Answers from the stored size, so it stays at the old number until the row state is resized.
    unsigned int GetDataSize() const override { return mRows.size; }
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    // Only the number form is overridden; the using line below keeps the base's text form visible,
    // which this override would otherwise hide.
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    using ZDataAdapter::GetDataRangeAtIndex;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    using ZDataAdapter::GetDataByIndependentVar;
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const override;
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override;
    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override;
    void InsertAdapter(ZDataAdapter* adapter) override;

private:
    ZPreviewFixedValueRows<ZDataValue> mRows;
};
