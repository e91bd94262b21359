/*
 * Serves rows kept from upstream followed by repeats of one number flagged as preview, readable as
 * numbers or as text. Number reads are handed to mRows together with the upstream adapter, while
 * single-row text reads are resolved here because mRows holds a number. Changes to the kept count
 * or value, and change events from upstream, go through PreviewFixedValueChange with this adapter
 * and mRows. The numbered parameters for count and length write mRows directly and call Resize
 * afterwards.
 */
#include "ZPreviewDataFixedValueAdapter.h"
#include "ZPreviewFixedValueChange.h"

using ZData::DataError;

namespace
{
// An empty value is returned without the flag. The parameter is a copy, so marking it doesn't
// alter the caller's value.
ZDataValue MarkedAsPreview(ZDataValue value)
{
    if (!value.IsEmpty())
        value.SetFlag(ZDataValue::PreviewFlag);
    return value;
}
} // namespace

ZPreviewDataFixedValueAdapter::ZPreviewDataFixedValueAdapter() : ZDataAdapter(kRank) {}

ZPreviewDataFixedValueAdapter::ZPreviewDataFixedValueAdapter(unsigned int keptCount, unsigned int length,
                                                             const ZDataValue& value)
    : ZDataAdapter(kRank)
{
    mRows.keptCount = keptCount;
    mRows.length = length;
    mRows.value = MarkedAsPreview(value);
    mRows.Resize();
}

ZDataAdapter* ZPreviewDataFixedValueAdapter::CopyAdapter()
{
    auto* copy = new ZPreviewDataFixedValueAdapter();
    // A new adapter begins at kRank, so the current rank must be copied separately from the row
    // state.
    copy->SetRank(GetRank());
    copy->mRows = mRows;
    return copy;
}

ZAdapterToken ZPreviewDataFixedValueAdapter::GetAdapterToken() const
{
    // The value is written as a plain real number, without its preview flag; SetAdapterParameter3
    // turns such a number back into a value and SetFixedDataValue marks it again.
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()), QVariant(mRows.keptCount),
                         QVariant(mRows.length), QVariant(mRows.value.GetRealOrNaN()));
}

void ZPreviewDataFixedValueAdapter::SetAdapterParameter1(const QVariant& value)
{
    mRows.keptCount = value.toUInt();
    mRows.Resize();
}

void ZPreviewDataFixedValueAdapter::SetAdapterParameter2(const QVariant& value)
{
    mRows.length = value.toUInt();
    mRows.Resize();
}

void ZPreviewDataFixedValueAdapter::SetAdapterParameter3(const QVariant& value)
{
    // A variant that can't be converted to a number arrives as 0.0, not as an empty value.
    SetFixedDataValue(ZDataValue(value.toDouble()));
}

void ZPreviewDataFixedValueAdapter::SetNumberOfKeptValues(unsigned int count, bool quiet)
{
    PreviewFixedValueChange::SetKeptCount(*this, mRows, count, quiet);
}

void ZPreviewDataFixedValueAdapter::SetFixedDataValue(const ZDataValue& value)
{
    if (value == mRows.value)
        return;
    PreviewFixedValueChange::SetValue(*this, mRows, MarkedAsPreview(value));
}

QString ZPreviewDataFixedValueAdapter::GetDiagramDescription() const
{
    // The 'g' format shows six significant digits by default, so 1234567 appears as 1.23457e+06.
    // The description is therefore not an exact copy of the value.
    return QStringLiteral("PreviewFixedValue\nValue=%1,size=%2")
        .arg(QString::number(mRows.value.GetRealOrNaN(), 'g'))
        .arg(mRows.size);
}

unsigned int ZPreviewDataFixedValueAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return mRows.ReadRow(GetUpstreamAdapter(), index, value);
}

unsigned int ZPreviewDataFixedValueAdapter::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    // Cleared first, so the early error returns leave an empty text and not the caller's old one.
    // With 2 kept rows and a size of 5, rows 0 and 1 are read upstream, rows 2 to 4 show the fixed
    // number as text, and row 5 gives InvalidIndex.
    value = ZStringValue();
    if (index < mRows.keptCount)
    {
        // Only kept rows need an upstream adapter; the repeated ones are answered without it.
        if (GetUpstreamAdapter() == nullptr)
            return DataError::NoDataConnection;
        // Kept rows ask upstream for its own text instead of converting a number, so text that
        // exists only there is not lost.
        const unsigned int code = GetUpstreamAdapter()->GetDataAtIndex(index, value);
        ZPreviewFixedValueRows<ZStringValue>::EmptyPreview(value);
        return code;
    }
    if (index >= mRows.size)
        return DataError::InvalidIndex;
    value = ZStringValue(mRows.value);
    return DataError::NoError;
}

unsigned int ZPreviewDataFixedValueAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                                QVector<ZDataValue>& values) const
{
    return mRows.ReadRange(GetUpstreamAdapter(), first, count, values);
}

unsigned int ZPreviewDataFixedValueAdapter::GetDataByIndependentVar(const ZDataValue&, unsigned int&,
                                                                    ZDataValue&) const
{
    // The caller's index and value stay as they were, so only the returned code tells that nothing
    // was found.
    return DataError::InvalidOperation;
}

unsigned int ZPreviewDataFixedValueAdapter::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    value = mRows.value;
    return DataError::NoError;
}

unsigned int ZPreviewDataFixedValueAdapter::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    // The text form is converted from the stored number at each call, so it can't fall behind a
    // changed value.
    value = ZStringValue(mRows.value);
    return DataError::NoError;
}

unsigned int ZPreviewDataFixedValueAdapter::GetIndependentValueAtIndex(unsigned int, ZDataValue&) const
{
    return DataError::InvalidOperation;
}

unsigned int ZPreviewDataFixedValueAdapter::GetIndependentDataRangeAtIndex(unsigned int, unsigned int&,
                                                                           QVector<ZDataValue>&) const
{
    // The refusal leaves count and list unchanged; check the code before reading either.
    return DataError::InvalidOperation;
}

void ZPreviewDataFixedValueAdapter::OnDataValuesChanged(ZData::IDataRead&, ZData::ZDataChangedEventArgs& args)
{
    PreviewFixedValueChange::Relay(*this, mRows, args);
}

void ZPreviewDataFixedValueAdapter::InsertAdapter(ZDataAdapter* adapter)
{
    ZDataAdapter::InsertAdapter(adapter);
    mRows.Resize();
}
