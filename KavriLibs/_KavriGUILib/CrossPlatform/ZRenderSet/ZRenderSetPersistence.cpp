/*
 * Writes a render set as one child element of a given XML node and rebuilds it from there. Saving
 * puts the identifier and the dependent axis on that element, then adds a child for each primary
 * data token and each renderer. Restoring follows what depends on what: the axis is found first
 * through the stored axis usage, then the tokens are taken up and their events connected, and the
 * renderers come last because they are built on that axis.
 */
#include "ZRenderSet.h"

#include "IDataBundle2D.h"
#include "IRepository.h"
#include "ZLinearAxis.h"
#include "IRenderSetPlotArea.h"
#include "ZDataArea.h"
#include "ZTwoDimensionDataRender.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
const QString kRenderSetElement = QStringLiteral("ZRenderSet");
const QString kInstanceIdentifier = QStringLiteral("ZRSInstanceIdentifier");
const QString kToken = QStringLiteral("ZRSNonDataSelectorProvidedInputs");
// Spelled so in every document written so far.
const QString kRenderer = QStringLiteral("ZRSIndividualRenederer");
} // namespace

void ZRenderSet::SaveAttributes(QDomElement& parent)
{
    QDomElement element = parent.ownerDocument().createElement(kRenderSetElement);
    if (element.isNull())
        return;
    element.setAttribute(kInstanceIdentifier, mInstanceIdentifier);
    if (ZLinearAxis* axis = mDependentAxis.data())
    {
        // The usage is refreshed from the plot area so that it tells where the axis is now, since
        // RestoreAttributes looks the axis up by its role and index. Without a plot area the last
        // known usage is written.
        if (mPlotArea != nullptr)
            mAxisUsage = mPlotArea->GetAxisUsage(*axis);
        mAxisUsage.Save(element);
        axis->SaveAttributes(element);
    }
    for (ZDataToken token : mPrimaryDataSourceTokens)
    {
        QDomElement child = element.ownerDocument().createElement(kToken);
        token.Save(child);
        element.appendChild(child);
    }
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        QDomElement child = element.ownerDocument().createElement(kRenderer);
        renderer->SaveAttributes(child);
        element.appendChild(child);
    }
    parent.appendChild(element);
}

void ZRenderSet::RestoreAttributes(QDomElement& parent)
{
    QDomElement element = parent.firstChildElement(kRenderSetElement);
    if (element.isNull())
        return;
    mInstanceIdentifier = element.attribute(kInstanceIdentifier).toInt();
    // The counter is kept at or above every restored identifier: with a counter of 3, a stored 7
    // raises it to 7 and a stored 2 leaves it.
    sCountOfRenderSets = std::max(sCountOfRenderSets, mInstanceIdentifier);

    mAxisUsage.Open(element);
    // The plot area owns the axis found; the previous one is not ours to delete.
    mDependentAxis.clear();
    SetDependentAxis(mPlotArea != nullptr
                         ? mPlotArea->GetDependentAxis(mAxisUsage.GetAxisRole(), mAxisUsage.GetIndex())
                         : nullptr);
    if (ZLinearAxis* axis = mDependentAxis.data())
    {
        axis->RestoreAttributes(element);
        AddPrimaryDataSourceToken(axis->GetDataBundle() != nullptr
                                      ? axis->GetDataBundle()->GetDataTokenForInput(1)
                                      : ZDataToken::EMPTY_TOKEN);
    }

    ZData::IRepository* repository = ZData::Repository();
    for (QDomElement child = element.firstChildElement(kToken); !child.isNull();
         child = child.nextSiblingElement(kToken))
    {
        ZDataToken token = ZDataToken::EMPTY_TOKEN;
        token.Open(child);
        // A stored token is dropped when the repository does not know its measurement, or when
        // there is no repository at all.
        if (repository != nullptr && repository->GetDataMeasurement(token.GetDataSourceID()) != nullptr)
            AddPrimaryDataSourceToken(token);
    }
    AddMeasurementEventsForPrimaryDataSourceTokens();

    for (QDomElement child = element.firstChildElement(kRenderer); !child.isNull();
         child = child.nextSiblingElement(kRenderer))
    {
        ZData::IDataBundle2D* bundle = CreateBundleForRenderer();
        if (bundle == nullptr)
            continue;
        ZTwoDimensionDataRender* renderer =
            CreateDataRenderer(mPlotArea != nullptr ? mPlotArea->GetDataArea() : nullptr, bundle,
                               GetIndependentAxis(), mDependentAxis.data(), mPlotArea, true, false);
        // Without a renderer nobody is left to hold the bundle made for it, so it is given back
        // here.
        if (renderer != nullptr)
            renderer->RestoreAttributes(child);
        else if (repository != nullptr)
            repository->ReleaseBundleInterface(bundle);
    }
}
