/*
 * Drives the hardware manager through a simulated USB bus and checks which interfaces come out of
 * it. Devices are plugged into or pulled from the bus, Rescan lets the manager notice, and the
 * test then reads the interface list, the added event or the log. Other tests skip the bus and add
 * interfaces directly, to check the labels that tell several of them apart. A plug or pull shows
 * in the manager's list after the rescan, so that order has to be kept.
 */
#include "HardwareTestSupport.h"
#include "KavriInterface.h"
#include <QMutex>
#include <QMutexLocker>

using namespace KavriHardwareTest;

namespace
{
class HardwareArrivalTest : public HardwareFixture
{
protected:
    // Plugs a device in and runs the connection polls the manager needs to see it.
    void PlugAndPoll(int vendor, int product)
    {
        bus.Plug(vendor, product);
        Rescan();
    }
    QVector<int> Types() const
    {
        // Types come out in list order, so comparing with a literal vector checks the count and
        // the order as well as the types.
        QVector<int> types;
        for (Vorlan::IInterface* iface : hardware->GetInterfaces())
            types.append(iface->GetType());
        return types;
    }
};

struct AddedCounter : ZEventHandlerHost
{
    int added = 0;
    void OnAdded(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs&) { ++added; }
};
} // namespace

TEST_F(HardwareArrivalTest, MakerProductsMapToInterfaceTypesAndOtherVendorsToNone)
{
    struct Row
    {
        int vendor;
        int product;
        int type;
    };
    // A type of 0 means no interface. Product numbers are not type numbers: 2 maps to 3 and 257 to
    // 9, while 1100 maps to itself. The last row repeats product 2 under another vendor and gets
    // 0, so the vendor takes part in the lookup.
    const Row rows[] = {{kMakerVendor, 2, 3}, {kMakerVendor, 1100, 1100}, {kMakerVendor, 257, 9},
                        {kMakerVendor, 4, 0}, {kMakerVendor, 1280, 0},    {0x2457, 7, 12},
                        {0x1234, 2, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(KavriHardware::InterfaceTypeForDevice(row.vendor, row.product), row.type)
            << row.vendor << ":" << row.product;
    EXPECT_EQ(KavriInterface::ProductIDToIfaceID(4), 0);
    EXPECT_EQ(KavriInterface::ProductIDToIfaceID(257), 9);
    // The reverse lookup also answers 0 when a type has no product number.
    EXPECT_EQ(KavriInterface::IfaceIDToProductID(static_cast<ZData::InterfaceType::Enum>(10)), 0);
}

TEST_F(HardwareArrivalTest, ACableDeviceBecomesAnInterfaceAndLeavesWithIt)
{
    AddedCounter counter;
    // Attached before the device is plugged in, since an arrival that came earlier would not be
    // counted.
    hardware->InterfaceAdded.AddDelegate(MakeDelegate(&counter, &AddedCounter::OnAdded));
    auto device = bus.Plug(kMakerVendor, 2);
    Rescan();
    ASSERT_EQ(Types(), QVector<int>{3});
    EXPECT_EQ(counter.added, 1);
    EXPECT_NE(hardware->GetInterfaces().front()->GetUsbDriver(), nullptr);
    EXPECT_EQ(hardware->GetLastInterfaceType(), 3);
    bus.Pull(device);
    Rescan();
    EXPECT_TRUE(Types().isEmpty());
}

TEST_F(HardwareArrivalTest, UnknownVendorsAndProductsMakeNoInterface)
{
    PlugAndPoll(0x1234, 2);
    PlugAndPoll(kMakerVendor, 4);
    EXPECT_TRUE(Types().isEmpty());
}

TEST_F(HardwareArrivalTest, WithTheLargerSerialInterfaceCurrentADigitalSensorInterfaceIsRejected)
{
    // Puts a type 9 interface in place without any device, so that it is the current type when the
    // USB device of type 3 arrives.
    hardware->AddInterface(static_cast<ZData::InterfaceType::Enum>(9), ZData::InterfaceSubType::None);
    ASSERT_EQ(hardware->GetLastInterfaceType(), 9);
    AddedCounter counter;
    hardware->InterfaceAdded.AddDelegate(MakeDelegate(&counter, &AddedCounter::OnAdded));
    // The USB watcher's thread writes messages too: the capture takes a lock.
    static QMutex sinkMutex;
    // Static because a Qt message handler is a plain function pointer: the lambda may not capture,
    // so it can reach only statics. The text would survive a repeated run in the same process,
    // hence the clear below.
    static QString logged;
    {
        // The inner scope frees the lock before the handler is installed. QMutex is not recursive,
        // so a message logged by this thread while it still held the lock would deadlock.
        QMutexLocker lock(&sinkMutex);
        logged.clear();
    }
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text)
        {
            QMutexLocker lock(&sinkMutex);
            logged.append(text);
        });
    PlugAndPoll(kMakerVendor, 2);
    // The old handler goes back before the checks, so an early failure cannot leave the capture
    // installed for later tests.
    qInstallMessageHandler(previous);
    EXPECT_EQ(Types(), QVector<int>{9});
    EXPECT_EQ(counter.added, 0);
    QMutexLocker lock(&sinkMutex);
    EXPECT_TRUE(logged.contains("Reject interface - current hardware type: 9")) << logged.toStdString();
}

TEST_F(HardwareArrivalTest, QualifiersAreLettersForTwoOrMoreGeneralInterfaces)
{
    // A single interface has an empty qualifier; the letter A appears on it once a second one has
    // been added.
    ScriptedInterface* first = AddScripted(3);
    EXPECT_EQ(first->GetUniqueIDString(), QString());
    ScriptedInterface* second = AddScripted(5);
    ScriptedInterface* third = AddScripted(7);
    AddScripted(11);
    EXPECT_EQ(first->GetUniqueIDString(), "A");
    EXPECT_EQ(second->GetUniqueIDString(), "B");
    EXPECT_EQ(third->GetUniqueIDString(), "C");
    // The type 11 interface takes no letter. Types 3, 5 and 7 use A to C and these 24 continue
    // from D, so the last is the 27th lettered one and follows Z with AA. It sits at index 27
    // because type 11 occupies index 3; had that taken a letter, the result would be AB.
    for (int i = 0; i < 24; ++i)
        AddScripted(5);
    EXPECT_EQ(hardware->GetInterfaces().at(27)->GetUniqueIDString(), "AA");
}

TEST_F(HardwareArrivalTest, TwoBlueCartsTakeTheOrdinalFormatWithOneAndTwo)
{
    // The plain string labels a lone cart, and the Ord string, with %1 replaced by the number,
    // labels carts that share a colour.
    ZHWResourceInfo::Instance()->ReadStringFile(
        QByteArray("[InterfaceStrings]\nGlidecartBlueQualifier=Blue\nGlidecartBlueQualifierOrd=Blue %1\n"
                   "GlidecartRedQualifier=Red\n"));
    auto* blueA = hardware->CreateInterface(static_cast<ZData::InterfaceType::Enum>(1029),
                                            ZData::InterfaceSubType::BlueGlidecart, true);
    hardware->AddInterface(blueA);
    EXPECT_EQ(blueA->GetUniqueIDString(), "Blue");
    auto* blueB = hardware->CreateInterface(static_cast<ZData::InterfaceType::Enum>(1029),
                                            ZData::InterfaceSubType::BlueGlidecart, true);
    hardware->AddInterface(blueB);
    // Adding the second blue cart also relabels the first, from "Blue" to "Blue 1".
    EXPECT_EQ(blueA->GetUniqueIDString(), "Blue 1");
    EXPECT_EQ(blueB->GetUniqueIDString(), "Blue 2");
    auto* red = hardware->CreateInterface(static_cast<ZData::InterfaceType::Enum>(1029),
                                          ZData::InterfaceSubType::RedGlidecart, true);
    hardware->AddInterface(red);
    // Red is counted apart from blue: it is the third cart here but the first red one, so it gets
    // no number.
    EXPECT_EQ(red->GetUniqueIDString(), "Red");
    ZColor color;
    EXPECT_TRUE(red->GetPreferredMeasurementColor(color));
    EXPECT_EQ(color.GetARGB(), ZData::GlidecartColorRed);
}

TEST_F(HardwareArrivalTest, AUsbTokenResolvesOnlyToALiveDriver)
{
    auto device = bus.Plug(kMakerVendor, 2);
    Rescan();
    ASSERT_EQ(Types(), QVector<int>{3});
    UsbDriver* usb = hardware->GetInterfaces().front()->GetUsbDriver();
    const QString token = hardware->UsbDriverToken(usb);
    EXPECT_EQ(hardware->UsbDriverFromToken(token), usb);
    // The driver's address written in hex is not accepted as a token, so callers must obtain
    // tokens from UsbDriverToken.
    EXPECT_EQ(hardware->UsbDriverFromToken(QString::number(reinterpret_cast<quintptr>(usb), 16)), nullptr);
    bus.Pull(device);
    Rescan();
    // The token outlives the driver and now resolves to null. From here on the raw usb pointer
    // must not be dereferenced.
    EXPECT_EQ(hardware->UsbDriverFromToken(token), nullptr);
}
