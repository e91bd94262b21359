#pragma once
#include "ExperimentUID.h"
#include "IEmbeddableContent.h"
#include "IPlotAreaOwner.h"
#include "KJMultiRunDisplay.h"
#include "KJPlotAreaDisplay.h"
#include "ZDataToken.h"

#include <QGraphicsWidget>

class KJProfile;
class ZDataSelectorGraphicsItem;
class ZLinearAxis;

// The game's graph: one game plot area across the widget above what the score boxes cover, ten fixed
// major divisions, no dragging or zooming, the challenge's target and the player's measurement against
// time.
class KJLineGraph : public QGraphicsWidget,
                    public IPlotAreaOwner,
                    public IEmbeddableContent,
                    public KJPlotAreaDisplay,
                    public KJMultiRunDisplay
{
    Q_OBJECT
public:
    static constexpr int MajorDivisions = 10;

    KJLineGraph();
    ~KJLineGraph() override;

    // The vertical axis' major division for a value span of the challenge.
    static double MajorDivisionSizeFor(double span);

    void ShowProfile(const KJProfile& profile, ExperimentUID dataSetID);
    // Aligns now what each trace's data still wait to have aligned, so that a picture drawn at once shows
    // every row the data hold.
    void CompletePendingAlignment();
    void SetDisplayedDataToken(ZDataToken token) override;

    ZLinearAxis* GetVerticalAxis() const { return mVerticalAxis; }
    ZLinearAxis* GetHorizontalAxis() const { return mHorizontalAxis; }
    const ZDataToken& GetMeasuredToken() const { return mMeasuredToken; }
    const ZDataToken& GetTargetToken() const { return mTargetToken; }
    const ExperimentUID& GetTimeId() const { return mTimeId; }
    // The height at the bottom that other items of the screen lie over; the plot area ends above it.
    void SetCoveredHeight(double height);
    double GetCoveredHeight() const { return mCoveredHeight; }

    // KJPlotAreaDisplay
    QGraphicsWidget* GetDisplayWidget() override { return this; }
    IPlotAreaOwner* GetPlotAreaOwner() override { return this; }
    QRectF GetDisplayRect() override { return QRectF(QPointF(0, 0), size()); }
    QGraphicsWidget* GetDisplayFocusWidget() override { return focusWidget(); }
    KJPlotArea* CreatePlotAreaObject(QGraphicsWidget* parent, IPlotAreaOwner* owner,
                                     ZData::IDataBundle2D* bundle, bool withRenderSet) override;
    void UpdateLayout() override;
    void OnDisplayShown() override;

    // IPlotAreaOwner
    void PlotAreaRequestedHorizontalSizeChange(ZPlotArea*) override { UpdateLayout(); }
    void PlotAreaRequestedVerticalSizeChange(ZPlotArea*) override { UpdateLayout(); }
    void PlotAreaLayoutChanged(ZPlotArea*) override { UpdateLayout(); }
    void GetDependentAxesReservedSpace(double& left, double& right) override;
    bool ShouldAddNewDataSet(ZPlotArea*, const ZDataToken&) override { return mAddNewDataSets; }
    void AutoScaleRequested(bool requested) override;
    bool IsPlotAreaFocused() override { return false; }
    void PlotAreaFocusChanged(ZPlotArea*, bool) override;
    void PlotAreaRendererActivationChanged(ZPlotArea*, const ZDataToken&, bool) override;
    int GetAxisRearrangementMode() override { return 0; }
    bool GetShowHoverHighlight() override { return false; }
    bool GetAvailableDataSetSelection(QVector<ZAvailableDataSetListItem>& items) override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void SlotProfileChanged(const KJProfile&) {}

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ScaleToProfile(double xMin, double xMax, double yMin, double yMax);

    bool mAddNewDataSets = true;
    ZDataToken mMeasuredToken;
    ZDataToken mTargetToken;
    ZLinearAxis* mVerticalAxis = nullptr;
    ZLinearAxis* mHorizontalAxis = nullptr;
    ZDataSelectorGraphicsItem* mVerticalSelector = nullptr;
    ZDataSelectorGraphicsItem* mHorizontalSelector = nullptr;
    ExperimentUID mTimeId;
    double mCoveredHeight = 0.0;
};
