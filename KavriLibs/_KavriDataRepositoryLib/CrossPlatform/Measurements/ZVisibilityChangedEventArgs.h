/*
 * Holds the visibility before and after a change for event handlers; both values can be
 * overwritten later, and equal values are accepted without a check.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class ZVisibilityChangedEventArgs : public ZEventArgs
{
public:
    ZVisibilityChangedEventArgs(bool oldVisible, bool newVisible)
        : mOldVisible(oldVisible), mNewVisible(newVisible)
    {
    }
    bool GetOldVisible() const { return mOldVisible; }
    bool GetNewVisible() const { return mNewVisible; }
    void SetOldVisible(bool value) { mOldVisible = value; }
    void SetNewVisible(bool value) { mNewVisible = value; }

private:
    bool mOldVisible;
    bool mNewVisible;
};
} // namespace ZData
