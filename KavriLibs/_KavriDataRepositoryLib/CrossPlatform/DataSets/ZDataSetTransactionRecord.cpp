#include "ZDataSetTransactionRecord.h"

#include <QtGlobal>

unsigned int ZDataSetTransactionRecord::GetRequiredDataSizeToProcess()
{
    if (mRequiredCount == 0)
        DetermineRequiredDataCountToProcess();
    return mRequiredCount;
}

void ZDataSetTransactionRecord::DetermineRequiredDataCountToProcess()
{
    // 64 bits: indexes and counts read from a document may add up past 32.
    quint64 required = 0;
    quint64 deleted = 0;
    for (const auto& record : mRecords)
    {
        if (record->type == ZDataSet::ModifiedDataTransactionRecord::Deletion && record->deletion)
        {
            deleted += record->deletion->restoreCount;
            required = qMax(required, record->deletion->restoreIndex + deleted);
        }
        else if (record->type == ZDataSet::ModifiedDataTransactionRecord::Exclusion)
        {
            // The comparison leaves the deleted count out; the new requirement takes it in.
            for (const IncludeExcludeRecoveryRec& change : record->exclusion)
                if (change.last > required)
                    required = change.last + deleted;
        }
    }
    mRequiredCount = unsigned(qMin<quint64>(required + 1, 0xFFFFFFFFu));
}
