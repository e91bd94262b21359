/*
 * Keeps the state common to Bluetooth devices, such as name, signal strength, event handler and
 * the time last seen, and interprets what a device advertises. Connecting and transferring data do
 * nothing here and report false. The name and the handler are each guarded by their own mutex, and
 * Describe gathers the state into one BLEDeviceInfo. ProcessName and ConvertUuid turn advertised
 * names and service UUIDs into the types and numbers used elsewhere.
 */
#include "IBLEDevice.h"

#include "BLEClock.h"
#include "ZHWResourceInfo.h"
#include "ZInterfaceType.h"

#include <QMutexLocker>

#include <cmath>

namespace
{
// The value of one character of the type code that follows '>' in an advertised name.
int CodeValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 36;
    if (u == '*')
        return 62;
    if (u == '#')
        return 63;
    return -1;
}

// Assembles the word low byte first, whatever the byte order of the host: bytes 01 02 00 00 give
// 0x0201. The casts keep the shift by 24 out of signed arithmetic.
uint32_t WordAt(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}
} // namespace

// Starting at the present time gives a new device its full expiry span.
IBLEDevice::IBLEDevice() : mLastSeenMs(Now()) {}

IBLEDevice::~IBLEDevice() = default;

uint64_t IBLEDevice::Now()
{
    return BLEClock::Instance()->NowMs();
}

bool IBLEDevice::Connect(int)
{
    return false;
}

bool IBLEDevice::Disconnect()
{
    // Restarts the expiry span from the moment of disconnecting; without it, a device connected
    // for long could expire at once, as IsExpired ignores the time only while mConnected is set.
    mLastSeenMs = Now();
    mDiscovered = false;
    mConnected = false;
    mClaimed = false;
    return false;
}

bool IBLEDevice::IsConnected()
{
    return false;
}

bool IBLEDevice::IsExpired(uint64_t nowMs)
{
    if (mConnected)
        return false;
    // The device expires only after more than mExpiryMs have passed. The difference is unsigned,
    // so nowMs has to come from the same clock and be no earlier than mLastSeenMs.
    return nowMs - mLastSeenMs > mExpiryMs;
}

bool IBLEDevice::EnableNotifications(int, bool)
{
    return false;
}

int IBLEDevice::GetRSSI() const
{
    return mRssi.GetAverageRSSI();
}

double IBLEDevice::GetDistance() const
{
    const int txPower = mRssi.GetAverageTXPower();
    const int rssi = mRssi.GetAverageRSSI();
    // Path loss in free space: every 20 dB below txPower multiplies the distance by ten. A txPower
    // of -59 and an rssi of -79 give 10, equal values give 1. Dividing by 20.0 keeps the fraction.
    return std::pow(10.0, (txPower - rssi) / 20.0);
}

void IBLEDevice::SetRSSI(int rssi, int txPower)
{
    mRssi.PushValue(rssi, txPower);
}

RssiBufferStats IBLEDevice::GetRssiStats() const
{
    return mRssi.GetBufferStats();
}

void IBLEDevice::ClearRssi()
{
    mRssi.Clear();
}

bool IBLEDevice::SendData(int, const void*, int, bool)
{
    return false;
}

bool IBLEDevice::RecvData(int, void*, int, int&)
{
    return false;
}

bool IBLEDevice::RecvData(int, int)
{
    return false;
}

void IBLEDevice::OnError(int) {}

QString IBLEDevice::GetPeerAddress() const
{
    return QString();
}

BLEDeviceInfo IBLEDevice::Describe()
{
    BLEDeviceInfo info;
    info.mName = GetName();
    info.mInterfaceType = mInterfaceType;
    info.mSubType = mSubType;
    info.mRssi = GetRSSI();
    info.mDistance = GetDistance();
    info.mConnected = mConnected;
    info.mInUse = HasEventHandler();
    info.mStatusFlag = mStatusFlagA;
    return info;
}

void IBLEDevice::DetachFromScanner() {}

// Passing null removes the handler, after which Describe reports the device as not in use.
void IBLEDevice::SetEventHandler(IBLEDeviceEvents* handler)
{
    QMutexLocker lock(&mHandlerMutex);
    mEventHandler = handler;
}

bool IBLEDevice::HasEventHandler() const
{
    QMutexLocker lock(&mHandlerMutex);
    return mEventHandler != nullptr;
}

QString IBLEDevice::GetName() const
{
    QMutexLocker lock(&mNameMutex);
    return mName;
}

void IBLEDevice::SetName(const QString& name)
{
    QMutexLocker lock(&mNameMutex);
    mName = name;
}

// Reduces a UUID to an int, with 0 for null or too few bytes. The maker's UUIDs are tested first
// because their number lies in bytes 3 and 5, high byte first: 1 and 2 there give kMakerIdBase +
// 258. Other UUIDs under 16 bytes use their first two bytes, low byte first.
int IBLEDevice::ConvertUuid(const unsigned char* uuid, int length)
{
    if (uuid == nullptr || length < 2)
        return 0;
    if (uuid[0] == kMakerUuidByte)
    {
        if (length < 6)
            return 0;
        return kMakerIdBase + (uuid[3] << 8) + uuid[5];
    }
    if (length < 16)
        return (uuid[1] << 8) | uuid[0];
    const uint32_t w3 = WordAt(uuid + 12);
    if (w3 == kBaseUuidTail)
        return (uuid[3] << 8) | uuid[2];
    // Folds any other full UUID into 32 bits. The result may be negative, and different UUIDs may
    // share a number.
    return int(~(WordAt(uuid) + WordAt(uuid + 4) + WordAt(uuid + 8) + w3));
}

bool IBLEDevice::IsWantedService(int id)
{
    // The cast makes the shift bring in zeros, so a negative id compares by its plain top byte.
    return (uint32_t(id) >> 24) == uint32_t(kMakerUuidByte) || id == kBalanceService ||
           id == kHeartRateService;
}

// Splits an advertised name into display name, type and status. "Foo 123-4567>A5" gives "Foo
// 123-4567", type kWirelessTypeBase + 10 and, from the 5, statusFlagA true and statusFlagB false.
// When it returns false, the outputs have not been touched.
bool IBLEDevice::ProcessName(const QString& advertisedName, QString& displayName, int& interfaceType,
                             int& subType, bool& statusFlagA, bool& statusFlagB)
{
    if (advertisedName.contains(QLatin1String("Polar")) || advertisedName.contains(QLatin1String("OHBT_")))
    {
        displayName = advertisedName;
        interfaceType = advertisedName.contains(QLatin1String("Polar")) ? kHeartRateStrapType : kBalanceType;
        subType = ZData::InterfaceSubType::None;
        statusFlagA = false;
        statusFlagB = false;
        return true;
    }
    const int dash = advertisedName.indexOf(QLatin1Char('-'));
    const int gt = advertisedName.indexOf(QLatin1Char('>'));
    if (dash < 0 || gt < 0)
        return false;
    const int length = advertisedName.size();
    // Ensures that the characters three places either side of the dash, and the one after '>',
    // exist before they are read.
    if (length < dash + 4 || length < gt + 2 || dash < 3)
        return false;
    if (!advertisedName.at(dash - 3).isDigit() || !advertisedName.at(dash + 3).isDigit())
        return false;

    const QString code = advertisedName.mid(gt + 1);
    interfaceType = kWirelessTypeBase + CodeValue(code.at(0));
    subType = ZData::InterfaceSubType::None;
    bool red = false;
    // The second code character is optional; without it both status flags keep the caller's values
    // and a cart counts as blue.
    if (code.size() > 1)
    {
        const int v = CodeValue(code.at(1));
        // True when bit 0 is set and bit 3 is clear: 1 passes, 9 does not.
        statusFlagA = (v & 9) == 1;
        statusFlagB = (v & 2) != 0;
        red = (v & 4) == 0;
    }
    displayName = advertisedName.left(gt);
    if (interfaceType == kCartType)
    {
        subType = red ? ZData::InterfaceSubType::RedGlidecart : ZData::InterfaceSubType::BlueGlidecart;
        const QLatin1String cart("Cart");
        const int at = displayName.indexOf(cart);
        // The qualifier goes right behind the word, as in "Smart Cart, <qualifier> 123-4567"; a
        // name that begins with "Cart" is left as it is.
        if (at > 0)
        {
            const QString key =
                red ? QStringLiteral("GlidecartRedQualifier") : QStringLiteral("GlidecartBlueQualifier");
            displayName.insert(at + cart.size(),
                               QStringLiteral(", ") +
                                   ZHWResourceInfo::Instance()->GetLocalizedInterfaceName(key));
        }
    }
    return true;
}
