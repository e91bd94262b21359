/*
 * Turns each driver callback into one line of text in the inherited event log, so a test can
 * compare what happened, and in what order, as strings. The exact wording and number bases are
 * what tests match against.
 */
#pragma once
#include "EventLog.h"
#include "IKavriBLEDriverEvents.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

namespace KavriTest
{
// Plays the wireless interface's part as the driver's owner: records every callback as text.
class RecordingDriverOwner : public IKavriBLEDriverEvents, public EventLog
{
public:
    void OnRecvBatteryInfo(int first, int second, bool a, bool b, bool c) override
    {
        // The three flags are printed as adjacent digits: 3600, 100, true, false, true gives
        // "battery 3600 100 101".
        Add(QStringLiteral("battery %1 %2 %3%4%5")
                .arg(first)
                .arg(second)
                .arg(int(a))
                .arg(int(b))
                .arg(int(c)));
    }
    void OnRecvSensorID(int channel, int sensorId) override
    {
        // The identifier is in hexadecimal without padding: 2030 on channel 1 gives "sensor 1
        // 0x7ee".
        Add(QStringLiteral("sensor %1 0x%2").arg(channel).arg(sensorId, 0, 16));
    }
    void OnSyncDone() override { Add(QStringLiteral("sync done")); }
    void OnInterfaceConnected() override { Add(QStringLiteral("connected")); }
    void OnInterfaceDisconnected(int reason) override { Add(QStringLiteral("disconnected %1").arg(reason)); }
    void OnInterfaceRemoved() override { Add(QStringLiteral("removed")); }
    void OnAccessoryDetected(bool present) override { Add(QStringLiteral("accessory %1").arg(int(present))); }
    void OnError(int characteristicId, int code) override
    {
        Add(QStringLiteral("error 0x%1 %2").arg(characteristicId, 0, 16).arg(code));
    }
    void OnError(int code) override { Add(QStringLiteral("error %1").arg(code)); }
};
} // namespace KavriTest
