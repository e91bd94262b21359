/*
 * Manages timers built on digital events across interfaces and counts photogates, in total or for
 * one interface. Callers hold custom timers by pointer and pass that pointer back to remove or
 * restore them.
 */
#pragma once
#include "VorlanTypes.h"
#include <QString>
#include <QVector>

namespace Vorlan
{
// The digital-timer object: user timers, custom timers and the photogates, in slot order.
class IDigitalInterface
{
public:
    virtual SensorCollection GetUserTimers() = 0;
    virtual QVector<ICustomTimer*> GetCustomTimers() = 0;
    virtual ICustomTimer* CreateCustomTimer(const QString& definition) = 0;
    // With keepForUndo, the same pointer can later go to RestoreCustomTimer, or to
    // DeleteRemovedCustomTimer to give it up for good.
    virtual bool RemoveCustomTimer(ICustomTimer* timer, bool keepForUndo) = 0;
    virtual bool RestoreCustomTimer(ICustomTimer* timer) = 0;
    virtual bool DeleteRemovedCustomTimer(ICustomTimer* timer) = 0;
    virtual InterfaceChannelCollection GetAllDigitalChannels() = 0;
    virtual bool HasPhotogates() = 0;
    virtual int NumPhotogates() = 0;
    virtual int NumInterfacePhotogates(IInterface* iface, bool includeAdapters) = 0;
    virtual ~IDigitalInterface() = default;
};
} // namespace Vorlan
