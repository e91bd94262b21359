// The loggers' stored files as their devices send them: the records of a data logger's log file and
// the handheld logger's file-information record.
#include "FuzzTarget.h"
#include "RoamexLogReader.h"
#include "_FSFileInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Touches everything the reader hands on, so that a range outside the file shows under ASan.
class FuzzLogHandler : public RoamexLogReader::Handler
{
public:
    void OnRunStart(double startSeconds, double endSeconds) override { sum += startSeconds + endSeconds; }
    bool OnSelectSensor(int sensorID) override { return (sensorID & 1) != 0; }
    void OnValue(int measurementID, double time, double value) override
    {
        sum += measurementID + time + value;
    }
    void OnMacroParameters(int measurementID, const double* values, int count) override
    {
        for (int i = 0; i < count; ++i)
            sum += measurementID + values[i];
    }
    void OnRawSamples(double period, unsigned char* data, int length) override
    {
        sum += period;
        for (int i = 0; i < length; ++i)
            sum += data[i];
    }

    double sum = 0.0;
};
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    // An exact copy: a read past the file's last byte is a read past the block.
    std::vector<unsigned char> file(data, data + size);
    FuzzLogHandler handler;
    RoamexLogReader::Read(file.data(), long(file.size()), handler);

    _FSFileInfo info{};
    std::memcpy(info.bytes, data, size < sizeof info.bytes ? size : sizeof info.bytes);
    return int(info.Name().size() + (info.FileSize() & 1) + (handler.sum != handler.sum ? 1 : 0));
}
