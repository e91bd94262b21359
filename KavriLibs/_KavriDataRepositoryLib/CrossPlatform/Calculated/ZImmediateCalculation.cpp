#include "ZImmediateCalculation.h"

ZImmediateCalculation::ZImmediateCalculation(const ExperimentUID& id) : Family(id) {}

ZImmediateCalculation::~ZImmediateCalculation()
{
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}
