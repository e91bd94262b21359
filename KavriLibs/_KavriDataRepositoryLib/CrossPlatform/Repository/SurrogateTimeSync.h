#pragma once
#include "IDataTimeSyncAndControl.h"
#include "ZDataValue.h"

namespace ZData
{
class IRepository;
}

// The time source of a remote run, whose experiment clock lives in another program: it only passes on
// the times that program sends. Registers itself with the repository for its lifetime.
class SurrogateTimeSync : public ZData::IDataTimeSyncAndControl
{
public:
    static constexpr double TimeResolution = 0.001;

    explicit SurrogateTimeSync(ZData::IRepository& repository);
    ~SurrogateTimeSync() override;
    SurrogateTimeSync(const SurrogateTimeSync&) = delete;
    SurrogateTimeSync& operator=(const SurrogateTimeSync&) = delete;

    // Raises ReplayTimeSync with the time.
    void SetTimeSync(const ZDataValue& time);

    double GetReplayStep() override { return TimeResolution; }
    void GetReplayFrameRate(int& numerator, int& denominator) override
    {
        numerator = 0;
        denominator = 0;
    }
    double GetReplayTimeOffset(const ExperimentUID&) override { return 0.0; }
    double GetReplayDuration(const ExperimentUID&) override { return 0.0; }
    double GetReplayStartTime() override { return 0.0; }
    bool IsReplayReady() override { return false; }
    bool HasVideoData() override { return false; }
    void Play() override {}
    void Pause() override {}
    void GotoTime(double) override {}
    void GotoBeginning() override {}
    void GotoEnd() override {}
    void SetReplaySpeed(int) override {}
    void Mute(bool) override {}
    void SetVolumeLevel(double) override {}

private:
    ZData::IRepository& mRepository;
};
