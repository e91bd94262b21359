/*
 * Gives empty bodies to the renderer callbacks that a mere holder of renderers has no use for, and
 * fixed answers to the queries. The callbacks for a data set's deletion and recovery and for a
 * renderer's destruction are not overridden here; they are left to the derived class, as
 * ZRenderSetRedoUndoAddOrRemoveRenderer does.
 */
#pragma once
#include "ITwoDimensionDataRendererOwner.h"

// The owner a render-set undo record is to the renderers it holds: it follows their data set's deletion,
// recovery and destruction and ignores everything else.
class ZRenderSetRecordRendererOwner : public ITwoDimensionDataRendererOwner
{
public:
    void TwoDimensionDataRenderBeingCreated(ZTwoDimensionDataRender&) override {}
    void TwoDimensionDataRenderDataAttributesChanged(ZTwoDimensionDataRender&,
                                                     ZData::DataValueChangeAction::Enum) override
    {
    }
    void TwoDimensionDataRenderRequestingActivationChange(ZTwoDimensionDataRender&, bool, bool, bool) override
    {
    }
    void TwoDimensionDataRenderActivationChanged(ZTwoDimensionDataRender&, bool) override {}
    void TwoDimensionDataRenderVisibilityChanged(ZTwoDimensionDataRender&, ZDataToken&, bool) override {}
    void TwoDimensionDataRenderTypeChanged(ZTwoDimensionDataRender&, ZData::DataSourceType::Enum, ZDataToken&,
                                           ZData::DataSourceType::Enum, ZDataToken&) override
    {
    }
    int GetInstanceIdentifier() const override { return 0; }
    void TwoDimensionDataRenderNameChanged(ZTwoDimensionDataRender&, ZDataToken&) override {}
    void TwoDimensionDataRenderLockChanged(ZTwoDimensionDataRender&, ZDataToken&, bool) override {}
    int GetNumberOfShownRenderers() const override { return 0; }
    // Curve fits count as shown for as long as a record is the owner, whatever the render set
    // itself is set to.
    bool GetShowCurveFits() const override { return true; }
    void TwoDimensionDataRendererAppearanceChanged(ZTwoDimensionDataRender&, RendererAppearanceElement,
                                                   RendererAppearanceAction) override
    {
    }
};
