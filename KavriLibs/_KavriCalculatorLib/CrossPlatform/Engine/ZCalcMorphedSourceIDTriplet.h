#pragma once
#include "ExperimentUID.h"

// The data sources one calculation has had, one per result kind; null where it had none of that kind.
struct ZCalcMorphedSourceIDTriplet
{
    ExperimentUID singleValueID;
    ExperimentUID dataColumnID;
    ExperimentUID modelRangeID;
};
