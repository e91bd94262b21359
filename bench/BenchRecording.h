#pragma once
#include "BenchBundleOwner.h"
#include "VorlanTestDoubles.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZSensorMeasurement.h"

#include <vector>

// A run recorded as the program records one: the samples go through a sensor measurement of the hardware
// test doubles into the repository's run data set. The repository runs from construction to destruction,
// so whatever it made must go first.
class BenchRecording
{
public:
    // Samples `interval` seconds apart.
    explicit BenchRecording(double interval)
    {
        mHardware.sensor = &mSensor;
        mHardware.interval = interval;
        ZData::StartRepository();
        ZDataRepository* repo = Repository();
        mMeasurement = new ZSensorMeasurement(repo, mHardware.euid);
        mMeasurement->ConnectToMeasurement(&mHardware);
        repo->_AddDataSource(mMeasurement);
        repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        mRunID = repo->GetRunParameterSetID();
    }
    ~BenchRecording() { ZData::StopRepository(); }

    void Deliver(std::vector<ZPointEx<double>> points) { mHardware.Deliver(std::move(points)); }

    // Ends the recording; false when no run was made. Then Column() names the run's column.
    bool Stop()
    {
        ZDataRepository* repo = Repository();
        repo->StopCollectingRunData();
        ZDataSet* set = mMeasurement->GetDataSet(mRunID);
        if (set == nullptr)
            return false;
        mColumn = repo->GetDataToken(mHardware.euid, set->GetDataSetID());
        return true;
    }
    const ZDataToken& Column() const { return mColumn; }
    // The repository the recording started.
    static ZDataRepository* Repository() { return dynamic_cast<ZDataRepository*>(ZData::Repository()); }

    BenchBundleOwner owner;

private:
    KavriTest::FakeSensor mSensor;
    KavriTest::FakeMeasurement mHardware;
    ZSensorMeasurement* mMeasurement = nullptr;
    ExperimentUID mRunID;
    ZDataToken mColumn;
};
