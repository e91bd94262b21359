#pragma once
#include <QString>

namespace Namespaces
{
// Element and attribute names of the numbering in a document.
struct XTag
{
    static const QString Namespace;
    static const QString NameAttribute;
    static const QString NameID;
    static const QString ValueAttribute;
};
} // namespace Namespaces
