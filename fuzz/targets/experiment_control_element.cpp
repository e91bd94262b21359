// An experiment-control element from a document, opened over two sensors the hardware manager knows and
// saved; the saved element, opened and saved again, must come back byte for byte.
#include "FuzzTarget.h"

#include "DomUtils.h"
#include "VorlanManagerTestDouble.h"
#include "ZExperimentControl.h"
#include "ZExperimentSettings.h"
#include "ZNumberedObjectID.h"

#include <QDomDocument>
#include <cstddef>
#include <cstdint>

namespace
{
// Drops each Qt message while it is installed, so text provoked by malformed input does not flood
// the output.
void QuietExperimentMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

class FuzzExperimentControl : public ExperimentControls::ZExperimentControl
{
public:
    FuzzExperimentControl() = default;
};

// The known sensors and two live runs, once for the process.
KavriTest::VorlanManagerTestDouble& FuzzHardware()
{
    // Function statics, because hardware.sensors keeps raw pointers to first and second beyond
    // this call.
    static KavriTest::VorlanManagerTestDouble hardware;
    static KavriTest::FakeSensor first;
    static KavriTest::FakeSensor second;
    static const bool ready = []
    {
        ExperimentControls::ZExperimentSettings::Initialize();
        first.euid = ExperimentUID::FromString(QStringLiteral("{7e000000-0000-0000-0000-000000000001}"));
        second.euid = ExperimentUID::FromString(QStringLiteral("{7e000000-0000-0000-0000-000000000002}"));
        hardware.sensors = {&first, &second};
        Namespaces::ZNumberedObjectID::Create(QStringLiteral("Run"));
        Namespaces::ZNumberedObjectID::Create(QStringLiteral("Run"));
        return true;
    }();
    (void)ready;
    return hardware;
}

// A new control each time, so nothing held in the control object carries over from one pass to the
// next.
QByteArray OpenAndSave(QDomElement& element)
{
    FuzzExperimentControl control;
    control.Open(element);
    QDomDocument out;
    QDomElement saved = out.createElement(QStringLiteral("ExperimentControl"));
    out.appendChild(saved);
    control.Save(saved);
    return DomUtils::ToByteArray(out, -1);
}

QByteArray Reopened(const QByteArray& saved)
{
    QDomDocument doc;
    if (!doc.setContent(saved))
        KavriFuzz::Fail("saved element is not well-formed");
    // Named because OpenAndSave takes a non-const reference, which a temporary cannot bind to.
    QDomElement root = doc.documentElement();
    return OpenAndSave(root);
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    FuzzHardware();
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (root.isNull())
        return 0;
    const QtMessageHandler previous = qInstallMessageHandler(QuietExperimentMessages);
    // The first save may differ from the input and from the second save without a report. With S1
    // saved from the input, once is S2, saved from S1; the next line saves S3 from S2 and requires
    // S3 to equal S2.
    const QByteArray once = Reopened(OpenAndSave(root));
    if (Reopened(once) != once)
        KavriFuzz::Fail("saved element changed on reopening");
    // The early return above comes before the handler is installed, so it has nothing to restore.
    qInstallMessageHandler(previous);
    return 0;
}
