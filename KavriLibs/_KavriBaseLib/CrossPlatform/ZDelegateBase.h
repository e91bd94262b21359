#pragma once
#include <QString>
#include <atomic>
#include <cstring>
#include <typeinfo>

class ZEventHandlerHost;
class ZEventBase;

// Identifies the member function a delegate calls; compared together with the host.
class ZDelegateIdentity
{
public:
    ZDelegateIdentity() = default;

    template <typename F> static ZDelegateIdentity Of(F function)
    {
        static_assert(sizeof(F) <= sizeof(mBytes), "member-function pointer too large");
        ZDelegateIdentity id;
        id.mType = &typeid(F);
        std::memcpy(id.mBytes, &function, sizeof(F));
        return id;
    }

    bool operator==(const ZDelegateIdentity& other) const
    {
        if (mType == nullptr || other.mType == nullptr)
            return mType == other.mType;
        return *mType == *other.mType && std::memcmp(mBytes, other.mBytes, sizeof(mBytes)) == 0;
    }
    bool operator!=(const ZDelegateIdentity& other) const { return !(*this == other); }

private:
    const std::type_info* mType = nullptr;
    unsigned char mBytes[4 * sizeof(void*)] = {};
};

// Base of every delegate: the subscriber, the identity of its handler and a name.
class ZDelegateBase
{
public:
    ZDelegateBase(ZEventHandlerHost* host, const ZDelegateIdentity& identity, const QString& name);
    ZDelegateBase(const ZDelegateBase& other);
    ZDelegateBase& operator=(const ZDelegateBase&) = delete;
    virtual ~ZDelegateBase();

    ZEventHandlerHost* GetHost() const { return mHost; }
    const ZDelegateIdentity& GetIdentity() const { return mIdentity; }
    const QString& GetName() const { return mName; }

    // Same host pointer and same handler; the name does not take part.
    bool IsEqual(const ZDelegateBase& other) const
    {
        return mHost == other.mHost && mIdentity == other.mIdentity;
    }

    static QString DefaultName();

private:
    friend class ZEventBase;
    friend class ZEventHandlerHost;

    ZEventHandlerHost* mHost;
    ZDelegateIdentity mIdentity;
    QString mName;

    // Bookkeeping of the events that hold this clone. A raise pins before it checks mRemoved and a removal
    // marks before it reads mPins (both sequentially consistent), so a call either sees the removal or is
    // counted by the remover.
    std::atomic<int> mPins{0};    // raises currently inside Invoke
    std::atomic<int> mWaiters{0}; // host destructors waiting for those raises
    std::atomic<bool> mRemoved{false};
};
