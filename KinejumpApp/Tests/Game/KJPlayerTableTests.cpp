/*
 * Checks a list of named players, each tied to an id, with one of them current. Adding a player or
 * restoring a list decides who is current, and a default player with a null id steps in when there
 * is nobody. The refusals, renames and repeated names all test that the link between a name and
 * its id holds.
 */
#include "KJPlayerTable.h"

#include <gtest/gtest.h>

TEST(PlayerTableTest, AddingMakesThePlayerCurrentWithAFreshId)
{
    KJPlayerTable players(QStringLiteral("Unknown"));
    EXPECT_TRUE(players.CurrentIsUnknown());
    ASSERT_TRUE(players.AddUser("Ann"));
    ASSERT_TRUE(players.AddUser("Bob"));
    EXPECT_EQ(players.CurrentName(), "Bob");
    EXPECT_FALSE(players.CurrentId().IsNull());
    EXPECT_NE(players.IdOf("Ann"), players.IdOf("Bob"));
    EXPECT_EQ(players.Names(), (QStringList{"Ann", "Bob"}));
}

TEST(PlayerTableTest, TheDefaultNameAndAKnownNameAreRefused)
{
    KJPlayerTable players(QStringLiteral("Unknown"));
    ASSERT_TRUE(players.AddUser("Ann"));
    const ExperimentUID ann = players.IdOf("Ann");
    // Bob becomes current, so a refused "Ann" that still switched players would show up in
    // CurrentName below.
    ASSERT_TRUE(players.AddUser("Bob"));
    EXPECT_FALSE(players.AddUser("Unknown"));
    EXPECT_FALSE(players.AddUser("Ann"));
    EXPECT_EQ(players.IdOf("Ann"), ann);
    EXPECT_EQ(players.CurrentName(), "Bob");
    EXPECT_FALSE(players.RenameCurrentUser("Ann"));
    EXPECT_FALSE(players.RenameCurrentUser("Unknown"));
    EXPECT_EQ(players.Names(), (QStringList{"Ann", "Bob"}));
}

TEST(PlayerTableTest, RenamingKeepsTheIdAndTheDefaultPlayerCannotBeRenamed)
{
    KJPlayerTable players(QStringLiteral("Unknown"));
    // Nobody has been added, so the default player is current; the refused rename must not create
    // an entry for "Zed" either.
    EXPECT_FALSE(players.RenameCurrentUser("Zed"));
    EXPECT_TRUE(players.IsEmpty());
    ASSERT_TRUE(players.AddUser("Ann"));
    const ExperimentUID id = players.CurrentId();
    ASSERT_TRUE(players.RenameCurrentUser("Anna"));
    EXPECT_EQ(players.CurrentName(), "Anna");
    EXPECT_EQ(players.CurrentId(), id);
    EXPECT_FALSE(players.Contains("Ann"));
}

TEST(PlayerTableTest, RestoringTakesTheLastIdOfARepeatedNameAndFallsBackToTheDefaultPlayer)
{
    KJPlayerTable players(QStringLiteral("Unknown"));
    const ExperimentUID first("{00000000-0000-0000-0000-000000000001}");
    const ExperimentUID second("{00000000-0000-0000-0000-000000000002}");
    // Three rows leave one player: the second "Ann" overrides the first one's id, and the row with
    // the default player's name is dropped.
    players.Restore({{"Ann", first}, {"Ann", second}, {"Unknown", first}}, "Ann");
    EXPECT_EQ(players.Names(), QStringList{"Ann"});
    EXPECT_EQ(players.CurrentId(), second);
    players.Restore({{"Ann", first}}, "Zed");
    EXPECT_TRUE(players.CurrentIsUnknown());
    EXPECT_TRUE(players.CurrentId().IsNull());
    players.Clear();
    EXPECT_TRUE(players.IsEmpty());
    EXPECT_TRUE(players.CurrentIsUnknown());
}
