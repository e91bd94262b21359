/*
 * Checks what exec() returns for each way of leaving the message, warning and save-changes boxes:
 * 1 for OK or Save, 0 for Discard, and -1 for Cancel, Escape or the close button. The cases stand
 * in tables, and each one gets a new box whose script runs while exec() is waiting. The case name
 * is added to the result checks, so a failure inside the loop can be traced to its row.
 */
#include "DialogWindowFixture.h"
#include "KJMessageBox.h"
#include "KJSaveWarningBox.h"
#include "KJWarningBox.h"

#include <memory>

namespace
{
// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class KJMessageBoxWindowTest : public KJTest::DialogWindowFixture
{
};
} // namespace

TEST_F(KJMessageBoxWindowTest, OkCancelEscapeCloseButtonAndForcedCloseGiveTheirResults)
{
    KAVRI_REQUIRE_WINDOW();
    struct Case
    {
        const char* name;
        std::function<void(ZAppDialog&)> act;
        int result;
    };
    // OK is the one way out that gives 1. The last case emits the box's ForceClose signal itself,
    // so the box has to close without a click or a key, with the value sent along.
    const Case cases[] = {
        {"Cancel", [](ZAppDialog& d) { Click(d, "cancelButton"); }, -1},
        {"Ok", [](ZAppDialog& d) { Click(d, "okButton"); }, 1},
        {"Escape", [](ZAppDialog& d) { PressKey(d, Qt::Key_Escape); }, -1},
        {"CloseButton", [](ZAppDialog& d) { Click(d, "zAppDialogCloseButton"); }, -1},
        {"Forced", [](ZAppDialog& d) { emit d.ForceClose(-1); }, -1},
    };
    for (const Case& c : cases)
    {
        // A message shorter than the buttons: OK must stay inside the panel.
        KJMessageBox box("Title", "A message", "OK", "Cancel", &engine, &window);
        // Stops the test before exec() if the box could not be set up, since the script would then
        // have no buttons to use.
        ASSERT_TRUE(box.IsInitialized());
        WhileRunning(box,
                     [&]
                     {
                         EXPECT_TRUE(Item(box, "cancelButton")->isVisible());
                         c.act(box);
                     });
        EXPECT_EQ(box.exec(), c.result) << c.name;
    }
}

TEST_F(KJMessageBoxWindowTest, WithoutCancelTextThereIsNoCancelButton)
{
    KAVRI_REQUIRE_WINDOW();
    KJMessageBox box("Title", "Only OK", "OK", &engine, &window);
    // Starts as true, so the check for a hidden button fails if the script doesn't run.
    bool cancelVisible = true;
    WhileRunning(box,
                 [&]
                 {
                     cancelVisible = Item(box, "cancelButton")->isVisible();
                     Keep(box, "KJMessageBoxWithoutCancel");
                     // Escape must still give -1 in a box that offers no Cancel button.
                     PressKey(box, Qt::Key_Escape);
                 });
    EXPECT_EQ(box.exec(), -1);
    EXPECT_FALSE(cancelVisible);
}

TEST_F(KJMessageBoxWindowTest, WarningAndSaveChangesBoxesGiveTheirResults)
{
    KAVRI_REQUIRE_WINDOW();
    struct Case
    {
        const char* name;
        bool saveBox;
        const char* control;
        int result;
    };
    const Case cases[] = {
        {"WarningOk", false, "okButton", 1},
        {"WarningCancel", false, "cancelButton", -1},
        {"WarningClose", false, "zAppDialogCloseButton", -1},
        {"Save", true, "saveButton", 1},
        {"Discard", true, "discardButton", 0},
        {"SaveCancel", true, "cancelButton", -1},
        {"SaveClose", true, "zAppDialogCloseButton", -1},
    };
    for (const Case& c : cases)
    {
        // Held through the common base class, so one script and one check serve both kinds of box.
        std::unique_ptr<ZAppDialog> box;
        if (c.saveBox)
            box = std::make_unique<KJSaveWarningBox>("Experiment Warning", "Save your changes?", &engine,
                                                     &window);
        else
            box = std::make_unique<KJWarningBox>("Warning", "Careful", &engine, &window, true);
        ASSERT_TRUE(box->IsInitialized()) << c.name;
        WhileRunning(*box, [&] { Click(*box, c.control); });
        EXPECT_EQ(box->exec(), c.result) << c.name;
    }

    KJSaveWarningBox save("Experiment Warning", "Save?", &engine, &window);
    // The constructor was given a title and a message only, so this text comes from the box
    // itself.
    EXPECT_EQ(save.FindPanel()->property("discardText").toString(), "Discard");
    // The last argument decides whether Cancel is shown: true in the loop above, false here.
    KJWarningBox okOnly("Warning", "Careful", &engine, &window, false);
    bool cancelVisible = true;
    WhileRunning(okOnly,
                 [&]
                 {
                     cancelVisible = Item(okOnly, "cancelButton")->isVisible();
                     PressKey(okOnly, Qt::Key_Escape);
                 });
    EXPECT_EQ(okOnly.exec(), -1);
    EXPECT_FALSE(cancelVisible);
}
