/*
 * Checks how the game's saved state passes through the Controller element of a Workspace. One test
 * saves a filled object, turns the document into text, parses it again and opens it into a fresh
 * object; the others open hand-written XML with attributes missing or with no Controller element.
 */
#include "DomUtils.h"
#include "KJControllerElement.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace
{
// The caller supplies the document so that it outlives the returned element. Text that fails to
// parse is recorded as a failure, and a null element comes back.
QDomElement Parse(QDomDocument& document, const QString& text)
{
    EXPECT_TRUE(document.setContent(text));
    return document.documentElement();
}
} // namespace

TEST(ControllerElementTest, SevenAttributesInOrderAndOneUserNamePerPlayerRoundTrip)
{
    KJControllerElement saved;
    saved.currentUser = "Ann";
    saved.currentMeasurement = ExperimentUID("{57c05ca9-802b-4d39-9323-8b9946387ac0}");
    saved.currentProfileId = ExperimentUID("{7a000000-0000-0000-0000-000000000005}");
    // The three parameter ids differ, so two attributes swapped on saving or opening would show
    // up.
    saved.nameParameterId = ExperimentUID("{00000000-0000-0000-0000-00000000000a}");
    saved.measurementParameterId = ExperimentUID("{00000000-0000-0000-0000-00000000000b}");
    saved.profileParameterId = ExperimentUID("{00000000-0000-0000-0000-00000000000c}");
    // False on purpose: a missing attribute reads as true, so only false proves that the value was
    // written and read back.
    saved.hasInitialConnection = false;
    saved.players = {{"Ann", ExperimentUID("{00000000-0000-0000-0000-000000000001}")},
                     {"Bob", ExperimentUID("{00000000-0000-0000-0000-000000000002}")}};

    QDomDocument document;
    QDomElement workspace = document.createElement("Workspace");
    document.appendChild(workspace);
    saved.Save(workspace);
    const QDomElement controller = workspace.firstChildElement("Controller");
    EXPECT_EQ(DomUtils::AttributeOrder(controller),
              (QStringList{"CurrentUser", "CurrentMeasurement", "CurrentProfileID", "NameID", "MeasurementID",
                           "ProfileID", "HasInitialConnection"}));
    EXPECT_EQ(controller.attribute("HasInitialConnection"), "0");
    EXPECT_EQ(controller.elementsByTagName("UserName").count(), 2);

    QDomDocument reread;
    QDomElement parent = Parse(reread, QString::fromUtf8(DomUtils::ToByteArray(document, 1)));
    KJControllerElement opened;
    ASSERT_TRUE(opened.Open(parent, "Unknown"));
    EXPECT_EQ(opened.currentUser, saved.currentUser);
    EXPECT_EQ(opened.currentMeasurement, saved.currentMeasurement);
    EXPECT_EQ(opened.currentProfileId, saved.currentProfileId);
    // Only the id is saved, not an index, so the index keeps -1 for "none given".
    EXPECT_EQ(opened.currentProfileIndex, -1);
    EXPECT_EQ(opened.nameParameterId, saved.nameParameterId);
    EXPECT_EQ(opened.measurementParameterId, saved.measurementParameterId);
    EXPECT_EQ(opened.profileParameterId, saved.profileParameterId);
    EXPECT_EQ(opened.hasInitialConnection, false);
    EXPECT_EQ(opened.players, saved.players);
}

TEST(ControllerElementTest, MissingAttributesTakeTheirDefaultsAndAnOlderIndexWins)
{
    QDomDocument document;
    KJControllerElement opened;
    // Index and id are both present, and the index is taken while the id stays null. An unreadable
    // NameID becomes a null id, and the missing user name comes from the second argument.
    ASSERT_TRUE(opened.Open(
        Parse(document,
              "<Workspace><Controller CurrentProfile='4' CurrentProfileID='{7a000000-0000-0000-0000-"
              "000000000005}' NameID='garbage'/></Workspace>"),
        "Unknown"));
    EXPECT_EQ(opened.currentUser, "Unknown");
    EXPECT_TRUE(opened.currentMeasurement.IsNull());
    EXPECT_EQ(opened.currentProfileIndex, 4);
    EXPECT_TRUE(opened.currentProfileId.IsNull());
    EXPECT_TRUE(opened.nameParameterId.IsNull());
    EXPECT_TRUE(opened.hasInitialConnection);
    EXPECT_TRUE(opened.players.isEmpty());
}

TEST(ControllerElementTest, AWorkspaceWithoutTheElementReadsNothing)
{
    QDomDocument document;
    KJControllerElement opened;
    opened.currentUser = "Ann";
    EXPECT_FALSE(opened.Open(Parse(document, "<Workspace><Other/></Workspace>"), "Unknown"));
    // A failed Open leaves the values already held by the object untouched.
    EXPECT_EQ(opened.currentUser, "Ann");
}
