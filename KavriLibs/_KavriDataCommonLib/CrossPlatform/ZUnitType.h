#pragma once
#include <QString>

namespace ZData
{
// A unit: group number * 256 + unit number within the group; -1 none, 0 unitless.
struct UnitType
{
    enum Enum : int
    {
        None = -1,
        Unitless = 0,

        Seconds = 256,
        Milliseconds = 257,
        Microseconds = 258,
        Minutes = 259,
        Hours = 260,
        Days = 261,

        Meters = 1280,
        Centimeters = 1281,
        Millimeters = 1282,
        Inches = 1283,
        Feet = 1284,
        Kilometers = 1286,
        Micrometers = 1287,
        Nanometers = 1288,

        Newtons = 1536,
        Pounds = 1537,

        Hertz = 7936,
        KiloHertz = 7937,
        MegaHertz = 7938,
        GigaHertz = 7939,

        CustomUnit = 0x8000
    };

    static const int CustomGroup = 0x80;
    // A group number takes bits 8-15, a unit number bits 0-7.
    static const int MaxGroupNumber = 0xFF;
    static const int MaxUnitNumber = 0xFF;

    // group * 256 + unit; None when either number does not fit its bits (a catalogue may say anything).
    static Enum FromGroupAndUnit(int group, int unit)
    {
        if (group < 0 || group > MaxGroupNumber || unit < 0 || unit > MaxUnitNumber)
            return None;
        return static_cast<Enum>(group * 256 + unit);
    }

    // Only bits 8-15 decide, so 0x18000 counts as custom as well.
    static bool IsCustomUnitType(Enum u) { return (static_cast<int>(u) & 0xFF00) == 0x8000; }
    static bool IsCustomUnitType(int u) { return (u & 0xFF00) == 0x8000; }

    // Short text key of a unit; "***Bad value***" for any value without one.
    static QString toString(Enum u);
    static QString toString(int u) { return toString(static_cast<Enum>(u)); }
};
} // namespace ZData
