/*
 * Keeps spare descriptors open on /dev/null so that some can be closed when the process runs out.
 * Take fills the reserve, and the event filter set by Guard calls MakeRoom before a window event
 * is delivered. MakeRoom probes by opening one more descriptor: failure for want of descriptors
 * releases a share, success may refill the reserve through TopUp. All of them share sHeld.
 */
#include "KJDescriptorReserve.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{
// Set by Take; until then MakeRoom does not build up a reserve.
bool sActive = false;
std::vector<int> sHeld;

int OpenSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void CloseAll(std::vector<int>& descriptors)
{
    for (const int descriptor : descriptors)
        ::close(descriptor);
    descriptors.clear();
}

bool Exhausted(int error)
{
    return error == EMFILE || error == ENFILE;
}

// Taken again only with as much room beside, so that what asked for room still finds it.
void TopUp()
{
    // Needs fewer than kCount held, or the unsigned subtraction wraps. With 12 held, 4 are
    // missing: 20 are opened, 4 kept and 16 closed again. If any of the 20 fails to open, all are
    // closed and the reserve stays at 12.
    const size_t missing = size_t(KJDescriptorReserve::kCount) - sHeld.size();
    std::vector<int> taken;
    while (taken.size() < missing + size_t(KJDescriptorReserve::kCount))
    {
        const int descriptor = OpenSpare();
        if (descriptor < 0)
        {
            CloseAll(taken);
            return;
        }
        taken.push_back(descriptor);
    }
    sHeld.insert(sHeld.end(), taken.begin(), taken.begin() + long(missing));
    taken.erase(taken.begin(), taken.begin() + long(missing));
    CloseAll(taken);
}
} // namespace

int KJDescriptorReserve::Take()
{
    sActive = true;
    while (sHeld.size() < size_t(kCount))
    {
        const int descriptor = OpenSpare();
        if (descriptor < 0)
            break;
        sHeld.push_back(descriptor);
    }
    return Held();
}

bool KJDescriptorReserve::MakeRoom()
{
    const int probe = OpenSpare();
    if (probe >= 0)
    {
        ::close(probe);
        if (sActive && sHeld.size() < size_t(kCount))
            TopUp();
        return true;
    }
    // Must read errno before another call can change it. A probe that failed for another reason
    // leaves the reserve alone.
    if (!Exhausted(errno))
        return true;
    if (sHeld.empty())
        return false;
    int released = 0;
    for (; released < kShare && !sHeld.empty(); ++released)
    {
        ::close(sHeld.back());
        sHeld.pop_back();
    }
    qDebug("Every descriptor of the process is in use: %d of those kept for the windows are handed back, "
           "%d stay kept",
           released, Held());
    return true;
}

int KJDescriptorReserve::Held()
{
    return int(sHeld.size());
}

void KJDescriptorReserve::Guard(QGuiApplication& app)
{
    app.installEventFilter(new KJDescriptorReserve(&app));
}

bool KJDescriptorReserve::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::Show:
    case QEvent::Expose:
    case QEvent::Resize:
        // Windows only: the filter sits on the application and so sees the events of widgets and
        // other objects too.
        if (watched->isWindowType())
            MakeRoom();
        break;
    default:
        break;
    }
    // The event is only observed; true would keep it from the window.
    return false;
}
