#pragma once
#include <QString>

namespace ZData
{
// The kind of a data-collection device; the hardware side defines further values beyond the table.
struct InterfaceType
{
    enum Enum : int
    {
        None = 0,
        DigitalAdapter = 1,
        AnalogAdapter = 2,
        Tethra = 3,
        Voltaro = 4,
        Roamex = 5,
        Helvix = 6,
        Glintwire = 7,
        GlintBNX = 8,
        Quarto = 9,
        Trio = 10,
        DigitalFunctionGenerator = 11,
        ThirdPartySpectrometer = 12,
        Velka = 13,
        Computer = 14,
        DigitalInterface = 15,
        GlintwireAir = 16,
        Skyhop2 = 17,

        // Wireless interface, wireless sensors and carts; equal to the USB product number on cable.
        WirelessRangeFirst = 1024,
        WirelessRangeLast = 1279
    };

    static const int NameCount = 18;
    static const QString names[NameCount];

    // Empty text for values the table does not hold.
    static QString toString(Enum e);
};

// The colour variant of the instrumented cart.
struct InterfaceSubType
{
    enum Enum : int
    {
        None = 0,
        RedGlidecart = 1,
        BlueGlidecart = 2
    };

    static const int NameCount = 3;
    static const QString names[NameCount];
    static QString toString(Enum e);
};

const unsigned int GlidecartColorRed = 0xFFFF0000u;
const unsigned int GlidecartColorBlue = 0xFF0000FFu;
} // namespace ZData
