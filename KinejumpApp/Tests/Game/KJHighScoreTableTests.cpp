/*
 * Checks a stored best-score list from two sides: through the table's own Enter, Read, Reset and
 * RenamePlayer, and through the raw settings beneath it. The fixture's helpers flatten what Read
 * returns into plain lists, seed the settings with arrays that Enter did not produce, and count
 * the rows left in storage. Because both sides are compared, the stored layout is pinned along
 * with the ranking. The expected row counts are exact, so each test needs to begin with no stored
 * scores.
 */
#include "GameRulesFixture.h"
#include "KJHighScoreTable.h"

#include <QUuid>
#include <cmath>
#include <limits>

namespace
{
const ExperimentUID kMeasurement("{57c05ca9-802b-4d39-9323-8b9946387ac0}");
const ExperimentUID kTarget("{7a000000-0000-0000-0000-000000000005}");
const ExperimentUID kOtherTarget("{7a000000-0000-0000-0000-000000000006}");
const ExperimentUID kOtherMeasurement("{57c05ca9-802b-4d39-9323-8b9946387ac1}");

class HighScoreTableTest : public KJTest::GameRulesFixture
{
protected:
    static QList<double> Scores(const KJHighScoreTable& table)
    {
        QList<double> out;
        for (const auto& entry : table.Read())
            out << entry.score;
        return out;
    }
    static QStringList Names(const KJHighScoreTable& table)
    {
        QStringList out;
        for (const auto& entry : table.Read())
            out << entry.name;
        return out;
    }
    // Writes a stored table as another program version might have left it.
    static void Store(const QList<double>& scores)
    {
        ZSettings settings;
        // The slash nests the target's group inside the measurement's, which gives the same place
        // as the two separate beginGroup calls in the first test.
        settings.beginGroup(kMeasurement.ToString() + "/" + kTarget.ToString());
        settings.beginWriteArray("Scores");
        for (int i = 0; i < scores.size(); ++i)
        {
            settings.setArrayIndex(i);
            settings.setValue("Score", scores[i]);
            settings.setValue("Name", QStringLiteral("P%1").arg(i));
            // Each row gets a fresh id, so no seeded row belongs to ann or bob.
            settings.setValue("ID", QUuid::createUuid().toString());
        }
        settings.endArray();
    }
    static int StoredSize()
    {
        ZSettings settings;
        settings.beginGroup(kMeasurement.ToString() + "/" + kTarget.ToString());
        return settings.beginReadArray("Scores");
    }

    const ExperimentUID ann{QUuid::createUuid()};
    const ExperimentUID bob{QUuid::createUuid()};
};
} // namespace

TEST_F(HighScoreTableTest, AScoreIsStoredUnderMeasurementThenTargetWithNameAndId)
{
    KJHighScoreTable table(kMeasurement, kTarget);
    ASSERT_TRUE(table.Enter(75.0, "Ann", ann));

    ZSettings settings;
    settings.beginGroup(kMeasurement.ToString());
    settings.beginGroup(kTarget.ToString());
    ASSERT_EQ(settings.beginReadArray("Scores"), 1);
    settings.setArrayIndex(0);
    EXPECT_EQ(settings.value("Score").toDouble(), 75.0);
    EXPECT_EQ(settings.value("Name").toString(), "Ann");
    // Compared as an ExperimentUID, so the test does not fix the text form in which the id is
    // stored.
    EXPECT_EQ(ExperimentUID(settings.value("ID").toString()), ann);
}

TEST_F(HighScoreTableTest, ScoresStayBestFirstAndAnEqualScoreRanksBelowTheOlderOne)
{
    KJHighScoreTable table(kMeasurement, kTarget);
    table.Enter(75.0, "Ann", ann);
    table.Enter(90.0, "Ann", ann);
    table.Enter(75.0, "Bob", bob);
    EXPECT_EQ(Scores(table), (QList<double>{90.0, 75.0, 75.0}));
    // The two 75s look alike in the score list; only the names show that Bob's later one went
    // below Ann's. Ann also holds two rows, so a player is not limited to one.
    EXPECT_EQ(Names(table), (QStringList{"Ann", "Ann", "Bob"}));
}

TEST_F(HighScoreTableTest, AFullTableKeepsTenAndRefusesAScoreEqualToTheTenth)
{
    KJHighScoreTable table(kMeasurement, kTarget);
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(table.Enter(i * 10.0, "Ann", ann));
    // A tie ranks below the older score, so this 10 would come eleventh and is refused. The 15
    // that follows beats the tenth and pushes the old 10 out.
    EXPECT_FALSE(table.Enter(10.0, "Bob", bob));
    EXPECT_TRUE(table.Enter(15.0, "Bob", bob));
    const QList<double> scores = Scores(table);
    ASSERT_EQ(scores.size(), 10);
    EXPECT_EQ(scores.first(), 100.0);
    EXPECT_EQ(scores.last(), 15.0);
    EXPECT_EQ(StoredSize(), 10);
}

TEST_F(HighScoreTableTest, NoScoreTheDefaultPlayerAndNonNumbersNeverEnter)
{
    KJHighScoreTable table(kMeasurement, kTarget);
    // The table is empty here, so these refusals cannot come from a lack of room. NaN compares
    // false with every number and would have no place in a sorted list.
    EXPECT_FALSE(table.Enter(std::numeric_limits<double>::quiet_NaN(), "Ann", ann));
    EXPECT_FALSE(table.Enter(std::numeric_limits<double>::infinity(), "Ann", ann));
    // 80 is an ordinary score, so the refusal rests on the player: the name "Unknown" with a
    // default-constructed id.
    EXPECT_FALSE(table.Enter(80.0, "Unknown", ExperimentUID()));
    EXPECT_TRUE(table.Read().isEmpty());
    EXPECT_EQ(StoredSize(), 0);
}

TEST_F(HighScoreTableTest, AStoredTableOfMoreThanTenKeepsTheBestOfItsFirstTen)
{
    // Twelve stored: the first ten are read, the best ten of them and the new score are kept.
    Store({5, 60, 70, 80, 90, 10, 20, 30, 40, 50, 99, 98});
    KJHighScoreTable table(kMeasurement, kTarget);
    // The stored 99 and 98 sit in rows eleven and twelve and are lost, although they would have
    // led the list. The ten rows read plus 55 make eleven candidates, and the lowest, 5, drops
    // out.
    ASSERT_TRUE(table.Enter(55.0, "Ann", ann));
    EXPECT_EQ(Scores(table), (QList<double>{90, 80, 70, 60, 55, 50, 40, 30, 20, 10}));
    // Entering a score also rewrites the array, shrinking it from twelve rows to ten.
    EXPECT_EQ(StoredSize(), 10);
}

TEST_F(HighScoreTableTest, StoredNonNumbersAreSkippedSoTheOrderHolds)
{
    Store({std::numeric_limits<double>::quiet_NaN(), 40.0});
    KJHighScoreTable table(kMeasurement, kTarget);
    table.Enter(50.0, "Ann", ann);
    EXPECT_EQ(Scores(table), (QList<double>{50.0, 40.0}));
}

TEST_F(HighScoreTableTest, EachMeasurementAndTargetHasItsOwnTableAndResetClearsOnlyOne)
{
    // Each of the other two tables shares one id with this one, so a table keyed on the
    // measurement or the target alone would mix up their scores.
    KJHighScoreTable table(kMeasurement, kTarget);
    KJHighScoreTable otherTarget(kMeasurement, kOtherTarget);
    KJHighScoreTable otherMeasurement(kOtherMeasurement, kTarget);
    table.Enter(10.0, "Ann", ann);
    otherTarget.Enter(20.0, "Ann", ann);
    otherMeasurement.Enter(30.0, "Ann", ann);
    EXPECT_EQ(Scores(table), QList<double>{10.0});
    table.Reset();
    EXPECT_TRUE(table.Read().isEmpty());
    EXPECT_EQ(Scores(otherTarget), QList<double>{20.0});
    EXPECT_EQ(Scores(otherMeasurement), QList<double>{30.0});
}

TEST_F(HighScoreTableTest, RenamingFollowsThePlayersIdNotTheName)
{
    KJHighScoreTable table(kMeasurement, kTarget);
    const ExperimentUID otherAnn(QUuid::createUuid());
    table.Enter(80.0, "Ann", ann);
    // A second player with the same name but another id: renaming ann must change the 80 row and
    // leave this 70 row as "Ann".
    table.Enter(70.0, "Ann", otherAnn);
    table.Enter(60.0, "Bob", bob);
    table.RenamePlayer(ann, "Anna");
    EXPECT_EQ(Names(table), (QStringList{"Anna", "Ann", "Bob"}));
    EXPECT_EQ(Scores(table), (QList<double>{80.0, 70.0, 60.0}));
}
