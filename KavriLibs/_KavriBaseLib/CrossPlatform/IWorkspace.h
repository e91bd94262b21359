#pragma once

class ZProgressTask;

// The application's workspace as the libraries see it; null where there is no main window.
class IWorkspace
{
public:
    virtual ~IWorkspace() = default;

    virtual void TaskStarted(ZProgressTask* task) = 0;
    // May throw ProgressCancelException when the user has cancelled.
    virtual void TaskUpdated(ZProgressTask* task) = 0;
    virtual void TaskCompleted(ZProgressTask* task) = 0;

    static IWorkspace* sInstance;
};
