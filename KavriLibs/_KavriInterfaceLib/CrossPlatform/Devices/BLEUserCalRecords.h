#pragma once
#include <QByteArray>
#include <functional>

class KavriSensor;

// The user calibrations a wireless device keeps for one channel: records packed back to back,
// little-endian, each a tag byte, a measurement ID byte and 32-bit floats.
class BLEUserCalRecords
{
public:
    static constexpr int kTwoPointTag = 1;
    static constexpr int kOffsetZeroTag = 2;
    static constexpr int kTwoPointSize = 18;
    static constexpr int kOffsetZeroSize = 6;
    // What one channel's record in the device holds.
    static constexpr int kMaxBytes = 108;
    // Measurements whose supported calibrations include one of these keep a two-point record.
    static constexpr int kTwoPointCalibrationFlags = 0x187;

    struct Record
    {
        int tag = 0;
        int measurementID = 0;
        // Two-point: raw 1, calibrated 1, raw 2, calibrated 2; offset zero: the offset first.
        float values[4] = {};
    };

    enum class ParseResult
    {
        Complete,
        // The visitor refused a record.
        Refused,
        UnknownTag,
        // The last record runs past the bytes.
        Truncated
    };

    // Appends the record when it keeps the packed bytes within kMaxBytes; false (nothing appended)
    // otherwise, or for an ID that does not fit its byte.
    bool AppendTwoPoint(int measurementID, double raw1, double calibrated1, double raw2, double calibrated2);
    bool AppendOffsetZero(int measurementID, double offset);
    const QByteArray& Bytes() const { return mBytes; }

    // Hands each whole record in order to the visitor; stops at the first it refuses, at an unknown tag
    // and at a record that does not fit the length. `stoppedAt` receives the offset of that record.
    static ParseResult Parse(const unsigned char* data, int length,
                             const std::function<bool(const Record&)>& visit, int* stoppedAt = nullptr);

    // Packs every measurement's two-point calibration and active offset zero, in catalogue order.
    // False when a record did not fit; the records that fit are packed.
    static bool Pack(KavriSensor& sensor, BLEUserCalRecords& out);
    // Sets the record's calibration on the sensor's measurement of that ID; false without one.
    static bool Apply(KavriSensor& sensor, const Record& record);
    // The little-endian 32-bit float at `at`.
    static float FloatAt(const unsigned char* at);

private:
    bool Append(const QByteArray& record);

    QByteArray mBytes;
};
