/*
 * Owns one callback object and guards it with a mutex during calls, copies and replacement. Copies
 * hold their own clone, so two holders never share a callback.
 */
#include "ZCallback.h"

ZCallback::ZCallback(ICallback* callback) : mCallback(callback) {}

ZCallback::ZCallback(const ZCallback& other)
{
    QMutexLocker lock(&other.mMutex);
    mCallback = other.mCallback != nullptr ? other.mCallback->Clone() : nullptr;
}

ZCallback& ZCallback::operator=(const ZCallback& other)
{
    if (this == &other)
        return *this;
    // Cloned under the other holder's mutex and stored under this one's. The two are never held
    // together, so opposite assignments on two threads cannot deadlock.
    ICallback* copy = nullptr;
    {
        QMutexLocker lock(&other.mMutex);
        copy = other.mCallback != nullptr ? other.mCallback->Clone() : nullptr;
    }
    SetCallback(copy);
    return *this;
}

ZCallback::~ZCallback()
{
    QMutexLocker lock(&mMutex);
    delete mCallback;
    mCallback = nullptr;
}

void ZCallback::Invoke()
{
    QMutexLocker lock(&mMutex);
    if (mCallback != nullptr)
        mCallback->Invoke();
}

void ZCallback::SetCallback(ICallback* callback)
{
    QMutexLocker lock(&mMutex);
    delete mCallback;
    mCallback = callback;
}

bool ZCallback::HasCallback() const
{
    QMutexLocker lock(&mMutex);
    return mCallback != nullptr;
}
