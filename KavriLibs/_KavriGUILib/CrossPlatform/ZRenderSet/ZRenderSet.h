#pragma once
#include "ILinearAxisOwner.h"
#include "ZAxisUsage.h"
#include "ZDataToken.h"
#include "ZEventHandlerHost.h"
#include "ZRenderSetUITextProvider.h"

#include <QFont>
#include <QList>
#include <QPointer>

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

    // ILinearAxisOwner. The measurement, unit and adapter requests change nothing while the render set
    // shows no measurements.
    void UserRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, ZDataToken&, ZDataToken&) override {}
    void UserRequestedAddDisplayedMeasurement(ZLinearAxis&, ZDataToken&) override {}
    void UserRequestedRemoveDisplayedMeasurement(ZLinearAxis&, ZDataToken&) override {}
    void SynchronizedAxisRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, const ZDataToken&) override {}
    void ReplaceMeasurementRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, ZDataToken&, ZDataToken&) override {}
    void ReplaceMeasurementRequestedChangeOfSimilarMeasurement(ZLinearAxis&, ZDataToken&, ZDataToken&, bool) override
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
    ZPlotArea* mPlotArea;
    bool mRendererTracking = true;
    ZRenderSetAggregator* mRenderSetAggregator;
    QPointer<ZLinearAxis> mDependentAxis;
    ZAxisUsage mAxisUsage;
    int mInstanceIdentifier;
    QFont mBaseFont;
};
