#pragma once

// A spectrometer's answer to the status command. The values A to D and the trigger mode follow the
// models' own command sets; the system only passes them on.
struct SpectrometerStatus
{
    int pixels = 0;
    int integrationTimeUs = 0;
    bool lampEnabled = false;
    int triggerMode = 0;
    int valueA = 0;
    int valueB = 0;
    int valueC = 0;
    int valueD = 0;
    bool highSpeed = false;
};
