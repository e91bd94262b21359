#pragma once
#include "CJamCommon.h"
#include "JamPlayer.h"

#include <QString>

// The logic-file player joined with its JTAG port: the player's two JTAG calls land in CJamCommon.
class CJam : public JamPlayer, public CJamCommon
{
public:
    // Block transfers of one run of the logic files the program ships; their progress counts against it.
    static constexpr int kLogicFileBlocks = 820;

    // Runs one action ("PROGRAM", "VERIFY") of the file from a block count of 0; true when the file
    // exits with 0 and every transfer went through. A failure's reason is logged.
    bool RunAction(const QString& path, const char* action);

    int jam_jtag_io(int tms, int tdi, int read_tdo) override;
    int jam_jtag_block_io(int count, unsigned char* tms, unsigned char* tdi, unsigned char* tdo) override;

protected:
    void jam_delay(int64_t microseconds) override;
};
