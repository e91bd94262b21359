#include "BLEInterface.h"
#include "KavriBLEDriver.h"
#include "KavriHardware.h"

BLEInterface::BLEInterface(ZData::InterfaceType::Enum type, ZData::InterfaceSubType::Enum subType)
    : KavriUsbInterface(type)
{
    SetSubType(subType);
    if (KavriHardware* hardware = Manager())
        mLastTimeSync = hardware->Clock().Now();
}

BLEInterface::~BLEInterface()
{
    if (mOwnDriver)
        mOwnDriver->SetEventHandler(nullptr);
}

void BLEInterface::SetBLEDriver(KavriBLEDriver* driver)
{
    if (mOwnDriver && driver != mOwnDriver.get())
    {
        mOwnDriver->SetEventHandler(nullptr);
        mOwnDriver.reset();
    }
    mBLEDriver = driver;
}

bool BLEInterface::ConnectToHardware(const QString& name)
{
    if (mBLEDriver != nullptr)
        return true;
    auto driver = std::make_unique<KavriBLEDriver>();
    if (!driver->Connect(name, mPeerAddress))
        return false;
    driver->SetEventHandler(this);
    mOwnDriver = std::move(driver);
    mBLEDriver = mOwnDriver.get();
    return true;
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
