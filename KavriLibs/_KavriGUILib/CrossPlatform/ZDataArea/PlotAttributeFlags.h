#pragma once
#include "DomUtils.h"

#include <QDomElement>
#include <QString>

// The plot's documents write most flags as the integers "1" and "0" and read any non-zero integer as
// true; any other text, and a missing attribute, reads as false.
namespace PlotAttributeFlags
{
inline void Write(QDomElement& element, const QString& name, bool value)
{
    DomUtils::SetAttribute(element, name, value ? 1 : 0);
}

inline bool Read(const QDomElement& element, const QString& name)
{
    return element.attribute(name).toInt() != 0;
}
} // namespace PlotAttributeFlags
