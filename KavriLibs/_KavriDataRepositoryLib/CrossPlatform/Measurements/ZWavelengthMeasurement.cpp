#include "ZWavelengthMeasurement.h"
#include "ZHWResourceInfo.h"

ZWavelengthMeasurement::ZWavelengthMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                               ZWavelengthMeasurement* master, ZDataBundle* bundle)
    : Family(store, id, ZData::IndependentMeasurementType::Wavelength, true, true, master, bundle)
{
    // The data-source base's setters are called directly: a proxy's own setters would rename its master.
    ZHWResourceInfo* resources = ZHWResourceInfo::Instance();
    const QString name = resources->GetLocalizedSensorMeasurementName(QStringLiteral("Wavelength"));
    ZDataSource::SetMeasurementName(name);
    ZDataSource::SetLongName(name);
    ZDataSource::SetShortName(name);
    ZDataSource::SetSymbolName(resources->GetLocalizedMeasurementSymbolName(QStringLiteral("wavelen")));

    NumberFormatter().SetFixedPrecision(3);
    SetBaseUnit(ZData::UnitType::Nanometers);
    AssignDefaultUnit(ZData::UnitType::Nanometers);
    SetDataGroup(ZData::DataParameter::DataGroup::Run);
    SetGenericMeasurementType(ZData::GenericMeasurementType::Wavelength);
    // Made afresh at every start and for every bundle; a document's wavelength column would only be
    // ignored.
    SetToBeSaved(false);
}

ZWavelengthMeasurement::~ZWavelengthMeasurement()
{
    _InitialDestructorCleanup();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
    DisconnectAllEvents();
}
