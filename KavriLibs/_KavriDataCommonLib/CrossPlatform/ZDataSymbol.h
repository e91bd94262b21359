#pragma once
#include "ISavable.h"
#include "ZColor.h"
#include <QList>
#include <QString>

// The plot marker of a data set: one of nine shapes in one colour. New sets take the next symbol of a
// process-wide cycle (GUI thread only) that advances shape and colour together.
class ZDataSymbol : public ISavable
{
public:
    enum SymbolShape : int
    {
        NoShape = -1,
        TriangleUp = 0,
        Square = 1,
        Circle = 2,
        Diamond = 3,
        BowTie = 4,
        TriangleDown = 5,
        Hourglass = 6,
        TriangleRight = 7,
        TriangleLeft = 8,
        ShapeCount = 9
    };

    ZDataSymbol();
    explicit ZDataSymbol(SymbolShape shape);
    ZDataSymbol(const ZDataSymbol& other) = default;
    ZDataSymbol& operator=(const ZDataSymbol& other) = default;
    ~ZDataSymbol() override = default;

    SymbolShape GetShape() const { return mShape; }
    ZColor GetColor() const { return mColor; }
    int GetSize() const { return mSize; }
    void SetSize(int size) { mSize = size; }
    int GetColorIndex() const { return mColorIndex; }

    // A changed shape or colour takes the symbol out of the cycle (colour index -1).
    void SetShape(SymbolShape shape);
    void SetColor(ZColor color);

    // Shape and colour only; size and colour index are not compared.
    bool operator!=(const ZDataSymbol& other) const;
    bool operator==(const ZDataSymbol& other) const { return !(*this != other); }

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    static void InitializeStandardColors();
    static void Reset();
    static ZDataSymbol NextSymbol();
    static ZColor NextColorOnly();
    static SymbolShape NextShapeOnly();

    static QList<ZColor> sStandardColors;
    static ZDataSymbol sCurrentDataSymbol;
    static const ZDataSymbol EmptySymbol;

    static const QString RText;
    static const QString GText;
    static const QString BText;
    static const QString AText;

private:
    void InitializeColorIndex();
    void AdvanceShape();
    void AdvanceColor();

    SymbolShape mShape;
    int mSize;
    ZColor mColor;
    int mColorIndex;
};
