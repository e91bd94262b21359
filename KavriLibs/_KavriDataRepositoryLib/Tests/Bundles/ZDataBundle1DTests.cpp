#include "IDataBundleOwner.h"
#include "IDataInfo.h"
#include "RunningRepositoryFixture.h"
#include "ZAdapterOffset.h"
#include "ZDataBundle1D.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZSensorMeasurement.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using OneInputRunGroup = ZData::DataParameter::DataGroup;

namespace
{
class OneInputOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("meter"); }
    bool AllowsOffsetAdapter() override { return true; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

class OneInputBundleTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        position = Plug(QStringLiteral("Position"), PositionType);
        repo->StartCollectingRunData(OneInputRunGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        position->Deliver({{0.0, 10.0}, {0.1, 11.0}, {0.2, 12.0}, {0.3, 13.0}, {0.4, 14.0}});
        repo->StopCollectingRunData();
        bundle = std::make_unique<ZDataBundle1D>(repo, &owner);
    }
    void TearDown() override
    {
        bundle.reset();
        RunningRepositoryFixture::TearDown();
    }
    ZDataToken PositionToken() const
    {
        ZDataToken token;
        token.SetDataSourceID(position->GetEUID());
        return token;
    }

    FakeMeasurement* position = nullptr;
    OneInputOwner owner;
    std::unique_ptr<ZDataBundle1D> bundle;
};
} // namespace

TEST_F(OneInputBundleTest, ANewBundleHasOneUnconnectedInputAndAddsNoOther)
{
    ZData::IDataBundle1D& reader = *bundle;
    EXPECT_EQ(reader.GetNumberOfInputs(), 1u);
    EXPECT_EQ(reader.GetBundleType(), ZData::BundleType::OneD);
    EXPECT_FALSE(reader.IsInputConnectedToDataSource(0));
    EXPECT_EQ(reader.GetDataSize(), 0u);
    ZDataValue value;
    ZDataValue direct;
    EXPECT_EQ(unsigned(reader.GetCurrentDataValue(value)),
              bundle->GetSingleInput()->GetCurrentDataValue(direct));

    EXPECT_EQ(reader.AddDataInput(PositionToken()), 0xFFFFFFFFu);
    EXPECT_EQ(reader.RemoveDataInput(0), ZData::DataError::InputIndexInvalid);
    EXPECT_EQ(reader.GetNumberOfInputs(), 1u);

    // Nothing to align.
    reader.CompleteAlignment();
    EXPECT_EQ(reader.GetLastAlignedIndex(), 0xFFFFFFFFu);
    EXPECT_FALSE(bundle->IsAlignTimerActive());
}

TEST_F(OneInputBundleTest, ARangeIsCutToTheValuesThatExist)
{
    ZData::IDataBundle1D& reader = *bundle;
    ASSERT_EQ(reader.ConnectInputToData(0, PositionToken()), ZData::DataError::NoError);
    ASSERT_EQ(reader.GetDataSize(), 5u);

    QVector<ZDataValue> values;
    unsigned int count = 1;
    EXPECT_EQ(reader.GetDataPointRangeAtIndex(5, count, values), ZData::DataError::InvalidIndex);
    count = 10;
    ASSERT_EQ(reader.GetDataPointRangeAtIndex(3, count, values), ZData::DataError::NoError);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values.at(0).GetValue(), 13.0);
    EXPECT_EQ(values.at(1).GetValue(), 14.0);

    ZDataValue current;
    EXPECT_EQ(reader.GetCurrentDataValue(current), ZData::DataError::NoError);
    EXPECT_EQ(current.GetValue(), 14.0);
    reader.CompleteAlignment();
    EXPECT_EQ(reader.GetLastAlignedIndex(), 4u);
}

TEST_F(OneInputBundleTest, AnOffsetGoesOnlyToAnInputWithASourceAndIsReusedAfterwards)
{
    ZData::IDataBundle1D& reader = *bundle;
    reader.ConfigureAdapterOffset(0, 1.5);
    EXPECT_EQ(bundle->GetSingleInput()->FindDataAdapter(ZData::DataAdapterType::Offset, true), nullptr);

    reader.ConnectInputToData(0, PositionToken());
    reader.ConfigureAdapterOffset(1, 1.5);
    EXPECT_EQ(bundle->GetSingleInput()->FindDataAdapter(ZData::DataAdapterType::Offset, true), nullptr);
    reader.ConfigureAdapterOffset(0, 1.5);
    auto* offset = dynamic_cast<ZAdapterOffset*>(
        bundle->GetSingleInput()->FindDataAdapter(ZData::DataAdapterType::Offset, true));
    ASSERT_NE(offset, nullptr);
    reader.ConfigureAdapterOffset(0, -2.0);
    EXPECT_EQ(bundle->GetSingleInput()->FindDataAdapter(ZData::DataAdapterType::Offset, true), offset);
    EXPECT_EQ(offset->GetOffset(), -2.0);
}

TEST_F(OneInputBundleTest, LeavingTheTimeProxyHandsItBackAndForgetsIt)
{
    ZData::IDataBundle1D& reader = *bundle;
    reader.ConnectInputToData(0, repo->GetTimeDataToken());
    ASSERT_EQ(bundle->GetIndependentMeasurements().size(), 1);
    ZData::IDataSource* proxy = bundle->GetSingleInput()->GetDataSource();
    ASSERT_NE(proxy, nullptr);
    const int sources = SourceCount();

    reader.ConnectInputToData(0, PositionToken());
    EXPECT_EQ(bundle->GetSingleInput()->GetDataSource()->GetDataSourceID(), position->GetEUID());
    EXPECT_TRUE(bundle->GetIndependentMeasurements().isEmpty());
    EXPECT_EQ(bundle->GetTimeAlignmentInput(), nullptr);
    EXPECT_EQ(SourceCount(), sources - 1);

    // The repository deletes the proxy; the bundle must not reach it when it goes.
    repo->DoGarbageCollection();
    bundle.reset();
}
