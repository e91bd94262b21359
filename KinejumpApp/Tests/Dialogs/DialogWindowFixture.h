#pragma once
#include "EventPump.h"
#include "LanguageFixture.h"
#include "WindowTest.h"
#include "ZAppDialog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>

namespace KJTest
{
// Dialogs over a shown main window on one shared engine, as the program runs them.
class DialogWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strings.SetUp();
        strings.UseLanguage(QStringLiteral("enu"));
        window.setGeometry(40, 40, 800, 600);
        window.show();
    }
    void TearDown() override { strings.TearDown(); }

    static constexpr int kStuck = -99;

    // Runs `step` once the dialog's loop runs, its panel has opened and its window has the focus.
    static void WhileRunning(ZAppDialog& dialog, const std::function<void()>& step)
    {
        QTimer::singleShot(0, &dialog,
                           [&dialog, step]
                           {
                               EXPECT_TRUE(KavriTest::PumpUntil(
                                   [&dialog]
                                   {
                                       QObject* panel = dialog.FindPanel();
                                       return dialog.isExposed() && dialog.activeFocusItem() != nullptr &&
                                              panel != nullptr &&
                                              panel->property("height").toDouble() >=
                                                  panel->property("desiredHeight").toDouble();
                                   }));
                               // The first pointer event of a new window may arrive before the window
                               // takes input.
                               KavriTest::PumpFor(50);
                               step();
                               // Input that went astray ends the dialog with a result no button gives.
                               QTimer::singleShot(3000, &dialog,
                                                  [&dialog] { emit dialog.ForceClose(kStuck); });
                           });
    }

    static QQuickItem* Item(ZAppDialog& dialog, const char* name)
    {
        return dialog.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    static void Click(ZAppDialog& dialog, const char* name)
    {
        QQuickItem* item = Item(dialog, name);
        ASSERT_NE(item, nullptr) << name;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    static void PressKey(ZAppDialog& dialog, int key) { QTest::keyClick(&dialog, Qt::Key(key)); }

    static void Keep(ZAppDialog& dialog, const QString& name)
    {
        KavriTest::KeepScreenshot(dialog.grabWindow(), name);
    }

    // The program's English texts, as the dialogs read them.
    LanguageTexts strings;
    QQmlEngine engine;
    QWidget window;
};
} // namespace KJTest
