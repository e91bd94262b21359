#pragma once
#include <QMenu>
#include <QPoint>
#include <QTimer>
#include <functional>

namespace KavriTest
{
// Runs a menu's modal loop only long enough to see where it opened and to run `whileOpen`, then closes it.
class MenuOpening
{
public:
    explicit MenuOpening(QMenu& menu, std::function<void()> whileOpen = {})
    {
        QObject::connect(&menu, &QMenu::aboutToShow, &menu,
                         [this, &menu, whileOpen]
                         {
                             QTimer::singleShot(0, &menu,
                                                [this, &menu, whileOpen]
                                                {
                                                    ++openings;
                                                    shown = menu.isVisible();
                                                    position = menu.pos();
                                                    if (whileOpen)
                                                        whileOpen();
                                                    menu.close();
                                                });
                         });
    }

    int openings = 0;
    bool shown = false;
    QPoint position;
};
} // namespace KavriTest
