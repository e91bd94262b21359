/*
 * Serves rows of text in which the first ones are kept from upstream and the later ones repeat a
 * fixed text flagged as preview. The kept count, length, text and resulting size live together in
 * mRows, which does the row and range reads once it is handed the upstream adapter. Constructor
 * and parameter setters write mRows directly and then call Resize, while the two named setters go
 * through PreviewFixedValueChange, which also receives this adapter. Upstream changes take that
 * second route too, through Relay.
 */
#include "ZPreviewDataFixedStringValueAdapter.h"
#include "ZPreviewFixedValueChange.h"

using ZData::DataError;

namespace
{
// Adds the preview bit to the attributes already set, so the others survive. Empty text comes back
// unmarked. The argument is a copy, so the caller's value keeps its own attributes.
ZStringValue TextMarkedAsPreview(ZStringValue value)
{
    if (!value.IsEmpty())
        value.SetAttributes(value.GetAttributes() | ZDataValue::PreviewFlag);
    return value;
}
} // namespace

ZPreviewDataFixedStringValueAdapter::ZPreviewDataFixedStringValueAdapter() : ZDataAdapter(kRank) {}

ZPreviewDataFixedStringValueAdapter::ZPreviewDataFixedStringValueAdapter(unsigned int keptCount,
                                                                         unsigned int length,
                                                                         const ZStringValue& value)
    : ZDataAdapter(kRank)
{
    mRows.keptCount = keptCount;
    mRows.length = length;
    mRows.value = TextMarkedAsPreview(value);
    mRows.Resize();
}

ZDataAdapter* ZPreviewDataFixedStringValueAdapter::CopyAdapter()
{
    auto* copy = new ZPreviewDataFixedStringValueAdapter();
    // The default constructor starts at kRank, so a rank changed later has to be carried over by
    // hand. Copying mRows brings the size along with the settings, so no Resize is needed here.
    copy->SetRank(GetRank());
    copy->mRows = mRows;
    return copy;
}

ZAdapterToken ZPreviewDataFixedStringValueAdapter::GetAdapterToken() const
{
    // The last three entries follow the order of SetAdapterParameter1 to 3: kept count, length,
    // text. Keep both sides in step when changing either.
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()), QVariant(mRows.keptCount),
                         QVariant(mRows.length), QVariant(mRows.value.GetString()));
}

void ZPreviewDataFixedStringValueAdapter::SetAdapterParameter1(const QVariant& value)
{
    // A variant that can't be converted gives 0, which means no kept rows.
    mRows.keptCount = value.toUInt();
    mRows.Resize();
}

void ZPreviewDataFixedStringValueAdapter::SetAdapterParameter2(const QVariant& value)
{
    mRows.length = value.toUInt();
    mRows.Resize();
}

void ZPreviewDataFixedStringValueAdapter::SetAdapterParameter3(const QVariant& value)
{
    // Going through SetFixedDataValue gets the text its preview mark and skips the update if the
    // text is the same.
    SetFixedDataValue(ZStringValue(value.toString()));
}

void ZPreviewDataFixedStringValueAdapter::SetNumberOfKeptValues(unsigned int count, bool quiet)
{
    PreviewFixedValueChange::SetKeptCount(*this, mRows, count, quiet);
}

void ZPreviewDataFixedStringValueAdapter::SetFixedDataValue(const ZStringValue& value)
{
    // Only the text is compared, because the stored value carries a preview mark that the incoming
    // one may lack.
    if (value.GetString() == mRows.value.GetString())
        return;
    PreviewFixedValueChange::SetValue(*this, mRows, TextMarkedAsPreview(value));
}

QString ZPreviewDataFixedStringValueAdapter::GetDiagramDescription() const
{
    return QStringLiteral("PreviewFixedStringValue\nValue=%1,size=%2")
        .arg(mRows.value.GetString())
        .arg(mRows.size);
}

unsigned int ZPreviewDataFixedStringValueAdapter::GetDataAtIndex(unsigned int index,
                                                                 ZStringValue& value) const
{
    const unsigned int code = mRows.ReadRow(GetUpstreamAdapter(), index, value);
    // Only kept rows are put through EmptyPreview. With a kept count of 3 that is rows 0 to 2;
    // from row 3 on the fixed text is itself marked as preview and would be wiped. The read's code
    // is returned either way.
    if (index < mRows.keptCount)
        ZPreviewFixedValueRows<ZStringValue>::EmptyPreview(value);
    return code;
}

unsigned int ZPreviewDataFixedStringValueAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                                      QVector<ZStringValue>& values) const
{
    return mRows.ReadRange(GetUpstreamAdapter(), first, count, values);
}

unsigned int ZPreviewDataFixedStringValueAdapter::GetDataByIndependentVar(const ZDataValue&, unsigned int&,
                                                                          ZStringValue&) const
{
    // Index and value are left untouched, so a caller must check the code before using them.
    return DataError::InvalidOperation;
}

unsigned int ZPreviewDataFixedStringValueAdapter::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    // The fixed text is itself the current preview value, so this succeeds even with no upstream
    // adapter.
    value = mRows.value;
    return DataError::NoError;
}

unsigned int ZPreviewDataFixedStringValueAdapter::GetIndependentValueAtIndex(unsigned int, ZDataValue&) const
{
    return DataError::InvalidOperation;
}

unsigned int ZPreviewDataFixedStringValueAdapter::GetIndependentDataRangeAtIndex(unsigned int, unsigned int&,
                                                                                 QVector<ZDataValue>&) const
{
    // Neither the count nor the list is changed, so whatever the caller had in them is still
    // there.
    return DataError::InvalidOperation;
}

void ZPreviewDataFixedStringValueAdapter::OnDataValuesChanged(ZData::IDataRead&,
                                                              ZData::ZDataChangedEventArgs& args)
{
    PreviewFixedValueChange::Relay(*this, mRows, args);
}

void ZPreviewDataFixedStringValueAdapter::InsertAdapter(ZDataAdapter* adapter)
{
    ZDataAdapter::InsertAdapter(adapter);
    mRows.Resize();
}
