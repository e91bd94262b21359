#pragma once
#include "AppTestSupport.h"
#include "MainWindow.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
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
    int Run(const QStringList& arguments, const std::function<void(MainWindow&)>& whileShown)
    {
        App().ReadCommandLine(QStringList{QStringLiteral("Kinejump")} + arguments);
        mWhileShown = whileShown;
        QTimer::singleShot(0, this, [this] { WhenShown(); });
        return App().run();
    }

private:
    // The first turns of the event loop come while the program still starts.
    void WhenShown()
    {
        MainWindow* window = App().GetMainWindow();
        if (window == nullptr || !window->isVisible())
        {
            QTimer::singleShot(10, this, [this] { WhenShown(); });
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // No motion device is plugged in: the sensor check's warning would wait for a user. Tests of
        // the warning put their own answer in place.
        window->SetSensorWarningRunner([](const ExperimentUID&, bool, const QString&, const QString&)
                                       { return -1; });
        mWhileShown(*window);
        QCoreApplication::exit(7);
    }

    std::function<void(MainWindow&)> mWhileShown;
};
} // namespace KJTest
