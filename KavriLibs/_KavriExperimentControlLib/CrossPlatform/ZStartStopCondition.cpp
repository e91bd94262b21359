#include "ZStartStopCondition.h"
#include "ZDataIdentifiers.h"

ZStartStopCondition::ZStartStopCondition() : ZCondition(ZData::NullDataSourceID)
{
    mOneShot = true;
}

ExperimentControls::Error::Enum ZStartStopCondition::SetOneShot(bool)
{
    return ExperimentControls::Error::NotSupported;
}

void ZStartStopCondition::StopTesting()
{
    if (!GetActive())
        return;
    SetActive(false);
}
