/*
 * Keeps the flags of one curve fit, passes each change on to the owner and stores the user's
 * choices in XML. The setters store the new state before they call the owner, so an owner that
 * reads the item back sees the new value. They do not compare with the old value, so setting the
 * same one again is reported too.
 */
#include "ZCurveFitDisplayItem.h"

#include "DomUtils.h"
#include "ICurveFitDisplayItemOwner.h"
#include "IDataBundle.h"

#include <QDomElement>

namespace
{
const QString kEnable = QStringLiteral("ZCFDIEnableCurveFit");
const QString kShow = QStringLiteral("ZCFDIShowCurveFit");
} // namespace

const QString ZCurveFitDisplayItem::CurveFitTypeAttribute = QStringLiteral("ZCFDICurveFitType");

QString ZCurveFitDisplayItem::sMostRecentUserDefinedCurveFitExpression = QStringLiteral("D*%1 + K");

ZCurveFitDisplayItem::ZCurveFitDisplayItem(QGraphicsItem* parent, ZPlotAreaSupportedCurveFits type,
                                           ICurveFitDisplayItemOwner* owner)
    : QGraphicsWidget(parent), mType(type), mOwner(owner)
{
}

ZCurveFitDisplayItem::~ZCurveFitDisplayItem()
{
    // The QGraphicsWidget base is still whole here, so the owner can use the item as one, but the
    // parts of any subclass are already gone.
    if (mOwner != nullptr)
        mOwner->CurveFitDisplayItemBeingDestroyed(*this);
}

void ZCurveFitDisplayItem::SetEnableCurveFit(bool enabled)
{
    mEnabled = enabled;
    if (mOwner != nullptr)
        mOwner->CurveFitDisplayItemEnabledChange(*this, enabled);
}

void ZCurveFitDisplayItem::SetShowCurveFit(bool shown)
{
    mShown = shown;
    setVisible(shown);
    if (mOwner != nullptr)
        mOwner->CurveFitDisplayItemVisibilityChanged(*this, shown);
}

void ZCurveFitDisplayItem::SetActive(bool active)
{
    mActive = active;
    if (mOwner != nullptr)
        mOwner->CurveFitDisplayItemActivationChanged(*this, active);
}

void ZCurveFitDisplayItem::SetUnitForInput(unsigned int input, ZData::UnitType::Enum unit)
{
    // Without a bundle the unit is dropped, not kept for a bundle set later.
    if (mCurveFitBundle != nullptr)
        mCurveFitBundle->SetUnitForInput(input, unit);
}

void ZCurveFitDisplayItem::SaveAttributes(QDomElement& element) const
{
    DomUtils::SetAttribute(element, CurveFitTypeAttribute, int(mType));
    DomUtils::WriteBool(element, kEnable, mEnabled);
    DomUtils::WriteBool(element, kShow, mShown);
}

void ZCurveFitDisplayItem::RestoreAttributes(QDomElement& element)
{
    // An attribute that cannot be read leaves its flag as it was. The setters are used so that the
    // owner hears of restored choices as well.
    bool flag = false;
    if (DomUtils::ReadBool(element, kEnable, flag))
        SetEnableCurveFit(flag);
    if (DomUtils::ReadBool(element, kShow, flag))
        SetShowCurveFit(flag);
}
