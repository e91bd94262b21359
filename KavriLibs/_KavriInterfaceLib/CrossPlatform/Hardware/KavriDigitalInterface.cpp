/*
 * Collects the digital channels of the manager's interfaces and answers the queries about single
 * events and channels.
 */
#include "KavriDigitalInterface.h"
#include "KavriHardware.h"

Vorlan::InterfaceChannelCollection KavriDigitalInterface::GetAllDigitalChannels()
{
    Vorlan::InterfaceChannelCollection out;
    KavriHardware* hardware = KavriHardware::Instance();
    // Without a running manager the caller gets an empty collection, not an error.
    if (hardware == nullptr)
        return out;
    QVector<KavriInterface*> interfaces;
    hardware->GetAllInterfaces(interfaces);
    for (KavriInterface* iface : interfaces)
        for (KavriInterfaceChannel* channel : iface->GetChannels())
            if (channel->GetChannelType() == Vorlan::ChannelType::VexoDigital)
                out.append(channel);
    return out;
}

bool KavriDigitalInterface::ProcessData(DigitalEventRecord&)
{
    return true;
}

bool KavriDigitalInterface::IsChannelUsedByCustomTimer(Vorlan::IInterfaceChannel* channel) const
{
    // A null channel counts as unused, so callers need not test for it first.
    return channel != nullptr && channel->HasCustomTimers();
}
