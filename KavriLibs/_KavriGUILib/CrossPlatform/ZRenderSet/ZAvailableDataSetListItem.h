#pragma once
#include "ExperimentUID.h"
#include "ZDataIdentifiers.h"

#include <QString>

// One data set offered to the user for showing or locking. Copied by value.
class ZAvailableDataSetListItem
{
public:
    // The kinds the plot area words its undo texts by; any other kind is a data stream.
    static const unsigned int RunOfData = 1;
    static const unsigned int UserEnteredDataSet = 4095;

    ZAvailableDataSetListItem() = default;
    ZAvailableDataSetListItem(unsigned int kind, const ExperimentUID& dataSetID, const QString& name)
        : mKind(kind), mDataSetID(dataSetID), mDataSetName(name)
    {
    }
    virtual ~ZAvailableDataSetListItem() = default;
    ZAvailableDataSetListItem(const ZAvailableDataSetListItem&) = default;
    ZAvailableDataSetListItem& operator=(const ZAvailableDataSetListItem&) = default;

    unsigned int GetKind() const { return mKind; }
    const ExperimentUID& GetDataSetID() const { return mDataSetID; }
    QString GetDataSetName() const { return mDataSetName; }

private:
    unsigned int mKind = UserEnteredDataSet;
    ExperimentUID mDataSetID = ZData::InvalidSetID;
    QString mDataSetName;
};
