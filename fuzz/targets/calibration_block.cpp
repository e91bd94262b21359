#include "FuzzTarget.h"

#include "KavriCalibrationBlock.h"

// A calibration block as a sensor's memory holds it. What is read must be written back to the same
// calibrations: counts within a slot, names within 16 units.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    KavriCalibrationBlock block;
    if (!block.Read(bytes))
        return 0;
    for (const auto& cal : block.calibrations)
        if (cal && (cal->Coefficients.isEmpty() ||
                    cal->Coefficients.size() > KavriCalibrationBlock::kMaxCoefficients ||
                    cal->Name.size() > KavriCalibrationBlock::kNameUnits))
            KavriFuzz::Fail("a slot read beyond its bounds");
    const QByteArray written = block.Write();
    if (written.size() != KavriCalibrationBlock::kSize)
        KavriFuzz::Fail("a block of the wrong size");
    KavriCalibrationBlock again;
    if (!again.Read(written))
        KavriFuzz::Fail("a written block that does not read");
    for (int k = 0; k < KavriCalibrationBlock::kSlotCount; ++k)
    {
        const auto& a = block.calibrations[k];
        const auto& b = again.calibrations[k];
        if (bool(a) != bool(b) ||
            (a && (a->Name != b->Name || a->Coefficients.size() != b->Coefficients.size())))
            KavriFuzz::Fail("a slot that does not survive writing");
    }
    return 0;
}
