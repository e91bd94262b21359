/*
 * Tears the measurement down, sets first and then the deletion event, and decides whether it may
 * have prediction sets.
 */
#include "ZConfigurableMeasurement.h"

ZConfigurableMeasurement::~ZConfigurableMeasurement()
{
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZConfigurableMeasurement::CreatePredictionDataSet(ExperimentUID& setID, const QString& nameFormat,
                                                       unsigned int number,
                                                       ZData::IndependentVariableType::Enum type)
{
    // A measurement limited to one set is not live, so it gets no prediction set and setID stays
    // unchanged.
    if (IsLiveDataSource())
        ZDataMeasurement::CreatePredictionDataSet(setID, nameFormat, number, type);
}
