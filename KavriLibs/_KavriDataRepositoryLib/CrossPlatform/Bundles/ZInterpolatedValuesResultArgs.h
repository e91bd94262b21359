#pragma once
#include "ZDataEnums.h"
#include "ZDataError.h"
#include "ZDataValue.h"
#include "ZEventArgs.h"
#include <QVector>

namespace ZData
{
// The answer to a request for interpolated values.
class ZInterpolatedValuesResultArgs : public ZEventArgs
{
public:
    unsigned int Result = DataError::NoError;
    QVector<ZDataValue> Values;
    unsigned int Method = InterpolationMethod::NoMethod;
    ZDataValue Value;
    // 1 when the answer came from the worker thread.
    unsigned char FromWorker = 0;
    unsigned char Below = 0;
    unsigned char Above = 0;
};
} // namespace ZData
