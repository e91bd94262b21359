#pragma once
#include "ZDataSet.h"

// The transactions of a data set that is being recomputed, kept until the new set holds enough values
// to take them again.
class ZDataSetTransactionRecord
{
public:
    ZDataSetTransactionRecord() = default;
    ~ZDataSetTransactionRecord() = default;

    ZDataSetTransactionRecord(const ZDataSetTransactionRecord&) = delete;
    ZDataSetTransactionRecord& operator=(const ZDataSetTransactionRecord&) = delete;

    // Computed once, then kept.
    unsigned int GetRequiredDataSizeToProcess();
    void DetermineRequiredDataCountToProcess();

    bool IsEmpty() const { return mRecords.isEmpty(); }
    const ZDataSet::TransactionList& GetRecords() const { return mRecords; }

private:
    friend class ZDataSet;

    unsigned int mRequiredCount = 0;
    ZDataSet::TransactionList mRecords;
};
