/*
 * Carries news from a trace renderer to whoever keeps it, and lets the renderer put questions to
 * that keeper. Each report passes the renderer itself, so one owner can serve several and tell
 * which one speaks. The three const members take no renderer because they ask about the owner.
 * Everything but the destructor is pure virtual, so a concrete owner must answer every call, even
 * one it has no use for.
 */
#pragma once
#include "ZDataEnums.h"
#include "ZDataSourceType.h"

// Only references to these two classes appear below, so declarations are enough; the enumerations
// nested in ZData need their full headers.
class ZDataToken;
class ZTwoDimensionDataRender;

// Whoever keeps a trace renderer (a render set, or an undo record holding it) hears of its life here.
class ITwoDimensionDataRendererOwner
{
public:
    // What changed in a renderer's appearance, and how.
    enum RendererAppearanceElement : int
    {
        CurveFitElement = 0
    };
    enum RendererAppearanceAction : int
    {
        ElementAdded = 0,
        ElementRemoved = 1
    };

    virtual ~ITwoDimensionDataRendererOwner() = default;

    virtual void TwoDimensionDataRenderBeingCreated(ZTwoDimensionDataRender& renderer) = 0;
    // For a y data set, this deletion can still be taken back through the next call; one for good
    // is sent as TwoDimensionDataRenderBeingDestroyed.
    virtual void TwoDimensionDataRenderDataSetDeleted(ZTwoDimensionDataRender& renderer) = 0;
    virtual void TwoDimensionDataRenderDataSetRecovered(ZTwoDimensionDataRender& renderer) = 0;
    virtual void TwoDimensionDataRenderDataAttributesChanged(ZTwoDimensionDataRender& renderer,
                                                             ZData::DataValueChangeAction::Enum change) = 0;
    // Asks rather than reports: `activate` is the state wanted, while
    // TwoDimensionDataRenderActivationChanged tells of the state reached.
    virtual void TwoDimensionDataRenderRequestingActivationChange(ZTwoDimensionDataRender& renderer,
                                                                  bool activate, bool control,
                                                                  bool shift) = 0;
    virtual void TwoDimensionDataRenderActivationChanged(ZTwoDimensionDataRender& renderer, bool active) = 0;
    virtual void TwoDimensionDataRenderVisibilityChanged(ZTwoDimensionDataRender& renderer,
                                                         ZDataToken& displayed, bool shown) = 0;
    // Type and token travel in pairs, so the owner can let go of the old data and take up the new
    // in one step.
    virtual void TwoDimensionDataRenderTypeChanged(ZTwoDimensionDataRender& renderer,
                                                   ZData::DataSourceType::Enum oldType, ZDataToken& oldToken,
                                                   ZData::DataSourceType::Enum newType,
                                                   ZDataToken& newToken) = 0;
    // Also sent when the renderer's y data set is deleted for good: the owner then deletes the renderer.
    virtual void TwoDimensionDataRenderBeingDestroyed(ZTwoDimensionDataRender& renderer,
                                                      ZDataToken& displayed) = 0;
    virtual int GetInstanceIdentifier() const = 0;
    virtual void TwoDimensionDataRenderNameChanged(ZTwoDimensionDataRender& renderer,
                                                   ZDataToken& displayed) = 0;
    virtual void TwoDimensionDataRenderLockChanged(ZTwoDimensionDataRender& renderer, ZDataToken& displayed,
                                                   bool locked) = 0;
    virtual int GetNumberOfShownRenderers() const = 0;
    virtual bool GetShowCurveFits() const = 0;
    virtual void TwoDimensionDataRendererAppearanceChanged(ZTwoDimensionDataRender& renderer,
                                                           RendererAppearanceElement element,
                                                           RendererAppearanceAction action) = 0;
};
