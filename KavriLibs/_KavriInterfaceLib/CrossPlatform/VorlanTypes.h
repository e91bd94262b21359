#pragma once
#include <QMap>
#include <QVector>

// Names the hardware-side seam interfaces share. The classes behind the forward declarations belong to
// the hardware layer; the interfaces only pass them around by pointer or reference.
class KavriSensor;
class KavriMeasurement;
class KavriOutput;
class KavriFirmwareInfoList;
class UsbDriver;
class KavriBLEDriver;
class ISerialPort;
class NameValuePairVector;
struct DigitalEventRecord;

namespace Vorlan
{
class IVorlan;
class IInterface;
class IInterfaceChannel;
class ISensor;
class IMeasurement;
class IMeasurementInfo;
class IOutput;
class IFrameMode;
class ICustomTimer;
class IDigitalInterface;
class ISpectrometerSettings;
class IVideoSensor;
struct NamedConnection;

using SensorCollection = QVector<ISensor*>;
using InterfaceChannelCollection = QVector<IInterfaceChannel*>;
// The channels each sensor of an interface sat on, kept to restore the interface with its sensors.
using SensorChannelMap = QMap<ISensor*, InterfaceChannelCollection>;
using MeasurementCollection = QVector<IMeasurement*>;
using MeasurementInfoCollection = QVector<IMeasurementInfo*>;
using VideoSensorCollection = QVector<IVideoSensor*>;

struct ChannelType
{
    enum Enum : int
    {
        None = 0,
        VexoDigital = 1,
        VexoAnalog = 2,
        Vantix = 3,
        Output = 4
    };
};

// The catalogue's output device numbers; only the ones the hardware layer tests are named.
struct OutputDeviceType
{
    enum Enum : int
    {
        None = 0,
        ExpansionPort = 5,
        CartFan = 7
    };
};

struct OutputStatus
{
    enum Enum : int
    {
    };
};

// Where the search for wireless devices stands.
struct BluetoothDiscovery
{
    enum Enum : int
    {
        // Not asked for, or nothing can search.
        Stopped = 0,
        Searching = 1,
        // The system's Bluetooth service does not answer.
        ServiceMissing = 2,
        // No Bluetooth adapter is present and switched on.
        AdapterUnavailable = 3
    };
};

struct OutputEnabledType
{
    enum Enum : int
    {
        Off = 0,
        On = 1,
        Automatic = 2
    };
};

struct OutputParameter
{
    enum Enum : int
    {
        Waveform = 0,
        Frequency = 1,
        DCVoltage = 2,
        Amplitude = 3,
        Percent = 4,
        Offset = 5,
        VoltageLimit = 6,
        CurrentLimit = 7,
        SweepType = 8,
        SweepInitFreq = 9,
        SweepFinalFreq = 10,
        SweepDuration = 11,
        SweepStepFreq = 12,
        Phase = 13
    };
};

struct OutputWaveType
{
    enum Enum : int
    {
        None = 0,
        Sine = 1,
        Square = 2,
        Triangle = 3,
        RampUp = 4,
        RampDown = 5,
        PosSquare = 6,
        PosRampUp = 7,
        PosRampDown = 8,
        DC = 9,
        External = 10,
        ModSine = 11,
        ModTriangle = 12,
        ModRampUp = 13,
        ModRampDown = 14
    };
};

struct OutputCurrentLimitType
{
    enum Enum : int
    {
    };
};

struct OutputSweepType
{
    enum Enum : int
    {
    };
};

namespace DigitalTimer
{
// The event kinds a custom timer expects.
enum EventType : int
{
    AnyKind = -1,
    Blocked = 1,
    Unblocked = 2,
    ValueEvent = 3
};
} // namespace DigitalTimer

struct ODOCapCoeffErrorCode
{
    enum Enum : int
    {
        Success = 0,
        NoInterfaceOrTransferFailed = -1,
        NotOpticalOxygenSensor = -2,
        InvalidHexDigits = -3,
        WrongDataLength = -4,
        BadChecksum = -5,
        InvalidSerialNumberDate = -6
    };
};
} // namespace Vorlan
