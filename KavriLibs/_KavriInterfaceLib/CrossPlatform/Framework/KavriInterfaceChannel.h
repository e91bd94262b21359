/*
 * Holds the state of one port: its identity, the sensor, output or probe on it, and the custom
 * timers attached to it. The interface places and clears sensors through SetSensor, which has side
 * effects, while the setters with Direct in their name change the fields quietly. A sensor with
 * several inputs is held by several channels at once, and the input index tells those apart. The
 * pointers are plain, so code that deletes a sensor must first clear each channel that points at
 * it.
 */
#pragma once
#include "IInterfaceChannel.h"
#include <QString>
#include <QVector>
#include <vector>

class IInterfaceHardware;
class KavriInterface;

// One port of a KavriInterface. It does not own the sensor or output it holds; the interface does.
class KavriInterfaceChannel : public Vorlan::IInterfaceChannel
{
public:
    static constexpr int kVelkaType = 13;

    explicit KavriInterfaceChannel(KavriInterface* iface = nullptr);
    ~KavriInterfaceChannel() override = default;

    Vorlan::IInterface* GetInterface() const override;
    Vorlan::ISensor* GetSensor() const override;
    // A sensor takes the channel's interface; clearing the sensor raises the manager's SensorCleared.
    void SetSensor(Vorlan::ISensor* sensor) override;
    KavriSensor* GetDigitalAdapter(int& port) const override;
    Vorlan::IOutput* GetOutput() const override;
    bool RemoveOutput() override;
    bool RestoreOutput() override;
    QString GetUniqueIDString() const override;
    QString GetProbeName() override { return mProbeName; }
    int GetChannelType() override { return mChannelType; }
    int GetDigitalProbeID() override { return mDigitalProbeID; }
    int GetChannelID() override { return mChannelID; }
    int GetSensorDisplayOrder() override { return mSensorDisplayOrder; }
    bool IsSensorOrProbeConnected() override;
    bool GetValidSensors(QVector<int>& ids, QStringList& names) override;
    KavriSensor* AddSensor(int sensorID) override;
    void SetDigitalProbeID(int probeID) override;
    bool IsSensorDetected() override { return mSensorDetected; }
    void SetSensorDetected(bool detected) override { mSensorDetected = detected; }
    bool CanWriteSensorIDToSensor() override;
    int ReadSensorIDFromSensor() override;
    bool WriteSensorIDToSensor(int sensorID) override;
    bool AddCustomTimerMeasurement(Vorlan::ICustomTimer* timer) override;
    QVector<Vorlan::ICustomTimer*>& GetCustomerTimers() override { return mCustomTimers; }
    bool RemoveCustomTimerMeasurement(Vorlan::ICustomTimer* timer) override;
    // Empties the list only; the timers are held as plain pointers and are not deleted.
    void ClearCustomTimers() override { mCustomTimers.clear(); }
    bool HasCustomTimers() const override { return !mCustomTimers.isEmpty(); }
    bool IsVelkanExpansionPortChannel() const override;
    bool IsVelkanExpansionPortAnalogChannel() const override;
    bool IsVelkanExpansionPortDigitalChannel() const override;
    void SwapCustomTimers(Vorlan::IInterfaceChannel* other) override;
    bool IsAnalogMinMaxVoltageChannel() const override;
    bool IsVisibleAnalogChannel() const override;
    bool IsUniqueIDStringATitle() override { return mIDTagIsTitle; }

    bool IsVexoAnalogOutput() const;

    KavriInterface* GetKavriInterface() const { return mInterface; }
    KavriSensor* GetKavriSensor() const { return mSensor; }
    KavriOutput* GetKavriOutput() const { return mOutput; }
    // Swaps the pointer without deleting the previous output, so the caller must keep hold of that
    // one and delete it, as KavriInterface::DeleteChannels does.
    void SetOutput(KavriOutput* output) { mOutput = output; }
    void SetChannelID(int id) { mChannelID = id; }
    void SetSensorDisplayOrder(int order) { mSensorDisplayOrder = order; }
    bool HasPlugDetect() const { return mPlugDetect; }
    void SetPlugDetect(bool plugDetect) { mPlugDetect = plugDetect; }
    void SetChannelType(int type) { mChannelType = type; }
    QString GetChannelIDTag() const { return mChannelIDTag; }
    void SetChannelIDTag(const QString& tag, bool isTitle);
    QString GetChannelName() const { return mChannelName; }
    void SetChannelName(const QString& name) { mChannelName = name; }
    // Document restore: no event.
    void SetProbeDirect(int probeID, const QString& name);
    int GetInputIndex() const { return mInputIndex; }
    bool HasIDTag() const { return mHasIDTag; }
    // Forgets the sensor without the cleared event.
    void ClearSensorDirect() { mSensor = nullptr; }
    void SetInputIndex(int index) { mInputIndex = index; }

private:
    // The manager of the channel's interface; null without one.
    IInterfaceHardware* Manager() const;

    // KavriInterface::AddSensor uses this as an index into the interface's channel list to find
    // neighbouring channels, so it has to agree with the channel's position there.
    int mChannelID = 0;
    int mSensorDisplayOrder = -1;
    // Together with mSensorDetected this decides whether a sensor added to a digital port starts
    // with invalid measurements: it does when the port can detect a plug and has detected none.
    bool mPlugDetect = false;
    bool mSensorDetected = false;
    bool mHasIDTag = true;
    bool mIDTagIsTitle = false;
    int mDigitalProbeID = 0;
    // Which input of the sensor this channel feeds. A sensor added across two channels gives them
    // 0 and 1; taking the sensor off puts it back to 0.
    int mInputIndex = 0;
    KavriSensor* mSensor = nullptr;
    KavriOutput* mOutput = nullptr;
    KavriInterface* mInterface;
    int mChannelType = 0;
    QString mChannelIDTag;
    QString mProbeName;
    QString mChannelName;
    QVector<Vorlan::ICustomTimer*> mCustomTimers;
};
