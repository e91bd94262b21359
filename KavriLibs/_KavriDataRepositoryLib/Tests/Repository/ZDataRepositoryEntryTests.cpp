#include "DataSetTestSupport.h"
#include "DataSourceTestSupport.h"
#include "IDataBundleOwner.h"
#include "StartedRepository.h"
#include "ZDataBundle1D.h"
#include "ZDataSet.h"
#include "ZFrameControl.h"
#include "ZIndexMeasurement.h"

#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
// A stand-in that notes what the library's objects ask of it.
class NotingStore : public NeutralRepository
{
public:
    const QString& GetCalibrationRunDefaultName() const override
    {
        calls << QStringLiteral("calibration name");
        return calibrationName;
    }
    IBundleDetail* GetIBundleDetailInterface(ZData::IDataBundle*) const override
    {
        calls << QStringLiteral("bundle detail");
        return nullptr;
    }
    ZData::RecordingMode::Enum GetRecordingMode() const override
    {
        calls << QStringLiteral("recording mode");
        return ZData::RecordingMode::Manual;
    }

    // The run number replaces %1, so a calibration set for run 2 is named "Calibration 2".
    QString calibrationName = QStringLiteral("Calibration %1");
    // Mutable because the overrides that append to it are const.
    mutable QStringList calls;
};

// Gives a bundle the owner its constructor asks for, with fixed answers.
class NoOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("test"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

using RepositoryEntryTest = DataSetFixture;
} // namespace

// Starting twice or stopping twice must have the same effect as doing it once.
TEST_F(RepositoryEntryTest, TheStartMakesAndRegistersOneRepositoryAndACallAfterTheStopGetsNull)
{
    ASSERT_EQ(ZData::Repository(), nullptr) << "nothing is made before the start";
    ZData::StartRepository();
    ZDataRepository* started = StartedRepository();
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(started->IsStarted());
    ZData::StartRepository();
    EXPECT_EQ(ZData::Repository(), static_cast<ZData::IRepository*>(started)) << "a second start keeps it";

    ZData::StopRepository();
    EXPECT_EQ(ZData::Repository(), nullptr);
    ZData::StopRepository();
    EXPECT_EQ(ZData::Repository(), nullptr) << "a second stop makes none either";
}

// Each of these once asked a process-wide accessor that made a repository of its own when none was
// started; now each asks the stand-in it was handed, and the stand-in stays the one registered.
TEST_F(RepositoryEntryTest, AStandInIsTheOnlyRepositoryThePathsThatMadeOneReach)
{
    NotingStore standIn;
    ZData::SetRepository(&standIn);

    TestMeasurement measurement(&standIn);
    ZDataSet calibration(ExperimentUID::createUuid(), 2u, ZData::DataParameter::DataGroup::CalibrationRun,
                         false, ZData::IndependentVariableType::Time, NewCache(), NewCache(), &measurement);
    EXPECT_EQ(calibration.GetName(), QStringLiteral("Calibration 2"));

    NoOwner owner;
    {
        ZDataBundle1D bundle(&standIn, &owner);
        EXPECT_TRUE(standIn.DataCollectionStarted.HasDelegates()) << "the bundle follows the stand-in's runs";
        EXPECT_EQ(bundle.GetRecordingState().mode, ZData::RecordingMode::Manual);
        ZFrameControl frames(&standIn);
        frames.AddLinkedBundle(bundle.GetDataBundle());
    }
    EXPECT_FALSE(standIn.DataCollectionStarted.HasDelegates());

    ZIndexMeasurement index(&standIn, ExperimentUID::createUuid());
    EXPECT_TRUE(index.IsCollectingPreviewData()) << "a manual run previews";

    // The log follows the steps above: the set's name, the bundle's recording state, the linking
    // of the bundle, and the index column's preview state.
    EXPECT_EQ(standIn.calls,
              QStringList({"calibration name", "recording mode", "bundle detail", "recording mode"}));
    EXPECT_EQ(ZData::Repository(), &standIn);
    EXPECT_EQ(StartedRepository(), nullptr) << "no repository was made";
    ZData::SetRepository(nullptr);
}
