/*
 * Presents a data set as the source end of an adapter chain. Reads go through a current access
 * object, whose class depends on the access mode, while lending and editing use the data set
 * pointer directly. Change, frame and clear events from the data set are raised again as the
 * adapter's own events, with the adapter as sender. When the data set is deleted, or the adapter
 * is destroyed, the handlers are detached and the pointer is nulled here and in the access
 * objects, so later calls find no data set.
 */
#include "ZDataSetAdapter.h"
#include "ZCompletedBufferAccess.h"
#include "ZDataError.h"
#include "ZDataSet.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZFullReplayDataAccess.h"
#include "ZDataIndex.h"
#include "_AdapterErrorCodes.h"

using ZData::DataError;

namespace
{
typedef void (ZDataSetAdapter::*ChangedHandler)(ZDataSet&, ZData::ZDataChangedEventArgs&);
typedef void (ZDataSetAdapter::*FrameHandler)(ZDataSet&);
typedef void (ZDataSetAdapter::*DeletedHandler)(ZDataSet&, ZData::ZDataSetDeletedEventArgs&);

// Adding and removing use the same constants, so the delegate built for removal has the same
// object and method as the one that was registered. A handler added to the constructor needs its
// counterpart in DisconnectFromDataSet.
const ChangedHandler ChangedRelay = &ZDataSetAdapter::OnDataValuesChanged;
const FrameHandler FrameBeginRelay = &ZDataSetAdapter::OnFrameBegin;
const FrameHandler FrameEndRelay = &ZDataSetAdapter::OnFrameEnd;
const DeletedHandler DeletedRelay = &ZDataSetAdapter::OnDataSetDeleted;
const ChangedHandler ClearedRelay = &ZDataSetAdapter::OnDataSetCleared;
} // namespace

// A null data set is accepted: nothing is subscribed, yet a Normal access object is still created,
// so reads are forwarded to it instead of returning kNoConnection here.
ZDataSetAdapter::ZDataSetAdapter(ZDataSet* dataSet) : ZDataAdapter(0), mDataSet(dataSet)
{
    if (mDataSet != nullptr)
    {
        mDataSet->DataValuesChanged.AddDelegate(MakeDelegate(this, ChangedRelay));
        mDataSet->FrameBegin.AddDelegate(MakeDelegate(this, FrameBeginRelay));
        mDataSet->FrameEnd.AddDelegate(MakeDelegate(this, FrameEndRelay));
        mDataSet->DataSetDeleted.AddDelegate(MakeDelegate(this, DeletedRelay));
        mDataSet->DataSetCleared.AddDelegate(MakeDelegate(this, ClearedRelay));
    }
    SetDataAccessMode(ZDataSetAdapterAccessMode::Normal);
}

ZDataSetAdapter::~ZDataSetAdapter()
{
    // The data set raises its events on the sample-intake thread; wait for a relay in progress.
    DisconnectAllEvents();
    // Does nothing if the data set was deleted first, because OnDataSetDeleted has by then nulled
    // the pointer.
    DisconnectFromDataSet();
}

// Access objects are created on first use and kept per mode. Going Normal, FullReplay, Normal
// creates two objects, and the third call only points back to the first.
void ZDataSetAdapter::SetDataAccessMode(ZDataSetAdapterAccessMode::Enum mode)
{
    if (mCurrentAccess != nullptr && mCurrentAccess->GetAccessMode() == mode)
        return;
    const auto found = mAccesses.find(mode);
    if (found != mAccesses.end())
    {
        // mAccesses owns the object; mCurrentAccess merely borrows it, so entries must stay in the
        // map while they are current.
        mCurrentAccess = found->second.get();
        return;
    }
    std::unique_ptr<ZDataSetReadAccess> access;
    // A mode without a case leaves access null. That null is stored as well, so GetDataAccessMode
    // then gives -1 and reads take their no-access results until another mode is set.
    switch (mode)
    {
    case ZDataSetAdapterAccessMode::Normal:
        access.reset(new ZDataSetReadAccess(mDataSet));
        break;
    case ZDataSetAdapterAccessMode::CompletedBuffer:
        access.reset(new ZCompletedBufferAccess(mDataSet));
        break;
    case ZDataSetAdapterAccessMode::FullReplay:
        access.reset(new ZFullReplayDataAccess(mDataSet));
        break;
    }
    // The raw pointer has to be taken before the move, which leaves access empty.
    mCurrentAccess = access.get();
    mAccesses[mode] = std::move(access);
}

// Gives -1 when there is no current access object.
int ZDataSetAdapter::GetDataAccessMode() const
{
    return mCurrentAccess != nullptr ? static_cast<int>(mCurrentAccess->GetAccessMode()) : -1;
}

// Can be called repeatedly: the first call nulls mDataSet and later ones return at once. The
// current access object stays selected, so the mode is still reported afterwards and reads still
// reach that object, now without a data set.
void ZDataSetAdapter::DisconnectFromDataSet()
{
    if (mDataSet == nullptr)
        return;
    mDataSet->DataValuesChanged.RemoveDelegate(MakeDelegate(this, ChangedRelay));
    mDataSet->FrameBegin.RemoveDelegate(MakeDelegate(this, FrameBeginRelay));
    mDataSet->FrameEnd.RemoveDelegate(MakeDelegate(this, FrameEndRelay));
    mDataSet->DataSetDeleted.RemoveDelegate(MakeDelegate(this, DeletedRelay));
    mDataSet->DataSetCleared.RemoveDelegate(MakeDelegate(this, ClearedRelay));
    mDataSet = nullptr;
    // Access objects made earlier must not reach the data set either.
    for (auto& entry : mAccesses)
    {
        // An entry can be null if a mode without a case was requested.
        if (entry.second)
            entry.second->SetDataSet(nullptr);
    }
}

ZAdapterToken ZDataSetAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, ZData::DataAdapterType::DataSet,
                         static_cast<int>(GetRank()));
}

void ZDataSetAdapter::AddUpstreamAdapter(ZDataAdapter*) {}

// Removal is carried out by the downstream neighbour, which is told to drop its upstream link; the
// subscriptions to the data set are untouched.
void ZDataSetAdapter::RemoveAdapter()
{
    ZDataAdapter* downstream = GetDownstreamAdapter();
    if (downstream != nullptr)
        downstream->DisconnectFromUpstreamAdapter();
}

// ---------------------------------------------------------------------------------------------------------
// Reads

ZData::IDataInfo* ZDataSetAdapter::GetDataInfo()
{
    return mCurrentAccess != nullptr ? mCurrentAccess->GetDataInfo() : nullptr;
}

unsigned int ZDataSetAdapter::GetDataSize() const
{
    return mCurrentAccess != nullptr ? mCurrentAccess->GetDataSize() : 0;
}

unsigned int ZDataSetAdapter::GetNonPreviewDataSize() const
{
    return mCurrentAccess != nullptr ? mCurrentAccess->GetNonPreviewDataSize() : 0;
}

void ZDataSetAdapter::GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const
{
    // Both outputs are cleared first, so a caller reads 0 and 0 when there is no access object.
    size = 0;
    nonPreviewSize = 0;
    if (mCurrentAccess != nullptr)
        mCurrentAccess->GetPreviewDataInfo(size, nonPreviewSize);
}

// Expands to a complete return statement, so nothing placed after it in a function would run.
// Without an access object the output arguments keep whatever the caller passed in; for instance,
// count is not reset to 0.
#define ZDATASETADAPTER_READ(call) return mCurrentAccess != nullptr ? mCurrentAccess->call : kNoConnection

unsigned int ZDataSetAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    ZDATASETADAPTER_READ(GetDataAtIndex(index, value));
}

unsigned int ZDataSetAdapter::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    ZDATASETADAPTER_READ(GetDataAtIndex(index, value));
}

unsigned int ZDataSetAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                  QVector<ZDataValue>& values) const
{
    ZDATASETADAPTER_READ(GetDataRangeAtIndex(first, count, values));
}

unsigned int ZDataSetAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                  QVector<ZStringValue>& values) const
{
    ZDATASETADAPTER_READ(GetDataRangeAtIndex(first, count, values));
}

// Decides whether the data set itself may serve a lend, and which variant applies. FullReplay
// gives true with fullAccess true, Normal gives true with fullAccess false, and CompletedBuffer
// gives false. On the early return fullAccess is not written, so callers initialise it.
bool ZDataSetAdapter::LendsInPlace(bool& fullAccess) const
{
    if (mDataSet == nullptr || mCurrentAccess == nullptr)
        return false;
    const ZDataSetAdapterAccessMode::Enum mode = mCurrentAccess->GetAccessMode();
    fullAccess = mode == ZDataSetAdapterAccessMode::FullReplay;
    return fullAccess || mode == ZDataSetAdapterAccessMode::Normal;
}

// Bypasses the access object and passes the visitor straight to the data set. When lending isn't
// possible in the current mode, it returns false without calling visit.
bool ZDataSetAdapter::LendDataRange(unsigned int first, unsigned int count,
                                    const ZDataValueRunVisitor& visit) const
{
    bool fullAccess = false;
    if (!LendsInPlace(fullAccess))
        return false;
    return fullAccess ? mDataSet->LendDataRangeFullAccess(first, count, visit)
                      : mDataSet->LendDataRange(first, count, visit);
}

// Follows the same mode rules as LendDataRange, but hands out runs of rows.
bool ZDataSetAdapter::LendRowRange(unsigned int first, unsigned int count,
                                   const ZDataRowRunVisitor& visit) const
{
    bool fullAccess = false;
    if (!LendsInPlace(fullAccess))
        return false;
    return fullAccess ? mDataSet->LendRowRangeFullAccess(first, count, visit)
                      : mDataSet->LendRowRange(first, count, visit);
}

unsigned int ZDataSetAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                      ZDataValue& value) const
{
    ZDATASETADAPTER_READ(GetDataByIndependentVar(x, index, value));
}

unsigned int ZDataSetAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                      ZStringValue& value) const
{
    ZDATASETADAPTER_READ(GetDataByIndependentVar(x, index, value));
}

unsigned int ZDataSetAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    ZDATASETADAPTER_READ(GetCurrentDataValue(value));
}

unsigned int ZDataSetAdapter::GetCurrentDataValue(ZStringValue& value) const
{
    ZDATASETADAPTER_READ(GetCurrentDataValue(value));
}

unsigned int ZDataSetAdapter::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    ZDATASETADAPTER_READ(GetCurrentPreviewDataValue(value));
}

unsigned int ZDataSetAdapter::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    ZDATASETADAPTER_READ(GetCurrentPreviewDataValue(value));
}

unsigned int ZDataSetAdapter::EvaluateAt(const ZDataValue& x, ZDataValue& value) const
{
    ZDATASETADAPTER_READ(EvaluateAt(x, value));
}

unsigned int ZDataSetAdapter::GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const
{
    ZDATASETADAPTER_READ(GetIndependentValueAtIndex(index, value));
}

unsigned int ZDataSetAdapter::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                             QVector<ZDataValue>& values) const
{
    ZDATASETADAPTER_READ(GetIndependentDataRangeAtIndex(first, count, values));
}

// The result is an index, so the no-access case is reported as NoDataIndex.
unsigned int ZDataSetAdapter::GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                                bool limitToSize) const
{
    return mCurrentAccess != nullptr
               ? mCurrentAccess->GetIndexOfNearestIndependentValue(x, roundUp, limitToSize)
               : ZData::NoDataIndex;
}

unsigned int ZDataSetAdapter::GetIndexOfIndependentData(const ZDataValue& x) const
{
    ZDATASETADAPTER_READ(GetIndexOfIndependentData(x));
}

unsigned int ZDataSetAdapter::GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const
{
    ZDATASETADAPTER_READ(GetAbsoluteDataTime(index, value));
}

#undef ZDATASETADAPTER_READ

// ---------------------------------------------------------------------------------------------------------
// Edits

ZData::IDataEdit* ZDataSetAdapter::GetEditTarget() const
{
    return mDataSet;
}

// ---------------------------------------------------------------------------------------------------------
// The data set's events

void ZDataSetAdapter::OnDataValuesChanged(ZDataSet&, ZData::ZDataChangedEventArgs& args)
{
    DataValuesChanged.Raise(*this, args);
}

void ZDataSetAdapter::OnFrameBegin(ZDataSet&)
{
    FrameBegin.Raise(*this);
}

void ZDataSetAdapter::OnFrameEnd(ZDataSet&)
{
    FrameEnd.Raise(*this);
}

// Detaches while the event is being handled, so that neither the destructor nor a later read uses
// the pointer to the deleted data set.
void ZDataSetAdapter::OnDataSetDeleted(ZDataSet&, ZData::ZDataSetDeletedEventArgs&)
{
    DisconnectFromDataSet();
}

// A clear is passed on as an ordinary value change; subscribers to the adapter get no separate
// clear event and must rely on args to tell the two apart.
void ZDataSetAdapter::OnDataSetCleared(ZDataSet&, ZData::ZDataChangedEventArgs& args)
{
    DataValuesChanged.Raise(*this, args);
}
