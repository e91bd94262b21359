#pragma once
#include <vector>

// The USB vendor and product numbers the device layer watches, opens or treats specially.
class UsbDeviceIDs
{
public:
    struct Pair
    {
        int vendorID;
        int productID;
    };

    static constexpr int kEzUsbVendorID = 0x0547;
    static constexpr int kEzUsbProductID = 0x2131;
    static constexpr int kSpectrometerVendorID = 0x2457;
    static constexpr int kDongleVendorID = 0x2458;
    static constexpr int kDongleProductID = 0x0001;

    // Products of the maker's vendor that the layer itself handles.
    static constexpr int kLinkLoaderProductID = 1; // the link controller still without firmware
    static constexpr int kLinkProductID = 2;       // the link running its firmware
    static constexpr int kSerialBridgeProductID = 256;

    // The maker's vendor number is read once from the setting "USB/MakerVendorID"; a number that is
    // no vendor's stands in until it is configured.
    static constexpr int kUnconfiguredMakerVendorID = 0xFFFE;
    static int MakerVendorID();
    static void SetMakerVendorID(int vendorID);

    // The pairs whose arrival and removal are watched, in registration order.
    static std::vector<Pair> WatchedPairs();

    // The manager opens every product of the maker's vendor, but only the watched products of the
    // two outside vendors: anything else on their vendor numbers is not ours to claim.
    static bool IsOpenedByManager(int vendorID, int productID);
};
