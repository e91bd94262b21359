// Runs the input as a logic file, each of its usual actions, over a model TAP: the player ends every run
// with an exit code or its message, within its limits.
#include "FuzzTarget.h"
#include "JamTestSupport.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    // Small bounds keep every input fast; the checks are the same at any size.
    JamPlayer::Limits limits;
    limits.statements = 20000;
    limits.arrayBits = 1 << 16;
    limits.integerElements = 1 << 12;
    limits.dataBytes = 1 << 20;
    limits.scanBits = 1 << 12;
    limits.waitCycles = 1 << 12;
    for (const char* action : {"PROGRAM", "VERIFY", "A"})
    {
        KavriTest::SimulatedJtagTap tap(FirmwareTest::kLogicIdcode, FirmwareTest::kLogicWords);
        FirmwareTest::TapPlayer player(tap);
        player.SetLimits(limits);
        const int code = player.RunText(text, action);
        if ((code == 0) != player.GetErrorText().isEmpty())
            KavriFuzz::Fail("a run that failed without saying why, or succeeded with a message");
    }
    return 0;
}
