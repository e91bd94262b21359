#include "IWorkspace.h"
#include "ProgressCancelException.h"
#include "ZProgressDialogHelper.h"
#include "ZProgressTask.h"

#include <QProgressDialog>
#include <QPushButton>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace
{
// The main window's part: progress reports go to the helper, the overlay calls are counted.
class ProgressWorkspace : public IWorkspace
{
public:
    // Registration is global, so one workspace may exist at a time; the destructor clears the
    // pointer so that no later task reports to a destroyed object.
    ProgressWorkspace() { sInstance = this; }
    ~ProgressWorkspace() override { sInstance = nullptr; }

    void TaskStarted(ZProgressTask* task) override { helper.TaskStarted(task); }
    void TaskCompleted(ZProgressTask* task) override { helper.TaskCompleted(task); }
    void TaskUpdated(ZProgressTask* task) override { helper.TaskUpdated(task); }
    void ShowModalOverlay() override { ++overlayShown; }
    void HideModalOverlay() override { ++overlayHidden; }

    ZProgressDialogHelper helper;
    int overlayShown = 0;
    int overlayHidden = 0;
};

class ZProgressDialogHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each pause sees the value just shown; no time passes.
        workspace.helper.SetPause(
            [this](unsigned int ms)
            {
                EXPECT_EQ(ms, 5u);
                shown.push_back(Dialog()->value());
                // Lets a test act in the middle of a step, as the cancel test does at value 30.
                if (onPause)
                    onPause(Dialog()->value());
            });
        workspace.helper.GetProgressDialog(true, QStringLiteral("Kinejump"), QStringLiteral("Opening"),
                                           QStringLiteral("Cancel"), nullptr);
    }

    QProgressDialog* Dialog() const { return workspace.helper.GetCurrentDialog(); }
    // No dialog reads as -1, which cannot be confused with a bar at 0.
    int Value() const { return Dialog() != nullptr ? Dialog()->value() : -1; }

    ProgressWorkspace workspace;
    std::vector<int> shown;
    std::function<void(int)> onPause;
};
} // namespace

TEST_F(ZProgressDialogHelperTest, FourStepsMoveAQuarterEachUnitByUnitAndCompletionCloses)
{
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(workspace.overlayShown, 1);
    EXPECT_EQ(Dialog()->maximum(), 100);
    // A second request with other arguments returns the open dialog instead of making a new one.
    EXPECT_EQ(workspace.helper.GetProgressDialog(false, {}, {}, {}, nullptr), Dialog()) << "one dialog only";

    ZProgressTask task(4);
    task.StartTask();
    EXPECT_DOUBLE_EQ(workspace.helper.GetProgressSectionSize(), 25.0);
    std::vector<int> values;
    for (int i = 0; i < 4; ++i)
    {
        task.UpdateTask();
        values.push_back(Value());
    }
    EXPECT_EQ(values, std::vector<int>({25, 50, 75, 100}));
    // A pause comes before the next unit is set: the first sees 0 and the last 99, so 100 units
    // make 100 pauses while 100 itself is not recorded.
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], int(i)) << "the bar moves one unit per pause";
    EXPECT_EQ(shown.size(), 100u);

    task.CompleteTask();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(workspace.overlayHidden, 1);
    // With the last task finished the section size goes back to -1, which is different from the 0
    // of a task without steps.
    EXPECT_DOUBLE_EQ(workspace.helper.GetProgressSectionSize(), -1.0);
}

TEST_F(ZProgressDialogHelperTest, InnerTaskSharesOneStepOfItsParent)
{
    ZProgressTask outer(2);
    outer.StartTask();
    ZProgressTask inner(5);
    inner.StartTask();
    std::vector<int> values;
    for (int i = 0; i < 5; ++i)
    {
        inner.UpdateTask();
        values.push_back(Value());
    }
    // One outer step is 100 / 2 = 50, and the inner task splits it into 50 / 5 = 10 per update.
    EXPECT_EQ(values, std::vector<int>({10, 20, 30, 40, 50}));
    inner.CompleteTask();
    ASSERT_NE(Dialog(), nullptr) << "only the outermost task closes the dialog";

    outer.UpdateTask();
    EXPECT_EQ(Value(), 50) << "the inner task already filled the outer step";
    outer.UpdateTask();
    EXPECT_EQ(Value(), 100);
    outer.CompleteTask();
    EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(ZProgressDialogHelperTest, TaskWithoutStepsLeavesTheBar)
{
    ZProgressTask outer(2);
    outer.StartTask();
    outer.UpdateTask();
    // Zero steps must not lead to a division by zero: the section size becomes 0 and an update
    // adds nothing to the 50 already reached.
    ZProgressTask empty(0);
    empty.StartTask();
    empty.UpdateTask();
    EXPECT_EQ(Value(), 50);
    EXPECT_DOUBLE_EQ(workspace.helper.GetProgressSectionSize(), 0.0);
}

TEST_F(ZProgressDialogHelperTest, CancelThrowsRightAfterTheValueThenShown)
{
    ZProgressTask task(4);
    task.StartTask();
    task.UpdateTask();
    // Installed only after the first step has brought the bar to 25. The second step pauses at 25,
    // 26 and so on; cancel is pressed during the pause at 30, the bar still moves to 31, and only
    // then does the update throw.
    onPause = [this](int value)
    {
        if (value == 30)
            Dialog()->cancel();
    };
    EXPECT_THROW(task.UpdateTask(), ProgressCancelException);
    EXPECT_EQ(Value(), 31) << "the bar stops at the value shown after the press";
    EXPECT_EQ(shown.back(), 30);
    ASSERT_NE(Dialog(), nullptr) << "the document code removes the dialog";
}

TEST(ZProgressDialogHelperNoDialogTest, ReportsBeforeTheDialogAreIgnored)
{
    // There is no workspace here, so the reports are made to the helper directly.
    ZProgressDialogHelper helper;
    ZProgressTask task(2);
    helper.TaskStarted(&task);
    helper.TaskUpdated(&task);
    helper.TaskCompleted(&task);
    EXPECT_DOUBLE_EQ(helper.GetProgressSectionSize(), -1.0);

    helper.SetPause([](unsigned int) {});
    QProgressDialog* dialog = helper.GetProgressDialog(false, {}, QStringLiteral("Saving"), {}, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>(), nullptr) << "no cancel button";
    helper.TaskStarted(&task);
    helper.TaskUpdated(&task);
    EXPECT_EQ(dialog->value(), 50);
    // The task is not completed this time, so the dialog has to be removed explicitly.
    helper.RemoveProgressDialog();
}
