#pragma once
#include "ICurveFitDisplayItemOwner.h"
#include "IDataBundleOwner.h"
#include "ILinearAxisOwner.h"
#include "ITwoDimensionDataRendererOwner.h"
#include "IPlotAreaBehaviorControl.h"
#include "IPlotAreaUndoableControls.h"
#include "IRenderSetPlotArea.h"
#include "IRenderSetAggregatorOwner.h"
#include "ZAdapterToken.h"
#include "ZAvailableDataSetListItem.h"
#include "ZAxisUsage.h"
#include "ZDataToken.h"
#include "ZEventHandlerHost.h"
#include "ZLinearAxisEnums.h"
#include "ZPlotAreaSupportedCurveFits.h"
#include "ZPointEx.h"
#include "ZRenderSetUITextProvider.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

class QDomElement;
class QUndoCommand;
class ZPhysicalQuantity;

class ZLinearAxis;
class ZPlotArea;
class ZRenderSetAggregator;
class QGraphicsWidget;
class ZTwoDimensionDataRender;
class ZTwoDimensionDataRenderAggregator;
class ZTwoDimensionDataRendererInputDefinition;
namespace ZData
{
class IDataBundle2D;
class IDataInfo;
class IDataMeasurement;
class IDataSource;
class ZDataSetAddedEventArgs;
class ZDataSetDeletedEventArgs;
class ZDataSetUndeletedEventArgs;
class ZDataSourceDeletedEventArgs;
class ZDataSourceUndeletedEventArgs;
} // namespace ZData

// Binds one dependent axis and the renderers drawn against it to a plot area, and answers its axis as
// that axis' owner. Renderers live in three lists: current (drawn), removed (off the plot, kept for undo)
// and deleted (their data went away); the render set deletes them only when it is destroyed.
class ZRenderSet : public ILinearAxisOwner,
                   public ZData::IDataBundleOwner,
                   public ITwoDimensionDataRendererOwner,
                   public ICurveFitDisplayItemOwner,
                   public ZRenderSetUITextProvider,
                   public ZEventHandlerHost
{
public:
    // Rows a renderer's bundle previews while its statistics are computed.
    static constexpr unsigned int PreviewWindowSize = 25;
    // How a continuous curve is drawn.
    static constexpr int ContinuousLineStyle = 1;
    static constexpr int ContinuousLineThickness = 2;

    ZRenderSet(IRenderSetPlotArea* plotArea, ZRenderSetAggregator* aggregator);
    ~ZRenderSet() override;
    ZRenderSet(const ZRenderSet&) = delete;
    ZRenderSet& operator=(const ZRenderSet&) = delete;

    // Binds the render set to the plot area and its render-set aggregator; none forgets the plot area.
    virtual void SetPlotArea(IRenderSetPlotArea* plotArea);
    ZPlotArea* GetPlotArea() const { return mPlotArea != nullptr ? mPlotArea->GetPlotArea() : nullptr; }
    IRenderSetPlotArea* GetRenderSetPlotArea() const { return mPlotArea; }
    // Moves the renderer pool from the previous aggregator to this one.
    void SetRenderSetAggregator(ZRenderSetAggregator* aggregator);
    ZRenderSetAggregator* GetRenderSetAggregator() const { return mRenderSetAggregator; }
    ZTwoDimensionDataRenderAggregator* GetRendererAggregator() const { return mRendererAggregator.get(); }
    // Deletes the previous dependent axis when it still exists and becomes the new one's owner.
    void SetDependentAxis(ZLinearAxis* axis);
    ZLinearAxis* GetDependentAxis() const;
    ZLinearAxis* GetIndependentAxis() const;
    void SetBaseFont(const QFont& font);
    const QFont& GetBaseFont() const { return mBaseFont; }
    void AdjustRendererGeometry();

    // Renderer lists. A null renderer answers false.
    void AddDataRenderer(ZTwoDimensionDataRender* renderer);
    bool RemoveDataRenderer(ZTwoDimensionDataRender* renderer);
    bool DeleteDataRenderer(ZTwoDimensionDataRender* renderer);
    void DeleteAllRenderers();
    ZTwoDimensionDataRender* GetAssociatedRenderer(ZDataToken& token);
    void GetCurrentDataRenderers(QVector<ZTwoDimensionDataRendererInputDefinition>& renderers,
                                 bool activeOnly);
    void GetActiveDataRenderers(QList<ZTwoDimensionDataRender*>& renderers);
    virtual void GetDisplayedDataSourceTokens(QVector<ZDataToken>& tokens);
    const QList<ZTwoDimensionDataRender*>& GetCurrentRenderers() const { return mCurrentRenderers; }
    const QList<ZTwoDimensionDataRender*>& GetRemovedRenderers() const { return mRemovedRenderers; }
    const QList<ZTwoDimensionDataRender*>& GetDeletedRenderers() const { return mDeletedRenderers; }

    // Bundles and renderers; the game's render set replaces these.
    virtual ZData::IDataBundle2D* CreateBundleForRenderer();
    virtual ZTwoDimensionDataRender* CreateDataRenderer(QGraphicsWidget* parent, ZData::IDataBundle2D* bundle,
                                                        ZLinearAxis* xAxis, ZLinearAxis* yAxis,
                                                        IRenderSetPlotArea* plotArea, bool keepDefaults,
                                                        bool flag);
    virtual ZTwoDimensionDataRender* CreateAndInsertRendererForNewDataSet(ZDataToken token, bool flag);

    // Visibility; hiding remembers what each renderer showed so that showing can restore it.
    virtual void ChangeVisibilityForAllRenderers(bool show);
    virtual void ChangeVisibilityForUnlockedRenderers(bool show);
    virtual void ChangeVisibilityForAssociatedRenderers(ZData::IDataMeasurement& measurement, bool show);

    // Curve fits of the given renderers; this class keeps none of its own, and their visibility is the
    // plot area's one setting.
    virtual void AddCurveFitToDataRenderers(QList<ZTwoDimensionDataRender*>&, ZPlotAreaSupportedCurveFits,
                                            bool)
    {
    }
    virtual void RemoveCurveFitFromDataRenderers(QList<ZTwoDimensionDataRender*>&,
                                                 ZPlotAreaSupportedCurveFits, bool)
    {
    }
    virtual void SetDataRenderersCurveFitVisibility(QList<ZTwoDimensionDataRender*>& renderers, bool show);

    // Take the render set off its plot and put it back without destroying it.
    void HideGuiElements();
    void ShowGuiElements();
    bool GetRendererTracking() const { return mRendererTracking; }

    int GetInstanceIdentifier() const override { return mInstanceIdentifier; }
    int GetNumberOfShownRenderers() const override;
    // The first primary data-source token, or the empty token.
    ZDataToken GetPrimaryDataSourceToken() const;
    const QList<ZDataToken>& GetPrimaryDataSourceTokens() const { return mPrimaryDataSourceTokens; }

    // The renderers take no scene notifications of their own.
    virtual void OnItemRemovedFromScene() {}
    virtual void OnItemInsertedIntoScene() {}

    // The name of a token whose data source the repository does not know.
    static const QString sUnknownDataSourceName;
    // The display name of the measurement a token names; the unknown-source name when none does.
    static QString GetMeasurementNameFromToken(ZDataToken token);

    // The measurements shown on the dependent axis, kept in their general form.
    bool IsInPrimaryDataSourceTokens(const ZDataToken& token) const;
    virtual bool AddPrimaryDataSourceToken(ZDataToken token);
    virtual void AddPrimaryDataSourceToken(ZDataToken token, bool addData, bool flag);
    // A data set of a shown measurement is shown (again); a new measurement is added with its data sets:
    // the given ones, or those the plot's behaviour for new data sets picks.
    virtual void AddPrimaryDataSourceToken(ZDataToken token, bool addData, bool useGivenList,
                                           QVector<ZAvailableDataSetListItem> items, bool flag,
                                           bool pushUndo);
    void AddPrimaryDataSourceTokenAndNotifyPlotArea(ZDataToken token);
    bool RemovePrimaryDataSourceToken(ZDataToken token);
    void RemovePrimaryDataSourceTokenAndNotifyPlotArea(ZDataToken token);
    // The axis names the first measurement, in the axis' unit.
    void UpdateDataSelectorNameAndConvention();

    // Renderers for a measurement's data sets, and their removal.
    virtual void AddDependentAxisData(ZDataToken token, bool useGivenList,
                                      QVector<ZAvailableDataSetListItem> items);
    void AddAllOrMostRecentDataSets(ZDataToken token);
    void RemoveDependentAxisData(ZDataToken token);
    // Undoable adding of a measurement or one of its data sets, inside a macro named after it.
    void UserRequestedAddDependentAxisData(ZDataToken token);
    // The measurement's data sets that may get a renderer, in its order.
    void GetFilteredDataSetListForSpecifiedDataToken(ZDataToken& token, ZData::IDataBundle2D* bundle,
                                                     QList<ZData::IDataInfo*>& sets) const;
    static QString GetQualifiedLongName(ZDataToken token);
    // The name a quick calculation of the primary measurement shows under.
    QString GetQuickCalcMeasurementName(const ZAdapterToken& adapter) const;
    QString GetDependentAxisName() const;
    // The unit each axis' bundle reads its data in; unitless without axis or bundle.
    ZData::UnitType::Enum GetDependentAxisUnitOfMeasureID() const;
    ZData::UnitType::Enum GetIndependentAxisUnitOfMeasureID() const;

    // Applied by the axis' undo records.
    virtual void SetDependentAxisUnitOfMeasure(ZData::UnitType::Enum unit);
    virtual void SetDependentAxisAdapterToken(const ZAdapterToken& adapter);

    // Subscriptions to the shown measurements' data-set and source events.
    void AddMeasurementEvents(ZData::IDataMeasurement* measurement);
    void AddMeasurementEventsForPrimaryDataSourceTokens();
    void RemoveMeasurementEvents(ZData::IDataMeasurement* measurement);
    const QList<ZData::IDataMeasurement*>& GetSubscribedMeasurements() const
    {
        return mSubscribedMeasurements;
    }

    virtual void OnMeasurementDataSetAdded(ZData::IDataMeasurement& measurement,
                                           ZData::ZDataSetAddedEventArgs& args);
    virtual void OnMeasurementDataDeleted(ZData::IDataMeasurement& measurement,
                                          ZData::ZDataSetDeletedEventArgs& args);
    virtual void OnMeasurementDataUndeleted(ZData::IDataMeasurement& measurement,
                                            ZData::ZDataSetUndeletedEventArgs& args);
    virtual void OnDataSourceDeleted(ZData::IDataSource& source, ZData::ZDataSourceDeletedEventArgs& args);
    virtual void OnDataSourceUndeleted(ZData::IDataSource& source,
                                       ZData::ZDataSourceUndeletedEventArgs& args);
    virtual void OnIndependentMeasurementDataSetAdded(ZData::IDataMeasurement& measurement,
                                                      ZData::ZDataSetAddedEventArgs& args);
    virtual void OnIndependentMeasurementDataDeleted(ZData::IDataMeasurement& measurement,
                                                     ZData::ZDataSetDeletedEventArgs& args);
    virtual void OnIndependentMeasurementDataUndeleted(ZData::IDataMeasurement& measurement,
                                                       ZData::ZDataSetUndeletedEventArgs& args);
    void AddMeasurementNotifiedDataSet(ZData::ZDataSetAddedEventArgs& args);

    // The independent measurement the render set's renderers read.
    virtual void UserRequestedChangeOfIndependentMeasurement(ZDataToken& requested, ZDataToken& current);
    virtual void SetIndependentAxisMeasurement(ZDataToken token, bool undoable);
    virtual void SetIndependentAxisUnitOfMeasure(ZData::UnitType::Enum unit);
    virtual void SetIndependentAxisAdapterToken(const ZAdapterToken& adapter);
    const ZDataToken& GetIndependentMeasurementToken() const { return mIndependentMeasurementToken; }
    ZData::UnitType::Enum GetIndependentUnit() const { return mIndependentUnit; }
    const ZAdapterToken& GetIndependentAdapterToken() const { return mIndependentAdapter; }

    // Showing, hiding and locking single data sets.
    // The last current renderer of the token's measurement drawing the item's data set.
    ZTwoDimensionDataRender* GetAssociatedRenderer(const ZDataToken& token, ZAvailableDataSetListItem item);
    // The repository's name of the data set a renderer draws.
    static QString GetDataSetNameOfRenderer(ZTwoDimensionDataRender& renderer);
    void ChangeVisibilityForAssociatedRenderers(ZDataToken& token, bool show, bool pushUndo);
    // Hides the shown, unlocked renderers matching the token.
    void UserRequestedChangeVisibilityOfMatchingRenderers(ZDataToken token, bool show, bool pushUndo);
    // Shows only the newest listed data set of the token's measurement, making its renderer if need be.
    void ShowMostRecentAvailableDataSet(ZDataToken& token);

    // Hand-over to and from undo records, which hold renderers and tokens while a change is done or
    // undone. Renderers given away are hidden and marked as held elsewhere; taken back, they show again as
    // they did.
    QList<ZTwoDimensionDataRender*> TakeOwnershipOfSpecificRenderers(ZDataToken token,
                                                                     ITwoDimensionDataRendererOwner* owner);
    void ReturnOwnershipOfSpecificRenderers(QList<ZTwoDimensionDataRender*> renderers);
    QList<ZTwoDimensionDataRender*>
    TakeOwnershipOfTwoDimensionDataRenderList(ITwoDimensionDataRendererOwner* owner);
    QList<ZTwoDimensionDataRender*>
    TakeOwnershipOfTwoDimensionDataRemovedRenderList(ITwoDimensionDataRendererOwner* owner);
    void ReturnOwnershipOfTwoDimensionDataRenderList(QList<ZTwoDimensionDataRender*> renderers);
    void ReturnOwnershipOfTwoDimensionDataRemovedRenderList(QList<ZTwoDimensionDataRender*> renderers);
    QList<ZDataToken> TakeOwnershipOfPrimaryDataSourceTokensList();
    void RemoveAllPrimaryDataSourceTokens();
    void ReturnOwnershipOfPrimaryDataSourceTokensList(QList<ZDataToken> tokens);

    // User commands from the plot's list of data sets and on the active renderers, each an undo record.
    virtual void UserRequestedShowSelectedDataSet(ZAvailableDataSetListItem item, bool show, bool undoable);
    virtual void UserRequestedLockSelectedDataSet(ZAvailableDataSetListItem item, bool lock, bool undoable);
    virtual void
    UserRequestedChangeOfOffsetToActiveRenderers(IPlotAreaBehaviorControl::AffectedAxisChoice choice,
                                                 IPlotAreaUndoableControls::RendererOffSetChange change,
                                                 double value);
    virtual void UserRequestedChangeOfSmoothingToActiveRenderers(int points);
    virtual void UserRequestedChangeOfShowAreaUnderCurve(bool show);
    virtual void UserRequestedChangeOfCurveFitToActiveRenderers(ZPlotAreaSupportedCurveFits fit, bool add,
                                                                bool show);
    virtual void UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(bool show);

    // Fitting the axes to the data.
    virtual bool GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimum, ZPointEx<double>& maximum,
                                                bool& hasDependentData);
    virtual void UICommandToAdjustScalesToFitData(bool vertical, bool horizontal);
    // Undoable fit of the axes to the given ranges, entry 0 the minimum and entry 1 the maximum.
    virtual void UICommandToAdjustScalesToFitData(bool vertical, bool horizontal,
                                                  QList<ZPhysicalQuantity>& independentRange,
                                                  QList<ZPhysicalQuantity>& dependentRange);
    virtual void DirectCommandToAdjustScalesToFitData(bool vertical, bool horizontal);
    virtual void SetCommandedScaleValuesToDataRange();
    virtual void ScaleToFitNewDataStatisticsAvailable(QList<ZPhysicalQuantity>& independentRange,
                                                      QList<ZPhysicalQuantity>& dependentRange);
    // Describes each data range by a distribution and a ratio for each side of zero; false without
    // dependent data, which then stands as -1..10 and -1..1.
    virtual bool GetScalingRatios(ZLinearAxisEnums::ScaleValueDistribution& xDistribution, double& xLow,
                                  double& xHigh, ZLinearAxisEnums::ScaleValueDistribution& yDistribution,
                                  double& yLow, double& yHigh);
    // Sets an axis so that its range lies around zero as the distribution and ratios describe.
    void SetDependentScalingRatios(ZLinearAxisEnums::ScaleValueDistribution distribution, double a, double b);
    void SetIndependentScalingRatios(ZLinearAxisEnums::ScaleValueDistribution distribution, double a,
                                     double b);
    // Widens the ranges by what point symbols and error bars of the shown renderers need; false when
    // none reported any.
    bool AdjustScalesForDataAdornments(bool horizontal, bool vertical, double& xMinimum, double& xMaximum,
                                       double& yMinimum, double& yMaximum);
    // Fits the asked axes to the range without undo, respecting their locks; true when a dependent
    // range was found.
    bool SetNewMinimumAndMaximumForScaling(ZPointEx<double>& minimum, ZPointEx<double>& maximum,
                                           bool vertical, bool horizontal);
    virtual void SetScalingRatios(ZLinearAxisEnums::ScaleValueDistribution xDistribution, double xLow,
                                  double xHigh, ZLinearAxisEnums::ScaleValueDistribution yDistribution,
                                  double yLow, double yHigh, QPointF& centre, bool horizontal, bool vertical);

    // Writes "ZRenderSet" into the given element and reads it back.
    virtual void SaveAttributes(QDomElement& parent);
    virtual void RestoreAttributes(QDomElement& parent);

    // ILinearAxisOwner. Each request of the axis becomes an undo record; a synchronised axis follows its
    // master's scale only, never its measurement, unit or adapter.
    void UserRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& requested,
                                                   ZDataToken& current) override;
    void UserRequestedAddDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& token) override;
    void UserRequestedRemoveDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& token) override;
    void SynchronizedAxisRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, const ZDataToken&) override {}
    void ReplaceMeasurementRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& requested,
                                                                 ZDataToken& current) override;
    void ReplaceMeasurementRequestedChangeOfSimilarMeasurement(ZLinearAxis& axis, ZDataToken& requested,
                                                               ZDataToken& current, bool flag) override;
    void UserRequestedChangeOfUnitOfMeasure(ZLinearAxis& axis, ZData::UnitType::Enum unit) override;
    void SynchronizedAxisRequestedChangeOfUnitOfMeasure(ZLinearAxis&, ZData::UnitType::Enum) override {}
    void UserRequestedAdapterChange(ZLinearAxis& axis, const ZAdapterToken& adapter) override;
    void SynchronizedAxisRequestedAdapterChange(ZLinearAxis&, const ZAdapterToken&) override {}
    ZData::IDataBundle* GetIndependentAxisDataBundle() override { return nullptr; }
    int GetOwnerInstanceID() const override { return mInstanceIdentifier; }
    int GetAxisRearrangementMode() const override;
    bool IsThisAxisMoveable(const ZLinearAxis& axis) const override;
    int GetPreferredAxisNamingConvention() const override;
    void GetDisplayedData(QSet<ExperimentUID>& sources) const override;
    bool GetShouldRespondToDataChanges() const override;
    qint64 GetDateTimeAxisStartValue() override { return 0; }
    bool ShouldResetHorizontalAxisOnMeasurementChange() override { return false; }

    // ZData::IDataBundleOwner: bundles of a render set never take a replaced data source.
    QString GetBundleOwnerDescription() override { return QStringLiteral("ZRenderSet"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return false;
    }

    // ITwoDimensionDataRendererOwner: kept in the lists and passed on to the plot area.
    void TwoDimensionDataRenderBeingCreated(ZTwoDimensionDataRender& renderer) override;
    void TwoDimensionDataRenderDataSetDeleted(ZTwoDimensionDataRender& renderer) override;
    void TwoDimensionDataRenderDataSetRecovered(ZTwoDimensionDataRender& renderer) override;
    void TwoDimensionDataRenderDataAttributesChanged(ZTwoDimensionDataRender& renderer,
                                                     ZData::DataValueChangeAction::Enum change) override;
    void TwoDimensionDataRenderRequestingActivationChange(ZTwoDimensionDataRender& renderer, bool activate,
                                                          bool control, bool shift) override;
    void TwoDimensionDataRenderActivationChanged(ZTwoDimensionDataRender& renderer, bool active) override;
    void TwoDimensionDataRenderVisibilityChanged(ZTwoDimensionDataRender& renderer, ZDataToken& displayed,
                                                 bool shown) override;
    void TwoDimensionDataRenderTypeChanged(ZTwoDimensionDataRender& renderer,
                                           ZData::DataSourceType::Enum oldType, ZDataToken& oldToken,
                                           ZData::DataSourceType::Enum newType,
                                           ZDataToken& newToken) override;
    void TwoDimensionDataRenderBeingDestroyed(ZTwoDimensionDataRender& renderer,
                                              ZDataToken& displayed) override;
    void TwoDimensionDataRenderNameChanged(ZTwoDimensionDataRender& renderer, ZDataToken& displayed) override;
    void TwoDimensionDataRenderLockChanged(ZTwoDimensionDataRender& renderer, ZDataToken& displayed,
                                           bool locked) override;
    bool GetShowCurveFits() const override;
    void TwoDimensionDataRendererAppearanceChanged(ZTwoDimensionDataRender& renderer,
                                                   RendererAppearanceElement element,
                                                   RendererAppearanceAction action) override;

    // ICurveFitDisplayItemOwner
    void CurveFitDisplayItemActivationChanged(ZCurveFitDisplayItem& item, bool active) override;
    void CurveFitDisplayItemVisibilityChanged(ZCurveFitDisplayItem& item, bool shown) override;
    void CurveFitDisplayItemEnabledChange(ZCurveFitDisplayItem& item, bool enabled) override;
    void CurveFitDisplayItemBeingDestroyed(ZCurveFitDisplayItem& item) override;

    // New data ranges for the axes, when the plot autoscales for new data.
    void RequestNewDataRanges();

private:
    static int sCountOfRenderSets;

    // The renderers of AddDependentAxisData, without its range request.
    void AddRenderersForData(ZDataToken& token, bool useGivenList,
                             const QVector<ZAvailableDataSetListItem>& items);
    // Runs each record at once and deletes it, or pushes it.
    static void PushOrRun(QList<QUndoCommand*>& records, bool push);
    // Gives a renderer away to a holder, remembering what it showed.
    void GiveAway(ZTwoDimensionDataRender& renderer, ITwoDimensionDataRendererOwner* owner, bool deactivate);
    // Takes a held renderer back and shows it as it was.
    void TakeBack(ZTwoDimensionDataRender& renderer, bool restoreShown);

    // A general token matches by source, any other by source and data set.
    static bool TokensMatch(const ZDataToken& given, const ZDataToken& other);
    // The renderer pool's combined statistics where they count, with pleasing borders and adornment
    // margins when asked; the found flags tell which ranges were taken.
    void TakePoolStatistics(ZPointEx<double>& minimum, ZPointEx<double>& maximum, bool widen, bool& foundY,
                            bool& foundX);
    void WidenToCustomerRanges(ZPointEx<double>& minimum, ZPointEx<double>& maximum, bool& foundY,
                               bool& foundX);
    // A locked origin scales, a locked scale moves, a free axis takes the range.
    void FitAxisToRange(ZLinearAxis& axis, double minimum, double maximum, bool vertical, bool pleasing);
    // The data range, or -1..10 and -1..1 without dependent data.
    bool DataRangeForRatios(ZPointEx<double>& minimum, ZPointEx<double>& maximum);
    // The data's range along one axis and how it lies around zero.
    ZLinearAxisEnums::ScaleValueDistribution OwnDataDistribution(bool vertical, double& low, double& high);
    // Changes the axis (when there is one) inside a pushed axis record.
    static void PushAxisChange(ZLinearAxis* axis, const std::function<void(ZLinearAxis&)>& change);
    static ZData::IDataSource* SourceOf(const ZDataToken& token);
    // The plot's independent measurement, or the set's own while it has no plot.
    ZData::IDataMeasurement* GetIndependentMeasurement() const;
    void RemoveIndependentMeasurementEvents(ZData::IDataMeasurement* measurement);

    QList<ZData::IDataMeasurement*> mSubscribedMeasurements;
    QList<ZDataToken> mPrimaryDataSourceTokens;
    ZDataToken mIndependentMeasurementToken;
    ZData::UnitType::Enum mIndependentUnit = ZData::UnitType::None;
    ZAdapterToken mIndependentAdapter;
    IRenderSetPlotArea* mPlotArea;
    bool mRendererTracking = true;
    ZRenderSetAggregator* mRenderSetAggregator;
    QPointer<ZLinearAxis> mDependentAxis;
    ZAxisUsage mAxisUsage;
    QList<ZTwoDimensionDataRender*> mCurrentRenderers;
    QList<ZTwoDimensionDataRender*> mRemovedRenderers;
    QList<ZTwoDimensionDataRender*> mDeletedRenderers;
    std::unique_ptr<ZTwoDimensionDataRenderAggregator> mRendererAggregator;
    int mInstanceIdentifier;
    QFont mBaseFont;
};
