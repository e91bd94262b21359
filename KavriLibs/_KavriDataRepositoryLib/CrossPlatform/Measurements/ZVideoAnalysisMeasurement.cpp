#include "ZVideoAnalysisMeasurement.h"
#include "ZDataIdentifiers.h"

ZVideoAnalysisMeasurement::ZVideoAnalysisMeasurement() : Family(ZData::NullDataSourceID) {}

ZVideoAnalysisMeasurement::ZVideoAnalysisMeasurement(const ExperimentUID& id,
                                                     ZData::GenericMeasurementType::Enum genericType,
                                                     ZData::IndependentVariableType::Enum independentType)
    : Family(id), mIndependentType(independentType)
{
    SetGenericMeasurementType(genericType);
    SetDataGroup(ZData::DataParameter::DataGroup::Run);
}

ZVideoAnalysisMeasurement::~ZVideoAnalysisMeasurement()
{
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZVideoAnalysisMeasurement::SetDataSourceNameQualifier(const QString& objectName)
{
    if (objectName == mObjectName)
        return;
    mObjectName = objectName;
    RaiseQualifierNameChangedEvent();
}
