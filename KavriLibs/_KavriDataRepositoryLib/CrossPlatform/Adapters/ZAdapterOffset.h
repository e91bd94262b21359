#pragma once
#include "ZDataAdapter.h"

// Adds a constant to the dependent values read through a chain and takes it off again on the way up:
// queries lose it before they are passed on, and so do written values, so that a value typed in reads
// back as typed. One class serves three roles told apart by the adapter type it carries.
class ZAdapterOffset : public ZDataAdapter
{
public:
    static constexpr unsigned int DefaultRank = 300;

    ZAdapterOffset();
    ZAdapterOffset(ZData::DataAdapterType::Enum type, double offset);

    double GetOffset() const { return mOffset; }
    void SetOffset(double offset) { mOffset = offset; }

    void SetAdapterParameter1(const QVariant& value) override;
    ZDataAdapter* CopyAdapter() override;
    ZData::DataAdapterType::Enum GetAdapterType() const override { return mType; }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return ValueChanging; }
    bool PreservesRegularInterval() const override { return true; }

    using ZDataAdapter::GetCurrentDataValue;
    using ZDataAdapter::GetDataAtIndex;
    using ZDataAdapter::GetDataByIndependentVar;
    using ZDataAdapter::GetDataRangeAtIndex;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    // The last recorded value plus the offset, not the live preview value.
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const override;
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override;
    unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                   bool limitToSize) const override;
    unsigned int GetIndexOfIndependentData(const ZDataValue& x) const override;
    void TransformAttributeValueOut(ZDataValue& value) const override;

    // "DataAdapterRank" and "Offset"; the type belongs to the enclosing element.
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

protected:
    // Edits take the offset off the dependent values.
    ZDataValue TransformDependentIn(const ZDataValue& value) const override;
    void TransformDependentIn(QVector<ZDataValue>& values) const override;
    bool TransformDependentTextIn(const ZStringValue& text, ZStringValue& textOut,
                                  ZDataValue& numberOut) const override;

private:
    ZDataValue RemoveOffset(const ZDataValue& value) const;
    ZStringValue RemoveOffset(const ZStringValue& text) const;
    void RemoveOffset(QVector<ZDataValue>& values) const;

    ZData::DataAdapterType::Enum mType;
    double mOffset;
};
