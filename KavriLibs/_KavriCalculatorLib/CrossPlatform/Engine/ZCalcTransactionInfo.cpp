/*
 * Keeps what one change did to data-source identifiers in parallel lists, where one index ties an
 * old identifier to its new one, or a symbol to its identifier. The Add methods append without
 * checking for duplicates and return the new entry's index; lookups by value take the first match.
 */
#include "ZCalcTransactionInfo.h"
#include "ZDataIdentifiers.h"

using namespace ZCalcParserLib;

ZCalcTransactionInfo::ZCalcTransactionInfo(PreferredSourceBehavior behavior) : mBehavior(behavior) {}

int ZCalcTransactionInfo::AddSourceChange(const ExperimentUID& oldID, const ExperimentUID& newID)
{
    mOldIDs.append(oldID);
    mNewIDs.append(newID);
    return mOldIDs.size() - 1;
}

int ZCalcTransactionInfo::AddInvalidatedSymbol(symbol* sym, const ExperimentUID& id)
{
    mInvalidatedSymbols.append(sym);
    mInvalidatedIDs.append(id);
    return mInvalidatedSymbols.size() - 1;
}

int ZCalcTransactionInfo::AddPendingDataSourceID(const ExperimentUID& id)
{
    mPendingIDs.append(id);
    return mPendingIDs.size() - 1;
}

bool ZCalcTransactionInfo::IsAReversalTransaction() const
{
    return mBehavior == ReversalBehavior;
}

ExperimentUID ZCalcTransactionInfo::GetOldDataSourceID(int index) const
{
    return index >= 0 && index < NumSourcesChanged() ? mOldIDs.at(index) : ZData::NullDataSourceID;
}

ExperimentUID ZCalcTransactionInfo::GetNewDataSourceID(int index) const
{
    return index >= 0 && index < NumSourcesChanged() ? mNewIDs.at(index) : ZData::NullDataSourceID;
}

// The behavior picks the direction. With the pair A to B recorded, a normal transaction asked for
// A answers B, and a reversal asked for B answers A. Asking a reversal for A finds nothing unless
// A is also a new identifier.
ExperimentUID ZCalcTransactionInfo::GetCorrespondingDataSourceID(const ExperimentUID& id) const
{
    const bool reversal = IsAReversalTransaction();
    const QList<ExperimentUID>& searched = reversal ? mNewIDs : mOldIDs;
    const QList<ExperimentUID>& answered = reversal ? mOldIDs : mNewIDs;
    const int index = searched.indexOf(id);
    return index >= 0 && index < NumSourcesChanged() ? answered.at(index) : ZData::NullDataSourceID;
}

ExperimentUID ZCalcTransactionInfo::GetInvalidatedDataSourceID(symbol* sym) const
{
    // A symbol added twice answers with the identifier recorded first.
    const int index = mInvalidatedSymbols.indexOf(sym);
    return index >= 0 && index < NumInvalidatedSources() ? mInvalidatedIDs.at(index)
                                                         : ZData::NullDataSourceID;
}

bool ZCalcTransactionInfo::OwnsPendingDataSourceID(const ExperimentUID& id) const
{
    return mPendingIDs.contains(id);
}
