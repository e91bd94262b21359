/*
 * Declares the game's specialisation of ZPlotArea, which sits between a render set and the plot
 * area's owner. It overrides the factories for the render set and axes, so the base class works
 * with the game's own kinds. Notices from the render set arrive through the RenderSet overrides:
 * those with an empty body here end at this class, the others go on to the owner.
 * KJPlotAreaDisplay creates, configures and deletes the object.
 */
#pragma once
#include "IPlotAreaBehaviorControl.h"
#include "ZPlotArea.h"

namespace ZData
{
class IDataBundle2D;
}

// The game's plot area: one left dependent axis with one render set and a game horizontal axis. It
// reports the axes' own ranges as the data range and passes the render set's notices to its owner.
class KJPlotArea : public ZPlotArea
{
    Q_OBJECT
public:
    // The bundle may be null: KJPlotAreaDisplay passes its own unchecked, and has none when the
    // repository was absent or gave no two-input bundle.
    KJPlotArea(QGraphicsWidget* parent, IPlotAreaOwner* owner, ZData::IDataBundle2D* bundle,
               bool withRenderSet);
    // The display clears the owner before it deletes the plot area, so code that runs during
    // destruction must not count on an owner.
    ~KJPlotArea() override;

    // A KJRenderSet keeps a raw pointer to the plot area it was built with and does not own it, so
    // it must not be used after that plot area is gone.
    ZRenderSet* CreateRenderSet() override;
    ZLinearAxis* CreateLinearAxis(bool horizontal) override;
    bool GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimums, ZPointEx<double>& maximums) override;
    bool IsDataAreaFocused() override;

    // Stored as they stand, without recomputing the ticks; choice 0 only when both axes exist.
    void SetMajorDivisionSize(AffectedAxisChoice choice, double size);
    void SetLockDivisionSettings(AffectedAxisChoice choice, bool lock);
    // KJRenderSet reads its independent token at the moment it builds a renderer for user-entered
    // data and connects it to input 0. The token therefore has to be in place before such a data
    // set is added.
    void SetRenderSetIndependentToken(const ZDataToken& token);
    // No automatic rescaling while data arrives or data sets are added.
    void TurnOffAutoScaling();
    ZLinearAxis* GetFirstDependentAxis() const;

    // IRenderSetOwner, passed to the owner with this plot area.
    bool RenderSetShouldAddNewDataSet(ZRenderSet& renderSet, const ZDataToken& token) override;
    // The result travels in two parts: the returned bool and the list, which is passed by
    // reference so that it can be changed for the caller.
    bool GetAvailableDataSetSelection(ZRenderSet& renderSet,
                                      QVector<ZAvailableDataSetListItem>& items) override;
    void RenderSetPrimaryDataSourceAdded(ZRenderSet& renderSet, const ZDataToken& token) override;
    void RenderSetPrimaryDataSourceRemoved(ZRenderSet& renderSet, const ZDataToken& token) override;
    void RenderSetDataSourceUndeleted(ZRenderSet& renderSet, ZData::IDataSource* source,
                                      const ZDataToken& token) override;
    void RenderSetDataSourceDeleted(ZRenderSet& renderSet, ZData::IDataSource* source,
                                    const ZDataToken& token) override;
    void RenderSetRendererBeingCreated(ZRenderSet& renderSet, ZTwoDimensionDataRender* renderer) override;
    // The empty body stops the notice here, so the owner does not learn of this visibility change
    // in advance.
    void RenderSetChangingVisibilityForNewDataSet(ZRenderSet&, bool) override {}
    void RenderSetRendererRequestingActivationChange(ZRenderSet&, const ZDataToken&, bool, bool,
                                                     bool) override
    {
    }
    void RenderSetRendererActivationChanged(ZRenderSet& renderSet, const ZDataToken& token,
                                            bool active) override;
    void RenderSetRendererVisibilityChanged(ZRenderSet& renderSet, const ZDataToken& token,
                                            bool visible) override;
    void RenderSetRendererDataAttributesChanged(ZRenderSet& renderSet,
                                                ZTwoDimensionDataRender* renderer) override;
    // A change of renderer type is dropped as well; an owner that needs it would require a
    // forwarding body here.
    void RenderSetRendererTypeChanged(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetRendererDataSetDeleted(ZRenderSet& renderSet, ZTwoDimensionDataRender* renderer,
                                         bool deleted) override;
    void RenderSetMeasurementDataDeleted(ZRenderSet& renderSet, const ZDataToken& token,
                                         bool deleted) override;
    void RenderSetMeasurementDataUndeleted(ZRenderSet& renderSet, const ZDataToken& token) override;
    void RenderSetMeasurementDataSetAdded(ZRenderSet& renderSet,
                                          ZData::ZDataSetAddedEventArgs& args) override;
    // The four curve fit notices are swallowed, so nothing about fits reaches the owner through
    // this class.
    void RenderSetCurveFitDisplayItemActivationChanged(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemVisibilityChanged(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemEnabledChange(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemBeingDestroyed(ZRenderSet&, ZCurveFitDisplayItem*) override {}
    void RenderSetRendererNameChanged(ZRenderSet& renderSet, ZTwoDimensionDataRender* renderer) override;
    void RenderSetRendererAppearanceChanged(ZRenderSet& renderSet,
                                            ZTwoDimensionDataRender* renderer) override;

private:
    QList<ZLinearAxis*> AxesOf(AffectedAxisChoice choice) const;
};
