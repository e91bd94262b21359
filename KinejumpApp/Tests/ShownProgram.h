#pragma once
#include "AppTestSupport.h"
#include "EventPump.h"
#include "MainWindow.h"
#include "ZAppDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace KJTest
{
// Runs the program as `main` does with these arguments; `whileShown` runs once the window shows, has
// been exposed and is active, then the event loop ends with 7. Answers the event loop's code.
class ShownProgram : public QObject
{
public:
    // Longer than any test keeps a dialog open; a dialog open longer is one nothing will answer.
    static constexpr int kUnansweredMs = 30000;

    explicit ShownProgram(int unansweredMs = kUnansweredMs) : mUnansweredMs(unansweredMs) {}

    int Run(const QStringList& arguments, const std::function<void(MainWindow&)>& whileShown)
    {
        App().ReadCommandLine(QStringList{QStringLiteral("Kinejump")} + arguments);
        mWhileShown = whileShown;
        QTimer::singleShot(0, this, [this] { WhenShown(); });
        // A modal that nothing answers would hold this loop, and the suite after it, until CTest's
        // timeout: it fails the test and is ended instead.
        QTimer watchdog;
        connect(&watchdog, &QTimer::timeout, this, [this] { EndUnansweredModal(); });
        watchdog.start(100);
        const int code = App().run();
        watchdog.stop();
        return code;
    }

private:
    // The first turns of the event loop come while the program still starts.
    void WhenShown()
    {
        MainWindow* window = App().GetMainWindow();
        // No motion device is plugged in: the check timer's sensor warning would wait for a user, also
        // while this waits for the window below. Tests of the warning put their own answer in place.
        if (window != nullptr && !mAnswered)
        {
            window->SetSensorWarningRunner([](const ExperimentUID&, bool, const QString&, const QString&)
                                           { return -1; });
            mAnswered = true;
        }
        if (window == nullptr || !window->isVisible())
        {
            QTimer::singleShot(10, this, [this] { WhenShown(); });
            return;
        }
        const int bound = KavriTest::Scaled(5000);
        if (QTest::qWaitForWindowExposed(window, bound))
        {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window, bound));
            mWhileShown(*window);
        }
        else
            ADD_FAILURE() << "the main window was never exposed";
        QCoreApplication::exit(7);
    }

    // The modal on top now: a running dialog of ours or a widget's message box.
    static QObject* ShownModal()
    {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (auto* dialog = qobject_cast<ZAppDialog*>(window); dialog != nullptr && dialog->isVisible())
                return dialog;
        return QApplication::activeModalWidget();
    }

    void EndUnansweredModal()
    {
        QObject* modal = ShownModal();
        if (modal != mModal)
        {
            mModal = modal;
            mModalSince = QDeadlineTimer(KavriTest::Scaled(mUnansweredMs));
            return;
        }
        if (modal == nullptr || !mModalSince.hasExpired())
            return;
        ADD_FAILURE() << "a dialog nothing answered was ended: " << modal->metaObject()->className() << " "
                      << modal->objectName().toStdString();
        if (auto* dialog = qobject_cast<ZAppDialog*>(modal))
            dialog->done(-99);
        else if (auto* widget = qobject_cast<QWidget*>(modal))
            widget->close();
        mModal = nullptr;
    }

    const int mUnansweredMs;
    std::function<void(MainWindow&)> mWhileShown;
    bool mAnswered = false;
    QPointer<QObject> mModal;
    QDeadlineTimer mModalSince;
};
} // namespace KJTest
