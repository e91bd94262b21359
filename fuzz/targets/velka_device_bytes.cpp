// What the universal interfaces read from a device and a sensor memory before trusting it: the larger
// model's calibration record, the smaller model's flash block and a data-sheet header.
#include "FuzzTarget.h"

#include "MinkaFlashCalData.h"
#include "VelkaInterface.h"

#include <algorithm>
#include <cmath>

namespace
{
// The lowest offset a 32-bit reading can give.
constexpr double kLowestOffset = VelkaInterface::kConverterTop - VelkaInterface::kConverterSpan *
                                                                     4294967295.0 /
                                                                     VelkaInterface::kCalibrationCodes;
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    const int length = static_cast<int>(std::min<size_t>(size, 1 << 20));
    const int sheet = VelkaInterface::DataSheetSize(data, length);
    if (sheet != 0 &&
        (sheet < VelkaInterface::kMinDataSheetSize || sheet > VelkaInterface::kMaxDataSheetSize))
        KavriFuzz::Fail("data-sheet size outside the sensor memory");
    if (length < VelkaInterface::kDataSheetHeaderSize && sheet != 0)
        KavriFuzz::Fail("a short header named a size");

    double offsets[2] = {};
    const bool parsed = VelkaInterface::ParseConverterCalibration(data, length, offsets);
    if (parsed != (length >= 8))
        KavriFuzz::Fail("calibration record accepted by the wrong length");
    for (double offset : offsets)
        if (parsed && !(offset <= VelkaInterface::kConverterTop && offset >= kLowestOffset))
            KavriFuzz::Fail("converter offset outside what a reading gives");

    MinkaFlashCalData record{};
    if (MinkaFlashCalData::Parse(data, length, record) &&
        (record.marker != MinkaFlashCalData::kMarker || length < MinkaFlashCalData::kSize))
        KavriFuzz::Fail("flash block accepted without its marker or bytes");
    return 0;
}
