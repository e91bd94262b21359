#pragma once
#include "FirmwareTestSupport.h"
#include "JamPlayer.h"
#include "SimulatedJtagTap.h"

#include <cstdint>
#include <vector>

namespace FirmwareTest
{
// The logic file's TAP: its IDCODE (the file does not compare the version nibble) and store size.
constexpr uint32_t kLogicIdcode = 0x3A1B3C5D;
constexpr int kLogicWords = 256;

// A file that make_test_logic.py wrote.
inline QString JamFile(const char* name)
{
    return KavriTest::SourcePath(QStringLiteral("KavriLibs/_KavriFirmwareLib/Tests/Jam/") +
                                 QLatin1String(name));
}

// The words the logic file programs.
inline std::vector<uint32_t> LogicWords()
{
    std::vector<uint32_t> words;
    for (const QByteArray& line : FileBytes(JamFile("logic.words")).split('\n'))
        if (!line.isEmpty())
            words.push_back(line.toUInt(nullptr, 16));
    return words;
}

// The player wired straight to a model TAP; it counts the calls of its two JTAG operations.
class TapPlayer : public JamPlayer
{
public:
    explicit TapPlayer(KavriTest::SimulatedJtagTap& tap) : mTap(tap) {}

    int jam_jtag_io(int tms, int tdi, int) override
    {
        ++singles;
        return mTap.Clock(tms != 0, tdi != 0) ? 1 : 0;
    }
    int jam_jtag_block_io(int count, unsigned char* tms, unsigned char* tdi, unsigned char* tdo) override
    {
        ++blocks;
        for (int k = 0; k < count; ++k)
        {
            const unsigned char mask = static_cast<unsigned char>(1u << (k % 8));
            if (mTap.Clock((tms[k / 8] & mask) != 0, (tdi[k / 8] & mask) != 0))
                tdo[k / 8] = static_cast<unsigned char>(tdo[k / 8] | mask);
            else
                tdo[k / 8] = static_cast<unsigned char>(tdo[k / 8] & ~mask);
        }
        return 0;
    }

    int singles = 0;
    int blocks = 0;

private:
    KavriTest::SimulatedJtagTap& mTap;
};
} // namespace FirmwareTest
