/*
 * Implements one link of a doubly linked chain in which reads are passed upstream towards the
 * source and events are relayed downstream. A link with nothing upstream answers with an empty
 * result or a no-connection code. Edits convert the dependent value for the upstream side where
 * there is one, then go through Edit or EditText. Linking sorts by rank, lower ranks nearer the
 * source, and InsertAdapter and DisconnectFromUpstreamAdapter keep pointers and event
 * subscriptions in step. Changes to the links hold the lock that belongs to the downstream end of
 * the chain.
 */
#include "ZDataAdapter.h"
#include "DomUtils.h"
#include "ZDataError.h"
#include "ZDoubleHelper.h"
#include "ZNumberFormatter.h"
#include "ZEvent.h"
#include "ZDataIndex.h"
#include "_AdapterErrorCodes.h"
#include <QDebug>
#include <QDomElement>
#include "ZRecursiveReadWriteLock.h"

using ZData::DataError;

// The rank decides the place in the chain. A new link has no neighbours yet, so SetRank can still
// change it.
ZDataAdapter::ZDataAdapter(unsigned int rank) : mRank(rank) {}

// Deleting a link splits the chain: its neighbours are not joined, and the downstream one then
// answers as unconnected. Call RemoveAdapter first if the neighbours should stay linked to each
// other.
ZDataAdapter::~ZDataAdapter()
{
    // Relays may arrive on the sample-intake thread; none may still run once this link is gone.
    DisconnectAllEvents();
    // The link below would otherwise keep reading through a deleted upstream.
    ZWriteLocker guard(mDownstream != nullptr ? ChainLock() : nullptr);
    if (mDownstream != nullptr)
    {
        ZDataAdapter* downstream = mDownstream;
        mDownstream = nullptr;
        // A downstream link that already reads from another upstream must keep that connection, so
        // it is cut only if it still points here.
        if (downstream->mUpstream == this)
            downstream->DisconnectFromUpstreamAdapter();
    }
    DisconnectFromUpstreamAdapter();
}

// ---------------------------------------------------------------------------------------------------------
// Reads

ZData::IDataInfo* ZDataAdapter::GetDataInfo()
{
    // Null for a chain without a source, and possibly also with one, as a constant source end
    // returns null too.
    return mUpstream != nullptr ? mUpstream->GetDataInfo() : nullptr;
}

// An unconnected link and an empty source both give 0; a value read tells them apart by its code.
unsigned int ZDataAdapter::GetDataSize() const
{
    return mUpstream != nullptr ? mUpstream->GetDataSize() : 0;
}

unsigned int ZDataAdapter::GetNonPreviewDataSize() const
{
    return mUpstream != nullptr ? mUpstream->GetNonPreviewDataSize() : 0;
}

void ZDataAdapter::GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const
{
    // Set before asking upstream, so that both outputs are defined even when this link is not
    // connected.
    size = 0;
    nonPreviewSize = 0;
    if (mUpstream != nullptr)
        mUpstream->GetPreviewDataInfo(size, nonPreviewSize);
}

// Without an upstream the caller's value is left as it was, so only the returned code shows that
// nothing was read.
unsigned int ZDataAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetDataAtIndex(index, value) : kNoConnection;
}

unsigned int ZDataAdapter::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetDataAtIndex(index, value) : kNoConnection;
}

// The count is handed on by reference, and the upstream may change it. Over a constant source end,
// a request for first 0 and count 5 comes back with count 1.
unsigned int ZDataAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                               QVector<ZDataValue>& values) const
{
    return mUpstream != nullptr ? mUpstream->GetDataRangeAtIndex(first, count, values) : kNoConnection;
}

unsigned int ZDataAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                               QVector<ZStringValue>& values) const
{
    return mUpstream != nullptr ? mUpstream->GetDataRangeAtIndex(first, count, values) : kNoConnection;
}

unsigned int ZDataAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                   ZDataValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetDataByIndependentVar(x, index, value) : kNoConnection;
}

unsigned int ZDataAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                   ZStringValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetDataByIndependentVar(x, index, value) : kNoConnection;
}

unsigned int ZDataAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetCurrentDataValue(value) : kNoConnection;
}

unsigned int ZDataAdapter::GetCurrentDataValue(ZStringValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetCurrentDataValue(value) : kNoConnection;
}

unsigned int ZDataAdapter::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetCurrentPreviewDataValue(value) : kNoConnection;
}

unsigned int ZDataAdapter::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetCurrentPreviewDataValue(value) : kNoConnection;
}

// Without an upstream this gives kNoConnection, while a constant source end answers
// kInvalidOperation, so a caller can tell a missing source from one that can't be evaluated.
unsigned int ZDataAdapter::EvaluateAt(const ZDataValue& x, ZDataValue& value) const
{
    return mUpstream != nullptr ? mUpstream->EvaluateAt(x, value) : kNoConnection;
}

unsigned int ZDataAdapter::GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetIndependentValueAtIndex(index, value) : kNoConnection;
}

unsigned int ZDataAdapter::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                          QVector<ZDataValue>& values) const
{
    return mUpstream != nullptr ? mUpstream->GetIndependentDataRangeAtIndex(first, count, values)
                                : kNoConnection;
}

// The result is an index and not a code, so a missing upstream is reported as NoDataIndex.
unsigned int ZDataAdapter::GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                             bool limitToSize) const
{
    return mUpstream != nullptr ? mUpstream->GetIndexOfNearestIndependentValue(x, roundUp, limitToSize)
                                : ZData::NoDataIndex;
}

unsigned int ZDataAdapter::GetIndexOfIndependentData(const ZDataValue& x) const
{
    return mUpstream != nullptr ? mUpstream->GetIndexOfIndependentData(x) : kNoConnection;
}

// There is no result code; on an unconnected link the value simply stays unchanged.
void ZDataAdapter::TransformAttributeValueOut(ZDataValue& value) const
{
    if (mUpstream != nullptr)
        mUpstream->TransformAttributeValueOut(value);
}

unsigned int ZDataAdapter::GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const
{
    return mUpstream != nullptr ? mUpstream->GetAbsoluteDataTime(index, value) : kNoConnection;
}

// ---------------------------------------------------------------------------------------------------------
// Parameters

void ZDataAdapter::SetAdapterParameter1(const QVariant&) {}

// The base link has no parameters of its own, so the value is dropped without notice.
void ZDataAdapter::SetAdapterParameter2(const QVariant&) {}

void ZDataAdapter::SetAdapterParameter3(const QVariant&) {}

// ---------------------------------------------------------------------------------------------------------
// Linking

void ZDataAdapter::AddUpstreamAdapter(ZDataAdapter* adapter)
{
    if (adapter == nullptr)
        return;
    // Held over the whole placement, so that a reader using this lock doesn't see a half-relinked
    // chain. The calls below take it again, which the recursive lock allows.
    ZWriteLocker guard(ChainLock());
    // An upstream link must have a strictly lower rank. With rank 50 here, a link of rank 50 or 60
    // is refused and the chain stays as it was; the caller gets no result, only the log line.
    if (adapter->mRank >= mRank)
    {
        qDebug().noquote() << QString::asprintf(
            "ERROR: ZDataAdapter::AddUpstreamAdapter: my pri = %ud, added pri = %ud", mRank, adapter->mRank);
        return;
    }
    if (mUpstream == nullptr)
    {
        // Only the adapter's downstream side is set, so links that already hang upstream of it
        // come along.
        InsertAdapter(adapter);
        return;
    }
    // Remembered here because InsertAdapter replaces mUpstream, and the old upstream is needed to
    // close the gap.
    ZDataAdapter* upstream = mUpstream;
    // With rank 50 here and 10 upstream, a new 30 goes between them. A new 10 does too, so among
    // equal ranks the later one ends up further downstream.
    if (adapter->mRank >= upstream->mRank)
    {
        InsertAdapter(adapter);
        // Done second on purpose: the first call made this link the adapter's downstream, so
        // ChainLock now finds the same end of chain from the adapter. Any upstream the adapter had
        // before is replaced.
        adapter->InsertAdapter(upstream);
    }
    else
    {
        // The new rank is below the upstream's, so the search goes on one link nearer the source,
        // where the rank test is certain to pass.
        upstream->AddUpstreamAdapter(adapter);
    }
}

// Places a link by rank on the downstream side, walking one neighbour at a time. A null adapter is
// ignored.
void ZDataAdapter::AddDownstreamAdapter(ZDataAdapter* adapter)
{
    if (adapter == nullptr)
        return;
    ZWriteLocker guard(ChainLock());
    if (mDownstream == nullptr)
    {
        // Nothing follows this link, so the adapter becomes its downstream neighbour. The
        // connection is made from the adapter's side because the downstream link is the one that
        // subscribes to events.
        adapter->InsertAdapter(this);
        return;
    }
    // With rank 10 here and 50 downstream, a new 50 or 60 moves on past the neighbour. A new 30 is
    // handed to the neighbour as an upstream link and lands between the two.
    if (adapter->mRank >= mDownstream->mRank)
        mDownstream->AddDownstreamAdapter(adapter);
    else
        mDownstream->AddUpstreamAdapter(adapter);
}

// Takes this link out and joins its neighbours; the object itself is not deleted. In a chain A, B,
// C, removing B makes C read from A and relay A's events.
void ZDataAdapter::RemoveAdapter()
{
    ZWriteLocker guard(ChainLock());
    ZDataAdapter* upstream = mUpstream;
    if (mDownstream != nullptr)
    {
        ZDataAdapter* downstream = mDownstream;
        mDownstream = nullptr;
        // With no upstream this passes null, which leaves the downstream link unconnected instead
        // of pointing at the removed one. Otherwise the upstream's back pointer now names the
        // downstream link, so the disconnect below leaves it alone.
        downstream->InsertAdapter(upstream);
    }
    // Also clears the upstream's pointer back to this link when nothing took its place.
    DisconnectFromUpstreamAdapter();
}

// The basic step behind the sorted methods: makes the adapter the direct upstream of this link. It
// doesn't compare ranks, so callers must have settled the order. Null just detaches the present
// upstream.
void ZDataAdapter::InsertAdapter(ZDataAdapter* adapter)
{
    ZWriteLocker guard(ChainLock());
    // The old upstream has to lose its delegates before the pointer is replaced, or its events
    // would still be relayed from here with no way left to remove them.
    if (mUpstream != nullptr)
        DisconnectFromUpstreamAdapter();
    mUpstream = adapter;
    if (adapter == nullptr)
        return;
    // These four subscriptions are the relays that carry events down the chain. Each needs its
    // counterpart in DisconnectFromUpstreamAdapter; an event added in one place only would leave a
    // delegate behind.
    adapter->DataValuesChanged.AddDelegate(MakeDelegate(this, &ZDataAdapter::OnDataValuesChanged));
    adapter->FrameBegin.AddDelegate(MakeDelegate(this, &ZDataAdapter::OnFrameBegin));
    adapter->FrameEnd.AddDelegate(MakeDelegate(this, &ZDataAdapter::OnFrameEnd));
    adapter->StatsCalculationComplete.AddDelegate(
        MakeDelegate(this, &ZDataAdapter::OnStatsCalculationComplete));
    // The back pointer is needed by ChainLock, which follows it to the downstream end, and by the
    // walks in that direction.
    adapter->mDownstream = this;
}

// Undoes InsertAdapter: removes the relays, then the pointers on both sides. Calling it on a link
// without upstream does nothing.
void ZDataAdapter::DisconnectFromUpstreamAdapter()
{
    if (mUpstream == nullptr)
        return;
    ZWriteLocker guard(ChainLock());
    ZDataAdapter* upstream = mUpstream;
    upstream->DataValuesChanged.RemoveDelegate(MakeDelegate(this, &ZDataAdapter::OnDataValuesChanged));
    upstream->FrameBegin.RemoveDelegate(MakeDelegate(this, &ZDataAdapter::OnFrameBegin));
    upstream->FrameEnd.RemoveDelegate(MakeDelegate(this, &ZDataAdapter::OnFrameEnd));
    upstream->StatsCalculationComplete.RemoveDelegate(
        MakeDelegate(this, &ZDataAdapter::OnStatsCalculationComplete));
    // Callers that re-point it do so right after; the others would leave it dangling.
    if (upstream->mDownstream == this)
        upstream->mDownstream = nullptr;
    // Cleared only after the delegates are gone, since the upstream is needed to remove them. From
    // here on the reads answer as unconnected.
    mUpstream = nullptr;
}

// Ignored without notice while the link has a neighbour, because its place was chosen by the old
// rank and nothing would sort the chain again. Remove the link first to change it.
void ZDataAdapter::SetRank(unsigned int rank)
{
    if (mUpstream == nullptr && mDownstream == nullptr)
        mRank = rank;
}

// The search begins with this link, so it can return itself, and otherwise gives the nearest match
// in the chosen direction. Null means that no link of that type lies that way.
ZDataAdapter* ZDataAdapter::FindDataAdapter(ZData::DataAdapterType::Enum type, bool upstream)
{
    for (ZDataAdapter* link = this; link != nullptr; link = upstream ? link->mUpstream : link->mDownstream)
    {
        if (link->GetAdapterType() == type)
            return link;
    }
    return nullptr;
}

// The whole chain shares the lock of its downstream end: in a chain A, B, C, each of the three
// gets C's lock. Adding or removing links at that end therefore changes which lock is found next
// time.
ZRecursiveReadWriteLock* ZDataAdapter::ChainLock() const
{
    const ZDataAdapter* end = this;
    while (end->mDownstream != nullptr)
        end = end->mDownstream;
    return end->ReaderLock();
}

// Never null: a link with no neighbour in that direction returns itself.
ZDataAdapter* ZDataAdapter::GetLastAdapter(bool upstream)
{
    ZDataAdapter* link = this;
    while (true)
    {
        ZDataAdapter* next = upstream ? link->mUpstream : link->mDownstream;
        if (next == nullptr)
            return link;
        link = next;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Relays

void ZDataAdapter::OnDataValuesChanged(ZData::IDataRead&, ZData::ZDataChangedEventArgs& args)
{
    // Raised again with this link as the sender, so a listener sees the link it subscribed to and
    // not the source where the change began. The next link downstream repeats this with itself as
    // sender.
    DataValuesChanged.Raise(*this, args);
}

// Frame events are relayed the same way as value changes, within the upstream's own call, so they
// keep the order in which the upstream raises them.
void ZDataAdapter::OnFrameBegin(ZData::IDataRead&)
{
    FrameBegin.Raise(*this);
}

void ZDataAdapter::OnFrameEnd(ZData::IDataRead&)
{
    FrameEnd.Raise(*this);
}

void ZDataAdapter::OnStatsCalculationComplete(ZData::IDataRead&, ZData::ZDataStatsEventArgs& args)
{
    StatsCalculationComplete.Raise(*this, args);
}

// ---------------------------------------------------------------------------------------------------------
// Edits

unsigned int ZDataAdapter::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                          const ZDataValue& dependent)
{
    // The caller's value is in the form this link shows downstream, so it is converted before the
    // edit goes on. Each link on the way upstream can do its own conversion in turn.
    const ZDataValue value = TransformDependentIn(dependent);
    return Edit([&](ZData::IDataEdit& target) { return target.SetDataAtIndex(index, independent, value); });
}

unsigned int ZDataAdapter::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                          const ZStringValue& dependent)
{
    // The parameter is const auto& so that the same lambda works for whichever value type EditText
    // passes, and overload resolution then picks the matching edit on the target. The other text
    // edits follow this pattern.
    return EditText(dependent, [&](ZData::IDataEdit& target, const auto& value)
                    { return target.SetDataAtIndex(index, independent, value); });
}

unsigned int ZDataAdapter::SetDataByOrderedIndependentValue(const ZDataValue& independent,
                                                            const ZDataValue& dependent)
{
    const ZDataValue value = TransformDependentIn(dependent);
    return Edit([&](ZData::IDataEdit& target)
                { return target.SetDataByOrderedIndependentValue(independent, value); });
}

unsigned int ZDataAdapter::AppendDataValue(const ZDataValue& independent, const ZDataValue& dependent)
{
    const ZDataValue value = TransformDependentIn(dependent);
    return Edit([&](ZData::IDataEdit& target) { return target.AppendDataValue(independent, value); });
}

unsigned int ZDataAdapter::AppendDataValue(const ZDataValue& independent, const ZStringValue& dependent)
{
    return EditText(dependent, [&](ZData::IDataEdit& target, const auto& value)
                    { return target.AppendDataValue(independent, value); });
}

unsigned int ZDataAdapter::AppendDataRange(QVector<ZDataValue>& independent, QVector<ZDataValue>& dependent)
{
    // The conversion works on the caller's own vector, not on a copy as in the single-value edits.
    // The vector may come back changed, so it shouldn't be submitted a second time as unconverted
    // values.
    TransformDependentIn(dependent);
    return Edit([&](ZData::IDataEdit& target) { return target.AppendDataRange(independent, dependent); });
}

unsigned int ZDataAdapter::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                             const ZDataValue& dependent)
{
    const ZDataValue value = TransformDependentIn(dependent);
    return Edit([&](ZData::IDataEdit& target)
                { return target.InsertDataAtIndex(index, independent, value); });
}

unsigned int ZDataAdapter::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                             const ZStringValue& dependent)
{
    return EditText(dependent, [&](ZData::IDataEdit& target, const auto& value)
                    { return target.InsertDataAtIndex(index, independent, value); });
}

unsigned int ZDataAdapter::InsertDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                                  QVector<ZDataValue>& dependent)
{
    TransformDependentIn(dependent);
    return Edit([&](ZData::IDataEdit& target)
                { return target.InsertDataRangeAtIndex(index, independent, dependent); });
}

unsigned int ZDataAdapter::ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                             const ZDataValue& dependent)
{
    const ZDataValue value = TransformDependentIn(dependent);
    return Edit([&](ZData::IDataEdit& target)
                { return target.ModifyDataAtIndex(index, independent, value); });
}

unsigned int ZDataAdapter::ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                             const ZStringValue& dependent)
{
    return EditText(dependent, [&](ZData::IDataEdit& target, const auto& value)
                    { return target.ModifyDataAtIndex(index, independent, value); });
}

unsigned int ZDataAdapter::ModifyDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                                  QVector<ZDataValue>& dependent)
{
    TransformDependentIn(dependent);
    return Edit([&](ZData::IDataEdit& target)
                { return target.ModifyDataRangeAtIndex(index, independent, dependent); });
}

// Only dependent values are replaced here, and they are converted in place like in the other range
// edits.
unsigned int ZDataAdapter::ModifyDependentDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& dependent)
{
    TransformDependentIn(dependent);
    return Edit([&](ZData::IDataEdit& target)
                { return target.ModifyDependentDataRangeAtIndex(index, dependent); });
}

// Clearing and deleting carry no dependent value, so nothing is converted and the index goes on as
// given.
unsigned int ZDataAdapter::ClearDataAtIndex(unsigned int index)
{
    return Edit([&](ZData::IDataEdit& target) { return target.ClearDataAtIndex(index); });
}

unsigned int ZDataAdapter::ClearDataRangeAtIndex(unsigned int first, unsigned int last)
{
    return Edit([&](ZData::IDataEdit& target) { return target.ClearDataRangeAtIndex(first, last); });
}

unsigned int ZDataAdapter::ClearAllData()
{
    return Edit([&](ZData::IDataEdit& target) { return target.ClearAllData(); });
}

unsigned int ZDataAdapter::DeleteDataAtIndex(unsigned int index)
{
    return Edit([&](ZData::IDataEdit& target) { return target.DeleteDataAtIndex(index); });
}

// The transaction id is passed as a non-const reference, so the target can fill it in.
// RecoverDeletedDataBlock takes such an id as const to name the block to bring back.
unsigned int ZDataAdapter::DeleteDataRangeAtIndex(ExperimentUID& transactionID, unsigned int first,
                                                  unsigned int last, bool recoverable)
{
    return Edit([&](ZData::IDataEdit& target)
                { return target.DeleteDataRangeAtIndex(transactionID, first, last, recoverable); });
}

unsigned int ZDataAdapter::RecoverDeletedDataBlock(const ExperimentUID& transactionID)
{
    return Edit([&](ZData::IDataEdit& target) { return target.RecoverDeletedDataBlock(transactionID); });
}

// Uses the id in the same way as the recoverable delete, with ReverseIncludeExcludeTransaction as
// the counterpart that takes it back.
unsigned int ZDataAdapter::ExcludeDataRange(ExperimentUID& transactionID, unsigned int first,
                                            unsigned int last)
{
    return Edit([&](ZData::IDataEdit& target)
                { return target.ExcludeDataRange(transactionID, first, last); });
}

unsigned int ZDataAdapter::IncludeDataRange(ExperimentUID& transactionID, unsigned int first,
                                            unsigned int last)
{
    return Edit([&](ZData::IDataEdit& target)
                { return target.IncludeDataRange(transactionID, first, last); });
}

unsigned int ZDataAdapter::ReverseIncludeExcludeTransaction(const ExperimentUID& transactionID)
{
    return Edit([&](ZData::IDataEdit& target)
                { return target.ReverseIncludeExcludeTransaction(transactionID); });
}

// ---------------------------------------------------------------------------------------------------------
// Document

void ZDataAdapter::Save(QDomElement& element)
{
    // Only the rank is written here; the neighbours are not, so the links have to be joined again
    // after loading.
    DomUtils::SetAttribute(element, QStringLiteral("DataAdapterRank"), QString::number(mRank));
}

void ZDataAdapter::Open(QDomElement& element)
{
    bool ok = false;
    // Surrounding blanks are accepted and the number is read as decimal: " 12 " gives 12. A
    // missing attribute, "abc" or "-1" fails to parse and gives rank 0.
    const unsigned int rank = element.attribute(QStringLiteral("DataAdapterRank")).trimmed().toUInt(&ok, 10);
    // Set directly, without the check in SetRank and without sorting the chain again, so the rank
    // should be read before the link is joined to others.
    mRank = ok ? rank : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Number texts

bool ZDataAdapter::ParseNumberText(const ZStringValue& text, double& number, int& decimals)
{
    // Empty text is not a number. The outputs are left untouched in this case, so the caller must
    // not use them after false.
    if (text.IsEmpty())
        return false;
    // Starts as true so that a text counts as a number only if the parser says so.
    bool invalid = true;
    decimals = 0;
    // The parser also reports the number of decimals, which FormatNumberText can use to keep the
    // precision of the typed text. The number is written even when the text turns out invalid.
    number = ZNumberFormatter::StringToNumber(text.GetString(), &invalid, &decimals, nullptr, nullptr,
                                              nullptr, nullptr);
    return !invalid;
}

// Builds the text for a converted number in place of the original, keeping the original's
// attributes but none of its characters.
ZStringValue ZDataAdapter::FormatNumberText(const ZStringValue& original, double number, int decimals)
{
    ZNumberFormatter formatter(number);
    formatter.SetNumericOutputFormatMode(ZNumberFormatter::FixedDecimalsMode);
    // Together with the fixed-decimals mode this keeps very large or small results in plain
    // notation.
    formatter.SetAllowAutoTransitionToScientificNotation(false);
    // Takes the larger of the two counts, so a conversion that needs more digits isn't cut to the
    // original's decimals. With 2 decimals and 5 from the helper the precision is 5; with 3 and 1
    // it stays 3.
    formatter.SetFixedPrecision(qMax(decimals, ZDoubleHelper::GetNumberOfSignificantDigits(number)));
    ZStringValue result(formatter.GetTextualRepresentation());
    result.SetAttributes(original.GetAttributes());
    return result;
}
