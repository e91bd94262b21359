/*
 * Holds the shape and colour of a data symbol, stores them in a DOM element, and hands out a
 * running series of symbols. The series lives in one static symbol that NextSymbol, NextColorOnly
 * and NextShapeOnly all move, so a call to one affects what the others return next.
 * InitializeStandardColors installs the full palette and restarts the series; until then symbols
 * draw on a short fallback list.
 */
#include "ZDataSymbol.h"
#include "DomUtils.h"

#include <QDomElement>

namespace
{
const QString ShapeAttribute = QStringLiteral("Shape");
const QString RGBColorAttribute = QStringLiteral("RGBColor");
const QString ColorElement = QStringLiteral("Color");

const unsigned int StandardColors[] = {
    0xFF7F00FF, 0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFF7F00, 0xFFC84242,
    0xFF4242C8, 0xFF42C842, 0xFFC842C8, 0xFF42C8C8, 0xFFC88542, 0xFF4285C8, 0xFFC84285, 0xFF42C885,
    0xFF8542C8, 0xFF85C842, 0xFFC80000, 0xFF0000C8, 0xFF00C800, 0xFFC800C8, 0xFF00C8C8, 0xFFC86400,
    0xFF0064C8, 0xFFC80064, 0xFF00C864, 0xFF6400C8, 0xFF64C800, 0xFFB43C3C, 0xFF3C3CB4, 0xFF3CB43C,
    0xFFB43CB4, 0xFF3CB4B4, 0xFFB4783C, 0xFF3C78B4, 0xFFB43C78, 0xFF3CB478, 0xFF783CB4, 0xFF78B43C,
    0xFFB40000, 0xFF0000B4, 0xFF00B400, 0xFFB400B4, 0xFF00B4B4, 0xFFB45A00, 0xFF005AB4, 0xFFB4005A,
    0xFF00B45A, 0xFF5A00B4, 0xFF5AB400};

// Used when a symbol is built before the standard list is installed (static initialisation).
const unsigned int FallbackColors[] = {0x00FF0000, 0x0000FF00, 0x000000FF,
                                       0x0000FFFF, 0x00FF00FF, 0x00FFFF00};
} // namespace

const QString ZDataSymbol::RText = QStringLiteral("R");
const QString ZDataSymbol::GText = QStringLiteral("G");
const QString ZDataSymbol::BText = QStringLiteral("B");
const QString ZDataSymbol::AText = QStringLiteral("A");

// Order matters: the list is built before the two symbols that read it.
QList<ZColor> ZDataSymbol::sStandardColors;
ZDataSymbol ZDataSymbol::sCurrentDataSymbol;
const ZDataSymbol ZDataSymbol::EmptySymbol(ZDataSymbol::NoShape);

ZDataSymbol::ZDataSymbol() : ZDataSymbol(Hourglass) {}

ZDataSymbol::ZDataSymbol(SymbolShape shape) : mShape(shape), mSize(64), mColor(), mColorIndex(-1)
{
    InitializeColorIndex();
}

void ZDataSymbol::InitializeColorIndex()
{
    if (sStandardColors.isEmpty())
    {
        for (unsigned int argb : FallbackColors)
            sStandardColors.append(ZColor(argb));
    }
    // A new symbol takes the last palette colour, so its first AdvanceColor wraps round to entry
    // 0.
    mColorIndex = sStandardColors.size() - 1;
    if (mColorIndex >= 0)
        mColor = sStandardColors.at(mColorIndex);
}

void ZDataSymbol::SetShape(SymbolShape shape)
{
    if (shape == mShape)
        return;
    mShape = shape;
    // A new shape also restarts the colour sequence: the next AdvanceColor raises -1 to 0. The
    // present colour stays.
    mColorIndex = -1;
}

void ZDataSymbol::SetColor(ZColor color)
{
    if (color == mColor)
        return;
    mColor = color;
    // A colour set directly has no known palette position, so advancing from it begins at entry 0.
    mColorIndex = -1;
}

bool ZDataSymbol::operator!=(const ZDataSymbol& other) const
{
    // Size and colour index are left out, so symbols that look up the same colour at different
    // positions still compare as equal.
    return mShape != other.mShape || mColor != other.mColor;
}

void ZDataSymbol::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, ShapeAttribute, QString::number(static_cast<int>(mShape)));
    DomUtils::SetAttribute(element, RGBColorAttribute, QString::number(mColor.GetARGB()));
}

void ZDataSymbol::Open(QDomElement& element)
{
    if (element.hasAttribute(ShapeAttribute))
    {
        // A shape no symbol has would reach the drawing code as an index: such a document keeps the shape.
        const int shape = element.attribute(ShapeAttribute).toInt();
        if (shape >= NoShape && shape <= TriangleLeft)
            mShape = static_cast<SymbolShape>(shape);
    }

    // The Color child element takes precedence over the RGBColor attribute, which is the form Save
    // writes.
    const QDomElement color = element.firstChildElement(ColorElement);
    if (!color.isNull())
    {
        const unsigned int a = color.attribute(AText).toUInt();
        const unsigned int r = color.attribute(RText).toUInt();
        const unsigned int g = color.attribute(GText).toUInt();
        const unsigned int b = color.attribute(BText).toUInt();
        // Packs one byte per channel, alpha highest: A 255, R 200, G 100, B 0 gives 0xFFC86400. A
        // missing channel attribute reads as 0.
        mColor = ZColor((a << 24) + (r << 16) + (g << 8) + b);
    }
    else if (element.hasAttribute(RGBColorAttribute))
    {
        mColor = ZColor(element.attribute(RGBColorAttribute).toUInt());
    }
}

void ZDataSymbol::AdvanceShape()
{
    // Values outside the range restart at TriangleUp, which includes the ShapeCount left by Reset.
    mShape =
        (mShape < TriangleUp || mShape > TriangleRight) ? TriangleUp : static_cast<SymbolShape>(mShape + 1);
}

void ZDataSymbol::AdvanceColor()
{
    if (sStandardColors.isEmpty())
        return;
    ++mColorIndex;
    if (mColorIndex < 0 || mColorIndex >= sStandardColors.size())
        mColorIndex = 0;
    mColor = sStandardColors.at(mColorIndex);
}

void ZDataSymbol::InitializeStandardColors()
{
    sStandardColors.clear();
    for (unsigned int argb : StandardColors)
        sStandardColors.append(ZColor(argb));
    // The index of the current symbol still refers to the list just replaced, so it has to be set
    // again after filling.
    Reset();
}

void ZDataSymbol::Reset()
{
    // Past the last shape and at the last colour index, so that the next symbol is shape 0 in colour 0.
    sCurrentDataSymbol.mColorIndex = sStandardColors.size() - 1;
    sCurrentDataSymbol.mShape = ShapeCount;
}

ZDataSymbol ZDataSymbol::NextSymbol()
{
    // Both parts move before the copy is returned, so the first call after a reset gives
    // TriangleUp in the first palette colour.
    sCurrentDataSymbol.AdvanceShape();
    sCurrentDataSymbol.AdvanceColor();
    return sCurrentDataSymbol;
}

ZColor ZDataSymbol::NextColorOnly()
{
    sCurrentDataSymbol.AdvanceColor();
    return sCurrentDataSymbol.mColor;
}

ZDataSymbol::SymbolShape ZDataSymbol::NextShapeOnly()
{
    const SymbolShape shape = sCurrentDataSymbol.mShape;
    // Steps on as far as TriangleLeft, then returns to TriangleUp. The field is written directly
    // because SetShape would also reset the colour index.
    sCurrentDataSymbol.mShape =
        (shape >= TriangleUp && shape < TriangleLeft) ? static_cast<SymbolShape>(shape + 1) : TriangleUp;
    return sCurrentDataSymbol.mShape;
}
