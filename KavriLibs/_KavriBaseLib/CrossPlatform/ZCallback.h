#pragma once
#include "ICallback.h"
#include <QMutex>

// Carries one stored call across threads. The call runs under the holder's own mutex, and the holder
// takes that mutex to be destroyed or changed, so it never goes away while its call runs on another
// thread. Destroying or changing a holder from inside its own call is not allowed (it would deadlock).
class ZCallback
{
public:
    ZCallback() = default;
    // Takes ownership of `callback` (may be null).
    explicit ZCallback(ICallback* callback);
    ZCallback(const ZCallback& other);
    ZCallback& operator=(const ZCallback& other);
    ~ZCallback();

    void Invoke();
    // Replaces the held call (deleting the previous one) under the mutex; takes ownership.
    void SetCallback(ICallback* callback);
    void Clear() { SetCallback(nullptr); }
    bool HasCallback() const;

private:
    mutable QMutex mMutex;
    ICallback* mCallback = nullptr;
};
