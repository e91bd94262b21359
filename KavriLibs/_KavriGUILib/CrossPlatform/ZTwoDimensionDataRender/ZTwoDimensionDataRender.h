#pragma once
#include "ExperimentUID.h"
#include "IDataBundleOwner.h"
#include "ISingleValueRendererOwner.h"
#include "ZDataEnums.h"
#include "ZDataRenderBasicProperties.h"
#include "ZDataSourceType.h"
#include "ZDataToken.h"
#include "ZDataValue.h"
#include "ZEventHandlerHost.h"
#include "ZLinearAxisCustomer.h"
#include "ZPlotAreaSupportedCurveFits.h"
#include "ZPointEx.h"
#include "ZSingleValueDataRenderer.h"
#include "ZTraceThinning.h"
#include "ZTwoDimensionDataRendererUITextProvider.h"

#include <QGraphicsWidget>
#include <QImage>
#include <QList>
#include <QLineF>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVector>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class ICurveFitDisplayItemOwner;
class ITwoDimensionDataRendererOwner;
class ZAdapterToken;
class ZCurveFitDisplayItem;
class ZDataArea;
class ZLinearAxis;
class ZNumberFormatter;
class IRendererPlotArea;
class ZTwoDimensionDataRenderAggregator;
class ZColor;
class ZPhysicalQuantity;
namespace ZData
{
class IDataBundle;
class IDataBundle2D;
class IDataInfo;
class IDataSource;
class ZBundleDataChangedEventArgs;
class ZDataBundleDeletedEventArgs;
class ZDataSetNameChangedEventArgs;
class ZDataStatsEventArgs;
class ZDataSymbolChangedEventArgs;
class ZErrorOptionsChangedEventArgs;
class ZInputDataSetChangedEventArgs;
class ZInputDataSetDeletedEventArgs;
class ZInputDataSourceChangedEventArgs;
class ZInputDataSourceDeletedEventArgs;
class ZInputDataSourceTypeChangingEventArgs;
class ZInputNumberFormatterChangedEventArgs;
class ZInputUnitChangedEventArgs;
class ZNameChangedEventArgs;
class ZSelectionEventArgs;
class ZSelectionUpdatedEventArgs;
} // namespace ZData

// The graphics item that draws one x/y bundle (input 0 x, input 1 y) as a trace in a plot's data area.
//
// A drawing run starts from the first row; a 200 ms timer then drives paint passes, each reading at most
// mPointsPerPass rows, mapping them to pixels, dropping rows too close to the last kept one and drawing the
// rest. Appended rows only extend the run, so a recording costs what its new rows cost; a run longer than
// one pass is gathered in an off-screen image that each pass copies to the screen. The pass size follows
// how fast this machine draws. Everything runs on the GUI thread.
class ZTwoDimensionDataRender : public QGraphicsWidget,
                                public ZData::IDataBundleOwner,
                                public ZDataRenderBasicProperties,
                                public ZTwoDimensionDataRendererUITextProvider,
                                public ZLinearAxisCustomer,
                                public ZEventHandlerHost,
                                public ISingleValueRendererOwner
{
    Q_OBJECT
public:
    // Hit-test answers.
    enum HitResult : int
    {
        NothingHit = 0,
        PointHit = 1,
        PreviousSegmentHit = 2,
        NextSegmentHit = 3
    };

    // The current time in milliseconds, read at the start and the end of a pass.
    using PassClock = std::function<double()>;

    static constexpr int RedrawIntervalMs = 200;
    static constexpr int MinimumPointsPerPass = 1000;
    static constexpr int LiveHeadRows = 21;
    // Half width of a bar when neither the data nor the axis' divisions give one.
    static constexpr double FallbackBarHalfWidthPixels = 4.0;

    ZTwoDimensionDataRender(QGraphicsWidget* parent, ZData::IDataBundle2D* bundle,
                            ITwoDimensionDataRendererOwner* owner, ICurveFitDisplayItemOwner* curveFitOwner,
                            ZLinearAxis* independentAxis, ZLinearAxis* dependentAxis,
                            IRendererPlotArea* plotArea, ZTwoDimensionDataRenderAggregator* aggregator,
                            bool bringDefaultRangesIntoView, bool show);
    ~ZTwoDimensionDataRender() override;

    // Renderers built so far in this run; picks the default colour and line style.
    static qint64 GetCountOfRenderers() { return sCountOfRenderers; }
    // The pass size a pass that drew `drawn` entries in `elapsedMs` asks for: the rate times the interval,
    // kept within 15 % of the current size and never below the minimum; passes of half the minimum or
    // fewer entries leave it.
    static unsigned int AdaptedPointsPerPass(unsigned int current, int minimum, quint64 drawn,
                                             double elapsedMs, int intervalMs);
    static QString GetTextualDescriptionOfToken(const ZDataToken& token);
    static QString GetTextualDescriptionOfSourceType(ZData::DataSourceType::Enum type);

    // Owners, axes and pool.
    void SetOwner(ITwoDimensionDataRendererOwner* owner) { mOwner = owner; }
    ITwoDimensionDataRendererOwner* GetOwner() const { return mOwner; }
    void SetCurveFitDisplayOwner(ICurveFitDisplayItemOwner* owner);
    ICurveFitDisplayItemOwner* GetCurveFitDisplayOwner() const { return mCurveFitDisplayOwner; }
    void SetControllingDependentAxis(ZLinearAxis* axis);
    void SetControllingIndependentAxis(ZLinearAxis* axis);
    ZLinearAxis* GetDependentAxis() const { return mDependentAxis; }
    ZLinearAxis* GetIndependentAxis() const { return mIndependentAxis; }
    void SetRendererAggregator(ZTwoDimensionDataRenderAggregator* aggregator)
    {
        mRendererAggregator = aggregator;
    }
    ZTwoDimensionDataRenderAggregator* GetRendererAggregator() const { return mRendererAggregator; }
    ZData::IDataBundle2D* GetDataBundle() const { return mDataBundle; }
    IRendererPlotArea* GetPlotArea() const { return mPlotArea; }
    qint64 GetRendererNumber() const { return mRendererNumber; }
    const ExperimentUID& GetUniqueId() const { return mUniqueId; }
    const ExperimentUID& GetDependentDataSetID() const { return mDependentDataSetID; }
    const QString& GetDependentSourceName() const { return mDependentSourceName; }
    const QString& GetIndependentSourceName() const { return mIndependentSourceName; }
    // What the renderer showed before it was hidden; its owner writes them too when it hides it.
    bool GetRememberedShowRenderer() const { return mShowRendererBeforeSourceDeleted; }
    void SetRememberedShowRenderer(bool show) { mShowRendererBeforeSourceDeleted = show; }
    bool GetRememberedActive() const { return mActiveBeforeSourceDeleted; }
    void SetRememberedActive(bool active) { mActiveBeforeSourceDeleted = active; }
    // Set while an undo record holds the renderer: what it remembered then must survive its source's
    // deletion and recovery.
    bool GetHeldElsewhere() const { return mHeldElsewhere; }
    void SetHeldElsewhere(bool held) { mHeldElsewhere = held; }

    virtual ZDataToken GetDataTokenForDisplayedDataSource();
    bool IsUsingThisData(ZDataToken& token);
    virtual void UpdateUIText();
    virtual void SetPlotArea(IRendererPlotArea* plotArea);
    void UpdateGeometry();
    void UpdateGeometryForDependents();
    void SetUnitOfMeasure(ZData::UnitType::Enum unit);
    void SetAdapterToken(const ZAdapterToken& token);
    void CreateSingleValueDataRenderer(ZData::IDataSource* source);
    ZSingleValueDataRenderer* GetSingleValueDataRenderer() const { return mSingleValueDataRenderer; }

    // Statistics markers: per input (0 x, 1 y) one marker per statistic, null while it does not exist.
    enum StatisticsMarker : int
    {
        MinimumMarker = 0,
        MaximumMarker = 1,
        MeanMarker = 2,
        StandardDeviationMarker = 3,
        ModeMarker = 4,
        MedianMarker = 5,
        StatisticsMarkerCount = 6
    };
    ZSingleValueRenderer* GetStatisticsRenderer(unsigned int input, StatisticsMarker marker) const
    {
        return input < 2 ? mStatisticsRenderers[input][marker] : nullptr;
    }
    void CreateAllStatisticsRenderers(bool independent, bool dependent);
    void DeleteAllStatisticsRenderers(bool independent, bool dependent);
    void RefreshStatisticsValues();
    void UpdateStatisticsVisibility();
    void UpdateAllStatisticsRenderersColor();
    void UpdateAllStatisticsRenderersNumberFormats(bool independent, bool dependent);
    virtual void UpdateAllStatisticsRenderersFont();

    // Offsets and smoothing become adapters of the bundle's inputs; a zero or non-finite offset and a span
    // below two remove them.
    void ApplyOffsetToSpecifiedInput(int input, double offset);
    void ApplySmoothingToSpecifiedInput(int input, unsigned int span);

    // The renderer's part of the document: basic properties, bundle, stacking order, identity, curve fits.
    void SaveAttributes(QDomElement& element) override;
    void RestoreAttributes(QDomElement& element) override;
    void SetLockRenderer(bool lock) override;

    // Curve fits.
    virtual ZCurveFitDisplayItem* AddCurveFit(ZPlotAreaSupportedCurveFits type, bool show, bool enable);
    virtual void RemoveCurveFit(ZPlotAreaSupportedCurveFits type, bool unused);
    void SetShowCurveFits(bool show) override;
    bool GetShowCurveFits() const override { return ZDataRenderBasicProperties::GetShowCurveFits(); }
    virtual bool GetShowCurveFits(ZPlotAreaSupportedCurveFits type) const;
    virtual void SetEnableCurveFit(ZPlotAreaSupportedCurveFits type, bool enable);
    virtual bool GetEnableCurveFits(ZPlotAreaSupportedCurveFits type);
    virtual void GetTypesOfCurveFitsInEffect(QVector<ZPlotAreaSupportedCurveFits>& types);

    // Texts.
    QString GetBundleOwnerDescription() override;
    QString GetTextualDescriptionOfInput(unsigned int input) const;
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }

    // Hover highlight, as the plot area's nearest-point handling sets it.
    void SetHighlightElement(int kind, QPointF first, QPointF second);
    int GetHighlightKind() const { return mHighlightKind; }

    // Drawing runs.
    virtual void SetPointsPerPass(unsigned int points);
    unsigned int GetPointsPerPass() const { return mPointsPerPass; }
    virtual void StartRedrawTimer();
    virtual void BeginGetNextDataPoint();
    virtual void UpdateGetNextDataPointEnd(unsigned int lastRow);
    void SetDrawOffScreen(bool on);
    bool GetDrawOffScreen() const { return mDrawOffScreen; }
    const QImage* GetOffScreenImage() const { return mOffScreenImage.get(); }
    bool IsRedrawTimerRunning() const { return mRedrawTimerId != -1; }
    bool IsRedrawSuppressed() const { return mSuppressRedraw; }
    int GetIterationFirstIndex() const { return mIterationFirstIndex; }
    int GetIterationLastIndex() const { return mIterationLastIndex; }
    unsigned int GetIterationIndex() const { return mIterationIndex; }
    // The newest row a pass has walked into the drawing, -1 before the first; the range's end may lie
    // further.
    int GetLastDrawnIndex() const
    {
        return mIterationIndex == 0xFFFFFFFFu || mIterationFirstIndex < 0 ||
                       qint64(mIterationIndex) <= qint64(mIterationFirstIndex)
                   ? -1
                   : int(mIterationIndex - 1);
    }
    // Tests fix the duration of a pass with a clock of their own; none restores the wall clock.
    void SetPassClock(PassClock clock);

    // What the current run has gathered, in pixels.
    const QVector<QPointF>& GetRenderedPoints() const { return mRenderedPoints; }
    const QVector<QLineF>& GetConnectingSegments() const { return mConnectingSegments; }
    const QVector<QRectF>& GetBars() const { return mBars; }
    const QVector<QPointF>& GetExcludedPoints() const { return mExcludedPoints; }
    const QVector<QPointF>& GetIsolatedSelectedPoints() const { return mIsolatedSelectedPoints; }
    const QVector<QVector<QLineF>>& GetSelectedRuns() const { return mSelectedRuns; }
    const QVector<QLineF>& GetDependentErrorBars() const { return mDependentErrorBars; }
    const QVector<QLineF>& GetDependentErrorBarUpperCaps() const { return mDependentErrorBarUpperCaps; }
    const QVector<QLineF>& GetDependentErrorBarLowerCaps() const { return mDependentErrorBarLowerCaps; }
    const QVector<QLineF>& GetIndependentErrorBars() const { return mIndependentErrorBars; }
    quint64 GetSkippedPointCount() const { return mSkippedPointCount; }
    quint64 GetInvalidPointCount() const { return mInvalidPointCount; }
    double GetBarHalfWidthPixels() const { return mBarHalfWidthPixels; }

    // Mapping and gathering of one row.
    bool ComputeEffectivePixelLocation(const ZDataValue& x, const ZDataValue& y, QPointF& pixel) const;
    void AddDataPointToRenderedVectors(const unsigned int& row, ZDataValue& x, ZDataValue& y);
    // A block of rows; plain straight-line rows take a tight loop with the same result as one call per row.
    void AddDataPointsToRenderedVectors(unsigned int firstRow, ZDataValue* xs, ZDataValue* ys, int rows);
    void AddPixelLocationToRenderedVectors(const QPointF& pixel, const bool& selected);
    void AddAccuracyErrorBarsToRenderedVectors(const unsigned int& row, const QPointF& pixel);
    void CheckForIsolatedSelectedPoint();

    // Data changes and extents.
    virtual void OnBundleDataChanged(ZData::IDataBundle& bundle, ZData::ZBundleDataChangedEventArgs& args);
    bool GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimum, ZPointEx<double>& maximum, bool& foundX,
                                        bool& foundY, unsigned int firstRow, unsigned int lastRow);
    bool GetDataAdornmentPixelSizes(double& xMinimumSide, double& xMaximumSide, double& yMinimumSide,
                                    double& yMaximumSide);
    bool AdjustUnitMinimumsAndMaximumsForDataAdornments(ZPointEx<double>& minimum, ZPointEx<double>& maximum);
    virtual bool GetDataUncertaintyUnitMinimumAndMaximum(ZPointEx<double>& minimum,
                                                         ZPointEx<double>& maximum);
    void ComputeIndependentUncertaintyEndpoints(double value, double& low, double& high) const;
    void ComputeDependentUncertaintyEndpoints(double value, double& low, double& high) const;
    void SingleValueRendererBeingDestroyed(ZSingleValueDataRenderer* marker) override;
    QGraphicsWidget* GetMarkerParent() const override { return parentWidget(); }
    QString GetMarkerAnnotationFormat() const override { return GetAnnotationFormat(); }
    QString GetMarkerAnnotationFormatWithUnit() const override { return GetAnnotationFormatWithUnit(); }

    // Hit testing against a row's point and the segments to its neighbours.
    int IsOverPointOrLineSegment(unsigned int row, QPointF scenePosition, double tolerance, bool testPoint,
                                 bool testSegments, bool& overPoint, QPointF& pointPixel,
                                 bool& overPreviousSegment, QPointF& previousSegmentPoint,
                                 bool& overNextSegment, QPointF& nextSegmentPoint);
    int IsOverPoint(unsigned int row, QPointF scenePosition, double tolerance, QPointF& pixel);
    int IsOverLineSegment(unsigned int row, QPointF scenePosition, double tolerance, QPointF& point);

    // Uncertainty shown: the bundle's error visibility of input 0 (independent) and input 1 (dependent).
    void SetShowDependentUncertainty(bool show) override;
    bool GetShowDependentUncertainty() const override;
    void SetShowIndependentUncertainty(bool show) override;
    bool GetShowIndependentUncertainty() const override;
    // The uncertainty types and amounts live in the bundle; without one setters do nothing.
    void SetDependentUncertaintyType(int type) override;
    int GetDependentUncertaintyType() const override;
    void SetIndependentUncertaintyType(int type) override;
    int GetIndependentUncertaintyType() const override;
    double GetMaxDefaultDependentUncertainty() const override;
    double GetMaxDefaultIndependentUncertainty() const override;
    void SetMaxPercentDependentUncertainty(double value) override;
    double GetMaxPercentDependentUncertainty() const override;
    void SetMinPercentDependentUncertainty(double value) override;
    double GetMinPercentDependentUncertainty() const override;
    void SetMaxSpecificDependentUncertainty(double value) override;
    double GetMaxSpecificDependentUncertainty() const override;
    void SetMinSpecificDependentUncertainty(double value) override;
    double GetMinSpecificDependentUncertainty() const override;
    void SetMaxDataSourceDependentUncertainty(const ZDataToken& token) override;
    ZDataToken GetMaxDataSourceDependentUncertainty() const override;
    void SetMinDataSourceDependentUncertainty(const ZDataToken& token) override;
    ZDataToken GetMinDataSourceDependentUncertainty() const override;
    void SetMaxPercentIndependentUncertainty(double value) override;
    double GetMaxPercentIndependentUncertainty() const override;
    void SetMinPercentIndependentUncertainty(double value) override;
    double GetMinPercentIndependentUncertainty() const override;
    void SetMaxSpecificIndependentUncertainty(double value) override;
    double GetMaxSpecificIndependentUncertainty() const override;
    void SetMinSpecificIndependentUncertainty(double value) override;
    double GetMinSpecificIndependentUncertainty() const override;
    void SetMaxDataSourceIndependentUncertainty(const ZDataToken& token) override;
    ZDataToken GetMaxDataSourceIndependentUncertainty() const override;
    void SetMinDataSourceIndependentUncertainty(const ZDataToken& token) override;
    ZDataToken GetMinDataSourceIndependentUncertainty() const override;
    void OnDependentUncertaintyTypeChanged() override;
    void OnIndependentUncertaintyTypeChanged() override;
    void OnMaxPercentDependentUncertaintyChanged() override;
    void OnMinPercentDependentUncertaintyChanged() override;
    void OnMaxSpecificDependentUncertaintyChanged() override;
    void OnMinSpecificDependentUncertaintyChanged() override;
    void OnMaxDataSourceDependentUncertaintyChanged() override;
    void OnMinDataSourceDependentUncertaintyChanged() override;
    void OnMaxPercentIndependentUncertaintyChanged() override;
    void OnMinPercentIndependentUncertaintyChanged() override;
    void OnMaxSpecificIndependentUncertaintyChanged() override;
    void OnMinSpecificIndependentUncertaintyChanged() override;
    void OnMaxDataSourceIndependentUncertaintyChanged() override;
    void OnMinDataSourceIndependentUncertaintyChanged() override;
    void InitializeUncertainty() override;
    void InitializeDefaultUncertainty() override;

    // Subscriptions to the bundle, its data sets and its sources.
    void AddDataBundleEvents();
    void RemoveDataBundleEvents();

    // Axis notifications.
    void AxisScalingHasChanged(const ZLinearAxis& axis) override;
    void AxisScalingHasChangedForAutoScale(const ZLinearAxis& axis) override { AxisScalingHasChanged(axis); }
    void AxisTranslationHasChanged(const ZLinearAxis& axis) override;
    void AxisBeingDestroyed(const ZLinearAxis& axis) override;

    // Basic-property hooks.
    void OnBaseColorChanged() override { StartRedrawTimer(); }
    void OnLineStyleChanged() override { StartRedrawTimer(); }
    void OnShowConnectingLinesChanged() override { StartRedrawTimer(); }
    void OnColorChoiceStrategyChanged() override { StartRedrawTimer(); }
    void OnConnectingLineStyleChanged() override { StartRedrawTimer(); }
    void OnLineThicknessSettingChanged() override { StartRedrawTimer(); }
    void OnUseSolidLineChanged() override { StartRedrawTimer(); }
    void OnUseBlackForConnectingLineChanged() override { StartRedrawTimer(); }
    void OnFillDescenderOrRectangleChanged() override { StartRedrawTimer(); }
    void OnShowDataPointsChanged() override { StartRedrawTimer(); }
    void OnDataPointSizeChanged() override { StartRedrawTimer(); }
    void OnDataPointAppearanceChanged() override { StartRedrawTimer(); }
    void OnShowDataSymbolChanged() override { StartRedrawTimer(); }
    void OnDataSymbolChanged() override { StartRedrawTimer(); }
    void OnDataSymbolSizeChanged() override { StartRedrawTimer(); }
    void OnApplyMasterOpacityChanged() override { StartRedrawTimer(); }
    void OnAntialiasedDrawingChanged() override { StartRedrawTimer(); }
    void OnMasterOpacityChanged() override { StartRedrawTimer(); }
    void OnShowUncertaintyChanged() override { StartRedrawTimer(); }
    void OnShowDependentUncertaintyChanged() override { StartRedrawTimer(); }
    void OnShowIndependentUncertaintyChanged() override { StartRedrawTimer(); }
    void OnShowAreaUnderCurveChanged() override { StartRedrawTimer(); }
    void OnShowHeadOfLiveDataChanged() override { update(); }
    void OnShowRendererChanged() override;
    void OnLockRendererChanged() override;
    void OnActiveChanged() override;
    void OnShowSelectedStatisticsChanged() override;
    void OnShowSelectedStatisticsGroupChanged() override { OnShowSelectedStatisticsChanged(); }
    void OnShowMinimumStatisticChanged() override { OnShowSelectedStatisticsChanged(); }
    void OnShowMaximumStatisticChanged() override { OnShowSelectedStatisticsChanged(); }
    void OnShowMeanStatisticChanged() override { OnShowSelectedStatisticsChanged(); }
    void OnShowStandardDeviationStatisticChanged() override { OnShowSelectedStatisticsChanged(); }
    void OnShowNonTimeIndependentStatisticChanged() override { OnShowSelectedStatisticsChanged(); }
    void OnShowStandardDeviationStatisticGradientChanged() override;
    void OnStatisticsOpacityChanged() override;
    void OnFontChanged() override { UpdateAllStatisticsRenderersFont(); }
    void OnIndependentOffsetChanged() override { ApplyOffsetToSpecifiedInput(0, GetIndependentOffset()); }
    void OnDependentOffsetChanged() override { ApplyOffsetToSpecifiedInput(1, GetDependentOffset()); }
    void OnDataSmoothingSpanChanged() override
    {
        ApplySmoothingToSpecifiedInput(1, unsigned(std::max(GetDataSmoothingSpan(), 0)));
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QGraphicsSceneMoveEvent*) override {}
    void hoverEnterEvent(QGraphicsSceneHoverEvent*) override {}
    void hoverMoveEvent(QGraphicsSceneHoverEvent*) override {}
    void hoverLeaveEvent(QGraphicsSceneHoverEvent*) override {}

    // Drawing; the game's renderer replaces the marked hooks and calls these bases.
    virtual void DrawDataPoints(QPainter& painter, QVector<QPointF>& points, QColor colour);
    virtual void DrawHeadOfLiveData(QPainter& painter);
    void DrawLinesPointsAndSymbols(QPainter& painter);
    void CloseDrawAndClearAreaCurve(QPainter& painter, QVector<QPointF>& points);
    void DrawExcludedDataPoints(QPainter& painter, QVector<QPointF>& points);
    void DrawIsolatedSelectedDataPoints(QPainter& painter, QVector<QPointF>& points);
    void DrawAccuracyErrorBars(QPainter& painter, int index, bool independent, bool dependent);
    void DrawHighlightElement(QPainter& painter);
    void DrawDataSymbols(QPainter& painter);
    void DrawSingleDataPoint(QPainter& painter, QPointF& point, int size, bool asLines);
    void DrawAllDataPointsAsCircles(QPainter& painter, QVector<QPointF>& points);
    void DrawAllDataPointsAsIntersectingLines(QPainter& painter, QVector<QPointF>& points);

    // A deriving renderer that makes curve-fit items from AddCurveFit hands them over here: the renderer
    // lists, saves and restores them, and their owner is its curve-fit display owner.
    void AdoptCurveFitDisplayItem(ZCurveFitDisplayItem* item);

    // Empty hooks for deriving renderers.
    virtual void OnStatisticsDataChanged(ZData::ZDataStatsEventArgs&) {}
    virtual void OnDependentNumberFormatterChanged(ZNumberFormatter&) {}
    virtual void OnDependentInputConnected() {}
    virtual void OnIndependentInputConnected() {}
    virtual void OnIndependentDataSourceNameChanged(ZData::IDataSource&, ZData::ZNameChangedEventArgs&) {}
    virtual void OnDependentDataSourceNameChanged(ZData::IDataSource&, ZData::ZNameChangedEventArgs&) {}

    // Bundle events.
    void OnBundleDeleted(ZData::IDataBundle& bundle, ZData::ZDataBundleDeletedEventArgs& args);
    void OnInputDataSourceDeleted(ZData::IDataBundle& bundle, ZData::ZInputDataSourceDeletedEventArgs& args);
    void OnInputDataSourceRecovered(ZData::IDataBundle& bundle,
                                    ZData::ZInputDataSourceChangedEventArgs& args);
    void OnDataSourceChanged(ZData::IDataBundle& bundle, ZData::ZInputDataSourceChangedEventArgs& args);
    void OnDataSetChanged(ZData::IDataBundle& bundle, ZData::ZInputDataSetChangedEventArgs& args);
    void OnInputUnitChanged(ZData::IDataBundle& bundle, ZData::ZInputUnitChangedEventArgs& args);
    void OnStatsDataChanged(ZData::IDataBundle& bundle, ZData::ZDataStatsEventArgs& args);
    void OnInputConnectedToDataSource(ZData::IDataBundle& bundle,
                                      ZData::ZInputDataSourceChangedEventArgs& args);
    void OnInputDisconnectedFromDataSource(ZData::IDataBundle&, ZData::ZInputDataSourceChangedEventArgs&) {}
    void OnInputConnectedToDataSet(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs&) {}
    void OnInputDisconnectedFromDataSet(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs&) {}
    void OnInputAutoTrackedNewDataSet(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs&) {}
    virtual void OnInputDataSetDeleted(ZData::IDataBundle& bundle,
                                       ZData::ZInputDataSetDeletedEventArgs& args);
    virtual void OnInputDataSetRecovered(ZData::IDataBundle& bundle,
                                         ZData::ZInputDataSetChangedEventArgs& args);
    void OnInputDataSourceTypeChanging(ZData::IDataBundle& bundle,
                                       ZData::ZInputDataSourceTypeChangingEventArgs& args);
    virtual void OnInputSelectionAdded(ZData::IDataBundle& bundle, ZData::ZSelectionEventArgs& args);
    virtual void OnInputSelectionUpdated(ZData::IDataBundle& bundle, ZData::ZSelectionUpdatedEventArgs& args);
    virtual void OnInputSelectionActivated(ZData::IDataBundle& bundle, ZData::ZSelectionEventArgs& args);
    virtual void OnInputSelectionDeactivated(ZData::IDataBundle& bundle, ZData::ZSelectionEventArgs& args);
    virtual void OnInputSelectionDeleted(ZData::IDataBundle& bundle, ZData::ZSelectionEventArgs& args);
    void OnNumberFormatterChanged(ZData::IDataBundle& bundle,
                                  ZData::ZInputNumberFormatterChangedEventArgs& args);
    void OnErrorChanged(ZData::IDataBundle& bundle, ZData::ZErrorOptionsChangedEventArgs& args);
    void OnIndependentDataSetSymbolChanged(ZData::IDataInfo& info, ZData::ZDataSymbolChangedEventArgs& args);
    void OnIndependentDataSetNameChanged(ZData::IDataInfo&, ZData::ZDataSetNameChangedEventArgs&) {}
    void OnDependentDataSetSymbolChanged(ZData::IDataInfo& info, ZData::ZDataSymbolChangedEventArgs& args);
    void OnDependentDataSetNameChanged(ZData::IDataInfo& info, ZData::ZDataSetNameChangedEventArgs& args);

private:
    void StopRedrawTimer();
    void ClearRenderedVectors();
    // The pass of one paint: reads the next rows into the vectors.
    void WalkOnePass();
    // Whether this pass's rows are plain straight lines, which the thinning takes a block at a time.
    bool PassDrawsPlainLines() const;
    // Thins a block of plain rows that the bundle lends where it keeps them, continuing from the last kept
    // pixel; false, having added nothing, when the block must be read instead.
    bool WalkLentBlock(unsigned int firstRow, int rows);
    // Thins the mapped plain rows [k, end) of the thinning's block after the last kept pixel.
    void ThinPlainStretch(int k, int end);
    std::unique_ptr<QImage> NewOffScreenImage(QImage::Format format) const;
    // Device pixels per pixel of the screen the renderer shows on: the off-screen image has as many.
    qreal OffScreenPixelRatio() const;
    QSizeF DataAreaSize() const;
    // The drawn part of the run, painted into a new off-screen image so that passes continue on it.
    void SeedOffScreenImage();
    void BringIntoViewOnAppend(unsigned int firstRow, unsigned int lastRow);
    void BringStatisticsIntoView(ZLinearAxis* axis, const QList<ZPhysicalQuantity>& statistics,
                                 bool horizontal);
    // Calls apply(event, delegate) for every subscription to the bundle and its sources, and to a data set.
    template <typename Apply> void VisitBundleSubscriptions(const Apply& apply);
    template <typename Apply>
    void VisitDataSetSubscriptions(ZData::IDataInfo* set, bool dependent, const Apply& apply);
    // A data set's colour as an opaque colour.
    static QColor RgbOf(const ZColor& colour);
    void ComputeUncertaintyEndpoints(unsigned int input, double value, double& low, double& high) const;
    // Tells the owner of a selection change and redraws from the start.
    void SelectionChanged(bool bringStatisticsIntoView);
    // Markers of input 0 exist only for a non-time x when the choice asks for them.
    bool ShowsIndependentStatistics() const;
    QColor IndependentStatisticsColor() const;
    void SetUpStatisticsRenderer(unsigned int input, StatisticsMarker marker);
    void RefreshStatisticsValuesOfInput(unsigned int input);
    void RestoreDocumentParts(QDomElement& element);
    void ApplyUncertaintyType(unsigned int input, int type);
    void InitializeUncertaintyFrom(bool defaults);
    // Inactive under colour-choice strategy 1.
    bool IsInactiveGreyed() const;
    QPointF RowPixel(const ZDataValue& x, const ZDataValue& y) const;
    // One hit test; `where` gets the point of what was hit and is left alone when nothing was.
    int HitTestRow(unsigned int row, QPointF scenePosition, double tolerance, bool testPoint,
                   bool testSegments, QPointF& where);

    static qint64 sCountOfRenderers;

    qint64 mRendererNumber;
    QString mDependentSourceName;
    bool mAutoScaleOnDataChange = true;
    std::vector<ZCurveFitDisplayItem*> mCurveFitDisplayItems;
    bool mSuppressRedraw = false;
    int mRedrawTimerId = -1;
    int mMinimumPointsPerPass = MinimumPointsPerPass;
    unsigned int mPointsPerPass = MinimumPointsPerPass;
    int mRedrawInterval = RedrawIntervalMs;
    double mMinimumPixelDistance = 3.0;
    unsigned int mIterationIndex = 0xFFFFFFFFu;
    int mIterationFirstIndex = -1;
    int mIterationLastIndex = -1;
    bool mSelectedRunOpen = false;
    bool mPreviousPointSelected = false;
    int mSelectedRunIndex = 0;
    QPointF mPreviousPixel;
    QPointF mCurrentPixel;
    bool mHavePreviousPixel = false;
    bool mStepHaveFirstPoint = false;
    QPointF mStepPreviousCorner;
    QPointF mStepMidPoint;
    QVector<QVector<QLineF>> mSelectedRuns;
    QVector<QPointF> mIsolatedSelectedPoints;
    QVector<QLineF> mConnectingSegments;
    QVector<QPointF> mRenderedPoints;
    QVector<QPointF> mExcludedPoints;
    QVector<QRectF> mBars;
    QVector<QLineF> mDependentErrorBars;
    QVector<QLineF> mIndependentErrorBars;
    QVector<QLineF> mDependentErrorBarUpperCaps;
    QVector<QLineF> mDependentErrorBarLowerCaps;
    QVector<QLineF> mIndependentErrorBarRightCaps;
    QVector<QLineF> mIndependentErrorBarLeftCaps;
    quint64 mSkippedPointCount = 0;
    quint64 mInvalidPointCount = 0;
    double mBarHalfWidthPixels = 0.0;
    double mBarHalfWidthValue = 0.0;
    QPointF mBaselinePoint;
    ITwoDimensionDataRendererOwner* mOwner;
    ICurveFitDisplayItemOwner* mCurveFitDisplayOwner;
    ZLinearAxis* mIndependentAxis = nullptr;
    ZLinearAxis* mDependentAxis = nullptr;
    IRendererPlotArea* mPlotArea = nullptr;
    ZDataArea* mDataArea = nullptr;
    ZTwoDimensionDataRenderAggregator* mRendererAggregator;
    ZData::IDataBundle2D* mDataBundle;
    int mDescribedInput = 1;
    int mHighlightKind = 0;
    QPointF mHighlightFirstPoint{-1.0, -1.0};
    QPointF mHighlightSecondPoint{-1.0, -1.0};
    bool mBringDependentStatisticsIntoView = false;
    bool mBringIndependentStatisticsIntoView = false;
    ExperimentUID mUniqueId;
    // Stands in for the trace while the y source is a single value.
    ZSingleValueDataRenderer* mSingleValueDataRenderer = nullptr;
    // Guarded: the data area deletes its child items when it goes first.
    QPointer<ZSingleValueRenderer> mStatisticsRenderers[2][StatisticsMarkerCount];
    // Set while the bundle reports a marker's statistic as not valid: visibility updates keep it hidden.
    bool mStatisticInvalid[2][StatisticsMarkerCount] = {};
    ExperimentUID mDependentDataSetID;
    QString mIndependentSourceName;
    bool mShowRendererBeforeSourceDeleted = false;
    bool mActiveBeforeSourceDeleted = false;
    bool mHeldElsewhere = false;
    bool mDrawOffScreen = false;
    std::unique_ptr<QImage> mOffScreenImage;
    // Of the view last painted in; 0 before the first paint in a view.
    qreal mPaintedPixelRatio = 0.0;

    // Besides: the open span of the pixel column being drawn, the pass's clock and its read buffers, blocks
    // of a fixed size that stay in cache and are allocated once.
    static constexpr int PassReadBlock = ZTraceThinning::BlockRows;
    int mColumnSpanIndex = -1;
    PassClock mPassClock;
    QVector<ZDataValue> mPassXs;
    QVector<ZDataValue> mPassYs;
    // The thinning of plain straight-line rows, with its buffers for a read block.
    ZTraceThinning mThinning;
    bool mPassShowsIndependentUncertainty = false;
    bool mPassShowsDependentUncertainty = false;
};
