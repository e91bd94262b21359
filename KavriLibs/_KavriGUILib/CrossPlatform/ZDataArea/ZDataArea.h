#pragma once
#include "ZDataAreaAppearanceSettings.h"
#include "ZLinearAxisCustomer.h"

#include <QGraphicsWidget>
#include <QLineF>
#include <QPointF>
#include <QVector>

class ZLinearAxis;
class IDataAreaOwner;

// The rectangle of a plot inside its axes, in which traces and markers are drawn (clipped to it). It
// draws gridlines, origin lines, border lines, an optional wavelength-coloured background and a focus
// frame; it turns drags, touches and a few keys into axis changes through its plot area.
class ZDataArea : public QGraphicsWidget, public ZLinearAxisCustomer, public ZDataAreaAppearanceSettings
{
    Q_OBJECT
public:
    // Touch states.
    static constexpr int NoTouchSeen = 0;
    static constexpr int TouchSequence = 1;
    static constexpr int Pinching = 2;

    ZDataArea(QGraphicsWidget* parent, IDataAreaOwner* owner);
    ~ZDataArea() override;

    virtual void SetLastPosition(QPointF position) { mLastPosition = position; }
    virtual QPointF GetLastPosition() const { return mLastPosition; }
    virtual void SetTouchState(int state) { mTouchState = state; }
    virtual int GetTouchState() const { return mTouchState; }

    // Follow an axis (and stop following the previous one).
    void SetControllingVerticalAxis(ZLinearAxis* axis);
    void SetControllingHorizontalAxis(ZLinearAxis* axis);
    ZLinearAxis* GetControllingVerticalAxis() const { return mControllingVerticalAxis; }
    ZLinearAxis* GetControllingHorizontalAxis() const { return mControllingHorizontalAxis; }

    void AxisDivisionSettingsHaveChanged(const ZLinearAxis&) override { ComputeGridlines(); }
    void AxisScalingHasChanged(const ZLinearAxis&) override { ComputeGridlines(); }
    void AxisScalingHasChangedForAutoScale(const ZLinearAxis&) override { ComputeGridlines(); }
    void AxisTranslationHasChanged(const ZLinearAxis&) override { ComputeGridlines(); }
    void AxisBeingDestroyed(const ZLinearAxis& axis) override;
    void AxisChangingFocus(const ZLinearAxis&, bool) override { update(); }
    void OnShowMajorDivisionsChanged() override { ComputeGridlines(); }
    void OnShowMinorDivisionsChanged() override { ComputeGridlines(); }
    void SaveAttributes(QDomElement& parent) override { ZDataAreaAppearanceSettings::SaveAttributes(parent); }
    void RestoreAttributes(QDomElement& parent) override
    {
        ZDataAreaAppearanceSettings::RestoreAttributes(parent);
    }

    // Rebuilds both gridline lists and repaints.
    void ComputeGridlines();
    void ComputeHorizontalGridlines();
    void ComputeVerticalGridlines();
    const QVector<QLineF>& GetMajorGridlines() const { return mMajorGridlines; }
    const QVector<QLineF>& GetMinorGridlines() const { return mMinorGridlines; }

    // One step of a two-finger pinch: current and previous positions of both fingers.
    void PinchZoom(QPointF p0, QPointF p1, QPointF l0, QPointF l1);

    void SetShowVisibleSpectrum(bool show) { mShowVisibleSpectrum = show; }
    bool GetShowVisibleSpectrum() const { return mShowVisibleSpectrum; }
    void SetShowBorderLines(bool top, bool bottom, bool left, bool right);

    static QColor VisibleLightColorFromWavelength(double nanometres);
    void DrawMajorAndMinorGridlines(QPainter& painter);
    void DrawVisibleSpectrum(QPainter& painter);
    void DrawBackground(QPainter& painter);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    bool sceneEvent(QEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A new size reaches the gridlines through the axes, which are laid out with the data area.
    void moveEvent(QGraphicsSceneMoveEvent*) override {}
    void resizeEvent(QGraphicsSceneResizeEvent*) override {}

private:
    void AppendGridlines(const ZLinearAxis& axis, bool horizontalLines, const char* operation);
    // Moves the axes by the distance from the last position; a coordinate advances only when its axis moved.
    void TranslationStep(QPointF position);
    ZLinearAxis* FirstLeftAxis() const;
    QPen CosmeticPen(QColor color) const;

    int mTouchState = NoTouchSeen;
    IDataAreaOwner* mOwner;
    ZLinearAxis* mControllingVerticalAxis = nullptr;
    ZLinearAxis* mControllingHorizontalAxis = nullptr;
    bool mMovedDuringDrag = false;
    QPointF mLastPosition;
    int mMaximumMajorGridlines = 100;
    int mMaximumMinorDivisions = 20;
    QVector<QLineF> mMajorGridlines;
    QVector<QLineF> mMinorGridlines;
    bool mShowVisibleSpectrum = false;
};
