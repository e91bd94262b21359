/*
 * Reports that one data source took the place of another, naming both by copied identifiers, so
 * the event stays readable even if the old source no longer exists.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZEventArgs.h"

namespace ZData
{
class ZDataSourceReplacedEventArgs : public ZEventArgs
{
public:
    ZDataSourceReplacedEventArgs(const ExperimentUID& oldID, const ExperimentUID& newID, bool flag)
        : mOldID(oldID), mNewID(newID), mFlag(flag)
    {
    }
    const ExperimentUID& GetOldDataSourceID() const { return mOldID; }
    const ExperimentUID& GetNewDataSourceID() const { return mNewID; }
    bool GetFlag() const { return mFlag; }

private:
    ExperimentUID mOldID;
    ExperimentUID mNewID;
    bool mFlag;
};
} // namespace ZData
