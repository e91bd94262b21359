/*
 * Supplies the axis for the game's plot area with a selector set up for the game and fixed black
 * colours. The selector is wired back to the axis: when it asks for connected sources, the axis
 * collects the displayed ones from its owner and stores them in the selector.
 */
#include "KJLinearAxis.h"
#include "IGUIAppearance.h"
#include "ILinearAxisOwner.h"
#include "KJPlotArea.h"
#include "ZDataSelectorGraphicsItem.h"

#include <QIcon>

KJLinearAxis::KJLinearAxis(QGraphicsWidget* parent, IAxisPlotArea* sizeContainer, ILinearAxisOwner* owner,
                           KJPlotArea*, bool horizontal)
    : ZLinearAxis(parent, sizeContainer, owner, horizontal, false)
{
    // The plot area argument is not kept; the axis works through its owner.
    IGUIAppearance::ConnectColorAppearance(this, &KJLinearAxis::UpdateColorAppearance);
}

KJLinearAxis::~KJLinearAxis() = default;

ZDataSelectorGraphicsItem* KJLinearAxis::CreateMeasurementSelector()
{
    auto* selector = new ZDataSelectorGraphicsItem(this, ZDataSelectorGraphicsItem::IndexCategory, true);
    selector->mWarningIcon = QIcon(QString::fromLatin1(WarningIcon));
    selector->mKeepNamingConvention = true;
    selector->SetEditEnabled(false);
    selector->mSimilarMeasurementsEnabled = true;
    selector->SetNamingConvention(ZData::NamingConventionID::GenericName);
    selector->mTextColor = Qt::black;
    selector->mQualifierAllowed = false;
    // The horizontal axis selects for input 0 of the bundle, the vertical one for input 1.
    selector->SetDataBundle(IsHorizontalAxis() ? 0 : 1, GetDataBundle());
    selector->SetLookAndFeel(IsHorizontalAxis() ? Qt::Horizontal : Qt::Vertical, false);
    selector->setVisible(true);
    connect(selector, &ZDataSelectorGraphicsItem::RequestConnectedDataSources, this,
            &KJLinearAxis::SlotRequestConnectedTokens);
    return selector;
}

// Replaces the selector's whole set of connected sources, so sources no longer displayed drop out.
// Without an owner the set becomes empty.
void KJLinearAxis::SlotRequestConnectedTokens(ZDataSelectorGraphicsItem* selector)
{
    if (selector == nullptr)
        return;
    QSet<ExperimentUID> sources;
    if (ILinearAxisOwner* owner = GetILinearAxisOwner())
        owner->GetDisplayedData(sources);
    QHash<ExperimentUID, bool> connected;
    for (const ExperimentUID& id : sources)
        connected.insert(id, true);
    selector->mConnectedSources = connected;
}

// Ignores the flag and sets black either way, so a change of appearance leaves these colours as
// they are.
void KJLinearAxis::UpdateColorAppearance(bool)
{
    if (ZDataSelectorGraphicsItem* selector = GetMeasurementSelector())
        selector->mTextColor = Qt::black;
    SetMajorGridColor(Qt::black);
    SetScaleValueColor(Qt::black);
}
