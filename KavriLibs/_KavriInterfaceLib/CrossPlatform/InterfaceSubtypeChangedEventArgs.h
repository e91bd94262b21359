/*
 * Hands receivers an interface together with its subtype before and after a change, all fixed at
 * construction because there are no setters.
 */
#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"
#include "ZInterfaceType.h"

namespace Vorlan
{
// An interface reported another subtype.
class InterfaceSubtypeChangedEventArgs : public ZEventArgs
{
public:
    InterfaceSubtypeChangedEventArgs(IInterface* interface, ZData::InterfaceSubType::Enum oldSubType,
                                     ZData::InterfaceSubType::Enum newSubType)
        : mInterface(interface), mOldSubType(oldSubType), mNewSubType(newSubType)
    {
    }

    IInterface* GetInterface() const { return mInterface; }
    ZData::InterfaceSubType::Enum GetOldSubType() const { return mOldSubType; }
    ZData::InterfaceSubType::Enum GetNewSubType() const { return mNewSubType; }

private:
    // Borrowed pointer: the class never deletes it, so it is usable only while the interface
    // exists.
    IInterface* mInterface;
    ZData::InterfaceSubType::Enum mOldSubType;
    ZData::InterfaceSubType::Enum mNewSubType;
};
} // namespace Vorlan
