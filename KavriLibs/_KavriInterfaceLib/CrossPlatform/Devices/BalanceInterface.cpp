#include "BalanceInterface.h"

BalanceInterface::BalanceInterface() : KavriSerialInterface(static_cast<ZData::InterfaceType::Enum>(kType)) {}

bool BalanceInterface::SetSerialDriver(ISerialPort* driver)
{
    if (driver != nullptr && !ProbeBalance(driver))
        return false;
    return KavriSerialInterface::SetSerialDriver(driver);
}

bool BalanceInterface::ProbeBalance(ISerialPort*)
{
    return false;
}
