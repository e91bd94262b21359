/*
 * Tests curve-fit models that users type as text, from parsing up to a complete fit. A model is
 * parsed first, then told which variable is the independent one, and can then be evaluated or
 * turned into a format string. Parameters are passed by position, in the order in which the
 * variables first appear, and the independent variable keeps a slot that is not read. The later
 * tests get models from ZCalcManager and its service, and the last compares a typed line with the
 * built-in one on the same data.
 */
#include "Bundles/CurveFitTestSupport.h"
#include "CalcManagerFixture.h"
#include "CalcRepositoryFixture.h"
#include "ICalculationServices.h"
#include "IUserCurveFitExpressionService.h"
#include "PolynomialFunc.h"
#include "ZCalcManager.h"
#include "ZUserCurveFitExpression.h"
#include "ZUserCurveFitFunction.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace ZCalcParserLib;

namespace
{
// Fills in the value alone; the other members of Params keep their defaults.
QVector<ZData::CurveFit::Params> FitParameters(std::initializer_list<double> values)
{
    QVector<ZData::CurveFit::Params> parameters;
    for (double value : values)
    {
        ZData::CurveFit::Params p;
        p.value = value;
        parameters.append(p);
    }
    return parameters;
}

// GetVariableNames appends to the list it is given, so this starts with an empty one.
QStringList VariableNames(const ZUserCurveFitExpression& model, bool includeIndependent)
{
    QStringList names;
    model.GetVariableNames(includeIndependent, names);
    return names;
}

// A new fixture object is made for each test, so every test starts with a model that has parsed
// nothing.
class UserCurveFitExpressionTest : public CalcTest::CalcManagerFixture
{
protected:
    ZUserCurveFitExpression model;
};
} // namespace

TEST_F(UserCurveFitExpressionTest, ALineHasItsParametersAroundTheIndependentVariable)
{
    model.ParseExpression(QStringLiteral("a*x+b"));
    EXPECT_EQ(VariableNames(model, true), QStringList({"a", "x", "b"}));
    EXPECT_EQ(model.GetExpressionFormatString(), QString()) << "no independent variable yet";

    // Returns the position among the variables in order of appearance: a is 0, x is 1 and b is 2.
    EXPECT_EQ(model.IdentifyIndependentVariable(QStringLiteral("x")), 1);
    EXPECT_EQ(model.GetVariableCount(false), 2);
    EXPECT_EQ(model.QueryVariableCount(true), 3);
    EXPECT_EQ(VariableNames(model, false), QStringList({"a", "b"}));
    EXPECT_EQ(model.GetExpression(false), QStringLiteral("a*x+b"));
    // The independent variable becomes the placeholder %1 and the parameters keep their names. The
    // check after it makes sure that building this string does not leave the placeholder in the
    // model.
    EXPECT_EQ(model.GetExpressionFormatString(), QStringLiteral("a*%1+b"));
    EXPECT_EQ(model.GetExpression(false), QStringLiteral("a*x+b")) << "the name comes back after the format";

    double y = 0.0;
    // The slots are a = 2, x = 0 and b = 3. The first argument supplies x, so the result is 2 * 4
    // + 3 = 11.
    ASSERT_TRUE(model.EvaluateExpression(4.0, FitParameters({2.0, 0.0, 3.0}), y));
    EXPECT_DOUBLE_EQ(y, 11.0);
    // If the 99 in the slot of x were used, the result would be 50.5; with x = -1 it is 0.5 * -1 +
    // 1 = 0.5.
    ASSERT_TRUE(model.EvaluateExpression(-1.0, FitParameters({0.5, 99.0, 1.0}), y));
    EXPECT_DOUBLE_EQ(y, 0.5) << "the independent variable's slot is not read";
    QChar unrecognized(QLatin1Char('?'));
    EXPECT_TRUE(IsValidExpression(model.GetExpressionValidity(unrecognized)));
}

TEST_F(UserCurveFitExpressionTest, ConstantsAndRepeatsAreNoExtraParameters)
{
    // The escaped bytes form a single UTF-8 character, so the text has to go through fromUtf8.
    // That constant and e need no parameters, and the repeated a is listed once.
    model.ParseExpression(QString::fromUtf8("a*sin(\xCF\x80*x)+a*e"));
    EXPECT_EQ(VariableNames(model, true), QStringList({"a", "x"}));
    ASSERT_EQ(model.IdentifyIndependentVariable(QStringLiteral("x")), 1);
    double y = 0.0;
    ASSERT_TRUE(model.EvaluateExpression(0.5, FitParameters({2.0, 0.0}), y));
    // At x = 0.5 the sine is 1, which leaves 2 * 1 + 2 * e, about 7.44.
    EXPECT_NEAR(y, 2.0 + 2.0 * 2.718281828459045, 1e-12);

    QStringList names;
    model.GetVariableNames(true, names);
    model.GetVariableNames(true, names);
    EXPECT_EQ(names, QStringList({"a", "x", "a", "x"})) << "names are appended";
}

TEST_F(UserCurveFitExpressionTest, ChoosingTheIndependentVariable)
{
    model.ParseExpression(QStringLiteral("a*x+b"));
    EXPECT_EQ(model.IdentifyIndependentVariable(QStringLiteral("q")), -1);
    // Valid positions are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(model.IdentifyIndependentVariable(3), -1) << "an index equal to the count";
    EXPECT_EQ(model.IdentifyIndependentVariable(QStringLiteral("x")), 1);
    // Choosing again moves the role: a becomes the independent variable and x turns back into an
    // ordinary parameter.
    EXPECT_EQ(model.IdentifyIndependentVariable(QStringLiteral("a")), 0);
    EXPECT_EQ(model.GetVariableCount(true) - model.GetVariableCount(false), 1);
    EXPECT_EQ(VariableNames(model, false), QStringList({"x", "b"}));
    double y = 0.0;
    // Now the first argument supplies a, and x takes 5 from its slot: 2 * 5 + 1 = 11. The 0 in the
    // slot of a is ignored.
    ASSERT_TRUE(model.EvaluateExpression(2.0, FitParameters({0.0, 5.0, 1.0}), y));
    EXPECT_DOUBLE_EQ(y, 11.0) << "x reads its parameter again";
    EXPECT_EQ(model.GetExpressionFormatString(), QStringLiteral("%1*x+b"));
}

TEST_F(UserCurveFitExpressionTest, RenamingTheIndependentVariableRewritesTheModel)
{
    model.ParseExpression(QStringLiteral("a*x+b"));
    // No independent variable has been chosen yet and no variable has this name, so there is
    // nothing to rename.
    EXPECT_EQ(model.ReplaceIndependentVariable(QStringLiteral("nope"), QStringLiteral("t")), -1);
    ASSERT_EQ(model.IdentifyIndependentVariable(QStringLiteral("x")), 1);
    // Once a variable is chosen, that one is renamed, and the old name passed in does not have to
    // match. It keeps position 1, so the parameter slots stay as they were.
    EXPECT_EQ(model.ReplaceIndependentVariable(QStringLiteral("ignored"), QStringLiteral("t")), 1);
    EXPECT_EQ(model.GetExpression(false), QStringLiteral("a*t+b"));
    EXPECT_EQ(VariableNames(model, true), QStringList({"a", "t", "b"}));
    EXPECT_NE(model.GetVariableSymbol(QStringLiteral("t")), nullptr);
    double y = 0.0;
    ASSERT_TRUE(model.EvaluateExpression(4.0, FitParameters({2.0, 0.0, 3.0}), y));
    EXPECT_DOUBLE_EQ(y, 11.0);
}

TEST_F(UserCurveFitExpressionTest, ModelsWithoutAUsableValue)
{
    double y = 42.0;
    QChar unrecognized(QLatin1Char('?'));
    // The character is set beforehand to show that a model without text reports a syntax error and
    // leaves this output alone.
    EXPECT_EQ(model.GetExpressionValidity(unrecognized), SyntaxError) << "nothing parsed";
    EXPECT_EQ(unrecognized, QLatin1Char('?'));
    EXPECT_FALSE(model.EvaluateExpression(1.0, FitParameters({1.0}), y));
    EXPECT_EQ(model.GetExpression(false), QString());

    model.ParseExpression(QStringLiteral("sqrt(a)"));
    // The root of -1 has no real value, so evaluation fails and y keeps its 42. The same model
    // works again with 4, so one failure does not spoil it.
    EXPECT_FALSE(model.EvaluateExpression(0.0, FitParameters({-1.0}), y));
    EXPECT_EQ(y, 42.0) << "y is left alone";
    ASSERT_TRUE(model.EvaluateExpression(0.0, FitParameters({4.0}), y));
    EXPECT_DOUBLE_EQ(y, 2.0);

    model.ParseExpression(QStringLiteral("a*+"));
    EXPECT_FALSE(IsValidExpression(model.GetExpressionValidity(unrecognized)));
    // A text that fails to parse leaves no variables behind, not even the a that was read before
    // the error.
    EXPECT_EQ(model.GetVariableCount(true), 0);
    y = 42.0;
    EXPECT_FALSE(model.EvaluateExpression(1.0, FitParameters({1.0, 1.0}), y));
    EXPECT_EQ(y, 42.0);

    model.ParseExpression(QStringLiteral("a*x"));
    ASSERT_EQ(model.IdentifyIndependentVariable(QStringLiteral("x")), 1);
    model.ParseExpression(QStringLiteral("c*y"));
    // The chosen variable belongs to the old text. Keeping position 1 would silently make y the
    // independent variable of the new one.
    EXPECT_EQ(model.GetExpressionFormatString(), QString())
        << "a new text starts without independent variable";
    EXPECT_EQ(VariableNames(model, true), QStringList({"c", "y"}));
}

TEST_F(UserCurveFitExpressionTest, TheManagerHandsOutModelsThatSurviveItsReset)
{
    ZCalcManager* manager = ZCalcManager::Instance();
    ZCalculationSupport::IUserCurveFitExpression* first = manager->CreateUserCurveFitExpression();
    ZCalculationSupport::IUserCurveFitExpression* second = manager->CreateUserCurveFitExpression();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    IUserCurveFitExpressionAccess* access = ZCalcManager::CurveFitAccessOf(first);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(ZCalcManager::CurveFitAccessOf(nullptr), nullptr);

    access->ParseExpression(QStringLiteral("a*exp(-b*x)"));
    // The variables in order are a, b and x; the function name exp does not count.
    ASSERT_EQ(access->IdentifyIndependentVariable(QStringLiteral("x")), 2);
    // The model's tree points at the function table and the constants, which a reset rebuilds.
    manager->Reset();
    EXPECT_EQ(access->GetExpressionFormatString(), QStringLiteral("a*exp(-b*%1)"));
    double y = 0.0;
    // With a = 3, b = 2 and x = 1 the value is 3 * exp(-2), about 0.406. The last slot belongs to
    // x and is ignored.
    ASSERT_TRUE(first->EvaluateExpression(1.0, FitParameters({3.0, 2.0, 0.0}), y));
    EXPECT_NEAR(y, 3.0 * std::exp(-2.0), 1e-12);

    // This model lives on the stack and did not come from the manager, so a release that deleted
    // it would corrupt memory. Both it and a null pointer have to be passed over.
    ZUserCurveFitExpression foreign;
    manager->ReleaseUserCurveFitExpression(&foreign);
    manager->ReleaseUserCurveFitExpression(nullptr);
    manager->ReleaseUserCurveFitExpression(second);
    ASSERT_TRUE(first->EvaluateExpression(1.0, FitParameters({3.0, 2.0, 0.0}), y)) << "the other one stays";
}

namespace
{
class UserCurveFitTest : public CalcTest::CalcRepositoryFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first and, in TearDown, taken down last, so that the
        // fit exists only while its surroundings do.
        CalcRepositoryFixture::SetUp();
        mainQueue.AdoptThread(QThread::currentThread());
        fit = std::make_unique<ZCurveFit>(&owner);
        fit->SetInputBundle(&bundle);
    }
    void TearDown() override
    {
        fit.reset();
        CalcRepositoryFixture::TearDown();
    }

    // Runs one fit to its end and returns the fitted parameters. The end is reported through the
    // owner's counter, so messages are pumped until the counter moves or the time limit passes.
    QVector<ZData::CurveFit::Params> Fit(ZData::IDataCurveFitFunction& function,
                                         const QVector<ZData::CurveFit::Params>& start)
    {
        fit->SetActiveFunction(&function);
        fit->SetParams(start);
        // Read before the fit starts: a fit that finished at once would otherwise already be in
        // the count, and the wait would run into its limit.
        const int before = owner.finishedCalls;
        fit->EvaluateFit();
        // EXPECT is needed here, since the fatal ASSERT forms cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(KavriTest::PumpUntil([&] { return owner.finishedCalls > before; }, 20000));
        return fit->GetParams();
    }

    ThreadWithMessageQueue mainQueue;
    KavriTest::CurveFitRowsBundle bundle;
    KavriTest::CurveFitOwnerLog owner;
    std::unique_ptr<ZCurveFit> fit;
};
} // namespace

TEST_F(UserCurveFitTest, AUserLineMatchesTheBuiltInLine)
{
    ASSERT_EQ(repo->GetCalculationServices(), ZCalcManager::Instance()->GetCalculationServices())
        << "the manager registers its services while it lives";
    ZCalculationSupport::IUserCurveFitExpressionService* service =
        repo->GetCalculationServices()->GetUserCurveFitExpressionService();
    ASSERT_NE(service, nullptr);
    ZUserCurveFitFunction user(service, service->CreateUserCurveFitExpression());
    // The model text is valid, but t does not occur in it, so the function refuses the pair.
    EXPECT_FALSE(user.SetModel(QStringLiteral("a*x+b"), QStringLiteral("t"))) << "no such variable";
    ASSERT_TRUE(user.SetModel(QStringLiteral("a*x+b"), QStringLiteral("x")));
    EXPECT_EQ(user.GetFunctionType(), ZData::CurveFit::USER);
    EXPECT_EQ(user.GetNumberOfParameters(), 2);
    // Unlike the bare expression, the function takes no slot for x: the two values are a = 2 and b
    // = 3, which gives 2 * 4 + 3 = 11.
    EXPECT_DOUBLE_EQ(user.Evaluate(4.0, FitParameters({2.0, 3.0})), 11.0);

    std::vector<double> x;
    std::vector<double> y;
    for (int i = 0; i < 20; ++i)
    {
        x.push_back(0.5 * i);
        // The sine term keeps the points off an exact line in a repeatable way. Both fits are then
        // left with a real error, and must agree on the same least-squares minimum instead of a
        // perfect match.
        y.push_back(1.5 + 2.3 * x.back() + 0.2 * std::sin(1.7 * i));
    }
    bundle.SetRows(x, y);
    PolynomialFunc line;
    const QVector<ZData::CurveFit::Params> builtIn = Fit(line, FitParameters({0.0, 0.0}));
    // Saved now, because the same fit object runs the second function next and replaces its error.
    const double builtInError = fit->GetMeanSquaredError();
    const QVector<ZData::CurveFit::Params> fitted = Fit(user, FitParameters({1.0, 1.0}));
    ASSERT_EQ(fitted.size(), 2);
    EXPECT_LE(fit->GetLastError(), ZData::CurveFit::ReductionAndStepWithinTolerance);
    // The orders differ: the built-in line holds the intercept first and the slope second, while
    // the typed model has a, the slope, first.
    EXPECT_NEAR(fitted[0].value, builtIn[1].value, 1e-6) << "slope";
    EXPECT_NEAR(fitted[1].value, builtIn[0].value, 1e-6) << "intercept";
    EXPECT_NEAR(fit->GetMeanSquaredError(), builtInError, 1e-9);
}
