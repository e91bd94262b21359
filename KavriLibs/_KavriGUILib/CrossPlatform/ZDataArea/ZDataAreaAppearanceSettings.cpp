/*
 * Holds the default look of a data area and stores it as attributes of one child element in the
 * plot's document. Saving and restoring share the element and attribute names below. Restoring
 * replaces the values in place and then calls a single hook, so a subclass reacts once to the
 * complete set.
 */
#include "ZDataAreaAppearanceSettings.h"

#include "DomGuiUtils.h"
#include "DomUtils.h"
#include "PlotAttributeFlags.h"

#include <QDomDocument>

// Part of the document format, like the attribute names below: changing one makes the values in
// documents already saved unreadable.
const QString ZDataAreaAppearanceSettings::ElementName = QStringLiteral("ZDataAreaAppearanceSettings");

namespace
{
const QString kMajorGridColor = QStringLiteral("ZDAASMajorGridColor");
const QString kMinorGridColor = QStringLiteral("ZDAASMinorGridColor");
const QString kOriginColor = QStringLiteral("ZDAASOriginColor");
const QString kBorderColor = QStringLiteral("ZDAASBorderColor");
const QString kUseOpacity = QStringLiteral("ZDAASUseOpacity");
const QString kShowMajorDivisions = QStringLiteral("ZDAASShowMajorDivisions");
const QString kShowMinorDivisions = QStringLiteral("ZDAASShowMinorDivisions");
const QString kShowBorder = QStringLiteral("ZDAASShowBorder");
const QString kShowHorizontalOriginLine = QStringLiteral("ZDAASShowHorizontalOriginLine");

} // namespace

// An alpha of 166 is about 65 percent. ZDataArea replaces the alpha of grid and origin colours
// when opacity is in use, but draws its focus frame with the border colour's own.
ZDataAreaAppearanceSettings::ZDataAreaAppearanceSettings()
    : mMajorGridColor(192, 192, 192, 166), mMinorGridColor(240, 240, 240, 166), mOriginColor(0, 0, 0, 166),
      mBorderColor(188, 202, 255, 180)
{
}

void ZDataAreaAppearanceSettings::SaveAttributes(QDomElement& parent)
{
    QDomElement element = parent.ownerDocument().createElement(ElementName);
    if (element.isNull())
        return;
    DomGuiUtils::WriteColor(element, kMajorGridColor, mMajorGridColor);
    DomGuiUtils::WriteColor(element, kMinorGridColor, mMinorGridColor);
    DomGuiUtils::WriteColor(element, kOriginColor, mOriginColor);
    DomGuiUtils::WriteColor(element, kBorderColor, mBorderColor);
    PlotAttributeFlags::Write(element, kUseOpacity, mUseOpacity);
    PlotAttributeFlags::Write(element, kShowMajorDivisions, mShowMajorDivisions);
    PlotAttributeFlags::Write(element, kShowMinorDivisions, mShowMinorDivisions);
    PlotAttributeFlags::Write(element, kShowBorder, mShowBorder);
    PlotAttributeFlags::Write(element, kShowHorizontalOriginLine, mShowHorizontalOriginLine);
    // Appending replaces nothing, and RestoreAttributes reads the first such child, so the parent
    // should not already hold one.
    parent.appendChild(element);
}

void ZDataAreaAppearanceSettings::RestoreAttributes(QDomElement& parent)
{
    QDomElement element = parent.firstChildElement(ElementName);
    if (element.isNull())
        return;
    QColor color;
    if (DomGuiUtils::ReadColor(element, kMajorGridColor, color))
        SetMajorGridColor(color);
    // Cleared so that nothing of the previous colour can carry over into this read.
    color = QColor();
    if (DomGuiUtils::ReadColor(element, kMinorGridColor, color))
        SetMinorGridColor(color);
    color = QColor();
    if (DomGuiUtils::ReadColor(element, kOriginColor, color))
        SetOriginColor(color);
    color = QColor();
    if (DomGuiUtils::ReadColor(element, kBorderColor, color))
        SetBorderColor(color);
    // Flags are assigned directly, past the setters, and a missing one turns its setting off,
    // whereas a colour that cannot be read keeps its current value.
    mUseOpacity = PlotAttributeFlags::Read(element, kUseOpacity);
    mShowMajorDivisions = PlotAttributeFlags::Read(element, kShowMajorDivisions);
    mShowMinorDivisions = PlotAttributeFlags::Read(element, kShowMinorDivisions);
    mShowBorder = PlotAttributeFlags::Read(element, kShowBorder);
    // Documents without this attribute keep the current setting instead of switching the line off.
    if (element.hasAttribute(kShowHorizontalOriginLine))
        mShowHorizontalOriginLine = PlotAttributeFlags::Read(element, kShowHorizontalOriginLine);
    // Comes last so that the hook sees all values; it is not called when the element is missing.
    OnAppearanceSettingsRestored();
}
