#pragma once

// Progress of one long operation, reported to the workspace (or to nobody without one).
class ZProgressTask
{
public:
    explicit ZProgressTask(int totalSteps);
    // Does not complete the task.
    ~ZProgressTask() = default;

    void StartTask();
    // Lets ProgressCancelException from the workspace pass through.
    void UpdateTask();
    void CompleteTask();

    int GetTotalSteps() const { return mTotalSteps; }
    int GetCompletedSteps() const { return mCompletedSteps; }

private:
    int mTotalSteps;
    int mCompletedSteps = 0;
};
