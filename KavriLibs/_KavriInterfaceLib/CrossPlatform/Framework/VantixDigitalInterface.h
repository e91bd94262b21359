/*
 * Presents plugged-in digital adapters as one numbered run of input channels and decodes their
 * data. Each adapter position has a record with the adapter, its first channel, its number of
 * inputs and its timing state, and lookups by adapter or channel work from these records. Raw
 * bytes enter through ProcessData, which decodes them against the adapter's record; results leave
 * as timed events through DeliverEvent or as counts through DeliverCount. Because the decoders
 * keep running state in the record, the bytes of one adapter must be processed in the order they
 * arrive.
 */
#pragma once
#include "KavriInterface.h"
#include "DigitalEventRecord.h"
#include "IDigitalAdapterHost.h"
#include <cstdint>
#include <vector>

// The virtual interface whose channels are the inputs of every digital adapter plugged into a real
// interface. It keeps one record per adapter position; a removed adapter leaves its record and
// channels behind for the next adapter with the same number of inputs.
class VantixDigitalInterface : public KavriInterface, public IDigitalAdapterHost
{
public:
    static constexpr int kType = 1;
    static constexpr double kDefaultGateSpacing = 0.015;

    explicit VantixDigitalInterface(IInterfaceHardware* hardware);
    ~VantixDigitalInterface() override;

    // Succeeds whatever name is passed, as this virtual interface has no device of its own to
    // open.
    bool ConnectToHardware(const QString&) override { return true; }
    bool IsConnectedToHardware() override;
    bool IsConnectedToChannel(Vorlan::IInterfaceChannel* channel) override;
    bool KeepDisconnectedInterface() override;
    void PollForConnections() override;
    bool PreStartSampling() override;
    double ReadOneValue(KavriMeasurement* measurement) override;
    bool GetPossibleSensors(int channelIndex, NameValuePairVector& sensors) override;
    // Repeats the preparation for sampling, so that what it sets up matches the sensors now on the
    // channels; the result is dropped because this hook returns nothing.
    void OnSensorAddedOrRemoved() override { PreStartSampling(); }
    bool IsSensorConnected(Vorlan::IInterfaceChannel* channel) override;
    bool Open(QDomElement& element) override;
    bool Save(QDomElement& element) override;
    void ResetInterface() override;
    int GetPortIndex(KavriSensor* sensor) override;

    // Turns an adapter's raw bytes into digital events and counter deliveries; false when the
    // adapter is not listed or its channels are missing.
    bool ProcessData(KavriSensor* adapter, const unsigned char* bytes, int length, bool oneShot);
    void UpdateFactoryCalibrations();

    bool AddAdapter(KavriSensor* adapter, int portIndex);
    bool AddAdapterAtPosition(KavriSensor* adapter, int position);
    void RemoveAdapter(KavriSensor* adapter);
    int CountAdapters() const;
    int GetAdapterIndex(KavriSensor* adapter) const;
    KavriSensor* GetAdapterAtChannel(int channelIndex, int& port) const;
    Vorlan::ISensor* GetDigitalAdapterForSensor(Vorlan::IInterfaceChannel* channel) override;
    Vorlan::ISensor* GetDigitalAdapterForSensor(Vorlan::IInterfaceChannel* channel, int& port);
    KavriInterfaceChannels GetChannelsForDigitalAdapter(KavriSensor* adapter) const;
    Vorlan::IInterfaceChannel* GetInputChannel(KavriSensor* adapter, int input) const override;
    Vorlan::IInterfaceChannel* GetFreeChannel() const;
    bool CanRemoveAdapter(KavriSensor* adapter) const override;
    void ClearAllInputs();
    void RemoveTimersForDigitalAdapter(Vorlan::ISensor* adapter);
    void UpdateUniqueChannelIDStrings();
    bool ReadGlidegateCal(KavriSensor* adapter, double& spacing);

protected:
    // Where the events and the counts go: the manager's digital timers and the counter sensor.
    virtual void DeliverEvent(DigitalEventRecord& event);
    // Protected and virtual like DeliverEvent, so a derived class can redirect the output without
    // touching the decoding.
    virtual void DeliverCount(KavriSensor* counter, uint32_t count);

private:
    struct PortState
    {
        bool counter = false;
        // Unsigned, so a sum past 4294967295 wraps to 0 instead of being undefined.
        uint32_t pendingCount = 0;
        int samplesPerDelivery = 0;
        int samplesSinceDelivery = 0;
    };
    // A plain copyable value. The adapter pointer is raw, so copying or dropping a record never
    // deletes the adapter.
    struct AdapterRecord
    {
        KavriSensor* adapter = nullptr;
        double baseTime = 0.0;
        double lastCountTime = 0.0;
        int lastState = -1;
        int portIndex = 0;
        // The inputs occupy consecutive channels from here: with firstChannel 2 and inputs 2 they
        // are channels 2 and 3.
        int firstChannel = 0;
        int timingEntries = 0;
        int recordSize = 0;
        int inputs = 0;
        std::vector<PortState> ports;
    };

    static int InputsOf(int sensorID);
    bool ChannelsExist(const AdapterRecord& record) const;
    const AdapterRecord* FindRecord(KavriSensor* adapter) const;
    // The result points into mRecords, so it must not be kept across an append, which may move the
    // records.
    AdapterRecord* FindRecord(KavriSensor* adapter);
    static AdapterRecord MakeRecord(KavriSensor* adapter, int firstChannel, int inputs);
    void AppendInputChannel();
    // The returned reference is good only until the next append, for the same reason as a pointer
    // from FindRecord.
    AdapterRecord& AppendRecord(KavriSensor* adapter, int portIndex, int inputs);
    KavriInterfaceChannel* ChannelAt(const AdapterRecord& record, int input) const;
    KavriSensor* SensorAt(const AdapterRecord& record, int input) const;
    bool ChannelInUse(const AdapterRecord& record, int input, bool countProbe) const;
    void PrepareRecord(AdapterRecord& record);
    void SetPlugState(KavriInterfaceChannel* channel, bool connected);
    // The record is const here: raising an event leaves the timing state alone, and the caller has
    // to advance it.
    void RaiseEvent(const AdapterRecord& record, int input, double time, int value, bool blocked);
    void DeliverCountOf(const AdapterRecord& record, int input, uint32_t count);
    // Needs a changeable record, unlike DeliverCountOf, because the port's running counts live in
    // it.
    void CountSample(AdapterRecord& record, int input, uint32_t count);
    // The one decoder of the three that is told about one-shot mode.
    void ProcessTwoInput(AdapterRecord& record, const unsigned char* bytes, int length, bool oneShot);
    void ProcessPhotogate(AdapterRecord& record, const unsigned char* bytes, int length);
    void ProcessGlidegate(AdapterRecord& record, const unsigned char* bytes, int length);

    // The index is the adapter position, so erasing an entry would renumber the adapters behind
    // it.
    std::vector<AdapterRecord> mRecords;
};
