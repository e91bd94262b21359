/*
 * Stores a colour as integer attributes of an element and reads it back. Both directions share the
 * names defined here, so changing one makes ReadColor fail on documents already written.
 */
#include "DomGuiUtils.h"

#include "DomUtils.h"

namespace DomGuiUtils
{
const QString RText = QStringLiteral("R");
const QString GText = QStringLiteral("G");
const QString BText = QStringLiteral("B");
const QString AText = QStringLiteral("A");

QDomElement WriteSetup(QDomElement& parent, const QString& name)
{
    return DomUtils::WriteSetup(parent, name);
}

bool WriteColor(QDomElement& parent, const QString& name, const QColor& color)
{
    // QDomElement is a handle to a shared node, so attributes set through this local land in the
    // document.
    QDomElement element = WriteSetup(parent, name);
    if (element.isNull())
        return false;
    DomUtils::SetAttribute(element, RText, color.red());
    DomUtils::SetAttribute(element, GText, color.green());
    DomUtils::SetAttribute(element, BText, color.blue());
    DomUtils::SetAttribute(element, AText, color.alpha());
    return true;
}

bool ReadColor(QDomElement& parent, const QString& name, QColor& color)
{
    // firstChildElement() takes an empty name as any tag, so without this check an unrelated child
    // could be read.
    if (name.isEmpty())
        return false;
    const QDomElement element = parent.firstChildElement(name);
    if (element.isNull())
        return false;
    using Setter = void (QColor::*)(int);
    const struct
    {
        const QString& name;
        Setter set;
    } components[] = {{RText, &QColor::setRed},
                      {GText, &QColor::setGreen},
                      {BText, &QColor::setBlue},
                      {AText, &QColor::setAlpha}};
    for (const auto& component : components)
    {
        // A missing attribute gives an empty string, which fails like bad text. With R="10" and
        // G="x", red becomes 10, green 0, and blue and alpha keep their old values.
        bool ok = false;
        const int value = element.attribute(component.name).toInt(&ok, 10);
        (color.*component.set)(ok ? value : 0);
        if (!ok)
            return false;
    }
    return true;
}
} // namespace DomGuiUtils
