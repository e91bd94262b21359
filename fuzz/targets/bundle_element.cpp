// A bundle element from a document (the common part and each kind's own properties and source bundle),
// opened into a new bundle of the kind the first byte picks, then saved.
#include "FuzzTarget.h"

#include "IDataBundle.h"
#include "IRepository.h"
#include "ZDataValue.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <cstddef>
#include <cstdint>

namespace
{
void QuietBundleMessages(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::StagingFolder();
    static const bool started = []
    {
        ZDataValue::InitializeEnvironment();
        ZData::StartRepository();
        return true;
    }();
    (void)started;
    if (size < 1)
        return 0;
    const uint8_t kind = data[0] % 5;
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data + 1, size - 1, doc);
    if (root.isNull())
        return 0;
    const QtMessageHandler previous = qInstallMessageHandler(QuietBundleMessages);
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataBundle* bundle = nullptr;
    switch (kind)
    {
    case 0: bundle = repository->CreateDataBundle1D(nullptr); break;
    case 1: bundle = repository->CreateDataBundle2D(nullptr); break;
    case 2: bundle = repository->CreateDataBundlenD(nullptr); break;
    case 3: bundle = repository->CreateDataBundleFFT(nullptr); break;
    default: bundle = repository->CreateDataBundleHistogram(nullptr); break;
    }
    if (bundle != nullptr)
    {
        bundle->Open(root);
        QDomDocument out;
        QDomElement saved = out.createElement(QStringLiteral("Bundle"));
        out.appendChild(saved);
        bundle->Save(saved);
        repository->ReleaseBundleInterface(bundle);
        // Released bundles go on the next event-loop turn.
        QCoreApplication::processEvents();
    }
    qInstallMessageHandler(previous);
    return 0;
}
