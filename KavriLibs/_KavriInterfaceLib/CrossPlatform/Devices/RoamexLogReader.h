#pragma once

// Walks the records of one log file of the data logger. The bytes come from the device: every length
// is cut to the file's end and every record is read inside its own length.
class RoamexLogReader
{
public:
    static constexpr long kMaxLogFileSize = 131072;
    static constexpr int kLongLengthFlag = 0x8000;
    static constexpr int kMaxMacroParameters = 16;
    // A time record at the file's end closes the run only within this many seconds of its start.
    static constexpr double kMaxRunSeconds = 1000000.0;

    struct Kind
    {
        enum Enum
        {
            Text = 1,
            Time = 2,
            Sensor = 3,
            Period = 4,
            Values = 5,
            MacroFirst = 6,
            MacroLast = 8,
            Word = 9,
            RawSamples = 0x8001,
        };
    };
    // Kind 5's format byte: 32-bit floats; any other value means 64-bit doubles.
    static constexpr int kFloatFormat = 1;

    // What the records mean; times are seconds since 2000-01-01 00:00 local time for the run, and
    // seconds since the run's start for the values.
    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void OnRunStart(double startSeconds, double endSeconds) = 0;
        // Whether a sensor of that ID is known; later values go to it.
        virtual bool OnSelectSensor(int sensorID) = 0;
        virtual void OnValue(int measurementID, double time, double value) = 0;
        virtual void OnMacroParameters(int measurementID, const double* values, int count) = 0;
        virtual void OnRawSamples(double period, unsigned char* data, int length) = 0;
    };

    static void Read(unsigned char* data, long size, Handler& handler);
};
