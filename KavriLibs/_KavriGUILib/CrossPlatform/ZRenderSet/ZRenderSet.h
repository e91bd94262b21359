#pragma once
#include "ILinearAxisOwner.h"
#include "IPlotAreaBehaviorControl.h"
#include "IPlotAreaUndoableControls.h"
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

class QDomElement;
class ZPhysicalQuantity;

class ZLinearAxis;
class ZPlotArea;
class ZRenderSetAggregator;

// Binds one dependent axis and the renderers drawn against it to a plot area, and answers its axis as
// that axis' owner. It holds no measurements or renderers yet: what it shows is empty.
class ZRenderSet : public ILinearAxisOwner, public ZRenderSetUITextProvider, public ZEventHandlerHost
{
public:
    ZRenderSet(ZPlotArea* plotArea, ZRenderSetAggregator* aggregator);
    ~ZRenderSet() override;
    ZRenderSet(const ZRenderSet&) = delete;
    ZRenderSet& operator=(const ZRenderSet&) = delete;

    // Binds the render set to the plot area and its render-set aggregator; none forgets the plot area.
    virtual void SetPlotArea(ZPlotArea* plotArea);
    ZPlotArea* GetPlotArea() const { return mPlotArea; }
    void SetRenderSetAggregator(ZRenderSetAggregator* aggregator) { mRenderSetAggregator = aggregator; }
    ZRenderSetAggregator* GetRenderSetAggregator() const { return mRenderSetAggregator; }
    // Deletes the previous dependent axis when it still exists and becomes the new one's owner.
    void SetDependentAxis(ZLinearAxis* axis);
    ZLinearAxis* GetDependentAxis() const;
    ZLinearAxis* GetIndependentAxis() const;
    void SetBaseFont(const QFont& font) { mBaseFont = font; }
    const QFont& GetBaseFont() const { return mBaseFont; }
    void AdjustRendererGeometry() {}

    // Take the render set off its plot and put it back without destroying it.
    void HideGuiElements();
    void ShowGuiElements();
    bool GetRendererTracking() const { return mRendererTracking; }

    int GetInstanceIdentifier() const { return mInstanceIdentifier; }
    // The first primary data-source token, or the empty token.
    ZDataToken GetPrimaryDataSourceToken() const;
    const QList<ZDataToken>& GetPrimaryDataSourceTokens() const { return mPrimaryDataSourceTokens; }

    virtual void OnItemRemovedFromScene() {}
    virtual void OnItemInsertedIntoScene() {}

    // The display name of the measurement a token names; the unknown-source text when none does.
    static QString GetMeasurementNameFromToken(ZDataToken token);

    // The independent measurement the render set's renderers read.
    virtual void UserRequestedChangeOfIndependentMeasurement(ZDataToken& requested, ZDataToken& current);
    virtual void SetIndependentAxisMeasurement(ZDataToken token, bool undoable);
    virtual void SetIndependentAxisUnitOfMeasure(ZData::UnitType::Enum unit);
    virtual void SetIndependentAxisAdapterToken(const ZAdapterToken& adapter);
    const ZDataToken& GetIndependentMeasurementToken() const { return mIndependentMeasurementToken; }
    ZData::UnitType::Enum GetIndependentUnit() const { return mIndependentUnit; }
    const ZAdapterToken& GetIndependentAdapterToken() const { return mIndependentAdapter; }

    // User commands on the renderers of the matching data set, or on the active renderers. With no
    // renderers there is nothing to push.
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
    virtual void SetScalingRatios(ZLinearAxisEnums::ScaleValueDistribution xDistribution, double xLow,
                                  double xHigh, ZLinearAxisEnums::ScaleValueDistribution yDistribution,
                                  double yLow, double yHigh, QPointF& centre, bool horizontal, bool vertical);

    // Writes "ZRenderSet" into the given element and reads it back.
    virtual void SaveAttributes(QDomElement& parent);
    virtual void RestoreAttributes(QDomElement& parent);

    // ILinearAxisOwner. The measurement, unit and adapter requests change nothing while the render set
    // shows no measurements.
    void UserRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, ZDataToken&, ZDataToken&) override {}
    void UserRequestedAddDisplayedMeasurement(ZLinearAxis&, ZDataToken&) override {}
    void UserRequestedRemoveDisplayedMeasurement(ZLinearAxis&, ZDataToken&) override {}
    void SynchronizedAxisRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, const ZDataToken&) override {}
    void ReplaceMeasurementRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, ZDataToken&,
                                                                 ZDataToken&) override
    {
    }
    void ReplaceMeasurementRequestedChangeOfSimilarMeasurement(ZLinearAxis&, ZDataToken&, ZDataToken&,
                                                               bool) override
    {
    }
    void UserRequestedChangeOfUnitOfMeasure(ZLinearAxis&, ZData::UnitType::Enum) override {}
    void SynchronizedAxisRequestedChangeOfUnitOfMeasure(ZLinearAxis&, ZData::UnitType::Enum) override {}
    void UserRequestedAdapterChange(ZLinearAxis&, const ZAdapterToken&) override {}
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

private:
    static int sCountOfRenderSets;

    QList<ZDataToken> mPrimaryDataSourceTokens;
    ZDataToken mIndependentMeasurementToken;
    ZData::UnitType::Enum mIndependentUnit = ZData::UnitType::None;
    ZAdapterToken mIndependentAdapter;
    ZPlotArea* mPlotArea;
    bool mRendererTracking = true;
    ZRenderSetAggregator* mRenderSetAggregator;
    QPointer<ZLinearAxis> mDependentAxis;
    ZAxisUsage mAxisUsage;
    int mInstanceIdentifier;
    QFont mBaseFont;
};
