/*
 * Checks a set of challenge profiles held in two lists, position and velocity, which share one
 * current index and a switch for the active list. The tests follow that shared state through
 * selecting, toggling and going back to the first entry, and also cover an empty set and one read
 * from XML. Lists of different lengths reveal which list a search or a bound applies to.
 */
#include "KJProfileSet.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace
{
// Pads n with zeros to the twelve digits of the last group, in decimal, so Id(12) equals the
// literal ending in 000000000012 in the XML below.
ExperimentUID Id(int n)
{
    return ExperimentUID::FromString(
        QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

KJProfile Target(int n)
{
    // Only the fifth argument, UedId, depends on n, so that is the field the tests use to tell
    // profiles apart.
    return KJProfile(-3, 10, 0, 2, Id(n), Id(900), Id(800), 3, 10);
}

// Two position and three velocity challenges: index 2 is valid in the velocity list only.
KJProfileSet UnevenSet()
{
    return KJProfileSet(ExperimentUID::Null, {Target(1), Target(2)}, {Target(11), Target(12), Target(13)});
}
} // namespace

TEST(KJProfileTest, ADefaultSetAnswersTheDefaultProfile)
{
    const KJProfileSet set;
    EXPECT_EQ(set.GetCurrentIndex(), -1);
    const KJProfile profile = set.GetCurrentProfile();
    EXPECT_EQ(profile.scaleXMin, -3.0);
    EXPECT_EQ(profile.scaleXMax, 10.0);
    EXPECT_EQ(profile.scaleYMin, 0.0);
    EXPECT_EQ(profile.scaleYMax, 2.0);
    EXPECT_EQ(profile.startCondition, 3);
    EXPECT_EQ(profile.stopCondition, 10);
    EXPECT_TRUE(profile.UedId.IsNull());
    EXPECT_TRUE(profile.TimeId.IsNull());
    EXPECT_TRUE(profile.DependentAxisId.IsNull());
    EXPECT_TRUE(profile.IconName.isEmpty());
    // Index 5 lies outside the empty list and yields a default profile rather than a failure.
    EXPECT_EQ(set.GetPositionProfile(5), KJProfile());
}

TEST(KJProfileTest, ASetOfAnUnknownSensorKeepsNullMeasurementsAndStartsAtThePositionList)
{
    const KJProfileSet set = UnevenSet();
    EXPECT_TRUE(set.GetPositionId().IsNull());
    EXPECT_TRUE(set.GetVelocityId().IsNull());
    EXPECT_TRUE(set.GetAccelerationId().IsNull());
    EXPECT_TRUE(set.IsPositionActive());
    EXPECT_EQ(set.GetCurrentIndex(), 0);
    EXPECT_EQ(set.GetCurrentProfile().UedId, Id(1));
}

TEST(KJProfileTest, TheActivityElementSortsProfilesByTypeAndReadsMissingValuesAsNullOrZero)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral(
        "<ProfileSet ProfileSetId='{00000000-0000-0000-0000-000000000077}'>"
        "<Profile ProfileType='6' scaleXMin='-2' scaleXMax='5' scaleYMin='-0.2' scaleYMax='0.6' "
        "startCondition='3'"
        " stopCondition='5' UedId='{00000000-0000-0000-0000-000000000001}' IconName='P1.ico'/>"
        "<Profile ProfileType='13' UedId='{00000000-0000-0000-0000-000000000011}'/>"
        "<Profile ProfileType='7' UedId='{00000000-0000-0000-0000-000000000012}' TimeId='not an id'/>"
        "</ProfileSet>")));
    const KJProfileSet set = KJProfileSet::FromElement(document.documentElement());
    EXPECT_EQ(set.GetSensorId(), Id(77));
    ASSERT_EQ(set.GetPositionProfiles().size(), 1);
    // Type 6 goes to the position list, types 13 and 7 to the velocity list. Within a list the
    // document order stays, so type 13 comes before type 7.
    ASSERT_EQ(set.GetVelocityProfiles().size(), 2);
    KJProfile expected(-2, 5, -0.2, 0.6, Id(1), ExperimentUID::Null, ExperimentUID::Null, 3, 5);
    expected.IconName = QStringLiteral("P1.ico");
    EXPECT_TRUE(set.GetPositionProfile(0) == expected);
    const KJProfile other = set.GetVelocityProfile(1);
    EXPECT_EQ(other.UedId, Id(12));
    EXPECT_TRUE(other.TimeId.IsNull());
    // An absent attribute reads as 0, not as the default profile's value, which would be 2 here
    // and 10 for stopCondition.
    EXPECT_EQ(other.scaleYMax, 0.0);
    EXPECT_EQ(other.stopCondition, 0);
}

TEST(KJProfileTest, SelectingATargetSearchesTheActiveListOnly)
{
    KJProfileSet set = UnevenSet();
    set.SelectProfile(Id(12));
    EXPECT_EQ(set.GetCurrentIndex(), 0) << "a velocity target is not found while positions are shown";
    set.SelectProfile(Id(2));
    EXPECT_EQ(set.GetCurrentIndex(), 1);
    set.ToggleMeasurement();
    // The index is 1 after the toggle, so reaching 0 proves that the velocity list is now the one
    // searched.
    set.SelectProfile(Id(11));
    EXPECT_EQ(set.GetCurrentIndex(), 0);
    EXPECT_EQ(set.GetCurrentProfile().UedId, Id(11));
}

TEST(KJProfileTest, AnIndexValidInOneListOnlyChangesNothing)
{
    KJProfileSet set = UnevenSet();
    // The position list ends at index 1. Index 2 would fit the three velocity profiles, yet the
    // call leaves the current index at 0.
    set.SetCurrentIndex(2);
    EXPECT_EQ(set.GetCurrentIndex(), 0);
    set.SetCurrentIndex(-1);
    EXPECT_EQ(set.GetCurrentIndex(), 0);
    set.SetCurrentIndex(1);
    EXPECT_EQ(set.GetCurrentIndex(), 1);
}

TEST(KJProfileTest, TogglingKeepsTheIndexAndSelectingFirstReturnsToPositions)
{
    KJProfileSet set = UnevenSet();
    set.SetCurrentIndex(1);
    set.ToggleMeasurement();
    EXPECT_FALSE(set.IsPositionActive());
    EXPECT_EQ(set.GetCurrentIndex(), 1);
    EXPECT_EQ(set.GetCurrentProfile().UedId, Id(12));
    set.ToggleMeasurement();
    EXPECT_EQ(set.GetCurrentProfile().UedId, Id(2));
    set.ToggleMeasurement();
    set.SelectFirst();
    EXPECT_TRUE(set.IsPositionActive());
    EXPECT_EQ(set.GetCurrentIndex(), 0);
    // SelectFirst goes back to positions even when only velocity has entries; with nothing there
    // the index becomes -1.
    KJProfileSet empty(ExperimentUID::Null, {}, {Target(11)});
    empty.SelectFirst();
    EXPECT_EQ(empty.GetCurrentIndex(), -1);
}

TEST(KJProfileTest, IconsListTheActiveChallengesInOrder)
{
    KJProfileSet set = UnevenSet();
    QList<QPair<ExperimentUID, QString>> icons;
    set.ToggleMeasurement();
    set.GetProfileIcons(icons);
    ASSERT_EQ(icons.size(), 3);
    EXPECT_EQ(icons[2].first, Id(13));
    // These profiles have no IconName, so the path stops at the folder.
    EXPECT_EQ(icons[2].second, QStringLiteral("qrc:/Resources/Images/"));
}
