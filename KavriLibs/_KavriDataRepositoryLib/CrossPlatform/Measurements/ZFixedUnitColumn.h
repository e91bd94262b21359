#pragma once
#include "IDataSource.h"
#include "ZDataSource.h"
#include <QString>
#include <type_traits>

// Layer over a family for the built-in columns whose generic type and units the system sets: every unit
// setter refuses, and the name carries no data-source qualifier.
template <class TFamily> class ZFixedUnitColumn : public TFamily
{
    static_assert(std::is_base_of<ZDataSource, TFamily>::value &&
                      std::is_base_of<ZData::IDataSource, TFamily>::value,
                  "TFamily must join a ZDataSource with an IDataSource");

public:
    using TFamily::TFamily;

    QString GetDataSourceNameQualifier() const override { return QString(); }
    bool GetShowDataSourceNameQualifier() const override { return false; }
    void SetShowDataSourceNameQualifier(bool) override {}
    bool CanSetCustomUnit() const override { return false; }
    bool CanSetGenericTypeAndBaseUnit() const override { return false; }
    bool CanSetGenericTypeAndCustomUnit() const override { return false; }
    bool SetCustomUnit(const QString&, bool) override { return false; }
    bool SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum, ZData::UnitType::Enum, bool,
                                   bool) override
    {
        return false;
    }
    bool SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum, const QString&, bool) override
    {
        return false;
    }
};
