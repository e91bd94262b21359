/*
 * Implements the reader's end of an adapter chain: it binds to a data source and one of its data
 * sets, reads rows through the chain and passes events of source and chain on to its owner.
 * Connecting records the source, subscribes to its events, links the set's adapter upstream and
 * then decides whether reads may use a block cache. Once buffered storage exists, reads by row
 * come from the front storage, while new rows pass through a write cache into the back storage,
 * which is the same object unless double buffering is on. One lock covers links and storages: row
 * reads take it for reading, relinking and storage changes for writing. Statistics and the two
 * error inputs, which are inputs of the same class, depend on this binding, so the destructor
 * takes them down before it.
 */
#include "ZDataInput.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IIndependentMeasurement.h"
#include "IDataStore.h"
#include "IUserEnteredDataMeasurement.h"
#include "ZDataIdentifiers.h"
#include "ZConstantDataAdapter.h"
#include "ZDataSetAdapter.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceTypeChangingArgs.h"
#include "ZDataStats.h"
#include "ZErrorChangedEventArgs.h"
#include "ZErrorOptionsChangedEventArgs.h"
#include "ZFrameAdapter.h"
#include "ZIndependentVariableTypeChangedEventArgs.h"
#include "ZIndexMeasurement.h"
#include "ZInputNumberFormatterChangedEventArgs.h"
#include "ZNumberFormatterChangedEventArgs.h"
#include "ZReferenceCache.h"
#include "ZSingleValueDataSource.h"
#include "ZDataValueRun.h"
#include "ZUnitChangedEventArgs.h"
#include "ZUnitConverterAdapter.h"
#include "ZUnitManager.h"
#include "ZDataSetAddedEventArgs.h"
#include "ZDataSetDeletedEventArgs.h"
#include "_AdapterErrorCodes.h"
#include "_DoubleLimits.h"
#include <QDebug>
#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

using ZData::DataError;
using ZData::DataSourceType;

namespace
{
// Edits and reads answer plain unsigned codes, while the name lookup wants the enum, hence the
// cast.
QString ErrorName(unsigned int code)
{
    return ZData::DataError::toString(static_cast<ZData::DataError::Enum>(code));
}
} // namespace

ZDataInput::ZDataInput(IInputOwner* owner) : ZDataInput(owner, ReadAhead()) {}

// The base gets kRank. As a link refuses an upstream adapter whose rank is not below its own, this
// constant settles which adapters can be placed above an input.
ZDataInput::ZDataInput(IInputOwner* owner, const ReadAhead& readAhead)
    : ZDataAdapter(kRank), mOwner(owner), mReadAhead(readAhead), mLock(new ZRecursiveReadWriteLock)
{
}

// Takes down first what reads through this input (statistics, error inputs) and then the binding
// itself. With mOwner cleared, the disconnecting calls below find no owner to notify, although
// they reset the formatter on the way.
ZDataInput::~ZDataInput()
{
    // The owner may be part way through its own destruction: a dying input tells it nothing.
    mOwner = nullptr;
    // First, because the statistics object was given this input to read from and must be gone
    // before the chain is taken apart.
    DeleteStats();
    DisconnectAllEvents();
    mMaximumErrorInput.reset();
    mMinimumErrorInput.reset();
    // Data before source: BindDataSet, called from here, rekeys the removal delegate through
    // mMeasurement, which DisconnectFromDataSource sets to null.
    DisconnectFromData();
    DisconnectFromDataSource(false);
    mAligningReferenceIndex = kNoIndex;
    mFrameComplete = true;
}

ZAdapterToken ZDataInput::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()));
}

// ---------------------------------------------------------------------------------------------------------
// Chain

void ZDataInput::AddUpstreamAdapter(ZDataAdapter* adapter)
{
    // Linked here first; the error inputs then get copies, so that error values pass the same
    // kinds of links as the values they belong to.
    ZDataAdapter::AddUpstreamAdapter(adapter);
    if (adapter == nullptr)
        return;
    for (ZDataInput* errorInput : {mMaximumErrorInput.get(), mMinimumErrorInput.get()})
    {
        if (errorInput == nullptr)
            continue;
        // An error input needs its own copy, because a link has one upstream and one downstream
        // neighbour and cannot sit in two chains. Kinds that are not copied answer null and are
        // left out.
        if (ZDataAdapter* copy = adapter->CopyAdapter())
            errorInput->AddUpstreamAdapter(copy);
    }
}

void ZDataInput::InsertAdapter(ZDataAdapter* adapter)
{
    // Held until the storages have their new source too, so that a reader cannot meet the new link
    // together with a storage still reading from the old one.
    ZWriteLocker guard(mLock.get());
    // Remembered to tell whether the base took the adapter: when the neighbour is the same
    // afterwards, the storages keep their source.
    const ZDataAdapter* before = GetUpstreamAdapter();
    ZDataAdapter::InsertAdapter(adapter);
    if (GetUpstreamAdapter() == before)
        return;
    // The storages hold references to rows and were given the upstream adapter to read them from,
    // so both must follow the change of neighbour.
    if (mFrontStorage != nullptr)
        mFrontStorage->SetSource(adapter);
    // With a single buffer this is the same object as the front storage, and the call merely
    // repeats the one above.
    if (mBackStorage != nullptr)
        mBackStorage->SetSource(adapter);
}

void ZDataInput::DeleteAllAdapters()
{
    // Declared before the lock, so deleted after its release: a link's destructor waits for its event
    // handlers, which may wait for the lock.
    std::vector<std::unique_ptr<ZDataAdapter>> removed;
    ZWriteLocker guard(mLock.get());
    // Takes the links out from the source end towards the input. With a, b and c upstream, c being
    // farthest, the order is c, b, a, and the loop ends when the input has no neighbour left.
    while (ZDataAdapter* top = GetUpstreamAdapter())
    {
        ZDataAdapter* sourceEnd = top->GetLastAdapter(true);
        sourceEnd->RemoveAdapter();
        // A source end that cannot be removed (the index column's) is detached from here instead.
        if (GetUpstreamAdapter() == sourceEnd && sourceEnd == top)
            DisconnectFromUpstreamAdapter();
        // Links the chain does not own are only unlinked here and stay alive.
        if (sourceEnd->IsOwnedByChain())
            removed.emplace_back(sourceEnd);
    }
}

ZData::DataAdapterType::Enum ZDataInput::SourceEndType() const
{
    // The link farthest upstream tells what the input is bound to: a data set, a constant, or
    // nothing (Undefined) when there is no upstream at all. Many checks in this class rest on this
    // rather than on mSource, since a source can be bound without a set.
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    if (upstream == nullptr)
        return ZData::DataAdapterType::Undefined;
    // GetLastAdapter is not const, though it only walks the links; the cast lets const methods
    // ask.
    return const_cast<ZDataAdapter*>(upstream)->GetLastAdapter(true)->GetAdapterType();
}

bool ZDataInput::SourceEndIs(ZData::DataAdapterType::Enum type) const
{
    return SourceEndType() == type;
}

ZUnitConverterAdapter* ZDataInput::FirstUnitConverter() const
{
    // The search starts at the input and goes upstream, so with several converters the one nearest
    // the reader is found, whose out unit is the one the reader sees. Null when the chain has
    // none.
    return dynamic_cast<ZUnitConverterAdapter*>(
        const_cast<ZDataInput*>(this)->FindDataAdapter(ZData::DataAdapterType::UnitConverter, true));
}

// ---------------------------------------------------------------------------------------------------------
// Binding

void ZDataInput::ConnectToData(ZData::IDataSource* source, const ExperimentUID& dataSetID, bool keepAdapters)
{
    // Media sources are turned away before anything is touched, so the present binding stays as it
    // was.
    if (source != nullptr && DataSourceType::IsMedia(source->GetDataSourceType()))
        return;
    // Taken before the binding changes; the associations further down are removed or updated by
    // this old token.
    const ZDataToken oldToken = GetDataToken();
    bool sourceChanged = false;
    bool dataChanged = false;
    // A null source means disconnect. The type of the source held now then picks the path, so a
    // constant is released by the constant path and a measurement by the other.
    ZData::IDataSource* typed = source != nullptr ? source : mSource;
    if (typed != nullptr && DataSourceType::IsConstant(typed->GetDataSourceType()))
        ConnectToSingleValueDataSource(source, sourceChanged, dataChanged);
    else
        ConnectToDataMeasurement(source, dataSetID, sourceChanged, dataChanged, keepAdapters);

    // The cache finds rows by binary search over the independent values and so needs them in
    // ascending order. A constant or a set whose independent data may step back is read through
    // the chain each time.
    mReadCacheEnabled = SourceEndIs(ZData::DataAdapterType::DataSet) && mDataSet != nullptr &&
                        mDataSet->IndependentDataIsEverIncreasing();
    // The noted row count depends on mReadCacheEnabled, which may just have changed even if the
    // binding did not.
    NoteCachedRows();
    if (sourceChanged || dataChanged)
    {
        // A number format chosen for the old source does not carry over: the input follows the new
        // source's format again.
        if (sourceChanged)
            mUsesDefaultFormatter = true;
        // Rows of the old binding must not be served for the new one. This also drops values
        // waiting in the write cache.
        ClearReadCacheBuffers();
    }
    if (mOwner == nullptr)
        return;
    // The owner's independent measurements keep associations with the columns bound to its inputs;
    // they are brought in line with the new binding here.
    QList<ZData::IIndependentMeasurement*> independents;
    mOwner->GetListOfIndependentTypeMeasurements(independents);
    for (ZData::IIndependentMeasurement* m : independents)
    {
        if (m == nullptr)
            continue;
        // A measurement is not associated with itself. Without a measurement (a constant or
        // nothing bound) this is false too, so only the old association is removed.
        const bool other =
            mMeasurement != nullptr && static_cast<ZData::IDataMeasurement*>(m) != mMeasurement;
        if (sourceChanged)
        {
            // An input that had no source before has no association to take back.
            if (oldToken.GetDataSourceID() != ZData::NullDataSourceID)
                m->RemoveAssociation(oldToken);
            if (other)
                m->AddAssociation(mDataSet != nullptr ? mDataSet->GetDataToken()
                                                      : mMeasurement->GetDataToken());
        }
        else if (dataChanged && other)
        {
            // Same source, another set: the association stays and only its data set is exchanged,
            // to the null ID when no set is bound now.
            m->UpdateAssociationDataSet(oldToken,
                                        mDataSet != nullptr ? mDataSet->GetDataSetID() : ZData::NullSetID);
        }
    }
}

void ZDataInput::ConnectToSingleValueDataSource(ZData::IDataSource* source, bool& sourceChanged,
                                                bool& dataChanged)
{
    // A null source passes this test and leads to the release below, without a new binding.
    if (source != nullptr && !DataSourceType::IsConstant(source->GetDataSourceType()))
        return;
    // The same constant again changes nothing, and both flags stay false, so the caller keeps its
    // caches and associations.
    if (source != nullptr && source == mSource)
        return;
    if (mSource != nullptr)
    {
        sourceChanged = true;
        // Gives back the reference taken with AddMeasurementReference when this source was bound.
        mSource->RemoveMeasurementReference();
        // Asked before DisconnectFromData, which takes the source end out of the chain; afterwards
        // the answer would be lost.
        if (SourceEndIs(ZData::DataAdapterType::DataSet))
            dataChanged = true;
        DisconnectFromData();
        // Needs the old mSource to remove the delegates, so the new source is stored only
        // afterwards.
        DisconnectFromDataSource(false);
    }
    mSource = source;
    mMeasurement = nullptr;
    mUserEntered = nullptr;
    if (source == nullptr)
        return;
    sourceChanged = true;
    // With false, only the four events common to both kinds of source are subscribed.
    SubscribeToSource(false);
    // The constant's value comes from an adapter that the source supplies; it is placed by rank
    // like a data set's.
    if (auto* single = dynamic_cast<ZSingleValueDataSource*>(source))
        if (ZDataAdapter* adapter = single->GetDataConstantAdapter())
            AddUpstreamAdapter(adapter);
    SetDefaultNumberFormatter();
    source->AddMeasurementReference();
}

void ZDataInput::ConnectToDataMeasurement(ZData::IDataSource* source, const ExperimentUID& dataSetID,
                                          bool& sourceChanged, bool& dataChanged, bool keepAdapters)
{
    // A source of another kind is refused with the present binding untouched; null goes on and
    // disconnects.
    if (source != nullptr && !DataSourceType::IsDataMeasurement(source->GetDataSourceType()))
        return;
    bool changedHere = false;
    // The source part is bound anew when the source differs or is null, or when no measurement is
    // held yet. Otherwise only the data set may have to change, which the part after this block
    // handles.
    if (source == nullptr || source != mSource || mMeasurement == nullptr)
    {
        if (mSource != nullptr || mMeasurement != nullptr)
        {
            if (mSource != nullptr)
            {
                sourceChanged = true;
                changedHere = true;
                mSource->RemoveMeasurementReference();
            }
            // As on the constant path, the source end has to be looked at before it is taken out.
            if (SourceEndIs(ZData::DataAdapterType::DataSet))
                dataChanged = true;
            DisconnectFromData();
            // With keepAdapters the links between the input and the old source end stay in place
            // and are reused in front of the new set's adapter. Without it the whole chain goes.
            DisconnectFromDataSource(keepAdapters);
        }
        mSource = source;
        mMeasurement = dynamic_cast<ZData::IDataMeasurement*>(source);
        // The disconnecting is done by now, and the flags already tell the caller what was lost.
        if (source == nullptr)
            return;
        sourceChanged = true;
        changedHere = true;
        // Only user-entered columns raise UsageDataTypeChanged; for others the null pointer keeps
        // both subscribing and unsubscribing away from that event.
        mUserEntered = source->GetDataSourceType() == DataSourceType::UserEnteredMeasurement
                           ? dynamic_cast<ZData::IUserEnteredDataMeasurement*>(source)
                           : nullptr;
        // Comes before a data set is bound, so the removal delegate gets its final key later, from
        // BindDataSet.
        SubscribeToSource(true);
        if (!keepAdapters)
            SetDefaultNumberFormatter();
        source->AddMeasurementReference();
    }
    // Reached with changedHere false only when the source stayed the same. A newly bound source
    // has already let go of its old set above.
    if (!changedHere && mDataSet != nullptr)
    {
        // The set asked for is bound already. SetInfoOnly has to unbind the set beforehand to get
        // past this return.
        if (mDataSet->GetDataSetID() == dataSetID)
            return;
        dataChanged = true;
        DisconnectFromData();
    }
    // A source may be bound without a set. If one was dropped above, dataChanged has recorded it.
    if (dataSetID == ZData::NullSetID || mMeasurement == nullptr)
        return;
    // In this mode the set's description is bound but no adapter is linked, so the set's
    // properties can be asked while its rows cannot be read.
    if (mInfoOnly)
    {
        BindDataSet(mMeasurement->GetDataInfo(dataSetID));
        mPendingDataSet = mDataSet != nullptr ? ZData::NullSetID : dataSetID;
        return;
    }
    ZDataAdapter* adapter = mMeasurement->GetDataSetAdapter(dataSetID);
    if (adapter == nullptr)
    {
        // The measurement has no adapter for this set now. The ID is kept as pending, and the
        // input stays bound to the source without rows.
        mPendingDataSet = dataSetID;
        return;
    }
    // Goes through the override, which also offers a copy of the adapter to the error inputs.
    AddUpstreamAdapter(adapter);
    dataChanged = true;
    BindDataSet(mMeasurement->GetDataInfo(dataSetID));
    mPendingDataSet = ZData::NullSetID;
}

void ZDataInput::SubscribeToSource(bool measurement)
{
    // Needs a non-null mSource. A delegate added here has its removal in UnsubscribeFromSource, so
    // the two lists must be changed together.
    mSource->DataSourceTypeChanging.AddDelegate(MakeDelegate(this, &ZDataInput::OnDataSourceChangingType));
    mSource->BaseUnitChanged.AddDelegate(MakeDelegate(this, &ZDataInput::OnBaseUnitChanged));
    mSource->SourceDeleted.AddDelegate(MakeDelegate(this, &ZDataInput::OnDataSourceDeleted));
    mSource->DefaultNumberFormatterChanged.AddDelegate(
        MakeDelegate(this, &ZDataInput::OnDefaultNumberFormatterChanged));
    // Constants stop here: they have neither data sets nor an independent variable to report on.
    if (!measurement || mMeasurement == nullptr)
        return;
    mSource->DefaultErrorChanged.AddDelegate(MakeDelegate(this, &ZDataInput::OnDefaultErrorChanged));
    mMeasurement->DataSetAdded.AddDelegate(MakeDelegate(this, &ZDataInput::OnDataSetAdded));
    // Registered under the key of the set bound now, if there is one; BindDataSet changes the key
    // whenever the set changes.
    mMeasurement->DataSetRemoved.AddKeyedDelegate(MakeDelegate(this, &ZDataInput::OnDataSetDeleted),
                                                  mDataSet != nullptr ? mDataSet->GetDataSetID()
                                                                      : ExperimentUID());
    mMeasurement->IndependentVariableTypeChanged.AddDelegate(
        MakeDelegate(this, &ZDataInput::OnMeasurementIndependentVariableTypeChanged));
    if (mUserEntered != nullptr)
        mUserEntered->UsageDataTypeChanged.AddDelegate(
            MakeDelegate(this, &ZDataInput::OnUsageDataTypeChanged));
}

void ZDataInput::BindDataSet(ZData::IDataInfo* set)
{
    // Records the description only. Linking or removing the adapter that delivers the rows is the
    // caller's part.
    mDataSet = set;
    // A column's removals are raised for their sets: of its column's many inputs, only those of the set
    // are told.
    if (mMeasurement != nullptr)
        mMeasurement->DataSetRemoved.RekeyDelegate(MakeDelegate(this, &ZDataInput::OnDataSetDeleted),
                                                   set != nullptr ? set->GetDataSetID() : ExperimentUID());
}

void ZDataInput::UnsubscribeFromSource()
{
    // Mirrors SubscribeToSource and reads mMeasurement and mUserEntered to know what was
    // subscribed, so callers must set those to null only after this call.
    if (mSource == nullptr)
        return;
    mSource->DataSourceTypeChanging.RemoveDelegate(MakeDelegate(this, &ZDataInput::OnDataSourceChangingType));
    mSource->BaseUnitChanged.RemoveDelegate(MakeDelegate(this, &ZDataInput::OnBaseUnitChanged));
    mSource->SourceDeleted.RemoveDelegate(MakeDelegate(this, &ZDataInput::OnDataSourceDeleted));
    mSource->DefaultNumberFormatterChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataInput::OnDefaultNumberFormatterChanged));
    // Null for a constant, for which the four delegates above were all there was.
    if (mMeasurement == nullptr)
        return;
    mSource->DefaultErrorChanged.RemoveDelegate(MakeDelegate(this, &ZDataInput::OnDefaultErrorChanged));
    mMeasurement->DataSetAdded.RemoveDelegate(MakeDelegate(this, &ZDataInput::OnDataSetAdded));
    mMeasurement->DataSetRemoved.RemoveDelegate(MakeDelegate(this, &ZDataInput::OnDataSetDeleted));
    mMeasurement->IndependentVariableTypeChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataInput::OnMeasurementIndependentVariableTypeChanged));
    if (mUserEntered != nullptr)
        mUserEntered->UsageDataTypeChanged.RemoveDelegate(
            MakeDelegate(this, &ZDataInput::OnUsageDataTypeChanged));
}

void ZDataInput::DisconnectFromData()
{
    // Only a source end that delivers a set or a constant is taken out. The links between it and
    // the input stay, which is what lets ConnectToDataMeasurement keep adapters.
    const ZData::DataAdapterType::Enum end = SourceEndType();
    if (end == ZData::DataAdapterType::DataSet || end == ZData::DataAdapterType::ConstantData)
    {
        // Deleted after the lock's release, as in DeleteAllAdapters.
        std::unique_ptr<ZDataAdapter> removed;
        ZWriteLocker guard(mLock.get());
        ZDataAdapter* sourceEnd = GetUpstreamAdapter()->GetLastAdapter(true);
        sourceEnd->RemoveAdapter();
        // Still the neighbour after RemoveAdapter: the link did not take itself out, so the input
        // lets go of it from its own side.
        if (GetUpstreamAdapter() == sourceEnd)
            DisconnectFromUpstreamAdapter();
        if (sourceEnd->IsOwnedByChain())
            removed.reset(sourceEnd);
    }
    // Outside the block above, so the lock is released and the removed link deleted before the
    // delegate is rekeyed.
    BindDataSet(nullptr);
    mPendingDataSet = ZData::NullSetID;
    // Buffered rows are references into the data just disconnected and mean nothing without it.
    DeleteBufferedStorage();
}

void ZDataInput::DisconnectFromDataSource(bool keepAdapters)
{
    // Callers that keep the adapters have taken out the source end through DisconnectFromData
    // beforehand.
    if (!keepAdapters)
        DeleteAllAdapters();
    mPendingDataSet = ZData::NullSetID;
    // Must run while mSource and mMeasurement are still set; the lines after it clear them.
    UnsubscribeFromSource();
    mMeasurement = nullptr;
    mUserEntered = nullptr;
    mSource = nullptr;
    if (!keepAdapters)
    {
        DisconnectErrorInputs();
        // With mSource null by now, this falls back to a formatter of default precision.
        SetDefaultNumberFormatter();
    }
}

bool ZDataInput::IsConnectedToData() const
{
    // A constant does not count, nor does a set bound in info-only mode, which has no adapter in
    // the chain.
    return SourceEndIs(ZData::DataAdapterType::DataSet);
}

void ZDataInput::SetInfoOnly(bool infoOnly)
{
    if (infoOnly == mInfoOnly)
        return;
    if (infoOnly)
    {
        // Statistics read rows, which this mode does not offer; EnsureStats makes none while it is
        // on.
        DeleteStats();
        // Connecting with the null set ID drops the description together with the adapter, so it
        // is remembered and bound again afterwards.
        ZData::IDataInfo* kept = mDataSet;
        mInfoOnly = true;
        ConnectToData(mSource, ZData::NullSetID, false);
        BindDataSet(kept);
        return;
    }
    // Cleared before connecting, so that ConnectToDataMeasurement links the adapter instead of
    // binding the description alone.
    mInfoOnly = false;
    if (mDataSet == nullptr)
        return;
    // The ID is copied and the set unbound first. Were the set still bound,
    // ConnectToDataMeasurement would find the same ID and return without linking its adapter.
    const ExperimentUID id = mDataSet->GetDataSetID();
    BindDataSet(nullptr);
    ConnectToData(mSource, id, false);
}

void ZDataInput::SetDataAccessMode(ZDataSetAdapterAccessMode::Enum mode)
{
    if (GetUpstreamAdapter() == nullptr)
        return;
    auto* adapter = dynamic_cast<ZDataSetAdapter*>(FindDataAdapter(ZData::DataAdapterType::DataSet, true));
    // An unchanged mode returns early and so keeps the cached rows.
    if (adapter == nullptr || adapter->GetDataAccessMode() == int(mode))
        return;
    {
        // A statistics worker may be reading through the same access.
        ZWriteLocker guard(mLock.get());
        adapter->SetDataAccessMode(mode);
        // The links from the input up to, but not including, the set's adapter may hold rows read
        // in the old mode. No change event is raised for a switch of mode, so they are told
        // directly.
        for (ZDataAdapter* link = GetUpstreamAdapter(); link != adapter; link = link->GetUpstreamAdapter())
            link->ForgetUpstreamRows();
    }
    // The input's own block was read in the old mode as well.
    ClearReadCacheBuffers();
}

ZDataToken ZDataInput::GetDataToken() const
{
    // The unit is the one the reader sees, so setting another out unit on a converter changes the
    // token although source and set stay the same.
    return ZDataToken(mSource != nullptr ? mSource->GetDataSourceID() : ZData::NullDataSourceID,
                      mDataSet != nullptr ? mDataSet->GetDataSetID() : ZData::NullSetID,
                      mSource != nullptr ? mSource->GetDataSourceType() : ZData::DataSourceType::Enum(0),
                      GetCurrentUnit());
}

bool ZDataInput::MatchesToken(const ZDataToken& token) const
{
    // Only source IDs are compared; the token's set, type and unit play no part. The null ID
    // matches an input without a source, the wildcard an input with one.
    if (token.GetDataSourceID() == ZData::NullDataSourceID)
        return mSource == nullptr;
    if (token.GetDataSourceID() == ZDataToken::WildCardDataSourceID)
        return mSource != nullptr;
    return mSource != nullptr && token.GetDataSourceID() == mSource->GetDataSourceID();
}

ZData::IDataSource* ZDataInput::GetDataMeasurement() const
{
    return mSource != nullptr && DataSourceType::IsDataMeasurement(mSource->GetDataSourceType()) ? mSource
                                                                                                 : nullptr;
}

ExperimentUID ZDataInput::GetIDOfLatestRunSet() const
{
    return mMeasurement != nullptr ? mMeasurement->GetLatestDataSetID() : ZData::NullSetID;
}

// ---------------------------------------------------------------------------------------------------------
// Reads

unsigned int ZDataInput::GetDataSize() const
{
    // Once there is front storage, the size is that of its rows, not of the column upstream, and
    // row indexes in the other reads count storage rows as well.
    ZReadLocker guard(mLock.get());
    if (mFrontStorage != nullptr)
        return mFrontStorage->GetDataSize();
    return ZDataAdapter::GetDataSize();
}

unsigned int ZDataInput::GetNonPreviewDataSize() const
{
    ZReadLocker guard(mLock.get());
    if (mFrontStorage != nullptr)
        return mFrontStorage->GetNonPreviewDataSize();
    return ZDataAdapter::GetNonPreviewDataSize();
}

unsigned int ZDataInput::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    ZReadLocker guard(mLock.get());
    if (mFrontStorage != nullptr)
        return mFrontStorage->GetDataAtIndex(index, value);
    return ZDataAdapter::GetDataAtIndex(index, value);
}

unsigned int ZDataInput::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                             QVector<ZDataValue>& values) const
{
    ZReadLocker guard(mLock.get());
    if (mFrontStorage != nullptr)
        return mFrontStorage->GetDataRangeAtIndex(first, count, values);
    return ZDataAdapter::GetDataRangeAtIndex(first, count, values);
}

bool ZDataInput::LendDataRange(unsigned int first, unsigned int count,
                               const ZDataValueRunVisitor& visit) const
{
    // Held while the runs are read: a growing buffered storage is mapped anew under the write lock.
    ZReadLocker guard(mLock.get());
    if (mFrontStorage != nullptr)
        return mFrontStorage->LendDataRange(first, count, visit);
    // False means that nothing was lent, as it is with no upstream; the caller then has to read
    // the rows another way.
    return GetUpstreamAdapter() != nullptr && GetUpstreamAdapter()->LendDataRange(first, count, visit);
}

unsigned int ZDataInput::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                 ZDataValue& value) const
{
    ZReadLocker guard(mLock.get());
    // The chain would answer with an index of the column, while the other reads take indexes of
    // the storage. Mixing the two would pair the wrong rows, so the lookup is refused.
    if (HasBufferedStorage())
        return DataError::InvalidOperation;
    return ZDataAdapter::GetDataByIndependentVar(x, index, value);
}

unsigned int ZDataInput::GetCurrentDataValue(ZDataValue& value) const
{
    ZReadLocker guard(mLock.get());
    if (mFrontStorage != nullptr)
    {
        const unsigned int size = mFrontStorage->GetDataSize();
        return mFrontStorage->GetDataAtIndex(size - 1, value);
    }
    return ZDataAdapter::GetCurrentDataValue(value);
}

unsigned int ZDataInput::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    // Preview values come from the chain even while buffered storage exists.
    return ZDataAdapter::GetCurrentPreviewDataValue(value);
}

unsigned int ZDataInput::EvaluateAt(const ZDataValue& x, ZDataValue& value) const
{
    // Refused for the same reason as the lookup by independent value: the chain knows nothing of
    // the storage's rows.
    if (HasBufferedStorage())
        return DataError::InvalidOperation;
    return ZDataAdapter::EvaluateAt(x, value);
}

// Text reads: a numeric column reads its number and formats it with the input's formatter.
unsigned int ZDataInput::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    // With storage the source's data type is not asked; the stored number is read and formatted.
    if (!HasBufferedStorage())
    {
        if (GetUpstreamAdapter() == nullptr)
            return kNoConnection;
        if (mSource == nullptr)
            return DataError::InvalidIndex;
        const ZData::DataType::Enum type = mSource->GetDataType();
        // Such columns can hold text of their own, so the chain delivers it and the input's
        // formatter is left out.
        if (type == ZData::DataType::Text || type == ZData::DataType::DecidedByValues)
            return ZDataAdapter::GetDataAtIndex(index, value);
        if (type != ZData::DataType::Numbers)
            return DataError::InvalidIndex;
    }
    ZDataValue number;
    // The overload for numbers, which takes the front storage when there is one.
    const unsigned int code = GetDataAtIndex(index, number);
    // On failure the caller's text stays as it was passed in.
    if (code == DataError::NoError)
        value.FormatDataValue(number, mFormatter);
    return code;
}

unsigned int ZDataInput::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                             QVector<ZStringValue>& values) const
{
    if (!HasBufferedStorage())
    {
        if (GetUpstreamAdapter() == nullptr)
            return kNoConnection;
        if (mSource == nullptr)
            return DataError::InvalidIndex;
        const ZData::DataType::Enum type = mSource->GetDataType();
        if (type == ZData::DataType::Text || type == ZData::DataType::DecidedByValues)
            return ZDataAdapter::GetDataRangeAtIndex(first, count, values);
        if (type != ZData::DataType::Numbers)
            return DataError::InvalidIndex;
    }
    QVector<ZDataValue> numbers;
    // Rows delivered along with a failing code are still formatted, and the code is returned
    // unchanged.
    const unsigned int code = GetDataRangeAtIndex(first, count, numbers);
    for (const ZDataValue& number : numbers)
    {
        ZStringValue cell;
        cell.FormatDataValue(number, mFormatter);
        values.append(cell);
    }
    // Cells are appended, so entries the caller already had in values stay in front, and count
    // covers only those added by this call.
    count = unsigned(numbers.size());
    return code;
}

unsigned int ZDataInput::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                 ZStringValue& value) const
{
    if (HasBufferedStorage())
        return DataError::InvalidOperation;
    if (GetUpstreamAdapter() == nullptr)
        return kNoConnection;
    if (mSource == nullptr)
        return DataError::InvalidIndex;
    const ZData::DataType::Enum type = mSource->GetDataType();
    if (type == ZData::DataType::Text || type == ZData::DataType::DecidedByValues)
        return ZDataAdapter::GetDataByIndependentVar(x, index, value);
    if (type != ZData::DataType::Numbers)
        return DataError::InvalidIndex;
    ZDataValue number;
    // The base is called directly, as storage has been ruled out above.
    const unsigned int code = ZDataAdapter::GetDataByIndependentVar(x, index, number);
    if (code == DataError::NoError)
        value.FormatDataValue(number, mFormatter);
    return code;
}

unsigned int ZDataInput::GetCurrentDataValue(ZStringValue& value) const
{
    if (!HasBufferedStorage())
    {
        if (GetUpstreamAdapter() == nullptr)
            return kNoConnection;
        if (mSource == nullptr)
            return DataError::InvalidIndex;
        const ZData::DataType::Enum type = mSource->GetDataType();
        if (type == ZData::DataType::Text || type == ZData::DataType::DecidedByValues)
            return ZDataAdapter::GetCurrentDataValue(value);
        if (type != ZData::DataType::Numbers)
            return DataError::InvalidIndex;
    }
    ZDataValue number;
    // Calls the overload for numbers, so with storage this is the last row of the front storage.
    const unsigned int code = GetCurrentDataValue(number);
    if (code == DataError::NoError)
        value.FormatDataValue(number, mFormatter);
    return code;
}

unsigned int ZDataInput::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    // Formatted as a number whatever data type the source has.
    ZDataValue number;
    const unsigned int code = ZDataAdapter::GetCurrentPreviewDataValue(number);
    if (code == DataError::NoError)
        value.FormatDataValue(number, mFormatter);
    return code;
}

// ---------------------------------------------------------------------------------------------------------
// Read cache

unsigned int ZDataInput::FetchDataBlock(unsigned int index) const
{
    // The block starts some rows early so that reads a little way back still find it. If
    // rowsBefore were 10, index 100 would start the block at 90, while index 4 would start it at
    // 4, since subtracting would wrap below zero.
    const unsigned int start = index >= mReadAhead.rowsBefore ? index - mReadAhead.rowsBefore : index;
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    unsigned int count = mReadAhead.blockRows;
    unsigned int code = kNoConnection;
    // Copying lent rows comes first because it fills both lists in one pass; the two range reads
    // are the fallback when the chain cannot lend the rows or they do not fit.
    if (upstream != nullptr && CopyLentBlock(*upstream, start))
        code = DataError::NoError;
    else if (upstream != nullptr)
    {
        // The count goes in by reference, so the second read asks for whatever number the first
        // one left in it.
        code = upstream->GetDataRangeAtIndex(start, count, mCachedValues);
        if (code == DataError::NoError)
            code = upstream->GetIndependentDataRangeAtIndex(start, count, mCachedIndependentValues);
    }
    // One list may be filled and the other not. Clearing both keeps half a block from being
    // served.
    if (code != DataError::NoError)
    {
        ClearReadCacheBuffers();
        return code;
    }
    // Set only once both lists are filled; NoteCachedRows after it takes the new pointers and
    // counts.
    mReadCacheStart = start;
    NoteCachedRows();
    return DataError::NoError;
}

namespace
{
// The emptied list for a block of `size` rows when it has them made; one list of the two is let go.
void TakeBackEmptied(QVector<ZDataValue>& list, QVector<ZDataValue>& emptied, int size)
{
    // Swapping takes over rows already made instead of making them again. With an empty list, 500
    // emptied rows and a size of 500, the list gets the 500.
    if (list.size() < size && emptied.size() >= size)
        list.swap(emptied);
    emptied = QVector<ZDataValue>();
}

// Empties `list`, keeping whichever of the two has more rows made.
void KeepEmptied(QVector<ZDataValue>& list, QVector<ZDataValue>& emptied)
{
    // Keeps the larger of the two, so a short block at the end of a column does not replace the
    // rows of a full one.
    if (list.size() > emptied.size())
        emptied.swap(list);
    list = QVector<ZDataValue>();
}
} // namespace

bool ZDataInput::CopyLentBlock(const ZDataAdapter& upstream, unsigned int start) const
{
    const unsigned int capacity = mReadAhead.blockRows;
    TakeBackEmptied(mCachedValues, mEmptiedValues, int(capacity));
    TakeBackEmptied(mCachedIndependentValues, mEmptiedIndependentValues, int(capacity));
    // Made full length up front because the copying writes through plain pointers; the lists are
    // cut to the rows received at the end.
    mCachedValues.resize(int(capacity));
    mCachedIndependentValues.resize(int(capacity));
    // Taken after the resizing, which may move the rows. The lists must not be resized again while
    // runs are being copied.
    ZDataValue* values = mCachedValues.data();
    ZDataValue* times = mCachedIndependentValues.data();
    unsigned int filled = 0;
    bool fits = true;
    // Both columns in one pass: the block is read about as fast as one range read of its rows.
    const auto copy = [&](unsigned int offset, const ZDataValueRun& valueRun, const ZDataValueRun& timeRun)
    {
        const unsigned int n = timeRun.count;
        // Runs must follow one another without a gap, be of equal length in both columns and stay
        // within the block. With a capacity of 100 and 60 rows filled, a run of 50 at offset 60
        // exceeds the 40 left and is refused.
        if (offset != filled || n != valueRun.count || n > capacity - offset)
        {
            fits = false;
            return;
        }
        ZDataValueRun::CopyRows(valueRun, timeRun, values + offset, times + offset);
        filled = offset + n;
    };
    // On false the lists hold unfinished rows. FetchDataBlock then reads the rows another way and
    // clears the lists if that fails too.
    if (!upstream.LendRowRange(start, capacity, ZDataRowRunVisitor(copy)) || !fits)
        return false;
    // Near the end of a column fewer rows come than were asked for; without the cut the rest would
    // look like cached rows.
    mCachedValues.resize(int(filled));
    mCachedIndependentValues.resize(int(filled));
    return true;
}

void ZDataInput::NoteCachedRows() const
{
    // Keeps plain pointers and counts beside the lists for quick comparing. They are stale as soon
    // as a list changes, so this has to be called after each such change and after a change of
    // mReadCacheEnabled.
    const bool cached = mReadCacheEnabled && mReadCacheStart != kNoIndex;
    // A row counts only when both its value and its time are there: 500 values with 480 times make
    // 480 rows. With the cache off or empty the count is 0, which keeps the pointers from being
    // used.
    mCachedRows = cached ? unsigned(std::min(mCachedValues.size(), mCachedIndependentValues.size())) : 0;
    mCachedValueRows = mCachedValues.constData();
    mCachedTimeRows = mCachedIndependentValues.constData();
    mCachedTimes = cached ? unsigned(mCachedIndependentValues.size()) : 0;
}

unsigned int ZDataInput::CountTimesInSearchOrder(const ZDataValue* times, unsigned int from,
                                                 unsigned int count)
{
    // Answers the index of the first time that does not properly follow the one before it, or
    // count when they all do. The time before the first one is read, so from must be at least 1.
    // For 0, 1, 2, 1.5 and from 1 the answer is 3.
    const ZDataValue* time = times + from;
    const ZDataValue* const end = times + count;
    while (time < end)
    {
        // Plain reals, as recorded times mostly are, one after the other without the whole rule.
        double previous = time[-1].GetValue();
        if (time[-1].GetAttributes() == ZDataValue::StateReal)
        {
            // Ends at the first time that is not a plain real; the general rule below then judges
            // that one, and the outer loop comes back here when plain times go on.
            for (; time < end && time->GetAttributes() == ZDataValue::StateReal; ++time)
            {
                // Written as a negated comparison so that a NaN, for which every comparison is
                // false, ends the count as well.
                if (!(time->GetValue() - previous >= ZData::MaxMeasurementEpsilon))
                    return unsigned(time - times);
                previous = time->GetValue();
            }
            if (time == end)
                break;
        }
        if (!PrecedesInSearch(time[-1], *time))
            break;
        ++time;
    }
    return unsigned(time - times);
}

unsigned int ZDataInput::CountCachedTimesFollowing(const ZDataValue* times, unsigned int count,
                                                   unsigned int skip) const
{
    // The row after the last answer, plus those to skip: a hint of 9 and a skip of 0 give row 10,
    // a hint of -1 the first row. The sum is 64 bits wide so that a large skip cannot wrap around.
    const qint64 following = qint64(mStreamSearchHint) + 1 + skip;
    // An answer of 0 sends the caller back to looking the times up one by one.
    if (count == 0 || mStreamSearchHint < -1 || following >= qint64(mCachedRows))
        return 0;
    const int next = int(following);
    // The times asked follow one another: where the first is found as a search would find it, the
    // others are too, up to the last the block spans.
    if (!SearchEndsAt(next, times[0]))
        return 0;
    // Cut to the rows left in the block, which bounds the reads in both loops.
    count = std::min(count, mCachedRows - unsigned(next));
    const ZDataValue* own = mCachedTimeRows + next;
    const ZDataValue* values = mCachedValueRows + next;
    unsigned int i = 0;
    // An interpolated value is not written as a reference; the step by step way handles it. The
    // aligning input asked for its own times compares none.
    if (own == times)
    {
        while (i < count && !values[i].HasFlag(kInterpolatedFlag))
            ++i;
    }
    else
    {
        // Values and attributes must match exactly. The first difference ends the run, and the
        // rows before it still count.
        while (i < count && own[i].GetAttributes() == times[i].GetAttributes() &&
               own[i].GetValue() == times[i].GetValue() && !values[i].HasFlag(kInterpolatedFlag))
            ++i;
    }
    // The matched times are in the block, so a last cached time lying before one of them shows
    // that the block is not in ascending order. None of it is then taken this way.
    if (i > 0 && PrecedesInSearch(mCachedTimeRows[mCachedTimes - 1], times[i - 1]))
        return 0;
    return i;
}

void ZDataInput::AddBufferedReferencesToFollowingRows(unsigned int count)
{
    // The rows right after the last answer. The caller must have made sure, as
    // CountCachedTimesFollowing does, that count of them are in the block.
    const ZDataValue* values = mCachedValues.constData() + mStreamSearchHint + 1;
    // From a place in the block to a row of the column: a block starting at 90 and a hint of 9
    // give 90 + 10 = 100.
    const unsigned int row = mReadCacheStart + unsigned(mStreamSearchHint + 1);
    // Moved on before writing, and also when the rows end up in the write cache: the next search
    // continues behind them either way.
    mStreamSearchHint += int(count);
    if (mBackStorage != nullptr)
    {
        // Straight into the storage, after the values gathered before them; as a flush, under the lock
        // that readers of a single buffer take.
        ZWriteLocker guard(mBackStorage == mFrontStorage.get() ? mLock.get() : nullptr);
        FlushWriteCache();
        // A write cache that is still filled means that its flush failed. Writing past it would
        // put these rows ahead of earlier ones, so they queue behind instead.
        if (mWriteCache.empty() &&
            mBackStorage->AddReferencesToRows(row, values, count) == DataError::NoError)
            return;
    }
    // Without storage, or when it failed, they wait in the write cache as single values would.
    for (unsigned int i = 0; i < count; ++i)
        AddBufferedData(values[i], row + i);
}

// Serves one row from the cached block, fetching a block around it when needed. The callback picks
// the list, so values and times share the same range checks.
template <typename Read>
unsigned int ZDataInput::ReadStream(unsigned int index, ZDataValue& value, Read read) const
{
    // The start is compared before the subtraction, which would otherwise wrap for a row before
    // the block and look like a large offset.
    const bool cached = mReadCacheStart != kNoIndex && mReadCacheStart <= index &&
                        index - mReadCacheStart < unsigned(mCachedValues.size());
    if (!cached)
    {
        const unsigned int code = FetchDataBlock(index);
        if (code != DataError::NoError)
            return code;
    }
    const unsigned int offset = index - mReadCacheStart;
    // A block fetched near the end of the column may stop before the row asked for; such a row is
    // answered as an invalid index.
    if (offset >= unsigned(mCachedIndependentValues.size()))
        return DataError::InvalidIndex;
    value = read(int(offset));
    return DataError::NoError;
}

ZDataInput::StreamRead ZDataInput::ReadValueFromStream(unsigned int index, ZDataValue value) const
{
    // Both ways read the column itself. The qualified call passes over this class's override,
    // which would answer from the front storage with rows aligned earlier.
    const unsigned int code =
        mReadCacheEnabled ? ReadStream(index, value, [this](int offset) { return mCachedValues.at(offset); })
                          : ZDataAdapter::GetDataAtIndex(index, value);
    return {value, code};
}

ZDataInput::StreamRead ZDataInput::ReadIndependentFromStream(unsigned int index, ZDataValue value) const
{
    // Goes through the same block as the values, so reading the time and then the value of one row
    // fetches at most one block.
    const unsigned int code =
        mReadCacheEnabled
            ? ReadStream(index, value, [this](int offset) { return mCachedIndependentValues.at(offset); })
            : ZDataAdapter::GetIndependentValueAtIndex(index, value);
    return {value, code};
}

unsigned int ZDataInput::SearchDataByIndependentVarFromDataStream(const ZDataValue& x, unsigned int& index,
                                                                  ZDataValue& value) const
{
    if (!mReadCacheEnabled)
        return ZDataAdapter::GetDataByIndependentVar(x, index, value);
    // True when x lies between the first and last cached times, both included. It may still fall
    // between two rows, which the search below finds out.
    const bool inCache = !mCachedIndependentValues.isEmpty() && !(x < mCachedIndependentValues.first()) &&
                         !(mCachedIndependentValues.last() < x);
    if (!inCache)
    {
        // Outside the block the chain finds the row, and the block around it is fetched, so that
        // lookups of nearby times are answered from the cache.
        unsigned int found = kNoIndex;
        ZDataValue ignored;
        unsigned int code = ZDataAdapter::GetDataByIndependentVar(x, found, ignored);
        if (code != DataError::NoError)
            return code;
        code = FetchDataBlock(found);
        if (code != DataError::NoError)
            return code;
    }
    // The first cached value not below x: next to the last answer (an aligning pass and its interpolation
    // ask in ascending order), else a binary search.
    const ZDataValue* times = mCachedIndependentValues.constData();
    const int size = mCachedIndependentValues.size();
    // The position a lower-bound search would give: with times 0, 10, 20 and x = 10 it is 1, and
    // with x = 15 it is 2. The range check also covers a hint left over from an earlier block.
    const auto isFirstNotBelow = [&](int i)
    { return i >= 0 && i < size && !(times[i] < x) && (i == 0 || times[i - 1] < x); };
    int offset = mStreamSearchHint;
    if (!isFirstNotBelow(offset))
    {
        // One step ahead is tried before one step back, since ascending requests mostly land
        // there.
        if (isFirstNotBelow(offset + 1))
            ++offset;
        else if (isFirstNotBelow(offset - 1))
            --offset;
        else
            offset = int(std::lower_bound(times, times + size, x,
                                          [](const ZDataValue& a, const ZDataValue& b) { return a < b; }) -
                         times);
    }
    // Kept even when the time is not found, because the next time asked is likely to be close by.
    mStreamSearchHint = offset;
    // Equal means that neither value is less than the other. With times 0, 10, 20 and x = 15 the
    // offset is 2, and as 15 is below 20 the time is not found.
    if (offset == size || x < times[offset] || times[offset] < x)
        return DataError::ValueNotFound;
    if (offset >= mCachedValues.size())
        return DataError::ValueNotFound;
    value = mCachedValues.at(offset);
    index = mReadCacheStart + unsigned(offset);
    return DataError::NoError;
}

unsigned int ZDataInput::GetFirstIndependentValueFromDataStream(ZDataValue& value)
{
    if (!mReadCacheEnabled)
        return ZDataAdapter::GetIndependentValueAtIndex(0, value);
    // An empty value marks the first time as not read yet. It is read once and then kept until
    // ClearReadCacheBuffers.
    if (mCachedFirstIndependent.IsEmpty())
    {
        const unsigned int code = ZDataAdapter::GetIndependentValueAtIndex(0, mCachedFirstIndependent);
        if (code != DataError::NoError)
        {
            // The failed read wrote into the member itself; resetting it makes the next call try
            // again.
            mCachedFirstIndependent = ZDataValue();
            return code;
        }
    }
    value = mCachedFirstIndependent;
    return DataError::NoError;
}

unsigned int ZDataInput::GetLastIndependentValueFromDataStream(ZDataValue& value)
{
    if (!mReadCacheEnabled)
        return ZDataAdapter::GetIndependentValueAtIndex(ZDataAdapter::GetDataSize() - 1, value);
    // Kept like the first time, but dropped on appending as well, because the last row is then
    // another one.
    if (mCachedLastIndependent.IsEmpty())
    {
        // The size is the chain's, asked from the base, and not the number of rows in the storage.
        const unsigned int code =
            ZDataAdapter::GetIndependentValueAtIndex(ZDataAdapter::GetDataSize() - 1, mCachedLastIndependent);
        if (code != DataError::NoError)
        {
            mCachedLastIndependent = ZDataValue();
            return code;
        }
    }
    value = mCachedLastIndependent;
    return DataError::NoError;
}

void ZDataInput::ClearReadCacheBuffers() const
{
    // Callers such as DeleteBufferedStorage hold the lock for writing already, so it has to be one
    // that the same thread can take again.
    ZWriteLocker guard(mLock.get());
    // Values gathered but not yet written are lost here. Whoever needs them in the storage must
    // flush first, as SwapDataBuffers does.
    mWriteCache.clear();
    mWriteRunFrom = 0;
    mWriteRunNextRow = kNoIndex;
    // The emptied rows are put aside for the next block, which CopyLentBlock takes back.
    KeepEmptied(mCachedValues, mEmptiedValues);
    KeepEmptied(mCachedIndependentValues, mEmptiedIndependentValues);
    mCachedFirstIndependent = ZDataValue();
    mCachedLastIndependent = ZDataValue();
    mReadCacheStart = kNoIndex;
    // Last, so that the noted count becomes 0 and the pointers no longer refer to the old lists.
    NoteCachedRows();
}

// ---------------------------------------------------------------------------------------------------------
// Properties

bool ZDataInput::IsDiscreteData() const
{
    // An input without a source counts as discrete.
    return mSource != nullptr ? mSource->IsDiscreteData() : true;
}

bool ZDataInput::PrefersToBeAlignedByTime() const
{
    if (mMeasurement == nullptr)
        return false;
    // The bound set's own type goes before that of its measurement, as a single set may differ.
    const ZData::IndependentVariableType::Enum type = mDataSet != nullptr
                                                          ? mDataSet->GetIndependentVariableType()
                                                          : mMeasurement->GetIndependentVariableType();
    return type == ZData::IndependentVariableType::Time;
}

bool ZDataInput::PrefersTimeIndependentVariable() const
{
    if (mMeasurement == nullptr)
        return false;
    // The call requires somewhere to put the ID; only the type is of interest here.
    ExperimentUID independent;
    const ZData::IndependentVariableType::Enum type =
        mDataSet != nullptr
            ? mMeasurement->GetNaturalIndependentVariableType(mDataSet->GetDataSetID(), independent)
            : mMeasurement->GetNaturalIndependentVariableType(independent);
    return type == ZData::IndependentVariableType::Time;
}

ZData::IndependentVariableType::Enum
ZDataInput::GetNaturalIndependentVariableType(ExperimentUID& independentID) const
{
    // A constant has no measurement to ask, so it is answered before the check below would call it
    // undefined. The caller's ID is left as it was.
    if (mSource != nullptr && DataSourceType::IsConstant(mSource->GetDataSourceType()))
        return ZData::IndependentVariableType::RowIndex;
    if (mMeasurement == nullptr)
        return ZData::IndependentVariableType::Undefined;
    return mDataSet != nullptr
               ? mMeasurement->GetNaturalIndependentVariableType(mDataSet->GetDataSetID(), independentID)
               : mMeasurement->GetNaturalIndependentVariableType(independentID);
}

ZData::UnitType::Enum ZDataInput::GetCurrentUnit() const
{
    // A converter in the chain decides over the source's default unit, because its out unit is
    // what readers get. The value at the end stands for an input without a source.
    if (const ZUnitConverterAdapter* converter = FirstUnitConverter())
        return converter->GetConverter().GetOutUnit();
    return mSource != nullptr ? mSource->GetDefaultUnit() : ZData::UnitType::Enum(0xFFFFFFFF);
}

bool ZDataInput::GetDataSymbol(ZDataSymbol& symbol) const
{
    if (mDataSet != nullptr)
    {
        if (ZDataSymbol* own = mDataSet->GetDataSetSymbol())
            symbol = *own;
        // True even when the set has no symbol of its own; the caller's symbol is then unchanged.
        return true;
    }
    if (auto* single = dynamic_cast<ZSingleValueDataSource*>(mSource))
    {
        symbol = single->GetDataSymbol();
        return true;
    }
    return false;
}

unsigned int ZDataInput::GetTypicalDataRange(ZDataValue& minimum, ZDataValue& maximum) const
{
    if (mSource == nullptr)
        return kNoConnection;
    // The source knows nothing of this chain, so its limits are sent through the links' attribute
    // transform to agree with the values read here.
    minimum = ZDataValue(mSource->GetMinimumTypicalValue());
    maximum = ZDataValue(mSource->GetMaximumTypicalValue());
    TransformAttributeValueOut(minimum);
    TransformAttributeValueOut(maximum);
    return DataError::NoError;
}

unsigned int ZDataInput::GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const
{
    if (mMeasurement != nullptr)
    {
        const unsigned int code = mMeasurement->GetDefaultDataRange(minimum, maximum);
        if (code != DataError::NoError)
            return code;
        // Only the unit is converted, not the effect of the other links, unlike in
        // GetTypicalDataRange.
        if (const ZUnitConverterAdapter* converter = FirstUnitConverter())
        {
            converter->GetConverter().ConvertDataValueOut(minimum);
            converter->GetConverter().ConvertDataValueOut(maximum);
        }
        return DataError::NoError;
    }
    if (mSource != nullptr && DataSourceType::IsConstant(mSource->GetDataSourceType()))
    {
        // A constant has one value, which serves as both ends of the range.
        const unsigned int code = GetCurrentDataValue(minimum);
        maximum = minimum;
        return code;
    }
    return kNoConnection;
}

ZDataValue ZDataInput::UnitConvertDataOut(ZDataValue& value) const
{
    // Changes the caller's value in place and also returns it. Without a converter it stays as it
    // is.
    if (const ZUnitConverterAdapter* converter = FirstUnitConverter())
        converter->GetConverter().ConvertDataValueOut(value);
    return value;
}

ZDataValue ZDataInput::UnitConvertDataIn(ZDataValue& value) const
{
    if (const ZUnitConverterAdapter* converter = FirstUnitConverter())
        converter->GetConverter().ConvertDataValueIn(value);
    return value;
}

double ZDataInput::GetIndependentDataInterval() const
{
    // An answer of 0.0 means that there is no regular interval.
    if (mInfoOnly || mDataSet == nullptr || !mDataSet->IndependentDataHasRegularInterval())
        return 0.0;
    return mDataSet->GetIndependentDataInterval();
}

bool ZDataInput::DependentDataHasRegularInterval() const
{
    if (mInfoOnly || mDataSet == nullptr || !mDataSet->DependentDataHasRegularInterval())
        return false;
    // Equal steps in the set reach the reader only if each link on the way keeps them; a single
    // one that does not is enough for false.
    for (const ZDataAdapter* link = GetUpstreamAdapter(); link != nullptr; link = link->GetUpstreamAdapter())
        if (!link->PreservesRegularInterval())
            return false;
    return true;
}

double ZDataInput::GetDependentDataInterval() const
{
    if (!DependentDataHasRegularInterval())
        return 0.0;
    ZDataValue interval(mDataSet->GetDependentDataInterval());
    UnitConvertDataOut(interval);
    return interval.GetRealOrNaN();
}

bool ZDataInput::HasSoftFrameAdapter() const
{
    return const_cast<ZDataInput*>(this)->FindDataAdapter(ZData::DataAdapterType::Frame, true) != nullptr;
}

void ZDataInput::GetSoftFrameBounds(unsigned int& first, unsigned int& count, double& start) const
{
    // These stay the answer when there is no frame or its bounds are not known yet.
    first = kNoIndex;
    count = 0;
    start = 0.0;
    auto* frame = dynamic_cast<ZFrameAdapter*>(
        const_cast<ZDataInput*>(this)->FindDataAdapter(ZData::DataAdapterType::Frame, true));
    if (frame == nullptr)
        return;
    unsigned int f = kNoIndex;
    unsigned int l = kNoIndex;
    frame->GetFrameIndexes(f, l);
    if (f == kNoIndex || l == kNoIndex)
        return;
    first = f;
    // Both bounds belong to the frame: first 10 and last 19 make 10 rows.
    count = l - f + 1;
    start = frame->GetStartValue();
}

// ---------------------------------------------------------------------------------------------------------
// Number formatter

void ZDataInput::SetNumberFormatter(const ZNumberFormatter& formatter, bool isDefault)
{
    // An equal formatter causes no notification, but the flag at the end is still updated.
    if (!(formatter == mFormatter))
    {
        // Copied before the change, since the event carries both the old and the new formatter.
        const ZNumberFormatter previous = mFormatter;
        mFormatter = formatter;
        if (mOwner != nullptr)
        {
            ZData::ZInputNumberFormatterChangedEventArgs args(mInputIndex, previous, mFormatter, isDefault);
            mOwner->NotifyNumberFormatterChanged(*this, args);
        }
    }
    mUsesDefaultFormatter = isDefault;
}

void ZDataInput::SetDefaultNumberFormatter()
{
    ZNumberFormatter formatter;
    if (mSource != nullptr)
        formatter = mSource->GetNumberFormatter();
    else
        formatter.SetDefaultPrecision();
    SetNumberFormatter(formatter, true);
}

// ---------------------------------------------------------------------------------------------------------
// Edits

unsigned int ZDataInput::CheckEdit(unsigned int first, unsigned int last, bool range) const
{
    // For a range the last row may equal the first, which makes it one row; for a single row last
    // is not looked at. An index error is reported ahead of a missing connection.
    if (first == kNoIndex || (range && (last == kNoIndex || last < first)))
        return DataError::InvalidIndex;
    // Passing this test also guarantees the upstream neighbour that RunEdit goes on to use without
    // testing it.
    if (!SourceEndIs(ZData::DataAdapterType::DataSet))
        return kNoConnection;
    // Rows of time and index columns are not open to edits through an input.
    if (mSource != nullptr && (mSource->GetDataSourceType() == DataSourceType::TimeMeasurement ||
                               mSource->GetDataSourceType() == DataSourceType::Index))
        return DataError::InvalidOperation;
    return DataError::NoError;
}

unsigned int ZDataInput::RunEdit(unsigned int check,
                                 const std::function<unsigned int(ZData::IDataEdit&)>& edit,
                                 const char* failure, const QString& third, const QString& fourth)
{
    // A refused check returns its code without a line in the debug output; only edits that failed
    // further up are logged.
    if (check != DataError::NoError)
        return check;
    const unsigned int code = edit(*GetUpstreamEdit());
    if (code != DataError::NoError)
    {
        // QString::arg fills the lowest-numbered marker left, so the order here must match the
        // messages: code for %1, its name for %2, the index or ID for %3.
        QString line = QString::fromLatin1(failure).arg(code).arg(ErrorName(code)).arg(third);
        // Null, as opposed to empty, tells that the message has only three markers; one more arg
        // would make Qt warn about a missing one.
        if (!fourth.isNull())
            line = line.arg(fourth);
        qDebug() << line;
    }
    return code;
}

unsigned int ZDataInput::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                        const ZDataValue& dependent)
{
    // The values are handed on as the reader sees them; the links upstream apply the inverse of
    // their transforms.
    return RunEdit(
        CheckEdit(index, index, false),
        [&](ZData::IDataEdit& up) { return up.SetDataAtIndex(index, independent, dependent); },
        "ZDataInput::SetDataAtIndex: Error adding/modifying data, error(%1) = %2, index = %3",
        QString::number(index));
}

unsigned int ZDataInput::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                        const ZStringValue& dependent)
{
    return RunEdit(
        CheckEdit(index, index, false),
        [&](ZData::IDataEdit& up) { return up.SetDataAtIndex(index, independent, dependent); },
        "ZDataInput::SetDataAtIndex: Error adding/modifying string data, error(%1) = %2, index = %3",
        QString::number(index));
}

unsigned int ZDataInput::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                           const ZDataValue& dependent)
{
    return RunEdit(
        CheckEdit(index, index, false),
        [&](ZData::IDataEdit& up) { return up.InsertDataAtIndex(index, independent, dependent); },
        "ZDataInput::InsertDataAtIndex: Error inserting data, error(%1) = %2, beforeIndex = %3",
        QString::number(index));
}

unsigned int ZDataInput::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                           const ZStringValue& dependent)
{
    return RunEdit(
        CheckEdit(index, index, false),
        [&](ZData::IDataEdit& up) { return up.InsertDataAtIndex(index, independent, dependent); },
        "ZDataInput::InsertDataAtIndex: Error adding/modifying string data, error(%1) = %2, beforeIndex = %3",
        QString::number(index));
}

unsigned int ZDataInput::ClearDataRangeAtIndex(unsigned int first, unsigned int last)
{
    return RunEdit(
        CheckEdit(first, last, true),
        [&](ZData::IDataEdit& up) { return up.ClearDataRangeAtIndex(first, last); },
        "ZDataInput::ClearDataRangeAtIndex: Error clearing data range, error(%1) = %2, begin index = "
        "%3, end index = %4",
        QString::number(first), QString::number(last));
}

unsigned int ZDataInput::DeleteDataRangeAtIndex(ExperimentUID& transactionID, unsigned int first,
                                                unsigned int last, bool recoverable)
{
    // The transaction ID goes up by non-const reference, so the edit target can set it;
    // RecoverDeletedDataBlock takes such an ID to bring the rows back.
    return RunEdit(
        CheckEdit(first, last, true),
        [&](ZData::IDataEdit& up)
        { return up.DeleteDataRangeAtIndex(transactionID, first, last, recoverable); },
        "ZDataInput::DeleteDataRangeAtIndex: Error deleting data range, error(%1) = %2, begin index = %3, "
        "end "
        "index = %4",
        QString::number(first), QString::number(last));
}

unsigned int ZDataInput::ExcludeData(ExperimentUID& transactionID, unsigned int first, unsigned int last)
{
    return RunEdit(
        CheckEdit(first, last, true),
        [&](ZData::IDataEdit& up) { return up.ExcludeDataRange(transactionID, first, last); },
        "ZDataInput::ExludeData: Error excluding data range, error(%1) = %2, begin index = %3, end "
        "index = %4",
        QString::number(first), QString::number(last));
}

unsigned int ZDataInput::IncludeData(ExperimentUID& transactionID, unsigned int first, unsigned int last)
{
    return RunEdit(
        CheckEdit(first, last, true),
        [&](ZData::IDataEdit& up) { return up.IncludeDataRange(transactionID, first, last); },
        "ZDataInput::ExludeData: Error including data range, error(%1) = %2, begin index = %3, end "
        "index = %4",
        QString::number(first), QString::number(last));
}

unsigned int ZDataInput::RecoverDeletedDataBlock(const ExperimentUID& transactionID)
{
    // The only edit without indexes to check.
    const unsigned int check = CheckEdit(0, 0, false);
    // The zeros pass the index test, so the check comes down to the connection and the type of the
    // source.
    return RunEdit(
        check, [&](ZData::IDataEdit& up) { return up.RecoverDeletedDataBlock(transactionID); },
        "ZDataInput::RecoverDeletedDataBlock: Error deleting data range, error(%1) = %2, transaction ID = "
        "%3",
        transactionID.ToString());
}

unsigned int ZDataInput::ReverseIncludeExcludeTransaction(const ExperimentUID& transactionID)
{
    // Without rows to check, only the connection is tested, which also makes the upstream safe to
    // dereference below.
    if (!SourceEndIs(ZData::DataAdapterType::DataSet))
        return kNoConnection;
    return GetUpstreamEdit()->ReverseIncludeExcludeTransaction(transactionID);
}

bool ZDataInput::HasExcludedData() const
{
    // Asks for the adapter as well as for the set, so an input in info-only mode answers false
    // although its set is bound.
    return SourceEndIs(ZData::DataAdapterType::DataSet) && mDataSet != nullptr && mDataSet->HasExcludedData();
}

bool ZDataInput::HasExcludedDataInRange(unsigned int first, unsigned int last) const
{
    return SourceEndIs(ZData::DataAdapterType::DataSet) && mDataSet != nullptr &&
           mDataSet->HasExcludedDataInRange(first, last);
}

bool ZDataInput::HasNonExcludedDataInRange(unsigned int first, unsigned int last) const
{
    return SourceEndIs(ZData::DataAdapterType::DataSet) && mDataSet != nullptr &&
           mDataSet->HasNonExcludedDataInRange(first, last);
}

// ---------------------------------------------------------------------------------------------------------
// Buffered storage

void ZDataInput::ResetBufferedState()
{
    // Called whenever the rows start afresh: the next write error is logged again, no row counts
    // as buffered, and both caches are emptied.
    mWriteErrorReported = false;
    mLastBufferedIndex = kNoIndex;
    ClearReadCacheBuffers();
}

void ZDataInput::CreateOrClearBufferedStorage(bool doubleBuffered)
{
    ZWriteLocker guard(mLock.get());
    ZDataAdapter* upstream = GetUpstreamAdapter();
    // Read under the lock and used for sizing only.
    const unsigned int upstreamSize = upstream != nullptr ? upstream->GetDataSize() : 0;
    // The front storage is made once and kept; later calls with the same mode only clear it for
    // the next pass.
    if (mFrontStorage == nullptr)
    {
        // An input whose owner has no data store uses the standalone services for its estimate.
        const ZDataSourceRepositoryServices* store = mOwner != nullptr ? mOwner->GetDataStore() : nullptr;
        const ZDataSourceRepositoryServices& services =
            store != nullptr ? *store : ZDataSourceRepositoryServices::Standalone();
        // Room for the rows there are or for those expected, whichever is more: 2000 rows and an
        // estimate of 500 give 2000.
        const unsigned int capacity = std::max(
            upstreamSize, services.EstimateCountOfSamples(GetIndependentDataInterval(), doubleBuffered));
        mFrontStorage.reset(new ZReferenceCache(upstream));
        mFrontStorage->Initialize(capacity);
        mBackStorage = mFrontStorage.get();
    }
    if (doubleBuffered != mDoubleBuffered)
    {
        if (mDoubleBuffered)
        {
            // Back to one buffer: the separate storage goes, and writes are aimed at the front
            // one, which is then cleared below.
            mSeparateBackStorage.reset();
            mBackStorage = mFrontStorage.get();
        }
        else
        {
            mSeparateBackStorage.reset(new ZReferenceCache(upstream));
            mSeparateBackStorage->Initialize(upstreamSize);
            mBackStorage = mSeparateBackStorage.get();
        }
        mDoubleBuffered = doubleBuffered;
    }
    // With two buffers only the hidden one is cleared, so readers keep the rows of the last pass
    // until SwapDataBuffers shows the new ones.
    mBackStorage->ClearCache();
    ResetBufferedState();
}

void ZDataInput::FlushFullWriteCache()
{
    // Without a second buffer the storage written is the one a calculation thread reads, and its growth
    // remaps it.
    ZWriteLocker guard(mBackStorage == mFrontStorage.get() ? mLock.get() : nullptr);
    FlushWriteCache();
}

unsigned int ZDataInput::AddBufferedData(const ZDataValue& value)
{
    // Makes room before the value is added, so that values gathered earlier are written ahead of
    // it.
    FlushWhenWriteCacheFull();
    mWriteCache.push_back(value);
    // A plain value is not a reference to a row, so a run can begin only behind it. With this as
    // the fifth entry the run starts at 5, and FlushWriteCache, which wants a run from 0, writes
    // the entries as values.
    mWriteRunFrom = mWriteCache.size();
    mWriteRunNextRow = kNoIndex;
    return DataError::NoError;
}

void ZDataInput::FlushWriteCache()
{
    // Without storage the values stay gathered; nothing is reported in that case.
    if (mBackStorage == nullptr || mWriteCache.empty())
        return;
    const ZDataValue* values = mWriteCache.data();
    const std::size_t count = mWriteCache.size();
    // References to consecutive rows, as an aligning pass on the input's own times gathers them, are
    // written from their rows in one pass, the records unread.
    const unsigned int firstRow = mWriteRunNextRow - unsigned(count);
    // A run counts only if it fills the whole cache. With 100 entries and a next row of 350,
    // firstRow is 250. A next row of kNoIndex makes the 64-bit sum exactly kNoIndex, which fails
    // the test, so the entries are written as values.
    const bool run = mWriteRunFrom == 0 && quint64(firstRow) + count < kNoIndex;
    const ZData::DataError::Enum code = run ? mBackStorage->AddReferencesToRows(firstRow, values, count)
                                            : mBackStorage->AddDataRange(values, count);
    if (code == DataError::NoError)
    {
        mWriteCache.clear();
        // An empty cache lets the next reference begin a run that covers it from the start.
        mWriteRunFrom = 0;
        return;
    }
    // The gathered values stay for the next write: dropping them would shift every later reference.
    if (!mWriteErrorReported)
    {
        qDebug() << QStringLiteral(
                        "ZDataInput::_FlushWriteCache failed to write to storage buffer: error = %1(%2)")
                        .arg(ErrorName(code))
                        .arg(int(code));
        // One log line until ResetBufferedState clears the flag; the owner is told of each
        // failure.
        mWriteErrorReported = true;
    }
    if (mOwner != nullptr)
        mOwner->NotifyBufferedWriteFailed(*this, code);
}

unsigned int ZDataInput::AddBufferedDataRange(const ZDataValue* values, std::size_t count)
{
    if (count == 0)
        return DataError::NoError;
    // The same lock as a flush of a full write cache, for the same reason.
    ZWriteLocker guard(mBackStorage == mFrontStorage.get() ? mLock.get() : nullptr);
    // Older values go first, or the rows would end up in the wrong order.
    FlushWriteCache();
    // A cache still filled after the flush means that the older values could not be written, so
    // the new ones may not overtake them.
    if (mBackStorage != nullptr && mWriteCache.empty() &&
        mBackStorage->AddDataRange(values, count) == DataError::NoError)
        return DataError::NoError;
    // Gathered behind what is still waiting, so that the next flush writes them in order or reports why not.
    mWriteCache.insert(mWriteCache.end(), values, values + count);
    // They are values: no run of references goes on through them.
    mWriteRunFrom = mWriteCache.size();
    mWriteRunNextRow = kNoIndex;
    FlushWriteCache();
    // NoError also when the storage refused the values: they wait for the next flush, and the
    // refusal has gone to the owner from FlushWriteCache.
    return DataError::NoError;
}

void ZDataInput::FlushCache()
{
    ZWriteLocker guard(mLock.get());
    FlushWriteCache();
}

unsigned int ZDataInput::ResetBufferedDataTo(unsigned int lastIndex)
{
    ZWriteLocker guard(mLock.get());
    if (mBackStorage == nullptr)
        return DataError::NoError;
    // The place the aligning had reached may lie among the rows about to go.
    mAligningReferenceIndex = kNoIndex;
    const unsigned int n = mBackStorage->GetDataSize();
    unsigned int first = kNoIndex;
    // The lastIndex given is the last row to keep, and kNoIndex keeps none. Of 10 rows with
    // lastIndex 6, rows 7 to 9 go; with lastIndex 9 nothing does.
    if (lastIndex == kNoIndex)
        first = 0;
    else if (n > 0 && n - 1 > lastIndex)
        first = lastIndex + 1;
    if (n == 0 || first == kNoIndex || first > n - 1)
        return DataError::NoError;
    // Gathered values come after the rows in storage, so they have to go too. Written first, they
    // are counted by the size read again below and deleted with the rest.
    FlushWriteCache();
    const unsigned int code = mBackStorage->DeleteDataRange(first, mBackStorage->GetDataSize() - 1);
    mLastBufferedIndex = mBackStorage->GetDataSize() - 1;
    return code;
}

void ZDataInput::SwapDataBuffers()
{
    ZWriteLocker guard(mLock.get());
    // With a single buffer readers already see what is written, so there is nothing to swap.
    if (mSeparateBackStorage == nullptr)
        return;
    // The gathered rows belong to the pass just finished and must be in its buffer before readers
    // get it.
    FlushWriteCache();
    mFrontStorage.swap(mSeparateBackStorage);
    // The swap moved the objects between their owners; left alone, this pointer would name the
    // storage that readers now use.
    mBackStorage = mSeparateBackStorage.get();
    // The rows readers saw until now are wiped, so the next pass begins with an empty buffer.
    mBackStorage->ClearCache();
    ResetBufferedState();
}

void ZDataInput::EndDoubleBuffering()
{
    ZWriteLocker guard(mLock.get());
    // Drops the hidden buffer with what was written to it. Readers keep the front rows, and later
    // writes go there.
    mSeparateBackStorage.reset();
    mBackStorage = mFrontStorage.get();
    mDoubleBuffered = false;
}

void ZDataInput::ClearBufferedData()
{
    ZWriteLocker guard(mLock.get());
    // With two buffers only the hidden rows go; the front ones stay readable.
    if (mBackStorage != nullptr)
        mBackStorage->ClearCache();
    ResetBufferedState();
}

void ZDataInput::DeleteBufferedStorage()
{
    ZWriteLocker guard(mLock.get());
    if (mBackStorage != nullptr)
        mBackStorage->ClearCache();
    ResetBufferedState();
    mSeparateBackStorage.reset();
    mFrontStorage.reset();
    // This pointer owns nothing, and the storage it named is gone. With the front storage null
    // too, reads turn to the chain again.
    mBackStorage = nullptr;
    mDoubleBuffered = false;
}

unsigned int ZDataInput::GetReferenceIndex(unsigned int index, bool searchForward) const
{
    ZReadLocker guard(mLock.get());
    // Translates a storage row to the row of the column it refers to. Without storage both are the
    // same, and the index comes back unchanged.
    return mBackStorage != nullptr ? mBackStorage->GetReferenceIndexAtIndex(index, searchForward) : index;
}

unsigned int ZDataInput::GetAlignedIndex(unsigned int row) const
{
    ZReadLocker guard(mLock.get());
    // The way back from GetReferenceIndex: from a row of the column to the storage row that refers
    // to it. Without storage a row is its own answer.
    if (mBackStorage == nullptr)
        return row;
    if (mBackStorage->GetDataSize() == 0)
        return kNoIndex;
    // A double holds each 32-bit row number exactly, so the conversion loses nothing.
    return mBackStorage->GetIndexOfValidReference(ZDataValue(double(row)));
}

unsigned int ZDataInput::GetAlignedDataSize() const
{
    {
        ZReadLocker guard(mLock.get());
        // Counts the storage being written. During a double-buffered pass this differs from
        // GetDataSize, which counts the front rows readers see.
        if (mBackStorage != nullptr)
            return mBackStorage->GetDataSize();
    }
    return GetDataSize();
}

// ---------------------------------------------------------------------------------------------------------
// Statistics

ZDataStats* ZDataInput::EnsureStats()
{
    // Null in info-only mode, so callers must test the result.
    if (mInfoOnly)
        return nullptr;
    if (mStats == nullptr)
        mStats = std::make_unique<ZDataStats>();
    return mStats.get();
}

void ZDataInput::SetInputForStats(ZDataInput* other)
{
    ZDataStats* stats = EnsureStats();
    if (stats == nullptr)
        return;
    // The input listens to its own completion event; DeleteStats takes the delegate back.
    StatsCalculationComplete.AddDelegate(MakeDelegate(this, &ZDataInput::OnStatsCalculationComplete));
    stats->SetInputs(this, mInputIndex, other);
}

void ZDataInput::SetBundleForStats(ZData::IDataBundle* bundle)
{
    if (ZDataStats* stats = EnsureStats())
        stats->SetBundle(bundle);
}

void ZDataInput::RestartStats()
{
    // Passes the source's name along, while RecalculateStats restarts with an empty one.
    if (mStats != nullptr)
        mStats->CalculateStatistics(ZDataStats::kRestart,
                                    mSource != nullptr ? mSource->GetLongName() : QString());
}

void ZDataInput::RecalculateStats()
{
    if (mStats != nullptr)
        mStats->CalculateStatistics(ZDataStats::kRestart, QString());
}

void ZDataInput::StopCalculatingStats()
{
    if (mStats != nullptr)
        mStats->StopCalculatingStatistics();
}

void ZDataInput::KillStats()
{
    if (mStats != nullptr)
        mStats->StopStatisticsThread();
}

void ZDataInput::DoNotCalculateStats(bool off)
{
    // Makes the statistics object if need be, so the setting is kept even when it is given before
    // the first calculation.
    if (ZDataStats* stats = EnsureStats())
        stats->DoNotCalculateStats(off);
}

void ZDataInput::SetUsePreviewDataForStats(bool use)
{
    // Reaches only an object that exists; the choice is not kept for one made later.
    if (mStats != nullptr)
        mStats->SetUsePreviewDataForStats(use);
}

void ZDataInput::DeleteStats()
{
    if (mStats == nullptr)
        return;
    // The delegate goes before the object does, so a completion raised meanwhile finds no handler
    // here.
    StatsCalculationComplete.RemoveDelegate(MakeDelegate(this, &ZDataInput::OnStatsCalculationComplete));
    mStats.reset();
}

void ZDataInput::FillStatisticsState(ZStatisticsInfo& info) const
{
    info.inputIndex = int(mInputIndex);
    if (mDataSet == nullptr)
        return;
    info.collecting = mDataSet->IsCollectingData();
    // Results are not final while the set is being changed or while the owner has not finished
    // aligning its inputs. Without an owner only the set counts.
    info.notFinal = mDataSet->IsUpdatingData() || (mOwner != nullptr && !mOwner->IsAligned());
    info.dataSetID = mDataSet->GetDataSetID();
}

void ZDataInput::RequestStatisticsEvent()
{
    // Nothing calculated yet: the calculation is started, and the owner hears through
    // OnStatsCalculationComplete. In info-only mode both calls do nothing.
    if (mStats == nullptr)
    {
        SetInputForStats(nullptr);
        RestartStats();
        return;
    }
    // A calculation still running will send its own event when it is done.
    if (!mStats->IsComplete())
        return;
    ZData::ZDataStatsEventArgs args;
    mStats->ReportStatistics(args.info);
    FillStatisticsState(args.info);
    if (mOwner != nullptr)
        mOwner->NotifyStatisticsChanged(*this, args);
}

void ZDataInput::OnStatsCalculationComplete(ZData::IDataRead&, ZData::ZDataStatsEventArgs& args)
{
    // A completion can arrive after the statistics were deleted; it has nothing to report then.
    if (mStats == nullptr)
        return;
    FillStatisticsState(args.info);
    mStats->ReportStatistics(args.info);
    // Rows may still change, so a finished calculation is passed on as not complete.
    if (args.info.collecting || args.info.notFinal)
        args.info.complete = false;
    else if (args.info.complete && !args.info.hasSelections)
        // Final statistics of a whole column are not recomputed.
        mStats->StopCalculatingStatistics();
    if (mOwner != nullptr)
        mOwner->NotifyStatisticsChanged(*this, args);
}

ZStatisticsInfo ZDataInput::GetStatistics() const
{
    ZStatisticsInfo info;
    info.inputIndex = int(mInputIndex);
    if (mSource == nullptr)
        return info;
    // The usual case, a bound set. The index column is kept out because its numbers are computed
    // further down.
    if (SourceEndIs(ZData::DataAdapterType::DataSet) && mDataSet != nullptr &&
        mSource->GetDataSourceType() != DataSourceType::Index)
    {
        if (mStats != nullptr)
            mStats->ReportStatistics(info);
        FillStatisticsState(info);
        return info;
    }
    if (DataSourceType::IsConstant(mSource->GetDataSourceType()))
    {
        if (mStats != nullptr)
            mStats->ReportStatistics(info);
        info.dataSetID = ZData::NullSetID;
        return info;
    }
    if (mSource->GetDataSourceType() != DataSourceType::Index || mInfoOnly || mMeasurement == nullptr)
        return info;
    const ZData::IDataRead* column = mMeasurement->GetData(ZData::IndexSetID);
    if (column == nullptr)
        return info;
    // The index column reads 1 to n.
    const double n = column->GetDataSize();
    // Closed forms for the numbers 1 to n; the order must follow the indexes of info.statistics.
    // For n = 5: minimum 1, maximum 5, mean 3, sample standard deviation sqrt(5 * 6 / 12) = 1.58,
    // count 5. A single row has no spread, hence the n > 1 test.
    const double values[] = {
        n > 0 ? 1.0 : 0.0, n, (n + 1.0) * 0.5, n > 1 ? std::sqrt(n * (n + 1.0) / 12.0) : 0.0, n, 0.0, 0.0};
    for (int i = 0; i < int(sizeof(values) / sizeof(values[0])); ++i)
        info.statistics[i] = ZPhysicalQuantity(values[i], ZData::UnitType::Enum(0));
    // Nothing has to be calculated in the background, so the result is complete at once.
    info.complete = true;
    info.progress = 100;
    info.dataSetID = ZData::IndexSetID;
    return info;
}

unsigned int ZDataInput::GetDataRange(ZDataValue& minimum, ZDataValue& maximum, bool& isEmpty) const
{
    const ZStatisticsInfo info = GetStatistics();
    const ZPhysicalQuantity& low = info.statistics[ZStatisticsInfo::Minimum];
    const ZPhysicalQuantity& high = info.statistics[ZStatisticsInfo::Maximum];
    // The range rests on the statistics, so it is there only after they are complete; until then
    // the answer is ValueNotFound with both limits empty.
    if (info.complete && low.IsValidNumber() && high.IsValidNumber())
    {
        isEmpty = false;
        minimum = ZDataValue(low.GetValue());
        maximum = ZDataValue(high.GetValue());
        return DataError::NoError;
    }
    minimum = ZDataValue();
    maximum = ZDataValue();
    isEmpty = true;
    return DataError::ValueNotFound;
}

// ---------------------------------------------------------------------------------------------------------
// Error uncertainty

int ZDataInput::TableColumn(ZData::ErrorUncertaintyType::Enum type, ZData::ErrorUncertaintyValue::Enum kind)
{
    if (type < 0 || type > 2 ||
        (kind != ZData::ErrorUncertaintyValue::Minimum && kind != ZData::ErrorUncertaintyValue::Maximum))
        return -1;
    // Two columns for each type, the minimum in the even one and the maximum in the odd one: the
    // maximum of type 1 is at 1 * 2 + 1 = 3. Types 0 to 2 fill 0 to 5, and -1 means no column.
    return int(type) * 2 + (kind == ZData::ErrorUncertaintyValue::Minimum ? 0 : 1);
}

std::unique_ptr<ZDataInput>& ZDataInput::ErrorInputSlot(ZData::ErrorUncertaintyValue::Enum kind)
{
    // Anything other than Minimum lands on the maximum slot, so callers check the kind beforehand.
    return kind == ZData::ErrorUncertaintyValue::Minimum ? mMinimumErrorInput : mMaximumErrorInput;
}

void ZDataInput::NotifyErrorOptions(bool uncertaintyChanged, ZData::ErrorUncertaintyValue::Enum kind,
                                    double value)
{
    if (mOwner == nullptr)
        return;
    ZData::ZErrorOptionsChangedEventArgs args(mInputIndex, mErrorBarsShown, uncertaintyChanged, kind, value,
                                              mUncertaintyType);
    mOwner->NotifyErrorOptionsChanged(*this, args);
}

void ZDataInput::InitializeUncertainty()
{
    if (mSource == nullptr)
        return;
    mUncertaintyType = mSource->GetErrorUncertaintyType();
    // Fills the even columns for the three types TableColumn knows; the odd ones follow with the
    // maximum below.
    for (int type = 0; type <= 2; ++type)
        mUncertaintyTable[type * 2] =
            mSource->GetMinimumErrorUncertainty(ZData::ErrorUncertaintyType::Enum(type));
    // Only the token is stored and the error input prepared. Binding it to the token's column is
    // the work of ReconnectToErrorInputs.
    mMinimumErrorToken = mSource->GetMinimumErrorUncertaintyDataToken();
    InitializeUncertaintyInput(ZData::ErrorUncertaintyValue::Minimum);
    for (int type = 0; type <= 2; ++type)
        mUncertaintyTable[type * 2 + 1] =
            mSource->GetMaximumErrorUncertainty(ZData::ErrorUncertaintyType::Enum(type));
    mMaximumErrorToken = mSource->GetMaximumErrorUncertaintyDataToken();
    InitializeUncertaintyInput(ZData::ErrorUncertaintyValue::Maximum);
}

void ZDataInput::UpdateUncertaintyFromDataSource()
{
    if (mSource == nullptr)
        return;
    mUncertaintyType = mSource->GetErrorUncertaintyType();
    for (int type = 0; type <= 2; ++type)
    {
        const auto t = ZData::ErrorUncertaintyType::Enum(type);
        mUncertaintyTable[type * 2] = mSource->GetMinimumErrorUncertainty(t);
        mUncertaintyTable[type * 2 + 1] = mSource->GetMaximumErrorUncertainty(t);
    }
    mMinimumErrorToken = mSource->GetMinimumErrorUncertaintyDataToken();
    mMaximumErrorToken = mSource->GetMaximumErrorUncertaintyDataToken();
    // The error columns matter for this type only; for the others the tokens are kept without
    // connecting.
    if (mUncertaintyType == ZData::ErrorUncertaintyType::FromDataColumns)
        ReconnectToErrorInputs();
    // After the reconnecting, because SetErrorUncertaintyDataToken clears this flag. Set earlier,
    // it would be lost, and later changes of the source's defaults would be ignored.
    mUncertaintyFollowsSource = true;
    NotifyErrorOptions(false, ZData::ErrorUncertaintyValue::Maximum, 0.0);
}

void ZDataInput::InitializeUncertaintyInput(const ZData::ErrorUncertaintyValue::Enum& kind)
{
    if (kind != ZData::ErrorUncertaintyValue::Minimum && kind != ZData::ErrorUncertaintyValue::Maximum)
        return;
    std::unique_ptr<ZDataInput>& slot = ErrorInputSlot(kind);
    if (slot == nullptr)
    {
        // Shares the owner and the block sizes of this input. The slot owns it, so it ends with
        // this input at the latest.
        slot.reset(new ZDataInput(mOwner, mReadAhead));
        slot->SetInputIndex(0);
        slot->SetLatestDataSetTrackingMode(ZData::InputLatestDataSetTrackingMode::Locked);
    }
    // Copies the links from the input upwards; their ranks settle their places in the new chain.
    // Kinds that are not copied are passed over.
    for (ZDataAdapter* link = GetUpstreamAdapter(); link != nullptr; link = link->GetUpstreamAdapter())
        if (ZDataAdapter* copy = link->CopyAdapter())
            slot->AddUpstreamAdapter(copy);
}

ZDataInput* ZDataInput::GetErrorInput(ZData::ErrorUncertaintyValue::Enum kind)
{
    if (kind != ZData::ErrorUncertaintyValue::Minimum && kind != ZData::ErrorUncertaintyValue::Maximum)
        return nullptr;
    // Made on first use, so asking for an error input can create one.
    if (ErrorInputSlot(kind) == nullptr)
        InitializeUncertaintyInput(kind);
    return ErrorInputSlot(kind).get();
}

void ZDataInput::ReconnectToErrorInputs()
{
    // Applies the stored tokens again, which looks their sources up anew and binds the error
    // inputs to them.
    SetErrorUncertaintyDataToken(mMaximumErrorToken, ZData::ErrorUncertaintyValue::Maximum);
    SetErrorUncertaintyDataToken(mMinimumErrorToken, ZData::ErrorUncertaintyValue::Minimum);
}

void ZDataInput::DisconnectErrorInputs()
{
    for (ZDataInput* errorInput : {mMaximumErrorInput.get(), mMinimumErrorInput.get()})
    {
        if (errorInput == nullptr)
            continue;
        // The error inputs themselves are kept for the next source; only their bindings and links
        // go.
        errorInput->DisconnectFromData();
        errorInput->DisconnectFromDataSource(false);
    }
}

void ZDataInput::RemoveAdapterForErrorInputs(ZData::DataAdapterType::Enum type)
{
    for (ZDataInput* errorInput : {mMaximumErrorInput.get(), mMinimumErrorInput.get()})
    {
        if (errorInput == nullptr)
            continue;
        ZDataAdapter* found = errorInput->FindDataAdapter(type, true);
        // The search begins at the error input itself, which must not be taken out of its own
        // chain.
        if (found == nullptr || found == errorInput)
            continue;
        found->RemoveAdapter();
        // Deleted after RemoveAdapter has unlinked it, and only when the chain owns it.
        if (found->IsOwnedByChain())
            delete found;
    }
}

void ZDataInput::SetErrorInputUnit(ZData::UnitType::Enum unit)
{
    for (ZDataInput* errorInput : {mMinimumErrorInput.get(), mMaximumErrorInput.get()})
    {
        // A unit of another kind than the error column's leaves that input as it is.
        if (errorInput == nullptr || !ZUnitManager::UnitsAreConvertable(unit, errorInput->GetCurrentUnit()))
            continue;
        // Changes a converter that is there already; none is added to a chain without one.
        if (ZUnitConverterAdapter* converter = errorInput->FirstUnitConverter())
            if (converter->GetConverter().GetOutUnit() != unit)
                converter->GetConverter().SetOutUnit(unit);
    }
}

void ZDataInput::SetErrorUncertaintyType(ZData::ErrorUncertaintyType::Enum type)
{
    if (type == mUncertaintyType)
        return;
    mUncertaintyType = type;
    NotifyErrorOptions(true, ZData::ErrorUncertaintyValue::Maximum, 0.0);
}

ZData::ErrorUncertaintyType::Enum ZDataInput::GetDefaultErrorUncertaintyType() const
{
    return mSource != nullptr ? mSource->GetErrorUncertaintyType() : mUncertaintyType;
}

double ZDataInput::GetErrorUncertainty(ZData::ErrorUncertaintyValue::Enum kind) const
{
    // The accuracy of the source serves as both minimum and maximum. It is kept in the base unit
    // and shown in the source's default unit.
    if (mSource != nullptr && mUncertaintyType == ZData::ErrorUncertaintyType::DefaultAccuracy)
    {
        ZUnitConverter converter;
        converter.SetInUnit(mSource->GetBaseUnit());
        converter.SetOutUnit(mSource->GetDefaultUnit());
        ZDataValue accuracy(mSource->GetDefaultAccuracy());
        converter.ConvertDataValueOut(accuracy);
        return accuracy.GetRealOrNaN();
    }
    const int column = TableColumn(mUncertaintyType, kind);
    // Types without a column in the table have no fixed number and answer 0.0.
    return column >= 0 ? mUncertaintyTable[column] : 0.0;
}

void ZDataInput::SetErrorUncertainty(ZData::ErrorUncertaintyValue::Enum kind, double value)
{
    // Only the column of the current type is written, so the numbers of the other types are still
    // there when the type changes back.
    const int column = TableColumn(mUncertaintyType, kind);
    const double previous = column >= 0 ? mUncertaintyTable[column] : 0.0;
    if (column >= 0)
        mUncertaintyTable[column] = value;
    // Even an unchanged value set here ends the following of the source's defaults, which
    // OnDefaultErrorChanged checks.
    mUncertaintyFollowsSource = false;
    if (value != previous)
        NotifyErrorOptions(true, kind, value);
}

double ZDataInput::GetDefaultErrorUncertainty(ZData::ErrorUncertaintyType::Enum type,
                                              ZData::ErrorUncertaintyValue::Enum kind) const
{
    if (mSource == nullptr)
        return 0.0;
    ZDataValue value(kind == ZData::ErrorUncertaintyValue::Maximum
                         ? mSource->GetMaximumErrorUncertainty(type)
                         : mSource->GetMinimumErrorUncertainty(type));
    // The source keeps its error numbers in the base unit; the caller gets them in the default
    // unit.
    ZUnitConverter converter;
    converter.SetInUnit(mSource->GetBaseUnit());
    converter.SetOutUnit(mSource->GetDefaultUnit());
    converter.ConvertDataValueOut(value);
    return value.GetRealOrNaN();
}

ZDataToken ZDataInput::GetErrorUncertaintyDataToken(ZData::ErrorUncertaintyValue::Enum kind) const
{
    if (kind == ZData::ErrorUncertaintyValue::Minimum)
        return mMinimumErrorToken;
    if (kind == ZData::ErrorUncertaintyValue::Maximum)
        return mMaximumErrorToken;
    return ZDataToken();
}

void ZDataInput::SetErrorUncertaintyDataToken(ZDataToken token, ZData::ErrorUncertaintyValue::Enum kind)
{
    // Without an owner or a store the source stays null, and ConnectToData below then releases the
    // error input's present binding.
    ZData::IDataStore* store = mOwner != nullptr ? mOwner->GetDataStore() : nullptr;
    ZData::IDataSource* source = store != nullptr ? store->GetDataSource(token.GetDataSourceID()) : nullptr;
    if (kind != ZData::ErrorUncertaintyValue::Minimum && kind != ZData::ErrorUncertaintyValue::Maximum)
        return;
    ZDataToken& stored =
        kind == ZData::ErrorUncertaintyValue::Minimum ? mMinimumErrorToken : mMaximumErrorToken;
    // Compared at the end, after the owner may have chosen the set, so the notification follows
    // what was really stored.
    const ZDataToken old = stored;
    // The token parameter is a copy, which matters when ReconnectToErrorInputs passes in this very
    // member.
    stored = token;
    if (ErrorInputSlot(kind) == nullptr)
        InitializeUncertaintyInput(kind);
    if (ZDataInput* errorInput = ErrorInputSlot(kind).get())
    {
        // A token that names a column but no set leaves the choice of the set to the owner; the
        // stored token then carries the chosen one.
        if (token.GetDataSetID() == ZData::NullSetID && mOwner != nullptr)
        {
            const ExperimentUID chosen = mOwner->GetDataSetForErrorInput(mInputIndex, kind, token);
            stored =
                ZDataToken(token.GetDataSourceID(), chosen, token.GetDataSourceType(), token.GetUnitType());
        }
        errorInput->ConnectToData(source, stored.GetDataSetID(), false);
        mUncertaintyFollowsSource = false;
    }
    if (!(stored == old))
        NotifyErrorOptions(true, kind, 0.0);
}

ZDataToken ZDataInput::GetDefaultErrorUncertaintyDataToken(ZData::ErrorUncertaintyValue::Enum kind) const
{
    if (mSource == nullptr)
        return ZDataToken();
    return kind == ZData::ErrorUncertaintyValue::Maximum ? mSource->GetMaximumErrorUncertaintyDataToken()
                                                         : mSource->GetMinimumErrorUncertaintyDataToken();
}

double ZDataInput::GetErrorValueAtIndex(unsigned int row, ZData::ErrorUncertaintyValue::Enum kind)
{
    // The three ways to an error: read from a column, a fixed number, or a share of the row's own
    // value.
    if (mUncertaintyType == ZData::ErrorUncertaintyType::FromDataColumns)
    {
        ZDataInput* errorInput =
            kind == ZData::ErrorUncertaintyValue::Minimum || kind == ZData::ErrorUncertaintyValue::Maximum
                ? ErrorInputSlot(kind).get()
                : nullptr;
        if (errorInput == nullptr)
            return 0.0;
        ZDataValue value;
        errorInput->GetDataAtIndex(row, value);
        // The code of the read is not looked at; a value left empty counts as no error.
        if (value.IsEmpty())
            return 0.0;
        // The sign is dropped, since an error is a length to either side of the value.
        return std::fabs(value.GetRealOrNaN());
    }
    double e = kind == ZData::ErrorUncertaintyValue::Minimum || kind == ZData::ErrorUncertaintyValue::Maximum
                   ? GetErrorUncertainty(kind)
                   : 0.0;
    if (mUncertaintyType == ZData::ErrorUncertaintyType::Type1)
    {
        ZDataValue value;
        GetDataAtIndex(row, value);
        // A percentage of the value's size: 5 percent at a value of -200 gives 5 * 200 * 0.01 =
        // 10.
        e = e * std::fabs(value.GetRealOrNaN()) * 0.01;
    }
    return std::fabs(e);
}

void ZDataInput::SetErrorVisibility(bool shown)
{
    if (shown == mErrorBarsShown)
        return;
    mErrorBarsShown = shown;
    NotifyErrorOptions(false, ZData::ErrorUncertaintyValue::Maximum, 0.0);
}

ZNumberFormatter ZDataInput::GetNumberFormatterForError(ZData::ErrorUncertaintyValue::Enum kind)
{
    // Asking for the formatter may create the error input; the input's own formatter serves for
    // other kinds.
    if (ZDataInput* errorInput = GetErrorInput(kind))
        return errorInput->GetNumberFormatter();
    return mFormatter;
}

void ZDataInput::SetNumberFormatterForError(const ZNumberFormatter& formatter)
{
    // Applied to both or to neither. Passing false marks the format as chosen, so later changes of
    // the source's formatter do not replace it.
    if (mMaximumErrorInput == nullptr || mMinimumErrorInput == nullptr)
        return;
    mMaximumErrorInput->SetNumberFormatter(formatter, false);
    mMinimumErrorInput->SetNumberFormatter(formatter, false);
}

// ---------------------------------------------------------------------------------------------------------
// Events

void ZDataInput::OnDataSourceChangingType(ZData::IDataSource&, ZData::ZDataSourceTypeChangingArgs& args)
{
    if (mOwner != nullptr)
        mOwner->NotifyDataSourceTypeChanging(*this, args);
}

void ZDataInput::OnBaseUnitChanged(ZData::IDataSource&, ZData::ZUnitChangedEventArgs& args)
{
    if (mOwner != nullptr)
        mOwner->NotifyBaseUnitChanged(*this, args);
}

void ZDataInput::OnDataSourceDeleted(ZData::IDataSource&, ZData::ZDataSourceDeletedEventArgs& args)
{
    // An owner decides what becomes of the binding. Without one the input lets go by itself, so
    // that it does not keep a pointer to a source that is going away.
    if (mOwner != nullptr)
    {
        mOwner->NotifyDataSourceDeleted(*this, args);
        return;
    }
    DisconnectFromData();
    DisconnectFromDataSource(false);
}

void ZDataInput::OnDefaultNumberFormatterChanged(ZData::IDataSource&,
                                                 ZData::ZNumberFormatterChangedEventArgs&)
{
    // A formatter chosen for this input is not overwritten by the source's.
    if (mUsesDefaultFormatter)
        SetDefaultNumberFormatter();
}

void ZDataInput::OnDefaultErrorChanged(ZData::IDataSource&, ZData::ZErrorChangedEventArgs&)
{
    // Errors set on this input itself stay when the source's defaults change.
    if (mUncertaintyFollowsSource)
        UpdateUncertaintyFromDataSource();
}

void ZDataInput::OnDataSetAdded(ZData::IDataMeasurement&, ZData::ZDataSetAddedEventArgs& args)
{
    if (mOwner != nullptr)
        mOwner->NotifyDataSetAdded(*this, args);
}

void ZDataInput::OnDataSetDeleted(ZData::IDataMeasurement&, ZData::ZDataSetDeletedEventArgs& args)
{
    // The set is compared again, so that the removal of another set does not cost this input its
    // data.
    if (mDataSet == nullptr || mDataSet->GetDataSetID() != args.GetDataSetID())
        return;
    if (mOwner != nullptr)
        mOwner->NotifyDataSetDeleted(*this, args);
    else
        DisconnectFromData();
}

void ZDataInput::OnMeasurementIndependentVariableTypeChanged(
    ZData::IDataMeasurement&, ZData::ZIndependentVariableTypeChangedEventArgs& args)
{
    if (mOwner != nullptr)
        mOwner->NotifyMeasurementIndependentVariableTypeChanged(*this, args);
}

void ZDataInput::OnUsageDataTypeChanged(ZData::IUserEnteredDataMeasurement&,
                                        ZData::ZUserEnteredDataTypeChangedEventArgs& args)
{
    if (mOwner != nullptr)
        mOwner->NotifyUsageDataTypeChanged(*this, args);
}

void ZDataInput::OnDataValuesChanged(ZData::IDataRead&, ZData::ZDataChangedEventArgs& args)
{
    if (mReadCacheEnabled)
    {
        // Appending leaves the cached rows as they are, and only the last time is outdated. Rows
        // beyond the block are fetched when asked for. Other changes may alter or move rows, so
        // everything is dropped.
        if (args.ChangeAction == ZData::DataValueChangeAction::Appended)
            mCachedLastIndependent = ZDataValue();
        else
            ClearReadCacheBuffers();
    }
    // Told after the caches are brought up to date, because the owner may read through this input
    // while handling the call.
    if (mOwner != nullptr)
        mOwner->NotifyDataValuesChanged(*this, args);
    // Raised anew with this input as the sender, so listeners see the reader's end and not a link
    // further up.
    DataValuesChanged.Raise(*this, args);
}

void ZDataInput::OnFrameBegin(ZData::IDataRead&)
{
    // Set before anyone is told, so that handlers asking about the frame get the new state.
    mFrameComplete = false;
    if (mOwner != nullptr)
        mOwner->NotifyFrameStarted(*this);
    FrameBegin.Raise(*this);
}

void ZDataInput::OnFrameEnd(ZData::IDataRead&)
{
    mFrameComplete = true;
    if (mOwner != nullptr)
        mOwner->NotifyFrameDone(*this);
    FrameEnd.Raise(*this);
}
