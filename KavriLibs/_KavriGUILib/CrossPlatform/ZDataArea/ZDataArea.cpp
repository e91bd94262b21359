/*
 * Draws the plot rectangle from two cached lists of gridlines in item pixels, and turns mouse,
 * touch and key input into axis changes. Axis notifications and showEvent rebuild the lists
 * through ComputeGridlines; paint only reads them. Drags go through TranslationStep to the owner,
 * two-finger touches through PinchZoom to the axes the owner hands out. The last position and the
 * touch state link one input event to the next. Owner and controlling axes may be null and are
 * tested before use.
 */
#include "ZDataArea.h"

#include "IDataAreaOwner.h"
#include "ZLinearAxis.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTouchEvent>
#include <cmath>

ZDataArea::ZDataArea(QGraphicsWidget* parent, IDataAreaOwner* owner) : QGraphicsWidget(parent), mOwner(owner)
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptHoverEvents(false);
    setCursor(Qt::OpenHandCursor);
    setFlag(QGraphicsItem::ItemClipsToShape);
    setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    SetTouchState(NoTouchSeen);
}

ZDataArea::~ZDataArea()
{
    // An axis keeps this object as a customer, so it has to be taken out before it dies. Axes that
    // died earlier were already set to null by AxisBeingDestroyed.
    if (mControllingVerticalAxis != nullptr)
        mControllingVerticalAxis->RemoveLinearAxisCustomer(this);
    if (mControllingHorizontalAxis != nullptr)
        mControllingHorizontalAxis->RemoveLinearAxisCustomer(this);
}

void ZDataArea::SetControllingVerticalAxis(ZLinearAxis* axis)
{
    // The old axis is left before the new one is joined; in the other order, passing the same axis
    // again would remove the registration just added.
    if (mControllingVerticalAxis != nullptr)
        mControllingVerticalAxis->RemoveLinearAxisCustomer(this);
    mControllingVerticalAxis = axis;
    if (axis != nullptr)
        axis->AddLinearAxisCustomer(this);
}

void ZDataArea::SetControllingHorizontalAxis(ZLinearAxis* axis)
{
    if (mControllingHorizontalAxis != nullptr)
        mControllingHorizontalAxis->RemoveLinearAxisCustomer(this);
    mControllingHorizontalAxis = axis;
    if (axis != nullptr)
        axis->AddLinearAxisCustomer(this);
}

void ZDataArea::AxisBeingDestroyed(const ZLinearAxis& axis)
{
    // Both pointers are tested because one axis may fill both roles. The axis is compared by
    // address and not called, as it is being torn down.
    if (mControllingVerticalAxis == &axis)
        mControllingVerticalAxis = nullptr;
    if (mControllingHorizontalAxis == &axis)
        mControllingHorizontalAxis = nullptr;
}

void ZDataArea::SetShowBorderLines(bool top, bool bottom, bool left, bool right)
{
    mShowTopBorder = top;
    mShowBottomBorder = bottom;
    mShowLeftBorder = left;
    mShowRightBorder = right;
}

ZLinearAxis* ZDataArea::FirstLeftAxis() const
{
    if (mOwner == nullptr || mOwner->GetLeftAxes().isEmpty())
        return nullptr;
    return mOwner->GetLeftAxes().first();
}

void ZDataArea::ComputeGridlines()
{
    // The helpers only append, so without clearing, old positions would be drawn beside the new
    // ones. Either helper may fill either list, so both lists are emptied together.
    mMajorGridlines.clear();
    mMinorGridlines.clear();
    ComputeVerticalGridlines();
    ComputeHorizontalGridlines();
    update();
}

void ZDataArea::ComputeHorizontalGridlines()
{
    // The first left axis, not the master: a plot whose dependent axes all stand on the right has none.
    if (ZLinearAxis* axis = FirstLeftAxis())
        AppendGridlines(*axis, true, "ComputeHorizontalGridlines");
}

void ZDataArea::ComputeVerticalGridlines()
{
    if (mControllingHorizontalAxis != nullptr)
        AppendGridlines(*mControllingHorizontalAxis, false, "ComputeVerticalGridlines");
}

void ZDataArea::AppendGridlines(const ZLinearAxis& axis, bool horizontalLines, const char* operation)
{
    int minorCount = 10;
    int majorCount = 10;
    double firstMajor = 10.0;
    double majorSize = 10.0;
    double zeroTolerance = 0.1;
    int precision = 1;
    axis.GetDivisionSettings(&minorCount, &majorCount, &firstMajor, &majorSize, &zeroTolerance, &precision);
    // Too many divisions, by default above 100 major or 20 minor, leave this direction without
    // lines; the other direction is unaffected.
    if (majorCount > mMaximumMajorGridlines || minorCount > mMaximumMinorDivisions)
    {
        qDebug().noquote() << QStringLiteral("%1 INVALID Input: Major-%2 Minor-%3")
                                  .arg(operation)
                                  .arg(majorCount)
                                  .arg(minorCount);
        return;
    }
    const bool showMajor = GetShowMajorDivisions();
    const bool showMinor = GetShowMinorDivisions();
    if (!showMajor && !showMinor)
        return;

    const float width = static_cast<float>(size().width());
    const float height = static_cast<float>(size().height());
    auto lineAt = [&](double value)
    {
        const double pixel = axis.ValueToPixel(value);
        return horizontalLines ? QLineF(0.0, pixel, width, pixel) : QLineF(pixel, 0.0, pixel, height);
    };
    // Used only with at least two divisions. A major size of 10 with 5 divisions gives 2, so a
    // major at 20 is followed by minors at 22, 24, 26 and 28; the next major fills the fifth
    // place.
    const double minorStep = majorSize / minorCount;
    const double maximum = axis.GetUnitMaximum();
    double value = firstMajor;
    // Caps the loop, because a major size of zero or less would never carry the value past the
    // maximum.
    int left = mMaximumMajorGridlines;
    while (value <= maximum && left > 0)
    {
        --left;
        // Zero is left to the origin lines.
        if (!(value > -zeroTolerance && value < zeroTolerance))
        {
            // With majors hidden, their places go to the minor list, so the minor grid keeps its
            // even spacing.
            if (showMajor)
                mMajorGridlines.append(lineAt(value));
            else
                mMinorGridlines.append(lineAt(value));
        }
        // Minors also follow a major skipped at zero. Those after the last major may pass the
        // maximum, since only majors are tested against it.
        if (showMinor && minorCount >= 2)
        {
            double minorValue = value;
            for (int k = 1; k < minorCount; ++k)
            {
                minorValue += minorStep;
                mMinorGridlines.append(lineAt(minorValue));
            }
        }
        value += majorSize;
    }
    if (left == 0)
    {
        qDebug().noquote() << QStringLiteral("%1 SAFETY EXIT: First Major-%2 Size-%3 Unit Maximum-%4")
                                  .arg(operation)
                                  .arg(firstMajor, 0, 'f', precision)
                                  .arg(majorSize, 0, 'f', precision)
                                  .arg(maximum, 0, 'f', precision);
    }
}

QPen ZDataArea::CosmeticPen(QColor color) const
{
    // Without opacity the colour keeps the alpha it was set with, so lines can still be
    // translucent.
    if (GetUseOpacity())
        color.setAlpha(GetOpacity());
    // Width 0 makes the pen cosmetic: one device pixel wide however the view is scaled.
    return QPen(QBrush(color), 0.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void ZDataArea::DrawMajorAndMinorGridlines(QPainter& painter)
{
    if (!mMinorGridlines.isEmpty())
    {
        painter.setPen(CosmeticPen(GetMinorGridColor()));
        painter.drawLines(mMinorGridlines);
    }
    if (!mMajorGridlines.isEmpty())
    {
        painter.setPen(CosmeticPen(GetMajorGridColor()));
        painter.drawLines(mMajorGridlines);
    }
}

QColor ZDataArea::VisibleLightColorFromWavelength(double w)
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    // NaN fails every comparison below and would come out red.
    if (std::isnan(w))
        return QColor::fromRgbF(0.0, 0.0, 0.0);
    if (w <= 440.0)
    {
        red = (440.0 - w) / 60.0;
        blue = 1.0;
    }
    else if (w <= 490.0)
    {
        green = (w - 440.0) / 50.0;
        blue = 1.0;
    }
    else if (w <= 510.0)
    {
        green = 1.0;
        blue = (510.0 - w) / 20.0;
    }
    else if (w <= 580.0)
    {
        red = (w - 510.0) / 70.0;
        green = 1.0;
    }
    else if (w <= 645.0)
    {
        red = 1.0;
        green = (645.0 - w) / 65.0;
    }
    else
    {
        red = 1.0;
    }
    return QColor::fromRgbF(red, green, blue);
}

void ZDataArea::DrawVisibleSpectrum(QPainter& painter)
{
    const int width = static_cast<int>(size().width());
    const int height = static_cast<int>(size().height());
    if (mControllingHorizontalAxis == nullptr || width <= 0)
        return;
    for (int x = 0; x < width; ++x)
    {
        const double wavelength = mControllingHorizontalAxis->PixelToValue(x);
        if (wavelength < 400.0 || wavelength > 700.0)
            continue;
        painter.setPen(QPen(VisibleLightColorFromWavelength(wavelength), 0.0));
        painter.drawLine(x, 0, x, height);
    }
}

void ZDataArea::DrawBackground(QPainter& painter)
{
    // Later steps cover earlier ones: the spectrum hides the gridlines in its columns, while
    // borders and origin lines stay visible over both.
    DrawMajorAndMinorGridlines(painter);
    if (mShowVisibleSpectrum)
        DrawVisibleSpectrum(painter);

    const int width = static_cast<int>(size().width());
    const int height = static_cast<int>(size().height());
    painter.setPen(QPen(QBrush(Qt::black), 0.0));
    if (mShowLeftBorder)
        painter.drawLine(0, 0, 0, height - 1);
    // The last pixel inside the clip is the size minus one: at a width of 200 this border stands
    // at x = 199.
    if (mShowRightBorder)
        painter.drawLine(width - 1, 0, width - 1, height - 1);
    if (mShowTopBorder)
        painter.drawLine(0, 0, width - 1, 0);
    if (mShowBottomBorder)
        painter.drawLine(0, height - 1, width - 1, height - 1);

    painter.setPen(CosmeticPen(GetOriginColor()));
    if (const ZLinearAxis* axis = FirstLeftAxis())
    {
        const double y = axis->ValueToPixel(0.0);
        painter.drawLine(QLineF(0.0, y, width - 1, y));
    }
    // The flag is named after the axis: it governs the vertical line through that axis's zero. The
    // horizontal line above depends on no flag.
    if (mShowHorizontalOriginLine && mControllingHorizontalAxis != nullptr)
    {
        const double x = mControllingHorizontalAxis->ValueToPixel(0.0);
        painter.drawLine(QLineF(x, 0.0, x, height - 1));
    }
}

void ZDataArea::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    DrawBackground(*painter);
    if (mOwner == nullptr)
        return;
    // The frame needs rearrangement mode 0, an owner that wants it shown, and the focus either on
    // this item or reported by the owner.
    if (mOwner->GetAxisRearrangementMode() != 0 || !mOwner->GetShowDataAreaFocus())
        return;
    if (!hasFocus() && !mOwner->IsDataAreaFocused())
        return;
    painter->setPen(QPen(QBrush(GetBorderColor()), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // A pen of width 2 on an inset of 2 covers the span from 1 to 3 from the edge, so clipping
    // cuts nothing off the frame.
    painter->drawRect(QRectF(2.0, 2.0, size().width() - 4.0, size().height() - 4.0));
}

void ZDataArea::PinchZoom(QPointF p0, QPointF p1, QPointF l0, QPointF l1)
{
    if (mOwner == nullptr)
        return;
    // The sign is dropped here and handled by the branches below. Fractions are cut off, so a
    // movement of 0.9 pixel counts as 0.
    auto valueChange = [](const ZLinearAxis& axis, double displacement)
    { return axis.PixelChangeToValueChange(static_cast<int>(std::fabs(displacement))); };

    ZLinearAxis* horizontal = mOwner->GetHorizontalAxis();
    if (horizontal != nullptr && p0.x() != p1.x())
    {
        // At 0.1 units per pixel and a range of 0 to 50, a left finger going from 100 to 90 and a
        // right one from 200 to 220 give dLeft -10 and dRight 20, and the range becomes 1 to 48.
        const bool firstIsLeft = p1.x() > p0.x();
        const double dLeft = firstIsLeft ? p0.x() - l0.x() : p1.x() - l1.x();
        const double dRight = firstIsLeft ? p1.x() - l1.x() : p0.x() - l0.x();
        double minimum = horizontal->GetUnitMinimum();
        double maximum = horizontal->GetUnitMaximum();
        // The end on a finger's side moves against the finger: spreading zooms in.
        if (dLeft > 0.0)
            minimum -= valueChange(*horizontal, dLeft);
        else if (dLeft < 0.0)
            minimum += valueChange(*horizontal, dLeft);
        if (dRight > 0.0)
            maximum -= valueChange(*horizontal, dRight);
        else if (dRight < 0.0)
            maximum += valueChange(*horizontal, dRight);
        horizontal->SetUnitMinimumAndMaximumValues(minimum, maximum);
    }

    if (p0.y() == p1.y())
        return;
    // Pixel y grows downwards, so the larger y is the lower finger and moves the minimum; the
    // signs below are the reverse of the horizontal case.
    const bool firstIsLower = p0.y() > p1.y();
    const double dLower = firstIsLower ? p0.y() - l0.y() : p1.y() - l1.y();
    const double dUpper = firstIsLower ? p1.y() - l1.y() : p0.y() - l0.y();
    QVector<ZLinearAxis*> axes;
    // Each listed axis converts the same finger movement by its own scale, so axes with different
    // units zoom together.
    mOwner->GetAllAxes(axes, nullptr);
    for (ZLinearAxis* axis : axes)
    {
        double minimum = axis->GetUnitMinimum();
        double maximum = axis->GetUnitMaximum();
        if (dLower > 0.0)
            minimum += valueChange(*axis, dLower);
        else if (dLower < 0.0)
            minimum -= valueChange(*axis, dLower);
        if (dUpper > 0.0)
            maximum += valueChange(*axis, dUpper);
        else if (dUpper < 0.0)
            maximum -= valueChange(*axis, dUpper);
        axis->SetUnitMinimumAndMaximumValues(minimum, maximum);
    }
}

bool ZDataArea::sceneEvent(QEvent* event)
{
    switch (event->type())
    {
    case QEvent::TouchBegin:
    {
        SetTouchState(TouchSequence);
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->touchPoints().isEmpty())
            return false;
        SetLastPosition(touch->touchPoints().first().pos());
        // A touch begin has to be accepted, or Qt delivers no updates or end for the sequence.
        event->accept();
        return true;
    }
    case QEvent::TouchEnd:
        // Ends a pinch but does not go back to NoTouchSeen, so mouseMoveEvent stays inactive once
        // a touch was seen and mouse events made from touches cannot move the axes a second time.
        SetTouchState(TouchSequence);
        return true;
    case QEvent::TouchUpdate:
        break;
    default:
        return QGraphicsWidget::sceneEvent(event);
    }

    auto* touch = static_cast<QTouchEvent*>(event);
    const QList<QTouchEvent::TouchPoint> points = touch->touchPoints();
    if (points.size() > 2)
        return false;
    if (points.size() == 2)
    {
        const bool horizontalFree =
            mControllingHorizontalAxis != nullptr && !mControllingHorizontalAxis->GetTranslationLocked();
        const bool verticalFree =
            mControllingVerticalAxis != nullptr && !mControllingVerticalAxis->GetTranslationLocked();
        if (!horizontalFree && !verticalFree)
            return false;
        // The state outlasts the pinch on purpose of the test further down: the last position is
        // not updated while pinching, so a remaining finger would make the axes jump.
        SetTouchState(Pinching);
        // Snapping to zero would fight the fingers; missing axes are skipped.
        ZLinearAxis* snapping[2] = {mOwner != nullptr ? mOwner->GetHorizontalAxis() : nullptr,
                                    mOwner != nullptr ? mOwner->GetMasterDependentAxis() : nullptr};
        // Remembered so that snapping is back after this one step; left at zero, it would stay off
        // for later drags.
        double distances[2] = {0.0, 0.0};
        for (int i = 0; i < 2; ++i)
        {
            if (snapping[i] != nullptr)
            {
                distances[i] = snapping[i]->GetOriginSnapDistance();
                snapping[i]->SetOriginSnapDistance(0.0);
            }
        }
        PinchZoom(points.first().pos(), points.last().pos(), points.first().lastPos(),
                  points.last().lastPos());
        for (int i = 0; i < 2; ++i)
        {
            if (snapping[i] != nullptr)
                snapping[i]->SetOriginSnapDistance(distances[i]);
        }
        return true;
    }
    // After a pinch one finger does nothing until the sequence ends.
    if (GetTouchState() == Pinching || points.isEmpty() || mOwner == nullptr)
        return false;
    TranslationStep(points.first().pos());
    return true;
}

void ZDataArea::TranslationStep(QPointF position)
{
    if (mOwner == nullptr)
        return;
    // Movement an axis refuses is not lost: if y goes from 100 to 103 without effect and then to
    // 108, the second step asks for 8 pixels, not 5.
    const QPointF reference = GetLastPosition();
    if (mControllingVerticalAxis != nullptr &&
        mOwner->TranslateDataAreaPixelSpace(position.y() - reference.y(), true, false))
        SetLastPosition(QPointF(GetLastPosition().x(), position.y()));
    if (mControllingHorizontalAxis != nullptr &&
        mOwner->TranslateDataAreaPixelSpace(position.x() - reference.x(), true, true))
        SetLastPosition(QPointF(position.x(), GetLastPosition().y()));
}

void ZDataArea::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Ignoring the press offers it to the item below, and Qt then sends this item neither the
    // moves nor the release.
    if (mOwner == nullptr || mOwner->GetApplicationAxisRearrangementMode() != 0)
    {
        event->ignore();
        return;
    }
    SetLastPosition(event->pos());
    if (event->button() != Qt::LeftButton)
        return;
    // Until a move arrives the press counts as a click, which mouseReleaseEvent reports as a
    // cancelled translation.
    mMovedDuringDrag = false;
    mOwner->DataAreaMousePress(event);
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ZDataArea::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (GetTouchState() != NoTouchSeen || mOwner == nullptr)
        return;
    if (mOwner->GetAxisRearrangementMode() != 0)
    {
        event->ignore();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Set even if no axis then follows, so such a drag still ends as completed.
    mMovedDuringDrag = true;
    TranslationStep(event->pos());
}

void ZDataArea::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && mOwner != nullptr)
    {
        if (mMovedDuringDrag)
            mOwner->DataAreaTranslationCompleted(nullptr);
        else
            mOwner->DataAreaTranslationCancelled(nullptr);
    }
    setCursor(Qt::OpenHandCursor);
}

void ZDataArea::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_G:
        SetShowMajorDivisions(!GetShowMajorDivisions());
        break;
    case Qt::Key_M:
        SetShowMinorDivisions(!GetShowMinorDivisions());
        break;
    case Qt::Key_O:
        // Shows at the next repaint; the key goes on to the plot area.
        SetUseOpacity(!GetUseOpacity());
        event->ignore();
        return;
    case Qt::Key_W:
        // These colours are opaque, unlike the defaults, unless opacity is in use. Pens are made
        // while painting, so the repaint at the end is enough.
        SetMajorGridColor(Qt::cyan);
        SetMinorGridColor(Qt::lightGray);
        SetOriginColor(Qt::darkMagenta);
        SetBorderColor(Qt::darkCyan);
        break;
    case Qt::Key_Z:
        // Each modifier takes one axis out: plain Z centres both, Shift+Z only the horizontal,
        // Ctrl+Z only the vertical, and both modifiers together neither.
        if (!(event->modifiers() & Qt::ShiftModifier) && mControllingVerticalAxis != nullptr)
            mControllingVerticalAxis->CenterZeroPoint();
        if (!(event->modifiers() & Qt::ControlModifier) && mControllingHorizontalAxis != nullptr)
            mControllingHorizontalAxis->CenterZeroPoint();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
    update();
}

void ZDataArea::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void ZDataArea::focusInEvent(QFocusEvent* event)
{
    // The owner is told before the repaint is requested, because paint asks it whether the data
    // area is focused.
    if (mOwner != nullptr)
        mOwner->DataAreaFocusIn(event);
    update();
}

void ZDataArea::focusOutEvent(QFocusEvent* event)
{
    if (mOwner != nullptr)
        mOwner->DataAreaFocusOut(event);
    update();
}

void ZDataArea::showEvent(QShowEvent* event)
{
    QGraphicsWidget::showEvent(event);
    // resizeEvent does nothing here, so lines built while hidden may belong to another size and
    // are rebuilt on showing.
    ComputeGridlines();
}
