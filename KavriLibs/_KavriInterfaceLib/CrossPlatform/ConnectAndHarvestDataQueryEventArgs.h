#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Asks whether to connect to a logging interface and harvest its data; the raiser reads the answers back.
class ConnectAndHarvestDataQueryEventArgs : public ZEventArgs
{
public:
    explicit ConnectAndHarvestDataQueryEventArgs(IInterface* interface)
        : mInterface(interface), mConnect(true), mHarvest(false), mThirdAnswer(false)
    {
    }

    IInterface* GetInterface() const { return mInterface; }
    bool GetConnect() const { return mConnect; }
    void SetConnect(bool value) { mConnect = value; }
    bool GetHarvest() const { return mHarvest; }
    void SetHarvest(bool value) { mHarvest = value; }
    bool GetThirdAnswer() const { return mThirdAnswer; }
    void SetThirdAnswer(bool value) { mThirdAnswer = value; }

private:
    IInterface* mInterface;
    bool mConnect;
    bool mHarvest;
    bool mThirdAnswer;
};
} // namespace Vorlan
