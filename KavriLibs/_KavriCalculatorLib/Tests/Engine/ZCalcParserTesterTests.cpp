/*
 * Exercises the parser through two interfaces it implements, one that draws diagrams of
 * expressions and scopes and one that holds its settings. Each table row clears the parser,
 * optionally stages and saves a text, asks one view to draw into a recording scene, and compares
 * the answer and the first label. Saving comes after staging, since it is the staged expression
 * that moves into the scope. The remaining tests change settings and put them back, and check that
 * the results of a parse agree however they are read.
 */
#include "CalcManagerFixture.h"
#include "ICalculationParserConfiguration.h"
#include "ICalculationParserTester.h"
#include "RecordingDiagramScene.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include <QUuid>
#include <gtest/gtest.h>
#include <string>

using namespace ZCalcParserLib;

namespace
{
enum class View
{
    Tree,
    Data,
    Dependencies
};

struct TesterCase
{
    const char* name;
    // Staged before the view is asked for; none leaves nothing staged.
    const char* staged;
    // The staged expression goes into the document scope first.
    bool saved;
    View view;
    ScopeType scope;
    // -1 asks for the staged expression, 0 and up for a saved slot. The dependencies view takes no
    // index, so its rows leave 0 here.
    int index;
    // Separate from the label, since a view may answer true and still draw nothing.
    bool answer;
    // The first label drawn, or none when nothing may be drawn.
    const char* firstLabel;
};

class ParserTesterTest : public CalcTest::CalcManagerFixture, public ::testing::WithParamInterface<TesterCase>
{
};
} // namespace

TEST_P(ParserTesterTest, AnswersAndDrawsOnlyWhatExists)
{
    const TesterCase& c = GetParam();
    ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
    parser.ClearParseState(true);
    if (c.staged)
        parser.ParseFromString(c.staged, false);
    // A row that saves has to stage a text as well. The save must land in slot 0, the slot
    // SavedSlotDrawsItsTree asks for.
    if (c.saved)
    {
        ASSERT_EQ(parser.SaveExpressionToContainer(DocumentScope, -1, false, ExperimentUID(), nullptr), 0);
    }

    ICalculationParserTester& tester = parser;
    CalcTest::RecordingDiagramScene scene;
    bool answer = false;
    switch (c.view)
    {
    case View::Tree:
        answer = tester.ShowExpressionDiagram(&scene, c.scope, c.index);
        break;
    case View::Data:
        answer = tester.ShowExpressionDataDiagram(&scene, c.scope, c.index);
        break;
    case View::Dependencies:
        answer = tester.ShowContainerDependenciesDiagram(&scene, c.scope);
        break;
    }
    EXPECT_EQ(answer, c.answer);
    if (c.firstLabel)
    {
        // An ASSERT, because first() must not be called on an empty list.
        ASSERT_FALSE(scene.labels.isEmpty());
        EXPECT_EQ(scene.labels.first(), QString::fromUtf8(c.firstLabel));
    }
    else
    {
        EXPECT_TRUE(scene.labels.isEmpty()) << scene.labels.join(QLatin1Char('|')).toStdString();
    }
}

// For 2*3 the root of the tree is the multiplication, so the first label is *. After that one save
// only slot 0 exists, and index 5 is answered with false and an empty scene.
INSTANTIATE_TEST_SUITE_P(
    Views, ParserTesterTest,
    ::testing::Values(
        TesterCase{"StagedTree", "2*3", false, View::Tree, DocumentScope, -1, true, "*"},
        TesterCase{"NothingStaged", nullptr, false, View::Tree, DocumentScope, -1, false, nullptr},
        TesterCase{"SavedSlotDrawsItsTree", "2*3", true, View::Tree, DocumentScope, 0, true, "*"},
        TesterCase{"SlotBeyondTheList", "2*3", true, View::Tree, DocumentScope, 5, false, nullptr},
        TesterCase{"ScopeWithoutContainer", "2*3", false, View::Tree, CurveFitScope, 0, false, nullptr},
        // A staged expression without data source has no bundle to draw, yet answers true.
        TesterCase{"StagedDataWithoutSource", "2*3", false, View::Data, DocumentScope, -1, true, nullptr},
        TesterCase{"DataNothingStaged", nullptr, false, View::Data, DocumentScope, -1, false, nullptr},
        TesterCase{"DataSlotBeyondTheList", nullptr, false, View::Data, DocumentScope, 3, false, nullptr},
        TesterCase{"DependenciesOfAScope", nullptr, false, View::Dependencies, DocumentScope, 0, true,
                   nullptr},
        TesterCase{"DependenciesWithoutContainer", nullptr, false, View::Dependencies, CurveFitScope, 0,
                   false, nullptr}),
    [](const ::testing::TestParamInfo<TesterCase>& info) { return std::string(info.param.name); });

TEST_F(ParserTesterTest, TestExpressionsAreNeverMadeAndTheSymbolReportNeedsNoSources)
{
    ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
    ICalculationParserTester& tester = parser;
    EXPECT_EQ(tester.CreateTestExpression(QStringLiteral("y=1"), ExperimentUID(QUuid::createUuid())),
              nullptr);
    // Neither call has a result to check; the test holds that both settings of the flag run to
    // their end.
    tester.ReportDataSourceSymbols(false);
    tester.ReportDataSourceSymbols(true);
    EXPECT_NE(GetCalculationScopeContainer(&parser, DocumentScope), nullptr);
    EXPECT_EQ(GetCalculationScopeContainer(&parser, CurveFitScope), nullptr);
    EXPECT_EQ(GetCalculationScopeContainer(nullptr, DocumentScope), nullptr);
}

TEST_F(ParserTesterTest, ForwardersReportTheConfigurationAndTheLastParse)
{
    ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
    ICalculationParserConfiguration& configuration = parser;
    // Kept by value so the settings can be put back at the end; the parser comes from the manager
    // and is not local to this test.
    const ExpressionConfigurationInfo saved = configuration.GetConfigurationInfo();
    const bool savedColumns = configuration.GetAllowDataColumns();

    configuration.SetUsesDegrees(true);
    configuration.SetUsesDecimalComma(false);
    configuration.SetUsesTimerMode(true);
    configuration.SetAllowDataColumns(false);
    const ExpressionConfigurationInfo info = configuration.GetConfigurationInfo();
    EXPECT_TRUE(info.usesDegrees);
    EXPECT_FALSE(info.usesDecimalComma);
    EXPECT_TRUE(info.usesTimerMode);
    EXPECT_FALSE(configuration.GetAllowDataColumns());
    configuration.SetAllowDataColumns(true);
    // The data-columns flag is not part of the copied configuration.
    EXPECT_EQ(configuration.GetConfigurationInfo().usesDegrees, info.usesDegrees);
    EXPECT_EQ(configuration.GetConfigurationInfo().usesTimerMode, info.usesTimerMode);

    // The checks above are EXPECTs, which carry on after a failure, so a failed one does not skip
    // putting the settings back.
    configuration.SetUsesDegrees(saved.usesDegrees);
    configuration.SetUsesDecimalComma(saved.usesDecimalComma);
    configuration.SetUsesTimerMode(saved.usesTimerMode);
    configuration.SetAllowDataColumns(savedColumns);

    parser.ClearParseState(true);
    EXPECT_EQ(parser.ParseFromString(QStringLiteral("y=1+2"), false), 0);
    EXPECT_EQ(parser.GetParseValidity(), Valid);
    EXPECT_EQ(parser.GetParseResultType(), AssignedSingleValueResult);
    EXPECT_EQ(parser.GetParseResultInfo().resultType, AssignedSingleValueResult);

    parser.ClearParseState(true);
    // Returns 0 for the incomplete 1+ just as for the valid text above, so the return value does
    // not tell whether the text was accepted; the validity does.
    EXPECT_EQ(parser.ParseFromString("1+", false), 0);
    EXPECT_NE(parser.GetParseValidity(), Valid);
    EXPECT_EQ(parser.GetParseResultInfo().validity, parser.GetParseValidity());
    EXPECT_EQ(parser.GetParseResultInfo().resultType, parser.GetParseResultType());
}
