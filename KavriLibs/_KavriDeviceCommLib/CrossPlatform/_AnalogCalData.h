#pragma once

// The larger universal model's analog calibration answer; the device interface reads its fields.
struct _AnalogCalData
{
    static constexpr int kSize = 104;
    unsigned char bytes[kSize];
};
