#pragma once
#include "ExperimentControlTestSupport.h"
#include "IExperimentSettings.h"
#include "Namespace.h"
#include "ZDataSet.h"
#include "ZExperimentSettings.h"
#include "ZNamespaceFactory.h"
#include <gtest/gtest.h>
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// The walk a motion sensor sees on the record road and the experiment control that records it, shared
// by the road's tests on every carrier.
namespace RecordingRoad
{
constexpr double kRoadPeriod = 0.05;

// The walk the motion sensor echoes: 0.5 m to 2.5 m over 10 s, as whole microseconds of echo time.
inline int RoadEchoAt(int index)
{
    const double position = 0.5 + 2.0 * (index * kRoadPeriod) / 10.0;
    return int(std::lround(position * 1e6 / 343.0));
}

// The position the sensor reports for echo `index`: half the round trip, corrected for the motion
// until the next echo (the sensor's own correction at periods below 0.5 s).
inline double RoadPositionAt(int index, double speedOfSound)
{
    const double t0 = 2.0 * RoadEchoAt(index) / 1e6;
    const double t1 = 2.0 * RoadEchoAt(index + 1) / 1e6;
    return (1.0 - (t1 - t0) / (2.0 * kRoadPeriod + t1 - t0)) * 0.5 * t0 * speedOfSound;
}

inline QByteArray RoadInt32(int value)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// The column holds `count` values `expected(i)`, one period apart from 0.
inline void ExpectRoadColumn(ZDataSet& column, unsigned int count, const std::function<double(int)>& expected)
{
    ASSERT_EQ(column.GetDataSizeFullAccess(), count);
    for (unsigned int i = 0; i < count; ++i)
    {
        ZDataValue x;
        ZDataValue y;
        ASSERT_EQ(column.GetIndependentValueAtIndexFullAccess(i, x), 0u);
        ASSERT_EQ(column.GetDataAtIndexFullAccess(i, y), 0u);
        EXPECT_NEAR(x.GetValue(), kRoadPeriod * i, 1e-9) << i;
        EXPECT_NEAR(y.GetValue(), expected(int(i)), 1e-9) << i;
    }
}

// The column holds `count` positions of the walk from echo `first` on.
inline void ExpectRoadWalk(ZDataSet& column, unsigned int count, int first, double speedOfSound)
{
    ExpectRoadColumn(column, count, [&](int i) { return RoadPositionAt(i + first, speedOfSound); });
}

// Names runs "Run #n" as the shipped string table does.
class RoadNameFactory : public Namespaces::ZNamespaceFactory
{
public:
    RoadNameFactory() { mNameFormats.insert(Namespaces::Namespace::Run, QStringLiteral("Run #%1")); }
};

// The recording run control that also writes down where the kept data start and the run stops.
class RoadRunControl : public ExperimentControlTest::RecordingRunControl
{
public:
    void StartKeepingCollectedData(double from, double pre) override
    {
        calls << QStringLiteral("StartKeepingCollectedData(%1, %2)").arg(from).arg(pre);
        RecordingRunControl::StartKeepingCollectedData(from, pre);
    }
    void SetRunStopTime(double stopTime) override
    {
        calls << QStringLiteral("SetRunStopTime(%1)").arg(stopTime);
        RecordingRunControl::SetRunStopTime(stopTime);
    }
};

// Experiment control with its working settings open to the test; it notes how deep ForceIdle nests.
class RoadExperimentControl : public ExperimentControlTest::RecordingExperimentControl
{
public:
    static RoadExperimentControl* Install()
    {
        auto* control = new RoadExperimentControl();
        InstallInstance(std::unique_ptr<ExperimentControls::ZExperimentControl>(control));
        return control;
    }
    ZData::IRepositoryRunControl* RunControl() const override { return &roadRunControl; }
    void ForceIdle() override
    {
        ++depth;
        deepest = std::max(deepest, depth);
        ++forceIdles;
        RecordingExperimentControl::ForceIdle();
        --depth;
    }

    mutable RoadRunControl roadRunControl;
    int depth = 0;
    int deepest = 0;
    int forceIdles = 0;
    ExperimentControls::ZExperimentSettings* Working() const { return workingSettings.get(); }
    // Puts settings under its own ID, in place of any there.
    void PutSettings(std::unique_ptr<ExperimentControls::IExperimentSettings> set)
    {
        settings[set->GetID()] = std::move(set);
    }
};
} // namespace RecordingRoad
