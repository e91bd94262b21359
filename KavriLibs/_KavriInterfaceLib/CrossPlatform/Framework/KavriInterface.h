/*
 * Gives device classes a full set of virtual operations, so a derived class overrides just those
 * its hardware can carry out. Many operations have an inline body with a fixed neutral answer,
 * where `{}` becomes false, 0, a null pointer or an empty string or collection according to the
 * return type. Operations declared without a body cover identity, sensor placement, outputs and
 * the document. Sensors and outputs are reached through the channel list, which is the central
 * state here, beside the type, the family flags and the names. The manager pointer given at
 * construction leads to the program-wide events.
 */
#pragma once
#include "IInterface.h"
#include "KavriInterfaceChannels.h"
#include "KavriSensor.h"
#include "ZEventHandlerHost.h"
#include <QString>

// Only pointers to these two classes appear below, so forward declarations are enough and their
// headers stay out of every includer.
class IInterfaceHardware;
class IKavriFirmwareDevice;

// The shape every device family shares: catalogue-built channels, identity, the interface element of
// the document and a default for every operation a family may or may not support. The device classes
// derive from it; the hardware manager owns the objects.
class KavriInterface : public Vorlan::IInterface, public ZEventHandlerHost
{
public:
    // Logged-data state of a wireless device.
    struct LogStatus
    {
        // The initialisers make a fresh LogStatus mean not logging, no new data and zero samples,
        // so a caller can declare one and pass it to ReadLogStatus without filling it first.
        bool logging = false;
        bool newData = false;
        int sampleCount = 0;
        int size = 0;
    };

    // hardware is the manager the interface reports to; null for an interface outside any manager.
    explicit KavriInterface(IInterfaceHardware* hardware);
    ~KavriInterface() override;
    // Channels keep a raw pointer back to the interface they were built with. A copied channel
    // list would still lead to the source object, so copying and assignment are ruled out.
    KavriInterface(const KavriInterface&) = delete;
    KavriInterface& operator=(const KavriInterface&) = delete;

    // Can be null, so callers test it before raising an event. KavriInterfaceChannel::Manager
    // passes the same null on.
    IInterfaceHardware* Manager() const { return mHardware; }

    QString GetName() override;
    QString GetQualifiedName() override;
    ZData::InterfaceType::Enum GetType() override;
    ZData::InterfaceSubType::Enum GetSubType() override;
    bool HasQualifiedName() const override;
    QString GetUniqueIDString() override;
    ExperimentUID GetEUID() override;
    Vorlan::SensorCollection GetSensors() const override;
    // Stays empty at this level even when channels carry outputs. ChannelOutputs is the method
    // that collects those, and a derived class has to override this one to expose them.
    QVector<Vorlan::IOutput*> Outputs() const override { return {}; }
    Vorlan::InterfaceChannelCollection Channels() const override;
    int GetConnectionType() override;
    bool ConnectToHardware(const QString& name) override;
    bool IsConnectedToHardware() override;
    bool IsConnectedToChannel(Vorlan::IInterfaceChannel* channel) override;
    QString GetConnectionDebugInfo() override { return {}; }
    // The braces yield a null pointer here, so callers must test the result before using a driver.
    // The Bluetooth and serial getters follow the same rule.
    UsbDriver* GetUsbDriver() override { return {}; }
    KavriBLEDriver* GetBLEDriver() override { return {}; }
    // KavriInterfaceChannel::AddSensor calls this overload with itself as the channel and
    // fromDocument false.
    KavriSensor* AddSensor(Vorlan::IInterfaceChannel* channel, int sensorID, bool fromDocument) override;
    KavriSensor* AddSensor(const Vorlan::InterfaceChannelCollection& channels, int sensorID, bool ignored,
                           bool fromDocument) override;
    bool RemoveSensor(Vorlan::IInterfaceChannel* channel, bool keepForUndo, bool toUnconnected,
                      Vorlan::IInterfaceChannel* probeChannel) override;
    bool IsHandheldLogger() override;
    bool IsQuartoOrVelkaFamily() override;
    QString GetFirmwareVersion() override;
    bool GetFirmwareInfo(KavriFirmwareInfoList& list) override;
    bool StartFirmwareUpgrade() override;
    bool IsLinkInterface() override;
    bool HasSensorDisplayOrder() override;
    // The value -1 means no reading and stays distinct from an empty battery at 0 percent. Neither
    // bool pointer is written, so a caller that passes variables must initialise them itself.
    int GetBatteryPercent(bool*, bool*) override { return -1; }
    bool GetIsBatteryLow() const override { return {}; }
    QString GetSerialNumber() override { return {}; }
    // False tells the caller that no logging was started. A family that can log has to override
    // this together with HasLoggingSupport, which also answers false by default.
    bool StartDataLogging(const QVector<double>&, bool) override { return {}; }
    bool ExportLoggedData(bool) override { return {}; }
    bool DeleteLoggedData() override { return {}; }
    qint64 GetLoggingTimeStamp() override { return {}; }
    bool HasLoggingSupport() const override { return {}; }
    double GetLoggingDuration() override { return {}; }
    double GetLoggingDuration(const QVector<double>&) override { return {}; }
    bool KeepDisconnectedInterface() override { return {}; }
    bool UpdateStoredSensorProperties() override { return {}; }
    bool CO2ProbeCalZero() override { return {}; }
    void Sleep() override {}
    void Resume() override {}
    bool HasExpansionPort() override { return {}; }
    bool IsExpansionPortActive() const override { return {}; }
    void SetExpansionPortActive(bool) override {}
    bool HasExpansionPortOutputs() const override { return {}; }
    int GetExpansionPortFirstChannel() override { return {}; }
    int GetErrorCode() override { return {}; }
    bool IsExtendedInterfaceType() override;
    QString GetSerialPortName() override;
    Vorlan::ISpectrometerSettings* GetSpectrometerSettings() override { return {}; }
    // The values are dropped, not stored, so a family with hardware triggering must override this
    // to keep or send them.
    void SetTriggerSettings(double, double, ZData::TriggerMode::Enum, double) override {}
    void SetUniqueIDString(const QString& id) override;
    void SetType(ZData::InterfaceType::Enum type) override;
    void SetSubType(ZData::InterfaceSubType::Enum subType) override;
    void KeepAlive() override {}
    void PollForConnections() override {}
    void PollForData() override {}
    // True, unlike most defaults here: a family with nothing to prepare must not look like one
    // whose preparation failed. StartSampling follows the same reasoning.
    bool PreStartSampling() override { return true; }
    bool StartSampling(int) override { return true; }
    bool StopSampling() override;
    // A caller can't tell this 0.0 from a genuine zero reading, so a family that can read single
    // values has to override it.
    double ReadOneValue(KavriMeasurement*) override { return 0.0; }
    // The value -1 has all bits set, so a test against any single validity bit succeeds unless a
    // family overrides this.
    int GetValidityBits(KavriSensor*) override { return -1; }
    // Accepts the requested period unchanged: 0.05 in gives 0.05 out. A family with rate limits
    // returns its adjusted period instead.
    double ValidateSamplePeriod(KavriSensor*, double period, bool) override { return period; }
    // Leaves the vector as it came and answers false. KavriInterfaceChannel::GetValidSensors then
    // appends nothing to its lists and passes the false on.
    bool GetPossibleSensors(int, NameValuePairVector&) override { return {}; }
    bool CanAutoAddSensor(int, int) override { return true; }
    // In C++, a derived class that overrides just one of the RemoveSensor overloads hides the
    // other for calls through its own type, unless it adds a using-declaration.
    bool RemoveSensor(Vorlan::IInterfaceChannel* channel, Vorlan::ISensor* replacement,
                      bool keepForUndo) override;
    // Hook without effect here. KavriInterfaceChannel::SetDigitalProbeID calls it after a probe
    // change, once the ID and name are stored and the event has been raised.
    void OnSensorAddedOrRemoved() override {}
    void OnInterfaceRestored() override {}
    // KavriInterfaceChannel::IsSensorOrProbeConnected relies on this answer, so it has to account
    // for probes as well as sensors.
    bool IsSensorConnected(Vorlan::IInterfaceChannel* channel) override;
    Vorlan::SensorCollection GetSensorsWithAssociatedSampleRates(const Vorlan::ISensor*) const override
    {
        return {};
    }
    bool RestoreSensor(KavriSensor* sensor, const Vorlan::InterfaceChannelCollection& channels) override;
    // On false the double reference is left unwritten, so the caller must check the result before
    // reading the value.
    bool GetOutputStatusValue(KavriOutput*, Vorlan::OutputStatus::Enum, double&) const override { return {}; }
    // This and the following output setters receive the output object and no separate value, so an
    // override has to read the new setting from that object. False means that nothing was applied.
    bool SetOutputEnabled(KavriOutput*) override { return {}; }
    bool SetOutputAutoEnable(KavriOutput*) override { return {}; }
    bool SetOutputWaveform(KavriOutput*) override { return {}; }
    bool SetOutputFrequency(KavriOutput*) override { return {}; }
    bool SetOutputPhase(KavriOutput*) override { return {}; }
    bool SetOutputScale(KavriOutput*) override { return {}; }
    bool SetOutputVoltage(KavriOutput*) override { return {}; }
    bool SetOutputVoltageOffset(KavriOutput*) override { return {}; }
    bool SetOutputVoltageLimit(KavriOutput*) override { return {}; }
    bool SetOutputCurrentLimitType(KavriOutput*) override { return {}; }
    bool SetOutputSweepType(KavriOutput*) override { return {}; }
    bool SetOutputSweepInitialFrequency(KavriOutput*) override { return {}; }
    bool SetOutputSweepFinalFrequency(KavriOutput*) override { return {}; }
    bool SetOutputSweepStepFrequency(KavriOutput*) override { return {}; }
    bool SetOutputSweepDuration(KavriOutput*) override { return {}; }
    bool ResetExpansionPortOutputs() override { return {}; }
    bool CanAddOutputChannels() override { return {}; }
    bool Open(QDomElement& element) override;
    bool Save(QDomElement& element) override;
    bool SetUsbDriver(UsbDriver*) override { return {}; }
    ISerialPort* GetSerialDriver() override { return {}; }
    bool SetSerialDriver(ISerialPort*) override { return {}; }
    void ResetInterface() override;
    // The vector is not touched when this answers false, so values from an earlier call would
    // still be in it.
    bool ReadSensorFactoryCalData(int, int, QVector<double>&) override { return {}; }
    bool ReadSensorDatasheet(int, QDomElement&) override { return {}; }
    bool CanWriteSensorIDToSensor(int) override { return {}; }
    // Answers 0 here, while KavriInterfaceChannel::ReadSensorIDFromSensor answers -1 for a channel
    // without an interface. Code calling through the channel can therefore see either value when
    // no ID was read.
    int ReadSensorIDFromSensor(int) override { return {}; }
    bool WriteSensorIDToSensor(int, int) override { return {}; }
    bool TareSensor(int) override { return {}; }
    // The default leaves the buffer unwritten. An override gets an untyped pointer, so the caller
    // and the override must agree on the buffer's size and layout.
    bool ReadRawUserCalDataFromSensor(int, int, void*) override { return {}; }
    bool WriteRawUserCalDataToSensor(int, int, const void*) override { return {}; }
    bool RemoveUserCalForChannel(int) override { return {}; }
    bool ReadSpiDataFromSensor(int, int, void*) override { return {}; }
    bool WriteSpiDataToSensor(int, int, const void*) override { return {}; }
    bool ReadOneSpiSampleFromSensor(int, int, void*) override { return {}; }
    bool ReadConstantValueFromSensor(double&) override { return {}; }
    bool WriteConstantValueToSensor(double) override { return {}; }
    bool RemoveConstantValueFromSensor() override { return {}; }
    bool SetDigitalAdapterMode(KavriSensor*, int, int) override { return {}; }
    // Uses -1 instead of the braces because they would yield 0, which could be taken for a real
    // port index.
    int GetPortIndex(KavriSensor*) override { return -1; }
    bool RemoveSensorAndClearAllChannels(Vorlan::IInterfaceChannel* channel, bool keepForUndo) override;
    bool GetPreferredMeasurementColor(ZColor& color) override;
    void SetPreferredMeasurementColor(ZColor color) override;
    void OnSensorTurnedOn(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args) override;

    bool BuildFromDatasheet(ZData::InterfaceType::Enum type);
    void GetConnectedSensors(KavriSensorVector& out) const;
    KavriInterfaceChannel* GetSensorChannel(KavriSensor* sensor) const;
    KavriInterfaceChannel* GetOutputChannel(KavriOutput* output) const;
    // The outputs of all channels, in channel order.
    QVector<Vorlan::IOutput*> ChannelOutputs() const;
    // Hands out the live list, not a copy. Calling AppendChannel, DeleteChannels or
    // DeleteOutputChannel inside a loop over it can invalidate the loop's iterators.
    const KavriInterfaceChannels& GetChannels() const { return mChannels; }
    bool IsVantixInterface() const;
    bool IsMutuallyExclusive() const { return mMutuallyExclusive; }
    bool ConnectToBluetoothHardware(const QString& name);
    bool AppendOutputChannel(Vorlan::OutputDeviceType::Enum deviceType);
    // Both answer false, also when they acted.
    bool RemoveOutput(Vorlan::IInterfaceChannel* channel, bool keep);
    bool RestoreOutput(KavriOutput* output, Vorlan::IInterfaceChannel* channel);
    void EnableAutoOutputs(int first, int last, bool enable);
    void DeleteChannels();
    // Deletes a channel without a sensor, with its output, and takes it out of the list.
    bool DeleteOutputChannel(KavriInterfaceChannel* channel);

    // Sensor placement.
    void OnAutoDetectSensorAdded(int channelIndex, int sensorID, bool& queried, bool forceNew);
    void OnAutoDetectSensorRemoved(int channelIndex);
    bool UpdateFactoryCalData(int channelIndex);
    void AddSensorInfo(KavriInterfaceChannels& channels, KavriSensor* sensor, unsigned long count, int);
    void MoveExistingSensorFromChannel(KavriSensor* sensor, bool detach);
    // Appends a channel the device class built itself; the interface owns it.
    void AppendChannel(KavriInterfaceChannel* channel);

    // The logged-data state of the wireless device behind the interface; false without one.
    virtual bool ReadLogStatus(LogStatus& status);

    // This and ProductIDToIfaceID are static, so the mapping between type and product number can
    // be asked for before any interface object exists. A new device type needs an entry in both
    // directions.
    static int IfaceIDToProductID(ZData::InterfaceType::Enum type);
    static ZData::InterfaceType::Enum ProductIDToIfaceID(int productID);

    // This setter and the two after it store the flag and notify nobody, so set them before other
    // code asks for the family.
    void SetHandheldLogger(bool flag) { mHandheldLogger = flag; }
    void SetQuartoOrVelkaFamily(bool flag) { mQuartoOrVelkaFamily = flag; }
    void SetLinkInterface(bool flag) { mLinkInterface = flag; }
    // The attached USB device's product number; 0 while none is attached.
    int GetUsbProductNumber() const { return mUsbProductNumber; }
    void SetUsbProductNumber(int product) { mUsbProductNumber = product; }

private:
    IKavriFirmwareDevice* FindFirmwareDevice();
    bool Presence(KavriInterfaceChannel* channel) const;
    // False for an unconfigured adapter while the manager's unconfigured-adapter flag is set.
    bool IsSensorSaved(KavriSensor* sensor) const;
    // Places the sensor of a Channel element on that channel and on every channel naming it as duplicate.
    void OpenSensor(QDomElement& element, int index, QDomElement& sensorElement);
    int IndexOf(const Vorlan::IInterfaceChannel* channel) const;
    bool RemoveSensorFromChannels(Vorlan::IInterfaceChannel* channel, bool keepForUndo, bool toUnconnected,
                                  Vorlan::IInterfaceChannel* probeChannel, bool clearAllProbes);
    void PlaceFoundSensor(KavriSensor* sensor, int channelIndex, bool raiseAdded);
    // Every channel holding the sensor holds the replacement (or nothing) as its first input.
    void ReplaceSensorOnChannels(KavriSensor* sensor, KavriSensor* replacement);
    void TakeOffAsUnconnected(KavriSensor* sensor);
    // The event is passed as a pointer to a data member of IVorlan, so one helper can raise any
    // event with this signature. The caller picks it by name, and the sensor supplies the
    // arguments.
    void RaiseSensorEvent(ZEvent<Vorlan::IVorlan&, Vorlan::SensorEventArgs&> Vorlan::IVorlan::*event,
                          KavriSensor* sensor);

    QString mNameTag;
    // Stays None until a type is assigned. KavriInterfaceChannel compares this type with fixed
    // numbers to classify its channels, so a wrong type also changes which channels count as
    // visible or as expansion-port channels.
    ZData::InterfaceType::Enum mType = ZData::InterfaceType::None;
    ZData::InterfaceSubType::Enum mSubType = ZData::InterfaceSubType::None;
    KavriInterfaceChannels mChannels;
    ExperimentUID mEUID;
    bool mHandheldLogger = false;
    bool mQuartoOrVelkaFamily = false;
    bool mLinkInterface = false;
    int mUsbProductNumber = 0;
    bool mHasSensorDisplayOrder = false;
    QString mUniqueIDString;
    bool mMutuallyExclusive = false;
    ZColor mPreferredColor{0u};
    // Not owned: the manager outlives its interfaces, their channels and the sensors on them.
    IInterfaceHardware* mHardware;
};
