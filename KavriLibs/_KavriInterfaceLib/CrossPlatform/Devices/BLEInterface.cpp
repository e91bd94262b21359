#include "BLEInterface.h"
#include "KavriHardware.h"

BLEInterface::BLEInterface(ZData::InterfaceType::Enum type, ZData::InterfaceSubType::Enum subType)
    : KavriUsbInterface(type)
{
    SetSubType(subType);
    if (KavriHardware* hardware = Manager())
        mLastTimeSync = hardware->Clock().Now();
}

bool BLEInterface::DetermineTimeOffset(unsigned int*)
{
    KavriHardware* hardware = Manager();
    if (mBLEDriver == nullptr || hardware == nullptr)
        return false;
    mTimeSyncInProgress = true;
    mLastTimeSync = hardware->Clock().Now();
    hardware->BLEServices().StartTimeSync(mBLEDriver);
    return true;
}
