/*
 * Writes an axis' settings to a DOM element and reads them back. On saving, the data bundle and
 * the scale values store their part inside the new axis element, while the measurement selector
 * works on the parent. Restoring runs in a fixed order: the data bundle and the date/time mode
 * come first, then the locks, colours and flags, then the scale values, and last the figures that
 * are updated after them and the closing notice to the customers.
 */
#include "DomGuiUtils.h"
#include "DomUtils.h"
#include "IDataBundle.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZLinearAxis.h"

#include <QDomDocument>
#include <QDomElement>

// The axis' element in the document.

namespace
{
const QString kAxisElement = QStringLiteral("ZLinearAxis");
const QString kScalingLocked = QStringLiteral("ZLAScalingLocked");
const QString kAxisShowMinorDivisions = QStringLiteral("ZLAShowMinorDivisions");
const QString kAxisShowMajorDivisions = QStringLiteral("ZLAShowMajorDivisions");
const QString kAxisMajorGridColor = QStringLiteral("ZLAMajorGridColor");
const QString kAxisMinorGridColor = QStringLiteral("ZLAMinorGridColor");
const QString kScaleValueColor = QStringLiteral("ZLAScaleValueColor");
const QString kShowScaleValues = QStringLiteral("ZLAShowScaleValues");
const QString kTranslationLocked = QStringLiteral("ZLATranslationLocked");
const QString kShowCustomName = QStringLiteral("ZLAShowCustomName");

// Applies a colour only when its element is there and reads whole.
template <typename Setter> void ReadColorInto(QDomElement& element, const QString& name, Setter set)
{
    if (element.firstChildElement(name).isNull())
        return;
    QColor color;
    if (DomGuiUtils::ReadColor(element, name, color))
        set(color);
}
} // namespace

void ZLinearAxis::SaveAttributes(QDomElement& parent)
{
    QDomDocument document = parent.ownerDocument();
    QDomElement element = document.createElement(kAxisElement);
    if (element.isNull())
        return;
    if (mDataBundle != nullptr)
        mDataBundle->Save(element);
    // The selector gets the parent, not the axis element. RestoreAttributes opens it from the
    // parent too, so the two calls must stay alike.
    if (mMeasurementSelector != nullptr)
        mMeasurementSelector->Save(parent);
    DomUtils::SetAttribute(element, kScalingLocked, GetScalingLocked() ? 1 : 0);
    DomUtils::SetAttribute(element, kAxisShowMinorDivisions, GetShowMinorDivisions() ? 1 : 0);
    DomUtils::SetAttribute(element, kAxisShowMajorDivisions, GetShowMajorDivisions() ? 1 : 0);
    DomGuiUtils::WriteColor(element, kAxisMajorGridColor, GetMajorGridColor());
    DomGuiUtils::WriteColor(element, kAxisMinorGridColor, GetMinorGridColor());
    DomGuiUtils::WriteColor(element, kScaleValueColor, GetScaleValueColor());
    DomUtils::WriteBool(element, kShowScaleValues, GetShowScaleValues());
    DomUtils::WriteBool(element, kTranslationLocked, GetTranslationLocked());
    DomUtils::WriteBool(element, kShowCustomName, mShowCustomName);
    mScaleValues.SaveAttributes(element);
    parent.appendChild(element);
}

// Without an axis element the method returns before it changes or notifies anything.
void ZLinearAxis::RestoreAttributes(QDomElement& parent)
{
    QDomElement element = parent.firstChildElement(kAxisElement);
    if (element.isNull())
        return;
    if (mDataBundle != nullptr)
    {
        mDataBundle->Open(element);
        // The mode must be set before mScaleValues restores its range below, because it decides
        // which tick table is built and whether the date/time limits apply to the range.
        mScaleValues.SetDateTimeAxis(IsDateTimeAxis() ? 1.0 : 0.0);
    }
    if (mMeasurementSelector != nullptr)
        mMeasurementSelector->Open(parent);
    NotifyCustomers(ZLinearAxisEnums::EndingChangeMeasurement, true);

    // A missing attribute gives an empty string, which toInt() turns into 0, so these three
    // settings become false. The flags read with ReadBool further down keep their value when it
    // returns false.
    SetScalingLocked(element.attribute(kScalingLocked).toInt() != 0);
    SetShowMinorDivisions(element.attribute(kAxisShowMinorDivisions).toInt() != 0);
    SetShowMajorDivisions(element.attribute(kAxisShowMajorDivisions).toInt() != 0);
    ReadColorInto(element, kAxisMajorGridColor, [this](const QColor& color) { SetMajorGridColor(color); });
    ReadColorInto(element, kAxisMinorGridColor, [this](const QColor& color) { SetMinorGridColor(color); });
    ReadColorInto(element, kScaleValueColor, [this](const QColor& color) { SetScaleValueColor(color); });
    bool flag = false;
    if (DomUtils::ReadBool(element, kShowScaleValues, flag))
        SetShowScaleValues(flag);
    if (DomUtils::ReadBool(element, kTranslationLocked, flag))
        SetTranslationLocked(flag);
    if (DomUtils::ReadBool(element, kShowCustomName, flag))
        mShowCustomName = flag;

    // This brings the range back, so the scale, the display precision and the last notice have to
    // come after it.
    mScaleValues.RestoreAttributes(element);
    UpdateUnitToPixelScale();
    UpdateScaleValueDisplayPrecision();
    NotifyCustomers(ZLinearAxisEnums::ScalingChanged, false);
}
