#pragma once
#include "BundleSelectionEvent.h"
#include "ZDataToken.h"
#include "ZEventArgs.h"
#include <memory>

// The argument of a selection task: the selection's column, the rows concerned (0xFFFFFFFF when not
// given), the kind of change and an owned copy of the selection event's arguments.
class ZUpdateAlignedDataAttributeTaskArgs : public ZEventArgs
{
public:
    static constexpr unsigned int kNoRow = 0xFFFFFFFFu;

    ZUpdateAlignedDataAttributeTaskArgs(const ZDataToken& token, unsigned int first, unsigned int last,
                                        BundleSelectionEvent::Enum event, ZEventArgs* selectionArgs)
        : mToken(token), mFirst(first), mLast(last), mEvent(event), mSelectionArgs(selectionArgs)
    {
    }

    const ZDataToken& GetToken() const { return mToken; }
    unsigned int GetFirstIndex() const { return mFirst; }
    unsigned int GetLastIndex() const { return mLast; }
    BundleSelectionEvent::Enum GetEvent() const { return mEvent; }
    ZEventArgs* GetSelectionArgs() const { return mSelectionArgs.get(); }

private:
    ZDataToken mToken;
    unsigned int mFirst;
    unsigned int mLast;
    BundleSelectionEvent::Enum mEvent;
    std::unique_ptr<ZEventArgs> mSelectionArgs;
};
