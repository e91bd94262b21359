#pragma once
#include "KavriSerialInterface.h"

// The balance behind a USB-serial adapter. The adapter's chip is common to many devices, so a port is
// taken only once the balance answers on it.
class BalanceInterface : public KavriSerialInterface
{
public:
    static constexpr int kType = 18;

    BalanceInterface();
    // Releasing always succeeds; a new port is refused until the peer answers as a balance.
    bool SetSerialDriver(ISerialPort* driver) override;

protected:
    // Whether the peer on the port answers as a balance; no balance protocol answers yet.
    virtual bool ProbeBalance(ISerialPort* port);
};
