/*
 * Declares const reads of a column by index, by range and by independent value that go past the
 * replay limit, each answering an unsigned int status or size.
 */
#pragma once
#include "ZDataValue.h"
#include <QVector>

namespace ZData
{
// The reads of IDataRead without the replay limit.
class IFullReplayDataReadAccess
{
public:
    virtual unsigned int GetDataSizeFullAccess() const = 0;
    virtual unsigned int GetDataAtIndexFullAccess(unsigned int index, ZDataValue& value) const = 0;
    // count is a reference, so it needs a variable, and its value should be read again after the
    // call.
    virtual unsigned int GetDataRangeAtIndexFullAccess(unsigned int first, unsigned int& count,
                                                       QVector<ZDataValue>& values) const = 0;
    virtual unsigned int GetDataByIndependentVarFullAccess(const ZDataValue& x, unsigned int& index,
                                                           ZDataValue& value) const = 0;
    virtual unsigned int GetIndependentValueAtIndexFullAccess(unsigned int index,
                                                              ZDataValue& value) const = 0;
    virtual unsigned int GetIndependentDataRangeAtIndexFullAccess(unsigned int first, unsigned int& count,
                                                                  QVector<ZDataValue>& values) const = 0;

protected:
    // Protected, so nobody can delete the column through this interface.
    ~IFullReplayDataReadAccess() = default;
};
} // namespace ZData
