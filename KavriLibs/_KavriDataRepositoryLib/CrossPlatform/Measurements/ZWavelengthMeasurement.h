#pragma once
#include "ExperimentUID.h"
#include "ZDataConstants.h"
#include "ZFixedUnitColumn.h"
#include "ZIndependentMeasurement.h"
#include "ZIndependentMeasurementFamily.h"
#include <QString>

class QDomElement;
class ZDataBundle;

// The "Wavelength" column against which spectra are plotted. It follows its associated columns like
// the time column does; the repository keeps one information-only master, and each bundle that asks
// for a wavelength column gets a hidden proxy showing the master's names and units.
class ZWavelengthMeasurement : public ZFixedUnitColumn<ZIndependentMeasurementFamily>
{
    typedef ZFixedUnitColumn<ZIndependentMeasurementFamily> Family;

public:
    // Master and bundle are null for the repository's master.
    ZWavelengthMeasurement(ZData::IDataStore* store, const ExperimentUID& id, ZWavelengthMeasurement* master,
                           ZDataBundle* bundle);
    ~ZWavelengthMeasurement() override;

    // --- ZData::IDataSource ---
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::Wavelength;
    }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override
    {
        return ZData::DataParameter::DataGroup::Run;
    }
    bool IsUserDefined() const override { return false; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    // A proxy sets its master's formatter.
    void SetNumberFormatter(ZNumberFormatter& formatter) override
    {
        ZIndependentMeasurement::SetNumberFormatter(formatter);
    }
    // The column is rebuilt from the bundles' associations, so documents hold nothing of it.
    void Save(QDomElement&) override {}
    void Open(QDomElement&) override {}

    // --- ZData::IDataMeasurement ---
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return ZData::IndependentVariableType::Wavelength;
    }
    double GetIndependentVariableDefaultAccuracy() override { return 0.0; }
};
