/*
 * Places one value as a marker on an axis and paints it. Setters that alter the text rebuild the
 * annotation first and then call UpdateGeometry, because the measured text size goes into the
 * placement. UpdateGeometry has ZMarkerPlacement work out the widget's rectangle and then the
 * shapes inside it, which are kept in mDrawing for paint to use. The marker registers with its
 * axis as a customer, so scaling and translation lead back to UpdateGeometry.
 */
#include "ZSingleValueRenderer.h"

#include "QStringHelper.h"
#include "ZDataArea.h"
#include "ZHWResourceInfo.h"
#include "ZLinearAxis.h"
#include "IRendererPlotArea.h"
#include "ISingleValueRendererOwner.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace
{
// A band value that fails this test leaves its pixel width unchanged, which at first is the 20
// pixels set in the class.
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
    // Reached by a value outside the four roles, whose label then stays empty.
    return QString();
}

// Leaves the annotation unbuilt, so GetLabel returns an empty string until UpdateValueAnnotation
// runs. UpdateGeometry is virtual, but a derived override isn't reached while this constructor
// runs.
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

// Deregisters so that the axis doesn't call a destroyed marker. AxisBeingDestroyed has already
// cleared the pointer if the axis went first.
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

// Gives both sides of the band the same width. For a soft threshold, if a change of 5 maps to 15
// pixels, a deviation of 5 makes the whole band 15 + 15 = 30 pixels.
void ZSingleValueRenderer::SetDeviation(const ZDataValue& deviation)
{
    mFirstBandValue = deviation;
    mSecondBandValue = deviation;
    UpdateValueAnnotation();
    UpdateGeometry();
}

// Leaves the old axis before joining the new one, so the marker isn't registered with both. With a
// null axis it keeps its last rectangle, but paint draws nothing.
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

// The owner's marker parent takes precedence over the data area; with neither owner nor plot area
// the parent stays. Reparenting comes before the geometry update because placement uses the
// parent's size.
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

// Returns the size at origin (0, 0), dropping any offset the font metrics report. No wrap flag is
// passed, so the text isn't broken to fit the widget's width.
QRectF ZSingleValueRenderer::MeasureText(const QString& text) const
{
    const QFontMetricsF metrics(mFont);
    const QRectF bounds = metrics.boundingRect(QRectF(QPointF(0.0, 0.0), size()), Qt::AlignLeft, text);
    return QRectF(0.0, 0.0, bounds.width(), bounds.height());
}

// An imaginary value is formatted as NaN and an empty one as 0. Without an owner, label "Upper
// Limit", text "5" and unit "V" give "SVR Upper Limit: 5 V", or "SVR Upper Limit: 5" when the unit
// is off.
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

// Lays out the drawing again inside the present rectangle; the widget itself doesn't move.
void ZSingleValueRenderer::SetTextBeyondLine(bool beyond)
{
    mTextBeyondLine = beyond;
    LayOutDrawing();
}

// Uses the axis unchecked, so both callers test it for null first. The text size comes from
// mTextRect, which PlaceMarker must therefore measure beforehand.
ZMarkerPlacement::Marker ZSingleValueRenderer::DescribeMarker() const
{
    ZMarkerPlacement::Marker marker;
    marker.role = mRole;
    marker.horizontal = mControllingAxis->IsHorizontalAxis();
    marker.rightSide = IsRightSideAxis();
    marker.arrowLength = mArrowHead.GetLength();
    marker.arrowHalfWidth = mArrowHead.GetHeadHalfWidth();
    marker.text = mTextRect.size();
    marker.textBeyondLine = mTextBeyondLine;
    return marker;
}

void ZSingleValueRenderer::UpdateGeometry()
{
    PlaceMarker();
    LayOutDrawing();
}

// Each early return keeps the former rectangle and placement, and UpdateGeometry still goes on to
// the layout.
void ZSingleValueRenderer::PlaceMarker()
{
    if (mControllingAxis == nullptr || mPlotArea == nullptr || mPlotArea->GetDataArea() == nullptr)
        return;
    const ZValuePixelMap map = mControllingAxis->GetPixelMap();
    mTextRect = MeasureText(GetLabel());
    const double v = mDataValue.GetRealOrNaN();
    // A value with no number has no place on the axis.
    if (std::isnan(v))
        return;
    const double p = ZMarkerPlacement::ValuePixel(map, v, mTextRect.height());
    if (mRole == SoftThreshold)
    {
        if (IsUsableBandValue(mFirstBandValue))
            mFirstBandPixels = map.ValueChangeToPixelChange(mFirstBandValue.GetValue());
        if (IsUsableBandValue(mSecondBandValue))
            mSecondBandPixels = map.ValueChangeToPixelChange(mSecondBandValue.GetValue());
        mBandPixels = mFirstBandPixels + mSecondBandPixels;
    }
    QGraphicsWidget* parent = parentWidget();
    const QSizeF parentSize = parent != nullptr ? parent->size() : mPlotArea->GetDataArea()->size();
    const ZMarkerPlacement placed(DescribeMarker(), p, mBandPixels, parentSize);
    mPlacement = placed.GetPlacement();
    // A changed size makes Qt send a resize event, which calls UpdateGeometry again. The nesting
    // ends once the computed size equals the present one.
    setGeometry(placed.GetRect());
}

// Replaces the measured text rectangle with the positioned one, which paint uses for the
// annotation.
void ZSingleValueRenderer::LayOutDrawing()
{
    if (mControllingAxis == nullptr)
        return;
    mDrawing = ZMarkerPlacement::LayOut(DescribeMarker(), mPlacement, size());
    mTextRect = mDrawing.text;
}

void ZSingleValueRenderer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (painter == nullptr || mControllingAxis == nullptr || std::isnan(mDataValue.GetRealOrNaN()))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBackgroundMode(Qt::TransparentMode);
    painter->setBrush(Qt::NoBrush);
    painter->setFont(mFont);

    const QColor drawing = GetDrawingColor();
    QColor lineColour = drawing;
    // The alphas scale with the opacity: at 1.0 the line gets 200, the band's edges 8 and its
    // middle 128; at 0.5 they are 100, 4 and 64.
    lineColour.setAlpha(int(mOpacity * 200));
    QColor edgeColour = drawing;
    edgeColour.setAlpha(int(mOpacity * 8));
    QColor middleColour = drawing;
    middleColour.setAlpha(int(mOpacity * 128));

    if (mRole == SoftThreshold && mShowBandGradient)
    {
        QLinearGradient gradient(QPointF(0.0, 0.0), mDrawing.bandGradientEnd);
        gradient.setColorAt(0.0, edgeColour);
        gradient.setColorAt(0.5, middleColour);
        gradient.setColorAt(1.0, edgeColour);
        painter->fillRect(mDrawing.band, gradient);
    }
    if (mDrawing.arrow)
        mArrowHead.DrawArrowHead(*painter, mDrawing.tip, mDrawing.angle, lineColour, lineColour);
    if (mDrawing.line)
    {
        painter->setRenderHint(QPainter::Antialiasing, false);
        QPen pen(lineColour, 0.0, Qt::SolidLine);
        // A cosmetic pen of width 0 stays one pixel wide whatever the painter's scale.
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLine(mDrawing.stroke);
    }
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
