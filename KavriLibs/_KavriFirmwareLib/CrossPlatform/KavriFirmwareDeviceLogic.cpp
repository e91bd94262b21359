// Programmable-logic files, played over the interface's JTAG lines.
#include "KavriFirmwareDevice.h"

#include <QDebug>

bool KavriFirmwareDevice::RunLogicFile(VantixDriver& /*driver*/, uint32_t imageId, const char* action)
{
    qDebug("No player for programmable-logic files: image %u, %s not run", imageId, action);
    return false;
}
