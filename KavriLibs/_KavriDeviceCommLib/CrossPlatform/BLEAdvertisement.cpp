/*
 * Walks an advertisement's AD structures in one pass and collects what they say in a
 * BLEAdvertisement, ending early when a structure is refused.
 */
#include "BLEAdvertisement.h"

#include "IBLEDevice.h"

const char* const BLEAdvertisement::kHeartRateName = "Polar";

BLEAdvertisement BLEAdvertisement::Parse(const unsigned char* data, int length)
{
    BLEAdvertisement advert;
    // Without data the defaults stand: accepted, but unnamed.
    if (data == nullptr)
        return advert;
    auto name = [&](const QString& advertised)
    {
        advert.mNamed = IBLEDevice::ProcessName(advertised, advert.mName, advert.mInterfaceType,
                                                advert.mSubType, advert.mStatusFlagA, advert.mStatusFlagB);
        advert.mAccepted = advert.mNamed;
    };
    for (int offset = 0; offset < length && advert.mAccepted;)
    {
        const int size = data[offset];
        // A structure that runs past the advertisement ends the walk.
        if (size > length - offset - 1)
            break;
        // The size counts the type byte and the data: 3 at offset 0 puts the type at 1, data at 2
        // and 3, and the next structure at 4.
        const unsigned char* field = data + offset + 2;
        const int fieldLength = size - 1;
        // A zero size has no type byte to read, so -1 matches no case and the walk moves on by one
        // byte.
        switch (size == 0 ? -1 : data[offset + 1])
        {
        case kManufacturerData:
            if (fieldLength < 2 || (field[0] | (field[1] << 8)) != kHeartRateCompany)
            {
                advert.mAccepted = false;
                // Leaves only the switch; the loop condition then ends the walk.
                break;
            }
            advert.mHeartRateSeen = true;
            name(QLatin1String(kHeartRateName));
            break;
        case kTxPowerLevel:
            if (fieldLength >= 1)
            {
                advert.mHasTxPower = true;
                // The byte is signed: 0xF4 becomes -12.
                advert.mTxPower = static_cast<signed char>(field[0]);
            }
            break;
        case kCompleteLocalName:
            name(QString::fromUtf8(reinterpret_cast<const char*>(field), fieldLength));
            break;
        default:
            break;
        }
        offset += size + 1;
    }
    return advert;
}
