#pragma once
#include "KavriInterface.h"
#include <QVector>

// The computer's own sensors as an interface of five catalogue channels. Reading them needs a
// platform device per channel; this platform has none, so the channels take sensors but deliver
// no data.
class OnBoardSensorInterface : public KavriInterface
{
public:
    static constexpr int kType = 23;
    static constexpr int kChannelCount = 5;
    // The sensor each channel offers.
    static constexpr int kChannelSensorIDs[kChannelCount] = {2012, 2014, 2015, 2013, 2017};
    // The channel whose sensor can report itself disconnected.
    static constexpr int kPressureChannel = 2;
    static constexpr int kSensorLostError = 2;

    explicit OnBoardSensorInterface(IInterfaceHardware* hardware);

    bool IsConnectedToHardware() override { return true; }
    void PollForData() override;
    bool PreStartSampling() override;
    bool StartSampling(int) override { return true; }
    bool GetPossibleSensors(int channelIndex, NameValuePairVector& sensors) override;
    bool IsSensorConnected(Vorlan::IInterfaceChannel*) override { return true; }
    // No sound input on this platform, so no rates.
    void GetSupportedSoundSampleRates(QVector<int>& rates) const { rates = mSoundSampleRates; }

private:
    QVector<int> mSoundSampleRates;
};
