/*
 * Forwards the start, steps and completion of a task to the workspace, if there is one.
 */
#include "ZProgressTask.h"

#include "IWorkspace.h"

ZProgressTask::ZProgressTask(int totalSteps) : mTotalSteps(totalSteps) {}

void ZProgressTask::StartTask()
{
    if (IWorkspace::sInstance)
        IWorkspace::sInstance->TaskStarted(this);
}

void ZProgressTask::UpdateTask()
{
    if (IWorkspace::sInstance)
    {
        // Counted before the report, so the workspace sees this step included; without a workspace
        // the count does not move.
        ++mCompletedSteps;
        IWorkspace::sInstance->TaskUpdated(this);
    }
}

void ZProgressTask::CompleteTask()
{
    if (IWorkspace::sInstance)
        IWorkspace::sInstance->TaskCompleted(this);
}
