#include "FuzzTarget.h"

#include "MmlDocument.h"
#include "QtMmlDocument.h"
#include "ZHtmlClipboard.h"
#include "ZMathMLClipboard.h"

namespace
{
// The bytes as pasted HTML: measured as the importer would build them, before it is allowed to.
void MeasureAsHtml(const QByteArray& bytes)
{
    const QString html = QString::fromUtf8(bytes);
    const ZHtmlClipboard::Shape shape = ZHtmlClipboard::Measure(html);
    if (shape.depth > shape.elements)
        KavriFuzz::Fail("an open element was not counted");
    if (ZHtmlClipboard::Refusal(html).isNull() && shape.length < html.size())
        KavriFuzz::Fail("HTML within the limits was not measured to its end");
}
} // namespace

// Bytes pasted into a text item. As an equation, in whatever encoding they come: read as the paste reads
// them, written out as a copy writes them, and that text read back again. As HTML: measured for the limits.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    MeasureAsHtml(bytes);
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
