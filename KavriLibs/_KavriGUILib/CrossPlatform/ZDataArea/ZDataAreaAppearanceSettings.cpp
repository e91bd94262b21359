#include "ZDataAreaAppearanceSettings.h"

#include "DomGuiUtils.h"
#include "DomUtils.h"

#include <QDomDocument>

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

void WriteFlag(QDomElement& element, const QString& name, bool value)
{
    DomUtils::SetAttribute(element, name, value ? 1 : 0);
}

// Any text that is no non-zero integer (a missing attribute, "TRUE") reads as false.
bool ReadFlag(const QDomElement& element, const QString& name) { return element.attribute(name).toInt() != 0; }
} // namespace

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
    WriteFlag(element, kUseOpacity, mUseOpacity);
    WriteFlag(element, kShowMajorDivisions, mShowMajorDivisions);
    WriteFlag(element, kShowMinorDivisions, mShowMinorDivisions);
    WriteFlag(element, kShowBorder, mShowBorder);
    WriteFlag(element, kShowHorizontalOriginLine, mShowHorizontalOriginLine);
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
    color = QColor();
    if (DomGuiUtils::ReadColor(element, kMinorGridColor, color))
        SetMinorGridColor(color);
    color = QColor();
    if (DomGuiUtils::ReadColor(element, kOriginColor, color))
        SetOriginColor(color);
    color = QColor();
    if (DomGuiUtils::ReadColor(element, kBorderColor, color))
        SetBorderColor(color);
    mUseOpacity = ReadFlag(element, kUseOpacity);
    mShowMajorDivisions = ReadFlag(element, kShowMajorDivisions);
    mShowMinorDivisions = ReadFlag(element, kShowMinorDivisions);
    mShowBorder = ReadFlag(element, kShowBorder);
    if (element.hasAttribute(kShowHorizontalOriginLine))
        mShowHorizontalOriginLine = ReadFlag(element, kShowHorizontalOriginLine);
    OnAppearanceSettingsRestored();
}
