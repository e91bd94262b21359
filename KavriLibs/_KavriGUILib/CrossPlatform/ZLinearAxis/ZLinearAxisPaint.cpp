/*
 * Computes the tick lines from the scale state and draws them with their labels, the focus frame
 * and the marker of a moveable axis. GetTickLocations is the common source: painting places labels
 * and lines by it, and an axis with shared gridlines reads its master's ticks through it. Painting
 * also leaves behind the label rectangles that IsOverScaleValue tests afterwards. The measurement
 * selector is a separate item, placed on the side away from the ticks.
 */
#include "ILinearAxisOwner.h"
#include "QStringHelper.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZLinearAxis.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <cmath>

// Tick layout, scale values, frames and the place of the measurement selector.

void ZLinearAxis::GetTickLocations(QVector<QLineF>& major, QVector<QLineF>& minor) const
{
    if (mHorizontal)
        GetTickLocationsForHorizontalAxis(major, minor);
    else
        GetTickLocationsForVerticalAxis(major, minor);
}

// Walks the major values up to the maximum of the range. For a right side axis the ticks grow from
// the bottom edge, otherwise from the top.
void ZLinearAxis::GetTickLocationsForHorizontalAxis(QVector<QLineF>& major, QVector<QLineF>& minor) const
{
    const ZLinearScaleValuesStateControls& state = mScaleValues.State();
    const double minors = mMinorDivisions ? state.NumberOfMinorDivisions : 0.0;
    // With minors at 0 this is no usable number, but it is read only when minors exceeds 1.
    const double minorStep = state.MajorDivisionSize / minors;
    const bool right = GetRightSideAxis();
    const double bottom = mTop + mHeight;
    const double majorTop = right ? bottom - GetMajorTickLength() : mTop;
    const double majorBottom = right ? bottom : mTop + GetMajorTickLength();
    const double minorTop = right ? bottom - GetMinorTickLength() : mTop;
    const double minorBottom = right ? bottom : mTop + GetMinorTickLength();
    major.clear();
    minor.clear();
    // A step of zero or less would keep the loop below from ending. Written with a negation, the
    // test also catches NaN.
    if (!(state.MajorDivisionSize > 0.0))
        return;
    // Lines are drawn between the majors only: 5 minor divisions need k = 1 to 4. A fractional
    // count is rounded up first, so 4.5 also gives 4 lines.
    const double wholeMinors = std::ceil(minors);
    for (double v = state.FirstMajorDivisionValue; v <= state.MaximumUnitValue; v += state.MajorDivisionSize)
    {
        const double x = ValueToPixel(v);
        major.append(QLineF(x, majorTop, x, majorBottom));
        if (minors > 1.0)
        {
            for (int k = 1; k + 1 <= wholeMinors; ++k)
            {
                const double xm = ValueToPixel(v + k * minorStep);
                minor.append(QLineF(xm, minorTop, xm, minorBottom));
            }
        }
    }
}

// Unlike the horizontal case, this one goes by the number of divisions and not by the maximum.
// Both lists are emptied first, so an early return leaves no old lines.
void ZLinearAxis::GetTickLocationsForVerticalAxis(QVector<QLineF>& major, QVector<QLineF>& minor) const
{
    const ZLinearScaleValuesStateControls& state = mScaleValues.State();
    major.clear();
    minor.clear();
    const int count = DrawableDivisionCount(state.NumberOfMajorDivisions);
    if (!mDraw || count < 1)
        return;
    const double minors = mMinorDivisions ? state.NumberOfMinorDivisions : 0.0;
    const double minorStep = state.MajorDivisionSize / minors;
    const bool right = GetRightSideAxis();
    // Ticks start at the left edge for a right side axis and at the right edge otherwise, and
    // point into the axis. In both cases the line's first point is its left end.
    const float edge = right ? float(mLeft) : float(mLeft + mWidth);
    const float majorEnd =
        right ? float(mLeft + GetMajorTickLength()) : float(mLeft + mWidth - GetMajorTickLength());
    const float minorEnd =
        right ? float(mLeft + GetMinorTickLength()) : float(mLeft + mWidth - GetMinorTickLength());
    const double wholeMinors = std::ceil(minors);
    double v = state.FirstMajorDivisionValue;
    for (int i = 0; i < count; ++i, v += state.MajorDivisionSize)
    {
        const double y = ValueToPixel(v);
        major.append(QLineF(right ? edge : majorEnd, y, right ? majorEnd : edge, y));
        if (minors > 1.0)
        {
            for (int k = 1; k + 1 <= wholeMinors; ++k)
            {
                const double ym = ValueToPixel(v + k * minorStep);
                minor.append(QLineF(right ? edge : minorEnd, ym, right ? minorEnd : edge, ym));
            }
        }
    }
}

// Before the first paint, or with scale values hidden, there are no rectangles and the answer is
// false.
bool ZLinearAxis::IsOverScaleValue(QPointF point) const
{
    for (const QRectF& rectangle : mScaleValueRectangles)
        if (rectangle.contains(point))
            return true;
    return false;
}

void ZLinearAxis::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setBrush(Qt::NoBrush);
    int alpha = 255;
    // A faded axis stands out by its state: alpha 220 with focus, 128 when hovered, 64 otherwise.
    // Focus wins over hovering.
    if (mFade)
        alpha = hasFocus() ? 220 : (mHovered ? 128 : 64);
    // The alpha stays with the stored colours, also when they are saved.
    mMajorGridColor.setAlpha(alpha);
    mMinorGridColor.setAlpha(alpha);
    mScaleValueColor.setAlpha(alpha);
    painter->setFont(GetFont());
    if (mHorizontal)
        DrawHorizontal(*painter);
    else
        DrawVertical(*painter);

    const int mode = mOwner != nullptr ? mOwner->GetAxisRearrangementMode() : 0;
    const bool moveable = mOwner != nullptr && mOwner->IsThisAxisMoveable(*this);
    // The focus frame is drawn when no rearrangement is going on or this axis cannot take part in
    // it. A moveable axis shows no focus frame meanwhile; a vertical one in mode 1 is marked when
    // hovered.
    if (mode == 0 || !moveable)
    {
        if (hasFocus())
        {
            QColor frame(188, 202, 255, 180);
            painter->setPen(QPen(frame, 2, Qt::SolidLine));
            // The pen is centred on the rectangle's edge, so the inset keeps the whole stroke
            // inside the axis.
            painter->drawRect(QRectF(2, 2, mWidth - 4, mHeight - 4));
        }
    }
    else if (!mHorizontal && mode == 1 && mHovered)
    {
        QColor fill(QStringLiteral("lightYellow"));
        fill.setAlpha(128);
        QColor outline(QStringLiteral("darkRed"));
        outline.setAlpha(128);
        const QRectF frame(3, 3, mWidth - 6, mHeight - 6);
        painter->fillRect(frame, fill);
        painter->setPen(QPen(outline, 3, Qt::DotLine));
        painter->drawRect(frame);
    }
}

namespace
{
void DrawLines(QPainter& painter, const QVector<QLineF>& lines, const QColor& color)
{
    if (lines.isEmpty())
        return;
    // A cosmetic pen of width 0 stays one pixel wide whatever the painter's transformation.
    QPen pen(color, 0, Qt::SolidLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLines(lines);
}

// Text is forced left to right unless the layout is right to left and the text holds no English
// digits, so a number keeps its reading order.
int TextFlags(const QString& text, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft || QStringHelper::StringContainsEnglishDigits(text))
        return Qt::TextForceLeftToRight;
    return 0;
}
} // namespace

void ZLinearAxis::DrawHorizontal(QPainter& painter)
{
    DrawTicksAndScaleValues(painter);
}

void ZLinearAxis::DrawVertical(QPainter& painter)
{
    DrawTicksAndScaleValues(painter);
}

// Draws the labels and then the ticks. Tick positions are computed even when the ticks are hidden,
// because the labels are placed by them.
void ZLinearAxis::DrawTicksAndScaleValues(QPainter& painter)
{
    QVector<QLineF> major;
    QVector<QLineF> minor;
    GetTickLocations(major, minor);
    const bool right = GetRightSideAxis();
    const QFontMetricsF metrics(painter.font());
    // All labels share one box size, taken from the wider of the two end values, so they line up.
    const double boxWidth = std::max(metrics.horizontalAdvance(GetTickTextValue(GetUnitMaximum(), true)),
                                     metrics.horizontalAdvance(GetTickTextValue(GetUnitMinimum(), false)));
    const double boxHeight = metrics.height();
    mScaleValueRectangles.clear();
    if (GetShowScaleValues())
    {
        painter.setPen(GetScaleValueColor());
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Labels start beyond the longest ticks shown. A gap of 3.7 is cut to 3, and major ticks
        // of 8 make the offset 11; minor ticks count only when the major ones are hidden.
        double offset = static_cast<int>(GetScaleValueGap());
        if (GetShowMajorDivisions())
            offset += GetMajorTickLength();
        else if (GetShowMinorDivisions())
            offset += GetMinorTickLength();
        const ZLinearScaleValuesStateControls& state = mScaleValues.State();
        bool first = true;
        // v runs alongside the major lines, from the same first value with the same step. The
        // increment sits in the loop header, so a skipped label does not shift the following ones.
        double v = state.FirstMajorDivisionValue;
        for (int i = 0; i < major.size(); ++i, v += state.MajorDivisionSize)
        {
            QRectF box;
            int alignment = 0;
            if (mHorizontal)
            {
                const double x = major[i].x1();
                // A tick up to 2 pixels outside still gets its label; the box is then pushed back
                // inside.
                if (!(x > mLeft - 2.0 && x < mLeft + mWidth + 2.0))
                    continue;
                const double edge = right ? mTop + mHeight : mTop;
                box = QRectF(x - boxWidth / 2.0, right ? edge - offset - boxHeight : edge + offset, boxWidth,
                             boxHeight);
                // The left limit wins.
                if (box.right() > mLeft + mWidth - 3.0)
                    box.moveRight(mLeft + mWidth - 3.0);
                if (box.left() < mLeft + 3.0)
                    box.moveLeft(mLeft + 3.0);
                alignment = Qt::AlignHCenter | (right ? Qt::AlignBottom : Qt::AlignTop);
            }
            else
            {
                const double y = major[i].y1();
                if (!(y > mTop - 2.0 && y < mTop + mHeight + 2.0))
                    continue;
                const double edge = right ? mLeft : mLeft + mWidth;
                box = QRectF(right ? edge + offset : edge - offset - boxWidth, y - boxHeight / 2.0, boxWidth,
                             boxHeight);
                // The bottom limit wins.
                if (box.top() < mTop + 3.0)
                    box.moveTop(mTop + 3.0);
                if (box.bottom() > mTop + mHeight - 3.0)
                    box.moveBottom(mTop + mHeight - 3.0);
                alignment = Qt::AlignRight | Qt::AlignVCenter;
            }
            // Only a horizontal axis labels its first tick apart.
            const QString text = GetTickTextValue(v, mHorizontal && first);
            first = false;
            painter.drawText(box, alignment | TextFlags(text, layoutDirection()), text);
            // Kept in the axis' own coordinates for the hit test of the mouse cursor, after any
            // shift at the borders.
            mScaleValueRectangles.append(box);
        }
        // Smoothing is for the text only; without it the thin tick lines stay sharp.
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (GetShowMajorDivisions())
        DrawLines(painter, major, GetMajorGridColor());
    if (GetShowMinorDivisions())
        DrawLines(painter, minor, GetMinorGridColor());
}

// Centres the selector along the axis and keeps it a margin away from the edge opposite the ticks.
// Call it again whenever the size of the axis or of the selector changes.
void ZLinearAxis::PositionMeasurementSelector()
{
    if (mMeasurementSelector == nullptr)
        return;
    // Mapped into the axis' coordinates, so a rotated selector is measured by the space it takes
    // up here.
    const QRectF bounds = mapRectFromItem(mMeasurementSelector, mMeasurementSelector->boundingRect());
    const double margin = mLabelMargins[1];
    const bool right = GetRightSideAxis();
    // With a width of 300 and a selector of 100, x is 150 - 50 = 100. On a vertical axis half the
    // height is added instead, so 300 and 100 give y = 200, which centres an item that extends
    // upwards from its origin; the position does not go below 0.
    if (mHorizontal)
        mMeasurementSelector->setPos(mWidth / 2.0 - bounds.width() / 2.0,
                                     right ? margin : mHeight - bounds.height() - margin);
    else
        mMeasurementSelector->setPos(right ? mWidth - margin - bounds.width() : margin,
                                     std::max(0.0, mHeight / 2.0 + bounds.height() / 2.0));
}

// The new size moves the centre, so the selector is placed first and the space is requested
// afterwards.
void ZLinearAxis::SlotMeasurementSelectorSizeChanged(ZDataSelectorGraphicsItem*, QSizeF)
{
    PositionMeasurementSelector();
    CheckBoundsAndRequestSpace();
}
