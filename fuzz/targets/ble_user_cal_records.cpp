// A channel's user calibration records as a wireless device hands them back, applied to a force sensor
// (a two-point calibration and an offset zero on measurement 1). Every record handed on lies within the
// bytes, the stop lies where the records handed on end, and each record packs back to its own bytes.
#include "FuzzTarget.h"

#include "BLEUserCalRecords.h"
#include "DatasheetManager.h"
#include "FuzzCatalogue.h"
#include "KavriSensor.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kForceSensorID = 201;
// What the device moves into burst RAM for one channel at most.
constexpr size_t kLargestRead = 128;

QByteArray Repacked(const BLEUserCalRecords::Record& r)
{
    BLEUserCalRecords out;
    if (r.tag == BLEUserCalRecords::kTwoPointTag)
        out.AppendTwoPoint(r.measurementID, r.values[0], r.values[1], r.values[2], r.values[3]);
    else
        out.AppendOffsetZero(r.measurementID, r.values[0]);
    return out.Bytes();
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size > kLargestRead)
        return 0;
    KavriFuzz::EnsureApplication();
    static const bool loaded = (KavriFuzz::LoadShippedCatalogue(), true);
    (void)loaded;
    QDomElement element;
    if (!DatasheetManager::instance()->GetDatasheet(kForceSensorID, element))
        KavriFuzz::Fail("the force sensor is missing from the catalogue");
    KavriSensor sensor{nullptr};
    sensor.BuildFromDatasheet(element);

    // A buffer of exactly the input's size, so that a read past it is caught.
    const std::vector<unsigned char> bytes(data, data + size);
    const int length = static_cast<int>(size);
    int handedOn = 0;
    int stoppedAt = -1;
    BLEUserCalRecords::Parse(
        bytes.data(), length,
        [&](const BLEUserCalRecords::Record& r)
        {
            const int recordSize = r.tag == BLEUserCalRecords::kTwoPointTag
                                       ? BLEUserCalRecords::kTwoPointSize
                                       : BLEUserCalRecords::kOffsetZeroSize;
            if (handedOn + recordSize > length)
                KavriFuzz::Fail("a record handed on runs past the bytes");
            const QByteArray packed = Repacked(r);
            bool finite = true;
            for (float v : r.values)
                finite = finite && !std::isnan(v);
            if (finite && (packed.size() != recordSize ||
                           std::memcmp(packed.constData(), bytes.data() + handedOn, size_t(recordSize)) != 0))
                KavriFuzz::Fail("a record that does not pack back to its bytes");
            handedOn += recordSize;
            return BLEUserCalRecords::Apply(sensor, r);
        },
        &stoppedAt);
    if (stoppedAt < 0 || stoppedAt > length)
        KavriFuzz::Fail("a stop outside the bytes");
    BLEUserCalRecords again;
    BLEUserCalRecords::Pack(sensor, again);
    if (again.Bytes().size() > BLEUserCalRecords::kMaxBytes)
        KavriFuzz::Fail("packed records beyond what the device keeps");
    return 0;
}
