/*
 * Checks how the samples of a run are packed for another program and written into a second
 * repository. For the round trip, a run is recorded on a faked sensor, read back as encoded
 * transports and copied into plain structs; then the repository is stopped and a fresh one plays
 * the receiver. Recording comes first, because it sets the hardware pointer the other helpers use,
 * and the set ID must be taken before the restart, since the receiving set is made under it. A
 * result of 0 from the synchronising call means the transports were accepted.
 */
#include "IMeasurementDataTransport.h"
#include "IMultiMeasurementDataTransport.h"
#include "RunningRepositoryFixture.h"
#include "StartedRepository.h"
#include "ZDataConstants.h"
#include "ZDataSet.h"
#include "ZSensorMeasurement.h"
#include "ZMultiMeasurementDataTransport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KavriTest;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
// What one side hands the other: the texts and numbers of each measurement transport.
struct RepositorySentTransport
{
    ExperimentUID measurementID;
    ExperimentUID setID;
    // Index of the first sample carried: 0 for the first part of a 600-sample run, 512 for the
    // part that follows it.
    unsigned int first;
    unsigned int count;
    ZData::DataTransportType::Enum type;
    // A copy of the encoded characters, because the transport and the repository it came from are
    // gone when the receiver reads them.
    std::string text;
    // First time of a regular run when the transport starts at sample 0, such as 12.5. It is 0.0
    // for a later part and for an irregular run, whose times are in the text.
    double timeOffset;
};

class RepositoryTransportTest : public RunningRepositoryFixture
{
protected:
    // Records run 1 of `count` samples every 0.1 s from `start` on a sensor of its own.
    ZDataSet* RecordRun(unsigned int count, double start, bool regular = true)
    {
        hardware = Plug(QStringLiteral("Position"), PositionType);
        // Decides what travels later: a regular run goes out as dependent values only, an
        // irregular one with its times as well.
        hardware->regular = regular;
        repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Walk"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        std::vector<ZPointEx<double>> points;
        // Sample i holds the value i, so a value read back tells which sample it came from: index
        // 599 must give 599.0.
        for (unsigned int i = 0; i < count; ++i)
            points.push_back({start + 0.1 * i, double(i)});
        hardware->Deliver(points);
        repo->StopCollectingRunData();
        return SensorMeasurement()->GetDataSet(RunGroup::Run, 1);
    }

    // Looks the column up through the current repo each time, so after a restart it finds the
    // receiver's sensor measurement and not the sender's.
    ZSensorMeasurement* SensorMeasurement() const
    {
        return dynamic_cast<ZSensorMeasurement*>(Column(hardware));
    }

    static std::vector<RepositorySentTransport> Send(const ZData::IMultiMeasurementDataTransport& multi)
    {
        std::vector<RepositorySentTransport> sent;
        for (int i = 0; i < multi.NumContainedMeasurements(); ++i)
        {
            auto* t = static_cast<ZMeasurementDataTransport*>(multi.GetMeasurementDataTransport(i));
            sent.push_back({t->GetMeasurementID(), t->GetDataSetID(), t->GetStartingDataIndex(),
                            t->GetDataCount(), t->GetDataTransportType(), t->GetEncodedDataForTransport(),
                            t->GetTimeOffset()});
        }
        return sent;
    }

    // A second repository in a fresh staging folder; the same sensor arrives and the remote run's set
    // is made under the sender's set ID.
    ZDataSet* RestartAsReceiver(const ExperimentUID& setID)
    {
        // repo has to be fetched again after the restart, since the old pointer belongs to the
        // stopped repository. The sensor must be plugged in before SensorMeasurement() is called,
        // because that is what makes its column in the new store.
        ZData::StopRepository();
        MoveToFreshStagingFolder(QStringLiteral("receiver"));
        ZData::StartRepository();
        repo = KavriTest::StartedRepository();
        mHardware->PlugIn(hardware->sensor, true);
        SensorMeasurement()->StartCollectingRemoteData(setID, RunGroup::Run, 1,
                                                       ZData::RecordingMode::Continuous);
        return SensorMeasurement()->GetDataSet(setID);
    }

    // Rebuilds the transports from plain values and writes them into run 1. The count check shows
    // that adding does not judge the content: even a transport that will be refused is taken in,
    // and the refusal comes as a nonzero result of the synchronising call.
    int Receive(const std::vector<RepositorySentTransport>& sent)
    {
        std::unique_ptr<ZData::IMultiMeasurementDataTransport> multi = repo->ConstructDataTransportObject();
        for (const RepositorySentTransport& s : sent)
            multi->AddMeasurementDataTransportForWrite(s.measurementID, s.setID, s.first, s.count, s.type,
                                                       s.text.c_str(), s.timeOffset);
        EXPECT_EQ(multi->NumContainedMeasurements(), int(sent.size()));
        return repo->SynchronizeSensorMeasurementsViaDataTransport(1, multi.get());
    }

    FakeMeasurement* hardware = nullptr;
};

// Of 1000 samples, a limited read from 0 stops at 512, while an unlimited one takes all 1000 and
// one from 990 takes the last 10. Starting at 1000, just past the last sample, still gives one
// transport, but with count 0 and no new data reported.
TEST_F(RepositoryTransportTest, ReadTransportCarriesTheLimitFromItsStartingIndex)
{
    RecordRun(1000, 0.0);
    const struct
    {
        const char* name;
        bool unlimited;
        unsigned int first;
        unsigned int carried;
    } cases[] = {
        {"limited from 0", false, 0, 512},
        {"unlimited from 0", true, 0, 1000},
        {"from the end", false, 1000, 0},
        {"unlimited from 990", true, 990, 10},
    };
    for (const auto& c : cases)
    {
        QMap<ExperimentUID, unsigned int> starts;
        starts.insert(hardware->GetEUID(), c.first);
        std::unique_ptr<ZData::IMultiMeasurementDataTransport> multi =
            repo->GetDataTransportForSensorMeasurementsAtIndex(1, c.unlimited, starts);
        ASSERT_EQ(multi->NumContainedMeasurements(), 1) << c.name;
        ZData::IMeasurementDataTransport* t = multi->GetMeasurementDataTransport(0);
        EXPECT_EQ(t->GetStartingDataIndex(), c.first) << c.name;
        EXPECT_EQ(t->GetDataCount(), c.carried) << c.name;
        EXPECT_EQ(multi->NewDataFound(), c.carried != 0) << c.name;
        EXPECT_EQ(t->GetDataTransportType(), ZData::DataTransportType::DependentOnly) << c.name;
        // 12-byte records, four characters for every three bytes.
        EXPECT_EQ(std::strlen(t->GetEncodedDataForTransport()), (c.carried * 12 * 4 + 2) / 3) << c.name;
        EXPECT_EQ(t->GetDataMeasurement(), repo->GetDataMeasurement(hardware->GetEUID())) << c.name;
        EXPECT_EQ(multi->GetMeasurementDataTransport(-1), nullptr);
        EXPECT_EQ(multi->GetMeasurementDataTransport(1), nullptr);
    }
    EXPECT_EQ(repo->GetDataTransportForSensorMeasurements(2, false, 0)->NumContainedMeasurements(), 0)
        << "a run no sensor recorded";
}

// Sends 600 samples in two parts, 512 and then the remaining 88. Only the first part carries a
// time, and the parts must arrive in this order, because a start index beyond the end of the
// receiving set is refused.
TEST_F(RepositoryTransportTest, RunTravelsToASecondRepositoryWithItsFirstTime)
{
    const ZDataSet* sent = RecordRun(600, 12.5);
    ASSERT_NE(sent, nullptr);
    const ExperimentUID setID = sent->GetDataSetID();
    std::vector<RepositorySentTransport> first =
        Send(*repo->GetDataTransportForSensorMeasurements(1, false, 0));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].type, ZData::DataTransportType::DependentOnly);
    EXPECT_DOUBLE_EQ(first[0].timeOffset, 12.5);
    EXPECT_EQ(first[0].count, 512u);
    QMap<ExperimentUID, unsigned int> starts;
    starts.insert(hardware->GetEUID(), 512);
    std::vector<RepositorySentTransport> second =
        Send(*repo->GetDataTransportForSensorMeasurementsAtIndex(1, false, starts));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].count, 88u);
    EXPECT_EQ(second[0].timeOffset, 0.0);

    ZDataSet* received = RestartAsReceiver(setID);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(Receive(first), 0);
    EXPECT_EQ(Receive(second), 0);
    ASSERT_EQ(received->GetDataSizeFullAccess(), 600u);
    ZDataValue time;
    ZDataValue value;
    received->GetIndependentValueAtIndex(0, time);
    EXPECT_DOUBLE_EQ(time.GetValue(), 12.5);
    received->GetIndependentValueAtIndex(599, time);
    // No time of its own travelled with sample 599, so it has to be worked out from the first one:
    // 12.5 + 599 * 0.1 = 72.4. The tolerance is there because 0.1 has no exact binary form.
    EXPECT_NEAR(time.GetValue(), 12.5 + 59.9, 1e-9);
    received->GetDataAtIndex(599, value);
    EXPECT_DOUBLE_EQ(value.GetValue(), 599.0);
}

// The offset stays 0.0 although the run starts at 3.0, because the times are in the text. The last
// of the 20 samples is at 3.0 + 19 * 0.1 = 4.9.
TEST_F(RepositoryTransportTest, IrregularRunCarriesItsTimesAlong)
{
    RecordRun(20, 3.0, false);
    const ExperimentUID setID = SensorMeasurement()->GetDataSet(RunGroup::Run, 1)->GetDataSetID();
    std::vector<RepositorySentTransport> sent =
        Send(*repo->GetDataTransportForSensorMeasurements(1, true, 0));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, ZData::DataTransportType::IndependentAndDependent);
    EXPECT_EQ(sent[0].timeOffset, 0.0);

    ZDataSet* received = RestartAsReceiver(setID);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(Receive(sent), 0);
    ASSERT_EQ(received->GetDataSizeFullAccess(), 20u);
    ZDataValue time;
    received->GetIndependentValueAtIndex(19, time);
    EXPECT_NEAR(time.GetValue(), 4.9, 1e-9);
}

// Text and numbers come from another program: what does not fit is refused and nothing is written.
TEST_F(RepositoryTransportTest, ReceivedTransportThatDoesNotFitIsRefused)
{
    RecordRun(10, 0.0, false);
    const ExperimentUID setID = SensorMeasurement()->GetDataSet(RunGroup::Run, 1)->GetDataSetID();
    const RepositorySentTransport good = Send(*repo->GetDataTransportForSensorMeasurements(1, true, 0)).at(0);
    ZDataSet* received = RestartAsReceiver(setID);
    ASSERT_NE(received, nullptr);

    const struct
    {
        const char* name;
        unsigned int first;
        unsigned int count;
        // A plain number, so that a value such as 7, which is no known type, can be put in and
        // cast.
        unsigned int type;
        std::string text;
    } cases[] = {
        {"text too short", 0, 10, 2, good.text.substr(0, good.text.size() - 1)},
        {"text too long", 0, 10, 2, good.text + "AAAA"},
        {"count beyond the text", 0, 11, 2, good.text},
        {"unknown type", 0, 10, 7, good.text},
        {"dependent-only count of a two-part text", 0, 10, 1, good.text},
        {"gap behind the set", 5, 10, 2, good.text},
    };
    // Each case spoils one thing in a good transport. All share one receiving set, which works
    // only because a refusal leaves it empty; the last case starts at sample 5 of a set that has
    // none.
    for (const auto& c : cases)
    {
        RepositorySentTransport bad = good;
        bad.first = c.first;
        bad.count = c.count;
        bad.type = static_cast<ZData::DataTransportType::Enum>(c.type);
        bad.text = c.text;
        EXPECT_NE(Receive({bad}), 0) << c.name;
        EXPECT_EQ(received->GetDataSizeFullAccess(), 0u) << c.name;
    }
    // A first time with no values to go with it is no sample.
    RepositorySentTransport timeOnly = good;
    timeOnly.count = 0;
    timeOnly.type = ZData::DataTransportType::DependentOnly;
    timeOnly.text.clear();
    timeOnly.timeOffset = 4.0;
    // The result is not checked, as only the set matters here: an offset of 4.0 must not turn into
    // a sample. The good transport is then accepted in full, so the attempts before it left
    // nothing behind that blocks a later write.
    Receive({timeOnly});
    EXPECT_EQ(received->GetDataSizeFullAccess(), 0u);
    EXPECT_EQ(Receive({good}), 0);
    EXPECT_EQ(received->GetDataSizeFullAccess(), 10u);
}
// Manual sampling keeps its samples as previews until the user keeps one.
TEST_F(RepositoryTransportTest, PreviewValuesTravelWhenNothingNewDoes)
{
    hardware = Plug(QStringLiteral("Position"), PositionType);
    repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Walk"), ZData::RecordingMode::Manual, 0.0,
                                 false, ZData::MaxTimeValue);
    hardware->Deliver({{0.0, 1.0}, {0.1, 2.0}, {0.2, 3.0}});
    ZDataSet* set = SensorMeasurement()->GetDataSet(RunGroup::Run, 1);
    ASSERT_NE(set, nullptr);
    unsigned int size = 0;
    unsigned int kept = 0;
    set->GetPreviewDataInfo(size, kept);
    ASSERT_EQ(size - kept, 3u);

    // Index 5 is past the three samples delivered, so the request itself finds nothing new. The
    // transport then carries the previews instead, size - kept = 3 of them, and starts at kept and
    // not at the index asked for.
    std::unique_ptr<ZData::IMultiMeasurementDataTransport> multi =
        repo->GetDataTransportForSensorMeasurements(1, false, 5);
    ASSERT_EQ(multi->NumContainedMeasurements(), 1);
    ZData::IMeasurementDataTransport* t = multi->GetMeasurementDataTransport(0);
    EXPECT_EQ(t->GetDataCount(), 3u);
    EXPECT_EQ(t->GetStartingDataIndex(), kept);
    EXPECT_TRUE(multi->NewDataFound());
    repo->StopCollectingRunData();
}
} // namespace
