#pragma once
#include "ZEventArgs.h"
#include <memory>

// One deferred piece of bundle work, run from the bundle's task timer.
class BundleTask
{
public:
    enum Enum : int
    {
        SetSelectionAttributes = 1,
        ClearSelectionAttributes = 2,
        ReleaseInterpolationController = 3
    };

    BundleTask(Enum kind, ZEventArgs* args) : mKind(kind), mArgs(args) {}

    Enum GetKind() const { return mKind; }
    // Owned; null for the controller release.
    ZEventArgs* GetArgs() const { return mArgs.get(); }

private:
    Enum mKind;
    std::unique_ptr<ZEventArgs> mArgs;
};
