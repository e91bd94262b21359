/*
 * Carries a data source together with the generic type and base unit it had before a change. Only
 * the old values travel with the event, so a listener that needs the new ones has to get them from
 * the source.
 */
#pragma once
#include "ZDataEnums.h"
#include "ZEventArgs.h"
#include "ZUnitType.h"

namespace ZData
{
class IDataSource;
// What the source had before its generic type and base unit were set.
class ZDataSourceGenericTypeUnitChangedArgs : public ZEventArgs
{
public:
    ZDataSourceGenericTypeUnitChangedArgs(ZData::IDataSource* dataSource,
                                          ZData::GenericMeasurementType::Enum oldGenericType,
                                          ZData::UnitType::Enum oldBaseUnit)
        : mDataSource(dataSource), mOldGenericType(oldGenericType), mOldBaseUnit(oldBaseUnit)
    {
    }
    ZData::IDataSource* GetDataSource() const { return mDataSource; }
    ZData::GenericMeasurementType::Enum GetOldGenericType() const { return mOldGenericType; }
    ZData::UnitType::Enum GetOldBaseUnit() const { return mOldBaseUnit; }
    void SetDataSource(ZData::IDataSource* value) { mDataSource = value; }
    void SetOldGenericType(ZData::GenericMeasurementType::Enum value) { mOldGenericType = value; }
    void SetOldBaseUnit(ZData::UnitType::Enum value) { mOldBaseUnit = value; }

private:
    // Not owned and not deleted here, so the source must outlive any use of the event, whereas the
    // two old values are copies.
    ZData::IDataSource* mDataSource;
    ZData::GenericMeasurementType::Enum mOldGenericType;
    ZData::UnitType::Enum mOldBaseUnit;
};
} // namespace ZData
