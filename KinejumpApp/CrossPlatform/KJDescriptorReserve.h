#pragma once
#include <QObject>

class QGuiApplication;

// Descriptors held back from start-up for the windows. A window that maps or grows on X takes its
// drawing memory from the server as a descriptor, and the toolkit waits for that reply for good when
// the process can take no descriptor in; the box that tells the user a save ran out of descriptors is
// such a window. When the process has none free, a share of the reserve is handed back just before a
// window shows, is exposed or resized, so that the next window finds a share too; the reserve is taken
// again once there is room for it and as much beside. Window thread only.
class KJDescriptorReserve : public QObject
{
public:
    static constexpr int kCount = 16;
    static constexpr int kShare = 4;

    // Sets the reserve aside; answers how many descriptors it holds.
    static int Take();
    // With no descriptor free, hands a share of the reserve back; otherwise, once taken, tops it up where
    // room allows. Answers whether a descriptor is free now.
    static bool MakeRoom();
    static int Held();

    // Makes room before any window of `app` shows, is exposed or resized.
    static void Guard(QGuiApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
