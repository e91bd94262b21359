#include "FuzzTarget.h"

#include "DomUtils.h"
#include "ZCalcManager.h"

#include <QDomDocument>

namespace
{
QByteArray Saved(ZCalcManager& manager)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("CalculationManager"));
    document.appendChild(element);
    manager.Save(element);
    return DomUtils::ToByteArray(document, -1);
}
} // namespace

// A whole "CalculationManager" element of a document: its "Container" elements, each with its "Expression"
// elements and their trees, read into the running calculator, written, and what was written read and
// written again. The calculator is reset now and then, so that inputs meet scopes left by earlier ones.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    static int inputs = 0;
    if (!ZCalcManager::Instance())
        ZCalcManager::Start(nullptr);
    ZCalcManager& manager = *ZCalcManager::Instance();
    if (inputs++ % 64 == 0)
        manager.Reset();

    QDomDocument document;
    QDomElement root = KavriFuzz::ParseRoot(data, size, document);
    if (root.isNull())
        return 0;
    manager.Open(root);
    const QByteArray written = Saved(manager);
    QDomDocument again;
    if (!again.setContent(written))
        KavriFuzz::Fail("a written element that is no XML");
    QDomElement rewritten = again.documentElement();
    manager.Open(rewritten);
    Saved(manager);
    return 0;
}
