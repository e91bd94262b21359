/*
 * Checks how a progress task counts its steps and reports them to the workspace registered in
 * IWorkspace::sInstance. The recording workspace registers itself on construction, clears the
 * pointer on destruction and keeps each call as text such as "update 1/2".
 */
#include "IWorkspace.h"
#include "ProgressCancelException.h"
#include "ZProgressTask.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class RecordingWorkspace : public IWorkspace
{
public:
    RecordingWorkspace() { sInstance = this; }
    ~RecordingWorkspace() override { sInstance = nullptr; }

    void TaskStarted(ZProgressTask* task) override { Record("start", task); }
    void TaskUpdated(ZProgressTask* task) override
    {
        Record("update", task);
        // The call is recorded before the throw, and neither of the other two callbacks throws, so
        // the exception can come out of an update alone.
        if (mCancelled)
            throw ProgressCancelException();
    }
    void TaskCompleted(ZProgressTask* task) override { Record("complete", task); }

    void Record(const char* what, ZProgressTask* task)
    {
        mCalls.push_back(std::string(what) + " " + std::to_string(task->GetCompletedSteps()) + "/" +
                         std::to_string(task->GetTotalSteps()));
    }

    bool mCancelled = false;
    std::vector<std::string> mCalls;
};
} // namespace

TEST(ZProgressTaskTest, WithoutAWorkspaceNothingIsCounted)
{
    // A workspace left registered by an earlier test would make the task count.
    ASSERT_EQ(IWorkspace::sInstance, nullptr);
    ZProgressTask task(3);
    task.StartTask();
    task.UpdateTask();
    task.CompleteTask();
    EXPECT_EQ(task.GetCompletedSteps(), 0);
}

TEST(ZProgressTaskTest, ReportsEachStepToTheWorkspace)
{
    RecordingWorkspace workspace;
    ZProgressTask task(2);
    task.StartTask();
    task.UpdateTask();
    task.UpdateTask();
    task.CompleteTask();
    // A step is counted before it is reported: the first update already reads 1/2.
    EXPECT_EQ(workspace.mCalls,
              std::vector<std::string>({"start 0/2", "update 1/2", "update 2/2", "complete 2/2"}));
}

TEST(ZProgressTaskTest, OnlyTheUpdateOfACancelledTaskThrows)
{
    RecordingWorkspace workspace;
    workspace.mCancelled = true;
    ZProgressTask task(5);
    EXPECT_NO_THROW(task.StartTask());
    EXPECT_THROW(task.UpdateTask(), ProgressCancelException);
    EXPECT_NO_THROW(task.CompleteTask());
}
