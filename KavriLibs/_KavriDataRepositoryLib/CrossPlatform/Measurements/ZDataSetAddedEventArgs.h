/*
 * Carries the details of a newly added data set from the measurement to the listeners of its
 * DataSetAdded event. Identifier, group and number are held beside the info pointer, so a listener
 * can read them even when that pointer is null.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZDataParameter.h"
#include "ZEventArgs.h"

namespace ZData
{
class IDataInfo;
// The set may be null.
class ZDataSetAddedEventArgs : public ZEventArgs
{
public:
    ZDataSetAddedEventArgs(const ExperimentUID& dataSetID, ZData::DataParameter::DataGroup::Enum dataGroup,
                           unsigned int dataGroupNumber, ZData::IDataInfo* dataInfo)
        : mDataSetID(dataSetID), mDataGroup(dataGroup), mDataGroupNumber(dataGroupNumber), mDataInfo(dataInfo)
    {
    }
    const ExperimentUID& GetDataSetID() const { return mDataSetID; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const { return mDataGroup; }
    unsigned int GetDataGroupNumber() const { return mDataGroupNumber; }
    ZData::IDataInfo* GetDataInfo() const { return mDataInfo; }
    void SetDataSetID(const ExperimentUID& value) { mDataSetID = value; }
    void SetDataGroup(ZData::DataParameter::DataGroup::Enum value) { mDataGroup = value; }
    void SetDataGroupNumber(unsigned int value) { mDataGroupNumber = value; }
    void SetDataInfo(ZData::IDataInfo* value) { mDataInfo = value; }

private:
    ExperimentUID mDataSetID;
    ZData::DataParameter::DataGroup::Enum mDataGroup;
    unsigned int mDataGroupNumber;
    // Not owned: nothing here deletes it, so arguments kept for later delivery depend on the set
    // staying alive elsewhere.
    ZData::IDataInfo* mDataInfo;
};
} // namespace ZData
