#pragma once
#include "ZCallback.h"
#include <QEvent>

// The posted event that carries one call to a message-queue thread.
class CallbackEvent : public QEvent
{
public:
    static constexpr QEvent::Type CallbackEventType = static_cast<QEvent::Type>(QEvent::User + 1);

    explicit CallbackEvent(const ZCallback& callback) : QEvent(CallbackEventType), mCallback(callback) {}
    ~CallbackEvent() override = default;

    ZCallback& GetCallback() { return mCallback; }

private:
    ZCallback mCallback;
};
