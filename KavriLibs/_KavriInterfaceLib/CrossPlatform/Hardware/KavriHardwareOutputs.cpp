/*
 * Manages cart fan outputs on the interfaces and answers questions about the outputs that the
 * listed interfaces carry. An output removed with keep set is noted in mRemovedOutputs next to the
 * channel it came from. It leaves that map when RestoreOutput puts it back on the channel, or when
 * DeleteRemovedOutput or ResetRemovedOutputList destroys it. Adding, removing and restoring refuse
 * other output types, while the lookups and voltage changes work on whatever the interfaces hold.
 */
#include "KavriHardware.h"
#include "KavriOutput.h"
#include "ZHWResourceInfo.h"
#include <algorithm>

// The interface must be a glidecart without outputs, so a second call for the same interface
// returns null.
Vorlan::IOutput* KavriHardware::AddOutputToInterface(Vorlan::OutputDeviceType::Enum type,
                                                     Vorlan::IInterface* iface)
{
    if (type != Vorlan::OutputDeviceType::CartFan || iface == nullptr || iface->GetType() != kGlidecartType ||
        !iface->Outputs().isEmpty())
        return nullptr;
    auto* cart = dynamic_cast<KavriInterface*>(iface);
    if (cart == nullptr || !cart->AppendOutputChannel(type))
        return nullptr;
    // AppendOutputChannel reports just success, so the new output is fetched from the list, which
    // was empty before and therefore has it in front.
    const QVector<Vorlan::IOutput*> outputs = cart->Outputs();
    if (outputs.isEmpty() || outputs.front() == nullptr)
        return nullptr;
    Vorlan::IOutput* output = outputs.front();
    // The name is set before the event so that handlers already see it.
    output->SetOutputName(ZHWResourceInfo::Instance()->GetLocalizedInterfaceName("GlideFanAccessory"));
    Vorlan::OutputChangedEventArgs args(iface, true);
    OutputAdded.Raise(*output, args);
    return output;
}

bool KavriHardware::RemoveOutput(Vorlan::IOutput* removed, bool keep)
{
    auto* output = dynamic_cast<KavriOutput*>(removed);
    if (output == nullptr || output->GetOutputDeviceType() != Vorlan::OutputDeviceType::CartFan)
        return false;
    auto* iface = dynamic_cast<KavriInterface*>(output->GetInterface());
    KavriInterfaceChannel* channel = iface == nullptr ? nullptr : iface->GetOutputChannel(output);
    if (channel == nullptr)
        return false;
    if (keep)
        mRemovedOutputs[output] = channel;
    return iface->RemoveOutput(channel, keep);
}

bool KavriHardware::DeleteRemovedOutput(ExperimentUID uid)
{
    for (auto it = mRemovedOutputs.begin(); it != mRemovedOutputs.end(); ++it)
    {
        if (it->first->GetEUID() != uid)
            continue;
        // The pointer is copied first because erase invalidates the iterator.
        KavriOutput* output = it->first;
        mRemovedOutputs.erase(it);
        delete output;
        return true;
    }
    return false;
}

bool KavriHardware::RestoreOutput(Vorlan::IOutput* restored)
{
    auto* output = dynamic_cast<KavriOutput*>(restored);
    if (output == nullptr || output->GetOutputDeviceType() != Vorlan::OutputDeviceType::CartFan)
        return false;
    const auto found = mRemovedOutputs.find(output);
    if (found == mRemovedOutputs.end())
        return false;
    // The channel is found among the listed interfaces' channels, never read through the kept pointer:
    // an interface deleted since then took its channels with it.
    Vorlan::IInterfaceChannel* channel = found->second;
    for (KavriInterface* iface : mInterfaces)
    {
        const KavriInterfaceChannels& channels = iface->GetChannels();
        if (std::find(channels.begin(), channels.end(), channel) == channels.end())
            continue;
        // The entry goes before the output returns to use, otherwise ResetRemovedOutputList would
        // later delete a live output.
        mRemovedOutputs.erase(found);
        return iface->RestoreOutput(output, channel);
    }
    // With the channel gone the entry stays, so the output can still be freed by the delete
    // methods.
    return false;
}

void KavriHardware::ResetRemovedOutputList()
{
    // Swapping empties the member before the first delete, so nothing that runs during destruction
    // finds a dangling key in it.
    std::map<KavriOutput*, Vorlan::IInterfaceChannel*> removed;
    removed.swap(mRemovedOutputs);
    for (const auto& entry : removed)
        delete entry.first;
}

Vorlan::IInterfaceChannel* KavriHardware::GetChannelForOutput(Vorlan::IOutput* output)
{
    if (output == nullptr)
        return nullptr;
    for (KavriInterface* iface : mInterfaces)
        for (KavriInterfaceChannel* channel : iface->GetChannels())
            if (channel->GetOutput() == output)
                return channel;
    return nullptr;
}

void KavriHardware::SetOutputVoltage(Vorlan::IInterface* target, double volts)
{
    auto* iface = dynamic_cast<KavriInterface*>(target);
    if (iface == nullptr || !mInterfaces.contains(iface))
        return;
    // An enabled output at exactly 0.0 is left alone: with volts at 3.0, an output at 2.5 changes
    // to 3.0 and one at 0.0 stays there.
    for (Vorlan::IOutput* output : iface->Outputs())
        if (output != nullptr && output->GetOutputEnabled() && !(output->GetOutputVoltage() == 0.0))
            output->SetOutputVoltage(volts);
}

bool KavriHardware::IsExpansionPortActive()
{
    for (KavriInterface* iface : mInterfaces)
        if (iface->IsExpansionPortActive())
            return true;
    return false;
}

bool KavriHardware::GetHasExpansionPortOutputEnabled() const
{
    for (KavriInterface* iface : mInterfaces)
        for (Vorlan::IInterfaceChannel* channel : iface->Channels())
        {
            Vorlan::IOutput* output = channel->GetOutput();
            if (output != nullptr &&
                output->GetOutputDeviceType() == Vorlan::OutputDeviceType::ExpansionPort &&
                output->GetOutputEnabled())
                return true;
        }
    return false;
}
