#pragma once
#include "ZArrowHead.h"
#include "ZDataRenderBasicProperties.h"
#include "ZDataValue.h"
#include "ZEventHandlerHost.h"
#include "ZLinearAxisCustomer.h"
#include "ZMarkerPlacement.h"
#include "ZNumberFormatter.h"
#include "ZUnitType.h"

#include <QFont>
#include <QGraphicsWidget>
#include <QRectF>
#include <QString>

class ZAdapterToken;
class ZLinearAxis;
class IRendererPlotArea;
class ISingleValueRendererOwner;

// One value drawn on a plot: a line across the data area at the value's position on its controlling
// axis, an arrow at the line, an optional band and an annotation of label, value and unit. The trace's
// statistics markers and the single-value data renderer are built on it.
class ZSingleValueRenderer : public QGraphicsWidget,
                             public ZDataRenderBasicProperties,
                             public ZLinearAxisCustomer,
                             public ZEventHandlerHost
{
    Q_OBJECT
public:
    using ZDataValueRole = ZMarkerPlacement::Role;
    static constexpr ZDataValueRole HardThreshold = ZMarkerPlacement::HardThreshold;
    static constexpr ZDataValueRole SoftThreshold = ZMarkerPlacement::SoftThreshold;
    static constexpr ZDataValueRole UpperLimit = ZMarkerPlacement::UpperLimit;
    static constexpr ZDataValueRole LowerLimit = ZMarkerPlacement::LowerLimit;
    // Side codes of arrow and line that the geometry picks.
    using Placement = ZMarkerPlacement::Placement;
    static constexpr Placement NoPlacement = ZMarkerPlacement::NoPlacement;
    static constexpr Placement PlacementOne = ZMarkerPlacement::PlacementOne;
    static constexpr Placement PlacementTwo = ZMarkerPlacement::PlacementTwo;
    static constexpr Placement PlacementThree = ZMarkerPlacement::PlacementThree;
    static constexpr Placement PlacementFour = ZMarkerPlacement::PlacementFour;
    enum AnnotationValue : int
    {
        AnnotateDataValue = 0,
        AnnotateFirstBandValue = 1,
        AnnotateSecondBandValue = 2
    };

    static QString DefaultLabel(ZDataValueRole role);

    ZSingleValueRenderer(QGraphicsWidget* parent, ISingleValueRendererOwner* owner, ZLinearAxis* axis,
                         IRendererPlotArea* plotArea, QString label, ZDataValue value,
                         ZData::UnitType::Enum unit, ZDataValueRole role, QColor colour, double opacity,
                         QFont font);
    ~ZSingleValueRenderer() override;

    virtual void SetUnitOfMeasure(ZData::UnitType::Enum unit);
    virtual void UpdateValueAnnotation();

    void SetDataValue(const ZDataValue& value);
    void SetNumberFormatter(const ZNumberFormatter& formatter);
    void SetDeviation(const ZDataValue& deviation);
    void SetControllingAxis(ZLinearAxis* axis);
    void SetPlotArea(IRendererPlotArea* plotArea);
    void SetBaseFont(const QFont& font) override;
    virtual void SetAdapterToken(const ZAdapterToken&) {}
    QString GetLabel() const { return mAnnotation; }
    QRectF MeasureText(const QString& text) const;

    // What the creators set directly before calling UpdateValueAnnotation and UpdateGeometry.
    void SetLabel(const QString& label) { mLabel = label; }
    const QString& GetLabelText() const { return mLabel; }
    void SetShowBandGradient(bool show) { mShowBandGradient = show; }
    bool GetShowBandGradient() const { return mShowBandGradient; }
    void SetShowUnit(bool show) { mShowUnit = show; }
    void SetAnnotationValueChoice(int choice) { mAnnotationValueChoice = choice; }
    int GetAnnotationValueChoice() const { return mAnnotationValueChoice; }
    void SetTextBeyondLine(bool beyond);
    bool GetTextBeyondLine() const { return mTextBeyondLine; }
    void SetOpacityFactor(double opacity) { mOpacity = opacity; }
    double GetOpacityFactor() const { return mOpacity; }
    // Set once the marker's colour came from a data symbol rather than from its creator.
    void SetColorTaken(bool taken) { mColorTaken = taken; }
    bool GetColorTaken() const { return mColorTaken; }

    ISingleValueRendererOwner* GetOwner() const { return mOwner; }
    ZLinearAxis* GetControllingAxis() const { return mControllingAxis; }
    IRendererPlotArea* GetPlotArea() const { return mPlotArea; }
    const ZDataValue& GetDataValue() const { return mDataValue; }
    const ZDataValue& GetFirstBandValue() const { return mFirstBandValue; }
    ZData::UnitType::Enum GetUnit() const { return mUnit; }
    ZDataValueRole GetRole() const { return mRole; }
    int GetPlacement() const { return mPlacement; }
    double GetBandPixels() const { return mBandPixels; }
    const QRectF& GetTextRect() const { return mTextRect; }
    const ZArrowHead& GetArrowHead() const { return mArrowHead; }

    // Basic-property hooks: each repaints.
    void OnLineStyleChanged() override { update(); }
    void OnActiveChanged() override { update(); }
    void OnLineThicknessSettingChanged() override { update(); }
    void OnUseSolidLineChanged() override { update(); }
    void OnShowDataSymbolChanged() override { update(); }
    void OnDataSymbolChanged() override { update(); }
    void OnDataSymbolSizeChanged() override { update(); }
    void OnApplyMasterOpacityChanged() override { update(); }
    void OnAntialiasedDrawingChanged() override { update(); }
    void OnMasterOpacityChanged() override { update(); }
    void OnColorChoiceStrategyChanged() override {}

    void AxisScalingHasChanged(const ZLinearAxis&) override { UpdateGeometry(); }
    void AxisScalingHasChangedForAutoScale(const ZLinearAxis&) override { UpdateGeometry(); }
    void AxisTranslationHasChanged(const ZLinearAxis&) override { UpdateGeometry(); }
    void AxisDivisionSettingsHaveChanged(const ZLinearAxis&) override {}
    void AxisBeingDestroyed(const ZLinearAxis& axis) override;

    virtual void UpdateGeometry();

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QString mLabel;
    QString mAnnotation;
    ISingleValueRendererOwner* mOwner;
    ZLinearAxis* mControllingAxis = nullptr;
    IRendererPlotArea* mPlotArea;
    ZDataValue mDataValue;
    ZNumberFormatter mNumberFormatter;
    ZData::UnitType::Enum mUnit;
    ZDataValue mFirstBandValue;
    ZDataValue mSecondBandValue;
    double mFirstBandPixels = 20.0;
    double mSecondBandPixels = 20.0;
    double mBandPixels = 40.0;
    bool mShowBandGradient = false;
    bool mShowUnit = false;
    double mOpacity = 1.0;
    QFont mFont;
    int mAnnotationValueChoice = AnnotateDataValue;
    QRectF mTextRect;
    bool mTextBeyondLine = false;
    ZDataValueRole mRole;
    // Nothing is placed before the first geometry update that has an axis and a data area.
    int mPlacement = NoPlacement;
    ZArrowHead mArrowHead{4.0, 19.0, 7.0, 2.0};
    bool mColorTaken = false;

private:
    bool IsRightSideAxis() const;
    // The marker as its placement sees it; needs the controlling axis.
    ZMarkerPlacement::Marker DescribeMarker() const;
    // Places the marker in its parent when an axis and a data area allow it.
    void PlaceMarker();
    // What paint draws, for the marker's present size and placement.
    void LayOutDrawing();

    ZMarkerPlacement::Drawing mDrawing;
};
