/*
 * Registers a container's interest in one measurement and passes its events on. SetMeasurement
 * subscribes to the measurement and then connects to one set or all of them, depending on the
 * specific set id; ClearMeasurement undoes both. Handlers for data sets filter by that id or by
 * the live flag before they call the container. The interface pointer carries the subscriptions,
 * while the object pointer is used to look up sets, and both are set and cleared together.
 */
#include "ZDataAssociation.h"
#include "ZDataIdentifiers.h"
#include "ZDataMeasurement.h"
#include "ZDataSet.h"

namespace
{
// The implementation object behind a measurement's interface: every data measurement is a family class
// joining both.
ZDataMeasurement* AsDataMeasurement(ZData::IDataMeasurement* measurement)
{
    // Casts across from the interface to the implementation. The result is null for an object that
    // is not a ZDataMeasurement; the lookups and connections by id then do nothing.
    return dynamic_cast<ZDataMeasurement*>(measurement);
}
} // namespace

ZDataAssociation::ZDataAssociation(ZDataAssociationContainer* container) : mContainer(container) {}

ZDataAssociation::~ZDataAssociation()
{
    mFrameCompleted = true;
    // Takes this object's handlers off while it is still alive, so that later events do not call
    // into a destroyed association. The container pointer is dropped only after that.
    ClearMeasurement();
    mContainer = nullptr;
}

void ZDataAssociation::SetMeasurement(ZData::IDataMeasurement* measurement)
{
    // A second measurement is ignored, not swapped in, because the handlers on the first would be
    // left behind.
    if (measurement == nullptr || mMeasurement != nullptr)
        return;
    mMeasurement = measurement;
    mMeasurementObject = AsDataMeasurement(measurement);
    SubscribeToMeasurement();
    // The id may have been chosen before there was a measurement; it takes effect here.
    if (!mSpecificDataSetID.IsNull())
        ConnectToDataSet(mSpecificDataSetID);
    else
        ConnectToAllDataSets();
}

void ZDataAssociation::ClearMeasurement()
{
    if (mMeasurement == nullptr)
        return;
    // Both steps need the pointers that are cleared below, so they come first.
    UnsubscribeFromMeasurement();
    DisconnectFromAllDataSets();
    // The next measurement is followed in full unless a new specific id is set.
    mSpecificDataSetID = ZData::NullSetID;
    mMeasurement = nullptr;
    mMeasurementObject = nullptr;
}

void ZDataAssociation::SetSpecificDataSetID(const ExperimentUID& id)
{
    if (id == mSpecificDataSetID)
        return;
    // Clears the handlers from every set, not just the old specific one, because OnDataSetAdded
    // can leave earlier specific sets connected. Without a measurement, this and the connect below
    // do nothing and only the id is remembered.
    DisconnectFromAllDataSets();
    mSpecificDataSetID = id;
    if (id.IsNull())
        ConnectToAllDataSets();
    else
        ConnectToDataSet(id);
}

bool ZDataAssociation::HasSpecificDataSet() const
{
    return !mSpecificDataSetID.IsNull();
}

ZDataSet* ZDataAssociation::GetSpecificDataSet() const
{
    if (mSpecificDataSetID.IsNull() || mMeasurementObject == nullptr)
        return nullptr;
    return mMeasurementObject->GetDataSet(mSpecificDataSetID);
}

ZDataSet* ZDataAssociation::GetDataSet(const ExperimentUID& id) const
{
    // Looks up any set of the measurement, whether or not it is the one followed.
    return mMeasurementObject == nullptr ? nullptr : mMeasurementObject->GetDataSet(id);
}

QList<ExperimentUID> ZDataAssociation::GetDataSetIDList(ZData::DataSetFilter::Enum filter) const
{
    QList<ExperimentUID> ids;
    if (mMeasurementObject != nullptr)
        mMeasurementObject->GetDataSetIDList(ids, filter);
    return ids;
}

void ZDataAssociation::ConnectToDataSet(const ExperimentUID& id)
{
    if (mMeasurementObject == nullptr || id.IsNull())
        return;
    ZDataSet* set = mMeasurementObject->GetDataSet(id);
    // An id that the measurement does not know is skipped. If that set is added later,
    // OnDataSetAdded connects to it.
    if (set == nullptr)
        return;
    set->DataValuesChanged.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnDataChanged));
    set->DataSetCleared.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSetCleared));
    set->FrameBegin.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnFrameStarted));
    set->FrameEnd.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnFrameEnded));
}

void ZDataAssociation::ConnectToAllDataSets()
{
    for (const ExperimentUID& id : GetDataSetIDList(ZData::DataSetFilter::AllSets))
        ConnectToDataSet(id);
}

void ZDataAssociation::DisconnectFromDataSet(ZDataSet* set)
{
    if (set == nullptr)
        return;
    // Must mirror ConnectToDataSet: a handler added there but not removed here would outlive the
    // link.
    set->DataValuesChanged.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnDataChanged));
    set->DataSetCleared.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSetCleared));
    set->FrameBegin.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnFrameStarted));
    set->FrameEnd.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnFrameEnded));
}

void ZDataAssociation::DisconnectFromDataSet(const ExperimentUID& id)
{
    if (mMeasurementObject == nullptr || id.IsNull())
        return;
    // Needs the measurement to find the set by id; the pointer overload works without that lookup.
    DisconnectFromDataSet(mMeasurementObject->GetDataSet(id));
}

void ZDataAssociation::DisconnectFromAllDataSets()
{
    // Goes through all sets of the measurement, including those never connected, so it relies on
    // RemoveDelegate accepting a handler that was not added.
    for (const ExperimentUID& id : GetDataSetIDList(ZData::DataSetFilter::AllSets))
        DisconnectFromDataSet(id);
}

void ZDataAssociation::SubscribeToMeasurement()
{
    // Each event added here needs its counterpart in UnsubscribeFromMeasurement. The pointer is
    // not checked, so callers make sure a measurement is set.
    ZData::IDataMeasurement& m = *mMeasurement;
    m.SourceDeleted.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSourceDeleted));
    m.SourceUndeleted.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSourceUndeleted));
    m.DataSetAdded.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSetAdded));
    m.DataSetRemoved.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSetDeleted));
    m.DataSetRecovered.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSetUndeleted));
    m.DefaultUnitChanged.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnDefaultUnitChanged));
    m.BaseUnitChanged.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnBaseUnitChanged));
    m.DataSetsTrackRunsChanged.AddDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSetsTrackRunsChanged));
}

void ZDataAssociation::UnsubscribeFromMeasurement()
{
    ZData::IDataMeasurement& m = *mMeasurement;
    m.SourceDeleted.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSourceDeleted));
    m.SourceUndeleted.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSourceUndeleted));
    m.DataSetAdded.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSetAdded));
    m.DataSetRemoved.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSetDeleted));
    m.DataSetRecovered.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnDataSetUndeleted));
    m.DefaultUnitChanged.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnDefaultUnitChanged));
    m.BaseUnitChanged.RemoveDelegate(MakeDelegate(this, &ZDataAssociation::OnBaseUnitChanged));
    m.DataSetsTrackRunsChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataAssociation::OnDataSetsTrackRunsChanged));
}

bool ZDataAssociation::Follows(const ZDataSet& set) const
{
    // A null specific id means that all sets are followed.
    return mSpecificDataSetID.IsNull() || set.GetDataSetID() == mSpecificDataSetID;
}

// --- Measurement events ---

void ZDataAssociation::OnDataSourceDeleted(ZData::IDataSource&, ZData::ZDataSourceDeletedEventArgs& args)
{
    if (mContainer != nullptr)
        mContainer->NotifyDataSourceDeleted(*this, args);
}

void ZDataAssociation::OnDataSourceUndeleted(ZData::IDataSource&, ZData::ZDataSourceUndeletedEventArgs& args)
{
    if (mContainer != nullptr)
        mContainer->NotifyDataSourceUndeleted(*this, args);
}

void ZDataAssociation::OnDataSetAdded(ZData::IDataMeasurement&, ZData::ZDataSetAddedEventArgs& args)
{
    if (mContainer == nullptr)
        return;
    const ExperimentUID id = args.GetDataSetID();
    // The ordinary case: all sets are followed, or the awaited specific set has now arrived. It is
    // connected before the container hears of it.
    if (mSpecificDataSetID.IsNull() || id == mSpecificDataSetID)
    {
        ConnectToDataSet(id);
        mContainer->NotifyDataSetAdded(*this, args);
        return;
    }
    // Moves on to the next set of the same run. With run number 4 and set A as the specific set, a
    // new set B with group number 4 takes its place, while one with number 5 is ignored. Run
    // number 0 turns this off.
    if (mSpecificRunNumber == 0 || args.GetDataInfo() == nullptr ||
        args.GetDataInfo()->GetDataGroupNumber() != mSpecificRunNumber)
        return;
    // The old specific set stays connected: its value changes still pass, its frames and clearing not.
    ConnectToDataSet(id);
    // The id changes before the container is told, so a container that asks for the specific set
    // during the call gets the new one.
    mSpecificDataSetID = id;
    mContainer->NotifyDataSetReplaced(*this, args);
}

void ZDataAssociation::OnDataSetDeleted(ZData::IDataMeasurement&, ZData::ZDataSetDeletedEventArgs& args)
{
    // The container is told while the handlers are still on the set. They are then removed through
    // the pointer in the event, which needs no lookup by id. The specific id is kept, so
    // OnDataSetUndeleted can pick the same set up again.
    if (mContainer != nullptr)
        mContainer->NotifyDataSetDeleted(*this, args);
    DisconnectFromDataSet(args.GetDataSet());
}

void ZDataAssociation::OnDataSetUndeleted(ZData::IDataMeasurement&, ZData::ZDataSetUndeletedEventArgs& args)
{
    if (!mSpecificDataSetID.IsNull() && args.GetDataSetID() != mSpecificDataSetID)
        return;
    // Connects anew because OnDataSetDeleted removed the handlers.
    ConnectToDataSet(args.GetDataSetID());
    if (mContainer != nullptr)
        mContainer->NotifyDataSetUndeleted(*this, args);
}

void ZDataAssociation::OnDefaultUnitChanged(ZData::IDataSource&, ZData::ZUnitChangedEventArgs& args)
{
    if (mContainer != nullptr)
        mContainer->NotifyDefaultUnitChanged(*this, args);
}

void ZDataAssociation::OnBaseUnitChanged(ZData::IDataSource&, ZData::ZUnitChangedEventArgs& args)
{
    if (mContainer != nullptr)
        mContainer->NotifyBaseUnitChanged(*this, args);
}

void ZDataAssociation::OnDataSetsTrackRunsChanged(ZData::IDataMeasurement&,
                                                  ZData::ZDataSetsTrackRunsChangedEventArgs& args)
{
    if (mContainer != nullptr)
        mContainer->NotifyDataSetsTrackRunsChanged(*this, args);
}

// --- Data-set events ---

void ZDataAssociation::OnDataChanged(ZDataSet& set, ZData::ZDataChangedEventArgs& args)
{
    // Changes marked as live are held back unless the container has asked for them; by default it
    // has not.
    if (args.IsLiveData && !mForwardPreviewChanges)
        return;
    if (mContainer != nullptr)
        mContainer->NotifyDataChanged(*this, set, args);
}

void ZDataAssociation::OnDataSetCleared(ZDataSet& set, ZData::ZDataChangedEventArgs& args)
{
    // A former specific set can still be connected, so its clearing is filtered out here.
    if (Follows(set) && mContainer != nullptr)
        mContainer->NotifyDataSetCleared(*this, set, args);
}

void ZDataAssociation::OnFrameStarted(ZDataSet& set)
{
    if (!Follows(set))
        return;
    // Set before the call, so that IsFrameCompleted already returns false when the container asks
    // during the notification.
    mFrameCompleted = false;
    if (mContainer != nullptr)
        mContainer->NotifyFrameStarted(*this, set);
}

void ZDataAssociation::OnFrameEnded(ZDataSet& set)
{
    if (!Follows(set))
        return;
    // Ends the state begun in OnFrameStarted, again before the container is told. Frames of sets
    // that are not followed leave the flag alone.
    mFrameCompleted = true;
    if (mContainer != nullptr)
        mContainer->NotifyFrameEnded(*this, set);
}
