/*
 * Checks the record of one transaction: the data source exchanges it holds, the symbols it
 * invalidated and the sources still pending. Entries are appended with the add calls, which return
 * their index, and are looked up again by index, identifier or symbol. The behavior set on the
 * record decides in which direction an exchange is read. A lookup that finds nothing gives the
 * null identifier or false.
 */
#include "ZCalcTransactionInfo.h"
#include "ZDataIdentifiers.h"
#include "symbol.h"
#include <gtest/gtest.h>

using namespace ZCalcParserLib;

namespace
{
// Fixed identifiers that differ in the last digit, none of them null, so a null answer cannot be
// mistaken for a stored one.
const ExperimentUID kTransactionA(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
const ExperimentUID kTransactionB(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));
const ExperimentUID kTransactionC(QStringLiteral("{00000000-0000-0000-0000-00000000000c}"));
const ExperimentUID kTransactionD(QStringLiteral("{00000000-0000-0000-0000-00000000000d}"));
} // namespace

TEST(ZCalcTransactionInfo, NewRecordIsEmptyAndLooksUpNothing)
{
    const ZCalcTransactionInfo record(EditBehavior);
    EXPECT_EQ(record.GetBehavior(), EditBehavior);
    EXPECT_EQ(record.GetNameChangeBehavior(), DefaultNameChangeBehavior);
    EXPECT_EQ(record.GetScope(), NoScope);
    EXPECT_EQ(record.GetScopeExpressionIndex(), -1);
    EXPECT_FALSE(record.GetRecylingDeletedSymbol() || record.GetUsesPreviouslyMorphedID() ||
                 record.GetRenameIsPending() || record.GetDependentExpressionChanged());
    EXPECT_EQ(record.NumSourcesChanged() + record.NumInvalidatedSources() + record.NumPendingDataSources(),
              0);
    // Both 0 and -1 are out of range in an empty record, and the answer is the null identifier.
    EXPECT_EQ(record.GetOldDataSourceID(0), ZData::NullDataSourceID);
    EXPECT_EQ(record.GetNewDataSourceID(-1), ZData::NullDataSourceID);
    EXPECT_EQ(record.GetCorrespondingDataSourceID(kTransactionA), ZData::NullDataSourceID);
    symbol sym;
    EXPECT_EQ(record.GetInvalidatedDataSourceID(&sym), ZData::NullDataSourceID);
    EXPECT_FALSE(record.OwnsPendingDataSourceID(kTransactionA));
}

TEST(ZCalcTransactionInfo, ExchangesAnswerForwardAndAReversalBackward)
{
    ZCalcTransactionInfo record(EditBehavior);
    EXPECT_EQ(record.AddSourceChange(kTransactionA, kTransactionB), 0);
    EXPECT_EQ(record.AddSourceChange(kTransactionC, kTransactionD), 1);
    // The record now holds A to B, C to D and A to C. A appears twice as an old source and C on
    // both sides, which is what tells the lookups below apart.
    EXPECT_EQ(record.AddSourceChange(kTransactionA, kTransactionC), 2);
    EXPECT_EQ(record.GetOldDataSourceID(1), kTransactionC);
    EXPECT_EQ(record.GetNewDataSourceID(1), kTransactionD);
    EXPECT_EQ(record.GetNewDataSourceID(3), ZData::NullDataSourceID);

    // The first exchange holding the identifier answers.
    EXPECT_EQ(record.GetCorrespondingDataSourceID(kTransactionA), kTransactionB);
    // Read forward, only the old side is searched, and D appears only as a new source.
    EXPECT_EQ(record.GetCorrespondingDataSourceID(kTransactionD), ZData::NullDataSourceID);
    EXPECT_FALSE(record.IsAReversalTransaction());

    // Changes the direction of the lookup and leaves the stored exchanges as they are.
    record.SetBehavior(ReversalBehavior);
    EXPECT_TRUE(record.IsAReversalTransaction());
    // Now the new side is searched. A was never a new source and finds nothing, D leads back to C,
    // and C leads back to A through the third exchange.
    EXPECT_EQ(record.GetCorrespondingDataSourceID(kTransactionA), ZData::NullDataSourceID);
    EXPECT_EQ(record.GetCorrespondingDataSourceID(kTransactionD), kTransactionC);
    EXPECT_EQ(record.GetCorrespondingDataSourceID(kTransactionC), kTransactionA);
}

TEST(ZCalcTransactionInfo, InvalidatedSymbolsAreFoundByIdentityAndPendingSourcesByValue)
{
    ZCalcTransactionInfo record(PermanentRemovalBehavior);
    // Two default symbols have the same content, so only their addresses can tell them apart.
    symbol first;
    symbol second;
    EXPECT_EQ(record.AddInvalidatedSymbol(&first, kTransactionA), 0);
    EXPECT_EQ(record.AddInvalidatedSymbol(&second, kTransactionB), 1);
    // Adding the same symbol again appends a third entry and does not overwrite the first, so the
    // lookup still answers A.
    EXPECT_EQ(record.AddInvalidatedSymbol(&first, kTransactionC), 2);
    EXPECT_EQ(record.GetInvalidatedDataSourceID(&first), kTransactionA);
    EXPECT_EQ(record.GetInvalidatedDataSourceID(&second), kTransactionB);
    // Pending sources are numbered on their own, so the first one gets 0 although three symbols
    // are already recorded.
    EXPECT_EQ(record.AddPendingDataSourceID(kTransactionD), 0);
    EXPECT_TRUE(record.OwnsPendingDataSourceID(kTransactionD));
    EXPECT_FALSE(record.OwnsPendingDataSourceID(kTransactionA));
}
