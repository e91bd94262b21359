/*
 * Declares a view that limits a column to its first rows and adds a constant to its numbers.
 * Length and offset come in through the constructor and have no setter, so a different preview
 * needs a new adapter. Size, reads, current values and change notifications are all overridden
 * together, because each has to respect the same length; a new read path must do so too.
 */
#pragma once
#include "ZDataAdapter.h"

// Shows at most a fixed number of rows, each number shifted by a constant.
class ZPreviewFixedLengthAdapter : public ZDataAdapter
{
public:
    // Passed to the base constructor as the starting rank; CopyAdapter replaces it with the rank
    // of the adapter being copied.
    static constexpr unsigned int kRank = 2;

    ZPreviewFixedLengthAdapter(unsigned int length, double offset);

    ZDataAdapter* CopyAdapter() override;
    ZData::DataAdapterType::Enum GetAdapterType() const override
    {
        return ZData::DataAdapterType::PreviewFixedLength;
    }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PreviewWindow; }
    bool PreservesRegularInterval() const override { return true; }
    QString GetDiagramDescription() const;

    unsigned int GetDataSize() const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    using ZDataAdapter::GetDataRangeAtIndex;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    using ZDataAdapter::GetDataByIndependentVar;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZStringValue& value) const override;
    // The preview forms give the same answer as the plain current value.
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const override;
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override;
    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override;

private:
    // Changes the caller's value in place, so it must run exactly once per value read.
    void Shift(ZDataValue& value) const;

    // Upper limit on the rows shown, not the actual size; zero shows none.
    unsigned int mLength = 0;
    double mOffset = 0.0;
};
