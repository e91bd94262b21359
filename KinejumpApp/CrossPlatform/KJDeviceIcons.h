#pragma once
#include <QString>

// The toolbar's pictures of the game's motion devices, by catalogue sensor ID; the files lie in
// ":/Resources/Images/". Another sensor has none (empty text), and the indicator keeps what it shows.
class KJDeviceIcons
{
public:
    static const QString kWarningIcon;

    static QString ConnectedIcon(int sensorId);
    static QString DisconnectedIcon(int sensorId);
};
