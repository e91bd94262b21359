/*
 * Tells by its type tag whether a source is a sensor measurement; source must not be null.
 */
#pragma once

#include "ZDataSource.h"

inline bool IsSensorMeasurement(const ZDataSource* source)
{
    return ZData::DataSourceType::IsSensorMeasurement(source->GetDataSourceType());
}
