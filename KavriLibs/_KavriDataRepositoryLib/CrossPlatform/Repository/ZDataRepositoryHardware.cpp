/*
 * Keeps the repository's data sources in step with the hardware layer: its handlers receive Vorlan
 * events, find the matching source by the ExperimentUID of the hardware object, and add, set
 * aside, recover or re-check it. A removal that can be undone puts the source among the deleted
 * ones, and a later restore connects it to the hardware again and recovers it. The queries about
 * removal give their answer through the event arguments, based on recorded data and reference
 * counts. Batch events are passed on to the master time columns, whose associations change as
 * measurements come and go.
 */
#include "ZDataRepository.h"
#include "ZInterfaceType.h"
#include "IInterface.h"
#include "IMeasurement.h"
#include "ISensor.h"
#include "IVideoMeasurement.h"
#include "IVorlan.h"
#include "ZDataMeasurement.h"
#include "ZSensorMeasurement.h"
#include "ZTimeMeasurement.h"
#include "ZVideoDataSource.h"
#include <memory>

namespace
{
// Relationship type 0 with related-source type 2 lists the virtual sensor measurements made from a sensor
// measurement.
const auto VirtualRelationship = ZDataRelationshipType::VirtualSensor;
const auto VirtualSensorMeasurement = ZRelatedDataSourceType::VirtualSensorMeasurement;

// The interface type of the instrumented cart, which reports its colour as its subtype.
const int CartInterfaceType = 1029;

// Accepts null, so a lookup result can be passed straight in. The type tag is tested before the
// cast, and null comes back both for a missing source and for one of another kind, which callers
// treat alike.
ZVideoDataSource* AsVideoDataSource(ZDataSource* source)
{
    if (source == nullptr || source->GetDataSourceType() != ZData::DataSourceType::VideoDataSource)
        return nullptr;
    return dynamic_cast<ZVideoDataSource*>(source);
}

ZSensorMeasurement* AsSensorMeasurement(ZDataSource* source)
{
    if (source == nullptr || source->GetDataSourceType() != ZData::DataSourceType::SensorMeasurement)
        return nullptr;
    return dynamic_cast<ZSensorMeasurement*>(source);
}

// The source must not be null, as its type is read at once. The test asks for the number of data
// sets, not of values, and types outside the run data kinds count as holding nothing.
bool HasRecordedData(ZDataSource* source)
{
    if (!ZDataRepository::IsRunDataMeasurementType(source->GetDataSourceType()))
        return false;
    auto* measurement = dynamic_cast<ZDataMeasurement*>(source);
    return measurement != nullptr && measurement->GetNumberOfDataSets(ZData::DataSetFilter::AllSets) != 0;
}

// The stored colour; a measurement's own non-const overload answers its data sets' colour instead.
ZColor PreferredColorOf(const ZDataSource* source)
{
    return source->GetPreferredColor();
}

// The virtual relatives of a sensor measurement, including those whose deletion moved their record aside.
QList<ExperimentUID> VirtualRelatives(const ZDataSource* source)
{
    QList<ExperimentUID> ids = source->GetRelatedDataSourceIDs(VirtualRelationship, VirtualSensorMeasurement);
    // The second lookup overlaps with the first, so an ID is appended only if it is not there yet;
    // otherwise a relative would be handled twice.
    for (const ExperimentUID& id : source->GetRelatedDataSourceIDs(VirtualRelationship, true))
        if (!ids.contains(id))
            ids.append(id);
    return ids;
}
} // namespace

// --- Measurements ---

void ZDataRepository::OnMeasurementAdded(Vorlan::IVorlan& sender, Vorlan::MeasurementAddedEventArgs& args)
{
    Vorlan::IMeasurement* hardware = args.GetMeasurement();
    if (hardware == nullptr)
        return;
    const ExperimentUID id = hardware->GetEUID();
    // A measurement that returns while its old source is still among the deleted ones is restored,
    // so it keeps that source and its data. If there is no deleted source, the event is handled as
    // a plain addition.
    if (args.GetReAdded() && FindDeletedDataSource(id) != nullptr)
    {
        Vorlan::MeasurementEventArgs restoreArgs(hardware);
        OnMeasurementRestored(sender, restoreArgs);
        return;
    }
    // One live source per ID: a second announcement of a measurement already here changes nothing.
    if (FindDataSource(id) != nullptr)
        return;

    // The unique_ptr owns the source until it is connected, so a failed connection destroys it and
    // leaves the list unchanged.
    auto measurement = std::make_unique<ZSensorMeasurement>(this, id);
    if (!measurement->ConnectToMeasurement(hardware))
        return;
    // Gives the new source the same reference that SetAutoReferenceSensorMeasurements gives to
    // sources already listed, so switching the option off later releases a matching count.
    if (mAutoReferenceSensorMeasurements)
        measurement->AddMeasurementReference();
    // The raw pointer is kept because ownership moves into the list on the next line, while the
    // source is still needed for the event and the association.
    ZSensorMeasurement* added = measurement.release();
    mDataSources.append(std::unique_ptr<ZDataSource>(added));
    // Both passes run after the append, so the new name takes part in them, and before
    // DataSourceAdded is raised, so its listeners find the qualifiers already settled.
    DetermineWhichMeasurementsNeedToShowChannelID();
    DetermineWhichMeasurementsNeedToShowSymbolChannelID();
    if (DataSourceAdded.HasDelegates())
    {
        ZData::ZDataSourceEventArgs addedArgs(added->GetDataSourceInterface());
        DataSourceAdded.Raise(*this, addedArgs);
    }
    AddIndpendentMeasurementAssociation(added->GetDataToken());
}

// Takes a sensor measurement out together with the virtual measurements made from it. With
// keepForUndo they are set aside and unbound from the hardware so that OnMeasurementRestored can
// bring them back; without it they are removed for good. For unknown hardware the ID list stays
// empty, and only the channel ID display is worked out again.
void ZDataRepository::OnMeasurementRemoved(Vorlan::IVorlan&, Vorlan::MeasurementRemovedEventArgs& args)
{
    Vorlan::IMeasurement* hardware = args.GetMeasurement();
    if (hardware == nullptr)
        return;
    const bool keepForUndo = args.GetKeepForUndo();
    QList<ExperimentUID> ids;
    if (ZDataSource* source = FindDataSource(hardware->GetEUID()))
    {
        // The IDs are gathered before anything is removed, because the relationship is read from
        // the source itself. The virtual measurements come first and the one they are made from
        // comes last.
        ids = source->GetRelatedDataSourceIDs(VirtualRelationship, VirtualSensorMeasurement);
        ids.append(source->GetDataSourceID());
    }

    for (const ExperimentUID& id : ids)
    {
        // Each ID is looked up again, since a related measurement may no longer be live even
        // though the relationship still names it.
        ZDataSource* source = FindDataSource(id);
        if (source == nullptr)
            continue;
        // The associations are dropped through the token while the source still exists in both
        // cases.
        const ZDataToken token = source->GetDataToken();
        if (mMasterTime != nullptr)
            mMasterTime->RemoveAssociation(token);
        if (mMasterDateTime != nullptr)
            mMasterDateTime->RemoveAssociation(token);
        if (keepForUndo)
        {
            // A removal for undo keeps the object alive, which is why the source pointer can still
            // be used afterwards to unbind the hardware.
            RemoveDataSourceFromList(id, true);
            if (ZSensorMeasurement* measurement = AsSensorMeasurement(source))
                measurement->DisconnectFromMeasurement();
        }
    }
    // Permanent removal waits for a second pass, when the whole group has lost its associations
    // with the master columns.
    if (!keepForUndo)
        for (const ExperimentUID& id : ids)
            RemoveDataSourceFromList(id, false);

    // With fewer live sources, a qualifier that was needed to tell two names apart may no longer
    // be needed.
    DetermineWhichMeasurementsNeedToShowChannelID();
    DetermineWhichMeasurementsNeedToShowSymbolChannelID();
}

// Reverses a removal made with keepForUndo. Connecting comes before recovery, so a source that
// cannot be bound stays among the deleted ones. Nothing happens if the ID has no deleted sensor
// measurement or already has a live source.
void ZDataRepository::OnMeasurementRestored(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs& args)
{
    Vorlan::IMeasurement* hardware = args.GetMeasurement();
    if (hardware == nullptr)
        return;
    const ExperimentUID id = hardware->GetEUID();
    ZSensorMeasurement* measurement = AsSensorMeasurement(FindDeletedDataSource(id));
    if (measurement == nullptr || FindDataSource(id) != nullptr)
        return;
    // A sensor measurement on the list is always bound.
    measurement->ConnectToMeasurement(hardware);
    // Success is judged by the hardware the measurement now holds, not by the result of the
    // connect call.
    if (measurement->GetVorlanMeasurement() != hardware)
        return;
    RecoverDataSource(id);

    // The virtual measurements bind to the same hardware object as the measurement they are made
    // from, so they return with it. One that is already live is skipped, and one that fails to
    // bind stays deleted without stopping the others.
    for (const ExperimentUID& relativeID : VirtualRelatives(measurement))
    {
        ZSensorMeasurement* relative = AsSensorMeasurement(FindDeletedDataSource(relativeID));
        if (relative == nullptr || FindDataSource(relativeID) != nullptr)
            continue;
        relative->ConnectToMeasurement(hardware);
        if (relative->GetVorlanMeasurement() == hardware)
            RecoverDataSource(relativeID);
    }
}

// The tests run in order: unknown hardware may go, a referenced measurement may not, and otherwise
// recorded data decides. With a reference count of 0 and one data set the answer is false; with 0
// and no data sets it is true.
void ZDataRepository::OnCanRemoveMeasurement(Vorlan::IVorlan&, Vorlan::MeasurementQueryEventArgs& args)
{
    Vorlan::IMeasurement* hardware = args.GetMeasurement();
    ZDataSource* source = hardware != nullptr ? FindDataSource(hardware->GetEUID()) : nullptr;
    if (source == nullptr)
        args.SetAnswer(true);
    else if (source->GetMeasurementReferenceCount() > 0)
        args.SetAnswer(false);
    else
        args.SetAnswer(!HasRecordedData(source));
}

// Walks the whole list instead of looking up one ID, because virtual measurements are bound to the
// same hardware object under IDs of their own and have to be checked as well.
void ZDataRepository::OnMeasurementValid(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs& args)
{
    Vorlan::IMeasurement* hardware = args.GetMeasurement();
    if (hardware == nullptr)
        return;
    for (int i = 0; i < mDataSources.size(); ++i)
    {
        ZSensorMeasurement* measurement = AsSensorMeasurement(mDataSources.at(i));
        if (measurement != nullptr && measurement->GetVorlanMeasurement() == hardware)
            measurement->CheckConnection();
    }
}

// Both changes take the same path: no valid or invalid flag is passed on, so CheckConnection has
// to find out the state by itself.
void ZDataRepository::OnMeasurementInvalid(Vorlan::IVorlan& sender, Vorlan::MeasurementEventArgs& args)
{
    OnMeasurementValid(sender, args);
}

// --- Batches ---

void ZDataRepository::OnBeginAddingMeasurementsHandler(Vorlan::IVorlan&, Vorlan::SensorEventArgs&)
{
    // Opens a batch on both master columns, so the association changes made until the matching end
    // event fall inside it. Each begin needs its end, and a master that does not exist is skipped.
    if (mMasterTime != nullptr)
        mMasterTime->BeginBatchAddRemove();
    if (mMasterDateTime != nullptr)
        mMasterDateTime->BeginBatchAddRemove();
}

void ZDataRepository::OnEndAddingMeasurementsHandler(Vorlan::IVorlan&, Vorlan::SensorEventArgs&)
{
    if (mMasterTime != nullptr)
        mMasterTime->EndBatchAddRemove();
    if (mMasterDateTime != nullptr)
        mMasterDateTime->EndBatchAddRemove();
}

// The master columns have one kind of batch for additions and removals, so both pairs of events
// share the same handlers.
void ZDataRepository::OnBeginRemovingMeasurementsHandler(Vorlan::IVorlan& sender,
                                                         Vorlan::SensorEventArgs& args)
{
    OnBeginAddingMeasurementsHandler(sender, args);
}

void ZDataRepository::OnEndRemovingMeasurementsHandler(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args)
{
    OnEndAddingMeasurementsHandler(sender, args);
}

// --- Sensors ---

// Sensors enter the store through their measurements.
void ZDataRepository::OnSensorAdded(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) {}

// Refuses as soon as one of the sensor's measurements holds data; otherwise it adds up their
// references and allows removal only at a sum of zero. Counts of 0, 1 and 0 give 1, so the answer
// is false. A null sensor, or one whose measurements are unknown here, gives true.
void ZDataRepository::OnCanRemoveSensor(Vorlan::IVorlan&, Vorlan::SensorQueryEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    int references = 0;
    if (sensor != nullptr)
    {
        for (Vorlan::IMeasurement* hardware : sensor->Measurements())
        {
            ZDataSource* source = hardware != nullptr ? FindDataSource(hardware->GetEUID()) : nullptr;
            if (source == nullptr)
                continue;
            if (HasRecordedData(source))
            {
                args.SetAnswer(false);
                return;
            }
            references += source->GetMeasurementReferenceCount();
        }
    }
    args.SetAnswer(references == 0);
}

// Renews the name qualifier of the sensor's live measurements. The hardware's channel ID text is
// preferred and the interface's qualified name is used when that text is empty; if neither is
// available, the old qualifier stays.
void ZDataRepository::OnSensorChannelIDNameChanged(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    if (sensor == nullptr)
        return;
    for (ZDataSource* source : mDataSources)
    {
        ZSensorMeasurement* measurement = AsSensorMeasurement(source);
        if (measurement == nullptr || measurement->IsDeleted() || measurement->GetVorlanSensor() != sensor)
            continue;
        Vorlan::IMeasurement* hardware = measurement->GetVorlanMeasurement();
        const QString text = hardware->GetUniqueChannelIDString();
        if (!text.isEmpty())
        {
            measurement->SetDataSourceNameQualifier(text);
            continue;
        }
        Vorlan::IInterface* iface = sensor->GetInterface();
        if (iface != nullptr && iface->HasQualifiedName())
            measurement->SetDataSourceNameQualifier(iface->GetQualifiedName());
    }
    // Runs once after the loop, when the sensor's measurements all have their new qualifiers.
    DetermineWhichMeasurementsNeedToShowChannelID();
    DetermineWhichMeasurementsNeedToShowSymbolChannelID();
}

// One handler serves both directions. It matches on the sensor object, so several measurements of
// one sensor are re-checked together, while deleted ones are left out.
void ZDataRepository::OnSensorConnectedOrDisconnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    if (sensor == nullptr)
        return;
    for (int i = 0; i < mDataSources.size(); ++i)
    {
        ZSensorMeasurement* measurement = AsSensorMeasurement(mDataSources.at(i));
        if (measurement != nullptr && !measurement->IsDeleted() && measurement->GetVorlanSensor() == sensor)
            measurement->CheckConnection();
    }
}

// Recolours a cart's columns when its reported variant changes between red and blue. The first
// loop gathers the live columns of the interface and gives up on the whole change at the first
// that does not qualify; colours are set only afterwards, so a cart is never left half recoloured.
void ZDataRepository::OnInterfaceSubtypeChanged(Vorlan::IVorlan&,
                                                Vorlan::InterfaceSubtypeChangedEventArgs& args)
{
    Vorlan::IInterface* iface = args.GetInterface();
    const ZData::InterfaceSubType::Enum newSubType = args.GetNewSubType();
    const ZData::InterfaceSubType::Enum oldSubType = args.GetOldSubType();
    if (iface == nullptr || static_cast<int>(iface->GetType()) != CartInterfaceType ||
        newSubType == ZData::InterfaceSubType::None)
        return;

    QList<ZSensorMeasurement*> cartMeasurements;
    for (ZDataSource* source : mDataSources)
    {
        ZSensorMeasurement* measurement = AsSensorMeasurement(source);
        if (measurement == nullptr || measurement->IsDeleted())
            continue;
        Vorlan::ISensor* sensor = measurement->GetVorlanSensor();
        if (sensor == nullptr || sensor->GetInterface() != iface)
            continue;
        // A column that holds data, or that the user recoloured, keeps the whole cart as it is.
        if (measurement->HasData() || !measurement->GetUsePreferredColor() ||
            (!cartMeasurements.isEmpty() &&
             !(PreferredColorOf(measurement) == PreferredColorOf(cartMeasurements.first()))))
            return;
        // The first entry serves as the colour reference for the later ones, so columns whose
        // stored colours differ end the handler before any colour is set.
        cartMeasurements.append(measurement);
    }

    // The traces take the colour the cart now reports, as a newly added cart of that variant gets.
    ZColor color;
    // Old and new must form a swap: blue to red gives the red colour, while a change from None to
    // red falls through to the return and leaves the colours alone.
    if (newSubType == ZData::InterfaceSubType::RedGlidecart &&
        oldSubType == ZData::InterfaceSubType::BlueGlidecart)
        color = ZColor(ZData::GlidecartColorRed);
    else if (newSubType == ZData::InterfaceSubType::BlueGlidecart &&
             oldSubType == ZData::InterfaceSubType::RedGlidecart)
        color = ZColor(ZData::GlidecartColorBlue);
    else
        return;
    for (ZSensorMeasurement* measurement : cartMeasurements)
        measurement->SetPreferredColor(color);
}

// --- Video hardware ---
// Cameras enter the store through their video measurements, so their own events change nothing.

void ZDataRepository::OnVideoSensorAdded(Vorlan::IVorlan&, Vorlan::VideoSensorEventArgs&) {}

void ZDataRepository::OnVideoSensorRemoved(Vorlan::IVorlan&, Vorlan::VideoSensorRemovedEventArgs&) {}

void ZDataRepository::OnVideoSensorRestored(Vorlan::IVorlan&, Vorlan::VideoSensorEventArgs&) {}

void ZDataRepository::OnVideoSensorConnected(Vorlan::IVorlan&, Vorlan::VideoSensorConnectionEventArgs&) {}

void ZDataRepository::OnVideoSensorDisconnected(Vorlan::IVorlan&, Vorlan::VideoSensorConnectionEventArgs&) {}

void ZDataRepository::OnVideoMeasurementAdded(Vorlan::IVorlan&, Vorlan::VideoMeasurementEventArgs& args)
{
    Vorlan::IVideoMeasurement* hardware = args.GetMeasurement();
    // One live source per ID, as for sensor measurements.
    if (hardware == nullptr || FindDataSource(hardware->GetEUID()) != nullptr)
        return;
    auto source = std::make_unique<ZVideoDataSource>(this, hardware->GetEUID());
    if (!source->ConnectToMeasurement(hardware))
        return;
    // The pointer is released only after a successful connection, and from here AddVideoDataSource
    // has to take over ownership.
    AddVideoDataSource(hardware->GetName(), source.release());
}

// Looks among the live sources first and then among the deleted ones, so a video source that was
// already set aside is also unbound when its hardware goes.
void ZDataRepository::OnVideoMeasurementRemoved(Vorlan::IVorlan&,
                                                Vorlan::VideoMeasurementRemovedEventArgs& args)
{
    Vorlan::IVideoMeasurement* hardware = args.GetMeasurement();
    if (hardware == nullptr)
        return;
    const ExperimentUID id = hardware->GetEUID();
    ZVideoDataSource* source = AsVideoDataSource(FindDataSource(id));
    if (source == nullptr)
        source = AsVideoDataSource(FindDeletedDataSource(id));
    if (source == nullptr)
        return;
    // Unbinding comes first, because the source may not exist after a removal that is not kept for
    // undo.
    source->DisconnectFromMeasurement();
    RemoveDataSourceFromList(id, args.GetKeepForUndo());
}

// Only a deleted video source can be restored; if a live source already has the ID, the event is
// dropped so that the ID stays unique.
void ZDataRepository::OnVideoMeasurementRestored(Vorlan::IVorlan&, Vorlan::VideoMeasurementEventArgs& args)
{
    Vorlan::IVideoMeasurement* hardware = args.GetMeasurement();
    if (hardware == nullptr)
        return;
    const ExperimentUID id = hardware->GetEUID();
    ZVideoDataSource* source = AsVideoDataSource(FindDeletedDataSource(id));
    if (source == nullptr || FindDataSource(id) != nullptr)
        return;
    source->ConnectToMeasurement(hardware);
    RecoverDataSource(id);
}

void ZDataRepository::OnCanRemoveVideoSensor(Vorlan::IVorlan&, Vorlan::VideoSensorQueryEventArgs& args)
{
    // The camera's measurements are known through the video columns bound to them.
    int references = 0;
    for (int i = 0; i < mDataSources.size(); ++i)
    {
        ZVideoDataSource* source = AsVideoDataSource(mDataSources.at(i));
        Vorlan::IVideoMeasurement* hardware = source != nullptr ? source->GetVideoMeasurement() : nullptr;
        // Columns without hardware cannot be tied to a camera and are passed over. A null sensor
        // in the query matches no column, so the sum stays 0 and the answer is true.
        if (hardware == nullptr || args.GetSensor() == nullptr ||
            hardware->GetVideoSensor() != args.GetSensor())
            continue;
        // File sets play the part that recorded data sets play for sensors: one is enough to
        // refuse, whatever the reference count.
        if (source->GetNumberOfFileSets() != 0)
        {
            args.SetAnswer(false);
            return;
        }
        references += source->GetMeasurementReferenceCount();
    }
    args.SetAnswer(references == 0);
}
