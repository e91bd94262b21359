#pragma once
#include "ExperimentUID.h"
#include "ZDataParameter.h"
#include "ZEventArgs.h"

// A data set to compute or recover, held back while a calculated measurement's event firing is
// suspended.
class ZPendingCreateAndComputeDataSetAction : public ZEventArgs
{
public:
    ZPendingCreateAndComputeDataSetAction(const ExperimentUID& id,
                                          ZData::DataParameter::DataGroup::Enum dataGroup,
                                          unsigned int groupNumber, bool comparedFlag, bool revalidateFlag,
                                          bool remoteFlag)
        : setID(id), group(dataGroup), number(groupNumber), compared(comparedFlag),
          revalidate(revalidateFlag), remote(remoteFlag)
    {
    }

    ExperimentUID setID;
    ZData::DataParameter::DataGroup::Enum group;
    unsigned int number;
    // Takes part in telling two held-back actions apart.
    bool compared;
    // Revalidate the expression instead of recovering the set.
    bool revalidate;
    // The set is collected remotely.
    bool remote;
};
