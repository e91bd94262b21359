#include "ZSingleValueRenderer.h"

#include "QStringHelper.h"
#include "ZDataArea.h"
#include "ZHWResourceInfo.h"
#include "ZLinearAxis.h"
#include "IRendererPlotArea.h"
#include "ISingleValueRendererOwner.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLine>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace
{
bool IsUsableBandValue(const ZDataValue& value)
{
    return value.IsValidNumber();
}
} // namespace

QString ZSingleValueRenderer::DefaultLabel(ZDataValueRole role)
{
    switch (role)
    {
    case HardThreshold:
        return QStringLiteral("Hard Threshold");
    case SoftThreshold:
        return QStringLiteral("Soft Threshold");
    case UpperLimit:
        return QStringLiteral("Upper Limit");
    case LowerLimit:
        return QStringLiteral("Lower Limit");
    }
    return QString();
}

ZSingleValueRenderer::ZSingleValueRenderer(QGraphicsWidget* parent, ISingleValueRendererOwner* owner,
                                           ZLinearAxis* axis, IRendererPlotArea* plotArea, QString label,
                                           ZDataValue value, ZData::UnitType::Enum unit, ZDataValueRole role,
                                           QColor colour, double opacity, QFont font)
    : QGraphicsWidget(parent), mLabel(label), mOwner(owner), mPlotArea(plotArea), mDataValue(value),
      mUnit(unit), mFont(font), mRole(role)
{
    SetControllingAxis(axis);
    UpdateGeometry();
    if (mLabel.isEmpty())
        mLabel = DefaultLabel(role);
    SetBaseColor(colour);
    mOpacity = opacity;
    update();
}

ZSingleValueRenderer::~ZSingleValueRenderer()
{
    if (mControllingAxis != nullptr)
        mControllingAxis->RemoveLinearAxisCustomer(this);
}

void ZSingleValueRenderer::SetDataValue(const ZDataValue& value)
{
    mDataValue = value;
    UpdateValueAnnotation();
    UpdateGeometry();
    update();
}

void ZSingleValueRenderer::SetNumberFormatter(const ZNumberFormatter& formatter)
{
    mNumberFormatter = formatter;
    UpdateValueAnnotation();
    UpdateGeometry();
    update();
}

void ZSingleValueRenderer::SetUnitOfMeasure(ZData::UnitType::Enum unit)
{
    mUnit = unit;
    UpdateValueAnnotation();
    UpdateGeometry();
}

void ZSingleValueRenderer::SetDeviation(const ZDataValue& deviation)
{
    mFirstBandValue = deviation;
    mSecondBandValue = deviation;
    UpdateValueAnnotation();
    UpdateGeometry();
}

void ZSingleValueRenderer::SetControllingAxis(ZLinearAxis* axis)
{
    if (mControllingAxis != nullptr)
        mControllingAxis->RemoveLinearAxisCustomer(this);
    mControllingAxis = axis;
    if (axis == nullptr)
        return;
    axis->AddLinearAxisCustomer(this);
    UpdateGeometry();
}

void ZSingleValueRenderer::SetPlotArea(IRendererPlotArea* plotArea)
{
    mPlotArea = plotArea;
    if (mOwner != nullptr)
        setParentItem(mOwner->GetMarkerParent());
    else if (plotArea != nullptr)
        setParentItem(plotArea->GetDataArea());
    UpdateGeometry();
}

void ZSingleValueRenderer::SetBaseFont(const QFont& font)
{
    mFont = font;
    UpdateGeometry();
}

void ZSingleValueRenderer::AxisBeingDestroyed(const ZLinearAxis& axis)
{
    if (&axis == mControllingAxis)
        mControllingAxis = nullptr;
}

QRectF ZSingleValueRenderer::MeasureText(const QString& text) const
{
    const QFontMetricsF metrics(mFont);
    const QRectF bounds = metrics.boundingRect(QRectF(QPointF(0.0, 0.0), size()), Qt::AlignLeft, text);
    return QRectF(0.0, 0.0, bounds.width(), bounds.height());
}

void ZSingleValueRenderer::UpdateValueAnnotation()
{
    ZDataValue value = mDataValue;
    if (mAnnotationValueChoice == AnnotateFirstBandValue)
        value = mFirstBandValue;
    else if (mAnnotationValueChoice == AnnotateSecondBandValue)
        value = mSecondBandValue;
    double number = value.GetValue();
    if (value.IsImaginary())
        number = std::numeric_limits<double>::quiet_NaN();
    else if (value.IsEmpty())
        number = 0.0;
    QString text = mNumberFormatter.GetTextualRepresentation(number);
    // Keeps the minus sign in front of the digits when the layout runs right to left.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft && !text.isEmpty() &&
        text.at(0) == QLatin1Char('-') && QStringHelper::StringContainsEnglishDigits(text))
        text.insert(0, QStringHelper::mLeftToRightMarker);

    if (mShowUnit)
    {
        const QString format =
            mOwner != nullptr ? mOwner->GetMarkerAnnotationFormatWithUnit() : QStringLiteral("SVR %1: %2 %3");
        mAnnotation = format.arg(mLabel, text, ZHWResourceInfo::Instance()->GetLocalizedUnitName(mUnit));
    }
    else
    {
        const QString format =
            mOwner != nullptr ? mOwner->GetMarkerAnnotationFormat() : QStringLiteral("SVR %1: %2");
        mAnnotation = format.arg(mLabel, text);
    }
}

bool ZSingleValueRenderer::IsRightSideAxis() const
{
    return mControllingAxis != nullptr && mControllingAxis->GetRightSideAxis();
}

void ZSingleValueRenderer::UpdateGeometry()
{
    if (mControllingAxis == nullptr || mPlotArea == nullptr || mPlotArea->GetDataArea() == nullptr)
        return;
    ZLinearAxis& axis = *mControllingAxis;
    const double length = mArrowHead.GetLength();
    const double halfWidth = mArrowHead.GetHeadHalfWidth();

    mTextRect = MeasureText(GetLabel());
    const double tw = mTextRect.width();
    const double th = mTextRect.height();

    const double v = mDataValue.GetRealOrNaN();
    // A value with no number has no place on the axis.
    if (std::isnan(v))
        return;
    double p = 0.0;
    if (std::isinf(v) && v > 0.0)
        p = axis.ValueToPixel(axis.GetUnitMaximum() - axis.PixelChangeToValueChange(int(th)));
    else if (std::isinf(v))
        p = axis.ValueToPixel(axis.GetUnitMinimum() + axis.PixelChangeToValueChange(int(th * 0.5)));
    else
        p = axis.ValueToPixel(v);

    if (mRole == SoftThreshold)
    {
        if (IsUsableBandValue(mFirstBandValue))
            mFirstBandPixels = axis.ValueChangeToPixelChange(mFirstBandValue.GetValue());
        if (IsUsableBandValue(mSecondBandValue))
            mSecondBandPixels = axis.ValueChangeToPixelChange(mSecondBandValue.GetValue());
        mBandPixels = mFirstBandPixels + mSecondBandPixels;
    }

    const bool horizontal = axis.IsHorizontalAxis();
    const bool right = IsRightSideAxis();
    double extent = 0.0;
    if (horizontal)
    {
        if (IsThreshold())
        {
            mPlacement = right ? PlacementTwo : PlacementOne;
            extent = 2.25 * halfWidth + tw;
        }
        else
        {
            mPlacement = mRole == UpperLimit ? PlacementFour : PlacementThree;
            extent = 1.25 * length + tw;
        }
    }
    else if (IsThreshold())
    {
        mPlacement = right ? PlacementThree : PlacementFour;
        extent = 2.25 * halfWidth;
    }
    else
    {
        mPlacement = mRole == UpperLimit ? PlacementOne : PlacementTwo;
        extent = 1.25 * length;
    }

    QGraphicsWidget* parent = parentWidget();
    const QSizeF parentSize = parent != nullptr ? parent->size() : mPlotArea->GetDataArea()->size();
    QRectF rect(QPointF(0.0, 0.0), parentSize);
    if (horizontal)
    {
        rect.setWidth(extent);
        switch (mRole)
        {
        case HardThreshold:
            rect.moveLeft(p - extent / 2.0);
            break;
        case SoftThreshold:
            rect.setWidth(std::max(extent, mBandPixels));
            rect.moveLeft(p - rect.width() / 2.0);
            break;
        case UpperLimit:
            rect.moveLeft(p - extent);
            break;
        case LowerLimit:
            rect.moveLeft(p);
            break;
        }
    }
    else
    {
        rect.setHeight(std::max(2.0 * th, length));
        switch (mRole)
        {
        case HardThreshold:
            rect.moveTop(p - rect.height() / 2.0);
            break;
        case SoftThreshold:
        {
            const double band = std::floor(std::max(extent, mBandPixels));
            if (band > rect.height())
                rect.setHeight(band);
            rect.moveTop(p - rect.height() / 2.0);
            break;
        }
        case UpperLimit:
            rect.moveTop(p);
            break;
        case LowerLimit:
            rect.moveTop(p - rect.height());
            break;
        }
    }
    setGeometry(rect);
}

void ZSingleValueRenderer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (painter == nullptr || mControllingAxis == nullptr || std::isnan(mDataValue.GetRealOrNaN()))
        return;
    const double W = size().width();
    const double H = size().height();
    const double x0 = 1.0;
    const double y0 = 1.0;
    const double w = W - 2.0;
    const double h = H - 2.0;
    const double cx = x0 + w / 2.0;
    const double cy = y0 + h / 2.0;
    const double L = mArrowHead.GetLength();
    const double A = mArrowHead.GetHeadHalfWidth();
    const bool right = IsRightSideAxis();
    const bool horizontal = mControllingAxis->IsHorizontalAxis();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBackgroundMode(Qt::TransparentMode);
    painter->setBrush(Qt::NoBrush);
    painter->setFont(mFont);

    const QColor drawing = GetDrawingColor();
    QColor lineColour = drawing;
    lineColour.setAlpha(int(mOpacity * 200));
    QColor edgeColour = drawing;
    edgeColour.setAlpha(int(mOpacity * 8));
    QColor middleColour = drawing;
    middleColour.setAlpha(int(mOpacity * 128));

    if (mRole == SoftThreshold && mShowBandGradient)
    {
        QLinearGradient gradient(QPointF(0.0, 0.0), horizontal ? QPointF(w, 0.0) : QPointF(0.0, h));
        gradient.setColorAt(0.0, edgeColour);
        gradient.setColorAt(0.5, middleColour);
        gradient.setColorAt(1.0, edgeColour);
        painter->fillRect(QRectF(x0, y0, w, h), gradient);
    }

    bool arrow = true;
    bool line = true;
    QPointF tip;
    double angle = 0.0;
    QLineF stroke;
    if (horizontal)
    {
        switch (mPlacement)
        {
        case PlacementOne:
            tip = QPointF(cx, right ? y0 + L : y0 + h - L);
            angle = 0.0;
            stroke = QLineF(cx, y0, cx, y0 + h);
            break;
        case PlacementTwo:
            tip = QPointF(cx, right ? y0 + L : y0 + h);
            angle = -180.0;
            stroke = QLineF(cx, y0, cx, y0 + h);
            break;
        case PlacementThree:
            tip = QPointF(x0, right ? y0 + A : y0 + h - A);
            angle = -90.0;
            stroke = QLineF(x0, y0, x0, y0 + h);
            break;
        case PlacementFour:
            tip = QPointF(x0 + w, right ? y0 + A : y0 + h - A);
            angle = 90.0;
            stroke = QLineF(x0 + w, y0, x0 + w, y0 + h);
            break;
        default:
            arrow = false;
            stroke = QLineF(cx, y0, cx, y0 + h);
            break;
        }
    }
    else
    {
        const QLineF middle =
            right ? QLineF(x0, cy + 1.0, x0 + w - L, cy + 1.0) : QLineF(x0 + L, cy + 1.0, x0 + w, cy + 1.0);
        switch (mPlacement)
        {
        case PlacementOne:
            tip = QPointF(right ? x0 + w - A : x0 + A, y0);
            angle = 0.0;
            stroke = QLineF(x0, y0, x0 + w, y0);
            break;
        case PlacementTwo:
            tip = QPointF(right ? x0 + w - A : x0 + A, y0 + h);
            angle = -180.0;
            stroke = QLineF(x0, y0 + h, x0 + w, y0 + h);
            break;
        case PlacementThree:
            tip = QPointF(right ? x0 + w - L : x0, cy + 1.0);
            angle = -90.0;
            stroke = middle;
            break;
        case PlacementFour:
            tip = QPointF(right ? x0 + w : x0 + L, cy + 1.0);
            angle = 90.0;
            stroke = middle;
            break;
        default:
            arrow = false;
            line = false;
            break;
        }
    }
    if (arrow)
        mArrowHead.DrawArrowHead(*painter, tip, angle, lineColour, lineColour);
    if (line)
    {
        painter->setRenderHint(QPainter::Antialiasing, false);
        QPen pen(lineColour, 0.0, Qt::SolidLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLine(QLine(int(stroke.x1()), int(stroke.y1()), int(stroke.x2()), int(stroke.y2())));
    }

    const double tw = mTextRect.width();
    const double th = mTextRect.height();
    double tx = 0.0;
    double ty = 0.0;
    if (horizontal)
    {
        ty = right ? th : H - th;
        if (IsThreshold())
        {
            tx = mTextBeyondLine ? cx + 3.0 : cx - tw - 3.0;
            ty = right ? cy + th : cy - th;
        }
        else
            tx = mRole == UpperLimit ? 0.0 : W - tw;
    }
    else
    {
        const int n = (mPlacement == PlacementThree || mPlacement == PlacementFour) ? int(L) : int(3.0 * A);
        tx = right ? W - (n + tw) : n;
        ty = H - th;
        if (IsThreshold())
            ty = mTextBeyondLine ? H / 2.0 : H / 2.0 - th;
        else
            ty = mRole == UpperLimit ? 3.0 : H - 3.0 - th;
    }
    mTextRect.moveTopLeft(QPointF(tx, ty));
    QPen textPen(Qt::black, 0.0, Qt::SolidLine);
    textPen.setCosmetic(true);
    painter->setPen(textPen);
    painter->drawText(mTextRect, Qt::AlignLeft, GetLabel());
    painter->restore();
}

void ZSingleValueRenderer::hideEvent(QHideEvent* event)
{
    QGraphicsWidget::hideEvent(event);
    UpdateGeometry();
}

void ZSingleValueRenderer::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    UpdateGeometry();
}

void ZSingleValueRenderer::showEvent(QShowEvent* event)
{
    QGraphicsWidget::showEvent(event);
    UpdateGeometry();
}
