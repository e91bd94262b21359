#pragma once
#include "ZPointEx.h"
#include "KJSingleValueRenderer.h"
#include "ZTwoDimensionDataRender.h"

#include <QPointer>

class KJRenderSet;
class ZPlotArea;
namespace ExperimentControls
{
class IExperimentControl;
class ZExperimentControlEventArgs;
} // namespace ExperimentControls

// A trace of the game: the player's live measurement in red, every other trace (the target) in black,
// target points as a wide translucent band, and the off-scale arrow while data is collected.
class KJTwoDimensionDataRender : public ZTwoDimensionDataRender
{
    Q_OBJECT
public:
    static constexpr int LiveThickness = 4;
    static constexpr int TargetThickness = 3;
    static constexpr int BandPenWidth = 10;
    static constexpr double BandOpacity = 0.25;

    KJTwoDimensionDataRender(QGraphicsWidget* parent, ZData::IDataBundle2D* bundle,
                             ITwoDimensionDataRendererOwner* owner, ZLinearAxis* xAxis, ZLinearAxis* yAxis,
                             ZPlotArea* plotArea, ZTwoDimensionDataRenderAggregator* aggregator,
                             bool firstFlag, bool secondFlag, KJRenderSet* renderSet);
    ~KJTwoDimensionDataRender() override;

    void OnExperimentControlStateChanged(ExperimentControls::IExperimentControl& control,
                                         const ExperimentControls::ZExperimentControlEventArgs& args);
    void OnBundleDataChanged(ZData::IDataBundle& bundle, ZData::ZBundleDataChangedEventArgs& args) override;
    void OnShowRendererChanged() override;

    bool IsLive() const { return mLive; }
    KJSingleValueRenderer* GetMarker() const { return mMarker; }
    const ZPointEx<double>& GetRangeMinimum() const { return mRangeMinimum; }
    const ZPointEx<double>& GetRangeMaximum() const { return mRangeMaximum; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void DrawDataPoints(QPainter& painter, QVector<QPointF>& points, QColor colour) override;
    void DrawHeadOfLiveData(QPainter& painter) override;

private:
    void ApplyStyling();

    ZData::IDataBundle2D* mBundle;
    // Guarded: the data area may delete it first when the plot goes.
    QPointer<KJSingleValueRenderer> mMarker;
    bool mLive = false;
    ZPlotArea* mGamePlotArea;
    KJRenderSet* mRenderSet;
    ZPointEx<double> mRangeMinimum;
    ZPointEx<double> mRangeMaximum;
};
