/*
 * Shows a column through a one-value function and sends edits back through its inverse. A type
 * code selects the processor that does the arithmetic, and SetType swaps it. Single-value reads
 * let the base class fetch first and run the processor only on success, while edits run the
 * inverse before the value goes upstream. Real processors are owned by the adapter; the stub is
 * shared and must never be deleted.
 */
#include "ZQuickCalcAdapter.h"
#include "DomUtils.h"
#include "ZDataError.h"
#include "ZQuickCalcCubedProcessor.h"
#include "ZQuickCalcInverseProcessor.h"
#include "ZQuickCalcInverseSqProcessor.h"
#include "ZQuickCalcNaturalLogProcessor.h"
#include "ZQuickCalcNegateProcessor.h"
#include "ZQuickCalcSqrtProcessor.h"
#include "ZQuickCalcSquaredProcessor.h"
#include <QDomElement>

using ZData::DataError;

QMap<int, QString> ZQuickCalcAdapter::sNameFormats;
QSet<QChar> ZQuickCalcAdapter::sDelimitedUnitCharacters;
QString ZQuickCalcAdapter::sDelimiterFormat;

// The type is stored as given even if no processor matches it, in which case the adapter works
// with the stub.
ZQuickCalcAdapter::ZQuickCalcAdapter(unsigned int rank, ZData::QuickCalcType::Enum type)
    : ZDataAdapter(rank), mProcessor(CreateProcessor(static_cast<int>(type))), mType(static_cast<int>(type))
{
}

ZQuickCalcAdapter::ZQuickCalcAdapter()
    : ZDataAdapter(DefaultRank), mProcessor(ZQuickCalcProcessor::GetStub()), mType(NoType)
{
}

ZQuickCalcAdapter::~ZQuickCalcAdapter()
{
    // The stub is a static object used by other adapters as well, so only a processor made with
    // new may be deleted.
    if (mProcessor != ZQuickCalcProcessor::GetStub())
        delete mProcessor;
}

ZQuickCalcProcessor* ZQuickCalcAdapter::CreateProcessor(int type)
{
    // Each numbered case returns a new object that the caller must delete; the default returns the
    // shared stub, which it must not.
    switch (type)
    {
    case TypeSquared:
        return new ZQuickCalcSquaredProcessor;
    case TypeCubed:
        return new ZQuickCalcCubedProcessor;
    case TypeSquareRoot:
        return new ZQuickCalcSqrtProcessor;
    case TypeInverse:
        return new ZQuickCalcInverseProcessor;
    case TypeInverseSquared:
        return new ZQuickCalcInverseSqProcessor;
    case TypeNegate:
        return new ZQuickCalcNegateProcessor;
    case TypeNaturalLog:
        return new ZQuickCalcNaturalLogProcessor;
    default:
        return ZQuickCalcProcessor::GetStub();
    }
}

QString ZQuickCalcAdapter::FormatQuickCalcName(ZData::QuickCalcType::Enum type, const QString& name,
                                               bool isUnit)
{
    // The logarithm of a quantity has no unit.
    if (isUnit && static_cast<int>(type) == TypeNaturalLog)
        return QString();
    const auto format = sNameFormats.constFind(static_cast<int>(type));
    // A type without a format leaves the name as it is.
    if (format == sNameFormats.constEnd())
        return name;
    QString text = name;
    if (isUnit && !sDelimiterFormat.isEmpty())
    {
        for (const QChar c : name)
        {
            if (sDelimitedUnitCharacters.contains(c))
            {
                // One such character is enough: the whole name is wrapped once, and the loop stops
                // so that it is not wrapped again.
                text = sDelimiterFormat.arg(name);
                break;
            }
        }
    }
    return format.value().arg(text);
}

void ZQuickCalcAdapter::SetType(int type)
{
    // The old processor is deleted only after the new one is in place, so mProcessor never points
    // to a deleted object.
    ZQuickCalcProcessor* previous = mProcessor;
    mType = type;
    mProcessor = CreateProcessor(type);
    if (previous != ZQuickCalcProcessor::GetStub())
        delete previous;
}

void ZQuickCalcAdapter::SetAdapterParameter1(const QVariant& value)
{
    // A value that cannot be converted gives 0, which selects the stub.
    SetType(value.toInt());
}

ZDataAdapter* ZQuickCalcAdapter::CopyAdapter()
{
    // The copy builds its own processor from the type, so the two adapters never share one that
    // both would delete.
    return new ZQuickCalcAdapter(GetRank(),
                                 static_cast<ZData::QuickCalcType::Enum>(mProcessor->GetQuickCalcType()));
}

ZAdapterToken ZQuickCalcAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, ZData::DataAdapterType::QuickCalculation,
                         static_cast<int>(GetRank()), QVariant(mType));
}

// ---------------------------------------------------------------------------------------------------------
// Reads

unsigned int ZQuickCalcAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    // A failed read returns its own code and the processor is not run. On success the processor's
    // code is the answer.
    const unsigned int result = ZDataAdapter::GetDataAtIndex(index, value);
    return result == DataError::NoError ? mProcessor->ProcessData(value) : result;
}

unsigned int ZQuickCalcAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                    QVector<ZDataValue>& values) const
{
    const unsigned int result = ZDataAdapter::GetDataRangeAtIndex(first, count, values);
    if (result != DataError::NoError)
        return result;
    // Values are changed in place, so their number and order stay as the base read left them.
    for (ZDataValue& value : values)
        mProcessor->ProcessData(value);
    return DataError::NoError;
}

unsigned int ZQuickCalcAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                        ZDataValue& value) const
{
    // The lookup uses x as given; only the dependent value that was found is transformed.
    const unsigned int result = ZDataAdapter::GetDataByIndependentVar(x, index, value);
    return result == DataError::NoError ? mProcessor->ProcessData(value) : result;
}

unsigned int ZQuickCalcAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    const unsigned int result = ZDataAdapter::GetCurrentDataValue(value);
    return result == DataError::NoError ? mProcessor->ProcessData(value) : result;
}

unsigned int ZQuickCalcAdapter::EvaluateAt(const ZDataValue& x, ZDataValue& value) const
{
    // The function is applied to the result the base class gives for x, not to the rows around it.
    const unsigned int result = ZDataAdapter::EvaluateAt(x, value);
    return result == DataError::NoError ? mProcessor->ProcessData(value) : result;
}

void ZQuickCalcAdapter::TransformAttributeValueOut(ZDataValue& value) const
{
    ZDataAdapter::TransformAttributeValueOut(value);
    // There is no result to return here, so the processor's code is dropped.
    mProcessor->ProcessData(value);
}

// ---------------------------------------------------------------------------------------------------------
// Edits: the inverse function on the dependent values

ZDataValue ZQuickCalcAdapter::TransformDependentIn(const ZDataValue& value) const
{
    // With the squared type, an entered 9 goes upstream as 3 and is read back as 9.
    return Inverse(value);
}

void ZQuickCalcAdapter::TransformDependentIn(QVector<ZDataValue>& values) const
{
    Inverse(values);
}

bool ZQuickCalcAdapter::TransformDependentTextIn(const ZStringValue& text, ZStringValue& textOut,
                                                 ZDataValue& numberOut) const
{
    ZDataValue number;
    // With the squared type, the text "16" sets numberOut to 4 and returns true without touching
    // textOut. Other text is handed on in textOut with false, so the caller must look at the
    // result to know which output is filled.
    if (ParseNumber(text, number))
    {
        numberOut = Inverse(number);
        return true;
    }
    textOut = text;
    return false;
}

ZDataValue ZQuickCalcAdapter::Inverse(const ZDataValue& value) const
{
    // The processor works in place, so it gets a copy and the caller's value stays unchanged.
    ZDataValue result(value);
    mProcessor->ProcessInverseData(result);
    return result;
}

void ZQuickCalcAdapter::Inverse(QVector<ZDataValue>& values) const
{
    for (ZDataValue& value : values)
        mProcessor->ProcessInverseData(value);
}

bool ZQuickCalcAdapter::ParseNumber(const ZStringValue& text, ZDataValue& number)
{
    double parsed = 0.0;
    int decimals = 0;
    if (!ParseNumberText(text, parsed, decimals))
        return false;
    // The flags of the text are carried over to the number. On failure the number is left
    // untouched.
    number = ZDataValue(text.GetFlags(), parsed);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Document

void ZQuickCalcAdapter::Save(QDomElement& element)
{
    ZDataAdapter::Save(element);
    // Writes the stored type rather than the processor's, so a code without a processor is kept in
    // the document.
    DomUtils::SetAttribute(element, QStringLiteral("QuickCalcType"), QString::number(mType));
}

void ZQuickCalcAdapter::Open(QDomElement& element)
{
    ZDataAdapter::Open(element);
    bool ok = false;
    // Surrounding blanks are accepted, so " 3 " gives 3. An attribute that is missing or not a
    // decimal integer gives type 0 and with it the stub.
    const int type = element.attribute(QStringLiteral("QuickCalcType")).trimmed().toInt(&ok, 10);
    SetType(ok ? type : 0);
}
