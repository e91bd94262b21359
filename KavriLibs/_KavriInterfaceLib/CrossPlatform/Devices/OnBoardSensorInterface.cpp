#include "OnBoardSensorInterface.h"

OnBoardSensorInterface::OnBoardSensorInterface()
    : KavriUsbInterface(static_cast<ZData::InterfaceType::Enum>(kType))
{
}
