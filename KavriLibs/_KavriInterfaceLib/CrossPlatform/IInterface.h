/*
 * Defines what the rest of the program can ask of one device: identity, channels with their
 * sensors and outputs, connection, logging, sampling, output control, saving to XML and direct
 * sensor memory access. Callers reach sensors and outputs through the channels or the collection
 * getters, while the hardware layer supplies the drivers and does the polling. Most operations
 * report success as a bool and return data through reference parameters. The declaration order
 * fixes the virtual table, so an inserted or moved method shifts the slots of those after it, and
 * everything using the interface must be rebuilt together.
 */
#pragma once
#include "ExperimentUID.h"
#include "VorlanTypes.h"
#include "ZColor.h"
#include "ZDataEnums.h"
#include "ZInterfaceType.h"
#include <QString>
#include <QVector>

// XML elements appear here only as references, so this declaration spares the users of this header
// the Qt XML include.
class QDomElement;

namespace Vorlan
{
class SensorEventArgs;

// One piece of data-collection hardware with its ordered channels, in slot order. The operations that
// take hardware-layer classes (drivers, sensors and outputs of the hardware layer) are for that layer.
class IInterface
{
public:
    virtual QString GetName() = 0;
    virtual QString GetQualifiedName() = 0;
    virtual ZData::InterfaceType::Enum GetType() = 0;
    virtual ZData::InterfaceSubType::Enum GetSubType() = 0;
    // Ask this before using GetChannelQualifier, which returns the qualified name without
    // checking.
    virtual bool HasQualifiedName() const = 0;
    virtual QString GetUniqueIDString() = 0;
    virtual ExperimentUID GetEUID() = 0;
    virtual SensorCollection GetSensors() const = 0;
    // The vector is a copy, so adding to it does not add an output to the interface; its pointers
    // still refer to the real outputs.
    virtual QVector<IOutput*> Outputs() const = 0;
    virtual InterfaceChannelCollection Channels() const = 0;
    virtual int GetConnectionType() = 0;
    virtual bool ConnectToHardware(const QString& name) = 0;
    virtual bool IsConnectedToHardware() = 0;
    virtual bool IsConnectedToChannel(IInterfaceChannel* channel) = 0;
    virtual QString GetConnectionDebugInfo() = 0;
    virtual UsbDriver* GetUsbDriver() = 0;
    virtual KavriBLEDriver* GetBLEDriver() = 0;
    virtual KavriSensor* AddSensor(IInterfaceChannel* channel, int sensorID, bool fromDocument) = 0;
    // For a sensor that occupies several channels. The extra ignored flag sits before
    // fromDocument, so in a call the third argument means something different from the one in the
    // overload above.
    virtual KavriSensor* AddSensor(const InterfaceChannelCollection& channels, int sensorID, bool ignored,
                                   bool fromDocument) = 0;
    // The second channel pointer is a separate argument for a probe's channel; the overload
    // further down takes a replacement sensor instead.
    virtual bool RemoveSensor(IInterfaceChannel* channel, bool keepForUndo, bool toUnconnected,
                              IInterfaceChannel* probeChannel) = 0;
    virtual bool IsHandheldLogger() = 0;
    virtual bool IsQuartoOrVelkaFamily() = 0;
    virtual QString GetFirmwareVersion() = 0;
    virtual bool GetFirmwareInfo(KavriFirmwareInfoList& list) = 0;
    virtual bool StartFirmwareUpgrade() = 0;
    virtual bool IsLinkInterface() = 0;
    virtual bool HasSensorDisplayOrder() = 0;
    // The percentage is the return value, while the charging and low states come back through the
    // two pointers.
    virtual int GetBatteryPercent(bool* charging, bool* low) = 0;
    virtual bool GetIsBatteryLow() const = 0;
    virtual QString GetSerialNumber() = 0;
    virtual bool StartDataLogging(const QVector<double>& periods, bool flag) = 0;
    virtual bool ExportLoggedData(bool flag) = 0;
    virtual bool DeleteLoggedData() = 0;
    virtual qint64 GetLoggingTimeStamp() = 0;
    virtual bool HasLoggingSupport() const = 0;
    virtual double GetLoggingDuration() = 0;
    // Takes the periods as an argument, so a duration can be asked for a set of periods before
    // StartDataLogging is called with it.
    virtual double GetLoggingDuration(const QVector<double>& periods) = 0;
    virtual bool KeepDisconnectedInterface() = 0;
    virtual bool UpdateStoredSensorProperties() = 0;
    virtual bool CO2ProbeCalZero() = 0;
    virtual void Sleep() = 0;
    virtual void Resume() = 0;
    virtual bool HasExpansionPort() = 0;
    virtual bool IsExpansionPortActive() const = 0;
    virtual void SetExpansionPortActive(bool active) = 0;
    virtual bool HasExpansionPortOutputs() const = 0;
    virtual int GetExpansionPortFirstChannel() = 0;
    virtual int GetErrorCode() = 0;
    virtual bool IsExtendedInterfaceType() = 0;
    virtual QString GetSerialPortName() = 0;
    virtual ISpectrometerSettings* GetSpectrometerSettings() = 0;
    // The level and pre-trigger come before the mode here, whereas IFrameMode::SetMode takes the
    // mode first.
    virtual void SetTriggerSettings(double level, double preTrigger, ZData::TriggerMode::Enum mode,
                                    double extra) = 0;
    // The destructor stands among the methods and holds its own place in the virtual table, so
    // moving it to the end would shift everything declared after it.
    virtual ~IInterface() = default;
    virtual void SetUniqueIDString(const QString& id) = 0;
    virtual void SetType(ZData::InterfaceType::Enum type) = 0;
    virtual void SetSubType(ZData::InterfaceSubType::Enum subType) = 0;
    virtual void KeepAlive() = 0;
    virtual void PollForConnections() = 0;
    virtual void PollForData() = 0;
    // A step of its own ahead of StartSampling, so a caller can learn of a failure before it asks
    // for sampling.
    virtual bool PreStartSampling() = 0;
    virtual bool StartSampling(int mode) = 0;
    virtual bool StopSampling() = 0;
    virtual double ReadOneValue(KavriMeasurement* measurement) = 0;
    virtual int GetValidityBits(KavriSensor* sensor) = 0;
    // The period is passed by value, so an adjusted one reaches the caller only as the return
    // value.
    virtual double ValidateSamplePeriod(KavriSensor* sensor, double period, bool flag) = 0;
    virtual bool GetPossibleSensors(int channelID, NameValuePairVector& sensors) = 0;
    // Some calls take a channel index and others, like the one above, a channel ID. Both are plain
    // ints, so the compiler will not notice one given for the other.
    virtual bool CanAutoAddSensor(int channelIndex, int sensorID) = 0;
    // Three arguments tell it from the RemoveSensor above; the second is a sensor to take the old
    // one's place.
    virtual bool RemoveSensor(IInterfaceChannel* channel, ISensor* replacement, bool keepForUndo) = 0;
    virtual void OnSensorAddedOrRemoved() = 0;
    virtual void OnInterfaceRestored() = 0;
    virtual bool IsSensorConnected(IInterfaceChannel* channel) = 0;
    virtual SensorCollection GetSensorsWithAssociatedSampleRates(const ISensor* sensor) const = 0;
    virtual bool RestoreSensor(KavriSensor* sensor, const InterfaceChannelCollection& channels) = 0;
    // The value is returned by reference and is meaningful only when the result is true.
    virtual bool GetOutputStatusValue(KavriOutput* output, OutputStatus::Enum status,
                                      double& value) const = 0;
    // From here to SetOutputSweepDuration the calls name an output but carry no value, so the new
    // setting has to be in the output object before the call is made.
    virtual bool SetOutputEnabled(KavriOutput* output) = 0;
    virtual bool SetOutputAutoEnable(KavriOutput* output) = 0;
    virtual bool SetOutputWaveform(KavriOutput* output) = 0;
    virtual bool SetOutputFrequency(KavriOutput* output) = 0;
    virtual bool SetOutputPhase(KavriOutput* output) = 0;
    virtual bool SetOutputScale(KavriOutput* output) = 0;
    virtual bool SetOutputVoltage(KavriOutput* output) = 0;
    virtual bool SetOutputVoltageOffset(KavriOutput* output) = 0;
    virtual bool SetOutputVoltageLimit(KavriOutput* output) = 0;
    virtual bool SetOutputCurrentLimitType(KavriOutput* output) = 0;
    virtual bool SetOutputSweepType(KavriOutput* output) = 0;
    virtual bool SetOutputSweepInitialFrequency(KavriOutput* output) = 0;
    virtual bool SetOutputSweepFinalFrequency(KavriOutput* output) = 0;
    virtual bool SetOutputSweepStepFrequency(KavriOutput* output) = 0;
    virtual bool SetOutputSweepDuration(KavriOutput* output) = 0;
    virtual bool ResetExpansionPortOutputs() = 0;
    virtual bool CanAddOutputChannels() = 0;
    // Open and Save share one XML element type: what Save writes into an element is what Open has
    // to be able to read back.
    virtual bool Open(QDomElement& element) = 0;
    virtual bool Save(QDomElement& element) = 0;
    virtual bool SetUsbDriver(UsbDriver* driver) = 0;
    virtual ISerialPort* GetSerialDriver() = 0;
    virtual bool SetSerialDriver(ISerialPort* driver) = 0;
    virtual void ResetInterface() = 0;
    // Here the vector can be resized by the callee, unlike the raw buffers of the calls below.
    virtual bool ReadSensorFactoryCalData(int channelIndex, int count, QVector<double>& data) = 0;
    virtual bool ReadSensorDatasheet(int channelIndex, QDomElement& datasheet) = 0;
    virtual bool CanWriteSensorIDToSensor(int channelID) = 0;
    virtual int ReadSensorIDFromSensor(int channelID) = 0;
    virtual bool WriteSensorIDToSensor(int channelID, int sensorID) = 0;
    virtual bool TareSensor(int channelIndex) = 0;
    // The callee sees only an untyped pointer, so the buffer must have room for the whole stated
    // length; nothing in the signature can check it.
    virtual bool ReadRawUserCalDataFromSensor(int channelIndex, int length, void* data) = 0;
    virtual bool WriteRawUserCalDataToSensor(int channelIndex, int length, const void* data) = 0;
    virtual bool RemoveUserCalForChannel(int channelIndex) = 0;
    virtual bool ReadSpiDataFromSensor(int channelIndex, int length, void* data) = 0;
    virtual bool WriteSpiDataToSensor(int channelIndex, int length, const void* data) = 0;
    virtual bool ReadOneSpiSampleFromSensor(int channelIndex, int length, void* data) = 0;
    // This call and the next two name no channel, so which sensor they address is settled by the
    // interface itself.
    virtual bool ReadConstantValueFromSensor(double& value) = 0;
    virtual bool WriteConstantValueToSensor(double value) = 0;
    virtual bool RemoveConstantValueFromSensor() = 0;
    virtual bool SetDigitalAdapterMode(KavriSensor* sensor, int port, int mode) = 0;
    virtual int GetPortIndex(KavriSensor* sensor) = 0;
    virtual bool RemoveSensorAndClearAllChannels(IInterfaceChannel* channel, bool keepForUndo) = 0;
    // The color comes back through the parameter, with the bool telling whether there is one to
    // use.
    virtual bool GetPreferredMeasurementColor(ZColor& color) = 0;
    virtual void SetPreferredMeasurementColor(ZColor color) = 0;
    // Has the sender-and-arguments shape of an event handler, with the hardware manager as sender.
    virtual void OnSensorTurnedOn(IVorlan& sender, SensorEventArgs& args) = 0;

    // The text that qualifies the names of this interface's measurements while HasQualifiedName holds.
    QString GetChannelQualifier() { return GetQualifiedName(); }
};
} // namespace Vorlan
