#pragma once
#include "ZDataToken.h"
#include "ZEventHandlerHost.h"

class ZTwoDimensionDataRender;
namespace ZData
{
class IDataBundle;
class IDataBundle2D;
class ZDataBundleDeletedEventArgs;
} // namespace ZData

// The two inputs of one trace renderer as its render set keeps them: the renderer, its bundle and the
// tokens of input 0 (x) and input 1 (y). It forgets a bundle that is deleted, keeping the tokens.
class ZTwoDimensionDataRendererInputDefinition : public ZEventHandlerHost
{
public:
    ZTwoDimensionDataRendererInputDefinition() = default;
    ZTwoDimensionDataRendererInputDefinition(const ZTwoDimensionDataRendererInputDefinition& other);
    ZTwoDimensionDataRendererInputDefinition&
    operator=(const ZTwoDimensionDataRendererInputDefinition& other);
    ~ZTwoDimensionDataRendererInputDefinition() override;

    void SetDataRenderer(ZTwoDimensionDataRender* renderer);
    void SetDataRendererBundle(ZData::IDataBundle2D* bundle);
    // The instance identifier of the render set that keeps the renderer.
    void SetRenderSetIdentifier(int identifier) { mRenderSetIdentifier = identifier; }
    int GetRenderSetIdentifier() const { return mRenderSetIdentifier; }
    void OnBundleDeleted(ZData::IDataBundle& bundle, ZData::ZDataBundleDeletedEventArgs& args);

    ZTwoDimensionDataRender* GetDataRenderer() const { return mRenderer; }
    ZData::IDataBundle2D* GetDataBundle() const { return mBundle; }
    const ZDataToken& GetIndependentToken() const { return mIndependentToken; }
    const ZDataToken& GetDependentToken() const { return mDependentToken; }

private:
    ZTwoDimensionDataRender* mRenderer = nullptr;
    ZData::IDataBundle2D* mBundle = nullptr;
    ZDataToken mIndependentToken = ZDataToken::EMPTY_TOKEN;
    ZDataToken mDependentToken = ZDataToken::EMPTY_TOKEN;
    int mRenderSetIdentifier = 0;
};
