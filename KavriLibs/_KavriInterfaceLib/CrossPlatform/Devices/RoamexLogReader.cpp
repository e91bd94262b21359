/*
 * Walks a log buffer record by record and turns the payloads into Handler calls. Each record has a
 * 2-byte kind, a length and a payload. Sensor, period and time records set state that later
 * records depend on, so the order in the file matters: values are dropped until a known sensor is
 * selected, and they carry the time of the latest time record.
 */
#include "RoamexLogReader.h"

#include "CMemParser.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace
{
constexpr int kShortTimeLength = 5;
constexpr int kLongTimeLength = 6;
constexpr int kTailTimeSize = 10;
constexpr int kMacroMinLength = 6;

// Replaces an infinity by the largest double of the same sign; NaN passes through unchanged.
double Finite(double value)
{
    if (std::isinf(value))
        return value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    return value;
}

// Seconds of a time payload: 32-bit seconds, then hundredths (length 5) or milliseconds.
double TimeOf(CMemParser& payload, long length)
{
    // Hundredths are scaled to milliseconds first: 12 s with a hundredths byte of 25 gives 12.25.
    const double seconds = payload.ReadUINT4();
    const double ms = length == kShortTimeLength ? double(uint8_t(payload.ReadUINT1())) * 10.0
                                                 : double(payload.ReadUINT2());
    return seconds + ms / 1000.0;
}

// The end of a run: a whole time record that closes the file.
bool TailTime(const unsigned char* data, long size, double& time)
{
    if (size < kTailTimeSize)
        return false;
    // The last 10 bytes are 2 of kind, 2 of length and 6 of payload.
    CMemParser tail(data + size - kTailTimeSize, kTailTimeSize);
    if (tail.ReadUINT2() != RoamexLogReader::Kind::Time || tail.ReadUINT2() != kLongTimeLength)
        return false;
    time = TimeOf(tail, kLongTimeLength);
    return true;
}
} // namespace

void RoamexLogReader::Read(unsigned char* data, long size, Handler& handler)
{
    if (data == nullptr || size <= 0)
        return;
    bool haveSensor = false;
    double period = 0.0;
    double start = 0.0;
    double current = 0.0;
    long position = 0;
    while (position < size)
    {
        CMemParser header(data + position, size - position);
        const int kind = header.ReadUINT2();
        // The flag bit in the kind selects a 4-byte length instead of a 2-byte one, as in
        // RawSamples (0x8001).
        long length = (kind & kLongLengthFlag) ? long(header.ReadUINT4()) : long(header.ReadUINT2());
        if (header.mOverrun)
            break;
        const long consumed = position + header.GetPosition();
        // A 4-byte length can turn negative where long has 32 bits, hence the first test.
        if (length < 0 || length > size - consumed)
        {
            qDebug("RetrieveLoggedRoamexData: Block count too large.");
            length = size - consumed;
        }
        unsigned char* payloadStart = data + consumed;
        CMemParser payload(payloadStart, length);
        switch (kind)
        {
        case Kind::Time:
        {
            if (length < kShortTimeLength)
                break;
            const double t = TimeOf(payload, length);
            // A start of 0.0 means that no run has begun; the first nonzero time becomes the
            // origin of the value times.
            if (start == 0.0)
            {
                start = t;
                double end = start;
                double tail = 0.0;
                // The tail is believed only if it lies between the start and kMaxRunSeconds after
                // it; otherwise the run's end equals its start.
                if (length != kShortTimeLength && TailTime(data, size, tail) && tail >= start &&
                    tail <= start + kMaxRunSeconds)
                    end = tail;
                handler.OnRunStart(start, end);
                current = 0.0;
            }
            else
            {
                current = t - start;
            }
            break;
        }
        case Kind::Sensor:
            // An unknown sensor turns values and raw samples off until the next sensor record.
            if (length >= 2)
                haveSensor = handler.OnSelectSensor(payload.ReadUINT2());
            break;
        case Kind::Period:
            if (length >= 4)
                period = payload.ReadFloat();
            break;
        case Kind::Values:
        {
            if (!haveSensor || length < 1)
                break;
            const bool floats = uint8_t(payload.ReadUINT1()) == kFloatFormat;
            // An entry is a 2-byte ID plus 4 or 8 bytes of value. A float payload of 19 bytes
            // holds (19 - 1) / 6 = 3 entries.
            const long count = (length - 1) / (floats ? 6 : 10);
            for (long i = 0; i < count; ++i)
            {
                const int id = payload.ReadUINT2();
                const double value = floats ? payload.ReadFloat() : payload.ReadDouble();
                handler.OnValue(id, Finite(current), Finite(value));
            }
            break;
        }
        case Kind::MacroFirst:
        case Kind::MacroFirst + 1:
        case Kind::MacroLast:
        {
            if (length < kMacroMinLength)
                break;
            const int id = payload.ReadUINT2();
            // A 14-byte payload gives (14 - 2) / 4 = 3 parameters; the cap keeps the count within
            // the array.
            const int count = int(qMin<long>((length - 2) / 4, kMaxMacroParameters));
            double values[kMaxMacroParameters];
            for (int i = 0; i < count; ++i)
                values[i] = payload.ReadFixed();
            handler.OnMacroParameters(id, values, count);
            break;
        }
        case Kind::RawSamples:
            // The handler gets a pointer into the caller's buffer, not a copy.
            if (haveSensor)
                handler.OnRawSamples(period, payloadStart, int(length));
            break;
        default:
            break;
        }
        // Moves on by the record's length, not by the bytes parsed, so unread payload cannot shift
        // the next header.
        position = consumed + length;
    }
}
