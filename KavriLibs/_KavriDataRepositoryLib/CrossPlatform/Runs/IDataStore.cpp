/*
 * Sizes a run's sample count: the period matters only when sampling is not manual.
 */
#include "IDataStore.h"

unsigned int ZData::IDataStore::EstimateCountOfSamples(double period, bool hardwareTrigger) const
{
    if (GetRecordingMode() == RecordingMode::Manual)
        return 10;
    return ZDataSourceRepositoryServices::EstimateCountOfSamples(period, hardwareTrigger);
}
