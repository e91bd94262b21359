#pragma once
#include "VisualItem.h"
#include "ZAppDialog.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QStringList>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace KJTest
{
// The picker's buttons are a repeater's items: children of the grid's item, not of any object.
inline QQuickItem* PickerButton(ZAppDialog& dialog, int number)
{
    return FindVisualItem(dialog, QStringLiteral("profileButton%1").arg(number));
}

inline void ClickPickerButton(ZAppDialog& dialog, int number)
{
    QQuickItem* button = PickerButton(dialog, number);
    ASSERT_NE(button, nullptr) << number;
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The numbers of the checked buttons.
inline QStringList CheckedPickerButtons(ZAppDialog& dialog)
{
    QStringList out;
    for (int i = 1; i <= 10; ++i)
    {
        QQuickItem* button = PickerButton(dialog, i);
        if (button != nullptr && button->property("checked").toBool())
            out << QString::number(i);
    }
    return out;
}

// The dialog window that is shown now, if any.
inline ZAppDialog* ShownDialog()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* dialog = qobject_cast<ZAppDialog*>(window); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}
} // namespace KJTest
