#pragma once
#include "ControllerFixture.h"
#include "EventPump.h"
#include "IDataRead.h"
#include "ThreadWithMessageQueue.h"
#include "ZCalcManager.h"
#include "ZCalculationThread.h"

#include <QAction>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <vector>

namespace KJTest
{
constexpr double kCountDown = 3.0;
constexpr int kSamplesPerPoll = 20;

// A walker who keeps `offset` metres beyond the target curve (values one sample period apart from the
// run's start) at every instant; the sensor's clock runs through the count-down before the run starts.
inline RecordingRoad::Walk OffTarget(const std::vector<double>& target, double offset)
{
    return [target, offset](double seconds)
    {
        const double at = std::max(0.0, seconds - kCountDown) / RecordingRoad::kRoadPeriod;
        const size_t last = target.size() - 1;
        const size_t i = std::min(size_t(at), last);
        const size_t j = std::min(i + 1, last);
        return target[i] + (target[j] - target[i]) * (at - double(i)) + offset;
    };
}

// A walker who follows a velocity target `offset` m/s faster, from a place that keeps the whole walk
// in the sensor's range; the walker stands still through the count-down.
inline RecordingRoad::Walk FollowingSpeed(const std::vector<double>& target, double offset)
{
    std::vector<double> places{0.0};
    for (size_t i = 1; i < target.size(); ++i)
        places.push_back(places.back() +
                         ((target[i - 1] + target[i]) / 2.0 + offset) * RecordingRoad::kRoadPeriod);
    const double start = 0.6 - *std::min_element(places.begin(), places.end());
    for (double& place : places)
        place += start;
    return OffTarget(places, 0.0);
}

// The built-in activity with its score calculations running, the data logger's motion sensor and the
// controller; runs are fed to the hardware manager poll by poll.
class ScoredGameFixture : public ControllerFixture
{
protected:
    // An idle calculation worker looks again at once.
    ScoredGameFixture() { calculationPacing.idlePollMs = 1; }

    void OpenMoreOfTheActivity(QDomElement& root) override
    {
        // Calculation threads hand their results to this thread's queue.
        mainQueue.AdoptThread(QThread::currentThread());
        ZCalcManager::Start(repo);
        ZCalcManager::Instance()->Reset();
        QDomElement calculations = root.firstChildElement(QStringLiteral("DataRepository"))
                                       .firstChildElement(QStringLiteral("CalculationManager"));
        ZCalcManager::Instance()->Open(calculations);
    }
    void TearDown() override
    {
        controller.reset();
        ZCalcManager::Stop();
        ControllerFixture::TearDown();
    }

    std::vector<double> TargetValues(const ExperimentUID& id) const
    {
        std::vector<double> values;
        ZData::IDataMeasurement* target = repo->GetDataMeasurement(id);
        ZData::IDataRead* read =
            target != nullptr ? target->GetLatestData(ZData::DataParameter::DataGroup::UserEntered) : nullptr;
        for (unsigned int i = 0; read != nullptr && i < read->GetDataSize(); ++i)
        {
            ZDataValue value;
            read->GetDataAtIndex(i, value);
            values.push_back(value.GetValue());
        }
        return values;
    }

    // A walk `offset` off the current challenge: metres for position, metres per second for velocity.
    RecordingRoad::Walk FollowCurrentTarget(double offset) const
    {
        const std::vector<double> target = TargetValues(controller->GetCurrentProfile().UedId);
        return controller->GetCurrentSet().IsPositionActive() ? OffTarget(target, offset)
                                                              : FollowingSpeed(target, offset);
    }

    // Hands the sensor's next echoes to the hardware manager in one data poll.
    void Feed(int count)
    {
        const QByteArray stream = RecordingRoad::RoadWalkBlock(nextEcho, count, walk);
        nextEcho += count;
        iface->GetVantixDriver()->QueueMultichannelData(
            reinterpret_cast<const unsigned char*>(stream.constData()), stream.size());
        hardware->PollForData();
        QCoreApplication::processEvents();
    }

    // The value of the current challenge's score in the newest run, or NaN when it has none.
    double LatestScore() const
    {
        ZData::IDataMeasurement* score = repo->GetDataMeasurement(controller->GetCurrentScoreId());
        ZData::IDataRead* read =
            score != nullptr ? score->GetLatestData(ZData::DataParameter::DataGroup::Run) : nullptr;
        ZDataValue value;
        if (read == nullptr || read->GetDataSize() == 0 ||
            read->GetDataAtIndex(read->GetDataSize() - 1, value) != 0)
            return std::numeric_limits<double>::quiet_NaN();
        return value.GetValue();
    }

    ThreadWithMessageQueue mainQueue;
    RecordingRoad::Walk walk = RecordingRoad::RoadWalk;
    int nextEcho = 0;
};
} // namespace KJTest
