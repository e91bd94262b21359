#pragma once
#include "ExperimentUID.h"
#include "ZDataIdentifiers.h"
#include "ZUnitType.h"

// One data column an expression reads. Two records are the same dependency when source, unit and data
// set agree; the input index and the independent flag do not take part.
class ZExpressionDataDependencyInfo
{
public:
    ZExpressionDataDependencyInfo() = default;
    ZExpressionDataDependencyInfo(const ExperimentUID& source, ZData::UnitType::Enum unit,
                                  const ExperimentUID& set, int input, int independent)
        : DataSourceID(source), Unit(unit), DataSetID(set), InputIndex(input), IsIndependent(independent)
    {
    }

    bool operator==(const ZExpressionDataDependencyInfo& other) const
    {
        return DataSourceID == other.DataSourceID && Unit == other.Unit && DataSetID == other.DataSetID;
    }
    bool operator!=(const ZExpressionDataDependencyInfo& other) const { return !(*this == other); }

    ExperimentUID DataSourceID;
    // The unit the expression asks the column in; None without a qualifier.
    ZData::UnitType::Enum Unit = ZData::UnitType::None;
    // NullSetID: the data set of the run being computed.
    ExperimentUID DataSetID = ZData::NullSetID;
    // The bundle input that delivers the column; -1 until the calculated data sets it.
    int InputIndex = -1;
    // 1 for the independent column the calculated data added.
    int IsIndependent = 0;
};
