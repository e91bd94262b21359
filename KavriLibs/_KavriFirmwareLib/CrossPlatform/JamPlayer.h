#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>

// Our player of programmable-logic files in the ASCII Jam STAPL language: ACTION, PROCEDURE (with USES
// and CALL), DATA, BOOLEAN and INTEGER variables and arrays, assignments, IRSCAN and DRSCAN with CAPTURE
// and COMPARE, IRSTOP and DRSTOP, WAIT, STATE, IF ... THEN, FOR ... NEXT, EXIT and labels; PRINT, NOTE
// and CRC are passed over (the CRC is not checked), compressed array data is refused.
// Every JTAG clock goes through the two calls a subclass supplies: a whole scan or wait is one block,
// single clocks only walk the TAP between states. A file is outside input: every size, index, loop and
// wait is bounded by the limits, and a malformed file ends the run with a message, never a crash.
class JamPlayer
{
public:
    // The run ended in the player: unreadable or malformed file, unknown action, a limit exceeded.
    static constexpr int kPlayerError = -1;

    struct Limits
    {
        int64_t fileBytes = 16 << 20;
        int64_t tokens = 1 << 20;
        int64_t statements = 20000000;
        int callDepth = 64;
        int64_t arrayBits = int64_t(1) << 26;
        int64_t integerElements = 1 << 20;
        // All variables of a run together.
        int64_t dataBytes = 64 << 20;
        int64_t scanBits = 1 << 20;
        int64_t waitCycles = 1 << 22;
        int64_t waitMicroseconds = 10000000;
        int64_t totalWaitMicroseconds = 60000000;
    };

    JamPlayer();
    virtual ~JamPlayer();
    JamPlayer(const JamPlayer&) = delete;
    JamPlayer& operator=(const JamPlayer&) = delete;

    // The command line of a player: a program name, "-a" followed by the action, and the file's path.
    // Answers the file's exit code (0 when the action ran to its end), or kPlayerError.
    int Run(int argc, const char* const argv[]);
    int RunText(const QByteArray& text, const QByteArray& action);

    // Why the last run ended in the player, or which EXIT ended it; empty after a clean run.
    const QString& GetErrorText() const { return mErrorText; }
    void SetLimits(const Limits& limits) { mLimits = limits; }
    const Limits& GetLimits() const { return mLimits; }

    // One clock; answers TDO.
    virtual int jam_jtag_io(int tms, int tdi, int read_tdo) = 0;
    // `count` clocks, their bits eight to a byte, least significant first; TDO bits land in `tdo`.
    virtual int jam_jtag_block_io(int count, unsigned char* tms, unsigned char* tdi, unsigned char* tdo) = 0;

protected:
    // WAIT ... USEC; nothing by default.
    virtual void jam_delay(int64_t microseconds);

private:
    class Interpreter;
    friend class Interpreter;

    Limits mLimits;
    QString mErrorText;
};
