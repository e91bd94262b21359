#pragma once
#include "ZAppDialog.h"

#include <QQuickItem>
#include <QString>

namespace KJTest
{
// The dialog's item of that name, also among the items a repeater or a list view made, which are no
// object's children.
inline QQuickItem* FindVisualItem(ZAppDialog& dialog, const QString& name)
{
    QList<QQuickItem*> pending{dialog.rootObject()};
    while (!pending.isEmpty())
    {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == name)
            return item;
        pending << item->childItems();
    }
    return nullptr;
}
} // namespace KJTest
