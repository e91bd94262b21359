#pragma once
#include "ZEventHandlerHost.h"
#include "ZTimer.h"
#include <QMutex>
#include <unordered_set>
#include <vector>

class ZThreadMessenger;

// Deletes cancelled messengers on a 1000 ms tick. Lives until the end of the program.
class ZThreadMessengerManager : public ZEventHandlerHost
{
public:
    static ZThreadMessengerManager* GetInstance();

    void InitializeCleanupTimer();
    // Takes ownership; a messenger already listed is not listed twice.
    void AddThisToCleanupList(ZThreadMessenger* messenger);
    void OnCleanupTimerElapsed(ZTimer& timer, ZTimerElapsedEventArgs& args);

    int GetCleanupListCount() const;
    bool IsInCleanupList(const ZThreadMessenger* messenger) const;
    const ZTimer& GetCleanupTimer() const { return mTimer; }

    static constexpr int CleanupIntervalMs = 1000;

private:
    ZThreadMessengerManager();
    ~ZThreadMessengerManager() override;

    mutable QMutex mMutex;
    ZTimer mTimer;
    // In the order they came; the set answers whether one is listed, as a calculation's thousand runs
    // cancel their messengers one after another.
    std::vector<ZThreadMessenger*> mCleanupList;
    std::unordered_set<const ZThreadMessenger*> mListed;
};
