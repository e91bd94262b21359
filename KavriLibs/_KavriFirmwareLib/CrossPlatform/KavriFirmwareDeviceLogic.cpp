// Programmable-logic files, played over the interface's JTAG lines.
#include "CJam.h"
#include "KavriFirmwareDevice.h"
#include "KavriFirmwareImageTable.h"
#include "KavriFirmwareMgr.h"
#include "ZHWResourceInfo.h"

// Runs one named action from an image's logic file. The player is first bound to this device, the
// caller's driver and any sleeper the manager holds, and its result is handed back unchanged.
bool KavriFirmwareDevice::RunLogicFile(VantixDriver& driver, uint32_t imageId, const char* action)
{
    CJam jam;
    jam.Setup(this, &driver, CJam::kLogicFileBlocks);
    if (mManager != nullptr && mManager->GetSleeper())
        jam.SetSleeper(mManager->GetSleeper());
    return jam.RunAction(
        ZHWResourceInfo::Instance()->GetFirmwarePath() + KavriFirmwareImageTable::FileName(imageId), action);
}
