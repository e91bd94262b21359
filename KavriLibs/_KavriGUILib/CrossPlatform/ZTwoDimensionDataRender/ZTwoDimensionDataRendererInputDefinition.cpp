/*
 * Remembers a renderer, its bundle and the tokens of the bundle's two inputs. SetDataRenderer
 * hands the renderer's bundle to SetDataRendererBundle, the one place that takes in a new bundle
 * and moves the deletion delegate along with it. Copying and assignment go through the same
 * method, so each object holds a subscription of its own, which the destructor takes back.
 */
#include "ZTwoDimensionDataRendererInputDefinition.h"

#include "IDataBundle2D.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZTwoDimensionDataRender.h"

ZTwoDimensionDataRendererInputDefinition::ZTwoDimensionDataRendererInputDefinition(
    const ZTwoDimensionDataRendererInputDefinition& other)
    : ZEventHandlerHost(other), mRenderer(other.mRenderer)
{
    // A copy listens for its bundle's deletion on its own.
    SetDataRendererBundle(other.mBundle);
    // The call above read fresh tokens from the bundle, or emptied them when it is null. The other
    // object's tokens go over them, since they can outlive their bundle.
    mIndependentToken = other.mIndependentToken;
    mDependentToken = other.mDependentToken;
    mRenderSetIdentifier = other.mRenderSetIdentifier;
}

ZTwoDimensionDataRendererInputDefinition&
ZTwoDimensionDataRendererInputDefinition::operator=(const ZTwoDimensionDataRendererInputDefinition& other)
{
    if (this != &other)
    {
        mRenderer = other.mRenderer;
        SetDataRendererBundle(other.mBundle);
        mIndependentToken = other.mIndependentToken;
        mDependentToken = other.mDependentToken;
        mRenderSetIdentifier = other.mRenderSetIdentifier;
    }
    return *this;
}

ZTwoDimensionDataRendererInputDefinition::~ZTwoDimensionDataRendererInputDefinition()
{
    if (mBundle != nullptr)
        mBundle->BundleDeleted.RemoveDelegate(
            MakeDelegate(this, &ZTwoDimensionDataRendererInputDefinition::OnBundleDeleted));
}

void ZTwoDimensionDataRendererInputDefinition::SetDataRenderer(ZTwoDimensionDataRender* renderer)
{
    mRenderer = renderer;
    SetDataRendererBundle(renderer != nullptr ? renderer->GetDataBundle() : nullptr);
}

void ZTwoDimensionDataRendererInputDefinition::SetDataRendererBundle(ZData::IDataBundle2D* bundle)
{
    // The old delegate goes before the new one is added, so setting the same bundle twice still
    // leaves one subscription.
    if (mBundle != nullptr)
        mBundle->BundleDeleted.RemoveDelegate(
            MakeDelegate(this, &ZTwoDimensionDataRendererInputDefinition::OnBundleDeleted));
    mBundle = bundle;
    if (mBundle != nullptr)
    {
        mIndependentToken = mBundle->GetDataTokenForInput(0, true);
        mDependentToken = mBundle->GetDataTokenForInput(1, true);
        mBundle->BundleDeleted.AddDelegate(
            MakeDelegate(this, &ZTwoDimensionDataRendererInputDefinition::OnBundleDeleted));
    }
    else
    {
        mIndependentToken = ZDataToken::EMPTY_TOKEN;
        mDependentToken = ZDataToken::EMPTY_TOKEN;
    }
}

void ZTwoDimensionDataRendererInputDefinition::OnBundleDeleted(ZData::IDataBundle&,
                                                               ZData::ZDataBundleDeletedEventArgs&)
{
    // With the pointer null, neither the destructor nor a later SetDataRendererBundle reaches into
    // the deleted bundle.
    mBundle = nullptr;
}
