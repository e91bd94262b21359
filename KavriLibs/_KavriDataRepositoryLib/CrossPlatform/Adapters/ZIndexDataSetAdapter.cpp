/*
 * Puts an index measurement at the source end of an adapter chain by forwarding the supported
 * reads to it. The measurement pointer is the only state of its own, and a null one gives size 0,
 * null info, index 0xFFFFFFFF or kNoConnection. Reads and edits that are not supported return a
 * fixed code without looking at the measurement, and they leave their outputs alone, except that
 * the preview sizes are set to 0. Edits are refused with one of two codes, depending on the
 * method.
 */
#include "ZIndexDataSetAdapter.h"
#include "ZDataError.h"
#include "ZIndexMeasurement.h"
#include "_AdapterErrorCodes.h"

using ZData::DataError;

// Rank 0 is passed to the base class. The measurement is kept as a plain pointer, so it must
// outlive its use here.
ZIndexDataSetAdapter::ZIndexDataSetAdapter(ZIndexMeasurement* measurement)
    : ZDataAdapter(0), mMeasurement(measurement)
{
}

ZIndexDataSetAdapter::~ZIndexDataSetAdapter()
{
    // Only forgets the measurement; it is not deleted, as this adapter does not own it.
    mMeasurement = nullptr;
}

ZAdapterToken ZIndexDataSetAdapter::GetAdapterToken() const
{
    return ZAdapterToken(0, GetAdapterType(), int(GetRank()));
}

// Unhooks only the downstream side. No upstream is handled, since the data comes from the
// measurement and not from another adapter.
void ZIndexDataSetAdapter::RemoveAdapter()
{
    ZDataAdapter* downstream = GetDownstreamAdapter();
    // The downstream adapter may already be linked to another upstream; disconnecting it then
    // would cut a link that is not this adapter's.
    if (downstream != nullptr && downstream->GetUpstreamAdapter() == this)
        downstream->DisconnectFromUpstreamAdapter();
}

ZData::IDataInfo* ZIndexDataSetAdapter::GetDataInfo()
{
    // The qualified name calls ZIndexMeasurement's own version even if the object is of a subclass
    // that overrides it.
    return mMeasurement != nullptr ? mMeasurement->ZIndexMeasurement::GetDataInfo() : nullptr;
}

unsigned int ZIndexDataSetAdapter::GetDataSize() const
{
    return mMeasurement != nullptr ? mMeasurement->GetDataSize() : 0;
}

unsigned int ZIndexDataSetAdapter::GetNonPreviewDataSize() const
{
    return mMeasurement != nullptr ? mMeasurement->GetNonPreviewDataSize() : 0;
}

// Returns an index, so a missing measurement is shown by 0xFFFFFFFF rather than an error code.
unsigned int ZIndexDataSetAdapter::GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                                     bool limitToSize) const
{
    return mMeasurement != nullptr ? mMeasurement->GetIndexOfNearestIndependentValue(x, roundUp, limitToSize)
                                   : 0xFFFFFFFFu;
}

unsigned int ZIndexDataSetAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return mMeasurement != nullptr ? mMeasurement->GetDataAtIndex(index, value) : kNoConnection;
}

unsigned int ZIndexDataSetAdapter::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    return mMeasurement != nullptr ? mMeasurement->GetDataAtIndex(index, value) : kNoConnection;
}

// Number ranges are forwarded, but the text overload below is refused, so rows can be read as text
// only one at a time.
unsigned int ZIndexDataSetAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                       QVector<ZDataValue>& values) const
{
    return mMeasurement != nullptr ? mMeasurement->GetDataRangeAtIndex(first, count, values) : kNoConnection;
}

unsigned int ZIndexDataSetAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                           ZDataValue& value) const
{
    return mMeasurement != nullptr ? mMeasurement->GetDataByIndependentVar(x, index, value) : kNoConnection;
}

unsigned int ZIndexDataSetAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                           ZStringValue& value) const
{
    return mMeasurement != nullptr ? mMeasurement->GetDataByIndependentVar(x, index, value) : kNoConnection;
}

unsigned int ZIndexDataSetAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    return mMeasurement != nullptr ? mMeasurement->GetCurrentDataValue(value) : kNoConnection;
}

unsigned int ZIndexDataSetAdapter::GetCurrentDataValue(ZStringValue& value) const
{
    return mMeasurement != nullptr ? mMeasurement->GetCurrentDataValue(value) : kNoConnection;
}

unsigned int ZIndexDataSetAdapter::EvaluateAt(const ZDataValue& x, ZDataValue& value) const
{
    return mMeasurement != nullptr ? mMeasurement->EvaluateAt(x, value) : kNoConnection;
}

// Gives 0 and 0 even with a measurement present; GetNonPreviewDataSize, by contrast, asks the
// measurement.
void ZIndexDataSetAdapter::GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const
{
    size = 0;
    nonPreviewSize = 0;
}

// Refused whatever the state, with count left as requested, so the caller must go by the code and
// not by the count.
unsigned int ZIndexDataSetAdapter::GetDataRangeAtIndex(unsigned int, unsigned int&,
                                                       QVector<ZStringValue>&) const
{
    return kNoConnection;
}

// Preview values are refused in both forms, while the plain current value is forwarded.
unsigned int ZIndexDataSetAdapter::GetCurrentPreviewDataValue(ZDataValue&) const
{
    return kNoConnection;
}

unsigned int ZIndexDataSetAdapter::GetCurrentPreviewDataValue(ZStringValue&) const
{
    return kNoConnection;
}

// Independent values cannot be read here, singly or as a range, although lookups by independent
// value are forwarded to the measurement.
unsigned int ZIndexDataSetAdapter::GetIndependentValueAtIndex(unsigned int, ZDataValue&) const
{
    return kNoConnection;
}

unsigned int ZIndexDataSetAdapter::GetIndependentDataRangeAtIndex(unsigned int, unsigned int&,
                                                                  QVector<ZDataValue>&) const
{
    return kNoConnection;
}

// The exact search answers with a fixed kNoConnection; only the nearest-index search reaches the
// measurement.
unsigned int ZIndexDataSetAdapter::GetIndexOfIndependentData(const ZDataValue&) const
{
    return kNoConnection;
}

unsigned int ZIndexDataSetAdapter::GetAbsoluteDataTime(unsigned int, ZDataValue&) const
{
    return kNoConnection;
}

// From here on are the edits, none of which changes the measurement. This group answers
// kNoConnection even while a measurement is connected, so that code alone does not prove the
// measurement is gone.
unsigned int ZIndexDataSetAdapter::SetDataByOrderedIndependentValue(const ZDataValue&, const ZDataValue&)
{
    return kNoConnection;
}

unsigned int ZIndexDataSetAdapter::AppendDataRange(QVector<ZDataValue>&, QVector<ZDataValue>&)
{
    return kNoConnection;
}

unsigned int ZIndexDataSetAdapter::ModifyDataRangeAtIndex(unsigned int, QVector<ZDataValue>&,
                                                          QVector<ZDataValue>&)
{
    return kNoConnection;
}

unsigned int ZIndexDataSetAdapter::ModifyDependentDataRangeAtIndex(unsigned int, QVector<ZDataValue>&)
{
    return kNoConnection;
}

unsigned int ZIndexDataSetAdapter::ClearDataRangeAtIndex(unsigned int, unsigned int)
{
    return kNoConnection;
}

unsigned int ZIndexDataSetAdapter::ClearAllData()
{
    return kNoConnection;
}

// The UID is passed by reference but not filled in, so there is no deleted block to recover with
// it afterwards.
unsigned int ZIndexDataSetAdapter::DeleteDataRangeAtIndex(ExperimentUID&, unsigned int, unsigned int, bool)
{
    return kNoConnection;
}

unsigned int ZIndexDataSetAdapter::RecoverDeletedDataBlock(const ExperimentUID&)
{
    return kNoConnection;
}

// The edits from here on answer kInvalidOperation instead. A caller that tests for one refusal
// code only would miss the other group, so compare with success rather than with a particular
// failure.
unsigned int ZIndexDataSetAdapter::SetDataAtIndex(unsigned int, const ZDataValue&, const ZDataValue&)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::SetDataAtIndex(unsigned int, const ZDataValue&, const ZStringValue&)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::AppendDataValue(const ZDataValue&, const ZDataValue&)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::AppendDataValue(const ZDataValue&, const ZStringValue&)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::InsertDataAtIndex(unsigned int, const ZDataValue&, const ZDataValue&)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::InsertDataAtIndex(unsigned int, const ZDataValue&, const ZStringValue&)
{
    return kInvalidOperation;
}

// Inserting a range is refused with kInvalidOperation, whereas appending or modifying a range
// gives kNoConnection.
unsigned int ZIndexDataSetAdapter::InsertDataRangeAtIndex(unsigned int, QVector<ZDataValue>&,
                                                          QVector<ZDataValue>&)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::ModifyDataAtIndex(unsigned int, const ZDataValue&, const ZDataValue&)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::ModifyDataAtIndex(unsigned int, const ZDataValue&, const ZStringValue&)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::ClearDataAtIndex(unsigned int)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::DeleteDataAtIndex(unsigned int)
{
    return kInvalidOperation;
}

// As with deletion, the UID stays as the caller passed it, so it names no transaction to reverse.
unsigned int ZIndexDataSetAdapter::ExcludeDataRange(ExperimentUID&, unsigned int, unsigned int)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::IncludeDataRange(ExperimentUID&, unsigned int, unsigned int)
{
    return kInvalidOperation;
}

unsigned int ZIndexDataSetAdapter::ReverseIncludeExcludeTransaction(const ExperimentUID&)
{
    return kInvalidOperation;
}
