/*
 * Checks what can be done with an expression once the parser holds it staged: splitting it at a
 * function call, naming its value, saving it into a scope and listing the names it leaves
 * undefined. A test clears the parser, parses a text, acts on the staged tree and often reads it
 * back as infix text to see what changed. Saves collect in the document scope, so the slot numbers
 * expected later in a test depend on the saves before them. The last tests cover helpers for
 * names, identifiers and language settings.
 */
#include "ASTNode.h"
#include "CalcManagerFixture.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZLocaleSettings.h"
#include "symbol.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using namespace ZCalcParserLib;

namespace
{
class StagedExpressionTest : public CalcTest::CalcManagerFixture
{
protected:
    // Clearing first lets one test stage several texts in turn. The outcome of the parse is not
    // checked here.
    void Stage(const char* text)
    {
        Parser().ClearParseState(true);
        Parser().ParseFromString(text, false);
    }
    QString StagedText()
    {
        QString text;
        Parser().GenerateStagedExpressionInfixString(text);
        // The direction marks around names are not what these tests look at.
        return text.remove(QChar(0x200E));
    }
};

struct SplitCase
{
    const char* name;
    const char* text;
    FuncType function;
    // Tells the outcomes apart: 6 fills both strings, 4 and 5 fill only the first (with and
    // without an assignment), and 3, 2 and 0 fill neither.
    int result;
    const char* first;
    const char* second;
};

class StagedSplitTest : public StagedExpressionTest, public ::testing::WithParamInterface<SplitCase>
{
};
} // namespace

TEST_P(StagedSplitTest, SplitsAtTheOneCallAndLeavesTheTreeAsItWas)
{
    const SplitCase& c = GetParam();
    Stage(c.text);
    const QString before = StagedText();
    // A marker instead of an empty string shows whether the call wrote to the output at all.
    QString first = QStringLiteral("untouched");
    QString second = QStringLiteral("untouched");
    EXPECT_EQ(Parser().SplitCurrentExpressionByFunction(c.function, QStringLiteral("t"), first, second),
              c.result);
    EXPECT_EQ(first, QString::fromUtf8(c.first));
    EXPECT_EQ(second, QString::fromUtf8(c.second));
    EXPECT_EQ(StagedText(), before);
}

// In y=2*avg(x+1) something surrounds the call, so t takes its place and the second text defines t
// as the argument, without avg. In y=avg(x+1) the call is the whole value, so y=x+1 is enough and
// the second string is left alone.
INSTANTIATE_TEST_SUITE_P(
    Splits, StagedSplitTest,
    ::testing::Values(SplitCase{"InsideAProduct", "y=2*avg(x+1)", FuncAvg, 6, "y=2*t", "t=x+1"},
                      SplitCase{"TheWholeValue", "y=avg(x+1)", FuncAvg, 4, "y=x+1", "untouched"},
                      SplitCase{"TheWholeExpression", "avg(x)", FuncAvg, 5, "t=x", "untouched"},
                      SplitCase{"TwoCalls", "y=avg(x)+avg(z)", FuncAvg, 3, "untouched", "untouched"},
                      SplitCase{"NoCall", "y=x+1", FuncAvg, 2, "untouched", "untouched"},
                      SplitCase{"TwoArguments", "y=pow(x,2)", FuncPow, 0, "untouched", "untouched"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST_F(StagedExpressionTest, NamingWrapsAnExpressionAndMakesANewNameTheStagedSymbol)
{
    Stage("3*4");
    ASSERT_EQ(Parser().GetStagedExpressionAssignmentSymbol(false), nullptr);
    ASSERT_TRUE(Parser().SetStagedExpressionAssignmentSymbolName(QStringLiteral("v"), DocumentScope));
    symbol* v = Parser().GetStagedExpressionAssignmentSymbol(false);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->name, "v");
    EXPECT_EQ(Parser().GetStagedExpressionType(), Assignment);
    EXPECT_EQ(Parser().GetNewAssignmentSymbol(), v);
    EXPECT_TRUE(IsValidExpression(Parser().GetParseValidity())) << "validated again";
    EXPECT_EQ(StagedText(), QStringLiteral("v=3*4"));

    // The root is already an assignment now; wrapping it again would give u=v=3*4.
    ASSERT_TRUE(Parser().SetStagedExpressionAssignmentSymbolName(QStringLiteral("u"), DocumentScope));
    EXPECT_EQ(StagedText(), QStringLiteral("u=3*4")) << "an assignment only swaps its symbol";
    EXPECT_FALSE(Parser().SetStagedExpressionAssignmentSymbolName(QStringLiteral("w"), CurveFitScope));
}

TEST_F(StagedExpressionTest, SavingHandsTheStagedExpressionToTheScopeOnce)
{
    ZCalcScopeContainer* scope = Parser().GetCalculationContainer(DocumentScope);
    Stage("k=2");
    EXPECT_EQ(Parser().SaveExpressionToContainer(CurveFitScope, -1, false, ExperimentUID(), nullptr), -1)
        << "no container of that scope";
    EXPECT_TRUE(Parser().HasStagedExpression());
    EXPECT_EQ(Parser().SaveExpressionToContainer(-1, false, ExperimentUID(), nullptr), 0);
    EXPECT_FALSE(Parser().HasStagedExpression()) << "the scope owns it now";
    // Clearing after the save shows that ownership has moved: slot 0 must still be filled although
    // the parser has dropped its state.
    Parser().ClearParseState(true);
    EXPECT_FALSE(scope->IsExpressionEmpty(0));

    EXPECT_EQ(Parser().SaveParsedExpressionString(QStringLiteral("m=k+1"), DocumentScope, -1, false,
                                                  ExperimentUID(), nullptr),
              1);
    Stage("n=5");
    EXPECT_EQ(Parser().MoveExpressionIntoContainer(DocumentScope), 2);
    // Slot 2 already assigns n, so this move is refused and n=6 remains staged.
    Stage("n=6");
    EXPECT_EQ(Parser().MoveExpressionIntoContainer(DocumentScope), -1) << "the name is taken";
    EXPECT_TRUE(Parser().HasStagedExpression());
}

TEST_F(StagedExpressionTest, UndefinedNamesLeaveOutThoseTheScopeHoldsAPlaceholderFor)
{
    // Stages p with no value. Once saved it is a placeholder, so of the two names without a value
    // below only q is reported.
    ASSERT_TRUE(Parser().StageUndefinedVariableExpression(QStringLiteral("p"), true));
    EXPECT_EQ(Parser().GetStagedExpressionType(), BadAssignment);
    EXPECT_EQ(Parser().GetParseValidity(), IncompleteAssignment);
    ASSERT_EQ(Parser().SaveExpressionToContainer(DocumentScope, -1, false, ExperimentUID(), nullptr), 0);

    Stage("r=p+q");
    QStringList names;
    EXPECT_TRUE(Parser().GetUndefinedSymbols(names, DocumentScope));
    EXPECT_EQ(names, QStringList{QStringLiteral("q")});
}

TEST_F(StagedExpressionTest, APlaceholderNeedsABracketedRepositoryName)
{
    EXPECT_EQ(Parser().SaveAssignmentExpression(ExperimentUID(QUuid::createUuid()), DocumentScope, true), -1)
        << "no data source of that identifier";
    symbol unbracketed;
    unbracketed.SetName(const_cast<char*>("Position"));
    EXPECT_EQ(Parser().FindCorrespondingScopedSymbol(&unbracketed, DocumentScope, true), nullptr);
    symbol bracketed;
    bracketed.SetName(const_cast<char*>("[Run Time]"));
    symbol* scoped = Parser().FindCorrespondingScopedSymbol(&bracketed, DocumentScope, true);
    ASSERT_NE(scoped, nullptr);
    EXPECT_STREQ(scoped->name, "Run Time");
    EXPECT_EQ(scoped->delimiterUse, NameRequiresDelimiter("Run Time", &Parser()));
    // The names are string literals, which must not be released or written to, so both are taken
    // away before the local symbols are destroyed.
    unbracketed.SetName(nullptr);
    bracketed.SetName(nullptr);
}

TEST_F(StagedExpressionTest, MeasurementNamePortionsAndIdentifiers)
{
    // The ten characters of "[Position " lose the trailing blank and gain the missing closing
    // bracket, which the last argument asks for. The caller owns the returned array, hence the
    // unique_ptr.
    std::unique_ptr<char[]> portion(ZCalcParser::GetMeasurementStringPortion("[Position ", 0, 10, true));
    EXPECT_STREQ(portion.get(), "[Position]");
    portion.reset(ZCalcParser::GetMeasurementStringPortion("abcdef", 2, 3, false));
    EXPECT_STREQ(portion.get(), "cde");
    portion.reset(ZCalcParser::GetMeasurementStringPortion("abc", 2, 50, false));
    EXPECT_STREQ(portion.get(), "c") << "a length past the text is cut at its end";

    const ExperimentUID id(QUuid::createUuid());
    const QByteArray text = id.ToString().toLatin1() + "trailing";
    EXPECT_EQ(ZCalcParser::StringToExperimentUID(text.constData()), id);
    EXPECT_TRUE(ZCalcParser::StringToExperimentUID("not an identifier").IsNull());
    EXPECT_TRUE(ZCalcParser::StringToExperimentUID(nullptr).IsNull());
}

TEST_F(StagedExpressionTest, ThePreferredFunctionSymbolIsTheApplicationLanguagesOwn)
{
    ZCalcManager* manager = ZCalcManager::Instance();
    const uint16_t language = ZLocaleSettings::sLocaleSettingsInstance.GetApplicationLanguageID();
    symbol* sine = Parser().LookupFunction("sin");
    ASSERT_NE(sine, nullptr);
    symbol foreign;
    // One more than the application's language is a different number in any case, even when 65535
    // wraps to 0.
    foreign.SetLanguageID(uint16_t(language + 1));
    foreign.SetFunctionType(FuncSin);
    symbol* preferred = manager->GetPreferredFunctionSymbol(FuncSin, &foreign);
    // Which symbol wins depends on the language the test runs in: the sin found by lookup if it
    // belongs to that language, otherwise the symbol passed in is kept.
    if (sine->languageID == language)
        EXPECT_EQ(preferred, sine);
    else
        EXPECT_EQ(preferred, &foreign);
    EXPECT_EQ(manager->GetPreferredFunctionSymbol(FuncSin, nullptr), sine);
    foreign.SetLanguageID(language);
    EXPECT_EQ(manager->GetPreferredFunctionSymbol(FuncSin, &foreign), &foreign)
        << "already in the language: kept without a lookup";

    // The start values are the opposite of a decimal point with comma-separated arguments, so
    // under such settings a call that left them alone would fail.
    bool decimalComma = true;
    bool commaSeparator = false;
    EXPECT_TRUE(ZCalcManager::ApplicationSeparators(decimalComma, commaSeparator));
    EXPECT_EQ(decimalComma,
              ZLocaleSettings::sLocaleSettingsInstance.GetApplicationDecimalPoint() == QLatin1String(","));
    EXPECT_EQ(commaSeparator, ZLocaleSettings::sLocaleSettingsInstance.GetApplicationArgumentSeparator() ==
                                  QLatin1String(","));
}
