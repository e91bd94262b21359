/*
 * Turns generator settings and the inquiry into 6-byte command blocks. The setters scale a
 * physical value, clamp it to the command's range, place it high byte first and pass the block
 * through SendCommand to the transport's SendQuartonRequest. Inquiry instead reads an answer back
 * and has QuartoInquiry split it.
 */
#include "QuartoDriver.h"

#include "QuartoInquiry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Truncates toward zero into [low, high]; out-of-range and undefined values take the nearest bound.
long long Clamped(double value, long long low, long long high)
{
    // Tested first, because comparisons with NaN are false and it would reach the cast. The bounds
    // checks likewise keep the cast within range.
    if (std::isnan(value))
        return 0;
    const double cut = std::trunc(value);
    if (cut <= double(low))
        return low;
    if (cut >= double(high))
        return high;
    return static_cast<long long>(cut);
}
} // namespace

bool QuartoDriver::Inquiry(QString& vendor, QString& product, QString& revision)
{
    const unsigned char cdb[kCdbSize] = {kCommandInquiry, 0, 0, 0, QuartoInquiry::kAnswerSize, 0};
    unsigned char answer[QuartoInquiry::kAnswerSize] = {};
    int actual = 0;
    QuartoInquiry inquiry;
    // The caller's strings change only when both the request and the parse succeed.
    if (!SendQuartonRequest(cdb, false, answer, QuartoInquiry::kAnswerSize, &actual, kInquiryTimeoutMs) ||
        !QuartoInquiry::Parse(answer, actual, inquiry))
        return false;
    vendor = inquiry.vendor;
    product = inquiry.product;
    revision = inquiry.revision;
    return true;
}

bool QuartoDriver::SendCommand(const unsigned char (&cdb)[kCdbSize])
{
    // The parameters travel in the block itself, so there is no data buffer.
    return SendQuartonRequest(cdb, true, nullptr, 0, nullptr, 0);
}

bool QuartoDriver::SetOutputFrequency(double hertz)
{
    // Sent in thousandths of a hertz: 1000 Hz is 1000000, bytes 00 0F 42 40. Negative input
    // becomes 0.
    const auto value = uint32_t(Clamped(hertz * 1000.0, 0, std::numeric_limits<uint32_t>::max()));
    const unsigned char cdb[kCdbSize] = {
        kCommandFrequency,           (unsigned char)(value >> 24), (unsigned char)(value >> 16),
        (unsigned char)(value >> 8), (unsigned char)value,         0};
    return SendCommand(cdb);
}

bool QuartoDriver::SetOutputACAmplitude(double volts)
{
    // 2.5 V is 2047.5, cut to 2047 and sent as 07 FF.
    const auto value =
        int(Clamped(volts / kOutputFullScaleVolts * kACAmplitudeFullScale, 0, kACAmplitudeFullScale));
    const unsigned char cdb[kCdbSize] = {
        kCommandACAmplitude, (unsigned char)(value >> 8), (unsigned char)value, 0, 0, 0};
    return SendCommand(cdb);
}

bool QuartoDriver::SetOutputWaveform(QuartoWaveType wave)
{
    const unsigned char cdb[kCdbSize] = {kCommandWaveform, (unsigned char)wave, 0, 0, 0, 0};
    return SendCommand(cdb);
}

bool QuartoDriver::SetOutputOff()
{
    const unsigned char cdb[kCdbSize] = {kCommandOutputOff, 0, 0, 0, 0, 0};
    return SendCommand(cdb);
}

bool QuartoDriver::SetOutputDCVoltage(double volts)
{
    // The sign is inverted: 2.5 V gives -16383.5, cut to -16383.
    const auto value = int(Clamped(volts * -kDCVoltageFullScale / kOutputFullScaleVolts, -kDCVoltageFullScale,
                                   kDCVoltageFullScale));
    // Conversion to 16 unsigned bits keeps the two's complement pattern, so -16383 is sent as C0
    // 01.
    const auto word = uint16_t(value);
    const unsigned char cdb[kCdbSize] = {
        kCommandDCVoltage, (unsigned char)(word >> 8), (unsigned char)word, 0, 0, 0};
    return SendCommand(cdb);
}
