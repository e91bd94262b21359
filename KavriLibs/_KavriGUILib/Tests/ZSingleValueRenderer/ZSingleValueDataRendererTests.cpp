/*
 * Tests a marker that shows a single value from a repository and follows its source. The fixture's
 * repository holds the constants, AddConstant hands out their data sources, and MakeMarker puts a
 * marker for one of them on a new plot. The tests then change, delete, recover or remove the
 * source and look at the marker's label, colour, value and subscriptions, and at the ranges the
 * recording axis was asked to bring into view. The last test reaches the marker through a trace
 * that makes its own for a constant. Marker, plot and repository have to go down in that order.
 */
#include "EventPump.h"
#include "IDataBundle2D.h"
#include "ISingleValueDataSource.h"
#include "RunningRepositoryFixture.h"
#include "ZDataArea.h"
#include "ZSingleValueDataRenderer.h"
#include "ZTwoDimensionDataRender/TracePlot.h"

#include <QDomDocument>
#include <QRectF>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using TraceTest::TracePlot;

namespace
{
// A started repository with one constant, and a marker of it on the left axis of a plot.
class SingleValueDataRendererTest : public KavriTest::RunningRepositoryFixture
{
protected:
    void TearDown() override
    {
        // The marker was given the plot's data area and axis and a source held by the repository,
        // so it goes first and the repository last.
        marker.reset();
        plot.reset();
        RunningRepositoryFixture::TearDown();
    }

    // The source is reached through the ID in the new token. The caller gets a plain pointer and
    // does not delete it; removing the source for good ends its life.
    ZData::ISingleValueDataSource* AddConstant(const QString& name, const ZDataValue& value)
    {
        const ZDataToken token = repo->AddExperimentalConstant(name, value, true);
        return repo->GetSingleValueDataSource(token.GetDataSourceID());
    }

    // Meant for one call per test, since the plot is replaced before the marker is. The label is
    // passed empty, so the text the tests read comes from the source, and the black colour passed
    // here gives way to that of the source's symbol.
    ZSingleValueDataRenderer& MakeMarker(ZData::ISingleValueDataSource& source)
    {
        plot = std::make_unique<TracePlot>();
        marker = std::make_unique<ZSingleValueDataRenderer>(
            plot->plotArea.GetDataArea(), nullptr, plot->vertical, &plot->plotArea, QString(),
            ZDataValue(0.0), ZSingleValueRenderer::HardThreshold, QColor(Qt::black), 1.0, QFont(), source);
        return *marker;
    }

    std::unique_ptr<TracePlot> plot;
    std::unique_ptr<ZSingleValueDataRenderer> marker;
};
} // namespace

TEST_F(SingleValueDataRendererTest, TakesTheSourcesNameAndSymbolColourAndReadsItsValueThroughTheBundle)
{
    ZData::ISingleValueDataSource* g = AddConstant(QStringLiteral("g"), ZDataValue(9.8));
    ASSERT_NE(g, nullptr);
    ZDataSymbol symbol = g->GetDataSymbol();
    // ZColor takes alpha first: 255, 10, 120, 30 is compared below with QColor(10, 120, 30). The
    // change is made on a local symbol and handed to the source by SetDataSymbol.
    symbol.SetColor(ZColor(255, 10, 120, 30));
    g->SetDataSymbol(symbol);
    ZSingleValueDataRenderer& m = MakeMarker(*g);

    EXPECT_EQ(m.GetLabelText(), QStringLiteral("g"));
    EXPECT_TRUE(m.GetLabel().contains(QStringLiteral("g")));
    EXPECT_TRUE(m.GetColorTaken());
    EXPECT_EQ(m.GetBaseColor().rgb(), QColor(10, 120, 30).rgb());
    EXPECT_DOUBLE_EQ(m.GetDataValue().GetValue(), 9.8);
    EXPECT_EQ(m.GetBundleOwnerDescription(), QStringLiteral("ZSingleValueDataRenderer"));
    EXPECT_FALSE(m.AllowsOffsetAdapter());
    EXPECT_FALSE(m.AcceptsDataSourceReplacement(ExperimentUID(), ExperimentUID(), true));
    ASSERT_FALSE(plot->vertical->broughtIntoView.isEmpty());
    // A single value has no extent, so minimum and maximum of the request are the same number.
    EXPECT_EQ(plot->vertical->broughtIntoView.last(), qMakePair(9.8, 9.8))
        << "the axis keeps the value in view";

    g->SetLongName(QStringLiteral("gravity"));
    EXPECT_EQ(m.GetLabelText(), QStringLiteral("gravity")) << "a rename shows at once";

    symbol.SetColor(ZColor(255, 200, 0, 200));
    g->SetDataSymbol(symbol);
    EXPECT_EQ(m.GetBaseColor().rgb(), QColor(200, 0, 200).rgb());

    // The constant's bundle reports the new value as it is set.
    ASSERT_EQ(g->SetDataValue(ZDataValue(4.0)), ZData::DataError::NoError);
    // The condition is tried repeatedly while events are pumped, so a value that arrives through
    // the event loop counts as well.
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return m.GetDataValue().GetValue() == 4.0; }));
    EXPECT_EQ(plot->vertical->broughtIntoView.last(), qMakePair(4.0, 4.0));
}

TEST_F(SingleValueDataRendererTest, DeletingAndUndeletingTheSourceSubscribesOnceAgainNotTwice)
{
    ZData::ISingleValueDataSource* k = AddConstant(QStringLiteral("k"), ZDataValue(2.0));
    ASSERT_NE(k, nullptr);
    // Taken before the marker exists, so subscribers the source already has do not matter and the
    // marker accounts for exactly one more.
    const int before = k->NameChanged.GetDelegateCount();
    ZSingleValueDataRenderer& m = MakeMarker(*k);
    EXPECT_TRUE(m.IsSubscribedToSource());
    EXPECT_EQ(k->NameChanged.GetDelegateCount(), before + 1);

    // Two rounds are needed to tell a clean resubscription from one that piles up: a subscription
    // left behind by the first round would raise the count in the second.
    for (int round = 0; round < 2; ++round)
    {
        // The flag true keeps the source recoverable, so k stays usable while deleted and can be
        // renamed below.
        ASSERT_TRUE(repo->RemoveDataSource(k->GetDataSourceID(), true));
        EXPECT_FALSE(m.IsSubscribedToSource());
        EXPECT_EQ(k->NameChanged.GetDelegateCount(), before);
        k->SetLongName(QStringLiteral("while deleted %1").arg(round));
        EXPECT_EQ(m.GetLabelText(), QStringLiteral("k")) << "a deleted source is not followed";

        ASSERT_TRUE(repo->RecoverDataSource(k->GetDataSourceID()));
        EXPECT_TRUE(m.IsSubscribedToSource());
        EXPECT_EQ(k->NameChanged.GetDelegateCount(), before + 1) << "round " << round;
        // The marker has to hear of the undeletion while it is otherwise unsubscribed, and this
        // subscription must not multiply either.
        EXPECT_EQ(k->SourceUndeleted.GetDelegateCount(), 1) << "round " << round;
        // Puts the followed name back to k, which the next round expects the label to keep while
        // the source is deleted.
        k->SetLongName(QStringLiteral("k"));
    }
    k->SetLongName(QStringLiteral("kappa"));
    EXPECT_EQ(m.GetLabelText(), QStringLiteral("kappa"));
}

TEST_F(SingleValueDataRendererTest, ASourceRemovedForGoodLeavesAMarkerThatIsSafeToDestroy)
{
    ZData::ISingleValueDataSource* k = AddConstant(QStringLiteral("k"), ZDataValue(2.0));
    ASSERT_NE(k, nullptr);
    MakeMarker(*k);
    ASSERT_TRUE(repo->RemoveDataSource(k->GetDataSourceID(), false));
    // The source is destroyed without telling its subscribers; the marker must not touch it any more.
    marker.reset();
    // Reaching this point is the result: the marker's destructor ran after its source was gone.
    SUCCEED();
}

TEST_F(SingleValueDataRendererTest, TokenQueriesNameTheSourceShown)
{
    ZData::ISingleValueDataSource* g = AddConstant(QStringLiteral("g"), ZDataValue(9.8));
    ZData::ISingleValueDataSource* h = AddConstant(QStringLiteral("h"), ZDataValue(1.0));
    ZSingleValueDataRenderer& m = MakeMarker(*g);

    EXPECT_EQ(m.GetDataTokenForDisplayedDataSource().GetDataSourceID(), g->GetDataSourceID());
    ZDataToken own = g->GetDataToken();
    ZDataToken other = h->GetDataToken();
    EXPECT_TRUE(m.IsUsingThisData(own));
    EXPECT_FALSE(m.IsUsingThisData(other));

    m.SetUnitOfMeasure(ZData::UnitType::Enum(1));
    EXPECT_EQ(m.GetUnit(), ZData::UnitType::Enum(1));
}

TEST_F(SingleValueDataRendererTest, WithoutAValueTheMarkerStandsNowhereAndLeavesTheAxisAlone)
{
    ZData::ISingleValueDataSource* empty = AddConstant(QStringLiteral("e"), ZDataValue());
    ASSERT_NE(empty, nullptr);
    plot = std::make_unique<TracePlot>();
    const QRectF before(1.0, 2.0, 3.0, 4.0);
    // Built without an axis, unlike in MakeMarker, so that the geometry can be set first and the
    // axis attached afterwards.
    marker = std::make_unique<ZSingleValueDataRenderer>(
        plot->plotArea.GetDataArea(), nullptr, nullptr, &plot->plotArea, QString(), ZDataValue(0.0),
        ZSingleValueRenderer::HardThreshold, QColor(Qt::black), 1.0, QFont(), *empty);
    marker->setGeometry(before);
    marker->SetControllingAxis(plot->vertical);
    // Forgets what attaching the axis may have asked for, so the check below sees the requests of
    // UpdateDataValue alone.
    plot->vertical->broughtIntoView.clear();

    marker->UpdateDataValue();
    // NaN is unequal even to itself, hence isnan and not a comparison.
    EXPECT_TRUE(std::isnan(marker->GetDataValue().GetRealOrNaN())) << "an empty read is no value, not 0";
    EXPECT_TRUE(plot->vertical->broughtIntoView.isEmpty()) << "the axis is not pulled to 0";
    EXPECT_EQ(marker->geometry(), before);
}

namespace
{
// Looks at the direct children of the area, which are of mixed types; the cast picks out the
// markers.
int SingleValueMarkersIn(const ZDataArea& area)
{
    int count = 0;
    for (QGraphicsItem* item : area.childItems())
        if (dynamic_cast<ZSingleValueDataRenderer*>(item) != nullptr)
            ++count;
    return count;
}
} // namespace

TEST_F(SingleValueDataRendererTest, ATraceOfAConstantRestoresWithOneMarkerHiddenUntilTheTraceIsShown)
{
    ZData::ISingleValueDataSource* g = AddConstant(QStringLiteral("g"), ZDataValue(9.8));
    ASSERT_NE(g, nullptr);
    plot = std::make_unique<TracePlot>();
    auto* bundle = dynamic_cast<ZData::IDataBundle2D*>(repo->CreateDataBundle2D(nullptr));
    ASSERT_NE(bundle, nullptr);
    bundle->ConnectInputToData(1, g->GetDataToken());
    // Made directly and not through Build, which would also activate the trace; this test needs it
    // as constructed, before it is shown.
    plot->renderer =
        std::make_unique<ZTwoDimensionDataRender>(nullptr, bundle, nullptr, nullptr, plot->horizontal,
                                                  plot->vertical, &plot->plotArea, nullptr, false, false);
    ZTwoDimensionDataRender& trace = *plot->renderer;
    ASSERT_NE(trace.GetSingleValueDataRenderer(), nullptr);

    trace.SetStatisticsOpacity(0.4);
    EXPECT_DOUBLE_EQ(trace.GetSingleValueDataRenderer()->GetOpacityFactor(), 0.4)
        << "the constant's marker follows the statistics opacity";

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("ZRenderSetRenderer"));
    document.appendChild(element);
    trace.SaveAttributes(element);
    // Restoring twice from the same element shows that a restore does not add a second marker
    // beside the one already there.
    trace.RestoreAttributes(element);
    trace.RestoreAttributes(element);
    const ZDataArea& area = *plot->plotArea.GetDataArea();
    EXPECT_EQ(SingleValueMarkersIn(area), 1);
    // The marker is asked for again after the restores; a pointer kept from before them could be
    // out of date.
    ASSERT_NE(trace.GetSingleValueDataRenderer(), nullptr);
    EXPECT_FALSE(trace.GetSingleValueDataRenderer()->isVisible());

    // Showing the trace has to reveal the marker that exists, so the count below stays at 1.
    trace.SetShowRenderer(true);
    EXPECT_TRUE(trace.GetSingleValueDataRenderer()->isVisible());
    EXPECT_EQ(SingleValueMarkersIn(area), 1);
}
