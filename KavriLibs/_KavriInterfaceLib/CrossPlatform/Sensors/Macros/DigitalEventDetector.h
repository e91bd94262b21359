#pragma once
#include "DigitalEventRecord.h"
#include "VorlanTypes.h"
#include <QString>
#include <vector>

class KavriMeasurement;

// Matches a stream of digital events against a timer test: a short text of expected events and
// options. A completed sequence yields a result (a time difference, a time, a count or a gate state)
// with its event time.
class DigitalEventDetector
{
public:
    // Test kinds: the event kinds of DigitalEventRecord, plus any kind.
    static constexpr int kAnyKind = Vorlan::DigitalTimer::AnyKind;

    enum SignMode : int
    {
        NoSign = 0,
        NegateWhenLastBelowFirst = 1,
        NegateWhenFirstBelowLast = 2
    };
    enum ValueMode : int
    {
        DeltaValue = 0,
        EndTimeValue = 1,
        StartTimeValue = 2,
        ResultCountValue = 3,
        GateStateValue = 4,
        MidTimeValue = 5
    };
    enum TimeMode : int
    {
        EndTime = 0,
        StartTime = 1,
        MidTime = 2
    };

    DigitalEventDetector() = default;

    void SetOwner(KavriMeasurement* owner) { mOwner = owner; }
    KavriMeasurement* GetOwner() const { return mOwner; }

    // Clears the tests and every option; owner and value stay.
    void Init();
    // Parses a timer test. Letters it does not know are logged and skipped, so it is always true.
    bool SetTests(const QString& text);
    void AddTest(int kind, int channelNumber);
    void AddTest(int kind, Vorlan::IInterfaceChannel* channel);
    bool GetTest(int i, int& kind, Vorlan::IInterfaceChannel*& channel) const;
    int GetTestCount() const { return static_cast<int>(mTests.size()); }
    // Binds the tests' channel numbers to the owner's sensor inputs (number 0 is its first input).
    bool ResolveChannels(bool force);
    void UpdateInterfaceChannel(int channelNumber, Vorlan::IInterfaceChannel* channel);
    // True when the event completed a sequence whose result is to be reported.
    bool TestEvent(DigitalEventRecord& event);
    void Restart();
    double GetEventTime() const;

    double GetValue() const { return mValue; }
    double GetDelta() const { return mDelta; }
    double GetStartTime() const { return mStartTime; }
    double GetEndTime() const { return mEndTime; }
    int GetResultCount() const { return mResultCount; }
    bool IsChained() const { return mChained; }
    bool GetNFlag() const { return mNFlag; }
    bool IsAutoAssign() const { return mAutoAssign; }
    int GetSignMode() const { return mSignMode; }
    int GetMaximumResults() const { return mMaximumResults; }
    int GetRestartEvery() const { return mRestartEvery; }
    int GetValueMode() const { return mValueMode; }
    int GetTimeMode() const { return mTimeMode; }
    int GetParity() const { return mParity; }

private:
    struct Test
    {
        int kind = kAnyKind;
        int channelNumber = 0;
        Vorlan::IInterfaceChannel* channel = nullptr;
        bool bound = true;
    };

    static int ChannelID(const Test& test);
    bool IsChannelTaken(Vorlan::IInterfaceChannel* channel) const;
    void AssignNextAutoChannel(Vorlan::IInterfaceChannel* channel);
    double ResultValue(const DigitalEventRecord& event) const;

    KavriMeasurement* mOwner = nullptr;
    std::vector<Test> mTests;
    int mPosition = 0;
    double mStartTime = 0.0;
    double mEndTime = 0.0;
    double mDelta = 0.0;
    bool mChained = false;
    bool mNFlag = true;
    bool mAutoAssign = false;
    int mSignMode = NoSign;
    int mNextAutoChannel = 0;
    int mMaximumResults = 0;
    int mRestartEvery = 0;
    int mResultCount = 0;
    int mValueMode = DeltaValue;
    int mTimeMode = EndTime;
    int mParity = 0;
    double mValue = 0.0;
};
