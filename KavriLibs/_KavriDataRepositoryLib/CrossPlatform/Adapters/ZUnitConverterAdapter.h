#pragma once
#include "ZDataAdapter.h"
#include "ZUnitConverter.h"

// Puts a unit converter into a chain: reads come out in the out unit, writes go upstream in the in unit.
class ZUnitConverterAdapter : public ZDataAdapter
{
public:
    static constexpr unsigned int DefaultRank = 50;

    explicit ZUnitConverterAdapter(unsigned int rank = DefaultRank);
    ZUnitConverterAdapter(unsigned int rank, const ZUnitConverter& converter);

    ZUnitConverter& GetConverter() { return mConverter; }
    const ZUnitConverter& GetConverter() const { return mConverter; }
    unsigned int SetInUnit(ZData::UnitType::Enum unit) { return mConverter.SetInUnit(unit); }
    unsigned int SetOutUnit(ZData::UnitType::Enum unit) { return mConverter.SetOutUnit(unit); }
    // The column's ZData::DataType; 0 until the bundle records it. Text columns (2) are never converted.
    void SetDataType(unsigned int type) { mDataType = type; }
    unsigned int GetDataType() const { return mDataType; }

    // A number text converted in and written back with no fewer decimals than it had; anything else as given.
    ZStringValue ConditionallyConvertStringValueIn(const ZStringValue& text) const;

    ZDataAdapter* CopyAdapter() override;
    ZData::DataAdapterType::Enum GetAdapterType() const override
    {
        return ZData::DataAdapterType::UnitConverter;
    }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

    using ZDataAdapter::GetCurrentDataValue;
    using ZDataAdapter::GetCurrentPreviewDataValue;
    using ZDataAdapter::GetDataAtIndex;
    using ZDataAdapter::GetDataByIndependentVar;
    using ZDataAdapter::GetDataRangeAtIndex;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    // Only while the conversion changes nothing.
    bool LendDataRange(unsigned int first, unsigned int count,
                       const ZDataValueRunVisitor& visit) const override;
    bool LendRowRange(unsigned int first, unsigned int count, const ZDataRowRunVisitor& visit) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override;
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override;
    unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                   bool limitToSize) const override;
    void TransformAttributeValueOut(ZDataValue& value) const override;

    // "DataAdapterRank", "ConverterBaseUnit" (the in unit) and "ConverterConverterUnit" (the out unit).
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

protected:
    // Edits carry the dependent values upstream in the in unit.
    ZDataValue TransformDependentIn(const ZDataValue& value) const override;
    void TransformDependentIn(QVector<ZDataValue>& values) const override;
    bool TransformDependentTextIn(const ZStringValue& text, ZStringValue& textOut,
                                  ZDataValue& numberOut) const override;

private:
    void ConvertIn(QVector<ZDataValue>& values) const;

    ZUnitConverter mConverter;
    unsigned int mDataType = 0;
};
