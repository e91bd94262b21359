/*
 * Checks which wireless devices the chooser offers and in what order, what it says when it has
 * none, and how a choice or a closing is answered. A scripted IBLEServices is installed in the
 * real hardware manager and reads its devices from a State that the fixture owns, so a test can
 * change the surroundings while a dialog is open. Tests of the list and the status text call
 * KJSkyhopDialogData directly and count refreshes instead of waiting. The window tests run the QML
 * dialog, and the last one goes through MainWindow to the warning after a failed connection.
 */
#include "DialogWindowFixture.h"
#include "HardwareTestSupport.h"
#include "KJSkyhopDialog.h"
#include "KJSkyhopDialogData.h"
#include "KJWarningBox.h"
#include "MainWindow.h"

namespace
{
// The hardware manager's wireless side as the scanners would report it, counting discovery requests.
class ChooserBLEServices : public IBLEServices
{
public:
    // Kept apart from the services object, which the hardware manager takes over: the test goes on
    // editing the devices and reading the counts here.
    struct State
    {
        QVector<BLEDeviceCandidate> devices;
        QVector<BTDeviceInfo> classic;
        int scans = 0;
        int stops = 0;
        // What a running discovery reports.
        Vorlan::BluetoothDiscovery::Enum discovery = Vorlan::BluetoothDiscovery::Searching;
    };
    explicit ChooserBLEServices(State& state) : mState(state) {}
    QVector<BLEDeviceCandidate> GetAvailableDevices() override { return mState.devices; }
    QVector<BTDeviceInfo> GetClassicDevices() override { return mState.classic; }
    // Counts the request and reports success, since the count is above zero after the increment.
    bool StartScan() override { return ++mState.scans > 0; }
    void StopScan() override { ++mState.stops; }
    Vorlan::BluetoothDiscovery::Enum GetDiscoveryState() override
    {
        // Discovery counts as running while there are more starts than stops. With 1 scan and 0
        // stops the scripted state is reported; with 1 and 1 it is Stopped, whatever the script
        // says.
        return mState.scans > mState.stops ? mState.discovery : Vorlan::BluetoothDiscovery::Stopped;
    }

private:
    // Only a reference, so the State has to outlive the services object.
    State& mState;
};

// The address is built from the name, so devices with different names also differ in address.
BLEDeviceCandidate Advertised(const QString& name, int productId, int signal)
{
    BLEDeviceCandidate device;
    device.address = name + QStringLiteral("-address");
    device.name = name;
    device.productID = productId;
    device.signalStrength = signal;
    return device;
}

// The real hardware manager over a scripted wireless side: classic interfaces first in its order, then
// the advertising devices, among them a USB interface's type.
class KJSkyhopDialogTest : public KavriHardwareTest::HardwareFixture, protected KJTest::DialogDriver
{
protected:
    void SetUp() override
    {
        HardwareFixture::SetUp();
        strings.SetUp();
        // The expected texts in these tests are English, so the language is fixed here.
        strings.UseLanguage(QStringLiteral("enu"));
        wireless.classic = {
            {"Minka 5", 0, true}, {"Skyhop 12", 0, true}, {"Headset", 0, true}, {"Glintwire Air 2", 0, true}};
        // Deliberately not in order of signal. Logger is the strongest at -10 and would come first
        // if its type were not left out.
        wireless.devices = {Advertised("Cart 7", 1029, -80), Advertised("Skyhop 3", 1024, -50),
                            Advertised("Logger", ZData::InterfaceType::Tethra, -10),
                            Advertised("Motion 9", 1042, -65)};
        hardware->SetBLEServices(std::make_unique<ChooserBLEServices>(wireless));
    }
    void TearDown() override
    {
        strings.TearDown();
        HardwareFixture::TearDown();
    }

    static QStringList ShownRows(ZAppDialog& dialog) { return RowTexts(dialog, "deviceRow", "deviceName"); }

    // The three advertised devices by signal, -50, -65 and -80, then the classic ones in their
    // given order. Logger and Headset are missing, which leaves six rows with indexes 0 to 5.
    const QStringList kOffered{"Skyhop 3", "Motion 9", "Cart 7", "Minka 5", "Skyhop 12", "Glintwire Air 2"};
    KJTest::LanguageTexts strings;
    ChooserBLEServices::State wireless;
};

class KJSkyhopDialogWindowTest : public KJSkyhopDialogTest
{
protected:
    void SetUp() override
    {
        KJSkyhopDialogTest::SetUp();
        window.setGeometry(40, 40, 1024, 768);
        window.show();
    }

    QQmlEngine engine;
    QWidget window;
};
} // namespace

TEST_F(KJSkyhopDialogTest, WirelessDevicesComeStrongestFirstThenTheOlderInterfacesAndNoOtherTypes)
{
    KJSkyhopDialogData data;
    data.UpdateDeviceList();
    QStringList names;
    for (int i = 0; i < data.GetDeviceCount(); ++i)
        names << data.GetDevicePortName(i);
    EXPECT_EQ(names, kOffered);
    // One past the last row and one before the first: the name is empty, connecting is refused and
    // no interface type becomes selected.
    EXPECT_EQ(data.GetDevicePortName(6), QString());
    EXPECT_EQ(data.GetDevicePortName(-1), QString());
    EXPECT_FALSE(data.ConnectToSkyhop(6));
    EXPECT_FALSE(data.ConnectToSkyhop(-1));
    EXPECT_EQ(data.GetSelectedInterfaceType(), 0);
    EXPECT_EQ(data.GetTitleString(), "Wireless Interfaces");
    EXPECT_EQ(data.GetConnetButtonString(), "Connect");

    // A wireless interface of the older kind goes after every wireless device, however strong.
    wireless.classic = {{"Skyhop 1", 0, true}};
    // At -90 this is weaker than any device in the fixture's list, and it still comes before the
    // classic interface.
    wireless.devices = {Advertised("Cart 7", 1029, -90)};
    data.UpdateDeviceList();
    EXPECT_EQ(data.GetDevicePortName(0), "Cart 7");
    EXPECT_EQ(data.GetDevicePortName(1), "Skyhop 1");
}

TEST_F(KJSkyhopDialogTest, AnEmptyListSaysTheSearchGoesOnThenThatItFoundNothingOrWhyItCannotSearch)
{
    using Vorlan::BluetoothDiscovery;
    const QString searching = "Searching for wireless devices...";
    const QString nothing = "No wireless device was found. Make sure it is switched on and nearby.";
    const QString noService = "Bluetooth is unavailable: the computer's Bluetooth service is not running.";
    const QString noAdapter = "Bluetooth is unavailable: no Bluetooth adapter is switched on.";
    struct Case
    {
        // Names the case in the trace of a failure, since all the cases run through the same
        // checks.
        const char* name;
        BluetoothDiscovery::Enum discovery;
        bool discovering;
        // The text after the first refresh, and once the search has had its time.
        QString first;
        QString later;
    };
    // While a search runs, its text gives way to the nothing-found text after enough refreshes.
    // The two Bluetooth faults keep theirs however long it takes. In the last case no discovery
    // was started, so the state is Stopped and nothing-found appears at the first refresh.
    const Case cases[] = {
        {"searching", BluetoothDiscovery::Searching, true, searching, nothing},
        {"service missing", BluetoothDiscovery::ServiceMissing, true, noService, noService},
        {"no adapter", BluetoothDiscovery::AdapterUnavailable, true, noAdapter, noAdapter},
        {"nothing searches", BluetoothDiscovery::Searching, false, nothing, nothing},
    };
    wireless.devices.clear();
    wireless.classic.clear();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wireless.discovery = c.discovery;
        if (c.discovering)
            hardware->StartBluetoothDiscovery();
        // New for each case, so that the refreshes of one case do not count towards the search
        // time of the next.
        KJSkyhopDialogData data;
        data.UpdateDeviceList();
        EXPECT_EQ(data.GetStatusText(), c.first);
        // Together with the refresh above this makes kRefreshesWhileSearching + 1, the point by
        // which the search has had its time.
        for (int i = 0; i < KJSkyhopDialogData::kRefreshesWhileSearching; ++i)
            data.UpdateDeviceList();
        EXPECT_EQ(data.GetStatusText(), c.later);
        if (c.discovering)
            hardware->StopBluetoothDiscovery();
    }

    // A device that turns up late is listed, and nothing stands in its way.
    hardware->StartBluetoothDiscovery();
    KJSkyhopDialogData data;
    // The <= gives the same kRefreshesWhileSearching + 1 refreshes as in the loop over the cases.
    for (int i = 0; i <= KJSkyhopDialogData::kRefreshesWhileSearching; ++i)
        data.UpdateDeviceList();
    EXPECT_EQ(data.GetStatusText(), nothing);
    // The time for searching is already used up, yet a later refresh has to pick up the device and
    // empty the status text.
    wireless.devices = {Advertised("Cart 7", 1029, -80)};
    data.UpdateDeviceList();
    EXPECT_EQ(data.GetDeviceCount(), 1);
    EXPECT_EQ(data.GetStatusText(), QString());
    hardware->StopBluetoothDiscovery();
}

TEST_F(KJSkyhopDialogWindowTest, TheStatusStandsInPlaceOfAnEmptyListAndGoesWhenADeviceIsListed)
{
    KAVRI_REQUIRE_WINDOW();
    wireless.devices.clear();
    wireless.classic.clear();
    // Set before the chooser is built, so that its first list already meets the missing service.
    wireless.discovery = Vorlan::BluetoothDiscovery::ServiceMissing;
    KJSkyhopDialog chooser(&engine, &window);
    QString shown;
    bool hiddenWithADevice = false;
    WhileRunning(chooser,
                 [&]
                 {
                     QQuickItem* status = Item(chooser, "statusText");
                     // Text that is set but hidden counts as not shown, so it is recorded as
                     // empty.
                     shown = status->isVisible() ? status->property("text").toString() : QString();
                     Keep(chooser, "KJSkyhopDialogNoBluetooth");
                     wireless.discovery = Vorlan::BluetoothDiscovery::Searching;
                     wireless.devices = {Advertised("Cart 7", 1029, -80)};
                     // Calls the panel's refresh directly. Both objects live in this thread, so
                     // the call is finished before the next line reads the result.
                     QMetaObject::invokeMethod(chooser.FindPanel(), "refresh");
                     hiddenWithADevice = !status->isVisible() && ShownRows(chooser) == QStringList{"Cart 7"};
                     PressKey(chooser, Qt::Key_Escape);
                 });
    EXPECT_EQ(chooser.exec(), -1);
    EXPECT_EQ(shown, "Bluetooth is unavailable: the computer's Bluetooth service is not running.");
    EXPECT_TRUE(hiddenWithADevice);
}

TEST_F(KJSkyhopDialogWindowTest, ClosingBeforeAChoiceAnswersMinusOneWithoutADeviceAndDiscoveryRunsMeanwhile)
{
    KAVRI_REQUIRE_WINDOW();
    QStringList rows;
    // Copied inside the callback, to show that discovery had been started by the time the chooser
    // was open.
    int scansWhileOpen = 0;
    {
        KJSkyhopDialog chooser(&engine, &window);
        EXPECT_EQ(chooser.FindPanel()->property("title").toString(), "Select Wireless Interface");
        WhileRunning(chooser,
                     [&]
                     {
                         rows = ShownRows(chooser);
                         scansWhileOpen = wireless.scans;
                         Keep(chooser, "KJSkyhopDialog");
                         PressKey(chooser, Qt::Key_Escape);
                     });
        EXPECT_EQ(chooser.exec(), -1);
        EXPECT_EQ(chooser.GetSelectedInterfaceType(), 0);
        EXPECT_EQ(chooser.GetSelectedPortName(), QString());
        // The end of exec() does not stop discovery. That happens when the chooser is destroyed at
        // the end of this block, which is why the count is 1 further down.
        EXPECT_EQ(wireless.stops, 0);
    }
    EXPECT_EQ(rows, kOffered);
    EXPECT_EQ(scansWhileOpen, 1);
    EXPECT_EQ(wireless.stops, 1);
}

TEST_F(KJSkyhopDialogWindowTest, ARefreshKeepsTheCurrentRowsPositionAndDropsItWhenTheListShrinksPastIt)
{
    KAVRI_REQUIRE_WINDOW();
    KJSkyhopDialog chooser(&engine, &window);
    QList<int> current;
    WhileRunning(chooser,
                 [&]
                 {
                     QQuickItem* list = Item(chooser, "deviceList");
                     // Row 2 is Cart 7 in the list as first shown.
                     list->setProperty("currentIndex", 2);
                     // Takes out Motion 9, the last one added. Cart 7 moves up to row 1 and Minka
                     // 5 takes row 2: the index is kept, not the device.
                     wireless.devices.removeLast();
                     QMetaObject::invokeMethod(chooser.FindPanel(), "refresh");
                     current << list->property("currentIndex").toInt();
                     wireless.classic.clear();
                     // Only two rows are left, so index 2 lies past the end and has to become -1
                     // instead of moving to another row.
                     wireless.devices = {Advertised("Cart 7", 1029, -80), Advertised("Skyhop 3", 1024, -50)};
                     QMetaObject::invokeMethod(chooser.FindPanel(), "refresh");
                     current << list->property("currentIndex").toInt();
                     PressKey(chooser, Qt::Key_Escape);
                 });
    EXPECT_EQ(chooser.exec(), -1);
    EXPECT_EQ(current, QList<int>({2, -1}));
}

TEST_F(KJSkyhopDialogWindowTest, AClickedDeviceThatFailsToConnectAnswersFailedToConnect)
{
    KAVRI_REQUIRE_WINDOW();
    KJSkyhopDialog chooser(&engine, &window);
    // Starts as true, so the check below fails unless the callback has seen the button disabled.
    bool closeButtonEnabled = true;
    WhileRunning(chooser,
                 [&]
                 {
                     // Row 4 is Skyhop 12, the second of the classic interfaces after three
                     // advertised devices.
                     ClickItem(chooser, VisualItem(chooser, "deviceRow4"));
                     // The panel is up only during the attempt. The close button is read while it
                     // shows, because the user must not close the chooser in the middle of
                     // connecting.
                     KavriTest::PumpUntil([&] { return Item(chooser, "connectingPanel")->isVisible(); });
                     closeButtonEnabled = chooser.FindPanel()->property("closeButtonEnabled").toBool();
                     Keep(chooser, "KJSkyhopDialogConnecting");
                 });
    EXPECT_EQ(chooser.exec(), KJSkyhopDialogData::FailedToConnect);
    EXPECT_EQ(KJSkyhopDialogData::FailedToConnect, 0xBC5C01);
    EXPECT_FALSE(closeButtonEnabled);
    // The failed attempt does not clear the choice: name and type are still those of the clicked
    // row.
    EXPECT_EQ(chooser.GetSelectedPortName(), "Skyhop 12");
    EXPECT_EQ(chooser.GetSelectedInterfaceType(), 17);
}

namespace
{
// Has no engine or parent window of its own, since MainWindow brings what the chooser needs.
class MainWindowSkyhopWindowTest : public KJSkyhopDialogTest
{
};
} // namespace

TEST_F(MainWindowSkyhopWindowTest, AFailedConnectionIsReportedWithAWarningWithoutCancel)
{
    KAVRI_REQUIRE_WINDOW();
    MainWindow main(QString(), nullptr);
    // Keeps the window's own sensor check from opening a warning over the chooser.
    main.SetSensorWarningRunner([](const ExperimentUID&, bool, const QString&, const QString&)
                                { return -1; });
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, KavriTest::Scaled(5000)));
    QString message;
    bool cancelShown = true;
    // Set up before ShowSkyhopConnections, which returns only when the chooser and the warning
    // after it have both closed.
    WhenShown(KJSkyhopDialog::kSource,
              [&](ZAppDialog& chooser)
              {
                  // Looked for from the click on, so that a slow opening of the chooser does not use up the
                  // wait for the warning.
                  WhenShown(KJWarningBox::kSource,
                            [&](ZAppDialog& box)
                            {
                                message = box.FindPanel()->property("message").toString();
                                cancelShown = Item(box, "cancelButton")->isVisible();
                                Keep(box, "KJSkyhopConnectionFailed");
                                Click(box, "okButton");
                            });
                  ClickItem(chooser, VisualItem(chooser, "deviceRow4"));
              });
    main.ShowSkyhopConnections();
    EXPECT_EQ(message, "Unable to connect via Bluetooth.");
    EXPECT_FALSE(cancelShown);
}
