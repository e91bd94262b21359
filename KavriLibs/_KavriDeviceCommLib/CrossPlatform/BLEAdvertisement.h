#pragma once
#include <QString>

// What one advertisement reported through the dongle tells the scanner: its AD structures
// ([length][type][data]) read within the advertisement's own bytes, and the advertised name through
// the name rule.
class BLEAdvertisement
{
public:
    static constexpr int kManufacturerData = 0xFF;
    static constexpr int kTxPowerLevel = 0x0A;
    static constexpr int kCompleteLocalName = 0x09;
    static constexpr int kHeartRateCompany = 0x006B;
    static const char* const kHeartRateName;

    // False when the advertisement is to be ignored as a whole: another company's manufacturer data
    // or a name the rule refuses.
    bool mAccepted = true;
    // Manufacturer data of the heart-rate strap's company.
    bool mHeartRateSeen = false;
    bool mNamed = false;
    QString mName;
    int mInterfaceType = 0;
    int mSubType = 0;
    bool mStatusFlagA = false;
    bool mStatusFlagB = false;
    bool mHasTxPower = false;
    int mTxPower = 0;

    static BLEAdvertisement Parse(const unsigned char* data, int length);
};
