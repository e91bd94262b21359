#pragma once
#include "ZDataSymbol.h"

#include <QByteArray>
#include <QObject>
#include <array>
#include <memory>

class QPainter;
class QPolygon;
class QSvgRenderer;

// The image of a data set's plot marker: a small SVG drawing of the symbol's shape in its colour, which
// callers paint at any size. Drawings are kept in memory, keyed by shape, size and colour, so that each
// distinct symbol is drawn once per process however many renderers show it.
class ZDataSymbolRenderer : public QObject
{
    Q_OBJECT
public:
    // Prepares the standard colours of new symbols; called once at start-up.
    static void Initialize();

    ZDataSymbolRenderer();
    explicit ZDataSymbolRenderer(const ZDataSymbol& symbol);
    ZDataSymbolRenderer(const ZDataSymbolRenderer& other);
    ZDataSymbolRenderer& operator=(const ZDataSymbolRenderer& other);
    ~ZDataSymbolRenderer() override;

    // The symbol drawn; callers may change its size or colour, and the next GetSvgRenderer follows.
    ZDataSymbol& GetDataSymbol() { return mSymbol; }
    const ZDataSymbol& GetDataSymbol() const { return mSymbol; }

    // Loaded with the drawing of the symbol as it is now.
    QSvgRenderer* GetSvgRenderer();
    // The SVG document last loaded; shared with every renderer of the same symbol.
    QByteArray GetSvgData() const { return mDrawing; }

    void CreateImage();
    void DrawPolygon(QPainter& painter, const QPolygon& polygon) const;

private:
    // Shape, size, red, green, blue: the five numbers apart, so that no two symbols share a drawing.
    using Key = std::array<int, 5>;
    static Key KeyOf(const ZDataSymbol& symbol);
    void SetFill(QPainter& painter) const;
    QByteArray Draw() const;

    ZDataSymbol mSymbol;
    Key mDrawnKey{};
    QByteArray mDrawing;
    std::unique_ptr<QSvgRenderer> mSvgRenderer;
};
