/*
 * Checks how a region given as a time range and a position range turns into marked rows. The
 * fixture records one run, joins position to its time column in a bundle and logs what the
 * selection scope reports. The test updates both selections together, pumps the event queue until
 * the worker's results arrive, and then reads the outcome from the y set, the update log and the
 * row attributes. The scope has to exist before the log can watch it.
 */
#include "EventPump.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "ZDataSet.h"
#include "SelectionUpdateLog.h"
#include "ThreadWithMessageQueue.h"
#include "ZDataBundle2D.h"
#include "ZSelectionManager.h"
#include "ZSelectionScope.h"
#include "ZSelectionSet.h"
#include "ZSensorMeasurement.h"

#include <QThread>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace KavriTest;
using SelBundleGroup = ZData::DataParameter::DataGroup;

namespace
{
class SelBundleOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("graph"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// A graph of position (0, 10, 20, ...) against time (0, 0.1, 0.2, ...: the sensor's own period) over 30 rows
// of one run.
class SelBundleFixture : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        mainQueue.AdoptThread(QThread::currentThread());
        position = Plug(QStringLiteral("Position"), PositionType);
        repo->StartCollectingRunData(SelBundleGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        std::vector<ZPointEx<double>> points;
        for (int i = 0; i < 30; ++i)
            points.push_back({0.05 * i, 10.0 * i});
        // The x values delivered, 0.05 * i, are not the times the graph shows; the rows expected
        // below follow from steps of 0.1.
        position->Deliver(points);
        repo->StopCollectingRunData();
        const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(position));
        bundle = std::make_unique<ZDataBundle2D>(repo, &owner);
        bundle->ConnectInputToData(
            1, repo->GetDataToken(position->GetEUID(),
                                  measurement->GetDataSet(SelBundleGroup::Run, 1)->GetDataSetID()));
        EXPECT_EQ(bundle->ConnectToNaturalIndependent(), 0u);
        bundle->CompleteAlignment();
        bundle->SetSelectionScope(scopeID);
        ZSelectionManager::Instance()->CreateSelectionScope(scopeID);
        updates.Watch(*ZSelectionManager::Instance()->GetSelectionScope(scopeID));
    }
    void TearDown() override
    {
        // The bundle was built on the repository, so it has to go before the base fixture takes
        // the repository down.
        bundle.reset();
        RunningRepositoryFixture::TearDown();
    }

    ThreadWithMessageQueue mainQueue;
    const ExperimentUID scopeID = ExperimentUID(QUuid::createUuid());
    // The bundle is given this object's address, so the owner is declared first and outlives it.
    SelBundleOwner owner;
    FakeMeasurement* position = nullptr;
    std::unique_ptr<ZDataBundle2D> bundle;
    SelectionUpdateLog updates;
};
} // namespace

TEST_F(SelBundleFixture, ARegionOnATimeGraphBecomesRunsInTheYSetOnly)
{
    ZDataBundle2D& b = *bundle;
    ZSelection x;
    x.type = ZSelection::ValueRange;
    x.active = true;
    x.dataToken = b.GetDataTokenForInput(0);
    // Times 0.2, 0.3, 0.4 and 0.5 lie in this range, which are rows 2 to 5.
    x.SetDataRange(ZDataValue(0.18), ZDataValue(0.52));
    ZSelection y = b.AddSelection(1, 2u, 4u);
    y.type = ZSelection::ValueRange;
    // The bounds come upper first. Positions 20 to 80, rows 2 to 8, lie between them, and this
    // range replaces the indexes 2 to 4 the selection was added with.
    y.SetDataRange(ZDataValue(85.0), ZDataValue(15.0));
    b.UpdateSelections(0, x, 1, y, true);
    // The bundle reports its own changes at once; the worker's come later, y first.
    const size_t before = updates.selections.size();
    ASSERT_TRUE(PumpUntil([&] { return updates.selections.size() >= before + 2; }, 10000));

    ZSelectionManager* manager = ZSelectionManager::Instance();
    ZSelectionSet* ySet = manager->GetSelectionSet(y.selectionID);
    ASSERT_NE(ySet, nullptr);
    ZSelectionList all;
    ySet->GetListOfAllSelections(all);
    std::vector<std::pair<unsigned int, unsigned int>> runs;
    for (const ZSelection& s : all)
        if (s.internal)
            runs.emplace_back(s.lowerIndex, s.upperIndex);
    // Rows 2 to 5 by time and 2 to 8 by position overlap in 2 to 5, which gives one internal run.
    // The run is not counted below, so the set still reports one selection.
    EXPECT_EQ(runs, (std::vector<std::pair<unsigned int, unsigned int>>{{2, 5}}));
    EXPECT_EQ(ySet->GetNumberOfSelectionsInSet(), 1);
    EXPECT_EQ(updates.selections[before].selectionID, y.selectionID);
    EXPECT_EQ(updates.results[before].count, 4u);
    // Of the four rows 2, 3, 4 and 5, the upper of the two middle ones is the midpoint.
    EXPECT_EQ(updates.results[before].midpointIndex, 4u);

    ZDataValue value;
    // Row 3 (0.3, 30) is inside both ranges. Row 6 (0.6, 60) fits the position range but lies past
    // the time range, so it stays unmarked.
    ASSERT_EQ(b.GetDataFromInput(1, 3, value), ZData::DataError::NoError);
    EXPECT_NE(value.GetAttributes() & ZDataValue::SelectedFlag, 0u);
    ASSERT_EQ(b.GetDataFromInput(1, 6, value), ZData::DataError::NoError);
    EXPECT_EQ(value.GetAttributes() & ZDataValue::SelectedFlag, 0u);
}
