#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"
#include "ZInterfaceType.h"

namespace Vorlan
{
// Asks whether an interface type is supported; handlers may clear the answer.
class InterfaceSupportQueryEventArgs : public ZEventArgs
{
public:
    explicit InterfaceSupportQueryEventArgs(ZData::InterfaceType::Enum interfaceType)
        : mInterfaceType(interfaceType), mSupported(interfaceType != 23)
    {
    }

    ZData::InterfaceType::Enum GetInterfaceType() const { return mInterfaceType; }
    bool GetSupported() const { return mSupported; }
    void SetSupported(bool value) { mSupported = value; }

private:
    ZData::InterfaceType::Enum mInterfaceType;
    bool mSupported;
};
} // namespace Vorlan
