/*
 * Declares what a render set asks of and reports to its owner. IRenderSetPlotArea derives from it,
 * so the plot area is the receiver and can pass news on to its own owner. The two data set
 * questions have defaults that decline. Pure virtual notices force a concrete owner to decide what
 * to do, while those with empty inline bodies may be left alone.
 */
#pragma once
#include "ZUnitType.h"

#include <QVector>

// These types appear only by pointer, by reference or in plain declarations, so implementers
// include the full headers themselves.
class ZAdapterToken;
class ZAvailableDataSetListItem;
class ZCurveFitDisplayItem;
class ZDataToken;
class ZRenderSet;
class ZTwoDimensionDataRender;
namespace ZData
{
class IDataSource;
class ZDataSetAddedEventArgs;
} // namespace ZData

// The callbacks of a plot area's render sets; every one names the render set first.
class IRenderSetOwner
{
public:
    // Virtual, so that an owner can be deleted through a pointer to this interface.
    virtual ~IRenderSetOwner() = default;

    // A question, not a notice: the owner's answer comes back as the result, and an owner that
    // does not override it refuses.
    virtual bool RenderSetShouldAddNewDataSet(ZRenderSet& renderSet, const ZDataToken& token);
    // Fills the data sets to show when a measurement is added; false when it gave none.
    virtual bool GetAvailableDataSetSelection(ZRenderSet& renderSet, QVector<ZAvailableDataSetListItem>& items);
    // The token is a reference held by the caller, so an owner that needs it after the call has to
    // copy it.
    virtual void RenderSetPrimaryDataSourceAdded(ZRenderSet& renderSet, const ZDataToken& token) = 0;
    virtual void RenderSetPrimaryDataSourceRemoved(ZRenderSet& renderSet, const ZDataToken& token) = 0;
    virtual void RenderSetDataSourceUndeleted(ZRenderSet& renderSet, ZData::IDataSource* source,
                                              const ZDataToken& token) = 0;
    virtual void RenderSetDataSourceDeleted(ZRenderSet& renderSet, ZData::IDataSource* source,
                                            const ZDataToken& token) = 0;
    virtual void RenderSetRendererBeingCreated(ZRenderSet& renderSet, ZTwoDimensionDataRender* renderer) = 0;
    // True before, false after the visibility of a new data set's renderer changes.
    virtual void RenderSetChangingVisibilityForNewDataSet(ZRenderSet& renderSet, bool before) = 0;
    // Asks for a change that has not been made yet, and passes the control and shift states so the
    // owner can decide how it affects other renderers. The finished change is reported by the next
    // notice.
    virtual void RenderSetRendererRequestingActivationChange(ZRenderSet& renderSet, const ZDataToken& token,
                                                             bool activate, bool control, bool shift) = 0;
    virtual void RenderSetRendererActivationChanged(ZRenderSet& renderSet, const ZDataToken& token,
                                                    bool active) = 0;
    // Has an empty body, so an owner that must react to visibility has to override it; the
    // compiler gives no reminder, as it does for the pure virtual notices.
    virtual void RenderSetRendererVisibilityChanged(ZRenderSet&, const ZDataToken&, bool) {}
    virtual void RenderSetRendererLockChanged(ZRenderSet&, const ZDataToken&, bool) {}
    virtual void RenderSetRendererDataAttributesChanged(ZRenderSet& renderSet, ZTwoDimensionDataRender* renderer) = 0;
    virtual void RenderSetRendererTypeChanged(ZRenderSet& renderSet, ZTwoDimensionDataRender* renderer) = 0;
    // Names the renderer concerned, whereas the next notice names measurement data by its token.
    // An owner that tracks both has to handle both.
    virtual void RenderSetRendererDataSetDeleted(ZRenderSet& renderSet, ZTwoDimensionDataRender* renderer,
                                                 bool deleted) = 0;
    virtual void RenderSetMeasurementDataDeleted(ZRenderSet& renderSet, const ZDataToken& token, bool deleted) = 0;
    virtual void RenderSetMeasurementDataUndeleted(ZRenderSet& renderSet, const ZDataToken& token) = 0;
    // The arguments are not const, so changes made by the owner reach the caller.
    virtual void RenderSetMeasurementDataSetAdded(ZRenderSet& renderSet, ZData::ZDataSetAddedEventArgs& args) = 0;
    virtual void RenderSetCurveFitDisplayItemActivationChanged(ZRenderSet& renderSet, ZCurveFitDisplayItem* item,
                                                               bool active) = 0;
    virtual void RenderSetCurveFitDisplayItemVisibilityChanged(ZRenderSet& renderSet, ZCurveFitDisplayItem* item,
                                                               bool visible) = 0;
    virtual void RenderSetCurveFitDisplayItemEnabledChange(ZRenderSet& renderSet, ZCurveFitDisplayItem* item,
                                                           bool enabled) = 0;
    // An owner that has stored the item's pointer must forget it here, because it is invalid once
    // the item is destroyed.
    virtual void RenderSetCurveFitDisplayItemBeingDestroyed(ZRenderSet& renderSet, ZCurveFitDisplayItem* item) = 0;
    // Takes its token by value, unlike most notices here, so a handler may alter or keep its copy
    // freely.
    virtual void RenderSetHasChangeDependentAxisMeasurement(ZRenderSet& renderSet, ZDataToken token) = 0;
    virtual void RenderSetHasChangedDependentAxisUnitOfMeasure(ZRenderSet&, ZData::UnitType::Enum) {}
    virtual void RenderSetHasChangedAxisAdapter(ZRenderSet&, const ZDataToken&, bool, const ZAdapterToken&) {}
    virtual void RenderSetRendererNameChanged(ZRenderSet&, ZTwoDimensionDataRender*) {}
    virtual void RenderSetRendererAppearanceChanged(ZRenderSet&, ZTwoDimensionDataRender*) {}
};
