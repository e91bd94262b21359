/*
 * Pins down how adapters form a chain and what the base class does by itself. Links are placed by
 * rank from either end, and each join must be recorded on both sides, which RanksUpstreamFrom and
 * LinksAgree check together. Further tests cover removal and deletion of links, the relay of
 * notices downwards, the answers given when nothing is upstream, and the saved rank. Most chains
 * here are made of local objects, so the links have to clear their neighbours' pointers as they
 * go.
 */
#include "AdapterTestSupport.h"
#include "ZDataError.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;
using ZData::DataAdapterType;
using ZData::DataError;
using Ranks = std::vector<unsigned int>;

TEST(ZDataAdapterTest, AddUpstreamPlacesLinksByRank)
{
    TestTerminal input;
    // Ranks are chosen so that the insertions below hit the end of the chain, its top and places
    // in between.
    TestLink offset(300), quick(75), unit(50), source(0), frame(46);
    input.AddUpstreamAdapter(&offset);
    input.AddUpstreamAdapter(&unit);
    input.AddUpstreamAdapter(&source);
    input.AddUpstreamAdapter(&quick);
    input.AddUpstreamAdapter(&frame);
    // Ranks grow from the source end down to the reader, whatever the order of adding.
    EXPECT_EQ(RanksUpstreamFrom(&input), (Ranks{0, 46, 50, 75, 300, 2147483647u}));
    EXPECT_TRUE(LinksAgree(&input));
    EXPECT_EQ(source.GetUpstreamAdapter(), nullptr);
    EXPECT_EQ(input.GetDownstreamAdapter(), nullptr);

    // An equal rank goes directly under the link of that rank; the newest lies furthest down.
    TestLink secondUnit(50), thirdUnit(50);
    input.AddUpstreamAdapter(&secondUnit);
    input.AddUpstreamAdapter(&thirdUnit);
    // Insertion by equal rank: unit, secondUnit and thirdUnit follow each other before rank 75, so
    // the order of adding decides among equals.
    EXPECT_EQ(unit.GetDownstreamAdapter(), &secondUnit);
    EXPECT_EQ(secondUnit.GetDownstreamAdapter(), &thirdUnit);
    EXPECT_EQ(thirdUnit.GetDownstreamAdapter(), &quick);

    // A second rank 0 added from below lands directly under the source end.
    TestLink zero(0);
    input.AddUpstreamAdapter(&zero);
    // Rank 0 equals the source's rank, so the same rule keeps the first one at the top and puts
    // the newcomer below it.
    EXPECT_EQ(zero.GetUpstreamAdapter(), &source);
    EXPECT_EQ(zero.GetDownstreamAdapter(), &frame);
    EXPECT_TRUE(LinksAgree(&input));
}

TEST(ZDataAdapterTest, AddUpstreamRefusesARankNotBelowItsOwn)
{
    TestLink link(50), upstream(10);
    link.AddUpstreamAdapter(&upstream);
    TestLink same(50), higher(60);
    // Created after the valid link is made, so that only the refused calls can add lines.
    DebugLineCatcher catcher;
    link.AddUpstreamAdapter(&same);
    link.AddUpstreamAdapter(&higher);
    link.AddUpstreamAdapter(nullptr);
    // Two lines for three calls: the null link is ignored silently.
    ASSERT_EQ(catcher.Lines().size(), 2);
    // The "d" after each number is part of the message and must match exactly.
    EXPECT_EQ(catcher.Lines()[0],
              QStringLiteral("ERROR: ZDataAdapter::AddUpstreamAdapter: my pri = 50d, added pri = 50d"));
    EXPECT_EQ(catcher.Lines()[1],
              QStringLiteral("ERROR: ZDataAdapter::AddUpstreamAdapter: my pri = 50d, added pri = 60d"));
    // A refused link changes neither side: the chain keeps its two ranks, and the checks below
    // find no downstream pointer on the refused links.
    EXPECT_EQ(RanksUpstreamFrom(&link), (Ranks{10, 50}));
    EXPECT_EQ(same.GetDownstreamAdapter(), nullptr);
    EXPECT_EQ(higher.GetDownstreamAdapter(), nullptr);
}

TEST(ZDataAdapterTest, WithoutSourceEndTheLowestRankBecomesTheTop)
{
    TestTerminal input;
    TestLink a(300), b(75), c(3);
    input.AddUpstreamAdapter(&a);
    input.AddUpstreamAdapter(&b);
    input.AddUpstreamAdapter(&c);
    // True walks upstream to the top and false walks downstream to the end, so the two calls meet
    // the chain's opposite ends.
    EXPECT_EQ(input.GetLastAdapter(true), &c);
    EXPECT_EQ(c.GetLastAdapter(false), &input);
    EXPECT_EQ(RanksUpstreamFrom(&input), (Ranks{3, 75, 300, 2147483647u}));
}

TEST(ZDataAdapterTest, AddDownstreamWalksDownByRank)
{
    TestLink source(0), unit(50), offset(300);
    TestTerminal input;
    source.AddDownstreamAdapter(&input); // no rank check on an open end
    source.AddDownstreamAdapter(&offset);
    // Starting at the source, 50 must go in before the 300 already there, so the walk stops at the
    // first link of higher rank.
    source.AddDownstreamAdapter(&unit);
    source.AddDownstreamAdapter(nullptr);
    EXPECT_EQ(RanksUpstreamFrom(&input), (Ranks{0, 50, 300, 2147483647u}));
    EXPECT_TRUE(LinksAgree(&input));
}

TEST(ZDataAdapterTest, FindDataAdapterStartsWithItselfAndWalksEitherWay)
{
    TestTerminal input;
    TestLink source(0, DataAdapterType::DataSet), unit(50, DataAdapterType::UnitConverter);
    input.AddUpstreamAdapter(&source);
    input.AddUpstreamAdapter(&unit);
    EXPECT_EQ(input.FindDataAdapter(DataAdapterType::DataInput, true), &input);
    EXPECT_EQ(input.FindDataAdapter(DataAdapterType::UnitConverter, true), &unit);
    EXPECT_EQ(input.FindDataAdapter(DataAdapterType::DataSet, true), &source);
    EXPECT_EQ(input.FindDataAdapter(DataAdapterType::Frame, true), nullptr);
    // The source is above the unit link, so a downstream search must miss it although it is in the
    // same chain.
    EXPECT_EQ(unit.FindDataAdapter(DataAdapterType::DataSet, false), nullptr);
    EXPECT_EQ(source.FindDataAdapter(DataAdapterType::DataInput, false), &input);
}

TEST(ZDataAdapterTest, RankChangesOnlyWhileUnlinked)
{
    TestLink a(10), b(20);
    a.SetRank(5);
    EXPECT_EQ(a.GetRank(), 5u);
    b.AddUpstreamAdapter(&a);
    // Changing a rank inside a chain would leave the links out of order, so both calls are
    // ignored, for the upper link and for the lower one.
    a.SetRank(7);
    b.SetRank(30);
    EXPECT_EQ(a.GetRank(), 5u);
    EXPECT_EQ(b.GetRank(), 20u);
}

TEST(ZDataAdapterTest, RemovingAMiddleLinkJoinsItsNeighbours)
{
    TestTerminal input;
    TestLink top(0), middle(50);
    input.AddUpstreamAdapter(&top);
    input.AddUpstreamAdapter(&middle);
    middle.RemoveAdapter();
    EXPECT_EQ(input.GetUpstreamAdapter(), &top);
    EXPECT_EQ(top.GetDownstreamAdapter(), &input);
    EXPECT_EQ(middle.GetUpstreamAdapter(), nullptr);
    EXPECT_EQ(middle.GetDownstreamAdapter(), nullptr);

    // The removed link no longer relays.
    ZData::ZDataChangedEventArgs args;
    // Calls the top link's handler directly, as though a change had come from above, and lets it
    // relay.
    top.OnDataValuesChanged(top, args);
    // Exactly one notice: the removed link must not relay a second, and the rejoined neighbours
    // must be subscribed to each other.
    ASSERT_EQ(input.changes.size(), 1u);
    EXPECT_EQ(input.changeSenders[0], &top);
}

TEST(ZDataAdapterTest, RemovingOrDeletingALinkLeavesNoPointerToIt)
{
    // The lowest link of a chain.
    TestLink top(0);
    // Held by pointer so that its removal can be tested apart from its destruction.
    auto lowest = std::make_unique<TestLink>(50);
    lowest->AddUpstreamAdapter(&top);
    lowest->RemoveAdapter();
    EXPECT_EQ(top.GetDownstreamAdapter(), nullptr);
    EXPECT_EQ(lowest->GetUpstreamAdapter(), nullptr);

    // Deleting a linked middle link without taking it out first.
    TestTerminal input;
    auto middle = std::make_unique<TestLink>(50);
    // Reuses the top link from the first part, which works only because the removal above cleared
    // its downstream pointer.
    input.AddUpstreamAdapter(&top);
    input.AddUpstreamAdapter(middle.get());
    // Deleting a linked adapter clears both neighbours' pointers but does not join them, unlike
    // RemoveAdapter. The chain stays split.
    middle.reset();
    EXPECT_EQ(top.GetDownstreamAdapter(), nullptr);
    EXPECT_EQ(input.GetUpstreamAdapter(), nullptr);
    ZDataValue v;
    EXPECT_EQ(input.GetDataAtIndex(0, v), unsigned(DataError::NoDataConnection));

    // Deleting the source end.
    auto source = std::make_unique<TestLink>(0);
    input.AddUpstreamAdapter(source.get());
    // With its source end gone the terminal answers as an unconnected link, here with a size of 0.
    source.reset();
    EXPECT_EQ(input.GetUpstreamAdapter(), nullptr);
    EXPECT_EQ(input.GetDataSize(), 0u);
}

TEST(ZDataAdapterTest, RelaysPassTheSameArgumentsDownLinkByLink)
{
    TestTerminal input;
    TestLink source(0), middle(50);
    input.AddUpstreamAdapter(&source);
    input.AddUpstreamAdapter(&middle);

    ZData::ZDataChangedEventArgs args(2, 5, ZData::DataValueChangeAction::Appended, true);
    // Raises the events themselves, so the middle link's subscription is tested along with its
    // relay.
    source.DataValuesChanged.Raise(source, args);
    source.FrameBegin.Raise(source);
    source.FrameEnd.Raise(source);
    ZData::ZDataStatsEventArgs stats;
    source.StatsCalculationComplete.Raise(source, stats);

    ASSERT_EQ(input.changes.size(), 1u);
    // Same address, so the argument object is passed down without being copied on the way.
    EXPECT_EQ(input.changes[0], &args);
    // The sender does change: the middle link puts itself in the source's place.
    EXPECT_EQ(input.changeSenders[0], static_cast<ZData::IDataRead*>(&middle));
    EXPECT_EQ(input.frameBegins, 1);
    EXPECT_EQ(input.frameEnds, 1);
    EXPECT_EQ(input.stats, 1);

    // Without subscribers a relay raises nothing and does not fail.
    TestLink lone(10);
    lone.OnDataValuesChanged(lone, args);
    lone.OnFrameBegin(lone);
    // Still the one change from before, so the unlinked adapter did not reach this chain.
    EXPECT_EQ(input.changes.size(), 1u);
}

TEST(ZDataAdapterTest, ReadsAndEditsWithoutUpstreamGiveTheMissingAnswers)
{
    TestLink link(50);
    ZDataValue v(3.0);
    ZStringValue text(QStringLiteral("x"));
    QVector<ZDataValue> values;
    QVector<ZStringValue> texts;
    // The 9s make sure that GetPreviewDataInfo writes zeros instead of leaving its outputs alone.
    unsigned int count = 4, index = 0, size = 9, nonPreview = 9;
    const unsigned int missing = DataError::NoDataConnection;

    EXPECT_EQ(link.GetDataInfo(), nullptr);
    EXPECT_EQ(link.GetDataSize(), 0u);
    EXPECT_EQ(link.GetNonPreviewDataSize(), 0u);
    link.GetPreviewDataInfo(size, nonPreview);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(nonPreview, 0u);
    EXPECT_EQ(link.GetIndexOfNearestIndependentValue(v, true, true), 0xFFFFFFFFu);
    // The list runs its calls before the first comparison, so a failure does not skip the others.
    // The same variables serve as inputs and outputs, since only the result codes are checked.
    for (unsigned int result :
         {link.GetDataAtIndex(0, v), link.GetDataAtIndex(0, text), link.GetDataRangeAtIndex(0, count, values),
          link.GetDataRangeAtIndex(0, count, texts), link.GetDataByIndependentVar(v, index, v),
          link.GetCurrentDataValue(v), link.GetCurrentPreviewDataValue(text), link.EvaluateAt(v, v),
          link.GetIndependentDataRangeAtIndex(0, count, values), link.GetIndexOfIndependentData(v),
          link.GetAbsoluteDataTime(0, v), link.SetDataAtIndex(0, v, v), link.AppendDataValue(v, text),
          link.AppendDataRange(values, values), link.ModifyDependentDataRangeAtIndex(0, values),
          link.ClearAllData(), link.DeleteDataAtIndex(0)})
        EXPECT_EQ(result, missing);
    // Returns no code; the point is that it can be called with nothing upstream.
    link.TransformAttributeValueOut(v);
}

TEST(ZDataAdapterTest, SaveAndOpenTheRank)
{
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("DataAdapter"));
    TestLink saved(46);
    saved.Save(element);
    EXPECT_EQ(element.attribute(QStringLiteral("DataAdapterRank")), QStringLiteral("46"));

    // Starts at 9, so the 46 below must come from the element.
    TestLink opened(9);
    opened.Open(element);
    EXPECT_EQ(opened.GetRank(), 46u);

    // The null string stands for an element without the attribute, the other for text that is no
    // number. Both must give rank 0.
    for (const QString& bad : {QString(), QStringLiteral("abc")})
    {
        QDomElement other = doc.createElement(QStringLiteral("DataAdapter"));
        if (!bad.isNull())
            other.setAttribute(QStringLiteral("DataAdapterRank"), bad);
        // The first round starts with rank 46, so a 0 shows that opening overwrites the old rank
        // when the attribute is missing.
        opened.Open(other);
        EXPECT_EQ(opened.GetRank(), 0u) << bad.toStdString();
    }
}
