#pragma once

#include <QDomElement>
#include <QString>

// An attribute read as a flag: any number but 0 is set, a missing one is not.
inline bool Flag(const QDomElement& e, const QString& name)
{
    return e.attribute(name).toInt() != 0;
}
