/*
 * Holds the state and the contract of the manager that owns interfaces, sensors and outputs and
 * drives their polling. Devices arrive through the USB and serial callbacks or the wireless check,
 * become interfaces in the list, and then take part in connection and data polls. Objects taken
 * out are not always deleted: they may move to a removed list for undo, or wait in a list for
 * deletion, so the list that holds a pointer tells who owns it. Start has to run before Instance
 * gives a manager, and Stop deletes it together with its interfaces.
 */
#pragma once
#include "IBLEServices.h"
#include "IHardwareClock.h"
#include "IInterfaceHardware.h"
#include "ISerialPortEventHandler.h"
#include "KavriInterface.h"
#include "KavriTriggerState.h"
#include "NamedConnection.h"
#include "UsbDriverEventHandler.h"
#include "ZDerivativeSettings.h"
#include "ZEventHandlerHost.h"
#include "ZTimer.h"
#include <QDateTime>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

// Forward declarations are enough even for the types held by unique_ptr, because the constructor
// and destructor are defined in the source file, where those types are complete.
class BLEInterface;
class HardwareIdleThread;
class KavriDigitalInterface;
class USBToSerialDriver;
class VantixDigitalInterface;

// The one hardware manager of the process: polls for devices and data, turns arriving devices into
// interfaces, keeps the interface list and runs sampling. Everything outside the hardware layer reaches
// it as Vorlan::IVorlan; the interfaces and sensors below it as the interface it hands them.
class KavriHardware : public IInterfaceHardware,
                      public UsbDriverEventHandler,
                      public ISerialPortEventHandler,
                      public ZEventHandlerHost
{
public:
    // One second; it sets both the connection timer's interval and the idle thread's delay, so the
    // two modes poll at the same pace.
    static constexpr int kConnectionPollMs = 1000;
    // At 50 ms there are about 20 data polls a second, not counting the time a poll itself takes.
    static constexpr int kDataPollMs = 50;
    static constexpr int kOnBoardSensorDelayMs = 1000;
    // 15 seconds. The due time is only looked at in a connection poll, so the real gap can be
    // about a poll longer.
    static constexpr uint64_t kKeepAliveMs = 15000;
    // 4 minutes. It is also the connection timer's interval and the idle thread's longest wait in
    // the background, so one wake-up serves one keep-alive.
    static constexpr uint64_t kBackgroundKeepAliveMs = 240000;
    // 55 minutes. Sleep sends a keep-alive at minute 0, the polls at minutes 4, 8 and so on up to
    // 52 send 13 more, and the poll at minute 56 finds the deadline passed and ends the activity
    // instead.
    static constexpr uint64_t kBackgroundActivityMs = 3300000;
    static constexpr int kTimeSyncIntervalSeconds = 300;
    static constexpr int kMaxAdoptionsPerPoll = 2;
    static constexpr int kDataQueueSize = 16384;
    // Keeps the low 11 bits, so values run from 0 to 2047 and 2048 becomes 0 again.
    static constexpr int kFrameMask = 0x7FF;
    // Above the range of kFrameMask, so no masked frame number can be mistaken for it.
    static constexpr int kNoStartFrame = 0xFFFE;
    static constexpr int kWiredStartDelayMs = 70;
    static constexpr int kWirelessStartDelayMs = 170;
    static constexpr int kSamplingRefused = 5;
    // The instrumented cart, the one interface that takes a fan accessory output.
    static constexpr int kGlidecartType = 1029;

    // Null before the first Start and after Stop. The pointer is borrowed: callers must not delete
    // it or keep it past Stop.
    static KavriHardware* Instance();
    static void Start(bool useTimers);
    // A clock given here is in place before the polling thread of thread mode starts.
    static void Start(bool useTimers, std::unique_ptr<IHardwareClock> clock);
    // Does nothing without a manager, so it may be called twice.
    static void Stop();

    ~KavriHardware() override;
    // The manager deletes what its raw pointer lists hold; a copy would delete the same objects
    // again.
    KavriHardware(const KavriHardware&) = delete;
    KavriHardware& operator=(const KavriHardware&) = delete;

    bool ReservedQuery() override;
    int StartSampling(bool restart) override;
    int StopSampling(bool flushed, bool restart) override;
    bool IsSampling() const override;
    QDateTime GetSamplingStartTime() const override;
    bool ExportLoggedData(const Vorlan::SensorCollection& sensors, bool flag) override;
    bool CanPerformBLETimesync() override;
    bool QueryInterfaceSupported(ZData::InterfaceType::Enum type) override;
    Vorlan::IInterface* AddInterface(ZData::InterfaceType::Enum type,
                                     ZData::InterfaceSubType::Enum subType) override;
    Vorlan::IInterface* AddInterface(Vorlan::IInterface* iface, Vorlan::SensorChannelMap sensors) override;
    Vorlan::IInterface* AddInterfaceIfNotExists(ZData::InterfaceType::Enum type,
                                                ZData::InterfaceSubType::Enum subType,
                                                const QString& connectionName) override;
    void RemoveInterface(Vorlan::IInterface* iface, bool disconnect, bool keep) override;
    void RemoveInterface(Vorlan::IInterface* iface, Vorlan::SensorChannelMap sensors, bool keep) override;
    Vorlan::ISensor* AddSensor(int id) override;
    Vorlan::ISensor* AddSensor(QDomElement& element) override;
    bool DisconnectSensor(Vorlan::ISensor* sensor, bool keep, Vorlan::IInterfaceChannel* channel) override;
    bool RemoveSensor(Vorlan::ISensor* sensor, bool keep, Vorlan::IInterfaceChannel* channel) override;
    bool DeleteRemovedSensor(ExperimentUID uid) override;
    bool RestoreSensor(Vorlan::ISensor* sensor) override;
    bool RestoreSensor(Vorlan::ISensor* sensor, Vorlan::IInterface* iface,
                       Vorlan::InterfaceChannelCollection channels) override;
    QVector<Vorlan::IInterface*> GetInterfaces() const override;
    Vorlan::IDigitalInterface* GetDigitalInterface() override;
    Vorlan::SensorCollection GetSensors() const override;
    Vorlan::ISensor* GetSensor(ExperimentUID id) const override;
    Vorlan::ISensor* GetSensor(int sensorID) const override;
    Vorlan::IOutput* GetOutput(ExperimentUID id) const override;
    // This manager keeps no video sensors, so the three video queries answer with empty
    // collections.
    Vorlan::VideoSensorCollection GetAllVideoSensors() const override { return {}; }
    Vorlan::VideoSensorCollection GetConnectedVideoSensors() const override { return {}; }
    Vorlan::VideoSensorCollection GetVisibleVideoSensors() const override { return {}; }
    Vorlan::MeasurementCollection GetMeasurements() const override;
    Vorlan::IFrameMode* GetFrameMode() override;
    void SetDataDeliverySuspended(bool suspended) override;
    bool IsDataDeliverySuspended() const override { return mDataDeliverySuspended; }
    bool IsOpeningDocument() const override { return mOpeningDocument; }
    int GetDocumentVersion() const override { return mDocumentVersion; }
    // The unconfigured-adapter flag: set, unconfigured adapters are neither saved nor restored.
    bool IsFileConfigurationFlagSet() const override { return mFileConfigurationFlag; }
    void CheckForSerialDevices() override;
    void SetOpenFileConfiguration(bool openingFile, bool flag) override;
    void SetSaveFileConfiguration(bool flag) override;
    void ClearOpenSaveFileConfiguration() override;
    // True when the element was read to its end; false when a step failed.
    bool Open(QDomElement& hardware) override;
    // False in every case, as document code expects.
    bool Save(QDomElement& hardware) override;
    void ResetVorlan() override;
    bool CheckDuplicateSensorName(const QString& name) override;
    bool CheckForDuplicateSensors(const int& id) override;
    Vorlan::IInterfaceChannel* GetFreeInterfacePort(Vorlan::ChannelType::Enum type) override;
    Vorlan::IInterfaceChannel* GetFreeDigitalAdapterChannel() override;
    Vorlan::InterfaceChannelCollection FindSensorChannel(Vorlan::ISensor* sensor) override;
    Vorlan::InterfaceChannelCollection FindSensorChannel(int id) override;
    void SetConnectedViaUSBString(const QString& text) override;
    void SetDisconnectedString(const QString& text) override;
    void SetGlidegateFormatString(const QString& text) override;
    QString GetConnectedViaUSBString() override;
    QString GetDisconnectedString() override;
    QString GetGlidegateFormatString() override;
    void GetSerialPortStrings(Vorlan::IInterface* iface,
                              QVector<Vorlan::NamedConnection>& connections) override;
    bool StartBluetoothDiscovery() override;
    void StopBluetoothDiscovery() override;
    Vorlan::BluetoothDiscovery::Enum GetBluetoothDiscoveryState() override;
    void PairBluetoothDevice(const QString& name) override;
    void AttachToConnectedBluetoothDevices() override;
    void DetachFromConnectedBluetoothDevices() override;
    bool RequiresBluetoothDiscoveryWhenNotSampling() override;
    bool DoInterfaceTimeSync() override;
    bool RegisterCalibratableDevice(const QString& name) override;
    bool UnregisterCalibratableDevice(const QString& name) override;
    bool IsCalibratableDeviceRegistered(const QString& name) const override;
    void PollForConnections() override;
    bool RemoveSensorAndClearAllChannels(Vorlan::ISensor* sensor, bool keep) override;
    bool RemoveTimersFromDigitalAdapter(Vorlan::IInterfaceChannel* channel) override;
    Vorlan::ISensor* AddUnconnectedSensor(int id) override;
    bool ReservedQuery2() override;
    void ReservedAction() override;
    void Sleep() override;
    void Resume() override;
    IDerivativeSettings& GetDerivativeSettings() override;
    void SetDerivativeSettings(const IDerivativeSettings& other) override;

    // After the IVorlan slots.
    void OnSensorAddedOrRemoved() override;
    // Hands out the manager as a plain event handler, so code below can report devices without
    // knowing this class.
    UsbDriverEventHandler* UsbEventHandler() override { return this; }
    virtual void StaggerInterferingSensors();
    virtual QList<double> GetSamplingPeriods() const;
    virtual bool SetSamplePeriod(double period);
    bool OnDeviceAdded(UsbDriver* usb) override;
    bool OnDeviceRemoved(UsbDriver* usb) override;
    virtual bool OnDeviceReady(UsbDriver* usb);
    virtual bool OnTestConnectForLoggedData(KavriInterface* iface, bool connectFirst, bool& asked);
    virtual void ReservedHardwareHookA() {}
    virtual void ReservedHardwareHookB() {}
    virtual void OnBTDeviceDetected() {}
    // The serial counterpart of the UsbDriver overload: the two come from different base classes,
    // and the argument type selects between them.
    bool OnDeviceAdded(ISerialPort* port) override;
    bool OnDeviceRemoved(ISerialPort* port) override;

    void SetClock(std::unique_ptr<IHardwareClock> clock);
    // The reference dies when SetClock puts another clock in place, so ask for it at each use
    // instead of storing it. The same holds for BLEServices() and SetBLEServices.
    IHardwareClock& Clock() override { return *mClock; }
    void SetBLEServices(std::unique_ptr<IBLEServices> services);
    IBLEServices& BLEServices() override { return *mBLEServices; }

    void PollForData();
    void KeepAlive();
    void CheckBLEDevices();
    BLEInterface* WirelessInterfaceForAddress(const QString& address) const;
    bool IsInBackground();
    bool IsActiveInBackground();
    // Holds back connection polls as SetOpenFileConfiguration does, but leaves the configuration
    // flag as it is.
    void SetOpeningFile(bool opening) { mOpeningFile = opening; }
    void SetPollingAfterOpen(bool polling) { mPollingAfterOpen = polling; }
    bool IsPollingAfterOpen() const override { return mPollingAfterOpen; }
    KavriInterface* GetConnectingBluetoothInterface() const override { return mConnectingBluetoothInterface; }
    void SetConnectingBluetoothInterface(KavriInterface* iface) override
    {
        mConnectingBluetoothInterface = iface;
    }
    ZData::InterfaceType::Enum GetLastInterfaceType() const { return mLastInterfaceType; }
    KavriTriggerState& GetTriggerState() override { return mTriggerState; }
    // Null in thread mode and before initialisation, as is the data timer. The manager keeps
    // ownership.
    ZTimer* GetConnectionTimer() const { return mConnectionTimer.get(); }
    ZTimer* GetDataTimer() const { return mDataTimer.get(); }

    // Interface list.
    bool AddInterface(KavriInterface* iface);
    KavriInterface* AddUnconnectedInterface(ZData::InterfaceType::Enum type,
                                            ZData::InterfaceSubType::Enum subType, bool force);
    bool RemoveInterfaceFromRemovedInterfaceList(KavriInterface* iface);
    // RemoveInterface(iface, false, false) for an interface that takes itself out of the list: as nobody
    // else holds it then, the manager deletes it once the interface's own call has returned (after the
    // connection poll, or when the manager stops or resets).
    void RemoveInterfaceAndDeleteLater(KavriInterface* iface) override;
    bool IsInterfaceAwaitingDeletion(const KavriInterface* iface) const;
    KavriDigitalInterface* GetKavriDigitalInterface() override;
    VantixDigitalInterface* GetVantixDigitalInterface(bool addToList) override;
    IDigitalAdapterHost* GetDigitalAdapterHost(bool listed) override;
    void UpdateCustomTimerMeasurementValidity() override;
    bool IsVantixType(ZData::InterfaceType::Enum type) const override;
    void DeleteVantixDigitalInterface();
    void SetSensorConnected(KavriInterface* iface, bool connected);
    void AddUnconnectedSensor(KavriSensor* sensor) override;
    // The core removal: an unconnected sensor is deleted or kept for undo, a connected one is taken off
    // its interface, a removed one is deleted for good.
    bool RemoveSensor(Vorlan::ISensor* sensor, bool keep, bool toUnconnected,
                      Vorlan::IInterfaceChannel* channel) override;
    // Looks the pointer up by its address and does not read the sensor itself.
    bool IsRemovedSensor(KavriSensor* sensor) const { return mRemovedSensors.count(sensor) > 0; }
    bool GetAllInterfaces(QVector<KavriInterface*>& out) const override;
    void GetAllSensors(KavriSensorVector& out) const override;
    void GetConnectedSensors(KavriSensorVector& out) const;
    void GetAllMeasurements(KavriMeasurementVector& out) const;

    // Queries and outputs.
    ExperimentUID GetTempAVDeviceID() override;
    void SetTempAVDeviceID(ExperimentUID& id) override;
    bool AllSensorsTurnedOff() const override;
    Vorlan::SensorCollection GetConnectedSensors() const override;
    Vorlan::SensorCollection GetSensorsEnabledAndOn() const override;
    Vorlan::SensorCollection GetConnectedSensorsNoDigitalAdapters() const override;
    Vorlan::SensorCollection GetSensorsNoDigitalAdapters() const override;
    Vorlan::SensorCollection GetSensorsNoDigitalAdaptersNoFixedSampleRates() const override;
    Vorlan::SensorCollection GetUnconnectedSensors() const override;
    bool IsVantixSelected() const override;
    bool IsTimerConstantEditable(QVector<Vorlan::IInterfaceChannel*> channels, int sensorID,
                                 int measurementID, double& value) override;
    Vorlan::InterfaceChannelCollection GetChannelsForCustomTimer(Vorlan::ICustomTimer* timer) override;
    void DeleteKavriDigitalInterface() override;
    void SetDefaultUnitsName(const QString& name) override;
    void SetEmptyCalibrationNameFormat(const QString& format) override;
    void GetSoundSupportedSampleRates(QVector<int>& rates) override;
    KavriInterface* GetInterfaceOfType(ZData::InterfaceType::Enum type) const;
    Vorlan::IOutput* AddOutputToInterface(Vorlan::OutputDeviceType::Enum type,
                                          Vorlan::IInterface* iface) override;
    // Both answer false, also when they acted.
    bool RemoveOutput(Vorlan::IOutput* output, bool keep) override;
    bool RestoreOutput(Vorlan::IOutput* output) override;
    bool DeleteRemovedOutput(ExperimentUID uid) override;
    Vorlan::IInterfaceChannel* GetChannelForOutput(Vorlan::IOutput* output) override;
    void SetOutputVoltage(Vorlan::IInterface* iface, double volts) override;
    bool IsExpansionPortActive() override;
    bool GetHasExpansionPortOutputEnabled() const override;
    bool IsRemovedOutput(KavriOutput* output) const { return mRemovedOutputs.count(output) != 0; }
    void ResetRemovedOutputList();
    void ResetUsbDrivers();
    void ResetUnconnectedDigitalTimerChannels();
    // Sensor bookkeeping.
    static constexpr int kSensor33002 = 33002;
    static constexpr int kWirelessFamilyID = 22128;
    KavriSensor* CreateSensor(int id) override;
    KavriSensor* CreateSensor(QDomElement& element) override;
    bool RemoveUnconnectedSensor(KavriSensor* sensor);
    KavriSensor* RemoveUnconnectedSensor(int id) override;
    KavriSensor* FindDisconnectedSensor(int id) override;
    KavriSensor* FindDisconnectedSensorMatch(int id, int& interfaceIndex, int& channelIndex) override;
    void RemoveDisconnectedSensor(int interfaceIndex, int channelIndex) override;
    void FindAndRemoveDisconnectedInterfaces() override;
    bool MoveSensorToRemovedList(KavriSensor* sensor,
                                 const Vorlan::InterfaceChannelCollection& channels) override;
    bool RemoveSensorFromRemovedList(KavriSensor* sensor) override;
    bool RemoveDigitalAdapter(Vorlan::ISensor* sensor);
    void OnAdapterOpened(KavriSensor* sensor);
    void ForgetSensor(KavriSensor* sensor) override;
    KavriSensor* GetSensor33002() const { return mSensor33002; }
    // Refers to the live list, so copy it before calling anything that can change it.
    const QVector<KavriSensor*>& GetOpenedDigitalAdapters() const { return mOpenedDigitalAdapters; }

    // Device arrival.
    KavriInterface* CreateInterface(ZData::InterfaceType::Enum type, ZData::InterfaceSubType::Enum subType,
                                    bool force);
    int DetectKavriSerialDevice(ISerialPort* port);
    void GenerateUniqueInterfaceIDStrings() override;
    void GenerateUniqueInterfaceIDStringsForGlidecarts(const QVector<KavriInterface*>& carts);
    void HandleAddedGlidecartPreferredColor(KavriInterface* iface);
    void GetUnassignedUsbDrivers(QVector<UsbDriver*>& out) override;
    bool RedetectUnusedKavriUsbDevice(KavriInterface* iface);
    static ZData::InterfaceType::Enum IfaceTypeFromBluetoothName(const QString& name);
    // The interface type of a USB device; None for devices no interface is made for.
    static ZData::InterfaceType::Enum InterfaceTypeForDevice(int vendorID, int productID);
    QString UsbDriverToken(UsbDriver* driver) override;
    UsbDriver* UsbDriverFromToken(const QString& token) override;

private:
    // The thread waits on mBackgroundCondition with mBackgroundMutex and reads mIsInBackground
    // under that lock, none of which is offered publicly.
    friend class HardwareIdleThread;

    // Private, so that Start is the way a manager comes into being and sInstance can refer to it.
    explicit KavriHardware(bool useTimers);
    void Initialize();
    void InitializeInstance();
    void ExitInstance();
    void DoBackgroundActivityFinish();
    void OnConnectionTimerElapsed(ZTimer& timer, ZTimerElapsedEventArgs& args);
    void OnDataTimerElapsed(ZTimer& timer, ZTimerElapsedEventArgs& args);
    void OnAddOnBoardSensorInterfaceTimer(ZTimer& timer, ZTimerElapsedEventArgs& args);
    void KeepAliveLocked();
    void ConnectionPollSteps();
    void ProcessTimeSync();
    // False when the interface was not listed.
    bool RemoveInterfaceCore(KavriInterface* iface, bool disconnect, bool keep);
    // An interface taken out for good: the sensors kept in the lists let go of it, then it is deleted
    // (the adapter host only once it holds nothing).
    void ReleaseInterface(KavriInterface* iface);
    void RaiseForSensors(KavriInterface* iface, ZEvent<Vorlan::IVorlan&, Vorlan::SensorEventArgs&>& event);
    void RaiseInterfaceEvent(ZEvent<Vorlan::IVorlan&, Vorlan::InterfaceEventArgs&>& event,
                             KavriInterface* iface);
    void RaiseInterfaceRemoved(KavriInterface* iface, bool flag);
    void AttachNewInterface(KavriInterface* iface);
    void DeleteInterface(KavriInterface* iface);
    void ResetUnconnectedSensorList();
    void ResetRemovedInterfaceList();
    void ResetRemovedSensorList();
    void ResetBLEScanners();
    void OpenSteps(QDomElement& hardware);
    // Takes every sensor off the channels of the listed interfaces, each announced as removed once.
    KavriSensorVector DetachAllSensors();
    void DiscardDetached(const KavriSensorVector& sensors, const QVector<KavriInterface*>& interfaces);
    // Deletes an interface that no list holds any more.
    void DiscardInterface(KavriInterface* iface);
    // Nothing while the connection poll walks the interfaces.
    void DeleteInterfacesAwaitingDeletion();
    void SetLastInterfaceType(ZData::InterfaceType::Enum type);
    KavriInterface* ChooseInterfaceForDevice(ZData::InterfaceType::Enum type);
    void HandleBridgeArrival(UsbDriver* usb);
    QVector<UsbDriver*> LiveUsbDrivers() const;

    // A raw pointer that only Stop deletes: if the process ends without Stop, the destructor and
    // its orderly shutdown do not run.
    static KavriHardware* sInstance;
    static QString mConnectedViaUSBString;
    static QString mDisonnectedString;
    static QString mGlidegateFormatString;
    static ExperimentUID sTempAVDeviceID;

    // Makes a repeated Start return early. It is set once polling has been started and cleared at
    // the beginning of shutdown.
    bool mIsInitialized = false;
    // True while ExitInstance deletes the listed interfaces one after another, which sets that
    // apart from the removal of a single interface.
    bool mRemovingAllInterfaces = false;
    // Owning, although the pointers are raw: what is still listed at shutdown is deleted there.
    // Loops whose calls may add or remove interfaces walk a copy.
    QVector<KavriInterface*> mInterfaces;
    QVector<KavriInterface*> mRemovedInterfaces;
    QVector<KavriSensor*> mUnconnectedSensors;
    // Owning; each removed sensor with the channels it occupied.
    std::map<KavriSensor*, Vorlan::InterfaceChannelCollection> mRemovedSensors;
    std::map<KavriSensor*, int> mRemovedAdapterPositions;
    QVector<KavriSensor*> mOpenedDigitalAdapters;
    // Not owning: the sensor lives in a list or on a channel like any other.
    KavriSensor* mSensor33002 = nullptr;
    // Owning: interfaces out of every list whose deletion waits until no call of theirs can be running
    // (the connection poll's walk, or their own removal); none of them is in another list.
    QVector<KavriInterface*> mInterfacesToDelete;
    // Set by ConnectionPollSteps around its walk. An interface may take itself out during its own
    // poll, and deleting it at that moment would destroy an object whose method is still running.
    bool mWalkingInterfaces = false;
    // Owns the outputs kept for undo, with the channel each was on.
    std::map<KavriOutput*, Vorlan::IInterfaceChannel*> mRemovedOutputs;
    VantixDigitalInterface* mVantixDigitalInterface = nullptr;
    std::unique_ptr<KavriDigitalInterface> mKavriDigitalInterface;
    std::vector<std::unique_ptr<USBToSerialDriver>> mUsbSerialDrivers;
    QStringList mCalibratableDevices;
    ZDerivativeSettings mDerivativeSettings;
    // Atomic because the idle thread reads it on each pass while another thread may start or stop
    // sampling.
    std::atomic<bool> mIsSampling{false};
    bool mDataDeliverySuspended = false;
    // Used by the timer handlers alone, where it keeps connection and data polls from nesting in
    // one another.
    bool mPollInProgress = false;
    // Guards the connection poll itself, so it works in both modes and for direct calls too.
    bool mConnectionPollInProgress = false;
    // Receives the manager while that is still being built, before the members declared below
    // exist. Its constructor may store the pointer but must not use it.
    KavriTriggerState mTriggerState{this};
    KavriInterface* mConnectingBluetoothInterface = nullptr;
    // Fixed at construction. Startup, sleep, resume and shutdown branch on it, so it must not
    // change while the manager lives.
    bool mUseTimers;
    // Created together with mDataTimer, so a test of this pointer covers both; both stay null in
    // thread mode.
    std::unique_ptr<ZTimer> mConnectionTimer;
    std::unique_ptr<ZTimer> mDataTimer;
    std::unique_ptr<ZTimer> mOnBoardSensorTimer;
    // Null in timer mode. Shutdown must stop the thread and wait for it before this is reset, as a
    // QThread must not be destroyed while running.
    std::unique_ptr<HardwareIdleThread> mIdleThread;
    // Held for the whole of a data poll and for the device steps of a connection poll, so shutdown
    // cannot begin in the middle of either. It is not recursive: code called from a poll must not
    // lock it again.
    QMutex mHardwareMutex;
    QDateTime mSamplingStartTime;
    ZData::InterfaceType::Enum mLastInterfaceType = ZData::InterfaceType::None;
    bool mOpeningDocument = false;
    int mDocumentVersion = 0;
    // Digital-timer channel records without an interface.
    std::vector<std::unique_ptr<KavriInterfaceChannel>> mUnconnectedDigitalTimerChannels;
    bool mOpeningFile = false;
    bool mFileConfigurationFlag = false;
    bool mPollingAfterOpen = false;
    // Read with mBackgroundActivity: both false is the foreground, both true is sleep with
    // keep-alives, and this one alone is quiet sleep until Resume. Both are changed under
    // mBackgroundMutex.
    bool mIsInBackground = false;
    bool mBackgroundActivity = false;
    // A tick count in milliseconds, compared with the clock's TickCountMs; 0 when no background
    // activity is running.
    uint64_t mBackgroundDeadline = 0;
    // The tick from which the next keep-alive may go out. It starts at 0, so the first connection
    // poll sends one without delay.
    uint64_t mNextKeepAlive = 0;
    // True from the start of a synchronisation round until ProcessTimeSync finds no wireless
    // interface busy and raises BLETimeSync.
    bool mTimeSyncPending = false;
    // Guards the background flags and the two tick values above, and is the mutex
    // mBackgroundCondition waits with. Keep-alives are sent while it is held.
    QMutex mBackgroundMutex;
    // Signalled by Resume and by shutdown. The idle thread goes round its loop and looks at the
    // state again after each wait, so a wake-up without cause costs one extra poll and nothing
    // more.
    QWaitCondition mBackgroundCondition;
    // Never null: the constructor makes a system clock and SetClock ignores null, so Clock() can
    // dereference it unchecked.
    std::unique_ptr<IHardwareClock> mClock;
    std::unique_ptr<IBLEServices> mBLEServices;
    // The USB devices reported to this manager and not yet removed.
    QVector<UsbDriver*> mLiveUsbDrivers;
    // Pairs a token text with its driver, so that one list serves the lookups in both directions.
    // The drivers are not owned here.
    QVector<QPair<QString, UsbDriver*>> mUsbTokens;
    quint64 mNextUsbToken = 1;
};
