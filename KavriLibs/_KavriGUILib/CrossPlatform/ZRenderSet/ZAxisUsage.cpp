/*
 * Writes an axis's side and index to XML and reads them back. The plot area pointer is not saved,
 * so reading leaves it unchanged.
 */
#include "ZAxisUsage.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
const QString kAxisUsageElement = QStringLiteral("ZAxisUsage");
const QString kIndex = QStringLiteral("ZAUIndex");
const QString kRole = QStringLiteral("ZAUAxisRole");
} // namespace

void ZAxisUsage::Save(QDomElement& parent)
{
    QDomElement element = parent.ownerDocument().createElement(kAxisUsageElement);
    if (element.isNull())
        return;
    element.setAttribute(kIndex, mIndex);
    // Saved as a number, such as 2 for RightDependentAxis, so renumbering the roles would change
    // what existing documents mean.
    element.setAttribute(kRole, static_cast<int>(mRole));
    parent.appendChild(element);
}

void ZAxisUsage::Open(QDomElement& parent)
{
    const QDomElement element = parent.firstChildElement(kAxisUsageElement);
    if (element.isNull())
        return;
    // A missing or unreadable number reads as 0.
    mIndex = element.attribute(kIndex).toInt();
    // A missing role thus becomes NoRole, while a missing index becomes 0 and not the default of
    // -1.
    mRole = static_cast<AxisRole>(element.attribute(kRole).toInt());
}
