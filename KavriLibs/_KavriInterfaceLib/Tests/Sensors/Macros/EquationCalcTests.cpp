/*
 * Checks equation text from its tokens through its tree to the values computed sample by sample.
 * The parser tests turn parser output into strings, so a whole tree can be compared in one
 * expectation. The calculation tests mostly go through EquationRig: a test writes the input points
 * with Set, runs one calculation with Step, and then reads the time from the output's point.
 * Functions such as smooth and sum keep state between steps, so the order of the Set and Step
 * calls is part of what is tested. The sample period is a static shared between tests, so the
 * tests that use it assign it first.
 */
#include "EquationParser.h"
#include "KavriMacroCalc.h"
#include "KavriMacroManager.h"
#include "KavriMacroOpInput.h"
#include "KavriMacroOperation.h"
#include "LogRecorder.h"
#include "MacroTestSupport.h"
#include "SourcePath.h"
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace KavriMacroTest;

namespace
{
// The tree as text: a leaf's token, an inner node as token(child,child...).
QString EquationTreeText(const EquationParserNode* node)
{
    // Writing "null" for a missing node makes a failed parse show up as a text mismatch instead of
    // a crash.
    if (!node)
        return QStringLiteral("null");
    QString text = node->text;
    if (node->children.empty())
        return text;
    QStringList parts;
    for (const EquationParserNode* child : node->children)
        parts << EquationTreeText(child);
    return text + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// The result of Parse is ignored on purpose: "2x" is refused as an equation, yet its tokens are
// still there to be read.
QStringList EquationTokenTexts(const QString& equation)
{
    EquationParser parser;
    parser.Parse(equation);
    QStringList texts;
    for (const EquationParserNode* node : parser.GetTokens())
        texts << node->text;
    return texts;
}

// NaN compares unequal even to itself, so expectations on it must go through std::isnan or
// ExpectSameValue, not EXPECT_EQ.
constexpr double kNoPoint = std::numeric_limits<double>::quiet_NaN();

// Measurements 1 to 4 are inputs whose points the test sets; measurement 10 holds the equation.
class EquationRig
{
public:
    // The inputs are added before the equation's inputs are resolved, because resolving looks
    // measurements up by id on the sensor. The reset comes last, so a test starts from cleared
    // state.
    explicit EquationRig(const char* equation)
    {
        for (int id = 1; id <= 4; ++id)
            s.Add(id, {{"Type", "RawDigital"}, {"DataSize", "2"}});
        out = s.Add(10, {{"Equation", equation}})->GetMacro();
        calc = out->GetCalculation();
        // The null check comes first, so a rig whose output has no calculation reports unresolved
        // instead of crashing here.
        resolved = calc && calc->ResolveInputs();
        out->ResetMacro();
    }

    // Overwrites the input macro's point and valid flag directly, so no raw data is decoded. An
    // input keeps what was set until the next call, and a later Step sees it again. The lookup is
    // not checked, so the id must be one that the constructor added.
    void Set(int id, double time, double value, bool valid = true)
    {
        KavriMeasurementMacro* input = s.sensor.FindMeasurement(id)->GetMacro();
        input->Point() = ZPointEx<double>{time, value};
        input->SetValid(valid);
    }
    // The equation's value, or NaN when it yields no point.
    double Step()
    {
        // DoCalc leaves its result in the output macro, so a test that also wants the time must
        // read GetPoint().x after this call.
        out->DoCalc();
        return out->IsValid() ? out->GetValue() : kNoPoint;
    }

    MacroSensor s;
    KavriMeasurementMacro* out = nullptr;
    KavriMacroCalc* calc = nullptr;
    bool resolved = false;
};

// EXPECT_NEAR fails whenever one side is NaN, so an expected "no point" needs its own branch. An
// unexpected NaN in actual still fails in the second branch.
void ExpectSameValue(double expected, double actual, const std::string& what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
    else
        EXPECT_NEAR(actual, expected, 1e-12) << what;
}
} // namespace

// A chain of equal precedence nests to the right, so "10-4-3" means 10-(4-3). Higher precedence
// still binds first: "2^[1]*3" has the multiplication at the root. Changing the grouping would
// change the value of equations written without brackets.
TEST(EquationParser, ShapesTreesWithEqualPrecedenceGroupedFromTheRight)
{
    struct Row
    {
        const char* equation;
        const char* name;
        const char* tree;
    };
    // A minus directly before a number, at the start or after an operator, belongs to that number:
    // "-5+[1]" has the leaf -5, while "[3]-1" subtracts. Redundant brackets leave no node behind,
    // and the name before "=" is kept apart from the tree.
    const Row rows[] = {
        {"x = [1]*2", "x", "*([1],2)"},
        {"-5+[1]", "", "+(-5,[1])"},
        {"[1]*-2", "", "*([1],-2)"},
        {"smooth(5,[2])", "", "smooth(5,[2])"},
        {"((1))", "", "1"},
        {"1.5E+3", "", "1.5E+3"},
        {"10-4-3", "", "-(10,-(4,3))"},
        {"[1]/[2]*[3]", "", "/([1],*([2],[3]))"},
        {"2^3^2", "", "^(2,^(3,2))"},
        {"1+2*3-4", "", "+(1,-(*(2,3),4))"},
        {"2^[1]*3", "", "*(^(2,[1]),3)"},
        {"[3]-1", "", "-([3],1)"},
        {"f(g([1]),2)+1", "", "+(f(g([1]),2),1)"},
    };
    for (const Row& row : rows)
    {
        EquationParser parser;
        ASSERT_TRUE(parser.Parse(QString::fromLatin1(row.equation))) << row.equation;
        EXPECT_EQ(parser.GetResultName(), QString::fromLatin1(row.name)) << row.equation;
        EXPECT_EQ(EquationTreeText(parser.GetRoot()), QString::fromLatin1(row.tree)) << row.equation;
    }
}

TEST(EquationParser, SplitsNumbersExponentsAndNames)
{
    EXPECT_EQ(EquationTokenTexts(QStringLiteral("2*[1]")), QStringList({"2", "*", "[1]"}));
    // The minus after the exponent letter stays inside the number. In "x1-3" below it follows a
    // name and becomes an operator, while the digit stays in the name.
    EXPECT_EQ(EquationTokenTexts(QStringLiteral("1.5e-3")), QStringList({"1.5e-3"}));
    EXPECT_EQ(EquationTokenTexts(QStringLiteral("2x")), QStringList({"2", "x"}));
    EXPECT_EQ(EquationTokenTexts(QStringLiteral("[1] [2]")), QStringList({"[1]", "[2]"}));
    EXPECT_EQ(EquationTokenTexts(QStringLiteral("x1-3")), QStringList({"x1", "-", "3"}));
}

TEST(EquationParser, RefusesOperandsThatAreMissing)
{
    // "-[1]" is in the list because a minus is a sign only in front of a number; before a
    // measurement it is an operator that lacks its left operand. "2x" fails the other way round,
    // with two operands and no operator between them.
    const char* const bad[] = {"-[1]", "f()", "[1]+", "", "()", "2x", "(", "[1],"};
    for (const char* equation : bad)
    {
        // A fresh recorder for each row makes that row produce its own log line, so an earlier
        // failure cannot satisfy the check.
        KavriTest::LogRecorder log;
        EquationParser parser;
        EXPECT_FALSE(parser.Parse(QString::fromLatin1(equation))) << equation;
        EXPECT_FALSE(log.Lines().isEmpty()) << equation;
    }
    KavriTest::LogRecorder log;
    EquationParser parser;
    EXPECT_FALSE(parser.Parse(QStringLiteral("-[1]")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed to build tree from infix")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed to build tree:2")));
}

// A closing bracket without a partner ends the equation, so "*9" is dropped and "[1]+2" remains. A
// bracket still open at the end of the text is treated as closed there.
TEST(EquationParser, UnbalancedBracketsBuildFromWhatIsThere)
{
    EquationParser surplus;
    ASSERT_TRUE(surplus.Parse(QStringLiteral("[1]+2)*9")));
    EXPECT_EQ(EquationTreeText(surplus.GetRoot()), QStringLiteral("+([1],2)"));
    EquationParser missing;
    ASSERT_TRUE(missing.Parse(QStringLiteral("smooth(3,[1]")));
    EXPECT_EQ(EquationTreeText(missing.GetRoot()), QStringLiteral("smooth(3,[1])"));
}

TEST(EquationParser, DeepNestingIsRefusedNotRecursedInto)
{
    // Recursion that followed the input this far down could exhaust the stack, so the parser has
    // to give up by itself and return false.
    const QString deep = QString(100000, QLatin1Char('(')) + QStringLiteral("1");
    EquationParser parser;
    EXPECT_FALSE(parser.Parse(deep));
    KavriMacroCalc calc;
    // No brackets are needed for depth: "1-1-1" groups as 1-(1-1), so each further "-1" adds a
    // level. A chain of 100 must still build, which keeps the depth limit from being set too low.
    EXPECT_FALSE(calc.BuildCalculation(QStringLiteral("1") + QStringLiteral("-1").repeated(100000)));
    EXPECT_TRUE(calc.BuildCalculation(QStringLiteral("1") + QStringLiteral("-1").repeated(100)));
}

// Rows printed by gen_equation_table.py, an evaluator of its own with the same grouping.
TEST(KavriMacroCalc, ConstantEquationsMatchTheOracle)
{
    struct Row
    {
        const char* equation;
        double value;
    };
    // The chained rows tell right grouping from left: 100/(10/5) is 50, 8/(2*4) is 1, 17%(5%3) is
    // 17%2 = 1, and 1-(2*9-4) is -13. "-2^2" is 4 because the sign belongs to the number, giving
    // (-2)^2. "SQRT(16)+1" shows that function names ignore case, and windchill(20,10) hands the
    // temperature back unchanged.
    const Row rows[] = {
        {"10-4-3", 9.0},
        {"100/10/5", 50.0},
        {"2^3^2", 512.0},
        {"8/2*4", 1.0},
        {"2*3+4*5-6", 20.0},
        {"1-2*3^2-4", -13.0},
        {"17%5%3", 1.0},
        {"(10-4)-3", 3.0},
        {"2^-1", 0.5},
        {"-2^2", 4.0},
        {"3*-2+1", -5.0},
        {"((2+3))*4", 20.0},
        {"1.5E+3/3", 500.0},
        {".5*4", 2.0},
        {"sqrt(2)", 1.4142135623730951},
        {"SQRT(16)+1", 5.0},
        {"limit(5,0,3)", 3.0},
        {"limit(-1,0,3)", 0.0},
        {"limit(2,0,3)", 2.0},
        {"dewpoint(20,50)", 8.471472355431608},
        {"windchill(-5,10)", -13.654588920943363},
        {"windchill(20,10)", 20.0},
        {"heatindex(30,70)", 40.90168273654483},
    };
    for (const Row& row : rows)
    {
        EquationRig rig{row.equation};
        ASSERT_TRUE(rig.resolved) << row.equation;
        // These equations have no input to take a time from, so the output's own time is set to a
        // recognisable 7 and must survive the calculation.
        rig.out->Point().x = 7.0;
        ExpectSameValue(row.value, rig.Step(), row.equation);
        EXPECT_EQ(rig.out->GetPoint().x, 7.0) << row.equation;
    }
}

// With both inputs valid the value is 3*2+4 = 10, and the time is 2.0, that of [2], the last input
// in the equation. One invalid input is enough to suppress the point.
TEST(KavriMacroCalc, TakesTheLastInputsTimeAndNeedsEveryInputValid)
{
    EquationRig rig{"[1]*2+[2]"};
    ASSERT_TRUE(rig.resolved);
    rig.Set(1, 1.0, 3.0);
    rig.Set(2, 2.0, 4.0, false);
    EXPECT_TRUE(std::isnan(rig.Step()));
    rig.Set(2, 2.0, 4.0);
    EXPECT_EQ(rig.Step(), 10.0);
    EXPECT_EQ(rig.out->GetPoint().x, 2.0);

    // A bare number as the whole equation behaves differently from an operation on numbers: it
    // sets the time to 0 instead of leaving the output's time alone.
    EquationRig constant{"5"};
    constant.out->Point().x = 3.0;
    EXPECT_EQ(constant.Step(), 5.0);
    EXPECT_EQ(constant.out->GetPoint().x, 0.0);
}

// Each row runs twice, with a reset between: the second run must repeat the first.
TEST(KavriMacroCalc, StatefulFunctionsOverASeriesAndAfterAReset)
{
    struct Row
    {
        const char* equation;
        std::vector<double> inputs;
        std::vector<double> outputs;
    };
    // smooth(3) averages what it has until its window is full: 3, (3+6)/2 = 4.5, (3+6+9)/3 = 6,
    // then (6+9+12)/3 = 9. chgfilter measures against the last value it let through, so 1.6 passes
    // because it is 0.6 away from 1.0, although only 0.4 from the 1.2 before it. limit without its
    // upper bound yields no point.
    const Row rows[] = {
        {"smooth(3,[1])", {3, 6, 9, 12}, {3, 4.5, 6, 9}},
        {"smooth(1,[1])", {3, 6}, {3, 6}},
        {"chgfilter(0.5,[1])", {1.0, 1.2, 1.6, 1.7}, {1.0, kNoPoint, 1.6, kNoPoint}},
        {"deriv([1])", {0, 2, 6}, {kNoPoint, 2, 4}},
        {"sum([1])", {1, 2, 3}, {1, 3, 6}},
        {"last(0,[1])", {4, 5, 6}, {kNoPoint, 4, 5}},
        {"limit([1],0)", {1, 2}, {kNoPoint, kNoPoint}},
    };
    for (const Row& row : rows)
    {
        EquationRig rig{row.equation};
        ASSERT_TRUE(rig.resolved) << row.equation;
        for (int run = 0; run < 2; ++run)
        {
            rig.out->ResetMacro();
            for (size_t i = 0; i < row.inputs.size(); ++i)
            {
                // The index serves as the time, so samples are one unit apart and deriv gives
                // plain differences: 2-0 = 2, then 6-2 = 4.
                rig.Set(1, static_cast<double>(i), row.inputs[i]);
                ExpectSameValue(row.outputs[i], rig.Step(),
                                std::string(row.equation) + " #" + std::to_string(i));
            }
        }
    }
}

// A point that chgfilter lets through keeps its own time, 0.9. Since it drops samples, the output
// no longer counts as regularly spaced. deriv puts its slope (3-0)/(2-1) = 3 midway between the
// two samples, at 1.5.
TEST(KavriMacroCalc, FilteredAndDerivedPointsCarryTheirOwnTimes)
{
    EquationRig chg{"chgfilter(0.5,[1])"};
    chg.Set(1, 0.5, 1.0);
    chg.Step();
    chg.Set(1, 0.7, 1.2);
    chg.Step();
    chg.Set(1, 0.9, 1.6);
    EXPECT_EQ(chg.Step(), 1.6);
    EXPECT_EQ(chg.out->GetPoint().x, 0.9);
    EXPECT_FALSE(chg.out->HasRegularTimeInterval());

    EquationRig deriv{"deriv([1])"};
    deriv.Set(1, 1.0, 0.0);
    deriv.Step();
    deriv.Set(1, 2.0, 3.0);
    EXPECT_EQ(deriv.Step(), 3.0);
    EXPECT_EQ(deriv.out->GetPoint().x, 1.5);
    EXPECT_FALSE(deriv.calc->IsFirstValueOnInterval());
}

TEST(KavriMacroCalc, DiffPairsTwoInputsAndDividesOnRequest)
{
    // The two inputs are valid in different steps, so diff has to remember the first half until
    // the second arrives. The result lies midway in time, (1+3)/2 = 2. With the third argument the
    // value is (1-5)/(3-1) = -2; without it the value is 4, the opposite sign to 1-5.
    for (const char* equation : {"diff([1],[2],1)", "diff([1],[2])"})
    {
        EquationRig rig{equation};
        rig.Set(1, 1.0, 5.0);
        rig.Set(2, 3.0, 1.0, false);
        EXPECT_TRUE(std::isnan(rig.Step())) << equation;
        rig.Set(1, 1.0, 5.0, false);
        rig.Set(2, 3.0, 1.0);
        const double value = rig.Step();
        EXPECT_EQ(rig.out->GetPoint().x, 2.0) << equation;
        EXPECT_EQ(value, std::string(equation) == "diff([1],[2],1)" ? -2.0 : 4.0);
        // Both halves are used up by a result.
        EXPECT_TRUE(std::isnan(rig.Step())) << equation;
    }
}

TEST(KavriMacroCalc, CountEmitsTheSumOncePerInterval)
{
    // The period is static and outlives a test, and the ultrasound test leaves it at 0.5, so it
    // must be set here for the result not to depend on test order.
    KavriMacroOperation::sCurSamplePeriod = 0.1;
    EquationRig rig{"count([1],1)"};
    std::vector<double> emitted;
    for (int i = 0; i < 40; ++i)
    {
        rig.Set(1, i * 0.1, 1.0);
        const double v = rig.Step();
        if (!std::isnan(v))
            emitted.push_back(v);
    }
    // The loop below would pass on an empty list, so the number of results is checked first. Forty
    // samples 0.1 apart reach 3.9, enough for three intervals of 1.
    ASSERT_GE(emitted.size(), 3u);
    // Ten samples of 1.0 fill an interval. The tolerance of one sample allows for i * 0.1 rounding
    // to either side of an interval's edge.
    for (double v : emitted)
        EXPECT_NEAR(v, 10.0, 1.0);
}

// An invalid input before the first good one gives nothing, since there is no point to repeat.
// Afterwards the held point comes back with its old time, 2.0 and not 3.0, so repeated results do
// not advance in time.
TEST(KavriMacroCalc, CacheHoldsTheLastGoodPoint)
{
    EquationRig rig{"cache([1])"};
    rig.Set(1, 1.0, 3.0, false);
    EXPECT_TRUE(std::isnan(rig.Step()));
    rig.Set(1, 2.0, 4.0);
    EXPECT_EQ(rig.Step(), 4.0);
    rig.Set(1, 3.0, 9.0, false);
    EXPECT_EQ(rig.Step(), 4.0);
    EXPECT_EQ(rig.out->GetPoint().x, 2.0);
}

TEST(KavriMacroCalc, UltrasoundCorrectsForTheEchoMovingDuringASample)
{
    KavriMacroOperation::sCurSamplePeriod = 0.1;
    EquationRig rig{"usound([1],340)"};
    rig.Set(1, 1.0, 1000.0);
    // The correction compares two echoes, so the first sample can only be stored.
    EXPECT_TRUE(std::isnan(rig.Step()));
    rig.Set(1, 1.1, 1100.0);
    // Uncorrected, 340 * 1100e-6 / 2 is 0.187. The echo grew by 0.0001 over the step, and 0.2001
    // is twice the sample period plus that growth. The result carries the time of the earlier
    // sample, 1.0.
    EXPECT_NEAR(rig.Step(), 0.187 * (1.0 - 0.0001 / 0.2001), 1e-12);
    EXPECT_EQ(rig.out->GetPoint().x, 1.0);

    // At this longer period the value comes out uncorrected, 340 * 1000e-6 / 2 = 0.17, with the
    // sample's own time. The change takes effect on the existing rig, so the period must be read
    // while calculating and not fixed when the equation is built.
    KavriMacroOperation::sCurSamplePeriod = 0.5;
    rig.Set(1, 1.2, 1000.0);
    EXPECT_NEAR(rig.Step(), 0.17, 1e-12);
    EXPECT_EQ(rig.out->GetPoint().x, 1.2);
}

TEST(KavriMacroCalc, ASmoothingWindowThatGrowsStartsOver)
{
    EquationRig rig{"smooth([2],[1])"};
    rig.Set(2, 0.0, 2.0);
    rig.Set(1, 0.0, 2.0);
    EXPECT_EQ(rig.Step(), 2.0);
    rig.Set(1, 1.0, 4.0);
    EXPECT_EQ(rig.Step(), 3.0);
    // Growing the window from 2 to 4 discards the samples held so far, so the next mean is 10
    // alone and not a mix with 2 and 4. The window then fills again up to (10+20+30+40)/4 = 25 and
    // slides to (20+30+40+50)/4 = 35.
    rig.Set(2, 0.0, 4.0);
    const double later[] = {10, 20, 30, 40, 50};
    const double means[] = {10, 15, 20, 25, 35};
    for (int i = 0; i < 5; ++i)
    {
        rig.Set(1, 2.0 + i, later[i]);
        EXPECT_EQ(rig.Step(), means[i]) << i;
    }
}

// The window is bounded as the data side bounds a smoothing span.
TEST(KavriMacroCalc, ASmoothingWindowPastTheLongestSpanIsRefused)
{
    // A constant window is already checked when the equation is built. 102 is the first refused
    // length and 101 the last accepted one, and a refusal is logged exactly once.
    for (const char* equation : {"smooth(9999999999,[1])", "smooth(888888888,[1])", "smooth(102,[1])"})
    {
        KavriTest::LogRecorder log;
        KavriMacroCalc calc;
        EXPECT_FALSE(calc.BuildCalculation(QString::fromLatin1(equation))) << equation;
        EXPECT_EQ(log.Lines().filter("out of range").size(), 1) << equation;
    }
    KavriMacroCalc longest;
    EXPECT_TRUE(longest.BuildCalculation(QStringLiteral("smooth(101,[1])")));

    // A window read from another measurement gives no point while it is out of range.
    EquationRig rig{"smooth([2],[1])"};
    // The build cannot judge a window that comes from a measurement, so the equation resolves and
    // the same bound applies at each step. Windows that are too long, or NaN, give no point, but a
    // negative one still gives the value.
    ASSERT_TRUE(rig.resolved);
    const struct
    {
        double window;
        double value;
    } rows[] = {{1e10, kNoPoint}, {888888888, kNoPoint}, {std::nan(""), kNoPoint},
                {-1e10, 7.0},     {102, kNoPoint},       {101, 7.0}};
    for (const auto& row : rows)
    {
        // The reset leaves a single sample in the window, so an accepted window yields 7 whatever
        // its length.
        rig.out->ResetMacro();
        rig.Set(2, 0.0, row.window);
        rig.Set(1, 1.0, 7.0);
        ExpectSameValue(row.value, rig.Step(), std::to_string(row.window));
    }
}

TEST(KavriMacroCalc, NamesAndArgumentsThatBuildNothing)
{
    struct Row
    {
        const char* equation;
        const char* line;
    };
    // The sum row shows that an argument beyond the fourth is still checked: the unknown function
    // in fifth place fails the whole build, although a valid fifth argument would merely be
    // dropped.
    const Row rows[] = {
        {"foo([1])", "Unrecognized operator/function 'foo'"},
        {"2 ! 3", "Unrecognized operator/function '!'"},
        {"x+1", "Variable 'x' does not start with '['"},
        {"sum(1,2,3,4,foo(1))", "Unrecognized operator/function 'foo'"},
    };
    for (const Row& row : rows)
    {
        KavriTest::LogRecorder log;
        KavriMacroCalc calc;
        EXPECT_FALSE(calc.BuildCalculation(QString::fromLatin1(row.equation))) << row.equation;
        EXPECT_EQ(calc.GetRoot(), nullptr);
        EXPECT_TRUE(log.Contains(QString::fromLatin1(row.line))) << row.equation;
    }

    // The recorder has to exist before the rig, because the rig's constructor resolves the inputs
    // and logs the failure. The equation itself parses; it is the lookup of 7 that fails, which
    // discards the tree, and a step then yields no point.
    KavriTest::LogRecorder log;
    EquationRig missing{"[1]+[7]"};
    EXPECT_FALSE(missing.resolved);
    EXPECT_EQ(missing.calc->GetRoot(), nullptr);
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed to find measurement id 7")));
    EXPECT_TRUE(std::isnan(missing.Step()));
}

// An operation takes at most four arguments. The dropped [12] must not stay among the inputs
// either, or resolving would demand a measurement that the calculation does not use.
TEST(KavriMacroCalc, AFifthArgumentIsDroppedWithItsInputs)
{
    KavriMacroCalc calc;
    ASSERT_TRUE(calc.BuildCalculation(QStringLiteral("combine([1],[2],[3],[4],[12])")));
    EXPECT_EQ(calc.GetRoot()->childCount, 4);
    ASSERT_EQ(calc.GetInputs().size(), 4u);
    EXPECT_EQ(calc.GetInputs().back()->GetMeasurementID(), 4);

    // Too few arguments are handled quietly: the equation builds and resolves, nothing is logged,
    // and the steps simply give no point.
    KavriTest::LogRecorder log;
    EquationRig rig{"limit([1],0)"};
    rig.Set(1, 0.0, 5.0);
    EXPECT_TRUE(rig.resolved);
    EXPECT_TRUE(std::isnan(rig.Step()));
    EXPECT_TRUE(log.Lines().isEmpty());
}

TEST(KavriMacroCalc, EveryShippedEquationBuilds)
{
    QDomDocument catalogue;
    ASSERT_TRUE(LoadShippedCatalogue(catalogue));

    const QDomNodeList list = catalogue.elementsByTagName(QStringLiteral("Sensor"));
    for (int i = 0; i < list.size(); ++i)
    {
        const QDomElement element = list.at(i).toElement();
        // One recorder per sensor lets a failing line be reported with the id of the sensor that
        // caused it. Only the two equation messages count here; other log lines are let through.
        KavriTest::LogRecorder log;
        KavriSensor sensor(nullptr, element.attribute(QStringLiteral("ID")).toInt());
        const KavriMeasurementVector measurements = AddCatalogueMeasurements(sensor, element);
        KavriMacroManager manager;
        manager.BuildMacroList(measurements);
        const std::string id = element.attribute(QStringLiteral("ID")).toStdString();
        for (const QString& line : log.Lines())
        {
            EXPECT_FALSE(line.startsWith(QStringLiteral("Failed to parse macro equation")))
                << id << " " << line.toStdString();
            EXPECT_FALSE(line.startsWith(QStringLiteral("Failed to find measurement id")))
                << id << " " << line.toStdString();
        }
    }
}
