#pragma once
#include "EventPump.h"
#include "VisualItem.h"
#include "ZAppDialog.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>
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

// After a test gave up waiting for a dialog: ends the dialog that shows late, within 60 s (scaled), so that
// its loop does not hold the rest of the suite.
inline void EndTheDialogShownLate(int result)
{
    auto* sweeper = new QTimer();
    const QDeadlineTimer deadline(KavriTest::Scaled(60000));
    QObject::connect(sweeper, &QTimer::timeout,
                     [sweeper, deadline, result]
                     {
                         ZAppDialog* late = ShownDialog();
                         if (late == nullptr && !deadline.hasExpired())
                             return;
                         sweeper->stop();
                         sweeper->deleteLater();
                         if (late != nullptr)
                             emit late->ForceClose(result);
                     });
    sweeper->start(50);
}
} // namespace KJTest
