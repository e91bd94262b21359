/*
 * Finds the picture for a sensor in one table. Both public methods run the same search and differ
 * only in the column they read.
 */
#include "KJDeviceIcons.h"

#include "KJController.h"

const QString KJDeviceIcons::kWarningIcon = QStringLiteral("AppWarning.ico");

namespace
{
struct DeviceIconRow
{
    int sensorId;
    const char* connected;
    const char* disconnected;
};

// A further device needs only a row here. The search stops at the first row with the sensor's ID,
// so a second row for the same ID would have no effect.
constexpr DeviceIconRow kDeviceIcons[] = {
    {KJController::MotionDetector, "VANmotion.ico", "VANmotionDisconnect.ico"},
    {KJController::CartPosition, "Glidecart.ico", "GlidecartDisconnect.ico"},
    {KJController::MotionDetectorDigital, "Vexomotion.ico", "VexomotionDisconnect.ico"},
    {KJController::WirelessMotionDetector, "WirelessBLEConnected.ico", "WirelessBLEDisconnected.ico"}};

QString FindDeviceIcon(int sensorId, bool connected)
{
    for (const DeviceIconRow& row : kDeviceIcons)
    {
        if (row.sensorId == sensorId)
            return QString::fromLatin1(connected ? row.connected : row.disconnected);
    }
    return QString();
}
} // namespace

QString KJDeviceIcons::ConnectedIcon(int sensorId)
{
    return FindDeviceIcon(sensorId, true);
}

QString KJDeviceIcons::DisconnectedIcon(int sensorId)
{
    return FindDeviceIcon(sensorId, false);
}
