#pragma once
#include "KavriInterface.h"
#include <vector>

// The virtual interface whose channels are the inputs of every digital adapter plugged into a real
// interface. It keeps one record per adapter position; a removed adapter leaves its record and
// channels behind for the next adapter with the same number of inputs.
class VantixDigitalInterface : public KavriInterface
{
public:
    static constexpr int kType = 1;
    static constexpr double kDefaultGateSpacing = 0.015;
    // The four-input photogate adapters, whose first two inputs are one gate pair.
    static constexpr int kFourPortGate = 266;
    static constexpr int kFourPortGateB = 2055;

    static bool IsFourPortGate(int sensorID)
    {
        return sensorID == kFourPortGate || sensorID == kFourPortGateB;
    }

    VantixDigitalInterface();
    ~VantixDigitalInterface() override;

    bool ConnectToHardware(const QString&) override { return true; }
    bool IsConnectedToHardware() override;
    void ResetInterface() override;

    bool AddAdapter(KavriSensor* adapter, int portIndex);
    bool AddAdapterAtPosition(KavriSensor* adapter, int position);
    void RemoveAdapter(KavriSensor* adapter);
    int CountAdapters() const;
    int GetAdapterIndex(KavriSensor* adapter) const;
    KavriSensor* GetAdapterAtChannel(int channelIndex, int& port) const;
    Vorlan::ISensor* GetDigitalAdapterForSensor(Vorlan::IInterfaceChannel* channel);
    Vorlan::ISensor* GetDigitalAdapterForSensor(Vorlan::IInterfaceChannel* channel, int& port);
    KavriInterfaceChannels GetChannelsForDigitalAdapter(KavriSensor* adapter) const;
    Vorlan::IInterfaceChannel* GetInputChannel(KavriSensor* adapter, int input) const;
    Vorlan::IInterfaceChannel* GetFreeChannel() const;
    bool CanRemoveAdapter(KavriSensor* adapter) const;
    void ClearAllInputs();
    void RemoveTimersForDigitalAdapter(Vorlan::ISensor* adapter);
    void UpdateUniqueChannelIDStrings();
    bool ReadGlidegateCal(KavriSensor* adapter, double& spacing);

private:
    struct AdapterRecord
    {
        KavriSensor* adapter = nullptr;
        int portIndex = 0;
        int firstChannel = 0;
        int inputs = 0;
    };

    static int InputsOf(int sensorID);
    bool ChannelsExist(const AdapterRecord& record) const;
    const AdapterRecord* FindRecord(KavriSensor* adapter) const;

    std::vector<AdapterRecord> mRecords;
};
