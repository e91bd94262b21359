#pragma once
#include "ZDataAdapter.h"
#include "ZQuickCalcProcessor.h"
#include <QMap>
#include <QSet>
#include <QString>

// Shows a column as a fixed function of its values (square, cube, root, reciprocal, negation, logarithm)
// and writes through it with the inverse function.
class ZQuickCalcAdapter : public ZDataAdapter
{
public:
    static constexpr unsigned int DefaultRank = 75;

    // The quick-calculation types (ZData::QuickCalcType codes).
    enum Type : int
    {
        NoType = -1,
        TypeSquared = 1,
        TypeCubed = 2,
        TypeSquareRoot = 3,
        TypeInverse = 4,
        TypeInverseSquared = 5,
        TypeNegate = 6,
        TypeNaturalLog = 7
    };

    ZQuickCalcAdapter(unsigned int rank, ZData::QuickCalcType::Enum type);
    // Computes nothing until a type is set (every read answers 12); used when reading a document.
    ZQuickCalcAdapter();
    ~ZQuickCalcAdapter() override;

    // A new processor for types 1 to 7, else the shared stub.
    static ZQuickCalcProcessor* CreateProcessor(int type);
    // The name unchanged; a unit of the natural logarithm has no name.
    static QString FormatQuickCalcName(ZData::QuickCalcType::Enum type, const QString& name, bool isUnit);

    int GetQuickCalcType() const { return mType; }
    const ZQuickCalcProcessor* GetProcessor() const { return mProcessor; }

    void SetAdapterParameter1(const QVariant& value) override;
    ZDataAdapter* CopyAdapter() override;
    ZData::DataAdapterType::Enum GetAdapterType() const override
    {
        return ZData::DataAdapterType::QuickCalculation;
    }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return ValueChanging; }
    bool PreservesRegularInterval() const override { return false; }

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
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override;
    void TransformAttributeValueOut(ZDataValue& value) const override;

    // "DataAdapterRank" and "QuickCalcType".
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

protected:
    // Edits carry the inverse function upstream; a number text goes as the number.
    ZDataValue TransformDependentIn(const ZDataValue& value) const override;
    void TransformDependentIn(QVector<ZDataValue>& values) const override;
    bool TransformDependentTextIn(const ZStringValue& text, ZStringValue& textOut,
                                  ZDataValue& numberOut) const override;

private:
    void SetType(int type);
    ZDataValue Inverse(const ZDataValue& value) const;
    // A number text becomes the processed number; any other text is passed on as it is.
    static bool ParseNumber(const ZStringValue& text, ZDataValue& number);
    void Inverse(QVector<ZDataValue>& values) const;

    // Name formats by type, unit characters that need a delimiter, and the delimiter format: nothing
    // fills them, so names are never reformatted.
    static QMap<int, QString> sNameFormats;
    static QSet<QChar> sDelimitedUnitCharacters;
    static QString sDelimiterFormat;

    ZQuickCalcProcessor* mProcessor;
    int mType;
};
