#pragma once
#include "ZDataEnums.h"
#include "ZDataError.h"
#include "ZDataValue.h"
#include "ZEventArgs.h"
#include <QVector>

// The interpolation worker's answer, handed back to the controller's thread.
class InterpolationThreadCompletionArgs : public ZEventArgs
{
public:
    unsigned int Result = ZData::DataError::NoError;
    QVector<ZDataValue> Values;
    ZDataValue Value;
    unsigned int Method = ZData::InterpolationMethod::NoMethod;
    // Some usable point of the search input lies below / above the requested value.
    unsigned char Below = 0;
    unsigned char Above = 0;
};
