#pragma once
#include "IClockTimerMeasurement.h"
#include "ZClockTimerBase.h"
#include "ZClockTimerFamily.h"

// A user clock timer. With run tracking it gets one set per run; otherwise sets are made only through
// CreateDataSet, optionally with a fixed end value that period changes preserve.
class ZClockTimerMeasurement : public ZClockTimerFamily<ZData::IClockTimerMeasurement>
{
    typedef ZClockTimerFamily<ZData::IClockTimerMeasurement> Family;

public:
    // An empty clock timer to be filled by Open.
    explicit ZClockTimerMeasurement(ZData::IDataStore* store);
    ZClockTimerMeasurement(ZData::IDataStore* store, const ExperimentUID& id, bool tracksRuns,
                           bool useFixedLengthDataSets);
    ~ZClockTimerMeasurement() override;

    bool GetTracksRuns() const { return mTracksRuns; }
    bool GetUseFixedLengthDataSets() const { return mUseFixedLengthDataSets; }
    unsigned int GetNextGroupNumber() const { return mNextGroupNumber; }

    // --- ZData::IClockTimerMeasurement ---
    bool SetSamplePeriod(double period) override;
    double GetSamplePeriod() const override { return ZClockTimerBase::GetSamplePeriod(); }
    void CreateDataSet(ExperimentUID& setID, const QString& name) override;
    void CreateDataSet(ExperimentUID& setID, const QString& name, double endValue) override;

    // --- Fixed answers ---
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::ClockTimer;
    }
    bool IsLiveDataSource() const override { return true; }
    bool DataSetsTrackRuns() const override { return mTracksRuns; }
    double GetResolution() const override;
    double GetRegularInterval() const override { return 0.0; }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override;
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override;
    double GetSampleRate(const ExperimentUID&) const override { return GetSamplePeriod(); }
    bool IsSampled() const override { return true; }

    // Answered from the run-tracking flag and the recording mode, not from the set's live flag.
    bool IsPreviewRecording() override;

    // --- Runs (only with run tracking) ---
    void StartCollectingData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                             unsigned int number, ZData::RecordingMode::Enum mode, double countdownTime,
                             bool useCountdown, double stopTime, bool live) override;
    void ResumeCollectingData(const ExperimentUID&, ZData::RecordingMode::Enum) override {}
    void StopCollectingData(double stopTime) override;
    void StartKeepingData(double keepFrom, double keepTo, ZData::RecordingMode::Enum mode,
                          double stopTime) override;

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    bool mTracksRuns = false;
    bool mUseFixedLengthDataSets = false;
    unsigned int mNextGroupNumber = 0;
};
