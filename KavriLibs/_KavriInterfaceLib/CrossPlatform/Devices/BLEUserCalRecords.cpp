#include "BLEUserCalRecords.h"

#include "KavriMeasurement.h"
#include "KavriSensor.h"

#include <QtEndian>
#include <cstring>

namespace
{
constexpr int kHeaderSize = 2;
constexpr int kMaxID = 0xFF;

void AppendFloat(QByteArray& out, double value)
{
    const float f = static_cast<float>(value);
    quint32 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    uchar le[sizeof bits];
    qToLittleEndian(bits, le);
    out.append(reinterpret_cast<const char*>(le), sizeof le);
}

QByteArray Header(int tag, int measurementID)
{
    return QByteArray().append(char(tag)).append(char(measurementID));
}
} // namespace

float BLEUserCalRecords::FloatAt(const unsigned char* at)
{
    const quint32 bits = qFromLittleEndian<quint32>(at);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool BLEUserCalRecords::Append(const QByteArray& record)
{
    if (mBytes.size() + record.size() > kMaxBytes)
        return false;
    mBytes.append(record);
    return true;
}

bool BLEUserCalRecords::AppendTwoPoint(int measurementID, double raw1, double calibrated1, double raw2,
                                       double calibrated2)
{
    if (measurementID < 0 || measurementID > kMaxID)
        return false;
    QByteArray record = Header(kTwoPointTag, measurementID);
    for (double value : {raw1, calibrated1, raw2, calibrated2})
        AppendFloat(record, value);
    return Append(record);
}

bool BLEUserCalRecords::AppendOffsetZero(int measurementID, double offset)
{
    if (measurementID < 0 || measurementID > kMaxID)
        return false;
    QByteArray record = Header(kOffsetZeroTag, measurementID);
    AppendFloat(record, offset);
    return Append(record);
}

BLEUserCalRecords::ParseResult BLEUserCalRecords::Parse(const unsigned char* data, int length,
                                                        const std::function<bool(const Record&)>& visit,
                                                        int* stoppedAt)
{
    int at = 0;
    ParseResult result = ParseResult::Complete;
    while (at < length)
    {
        const int tag = data[at];
        const int size = tag == kTwoPointTag ? kTwoPointSize : tag == kOffsetZeroTag ? kOffsetZeroSize : 0;
        if (size == 0)
        {
            result = ParseResult::UnknownTag;
            break;
        }
        if (length - at < size)
        {
            result = ParseResult::Truncated;
            break;
        }
        Record record;
        record.tag = tag;
        record.measurementID = data[at + 1];
        for (int i = 0; i < (size - kHeaderSize) / 4; ++i)
            record.values[i] = FloatAt(data + at + kHeaderSize + 4 * i);
        if (!visit(record))
        {
            result = ParseResult::Refused;
            break;
        }
        at += size;
    }
    if (stoppedAt != nullptr)
        *stoppedAt = at;
    return result;
}

bool BLEUserCalRecords::Pack(KavriSensor& sensor, BLEUserCalRecords& out)
{
    bool allFit = true;
    KavriMeasurementVector measurements;
    sensor.GetMeasurements(measurements);
    for (KavriMeasurement* m : measurements)
    {
        double raw1 = 0.0, calibrated1 = 0.0, raw2 = 0.0, calibrated2 = 0.0;
        if ((m->GetSupportedCalibrationFlags() & kTwoPointCalibrationFlags) != 0 &&
            m->GetCalibrationPoint1(raw1, calibrated1) && m->GetCalibrationPoint2(raw2, calibrated2))
            allFit =
                out.AppendTwoPoint(m->GetMeasurementID(), raw1, calibrated1, raw2, calibrated2) && allFit;
        if (m->IsOffsetZero())
            allFit = out.AppendOffsetZero(m->GetMeasurementID(), m->GetOffsetZeroValue()) && allFit;
    }
    return allFit;
}

bool BLEUserCalRecords::Apply(KavriSensor& sensor, const Record& record)
{
    KavriMeasurement* m = sensor.FindMeasurement(record.measurementID);
    if (m == nullptr)
        return false;
    if (record.tag == kTwoPointTag)
    {
        // A point is refused while the other point has its raw value: the old second point may stand
        // where the new first one goes.
        if (m->SetCalibrationPoint1(record.values[0], record.values[1]))
        {
            m->SetCalibrationPoint2(record.values[2], record.values[3]);
        }
        else
        {
            m->SetCalibrationPoint2(record.values[2], record.values[3]);
            m->SetCalibrationPoint1(record.values[0], record.values[1]);
        }
    }
    else
    {
        m->SetOffsetZeroValue(record.values[0]);
    }
    return true;
}
