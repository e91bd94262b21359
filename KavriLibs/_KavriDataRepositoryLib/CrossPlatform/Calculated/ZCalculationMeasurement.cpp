#include "ZCalculationMeasurement.h"

namespace
{
QString sModelDataSetDefaultName;
QString sSetDataSetDefaultName;
} // namespace

ZCalculationMeasurement::ZCalculationMeasurement(const ExperimentUID& id) : Family(id)
{
    SetDataGroup(ZData::DataParameter::DataGroup::Run);
}

ZCalculationMeasurement::~ZCalculationMeasurement()
{
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZCalculationMeasurement::SetModelDataSetDefaultName(const QString& name)
{
    sModelDataSetDefaultName = name;
}

QString ZCalculationMeasurement::GetModelDataSetDefaultName()
{
    return sModelDataSetDefaultName;
}

void ZCalculationMeasurement::SetSetDataSetDefaultName(const QString& name)
{
    sSetDataSetDefaultName = name;
}

QString ZCalculationMeasurement::GetSetDataSetDefaultName()
{
    return sSetDataSetDefaultName;
}

bool ZCalculationMeasurement::CalculationBasedOnUED(bool, bool, bool& runTracked) const
{
    runTracked = false;
    return false;
}

ZData::IDataBundlenD* ZCalculationMeasurement::GetDataBundle(const ExperimentUID&) const
{
    return nullptr;
}
