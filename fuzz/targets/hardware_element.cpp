// Opens the input as a document's hardware element on a manager whose bus holds no device, saves the
// result and opens the saved element again; every pass starts from a reset manager with one interface.
#include "FuzzTarget.h"

#include "DeviceSettingsSandbox.h"
#include "FuzzCatalogue.h"
#include "FakeUsbBus.h"
#include "KavriDigitalInterface.h"
#include "KavriHardware.h"
#include "UsbBackendFactory.h"

#include <QtGlobal>
#include <climits>
#include <cstdlib>

namespace
{
void QuietHardwareMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// The manager in timer mode on an empty simulated bus, with the shipped catalogue; made once.
KavriHardware* Manager()
{
    static KavriTest::DeviceSettingsSandbox settings;
    static KavriTest::FakeUsbBus bus;
    static KavriHardware* hardware = []
    {
        UsbBackendFactory::Install([] { return bus.CreateBackend(); });
        KavriFuzz::LoadShippedCatalogue();
        KavriHardware::Start(true);
        // The manager's threads stop before the bus and the settings they use go away.
        std::atexit(
            []
            {
                KavriHardware::Stop();
                UsbBackendFactory::Install(nullptr);
            });
        return KavriHardware::Instance();
    }();
    return hardware;
}

} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    KavriFuzz::EnsureApplication();
    const QtMessageHandler previous = qInstallMessageHandler(QuietHardwareMessages);
    KavriHardware* hardware = Manager();
    hardware->ResetVorlan();
    // Something to take down: an interface with its channels, and a custom timer.
    hardware->AddUnconnectedInterface(static_cast<ZData::InterfaceType::Enum>(10),
                                      ZData::InterfaceSubType::None, true);
    hardware->GetKavriDigitalInterface()->CreateCustomTimer(QString());

    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (!root.isNull())
    {
        hardware->Open(root);
        QDomDocument saved;
        QDomElement element = saved.createElement(QStringLiteral("Hardware"));
        saved.appendChild(element);
        hardware->Save(element);
        if (!hardware->Open(element))
            KavriFuzz::Fail("a saved hardware element does not open");
    }
    hardware->ResetVorlan();
    qInstallMessageHandler(previous);
    return 0;
}
