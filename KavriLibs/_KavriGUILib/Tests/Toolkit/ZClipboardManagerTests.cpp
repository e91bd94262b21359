/*
 * Exercises the router that ties the application's cut, copy and paste actions to the current
 * target object. Signals of the target and changes of the clipboard enable or disable the actions,
 * and triggering an action runs the matching slot of the target. Tests register the text edit,
 * change its selection or the clipboard, then read the actions' state. Router and clipboard are
 * shared by the whole process, so the fixture attaches its actions before each test and detaches
 * them afterwards.
 */
#include "ZClipboardManager.h"

#include <QAction>
#include <QApplication>
#include <QMimeData>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// The router with the application's three actions and a text edit as the focused target: a text edit
// tells when it can copy, and cuts, copies and pastes through its slots.
class ZClipboardManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty clipboard makes paste start out disabled when a target registers.
        QApplication::clipboard()->clear();
        router->SetActions(&cut, &copy, &paste);
        edit->setPlainText("some text");
    }
    // The actions and the text edit are destroyed with the fixture after this, so the router has
    // to let go of both here.
    void TearDown() override
    {
        router->ClearTarget();
        router->SetActions(nullptr, nullptr, nullptr);
        QApplication::clipboard()->clear();
    }

    // Without an argument the router gets no cut signal and lets cut follow copy. The SIGNAL and
    // SLOT strings are resolved at run time, so a misspelt one would show up as a failing test and
    // not as a compile error.
    void Register(const char* cutAvailableSignal = nullptr)
    {
        router->SetTarget(edit.get(), formats, SIGNAL(copyAvailable(bool)), SLOT(cut()), SLOT(copy()),
                          SLOT(paste()), nullptr, cutAvailableSignal);
    }

    // Works on a copy of the cursor and sets it back; only then does the text edit see a new
    // selection and emit copyAvailable.
    void SelectAll(bool on)
    {
        QTextCursor cursor = edit->textCursor();
        if (on)
            cursor.select(QTextCursor::Document);
        else
            cursor.clearSelection();
        edit->setTextCursor(cursor);
    }

    ZClipboardManager* router = ZClipboardManager::Instance();
    QAction cut{"Cut"};
    QAction copy{"Copy"};
    QAction paste{"Paste"};
    QStringList formats{"text/plain"};
    // Held by pointer so that a test can destroy the target while it is still registered.
    std::unique_ptr<QTextEdit> edit = std::make_unique<QTextEdit>();
};
} // namespace

// Without actions a target is refused, and the two slots called at the end must cope with having
// neither; they pass by not crashing.
TEST(ZClipboardManagerNoActionsTest, WithoutActionsTheRouterTakesNoTarget)
{
    ZClipboardManager* router = ZClipboardManager::Instance();
    ASSERT_EQ(router, ZClipboardManager::Instance());
    QTextEdit edit;
    QStringList formats{"text/plain"};
    router->SetTarget(&edit, formats, SIGNAL(copyAvailable(bool)), SLOT(cut()), SLOT(copy()), SLOT(paste()),
                      nullptr, nullptr);
    EXPECT_EQ(router->GetTarget(), nullptr);
    router->SlotCopyAvailable(true);
    router->SlotClipboardChanged(QClipboard::Clipboard);
}

TEST_F(ZClipboardManagerTest, WithoutCutSignalCutFollowsCopy)
{
    Register();
    SelectAll(true);
    EXPECT_TRUE(copy.isEnabled());
    EXPECT_TRUE(cut.isEnabled());
    SelectAll(false);
    EXPECT_FALSE(copy.isEnabled());
    EXPECT_FALSE(cut.isEnabled());
}

TEST_F(ZClipboardManagerTest, TargetWithItsOwnCutSignalDecidesCutApart)
{
    // The text edit's undo availability stands in for a cut-available signal of its own.
    Register(SIGNAL(undoAvailable(bool)));
    // Gives cut a known state. Selecting text does not change the undo availability, so cut stays
    // disabled until its own slot is called.
    cut.setEnabled(false);
    SelectAll(true);
    EXPECT_TRUE(copy.isEnabled());
    EXPECT_FALSE(cut.isEnabled());
    router->SlotCutAvailable(true);
    EXPECT_TRUE(cut.isEnabled());
}

TEST_F(ZClipboardManagerTest, ActionsRunTheTargetsSlotsAndPasteFollowsTheClipboard)
{
    Register();
    EXPECT_FALSE(paste.isEnabled());
    SelectAll(true);
    // Copying fills the clipboard with text, and since text/plain is among the accepted formats,
    // that change alone enables paste.
    copy.trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "some text");
    EXPECT_TRUE(paste.isEnabled());

    router->SlotPasteAvailable(false);
    EXPECT_FALSE(paste.isEnabled());
    router->SlotPasteAvailable(true);
    EXPECT_TRUE(paste.isEnabled());

    auto image = new QMimeData();
    image->setData("image/png", "not text");
    // The clipboard takes ownership of the data, so the test does not delete it. It offers only
    // image/png, which is not in the format list, so paste goes off.
    QApplication::clipboard()->setMimeData(image);
    EXPECT_FALSE(paste.isEnabled());
}

TEST_F(ZClipboardManagerTest, ChangeOfTheSelectionBufferLeavesPasteAlone)
{
    Register();
    QApplication::clipboard()->setText("pasteable");
    ASSERT_TRUE(paste.isEnabled());
    // Paste is disabled by hand although the clipboard holds usable text. A change reported for
    // the selection buffer must not bring it back, whereas one for the clipboard proper makes the
    // router look again.
    paste.setEnabled(false);
    router->SlotClipboardChanged(QClipboard::Selection);
    EXPECT_FALSE(paste.isEnabled());
    router->SlotClipboardChanged(QClipboard::Clipboard);
    EXPECT_TRUE(paste.isEnabled());
}

TEST_F(ZClipboardManagerTest, ClearedOrDestroyedTargetIsDisconnected)
{
    Register();
    SelectAll(true);
    router->ClearTarget();
    EXPECT_EQ(router->GetTarget(), nullptr);
    EXPECT_FALSE(copy.isEnabled());
    // A disabled action would ignore the trigger, so it is enabled by hand. The clipboard stays
    // empty because the action no longer reaches the text edit, whose text is still selected.
    copy.setEnabled(true);
    copy.trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

    Register();
    // Destroys the target without telling the router, which has to notice by itself, forget it and
    // disable paste.
    edit.reset();
    EXPECT_EQ(router->GetTarget(), nullptr);
    EXPECT_FALSE(paste.isEnabled());
}

// With no accepted formats, no clipboard content can match, so even plain text leaves paste
// disabled.
TEST_F(ZClipboardManagerTest, EmptyFormatListNeverPastes)
{
    formats.clear();
    Register();
    QApplication::clipboard()->setText("pasteable");
    EXPECT_FALSE(router->ClipboardHasPasteableData());
    EXPECT_FALSE(paste.isEnabled());
}
