/*
 * Drives the search that reconnects a known wireless device, using a fake wireless service inside
 * a real hardware manager. Start begins discovery, each Check looks once through the devices on
 * offer, and a match on the name ends discovery and adds an interface to the manager. The tests
 * call Check themselves instead of waiting for the interval to pass, so each turn of the search
 * happens at a known point.
 */
#include "BLEDeviceCandidate.h"
#include "HardwareTestSupport.h"
#include "IBLEServices.h"
#include "IInterface.h"
#include "KJBluetoothReconnection.h"
#include "MessageLogCapture.h"
#include "ZEventHandlerHost.h"

#include <gtest/gtest.h>

namespace
{
// The wireless side as the hardware manager sees it: the devices on offer, and whether discovery runs.
class OfferedWirelessDevices : public IBLEServices
{
public:
    // Kept apart from the service because the hardware manager takes ownership of that object; the
    // test can still change the offers and read the counters here.
    struct State
    {
        QVector<BLEDeviceCandidate> offered;
        bool scanning = false;
        int scans = 0;
    };
    // Holds a reference only, so the State has to outlive any use of the service.
    explicit OfferedWirelessDevices(State& state) : mState(state) {}
    QVector<BLEDeviceCandidate> GetAvailableDevices() override { return mState.offered; }
    bool StartScan() override
    {
        // Counts starts and is not lowered by StopScan, so a discovery begun a second time would
        // be noticed.
        ++mState.scans;
        mState.scanning = true;
        return true;
    }
    void StopScan() override { mState.scanning = false; }

private:
    State& mState;
};

BLEDeviceCandidate Offer(const QString& name, int productId, int subType)
{
    BLEDeviceCandidate device;
    device.name = name;
    device.address = name + QStringLiteral("-address");
    device.productID = productId;
    device.subType = subType;
    return device;
}

// The interfaces the hardware manager adds, by type and sub-type: one that no device answers goes again.
class AddedInterfaceKinds : public ZEventHandlerHost
{
public:
    void OnAdded(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs& args)
    {
        // The two numbers are copied during the event, since a stored pointer could be left
        // dangling once the interface is removed again.
        if (args.GetInterface() != nullptr)
            added.append({int(args.GetInterface()->GetType()), int(args.GetInterface()->GetSubType())});
    }
    QVector<QPair<int, int>> added;
};

constexpr int kCartInterfaceType = 1029;

class KJBluetoothReconnectionTest : public KavriHardwareTest::HardwareFixture
{
protected:
    void SetUp() override
    {
        HardwareFixture::SetUp();
        // Has to follow the base SetUp, which provides the hardware manager used here.
        hardware->SetBLEServices(std::make_unique<OfferedWirelessDevices>(wireless));
        hardware->InterfaceAdded.AddDelegate(MakeDelegate(&interfaces, &AddedInterfaceKinds::OnAdded));
    }
    void TearDown() override
    {
        // The handler is a member of this fixture, so it is unsubscribed before the base class
        // tears down. The delegate is built again from the same object and method to match the one
        // added.
        hardware->InterfaceAdded.RemoveDelegate(MakeDelegate(&interfaces, &AddedInterfaceKinds::OnAdded));
        HardwareFixture::TearDown();
    }
    OfferedWirelessDevices::State wireless;
    AddedInterfaceKinds interfaces;
    KJBluetoothReconnection reconnection;
};
} // namespace

TEST_F(KJBluetoothReconnectionTest, OnlyAWirelessInterfaceIdWithAPortNameIsLookedFor)
{
    struct Row
    {
        const char* name;
        int productId;
        QString portName;
    };
    // The ids 1023 and 1280 lie just outside the accepted range of 1024 to 1279. The last row has
    // a valid id, so only its empty port name can cause the refusal.
    const Row rows[] = {{"cable id", 11, QStringLiteral("Glidecart 12")},
                        {"below the wireless ids", 1023, QStringLiteral("Glidecart 12")},
                        {"above the wireless ids", 1280, QStringLiteral("Glidecart 12")},
                        {"negative id", -1024, QStringLiteral("Glidecart 12")},
                        {"no port name", kCartInterfaceType, QString()}};
    for (const Row& row : rows)
    {
        EXPECT_FALSE(KJBluetoothReconnection::IsWirelessDevice(row.productId, row.portName)) << row.name;
        EXPECT_FALSE(reconnection.Start(row.productId, row.portName)) << row.name;
        EXPECT_FALSE(reconnection.IsActive()) << row.name;
    }
    // A refused Start must not have switched discovery on, even briefly.
    EXPECT_EQ(wireless.scans, 0);
    EXPECT_FALSE(KJBluetoothReconnection::DropConnection(QString()));
    EXPECT_TRUE(KJBluetoothReconnection::IsWirelessDevice(1024, QStringLiteral("Skyhop 3")));
    EXPECT_TRUE(KJBluetoothReconnection::IsWirelessDevice(1279, QStringLiteral("Skyhop 3")));
}

TEST_F(KJBluetoothReconnectionTest, TheSearchRunsUntilTheDeviceIsOfferedUnderItsNameThenConnectsIt)
{
    ASSERT_TRUE(reconnection.Start(kCartInterfaceType, QStringLiteral("Glidecart 12")));
    EXPECT_TRUE(wireless.scanning);
    EXPECT_TRUE(reconnection.IsActive());
    EXPECT_EQ(reconnection.GetIntervalMs(), 2500);

    // Nothing offered, then only other devices: the search goes on and adds nothing.
    reconnection.Check();
    // "Glidecart 7" carries the very product id being searched for, so its being passed over shows
    // that the name decides the match.
    wireless.offered = {Offer(QStringLiteral("Glidecart 7"), kCartInterfaceType, 1),
                        Offer(QStringLiteral("Skyhop 3"), 1024, 0)};
    reconnection.Check();
    EXPECT_TRUE(reconnection.IsActive());
    EXPECT_TRUE(wireless.scanning);
    EXPECT_TRUE(interfaces.added.isEmpty());

    // Offered again: discovery stops and the device is added with the id it was updated under and the
    // offer's sub-type.
    wireless.offered.append(
        Offer(QStringLiteral("Glidecart 12"), 1024, ZData::InterfaceSubType::BlueGlidecart));
    KavriTest::MessageLogCapture log;
    reconnection.Check();
    EXPECT_FALSE(reconnection.IsActive());
    EXPECT_FALSE(wireless.scanning);
    // The offer says 1024, but the interface is added as 1029, the id handed to Start; only the
    // sub-type comes from the offer.
    const QVector<QPair<int, int>> cart{{kCartInterfaceType, int(ZData::InterfaceSubType::BlueGlidecart)}};
    EXPECT_EQ(interfaces.added, cart);
    // It is asked for by its name; no device answers here.
    EXPECT_FALSE(log.Lines().filter(QStringLiteral("BLE device for Glidecart 12")).isEmpty());

    // Found once: a further turn looks for nothing.
    reconnection.Check();
    // The device is still on offer, so it would be added a second time if the search had not ended
    // with the first match.
    EXPECT_EQ(interfaces.added, cart);
    EXPECT_EQ(wireless.scans, 1);
}

TEST_F(KJBluetoothReconnectionTest, ANewStartLooksForTheNewDeviceOnly)
{
    ASSERT_TRUE(reconnection.Start(kCartInterfaceType, QStringLiteral("Glidecart 12")));
    // A second Start is accepted while the first search is running and replaces it; the cart
    // offered next is ignored although it was the earlier goal.
    ASSERT_TRUE(reconnection.Start(1042, QStringLiteral("Motion 9")));
    wireless.offered = {Offer(QStringLiteral("Glidecart 12"), kCartInterfaceType, 1)};
    reconnection.Check();
    EXPECT_TRUE(reconnection.IsActive());
    EXPECT_TRUE(interfaces.added.isEmpty());

    wireless.offered.append(Offer(QStringLiteral("Motion 9"), 1042, 0));
    reconnection.Check();
    EXPECT_FALSE(reconnection.IsActive());
    EXPECT_EQ(interfaces.added, (QVector<QPair<int, int>>{{1042, 0}}));
}

TEST_F(KJBluetoothReconnectionTest, WithoutAHardwareManagerNothingStartsAndARunningSearchEnds)
{
    ASSERT_TRUE(reconnection.Start(kCartInterfaceType, QStringLiteral("Glidecart 12")));
    // Removes the manager in the middle of a search: the next Check has to end the search, and a
    // new Start has to be refused.
    Vorlan::RegisterHardware(nullptr);
    reconnection.Check();
    EXPECT_FALSE(reconnection.IsActive());
    EXPECT_FALSE(reconnection.Start(kCartInterfaceType, QStringLiteral("Glidecart 12")));
    // The registration is global, so it is put back before the fixture is torn down.
    Vorlan::RegisterHardware(hardware);
}
