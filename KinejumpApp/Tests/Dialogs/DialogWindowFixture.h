#pragma once
#include "EventPump.h"
#include "LanguageFixture.h"
#include "ProfilePickerButtons.h"
#include "VisualItem.h"
#include "WindowTest.h"
#include "ZAppDialog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>

namespace KJTest
{
// Drives a running dialog: input, its items and screenshots.
struct DialogDriver
{
    static constexpr int kStuck = -99;

    // Runs `step` once the dialog's loop runs, its panel has opened and its window has the focus.
    static void WhileRunning(ZAppDialog& dialog, const std::function<void()>& step)
    {
        QTimer::singleShot(0, &dialog,
                           [&dialog, step]
                           {
                               EXPECT_TRUE(WaitUntilOpen(dialog));
                               step();
                               // Input that went astray ends the dialog with a result no button gives.
                               QTimer::singleShot(KavriTest::Scaled(3000), &dialog,
                                                  [&dialog] { emit dialog.ForceClose(kStuck); });
                           });
    }

    // Runs `step` on the dialog of that markup once a command has opened it. It waits on a timer, not in a
    // loop of its own, so that a dialog it handles can end and the next command go on meanwhile.
    static void WhenShown(const QString& source, const std::function<void(ZAppDialog&)>& step)
    {
        auto* poll = new QTimer();
        const QDeadlineTimer deadline(KavriTest::Scaled(10000));
        QObject::connect(poll, &QTimer::timeout,
                         [poll, deadline, source, step]
                         {
                             ZAppDialog* dialog = ShownDialog(source);
                             if (dialog == nullptr && !deadline.hasExpired())
                                 return;
                             poll->stop();
                             poll->deleteLater();
                             if (dialog == nullptr)
                             {
                                 ADD_FAILURE() << "never shown: " << source.toStdString();
                                 EndTheDialogShownLate(kStuck);
                                 return;
                             }
                             EXPECT_TRUE(WaitUntilOpen(*dialog));
                             step(*dialog);
                             QTimer::singleShot(KavriTest::Scaled(3000), dialog,
                                                [dialog] { emit dialog->ForceClose(kStuck); });
                         });
        poll->start(10);
    }

    // Until the panel has opened and the window has the focus; a loaded machine may take seconds.
    static bool WaitUntilOpen(ZAppDialog& dialog)
    {
        const bool open = KavriTest::PumpUntil(
            [&dialog]
            {
                QObject* panel = dialog.FindPanel();
                return dialog.isExposed() && dialog.activeFocusItem() != nullptr && panel != nullptr &&
                       panel->property("height").toDouble() >= panel->property("desiredHeight").toDouble();
            },
            10000);
        // The first pointer event of a new window may arrive before the window takes input.
        KavriTest::PumpFor(50);
        return open;
    }

    static QQuickItem* Item(ZAppDialog& dialog, const char* name)
    {
        return dialog.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // Also the items a repeater or a list view made, which are no object's children.
    static QQuickItem* VisualItem(ZAppDialog& dialog, const QString& name)
    {
        return KJTest::FindVisualItem(dialog, name);
    }

    // A property of the numbered items "<prefix>0", "<prefix>1", … that a list view made, up to the first
    // missing one.
    static QStringList RowTexts(ZAppDialog& dialog, const QString& prefix, const char* property)
    {
        QStringList texts;
        for (int i = 0;; ++i)
        {
            QQuickItem* row = VisualItem(dialog, prefix + QString::number(i));
            if (row == nullptr)
                return texts;
            texts << row->property(property).toString();
        }
    }

    static void ClickItem(ZAppDialog& dialog, QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    static void Click(ZAppDialog& dialog, const char* name)
    {
        QQuickItem* item = Item(dialog, name);
        ASSERT_NE(item, nullptr) << name;
        ClickItem(dialog, item);
    }

    static void PressKey(ZAppDialog& dialog, int key) { QTest::keyClick(&dialog, Qt::Key(key)); }

    static void Keep(ZAppDialog& dialog, const QString& name)
    {
        KavriTest::KeepScreenshot(dialog.grabWindow(), name);
    }

    // The shown dialog of that markup, such as one a window's command opened; null when none shows.
    static ZAppDialog* ShownDialog(const QString& source)
    {
        for (QWindow* window : QGuiApplication::topLevelWindows())
        {
            auto* dialog = qobject_cast<ZAppDialog*>(window);
            if (dialog != nullptr && dialog->isVisible() && dialog->source() == QUrl(source))
                return dialog;
        }
        return nullptr;
    }
};

// Dialogs over a shown window of the main window's size on one shared engine, as the program runs them.
class DialogWindowFixture : public ::testing::Test, protected DialogDriver
{
protected:
    void SetUp() override
    {
        strings.SetUp();
        strings.UseLanguage(QStringLiteral("enu"));
        window.setGeometry(40, 40, 1024, 768);
        window.show();
    }
    void TearDown() override { strings.TearDown(); }

    // The program's English texts, as the dialogs read them.
    LanguageTexts strings;
    QQmlEngine engine;
    QWidget window;
};
} // namespace KJTest
