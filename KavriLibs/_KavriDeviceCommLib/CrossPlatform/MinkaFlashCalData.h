#pragma once
#include <cstdint>

// The smaller universal model's calibration block in its flash: offsets in volts.
struct MinkaFlashCalData
{
    static constexpr uint32_t kMarker = 0xC0EDBABE;
    static constexpr int kSize = 48;
    uint32_t marker;
    uint32_t size;
    unsigned char unused[8];
    double mux0;
    double mux1;
    double Vout;
    double Iout;

    // Fills the record from the bytes the device answered; false unless all 48 came with the
    // marker and the size word the device writes.
    static bool Parse(const unsigned char* bytes, int length, MinkaFlashCalData& record);
};
