/*
 * Keeps the measurement, unit and adapter the axis displays, and saves a bare element for it.
 */
#include "ZLinearAxis.h"

#include "ILinearAxisOwner.h"

#include <QDomDocument>
#include <QDomElement>

void ZLinearAxis::ChangeAxisMeasurement(const ZDataToken& token)
{
    mDisplayedMeasurement = token;
    // The owner decides whether new data starts again at 0 to 10.
    if (mOwner != nullptr && mOwner->ShouldResetHorizontalAxisOnMeasurementChange())
        SetUnitMinimumAndMaximumValues(0.0, 10.0);
}

void ZLinearAxis::ChangeAxisUnitOfMeasure(ZData::UnitType::Enum unit)
{
    mDisplayedUnit = unit;
}

void ZLinearAxis::ChangeAxisAdapter(const ZAdapterToken& adapter)
{
    mDisplayedAdapter = adapter;
}

void ZLinearAxis::SaveAttributes(QDomElement& parent)
{
    // A null element belongs to no document that could create the child.
    if (parent.isNull())
        return;
    parent.appendChild(parent.ownerDocument().createElement(QStringLiteral("ZLinearAxis")));
}

// The saved element carries no attributes, so nothing is read back.
void ZLinearAxis::RestoreAttributes(QDomElement&) {}
