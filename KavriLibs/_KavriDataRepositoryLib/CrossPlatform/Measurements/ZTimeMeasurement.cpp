/*
 * Implements a time column, either elapsed time or date and time, in one of two roles. A master
 * owns its names, unit and number format and is saved with the document. A proxy is built on a
 * master, copies those settings once, and then passes the master's change events on to its own
 * listeners. While a proxy has no other association it is tied to its master's data token, and
 * that tie gives way when a real one arrives. Symbols read from a document wait in a map until the
 * set of their run is created.
 */
#include "ZTimeMeasurement.h"
#include "IDataStore.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZDataStorageFactory.h"
#include "ZHWResourceInfo.h"
#include <QDomDocument>
#include <QDomElement>
#include <QVariant>
#include <algorithm>

// These strings are built during static initialization, and the constructor of a master may read
// this one, so no time column should be created by a static object in another source file.
QString ZTimeMeasurement::sAutoSetName = QStringLiteral("!Auto!");
QString ZTimeMeasurement::sDefaultLongName = QStringLiteral("!Time!");
QString ZTimeMeasurement::sDefaultShortName = QStringLiteral("!Time!");
QString ZTimeMeasurement::sDefaultMeasurementName = QStringLiteral("!Time!");
QString ZTimeMeasurement::sDefaultGenericName = QStringLiteral("!Time!");
QString ZTimeMeasurement::sDefaultSymbolName = QStringLiteral("!t!");

namespace
{
const char* const DataSetAttributesElement = "DataSetAttributes";

QString CatalogueName(const char* tag)
{
    return ZHWResourceInfo::Instance()->GetLocalizedSensorMeasurementName(QString::fromLatin1(tag));
}

QString CatalogueSymbol(const char* tag)
{
    return ZHWResourceInfo::Instance()->GetLocalizedMeasurementSymbolName(QString::fromLatin1(tag));
}

// Needed as a function because the base class takes the type in its constructor, before mDateTime
// is initialized.
ZData::IndependentMeasurementType::Enum TypeOf(bool dateTime)
{
    return dateTime ? ZData::IndependentMeasurementType::DateTime : ZData::IndependentMeasurementType::Time;
}

} // namespace

// Without a master or bundle, CommonConstruction takes its second half and sets up a master.
ZTimeMeasurement::ZTimeMeasurement(ZData::IDataStore* store, const ExperimentUID& id, bool dateTime)
    : Family(store, id, TypeOf(dateTime), false, true, nullptr, nullptr), mDateTime(dateTime)
{
    CommonConstruction();
}

// The master is taken as a ZTimeMeasurement, which is what allows the static casts of GetMaster
// elsewhere in this class.
ZTimeMeasurement::ZTimeMeasurement(ZData::IDataStore* store, const ExperimentUID& id, bool dateTime,
                                   ZTimeMeasurement* master, ZDataBundle* bundle)
    : Family(store, id, TypeOf(dateTime), false, true, master, bundle), mDateTime(dateTime)
{
    CommonConstruction();
}

ZTimeMeasurement::~ZTimeMeasurement()
{
    _InitialDestructorCleanup();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        // Proxies listen to this event and detach from their master when it arrives, so it has to
        // go out while the event members of this object still exist.
        RaiseSourceDeletedEvent(args);
    }
    // A proxy must remove its delegates from the master, or the master would later call into a
    // destroyed object.
    DisconnectFromMasterTime();
    DisconnectAllEvents();
}

// Runs in two halves: a column with a master copies its settings, subscribes and returns early,
// and a column without one sets up names, unit, format and the auto run. The first three settings
// apply to both.
void ZTimeMeasurement::CommonConstruction()
{
    SetAutoSet(ZData::AutoSetID, AutoSetRunNumber);
    SetDataGroup(ZData::DataParameter::DataGroup::Run);
    SetGenericMeasurementType(ZData::GenericMeasurementType::Time);

    auto* master = static_cast<ZTimeMeasurement*>(GetMaster());
    if (master != nullptr)
    {
        SetInternal(true);
        // Proxies are rebuilt from their master's state, so they are kept out of the document;
        // Save also returns early for them.
        SetToBeSaved(false);
        SetBaseUnit(master->GetBaseUnit());
        AssignDefaultUnit(master->GetDefaultUnit());
        // The class name in these calls selects the ZDataSource setter itself and passes over any
        // override that would otherwise be chosen.
        ZDataSource::SetLongName(master->GetLongName());
        ZDataSource::SetShortName(master->GetShortName());
        ZDataSource::SetSymbolName(master->GetSymbolName());
        AssignNumberFormatter(master->GetNumberFormatter());
        // Each delegate added here has its counterpart in DisconnectFromMasterTime, so the two
        // lists must be changed together.
        ZData::IIndependentMeasurement& m = *master;
        m.NameChanged.AddDelegate(MakeDelegate(this, &ZTimeMeasurement::OnDataSourceNameChanged));
        m.SourceDeleted.AddDelegate(MakeDelegate(this, &ZTimeMeasurement::OnDataSourceDeleted));
        m.DefaultUnitChanged.AddDelegate(MakeDelegate(this, &ZTimeMeasurement::OnDefaultUnitChanged));
        m.DefaultNumberFormatterChanged.AddDelegate(
            MakeDelegate(this, &ZTimeMeasurement::OnDefaultNumberFormatterChanged));
        m.NamingConventionChanged.AddDelegate(
            MakeDelegate(this, &ZTimeMeasurement::OnNamingConventionChanged));
        m.ShowUnitsChanged.AddDelegate(MakeDelegate(this, &ZTimeMeasurement::OnMeasurementShowUnitsChanged));

        // The interval matches the storage below: neighbouring rows lie 0.1 apart, so the times
        // are computed from the row and need not be stored one by one.
        SetRegularInterval(0.1);
        AddDataSetToList(
            new ZDataSet(ZData::AutoSetID, AutoSetRunNumber, ZData::DataParameter::DataGroup::Run, true,
                         GetIndependentVariableType(), ZDataStorageFactory::CreateIntervalDataStorage(0.1),
                         ZDataStorageFactory::CreateIntervalDataStorage(0.1), this));
        ZData::IDataStore* store = GetDataStore();
        // Without a store the mode is None, so PreStart below can only have come from a store, and
        // the store pointer needs no second check there.
        const ZData::RecordingMode::Enum mode =
            store != nullptr ? store->GetRecordingMode() : ZData::RecordingMode::None;
        SetRecordingMode(mode);
        if (mode == ZData::RecordingMode::PreStart)
            StartDataReplay(store->GetRunParameterSetID(), store->GetDataReplayControl());
        return;
    }

    SetInternal(false);
    SetToBeSaved(true);
    SetMasterNames();
    // A date and time is a point on the calendar and gets no unit, while elapsed time is kept in
    // seconds for both base and default.
    const ZData::UnitType::Enum unit = mDateTime ? ZData::UnitType::Unitless : ZData::UnitType::Seconds;
    SetBaseUnit(unit);
    AssignDefaultUnit(unit);
    if (mDateTime)
    {
        NumberFormatter().SetDateTimeFormat(DateTimeFormat::LocaleDateTime);
        NumberFormatter().SetNumericOutputFormatMode(
            static_cast<ZNumberFormatter::NumericOutputFormatMode>(4));
    }
    else
    {
        NumberFormatter().SetFixedPrecision(3);
        NumberFormatter().SetNumericOutputFormatMode(
            static_cast<ZNumberFormatter::NumericOutputFormatMode>(1));
    }
    // The manager may be absent, in which case the auto run simply gets no parameters.
    if (ZDataParameterManager* parameters = ZDataParameterManager::Instance())
    {
        // The auto run is shared, so only the first master to get here creates it. A second
        // master, say the date and time column beside the elapsed time one, finds it and leaves
        // its values alone.
        if (!parameters->RunParameterSetExists(AutoSetRunNumber))
        {
            parameters->CreateRunParameterSet(ZData::AutoSetID);
            parameters->_SetRunParameterValue(ZData::AutoSetID, ZData::DataParameter::RunNumber,
                                              QVariant(AutoSetRunNumber), true);
            parameters->_SetRunParameterValue(ZData::AutoSetID, ZData::DataParameter::RunName,
                                              QVariant(sAutoSetName), true);
            parameters->_SetRunParameterValue(ZData::AutoSetID, ZData::DataParameter::RecordingMode,
                                              QVariant(static_cast<int>(ZData::RecordingMode::Continuous)),
                                              true);
        }
    }
    SetRegularInterval(1.0);
    // Unlike a proxy's auto set, this one uses index storage for both columns and has no
    // independent variable type.
    AddDataSetToList(new ZDataSet(ZData::AutoSetID, AutoSetRunNumber, ZData::DataParameter::DataGroup::Run,
                                  true, ZData::IndependentVariableType::Undefined,
                                  ZDataStorageFactory::CreateIndexDataStorage(),
                                  ZDataStorageFactory::CreateIndexDataStorage(), this));
}

// Used at construction and again by ResetDefaults, so names a user has changed go back to the
// catalogue's.
void ZTimeMeasurement::SetMasterNames()
{
    if (mDateTime)
    {
        SetMeasurementName(CatalogueName("DateTimeMeas"));
        ZDataSource::SetLongName(GetMeasurementName());
        ZDataSource::SetShortName(CatalogueName("DateTimeMeasSN"));
        ZDataSource::SetSymbolName(CatalogueSymbol("DateTimeSymbol"));
    }
    else
    {
        // The tags Time and time differ only in case and stand for the long and the short name, so
        // their spelling must be kept exactly.
        SetMeasurementName(CatalogueName("Time"));
        ZDataSource::SetLongName(GetMeasurementName());
        ZDataSource::SetShortName(CatalogueName("time"));
        ZDataSource::SetSymbolName(CatalogueSymbol("t"));
    }
}

// --- Proxy and master ---

bool ZTimeMeasurement::IsAssociatedOnlyWithMaster() const
{
    ZIndependentMeasurement* master = GetMaster();
    // The order of the tests matters: the count is checked before association 0 is read, so an
    // empty list gives false and is never indexed.
    return master != nullptr && GetNumberOfAssociations() == 1 &&
           GetAssociation(0)->GetMeasurementObject() == master;
}

void ZTimeMeasurement::CheckAddMasterTimeAssociation()
{
    // Adds the tie to the master only when there is no association at all, so repeated calls do
    // not add a second one.
    if (GetMaster() != nullptr && GetNumberOfAssociations() == 0)
        AddAssociation(GetMaster()->GetDataToken());
}

void ZTimeMeasurement::DisconnectFromMasterTime()
{
    auto* master = static_cast<ZTimeMeasurement*>(GetMaster());
    if (master != nullptr)
    {
        // Reached from the destructor and from the master's deletion event. In the second case the
        // master is still inside its destructor body, so its events can still be used.
        ZData::IIndependentMeasurement& m = *master;
        m.NameChanged.RemoveDelegate(MakeDelegate(this, &ZTimeMeasurement::OnDataSourceNameChanged));
        m.SourceDeleted.RemoveDelegate(MakeDelegate(this, &ZTimeMeasurement::OnDataSourceDeleted));
        m.DefaultUnitChanged.RemoveDelegate(MakeDelegate(this, &ZTimeMeasurement::OnDefaultUnitChanged));
        m.DefaultNumberFormatterChanged.RemoveDelegate(
            MakeDelegate(this, &ZTimeMeasurement::OnDefaultNumberFormatterChanged));
        m.NamingConventionChanged.RemoveDelegate(
            MakeDelegate(this, &ZTimeMeasurement::OnNamingConventionChanged));
        m.ShowUnitsChanged.RemoveDelegate(
            MakeDelegate(this, &ZTimeMeasurement::OnMeasurementShowUnitsChanged));
    }
    // Comes last, because the removals above need the master pointer.
    ForgetMaster();
}

void ZTimeMeasurement::AboutToAddAssociation(ZDataAssociation&)
{
    // The tie to the master only fills an empty list, so it leaves before a real association is
    // added. If a real one is already present, nothing is removed.
    if (IsAssociatedOnlyWithMaster())
        RemoveAssociation(0, false);
}

void ZTimeMeasurement::AssociationRemoved(ZDataAssociation& association, bool notify)
{
    ZIndependentMeasurement* master = GetMaster();
    // Restores the tie once the last real association has gone. Removing the tie itself must not
    // bring it back, or AboutToAddAssociation could not clear the way; removals with notify set
    // are left alone as well.
    if (master == nullptr || notify || GetNumberOfAssociations() != 0 ||
        association.GetMeasurementObject() == master)
        return;
    AddAssociation(master->GetDataToken());
}

void ZTimeMeasurement::CreatedNewDataSet(ZDataSet& set, unsigned int run)
{
    // Only the master has symbols waiting from a document, so proxies skip the lookup.
    if (!IsMaster())
        return;
    auto it = mSavedSymbols.find(run);
    if (it == mSavedSymbols.end())
        return;
    // Copied before the erase, which would leave the iterator invalid. Each saved symbol is used
    // once, so a later set with the same run number does not receive it again.
    const ZDataSymbol symbol = it.value();
    mSavedSymbols.erase(it);
    set.SetDataSetSymbol(symbol);
}

void ZTimeMeasurement::RaiseDataSetAddedEvent(ZData::ZDataSetAddedEventArgs& args)
{
    // The auto set is internal bookkeeping, so listeners are not told of it; sets with other IDs
    // are announced as usual.
    if (args.GetDataSetID() == ZData::AutoSetID)
        return;
    Family::RaiseDataSetAddedEvent(args);
}

// --- Answers ---

void ZTimeMeasurement::SetNumberFormatter(ZNumberFormatter& formatter)
{
    // Taken as a copy before the change, because the event reports both the old and the new
    // formatter.
    const ZNumberFormatter old = GetNumberFormatter();
    // A proxy hands the change to its master, so the format is set in one place for the master and
    // its proxies.
    if (ZIndependentMeasurement* master = GetMaster())
        master->SetNumberFormatter(formatter);
    else
        AssignNumberFormatter(formatter);
    ZData::ZNumberFormatterChangedEventArgs args(old, formatter);
    RaiseDefaultNumberFormatterEvent(args);
}

void ZTimeMeasurement::ResetDefaults()
{
    ZIndependentMeasurement::ResetDefaults();
    SetMinimumTypicalValue(0.0);
    SetMaximumTypicalValue(10.0);
    // A proxy's names come from its master, so only a master returns to the catalogue names.
    if (IsMaster())
        SetMasterNames();
}

ZData::DataError::Enum ZTimeMeasurement::GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const
{
    // A fixed range of 0 to 10, whatever data is held, matching the typical values set by
    // ResetDefaults.
    minimum = 0.0;
    maximum = 10.0;
    return ZData::DataError::NoError;
}

void ZTimeMeasurement::ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode)
{
    // With an interval of 0.1, rows at 0, 0.1 and 0.2 followed by a pause until 5 would give the
    // next row 0.3 if the time were still computed. Buffered storage can hold the real value of 5.
    ZIndependentMeasurement::ResumeCollectingData(setID, mode);
    // After a pause the times of a run are no longer on one interval.
    if (ZDataSet* active = GetCollectingDataSet())
        active->ConvertAllIntervalStorageToBufferedStorage();
    // The auto set is converted separately, as it need not be the set being collected.
    if (ZDataSet* autoSet = GetAutoSet())
        autoSet->ConvertAllIntervalStorageToBufferedStorage();
}

// --- Document ---

void ZTimeMeasurement::Save(QDomElement& element)
{
    if (!IsMaster())
        return;
    ZIndependentMeasurement::Save(element);
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, sMyDataSetFilter);
    // Sorting by ID makes the order of the elements independent of the order in which the list was
    // filled.
    std::sort(ids.begin(), ids.end());
    QDomDocument document = element.ownerDocument();
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = GetDataSet(id);
        // The auto set is created anew by the constructor, and calibration runs are not part of
        // what is restored here, so neither gets an element.
        if (set == nullptr || id == ZData::AutoSetID ||
            set->GetDataGroup() == ZData::DataParameter::DataGroup::CalibrationRun)
            continue;
        QDomElement attributes = document.createElement(QLatin1String(DataSetAttributesElement));
        set->SaveSymbolAttributes(attributes);
        element.appendChild(attributes);
    }
}

void ZTimeMeasurement::Open(QDomElement& element)
{
    ZIndependentMeasurement::Open(element);
    // Drops symbols left from an earlier read, so they cannot reach the runs of this document.
    mSavedSymbols.clear();
    for (QDomElement child = element.firstChildElement(QLatin1String(DataSetAttributesElement));
         !child.isNull(); child = child.nextSiblingElement(QLatin1String(DataSetAttributesElement)))
    {
        // A temporary set without an owner serves only to parse the element, so reading uses the
        // set's own format and no data set is added to this column.
        ZDataSet scratch(nullptr);
        scratch.OpenSymbolAttributes(child);
        // Keyed by run number, because CreatedNewDataSet looks symbols up that way. A set saved
        // without a symbol is entered with a default one.
        mSavedSymbols.insert(scratch.GetDataGroupNumber(),
                             scratch.HasDataSetSymbol() ? *scratch.GetDataSetSymbol() : ZDataSymbol());
    }
}

// --- The master's events ---

void ZTimeMeasurement::OnDataSourceNameChanged(ZData::IDataSource&, ZData::ZNameChangedEventArgs& args)
{
    // Like the handlers below, except the one for deletion, this hands the master's arguments on
    // unchanged. Listeners of a proxy therefore need not know about the master.
    RaiseNameChangedEvent(args);
}

void ZTimeMeasurement::OnDataSourceDeleted(ZData::IDataSource&, ZData::ZDataSourceDeletedEventArgs&)
{
    // After this the proxy no longer refers to the master, so its own destructor does not touch a
    // destroyed object.
    DisconnectFromMasterTime();
}

void ZTimeMeasurement::OnDefaultUnitChanged(ZData::IDataSource&, ZData::ZUnitChangedEventArgs& args)
{
    // The arguments describe the master's change of unit; the proxy's own unit is not assigned
    // here.
    RaiseDefaultUnitChangedEvent(args);
}

void ZTimeMeasurement::OnDefaultNumberFormatterChanged(ZData::IDataSource&,
                                                       ZData::ZNumberFormatterChangedEventArgs& args)
{
    RaiseDefaultNumberFormatterEvent(args);
}

void ZTimeMeasurement::OnNamingConventionChanged(ZData::IDataSource&, ZData::ZNamingConventionEventArgs& args)
{
    RaiseNamingConventionChangedEvent(args);
}

void ZTimeMeasurement::OnMeasurementShowUnitsChanged(ZData::IDataSource&,
                                                     ZData::ZMeasurementShowUnitsArgs& args)
{
    // Raised on the proxy itself, so its listeners see the proxy's event and need no subscription
    // to the master.
    RaiseShowUnitsChangedEvent(args);
}
