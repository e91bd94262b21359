// A repository element from a document: opened into a repository emptied for each input, then saved.
#include "FuzzTarget.h"

#include "IRepository.h"
#include "ZDataValue.h"

#include <QDomDocument>
#include <cstddef>
#include <cstdint>

namespace
{
void QuietRepositoryMessages(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::StagingFolder();
    // The static initializer runs once per process; later inputs reuse the same environment and
    // repository.
    static const bool started = []
    {
        ZDataValue::InitializeEnvironment();
        ZData::StartRepository();
        return true;
    }();
    (void)started;
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (root.isNull())
        return 0;
    // Installed only after the early return for a null root, so that no path leaves the quiet
    // handler in place.
    const QtMessageHandler previous = qInstallMessageHandler(QuietRepositoryMessages);
    ZData::IRepository* repository = ZData::Repository();
    // The repository outlives each input, so it is emptied first to keep one document's data from
    // reaching the next.
    repository->Reset();
    repository->Open(root);
    QDomDocument out;
    QDomElement saved = out.createElement(QStringLiteral("DataRepository"));
    out.appendChild(saved);
    repository->Save(saved);
    qInstallMessageHandler(previous);
    return 0;
}
