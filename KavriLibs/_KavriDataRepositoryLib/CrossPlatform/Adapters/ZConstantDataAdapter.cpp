/*
 * Presents the value of a single-value source as a column with one row, index 0 at independent
 * value 0. Value reads go through ReadValue and edits through ModifyValue, and both test mSource,
 * which is null once the source is gone. The constructor subscribes to the source's events: a
 * changed value is passed on as a change of row 0, and a deletion cuts the connection. Edits that
 * would add, remove or exclude rows, and the range edits, return a code without touching the
 * source.
 */
#include "ZConstantDataAdapter.h"
#include "ISingleValueDataSource.h"
#include "ZDataError.h"
#include "ZSingleValueDataSource.h"
#include "_AdapterErrorCodes.h"

using ZData::DataError;

namespace
{
const unsigned int kInvalidIndex = DataError::InvalidIndex;

// Compares through ZDataValue's own equality and adds no tolerance here. An x of 0.0 finds the
// row, while 0.5 makes the reads by independent value answer kInvalidIndex.
bool IsZero(const ZDataValue& x)
{
    return x == ZDataValue(0.0);
}
} // namespace

// The base gets rank 0, the lowest there is, which places this link at the source end of a chain
// ordered by rank. A null source is accepted; value reads then answer kNoConnection.
ZConstantDataAdapter::ZConstantDataAdapter(ZSingleValueDataSource* source) : ZDataAdapter(0), mSource(source)
{
    ZData::ISingleValueDataSource* face =
        mSource != nullptr ? mSource->GetSingleValueDataSourceInterface() : nullptr;
    if (face == nullptr)
        return;
    face->SourceDeleted.AddDelegate(MakeDelegate(this, &ZConstantDataAdapter::OnDataSourceDeleted));
    face->DataValueChanged.AddDelegate(MakeDelegate(this, &ZConstantDataAdapter::OnDataValueChanged));
}

// Without this the source would keep delegates that point to a destroyed adapter.
ZConstantDataAdapter::~ZConstantDataAdapter()
{
    DisconnectFromDataSource();
}

// The delegates removed here must name the same object and methods as those added in the
// constructor, or they would stay registered. Clearing mSource last makes a second call do
// nothing, which matters because the destructor runs this again after a deleted source has already
// triggered it.
void ZConstantDataAdapter::DisconnectFromDataSource()
{
    ZData::ISingleValueDataSource* face =
        mSource != nullptr ? mSource->GetSingleValueDataSourceInterface() : nullptr;
    if (face != nullptr)
    {
        face->SourceDeleted.RemoveDelegate(MakeDelegate(this, &ZConstantDataAdapter::OnDataSourceDeleted));
        face->DataValueChanged.RemoveDelegate(MakeDelegate(this, &ZConstantDataAdapter::OnDataValueChanged));
    }
    mSource = nullptr;
}

void ZConstantDataAdapter::OnDataSourceDeleted(ZData::IDataSource&, ZData::ZDataSourceDeletedEventArgs&)
{
    // The source is still reachable while it announces its deletion, so this is the last chance to
    // unsubscribe and drop the pointer before it dangles.
    DisconnectFromDataSource();
}

void ZConstantDataAdapter::OnDataValueChanged(ZData::ISingleValueDataSource&,
                                              ZData::ZSingleValueChangedEventArgs&)
{
    // Skips building the event arguments when nobody listens further down the chain.
    if (!DataValuesChanged.HasDelegates())
        return;
    // Row 0 is the whole column, so any change of the source's value is announced as a
    // modification of that row.
    ZData::ZDataChangedEventArgs args(0, 0, ZData::DataValueChangeAction::Modified);
    DataValuesChanged.Raise(*this, args);
}

ZAdapterToken ZConstantDataAdapter::GetAdapterToken() const
{
    return ZAdapterToken(0, GetAdapterType(), int(GetRank()));
}

// The numeric and text reads of the value meet here, so the null test on mSource is written once.
// The cast gives both branches of the conditional the unsigned code type that the reads return.
unsigned int ZConstantDataAdapter::ReadValue(ZDataValue& value) const
{
    return mSource != nullptr ? static_cast<unsigned int>(mSource->GetDataValue(value)) : kNoConnection;
}

// ---------------------------------------------------------------------------------------------------------
// Reads

void ZConstantDataAdapter::GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const
{
    // A constant has no preview rows; both outputs are written so that the caller doesn't go on
    // with old numbers.
    size = 0;
    nonPreviewSize = 0;
}

unsigned int ZConstantDataAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return index == 0 ? ReadValue(value) : kInvalidIndex;
}

unsigned int ZConstantDataAdapter::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    if (index != 0)
        return kInvalidIndex;
    // The source is read as a number and turned into text only on success. After an error the
    // caller's text is unchanged.
    ZDataValue number;
    const unsigned int code = ReadValue(number);
    if (code == DataError::NoError)
        value = ZStringValue(number);
    return code;
}

unsigned int ZConstantDataAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                       QVector<ZDataValue>& values) const
{
    if (first != 0)
        return kInvalidIndex;
    // The requested count is overwritten, since one row is all there is: a request for first 0 and
    // count 5 returns count 1 and one value.
    count = 1;
    values.resize(1);
    // Count and the vector size are already set when the read happens, so after a failure they
    // still say 1. Only the returned code tells whether values[0] holds a reading.
    return ReadValue(values[0]);
}

unsigned int ZConstantDataAdapter::GetDataRangeAtIndex(unsigned int, unsigned int&,
                                                       QVector<ZStringValue>&) const
{
    return kNoConnection;
}

unsigned int ZConstantDataAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                           ZDataValue& value) const
{
    if (!IsZero(x))
        return kInvalidIndex;
    // The index is known from x alone and is set before the read, so it is 0 even if the read then
    // fails. The text overload below sets its index only after a successful read.
    index = 0;
    return ReadValue(value);
}

unsigned int ZConstantDataAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                           ZStringValue& value) const
{
    if (!IsZero(x))
        return kInvalidIndex;
    ZDataValue number;
    const unsigned int code = ReadValue(number);
    if (code == DataError::NoError)
    {
        index = 0;
        value = ZStringValue(number);
    }
    return code;
}

unsigned int ZConstantDataAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    return ReadValue(value);
}

unsigned int ZConstantDataAdapter::GetCurrentDataValue(ZStringValue& value) const
{
    ZDataValue number;
    const unsigned int code = ReadValue(number);
    if (code == DataError::NoError)
        value = ZStringValue(number);
    return code;
}

unsigned int ZConstantDataAdapter::GetCurrentPreviewDataValue(ZDataValue&) const
{
    return kNoConnection;
}

unsigned int ZConstantDataAdapter::GetCurrentPreviewDataValue(ZStringValue&) const
{
    return kNoConnection;
}

unsigned int ZConstantDataAdapter::EvaluateAt(const ZDataValue&, ZDataValue&) const
{
    return kInvalidOperation;
}

unsigned int ZConstantDataAdapter::GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const
{
    if (index != 0)
        return kInvalidIndex;
    // The independent value is fixed and doesn't come from the source, so this read succeeds even
    // after the source has been deleted.
    value = ZDataValue(0.0);
    return DataError::NoError;
}

unsigned int ZConstantDataAdapter::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                                  QVector<ZDataValue>& values) const
{
    if (first != 0)
        return kInvalidIndex;
    // As in the dependent range read, the count becomes 1 whatever was asked for, which keeps the
    // two ranges the same length.
    count = 1;
    values.resize(1);
    values[0] = ZDataValue(0.0);
    return DataError::NoError;
}

unsigned int ZConstantDataAdapter::GetIndexOfNearestIndependentValue(const ZDataValue&, bool, bool) const
{
    return kInvalidOperation;
}

unsigned int ZConstantDataAdapter::GetIndexOfIndependentData(const ZDataValue&) const
{
    return kInvalidOperation;
}

unsigned int ZConstantDataAdapter::GetAbsoluteDataTime(unsigned int, ZDataValue&) const
{
    return kNoConnection;
}

// ---------------------------------------------------------------------------------------------------------
// Edits

unsigned int ZConstantDataAdapter::ModifyValue(unsigned int index, const ZDataValue& dependent)
{
    if (index != 0)
        return DataError::DataIsReadOnly;
    // Tested before IsUserDefined is called, because mSource is null after the source's deletion.
    if (mSource == nullptr)
        return kNoConnection;
    if (!mSource->IsUserDefined())
        return kInvalidIndex;
    return mSource->SetDataValue(dependent);
}

// The independent value is ignored: the row's position is fixed at 0 and can't be moved by an
// edit.
unsigned int ZConstantDataAdapter::ModifyDataAtIndex(unsigned int index, const ZDataValue&,
                                                     const ZDataValue& dependent)
{
    return ModifyValue(index, dependent);
}

unsigned int ZConstantDataAdapter::ModifyDataAtIndex(unsigned int index, const ZDataValue&,
                                                     const ZStringValue& dependent)
{
    const ZDataValue number(dependent);
    // The text is checked before the index or the source, so a text that isn't a number gives
    // InvalidValue even for index 3 or a deleted source.
    if (!number.IsValidNumber())
        return DataError::InvalidValue;
    return ModifyValue(index, number);
}

unsigned int ZConstantDataAdapter::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                  const ZDataValue& dependent)
{
    // Row 0 exists from the start, so setting it is the same as modifying it and both follow the
    // same rules.
    return ModifyDataAtIndex(index, independent, dependent);
}

unsigned int ZConstantDataAdapter::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                  const ZStringValue& dependent)
{
    return ModifyDataAtIndex(index, independent, dependent);
}

// This edit and those below it, down to ReverseIncludeExcludeTransaction, would change which rows
// exist or count. They answer kInvalidOperation whether or not a source is attached.
unsigned int ZConstantDataAdapter::AppendDataValue(const ZDataValue&, const ZDataValue&)
{
    return kInvalidOperation;
}
unsigned int ZConstantDataAdapter::AppendDataValue(const ZDataValue&, const ZStringValue&)
{
    return kInvalidOperation;
}
unsigned int ZConstantDataAdapter::InsertDataAtIndex(unsigned int, const ZDataValue&, const ZDataValue&)
{
    return kInvalidOperation;
}
unsigned int ZConstantDataAdapter::InsertDataAtIndex(unsigned int, const ZDataValue&, const ZStringValue&)
{
    return kInvalidOperation;
}
unsigned int ZConstantDataAdapter::ClearDataAtIndex(unsigned int)
{
    return kInvalidOperation;
}
unsigned int ZConstantDataAdapter::DeleteDataAtIndex(unsigned int)
{
    return kInvalidOperation;
}
unsigned int ZConstantDataAdapter::ExcludeDataRange(ExperimentUID&, unsigned int, unsigned int)
{
    return kInvalidOperation;
}
unsigned int ZConstantDataAdapter::IncludeDataRange(ExperimentUID&, unsigned int, unsigned int)
{
    return kInvalidOperation;
}
unsigned int ZConstantDataAdapter::ReverseIncludeExcludeTransaction(const ExperimentUID&)
{
    return kInvalidOperation;
}

// From here on the edits answer kNoConnection even while a source is attached, so a caller can't
// conclude from this code that the source has gone.
unsigned int ZConstantDataAdapter::SetDataByOrderedIndependentValue(const ZDataValue&, const ZDataValue&)
{
    return kNoConnection;
}
unsigned int ZConstantDataAdapter::AppendDataRange(QVector<ZDataValue>&, QVector<ZDataValue>&)
{
    return kNoConnection;
}
unsigned int ZConstantDataAdapter::InsertDataRangeAtIndex(unsigned int, QVector<ZDataValue>&,
                                                          QVector<ZDataValue>&)
{
    return kNoConnection;
}
unsigned int ZConstantDataAdapter::ModifyDataRangeAtIndex(unsigned int, QVector<ZDataValue>&,
                                                          QVector<ZDataValue>&)
{
    return kNoConnection;
}
unsigned int ZConstantDataAdapter::ModifyDependentDataRangeAtIndex(unsigned int, QVector<ZDataValue>&)
{
    return kNoConnection;
}
unsigned int ZConstantDataAdapter::ClearDataRangeAtIndex(unsigned int, unsigned int)
{
    return kNoConnection;
}
unsigned int ZConstantDataAdapter::ClearAllData()
{
    return kNoConnection;
}
unsigned int ZConstantDataAdapter::DeleteDataRangeAtIndex(ExperimentUID&, unsigned int, unsigned int, bool)
{
    return kNoConnection;
}
unsigned int ZConstantDataAdapter::RecoverDeletedDataBlock(const ExperimentUID&)
{
    return kNoConnection;
}
