#pragma once
#include <QMenu>
#include <QPoint>
#include <QTimer>
#include <functional>

namespace KavriTest
{
// Runs a menu's modal loop only long enough to see where it opened and to run `whileOpen`, then closes it.
// The watch ends with the object, so that several may follow each other on one menu.
class MenuOpening
{
public:
    explicit MenuOpening(QMenu& menu, std::function<void()> whileOpen = {})
    {
        mConnection = QObject::connect(&menu, &QMenu::aboutToShow, &menu,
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

    ~MenuOpening() { QObject::disconnect(mConnection); }
    MenuOpening(const MenuOpening&) = delete;
    MenuOpening& operator=(const MenuOpening&) = delete;

    int openings = 0;
    bool shown = false;
    QPoint position;

private:
    QMetaObject::Connection mConnection;
};
} // namespace KavriTest
