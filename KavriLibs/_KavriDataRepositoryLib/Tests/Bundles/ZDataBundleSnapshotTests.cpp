/*
 * Runs ZDataBundle::SaveSnapshotData against a started repository and reads back the pair of
 * snapshot measurements it leaves there. The fixture provides a position source in meters; Save
 * turns two plain number lists into input columns, makes the call and keeps the new set's ID in
 * setID. Related then follows the source's relations to the bins or counts measurement, and Column
 * reads the stored numbers of one set. A lookup therefore has to come after a save, and setID
 * names the latest successful one.
 */
#include "ColumnInputTestSupport.h"
#include "RunningRepositoryFixture.h"
#include "SnapshotTestSupport.h"
#include "StartedRepository.h"
#include "ZDataBundle.h"
#include "ZNumberFormatter.h"
#include "ZSnapshotMeasurement.h"
#include "ZUnitConverter.h"
#include "ZUnitManager.h"

#include <QDomDocument>
#include <gtest/gtest.h>

using namespace KavriTest;
using ZData::DataError;
using Snapshot = ZData::MeasurementSnapshotType;

namespace
{
// Derived columns over plain inputs, stored against a position column of a started repository.
class BundleSnapshotTest : public ColumnInputFixture
{
protected:
    void SetUp() override
    {
        // An ASSERT that fails in SetUp skips the test body but not TearDown, so TearDown has to
        // cope with a repository that never started.
        ColumnInputFixture::SetUp();
        ASSERT_TRUE(LoadSnapshotLengthUnits());
        hardware = std::make_unique<VorlanManagerTestDouble>();
        ZData::StartRepository();
        repo = KavriTest::StartedRepository();
        inputOwner.store = repo;
        source = repo->FindDataSource(
            repo->AddUserEnteredData(QStringLiteral("Position"), ZData::DataType::Numbers, false)
                .GetDataSourceID());
        ASSERT_NE(source, nullptr);
        // The long name "Position" and the short name "Pos" are what the snapshot measurements
        // build their own names from, such as "!Position Bins!" and "!Pos Bins!".
        source->SetShortName(QStringLiteral("Pos"));
        source->SetSymbolName(QStringLiteral("x"));
        source->_SetGenericTypeAndBaseUnit(PositionType, SnapshotMeters, true, false, false);
    }
    void TearDown() override
    {
        // The inputs let go of their data and are destroyed while the repository still runs. The
        // hardware double goes after the repository that was started with it in place.
        for (auto& input : inputs)
            input->ConnectToData(nullptr, ZData::NullSetID, false);
        inputs.clear();
        ZData::StopRepository();
        hardware.reset();
        ZUnitManager::Reset();
        ColumnInputFixture::TearDown();
    }

    // Stores positions as the x column and values as the y column, and hands back the error code
    // instead of asserting it, so refusals can be tested too. A %1 in the name takes the run
    // number: run 4 with the default name gives "Snap 4". The bundle is gone on return, so what
    // the tests look up afterwards lives in the repository.
    DataError::Enum Save(Snapshot::Enum type, const std::vector<double>& positions,
                         const std::vector<double>& values, double shift = 0.0, unsigned int run = 1,
                         const QString& name = QStringLiteral("Snap %1"),
                         const ZUnitConverter* positionConverter = nullptr)
    {
        ZDataInput* x = AddColumn(positions);
        ZDataInput* y = AddColumn(values);
        ZDataBundle bundle(repo, nullptr);
        return bundle.SaveSnapshotData(setID, type, run, name, *source, shift, *y, *x, nullptr,
                                       positionConverter);
    }

    // Finds the measurement by its place among the related IDs: after a histogram and then a
    // spectrum, which 0 is the histogram's and 1 the spectrum's. Gives null past the end of the
    // list, and also when the measurement is not a snapshot one.
    ZSnapshotMeasurement* Related(ZRelatedDataSourceType::Enum column, int which = 0) const
    {
        const QList<ExperimentUID> ids =
            source->GetRelatedDataSourceIDs(static_cast<ZDataRelationshipType::Enum>(0), column);
        if (which >= ids.size())
            return nullptr;
        return dynamic_cast<ZSnapshotMeasurement*>(repo->GetActualDataMeasurement(ids[which]));
    }

    static std::vector<double> Column(ZDataSet* set, bool independent)
    {
        return StoredColumn(set, independent);
    }

    std::unique_ptr<VorlanManagerTestDouble> hardware;
    ZDataRepository* repo = nullptr;
    ZDataSource* source = nullptr;
    ExperimentUID setID;
};

// For a spectrum the same two numbers lead to the frequencies and the amplitudes.
const auto SnapshotBinsColumn = static_cast<ZRelatedDataSourceType::Enum>(0);
const auto SnapshotCountsColumn = static_cast<ZRelatedDataSourceType::Enum>(1);
} // namespace

TEST_F(BundleSnapshotTest, HistogramSnapshotsShareOnePairOfMeasurements)
{
    const int before = repo->GetDataSourceList().size();
    // The shift is added to the positions: -0.5 and 0.5 with a shift of 0.5 are stored as 0.0 and
    // 1.0.
    ASSERT_EQ(Save(Snapshot::Histogram, {-0.5, 0.5}, {1, 2}, 0.5, 3, QStringLiteral("Histogram %1")),
              DataError::NoError);
    const ExperimentUID first = setID;
    EXPECT_NE(first, ZData::NullSetID);
    EXPECT_EQ(repo->GetDataSourceList().size(), before + 2);

    ZSnapshotMeasurement* bins = Related(SnapshotBinsColumn);
    ZSnapshotMeasurement* counts = Related(SnapshotCountsColumn);
    ASSERT_NE(bins, nullptr);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(bins->GetLongName(), QStringLiteral("!Position Bins!"));
    EXPECT_EQ(bins->GetShortName(), QStringLiteral("!Pos Bins!"));
    EXPECT_EQ(counts->GetLongName(), QStringLiteral("!Position Counts!"));
    EXPECT_EQ(bins->GetMeasurementSnapshotType(), Snapshot::Histogram);
    EXPECT_EQ(bins->GetBaseUnit(), SnapshotMeters);
    EXPECT_EQ(bins->GetGenericMeasurementType(), PositionType);
    EXPECT_EQ(int(counts->GetGenericMeasurementType()), 69);
    EXPECT_EQ(counts->GetNumberFormatter().GetFixedPrecision(), 0);
    // The counts name the bins as their natural independent variable, by data source ID.
    ExperimentUID natural;
    counts->GetNaturalIndependentVariableType(natural);
    EXPECT_EQ(natural, bins->GetDataSourceID());
    // The two columns name each other, so that they go together.
    const auto pair = static_cast<ZDataRelationshipType::Enum>(2);
    EXPECT_EQ(counts->GetRelatedDataSourceIDs(pair, SnapshotBinsColumn),
              QList<ExperimentUID>{bins->GetDataSourceID()});
    EXPECT_EQ(bins->GetRelatedDataSourceIDs(pair, SnapshotCountsColumn),
              QList<ExperimentUID>{counts->GetDataSourceID()});

    ZDataSet* binSet = bins->GetDataSet(first);
    ZDataSet* countSet = counts->GetDataSet(first);
    ASSERT_NE(binSet, nullptr);
    ASSERT_NE(countSet, nullptr);
    EXPECT_EQ(binSet->GetName(), QStringLiteral("Histogram 3"));
    EXPECT_EQ(countSet->GetName(), QStringLiteral("Histogram 3"));
    EXPECT_EQ(binSet->GetDataGroupNumber(), 3u);
    // The bin set holds the shifted positions both as its own values and as its independent
    // column.
    EXPECT_EQ(Column(binSet, false), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(Column(binSet, true), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(Column(countSet, false), (std::vector<double>{1.0, 2.0}));

    // A second histogram of the same source adds a set to the existing pair instead of new
    // measurements, so the source count stays at before + 2 and there is no second bins
    // measurement to find.
    ASSERT_EQ(Save(Snapshot::Histogram, {0.0}, {4}, 0.5, 4), DataError::NoError);
    EXPECT_NE(setID, first);
    EXPECT_EQ(repo->GetDataSourceList().size(), before + 2);
    EXPECT_EQ(Related(SnapshotBinsColumn, 1), nullptr);
    ASSERT_NE(bins->GetDataSet(setID), nullptr);
    ASSERT_NE(counts->GetDataSet(setID), nullptr);
    EXPECT_EQ(Column(counts->GetDataSet(setID), false), (std::vector<double>{4.0}));
    EXPECT_EQ(bins->GetDataSet(setID)->GetName(), QStringLiteral("Snap 4"));
}

TEST_F(BundleSnapshotTest, SpectrumSnapshotMakesItsOwnPair)
{
    ASSERT_EQ(Save(Snapshot::Histogram, {0.0}, {1}), DataError::NoError);
    ASSERT_EQ(Save(Snapshot::FFT, {1.0, 2.0}, {0.5, 0.25}), DataError::NoError);

    // The histogram pair was made first, so the spectrum pair is found at place 1. Pairs are kept
    // apart by snapshot type, and place 0 must still be the histogram at the end.
    ZSnapshotMeasurement* frequency = Related(SnapshotBinsColumn, 1);
    ZSnapshotMeasurement* amplitude = Related(SnapshotCountsColumn, 1);
    ASSERT_NE(frequency, nullptr);
    ASSERT_NE(amplitude, nullptr);
    EXPECT_EQ(frequency->GetLongName(), QStringLiteral("!Position Frequency!"));
    EXPECT_EQ(amplitude->GetLongName(), QStringLiteral("!FFT Position!"));
    EXPECT_EQ(frequency->GetMeasurementSnapshotType(), Snapshot::FFT);
    EXPECT_EQ(int(frequency->GetBaseUnit()), 0x1F00);
    // The amplitudes keep the unit of the position source, while the frequencies do not.
    EXPECT_EQ(amplitude->GetBaseUnit(), SnapshotMeters);
    EXPECT_EQ(Column(amplitude->GetDataSet(setID), false), (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(Related(SnapshotBinsColumn, 0)->GetMeasurementSnapshotType(), Snapshot::Histogram);
}

TEST_F(BundleSnapshotTest, BinCentresAreStoredInTheBaseUnit)
{
    ZUnitConverter shownInCentimeters;
    shownInCentimeters.SetInUnit(SnapshotMeters);
    shownInCentimeters.SetOutUnit(SnapshotCentimeters);
    // Positions and shift are both in the converter's out unit here and go back to meters after
    // they are added: 10 + 5 = 15 cm is stored as 0.15. A shift added after the conversion would
    // give 5.1.
    ASSERT_EQ(Save(Snapshot::Histogram, {0.0, 10.0, 20.0}, {3, 0, 7}, 5.0, 1, QStringLiteral("Run"),
                   &shownInCentimeters),
              DataError::NoError);
    const std::vector<double> centres = Column(Related(SnapshotBinsColumn)->GetDataSet(setID), false);
    ASSERT_EQ(centres.size(), 3u);
    EXPECT_NEAR(centres[0], 0.05, 1e-12);
    EXPECT_NEAR(centres[1], 0.15, 1e-12);
    EXPECT_NEAR(centres[2], 0.25, 1e-12);
    EXPECT_EQ(Column(Related(SnapshotCountsColumn)->GetDataSet(setID), false),
              (std::vector<double>{3, 0, 7}));
    // A name without %1 is used as it stands.
    EXPECT_EQ(Related(SnapshotBinsColumn)->GetDataSet(setID)->GetName(), QStringLiteral("Run"));
}

TEST_F(BundleSnapshotTest, EmptyColumnsStillMakeThePairAndEmptySets)
{
    // Two empty columns are of equal length, so the request is valid and yields a set with no
    // rows.
    ASSERT_EQ(Save(Snapshot::Histogram, {}, {}), DataError::NoError);
    ASSERT_NE(Related(SnapshotBinsColumn), nullptr);
    ZDataSet* counts = Related(SnapshotCountsColumn)->GetDataSet(setID);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->GetDataSize(), 0u);
}

TEST_F(BundleSnapshotTest, RefusedSnapshotsCreateNothing)
{
    const int before = repo->GetDataSourceList().size();
    // A fresh ID makes a write to setID visible; a refused request must leave the caller's ID
    // alone.
    setID = ExperimentUID(QUuid::createUuid());
    const ExperimentUID untouched = setID;
    EXPECT_EQ(Save(Snapshot::None, {1.0}, {1.0}), DataError::InvalidValue);
    EXPECT_EQ(setID, untouched);
    // Unequal columns are a wrong request, not a success.
    EXPECT_EQ(Save(Snapshot::Histogram, {1.0}, {1.0, 2.0}), DataError::InvalidValue);
    EXPECT_EQ(Save(Snapshot::Histogram, {1.0, 2.0}, {1.0}), DataError::InvalidValue);
    EXPECT_EQ(repo->GetDataSourceList().size(), before);
    EXPECT_TRUE(
        source->GetRelatedDataSourceIDs(static_cast<ZDataRelationshipType::Enum>(0), false).isEmpty());
}
