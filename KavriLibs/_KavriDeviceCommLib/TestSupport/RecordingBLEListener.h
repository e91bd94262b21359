/*
 * Records received data as pairs of characteristic and bytes, and the other callbacks as lines of
 * text in the inherited event log. The two records are separate, so the order between data and
 * events is not kept.
 */
#pragma once
#include "EventLog.h"
#include "IBLEDeviceEvents.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace KavriTest
{
// Plays a driver's part as a device's listener: records every call, from any thread.
class RecordingBLEListener : public IBLEDeviceEvents, public EventLog
{
public:
    void OnRecvData(int characteristicId, const void* data, int length) override
    {
        QMutexLocker lock(&mMutex);
        // The bytes are copied, so the caller may reuse its buffer after the call.
        mData.emplace_back(characteristicId, QByteArray(static_cast<const char*>(data), length));
    }
    void OnError(int characteristicId, int code) override
    {
        Add(QStringLiteral("error %1 %2").arg(characteristicId).arg(code));
    }
    void OnError(int code) override { Add(QStringLiteral("error %1").arg(code)); }
    void OnConnected() override { Add(QStringLiteral("connected")); }
    void OnDisconnected(int reason) override { Add(QStringLiteral("disconnected %1").arg(reason)); }

    std::vector<std::pair<int, QByteArray>> Data() const
    {
        // Returns a copy, as other threads may still be adding.
        QMutexLocker lock(&mMutex);
        return mData;
    }

private:
    std::vector<std::pair<int, QByteArray>> mData;
};
} // namespace KavriTest
