#include "ZRenderSet.h"

#include "IRenderSetOwner.h"
#include "ZLinearAxis.h"
#include "ZPlotArea.h"

int ZRenderSet::sCountOfRenderSets = 0;

ZRenderSet::ZRenderSet(ZPlotArea* plotArea, ZRenderSetAggregator* aggregator)
    : mIndependentMeasurementToken(ZDataToken::EMPTY_TOKEN), mPlotArea(plotArea),
      mRenderSetAggregator(aggregator), mInstanceIdentifier(++sCountOfRenderSets)
{
}

ZRenderSet::~ZRenderSet()
{
    // The plot area owns axes that outlive their render sets.
    if (!mDependentAxis.isNull())
        mDependentAxis->SetILinearAxisOwner(nullptr);
}

void ZRenderSet::SetPlotArea(ZPlotArea* plotArea)
{
    if (plotArea == nullptr)
    {
        mPlotArea = nullptr;
        return;
    }
    SetRenderSetAggregator(plotArea->GetRenderSetAggregator());
    if (mPlotArea != nullptr && mPlotArea != plotArea)
    {
        for (const ZDataToken& token : mPrimaryDataSourceTokens)
            mPlotArea->RenderSetPrimaryDataSourceRemoved(*this, token);
    }
    mPlotArea = plotArea;
    for (const ZDataToken& token : mPrimaryDataSourceTokens)
        mPlotArea->RenderSetPrimaryDataSourceAdded(*this, token);
    AdjustRendererGeometry();
}

void ZRenderSet::SetDependentAxis(ZLinearAxis* axis)
{
    if (!mDependentAxis.isNull() && mDependentAxis.data() != axis)
        delete mDependentAxis.data();
    mDependentAxis = axis;
    if (axis != nullptr)
        axis->SetILinearAxisOwner(this);
}

ZLinearAxis* ZRenderSet::GetDependentAxis() const { return mDependentAxis.data(); }

ZLinearAxis* ZRenderSet::GetIndependentAxis() const
{
    return mPlotArea != nullptr ? mPlotArea->GetHorizontalAxis() : nullptr;
}

void ZRenderSet::HideGuiElements()
{
    if (mPlotArea != nullptr)
    {
        for (const ZDataToken& token : mPrimaryDataSourceTokens)
            mPlotArea->RenderSetPrimaryDataSourceRemoved(*this, token);
    }
    mRendererTracking = false;
}

void ZRenderSet::ShowGuiElements()
{
    if (mPlotArea != nullptr)
    {
        for (const ZDataToken& token : mPrimaryDataSourceTokens)
            mPlotArea->RenderSetPrimaryDataSourceAdded(*this, token);
    }
    mRendererTracking = true;
}

ZDataToken ZRenderSet::GetPrimaryDataSourceToken() const
{
    return mPrimaryDataSourceTokens.isEmpty() ? ZDataToken::EMPTY_TOKEN : mPrimaryDataSourceTokens.first();
}

int ZRenderSet::GetAxisRearrangementMode() const
{
    return mPlotArea != nullptr ? static_cast<const ILinearAxisOwner*>(mPlotArea)->GetAxisRearrangementMode() : 0;
}

bool ZRenderSet::IsThisAxisMoveable(const ZLinearAxis& axis) const
{
    return mPlotArea != nullptr && static_cast<const ILinearAxisOwner*>(mPlotArea)->IsThisAxisMoveable(axis);
}

int ZRenderSet::GetPreferredAxisNamingConvention() const { return mPrimaryDataSourceTokens.size() < 2 ? 2 : 0; }

void ZRenderSet::GetDisplayedData(QSet<ExperimentUID>& sources) const
{
    for (const ZDataToken& token : mPrimaryDataSourceTokens)
        sources.insert(token.GetDataSourceID());
}

bool ZRenderSet::GetShouldRespondToDataChanges() const
{
    return mPlotArea == nullptr || mPlotArea->GetRespondToDataChanges();
}
