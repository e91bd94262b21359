/*
 * Checks how the appearance settings of a data area are written to XML and read back. Saving adds
 * one child element with flags as attributes and colours as nested elements, in a fixed order.
 * Restoring looks for that child under the given parent and treats a missing element, a missing
 * flag and an incomplete colour differently. The tests build the XML either by saving or from
 * literal text.
 */
#include "DomUtils.h"
#include "ZDataAreaAppearanceSettings.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace
{
QDomElement SettingsParent(QDomDocument& document, const QString& xml)
{
    // EXPECT is used because ASSERT needs a function returning void. After a parse failure the
    // caller would get a null element.
    EXPECT_TRUE(document.setContent(xml));
    return document.documentElement();
}

QString ColorText(const QDomElement& element)
{
    // A missing attribute leaves its place empty, so an incomplete colour shows up as a different
    // text.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(element.attribute("R"), element.attribute("G"), element.attribute("B"), element.attribute("A"));
}
} // namespace

TEST(ZDataAreaAppearanceSettingsTest, DefaultsAreSavedInOrder)
{
    ZDataAreaAppearanceSettings settings;
    QDomDocument document;
    QDomElement parent = document.createElement("ZPlotArea");
    document.appendChild(parent);
    settings.SaveAttributes(parent);

    const QDomElement element = parent.firstChildElement(ZDataAreaAppearanceSettings::ElementName);
    ASSERT_FALSE(element.isNull());
    EXPECT_EQ(DomUtils::AttributeOrder(element),
              QStringList({"ZDAASUseOpacity", "ZDAASShowMajorDivisions", "ZDAASShowMinorDivisions",
                           "ZDAASShowBorder", "ZDAASShowHorizontalOriginLine"}));
    QStringList values;
    for (const QString& name : DomUtils::AttributeOrder(element))
        values << element.attribute(name);
    // The border flag is the one that is off by default.
    EXPECT_EQ(values, QStringList({"1", "1", "1", "0", "1"}));

    QStringList children;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        children << child.tagName() + " " + ColorText(child);
    EXPECT_EQ(children,
              QStringList({"ZDAASMajorGridColor 192/192/192/166", "ZDAASMinorGridColor 240/240/240/166",
                           "ZDAASOriginColor 0/0/0/166", "ZDAASBorderColor 188/202/255/180"}));
}

TEST(ZDataAreaAppearanceSettingsTest, RestoreReadsFlagsAsIntegers)
{
    QDomDocument document;
    QDomElement parent = SettingsParent(
        document,
        "<ZPlotArea><ZDataAreaAppearanceSettings ZDAASUseOpacity=\"TRUE\" ZDAASShowMinorDivisions=\"2\" "
        "ZDAASShowBorder=\"1\"/></ZPlotArea>");
    ZDataAreaAppearanceSettings settings;
    settings.RestoreAttributes(parent);
    // "TRUE" is not a number and therefore reads as false, while "2" counts as true because it is
    // not zero.
    EXPECT_FALSE(settings.GetUseOpacity());
    // The attribute is absent and the flag becomes false, although its default is true.
    EXPECT_FALSE(settings.GetShowMajorDivisions());
    EXPECT_TRUE(settings.GetShowMinorDivisions());
    EXPECT_TRUE(settings.GetShowBorder());
    // This flag behaves differently: when its attribute is absent it is still true. An explicit
    // "0", as in the second document, turns it off.
    EXPECT_TRUE(settings.GetShowHorizontalOriginLine());

    QDomDocument off;
    QDomElement offParent = SettingsParent(
        off, "<ZPlotArea><ZDataAreaAppearanceSettings ZDAASShowHorizontalOriginLine=\"0\"/></ZPlotArea>");
    settings.RestoreAttributes(offParent);
    EXPECT_FALSE(settings.GetShowHorizontalOriginLine());
}

TEST(ZDataAreaAppearanceSettingsTest, ColoursComeBackWholeOrNotAtAll)
{
    ZDataAreaAppearanceSettings saved;
    saved.SetBorderColor(QColor(1, 2, 3, 4));
    saved.SetOriginColor(QColor(9, 8, 7, 6));
    QDomDocument document;
    QDomElement parent = document.createElement("ZPlotArea");
    document.appendChild(parent);
    saved.SaveAttributes(parent);
    // Makes one colour incomplete. It must come back as the default 0/0/0/166, not as a mix with
    // the saved 9/8/7.
    parent.firstChildElement().firstChildElement("ZDAASOriginColor").removeAttribute("A");

    ZDataAreaAppearanceSettings restored;
    restored.RestoreAttributes(parent);
    EXPECT_EQ(restored.GetBorderColor(), QColor(1, 2, 3, 4));
    EXPECT_EQ(restored.GetOriginColor(), QColor(0, 0, 0, 166));
    EXPECT_EQ(restored.GetMajorGridColor(), QColor(192, 192, 192, 166));
}

TEST(ZDataAreaAppearanceSettingsTest, RestoreWithoutTheElementChangesNothing)
{
    QDomDocument document;
    QDomElement parent = SettingsParent(document, "<ZPlotArea/>");
    ZDataAreaAppearanceSettings settings;
    // Differs from the default, so a silent reset would be noticed. The major divisions check
    // below shows that a missing element does not clear flags the way a missing attribute does.
    settings.SetShowBorder(true);
    settings.RestoreAttributes(parent);
    EXPECT_TRUE(settings.GetShowBorder());
    EXPECT_TRUE(settings.GetShowMajorDivisions());
}
