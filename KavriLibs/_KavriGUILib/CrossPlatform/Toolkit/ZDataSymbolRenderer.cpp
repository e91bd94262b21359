/*
 * Turns a data symbol into an SVG document and keeps it loaded in a QSvgRenderer. CreateImage
 * looks the symbol's key up in a map shared by all instances, calls Draw only on a miss, and notes
 * the key it loaded. GetSvgRenderer compares that key with the symbol's present one, which is how
 * changes made through GetDataSymbol are noticed without any signal. The map has no lock, so
 * everything here belongs to the GUI thread.
 */
#include "ZDataSymbolRenderer.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPolygon>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <map>

namespace
{
const int kDrawingSize = 64;

// The outline of every shape in the 64 by 64 drawing, by shape number; the circle is drawn as an ellipse.
const QVector<QPoint> kShapeOutlines[ZDataSymbol::ShapeCount] = {
    {{32, 1}, {33, 1}, {63, 54}, {1, 54}},                                        // triangle up
    {{1, 1}, {63, 1}, {63, 63}, {1, 63}},                                         // square
    {},                                                                           // circle
    {{32, 1}, {33, 1}, {63, 32}, {63, 33}, {33, 63}, {32, 63}, {1, 33}, {1, 32}}, // diamond
    {{1, 1}, {1, 63}, {32, 33}, {33, 33}, {63, 63}, {63, 1}, {33, 32}, {32, 32}}, // bow tie
    {{1, 10}, {63, 10}, {33, 63}, {32, 63}},                                      // triangle down
    {{1, 1}, {63, 1}, {33, 32}, {33, 33}, {63, 63}, {1, 63}, {32, 33}, {32, 32}}, // hourglass
    {{10, 1}, {64, 32}, {64, 33}, {10, 63}},                                      // triangle right
    {{54, 1}, {1, 32}, {1, 33}, {54, 63}}};                                       // triangle left

// The generator gives the document's size in millimetres, which readers turn into pixels at different
// resolutions; in user units every reader sees 64 by 64.
QByteArray WithPixelSize(QByteArray svg)
{
    // Only the opening svg tag is edited, so sizes of elements inside the drawing stay as they
    // are. The cut stops before '>', which the last part puts back; for example width="20mm"
    // becomes width="64". Without such a tag the document is returned unchanged.
    const int start = svg.indexOf("<svg");
    const int end = svg.indexOf('>', start);
    if (start < 0 || end < 0)
        return svg;
    QString tag = QString::fromUtf8(svg.mid(start, end - start));
    const QString size = QString::number(kDrawingSize);
    tag.replace(QRegularExpression(QStringLiteral("\\bwidth=\"[^\"]*\"")),
                QStringLiteral("width=\"%1\"").arg(size));
    tag.replace(QRegularExpression(QStringLiteral("\\bheight=\"[^\"]*\"")),
                QStringLiteral("height=\"%1\"").arg(size));
    return svg.left(start) + tag.toUtf8() + svg.mid(end);
}
} // namespace

void ZDataSymbolRenderer::Initialize()
{
    ZDataSymbol::InitializeStandardColors();
}

ZDataSymbolRenderer::ZDataSymbolRenderer() : ZDataSymbolRenderer(ZDataSymbol()) {}

ZDataSymbolRenderer::ZDataSymbolRenderer(const ZDataSymbol& symbol) : mSymbol(symbol)
{
    CreateImage();
}

// A QObject cannot be copied, so the base starts fresh, without the other's parent or connections.
// The copy gets a QSvgRenderer of its own and shares only the drawing's bytes.
ZDataSymbolRenderer::ZDataSymbolRenderer(const ZDataSymbolRenderer& other) : QObject(), mSymbol(other.mSymbol)
{
    CreateImage();
}

ZDataSymbolRenderer& ZDataSymbolRenderer::operator=(const ZDataSymbolRenderer& other)
{
    if (this != &other)
    {
        mSymbol = other.mSymbol;
        // Assignment replaces the renderer object, so a pointer obtained earlier from
        // GetSvgRenderer must not be used afterwards. A mere change of colour keeps the object and
        // reloads it.
        mSvgRenderer.reset();
        CreateImage();
    }
    return *this;
}

// Defined here because the unique_ptr needs the complete QSvgRenderer type to delete it.
ZDataSymbolRenderer::~ZDataSymbolRenderer() = default;

ZDataSymbolRenderer::Key ZDataSymbolRenderer::KeyOf(const ZDataSymbol& symbol)
{
    // Alpha is left out because SetFill ignores it: two colours that differ only in alpha give the
    // same drawing.
    const ZColor color = symbol.GetColor();
    return {int(symbol.GetShape()), symbol.GetSize(), int(color.Red()), int(color.Green()),
            int(color.Blue())};
}

QSvgRenderer* ZDataSymbolRenderer::GetSvgRenderer()
{
    if (!mSvgRenderer || KeyOf(mSymbol) != mDrawnKey)
        CreateImage();
    return mSvgRenderer.get();
}

void ZDataSymbolRenderer::CreateImage()
{
    if (!mSvgRenderer)
        mSvgRenderer = std::make_unique<QSvgRenderer>();
    // GUI thread only, like every painter and SVG renderer.
    static std::map<Key, QByteArray> drawings;
    const Key key = KeyOf(mSymbol);
    auto found = drawings.find(key);
    // Entries are not removed, so the map grows by one for each distinct key. The QByteArray taken
    // from it shares its bytes until one side is modified.
    if (found == drawings.end())
        found = drawings.emplace(key, Draw()).first;
    mDrawing = found->second;
    // Has to be recorded with each load; otherwise GetSvgRenderer would reload on every call or
    // miss a change.
    mDrawnKey = key;
    mSvgRenderer->load(mDrawing);
}

void ZDataSymbolRenderer::SetFill(QPainter& painter) const
{
    // The symbol's colour is an RGB value: whatever alpha it carries, the symbol is opaque.
    const ZColor color = mSymbol.GetColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        QBrush(QColor(int(color.Red()), int(color.Green()), int(color.Blue())), Qt::SolidPattern));
}

void ZDataSymbolRenderer::DrawPolygon(QPainter& painter, const QPolygon& polygon) const
{
    SetFill(painter);
    painter.drawPolygon(polygon, Qt::OddEvenFill);
}

QByteArray ZDataSymbolRenderer::Draw() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);

    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(kDrawingSize, kDrawingSize));
    // The view box runs from 0 to 63, so the circle drawn between (0, 0) and (63, 63) touches all
    // four sides.
    generator.setViewBox(QRectF(0, 0, kDrawingSize - 1, kDrawingSize - 1));
    generator.setTitle(QStringLiteral("Data Symbol"));
    generator.setDescription(QStringLiteral("An SVG drawing created to be a data symbol."));

    QPainter painter(&generator);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    // The circle needs its own branch because its outline entry is empty. A shape number outside
    // the table paints nothing, and the result is a document without a shape.
    const int shape = mSymbol.GetShape();
    if (shape == ZDataSymbol::Circle)
    {
        SetFill(painter);
        painter.drawEllipse(QRectF(QPointF(0, 0), QPointF(63, 63)));
    }
    else if (shape >= 0 && shape < ZDataSymbol::ShapeCount)
    {
        DrawPolygon(painter, QPolygon(kShapeOutlines[shape]));
    }
    // The generator completes the document when painting ends, so this must come before the bytes
    // are read.
    painter.end();
    return WithPixelSize(bytes);
}
