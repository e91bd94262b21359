/*
 * Carries a download's state to its handlers and one answer back: the cancel flag starts false and
 * can be read once the handlers have run.
 */
#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Progress of a logged-data download; a handler may set the cancel flag.
class HarvestDataProgressEventArgs : public ZEventArgs
{
public:
    HarvestDataProgressEventArgs(IInterface* interface, int progress, bool done, bool error)
        : mInterface(interface), mProgress(progress), mDone(done), mError(error), mCancel(false)
    {
    }

    IInterface* GetInterface() const { return mInterface; }
    int GetProgress() const { return mProgress; }
    bool GetDone() const { return mDone; }
    bool GetError() const { return mError; }
    bool GetCancel() const { return mCancel; }
    // The last call wins, so a later handler passing false withdraws an earlier cancel.
    void SetCancel(bool value) { mCancel = value; }

private:
    IInterface* mInterface;
    int mProgress;
    bool mDone;
    bool mError;
    bool mCancel;
};
} // namespace Vorlan
