#include "FuzzTarget.h"

#include "MmlDocument.h"
#include "QtMmlDocument.h"
#include "ZMathMLClipboard.h"

// Equation bytes pasted into a text item, in whatever encoding they come: read as the paste reads them,
// written out as a copy writes them, and that text read back again.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const QSharedPointer<QtMmlDocument> equation = ZMathMLClipboard::EquationFromData(bytes);
    if (!equation)
        return 0;
    const QString written = equation->toString();
    if (written.isNull())
        return 0;
    const QString prepared = ZMathMLClipboard::PrepareMathML(written);
    // Escaping may lengthen a text near the reader's limit past it.
    if (prepared.size() > MmlDocument::kMaxTextLength)
        return 0;
    QtMmlDocument again;
    QString error;
    if (!again.setContent(prepared, &error))
        KavriFuzz::Fail("the writer's text does not read back");
    return 0;
}
