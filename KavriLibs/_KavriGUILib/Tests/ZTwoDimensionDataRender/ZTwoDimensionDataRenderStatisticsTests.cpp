/*
 * Checks the statistics markers, the data adapters, the saved attributes and the undo commands of
 * a trace. StatisticsTracePlot swaps in a bundle that writes down each adapter description, so a
 * test changes a property on the trace and then reads what reached the bundle. Marker values go
 * the other way: a test fills the bundle's statistics and the trace reads them when its markers
 * are made or when RefreshStatisticsValues is called. The undo tests push commands through the
 * single ZUndoStack, which needs an AttachedUndoStack alive for the length of the test.
 */
#include "AttachedUndoStack.h"
#include "SourcePath.h"
#include "TracePlot.h"
#include "ZAdapterToken.h"
#include "ZRedoUndoBasicPropertyChange.h"
#include "ZRedoUndoRendererVisibilityChange.h"
#include "ZUndoStack.h"

#include <QDomDocument>
#include <QFile>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using TraceTest::TracePlot;
using Marker = ZTwoDimensionDataRender::StatisticsMarker;

namespace
{
// A trace bundle that writes down the adapter descriptions it is given and answers a chosen x source type.
class StatisticsTraceBundle : public TraceTestBundle
{
public:
    // Records the description and applies nothing, so the rows stay as they are. Reporting success
    // lets the trace treat the change as accepted.
    ZData::DataError::Enum ProcessAdapterToken(unsigned int input, const ZAdapterToken& token) override
    {
        tokens.append({input, token});
        return ZData::DataError::NoError;
    }
    // Reads xType on every call, so a test can change the kind of x after Build. Inputs other than
    // 0 are reported as sensor data whatever xType holds.
    ZData::DataSourceType::Enum GetSourceTypeOfInput(unsigned int input) const override
    {
        return input == 0 ? xType : ZData::DataSourceType::SensorMeasurement;
    }

    QVector<QPair<unsigned int, ZAdapterToken>> tokens;
    ZData::DataSourceType::Enum xType = ZData::DataSourceType::SensorMeasurement;
};

class StatisticsTracePlot : public TracePlot
{
public:
    StatisticsTracePlot()
    {
        // The base class has already made a plain bundle. It has to be replaced before Build,
        // which hands the bundle to the renderer; a later swap would leave the renderer with a
        // deleted one.
        delete bundle;
        statistics = new StatisticsTraceBundle;
        bundle = statistics;
    }
    // The same object as bundle under its full type, giving access to tokens and xType. It is no
    // second owner and must not be deleted separately.
    StatisticsTraceBundle* statistics;
};

// The order is fixed as minimum, maximum, mean, deviation, so index 3 is the deviation that the
// tests mark invalid.
QList<ZPhysicalQuantity> StatisticsList(double minimum, double maximum, double mean, double deviation)
{
    QList<ZPhysicalQuantity> list;
    for (double value : {minimum, maximum, mean, deviation})
        list.append(ZPhysicalQuantity(value, ZData::UnitType::None));
    return list;
}

// Counts the markers that exist for x and y together, hidden ones included, since a missing marker
// is a null pointer and a hidden one is not.
int MarkerCount(const ZTwoDimensionDataRender& trace)
{
    int count = 0;
    for (unsigned int input = 0; input < 2; ++input)
        for (int marker = 0; marker < ZTwoDimensionDataRender::StatisticsMarkerCount; ++marker)
            count += trace.GetStatisticsRenderer(input, Marker(marker)) != nullptr ? 1 : 0;
    return count;
}
} // namespace

TEST(TraceStatisticsTest, TheDefaultChoiceShowsOnlyTheDependentMeanAsAPlainSoftThreshold)
{
    StatisticsTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    trace.SetShowSelectedStatistics(true);
    EXPECT_EQ(MarkerCount(trace), 1);
    ZSingleValueRenderer* mean = trace.GetStatisticsRenderer(1, ZTwoDimensionDataRender::MeanMarker);
    ASSERT_NE(mean, nullptr);
    EXPECT_EQ(mean->GetLabelText(), QStringLiteral("ZTDDR Mean"));
    EXPECT_EQ(mean->GetRole(), ZSingleValueRenderer::SoftThreshold);
    EXPECT_FALSE(mean->GetShowBandGradient());
    EXPECT_EQ(mean->GetBaseColor(), trace.GetBaseColor());
    EXPECT_EQ(mean->GetControllingAxis(), plot.vertical);

    // Switching the statistics off removes the markers instead of hiding them, so the pointer mean
    // must not be used after this line.
    trace.SetShowSelectedStatistics(false);
    EXPECT_EQ(MarkerCount(trace), 0);
}

TEST(TraceStatisticsTest, IndependentMarkersExistOnlyForANonTimeXWhenAskedFor)
{
    StatisticsTracePlot plot;
    plot.statistics->xType = ZData::DataSourceType::TimeMeasurement;
    ZTwoDimensionDataRender& trace = plot.Build();
    trace.SetShowNonTimeIndependentStatistic(true);
    trace.SetShowSelectedStatistics(true);
    EXPECT_EQ(trace.GetStatisticsRenderer(0, ZTwoDimensionDataRender::MeanMarker), nullptr);
    EXPECT_EQ(MarkerCount(trace), 1);

    plot.statistics->xType = ZData::DataSourceType::SensorMeasurement;
    // The bundle changes its x type without telling the trace. Turning the option off and on again
    // makes the trace ask for the type anew and create the x marker.
    trace.SetShowNonTimeIndependentStatistic(false);
    trace.SetShowNonTimeIndependentStatistic(true);
    ZSingleValueRenderer* xMean = trace.GetStatisticsRenderer(0, ZTwoDimensionDataRender::MeanMarker);
    ASSERT_NE(xMean, nullptr);
    EXPECT_EQ(xMean->GetRole(), ZSingleValueRenderer::HardThreshold);
    EXPECT_EQ(xMean->GetControllingAxis(), plot.horizontal);
    EXPECT_EQ(xMean->GetBaseColor(), QColor(Qt::black)) << "no x data set: black";
}

TEST(TraceStatisticsTest, AnInvalidDeviationHidesItsMarkerWhileTheMeanShows)
{
    StatisticsTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    trace.SetShowStandardDeviationStatistic(true);
    QList<ZPhysicalQuantity> list = StatisticsList(1.0, 9.0, 5.0, 2.0);
    // Only the deviation is invalid, as the mean in the same list must still be shown. The marker
    // is created all the same and merely stays invisible, which is why the pointer is expected to
    // be non-null below.
    list[3].SetValid(false);
    plot.statistics->statistics[1] = list;
    trace.SetShowSelectedStatistics(true);
    ZSingleValueRenderer* mean = trace.GetStatisticsRenderer(1, ZTwoDimensionDataRender::MeanMarker);
    ZSingleValueRenderer* deviation =
        trace.GetStatisticsRenderer(1, ZTwoDimensionDataRender::StandardDeviationMarker);
    ASSERT_NE(mean, nullptr);
    ASSERT_NE(deviation, nullptr);
    EXPECT_TRUE(mean->isVisible());
    EXPECT_FALSE(deviation->isVisible());
    EXPECT_EQ(mean->GetDataValue().GetValue(), 5.0);

    plot.statistics->statistics[1] = StatisticsList(1.0, 9.0, 5.0, 2.0);
    trace.RefreshStatisticsValues();
    EXPECT_TRUE(deviation->isVisible());
    // The deviation marker carries two numbers: its line stands at the mean, 5.0, and the
    // deviation, 2.0, is its first band value. The label shows the band value, since the line's
    // own value would only repeat the mean.
    EXPECT_EQ(deviation->GetDataValue().GetValue(), 5.0) << "drawn at the mean";
    EXPECT_EQ(deviation->GetFirstBandValue().GetValue(), 2.0);
    EXPECT_EQ(deviation->GetAnnotationValueChoice(), ZSingleValueRenderer::AnnotateFirstBandValue);
    EXPECT_TRUE(deviation->GetTextBeyondLine());

    // By now the marker has held a valid deviation and been visible. Making it invalid again
    // before the trace is switched off and on shows that activation does not simply reveal every
    // marker.
    plot.statistics->statistics[1][3].SetValid(false);
    trace.RefreshStatisticsValues();
    trace.SetActive(false);
    EXPECT_FALSE(mean->isVisible()) << "an inactive trace hides its markers";
    trace.SetActive(true);
    EXPECT_TRUE(mean->isVisible());
    EXPECT_FALSE(deviation->isVisible()) << "showing the trace again keeps a stale deviation hidden";
    trace.SetStatisticsOpacity(0.5);
    EXPECT_EQ(mean->GetOpacityFactor(), 0.5);
}

TEST(TraceStatisticsTest, OffsetsAndSmoothingBecomeAdapterDescriptionsOfTheirInput)
{
    StatisticsTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    // Each row holds one change and the description it must produce. Zero, NaN and infinite
    // offsets ask for the adapter's removal, and so do smoothing spans below 2, as averaging over
    // one row changes nothing. The rows run in order on the same trace, so later ones start from
    // the state that earlier ones left.
    const struct
    {
        const char* name;
        std::function<void()> change;
        unsigned int input;
        int action;
        ZData::DataAdapterType::Enum type;
        double parameter;
    } rows[] = {
        {"y offset 0 removes", [&] { trace.SetDependentOffset(0.0); }, 1, ZAdapterToken::Remove,
         ZData::DataAdapterType::Offset, 0.0},
        {"y offset 2.5", [&] { trace.SetDependentOffset(2.5); }, 1, ZAdapterToken::ChangeOrAdd,
         ZData::DataAdapterType::Offset, 2.5},
        {"x offset -1", [&] { trace.SetIndependentOffset(-1.0); }, 0, ZAdapterToken::ChangeOrAdd,
         ZData::DataAdapterType::Offset, -1.0},
        {"NaN offset removes", [&] { trace.SetDependentOffset(std::numeric_limits<double>::quiet_NaN()); }, 1,
         ZAdapterToken::Remove, ZData::DataAdapterType::Offset, 0.0},
        {"infinite offset removes",
         [&] { trace.SetDependentOffset(std::numeric_limits<double>::infinity()); }, 1, ZAdapterToken::Remove,
         ZData::DataAdapterType::Offset, 0.0},
        {"span 0 removes", [&] { trace.SetDataSmoothingSpan(0); }, 1, ZAdapterToken::Remove,
         ZData::DataAdapterType::Smoothing, 0.0},
        {"span 1 removes", [&] { trace.SetDataSmoothingSpan(1); }, 1, ZAdapterToken::Remove,
         ZData::DataAdapterType::Smoothing, 0.0},
        {"span 2", [&] { trace.SetDataSmoothingSpan(2); }, 1, ZAdapterToken::ChangeOrAdd,
         ZData::DataAdapterType::Smoothing, 2.0},
    };
    for (const auto& row : rows)
    {
        // Cleared for each row so that the size check counts this change alone. Exactly one
        // description is expected even where there is no adapter to remove, as in the first row.
        plot.statistics->tokens.clear();
        row.change();
        ASSERT_EQ(plot.statistics->tokens.size(), 1) << row.name;
        const auto& sent = plot.statistics->tokens.first();
        EXPECT_EQ(sent.first, row.input) << row.name;
        EXPECT_EQ(sent.second.GetAction(), row.action) << row.name;
        EXPECT_EQ(sent.second.GetAdapterType(), row.type) << row.name;
        // The parameter is compared only when an adapter is added or changed, so the 0.0 in the
        // removal rows is never checked.
        if (row.action != ZAdapterToken::Remove)
        {
            EXPECT_EQ(sent.second.GetFirstParameter().toDouble(), row.parameter) << row.name;
        }
    }
}

TEST(TraceStatisticsTest, TheDependentUncertaintyShownIsTheBundlesFlag)
{
    StatisticsTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    trace.SetShowDependentUncertainty(true);
    EXPECT_TRUE(trace.GetShowDependentUncertainty());
    // Changed on the bundle directly, past the trace's setter, so a value remembered by the trace
    // would now differ from the bundle's.
    plot.statistics->errorVisible[1] = false;
    EXPECT_FALSE(trace.GetShowDependentUncertainty()) << "the bundle's flag, not the stored one";
}

TEST(TraceDocumentTest, TheIdentifierIsSavedInBracesAndRestoredOrDrawnAfresh)
{
    StatisticsTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    trace.setZValue(3.5);
    const ExperimentUID id = trace.GetUniqueId();
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("ZRenderSetRenderer"));
    document.appendChild(element);
    trace.SaveAttributes(element);
    const QString saved = element.attribute(QStringLiteral("ZTDDRUniqueId"));
    // 38 characters are the 36 of an identifier written with hyphens plus the two braces.
    EXPECT_EQ(saved.size(), 38);
    EXPECT_TRUE(saved.startsWith(QLatin1Char('{')) && saved.endsWith(QLatin1Char('}')));
    EXPECT_FALSE(
        element.firstChildElement(QStringLiteral("ZTwoDimensionDataRenderBasicProperties")).isNull());

    StatisticsTracePlot other;
    ZTwoDimensionDataRender& restored = other.Build();
    restored.RestoreAttributes(element);
    EXPECT_EQ(restored.GetUniqueId(), id);
    EXPECT_EQ(restored.zValue(), 3.5);

    // With the identifier gone and a stacking value that cannot be read as a number, the two fall
    // back differently: the identifier is replaced by a new one, while the z value keeps the 3.5
    // restored before.
    element.removeAttribute(QStringLiteral("ZTDDRUniqueId"));
    element.setAttribute(QStringLiteral("ZTDDRVisualLayeringZValue"), QStringLiteral("deep"));
    restored.RestoreAttributes(element);
    const ExperimentUID first = restored.GetUniqueId();
    restored.RestoreAttributes(element);
    EXPECT_FALSE(first.IsNull());
    EXPECT_NE(first, id);
    EXPECT_NE(restored.GetUniqueId(), first) << "a new identifier on every restore";
    EXPECT_EQ(restored.zValue(), 3.5) << "a stacking value that is no number changes nothing";
}

TEST(TraceDocumentTest, TheKeptSeedRestoresStatisticsOffsetAndSmoothing)
{
    // The file is read from the source tree and shared with the fuzz seeds. The checks below rely
    // on its contents: a shown y mean, an offset of 2.5 and a smoothing span of 3, so editing the
    // seed can break this test.
    QFile file(KavriTest::SourcePath(
        QStringLiteral("KavriLibs/_KavriGUILib/Tests/Fuzz/plot_area_element/saved_trace.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    QDomElement element = document.documentElement();
    StatisticsTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    // Drops whatever Build may have sent, so that only descriptions caused by the restore can
    // satisfy the checks.
    plot.statistics->tokens.clear();
    trace.RestoreAttributes(element);
    EXPECT_EQ(trace.GetUniqueId(), ExperimentUID(element.attribute(QStringLiteral("ZTDDRUniqueId"))));
    EXPECT_NE(trace.GetStatisticsRenderer(1, ZTwoDimensionDataRender::MeanMarker), nullptr);
    bool offset = false;
    bool smoothing = false;
    // Searches the whole list because neither the order of the descriptions nor their number is
    // part of what is tested.
    for (const auto& sent : plot.statistics->tokens)
    {
        offset = offset || (sent.second.GetAdapterType() == ZData::DataAdapterType::Offset &&
                            sent.second.GetFirstParameter().toDouble() == 2.5);
        smoothing = smoothing || (sent.second.GetAdapterType() == ZData::DataAdapterType::Smoothing &&
                                  sent.second.GetFirstParameter().toInt() == 3);
    }
    EXPECT_TRUE(offset);
    EXPECT_TRUE(smoothing);
}

TEST(RendererUndoTest, OpacityCommandsStoreTheirClampedValues)
{
    KavriTest::AttachedUndoStack attached;
    StatisticsTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    using P = ZDataRenderBasicProperties;
    ZUndoStack::Instance()->Push(
        std::make_unique<ZRedoUndoBasicPropertyChange>(trace, P::MasterOpacity, 0.5));
    EXPECT_EQ(trace.GetMasterOpacity(), 1.0);

    trace.SetStatisticsOpacity(1.5);
    // Pushing a command also carries it out, so the new opacity can be read straight away. The
    // requested 0.0 is raised to 0.05, the lowest value the command stores.
    ZUndoStack::Instance()->Push(
        std::make_unique<ZRedoUndoBasicPropertyChange>(trace, P::StatisticsOpacity, 0.0));
    EXPECT_EQ(trace.GetStatisticsOpacity(), 0.05);
    // The opacity was set to 1.5 before the push, so undo has to bring back 1.0, the upper limit,
    // and not the number passed to the setter.
    attached.MainStack().undo();
    EXPECT_EQ(trace.GetStatisticsOpacity(), 1.0) << "the old value, clamped alike";
    // An undone command stays on the stack for a redo, so both pushes still count.
    EXPECT_EQ(attached.MainStack().count(), 2);
}

TEST(RendererUndoTest, TheVisibilityCommandHidesAndDeactivatesAndUndoRestoresBoth)
{
    KavriTest::AttachedUndoStack attached;
    StatisticsTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    ASSERT_TRUE(trace.GetActive());
    // One command changes two states, shown and active, and must remember both so that a single
    // undo restores them together.
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoRendererVisibilityChange>(trace, false));
    EXPECT_FALSE(trace.GetShowRenderer());
    EXPECT_FALSE(trace.GetActive());
    EXPECT_FALSE(trace.isVisible());
    EXPECT_EQ(attached.MainStack().undoText(), QStringLiteral("ZTDDR_ShowRenderer"));
    attached.MainStack().undo();
    EXPECT_TRUE(trace.GetShowRenderer());
    EXPECT_TRUE(trace.GetActive());

    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoBasicPropertyChange>(
        trace, ZDataRenderBasicProperties::ShowAreaUnderCurve, true));
    EXPECT_TRUE(trace.GetShowAreaUnderCurve());
    attached.MainStack().undo();
    EXPECT_FALSE(trace.GetShowAreaUnderCurve());

    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoBasicPropertyChange>(
        trace, ZDataRenderBasicProperties::ShowCurveFits, true));
    EXPECT_EQ(attached.MainStack().undoText(), QStringLiteral("ZTDDR_NoneSelected"));
}

TEST(RendererUndoTest, ACommandWhoseRendererWasDeletedBecomesObsoleteInsteadOfTouchingIt)
{
    KavriTest::AttachedUndoStack attached;
    StatisticsTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoBasicPropertyChange>(
        trace, ZDataRenderBasicProperties::DependentOffset, 2.0));
    ASSERT_EQ(attached.MainStack().count(), 1);
    // Destroys the renderer while the command is still on the stack, which also leaves the
    // reference trace dangling. The undo below must notice this and mark the command obsolete,
    // whereupon QUndoStack deletes it; that is why the count falls to 0 instead of staying at 1 as
    // after a normal undo.
    plot.renderer.reset();
    attached.MainStack().undo();
    EXPECT_EQ(attached.MainStack().count(), 0) << "the stack drops the obsolete command";
}
