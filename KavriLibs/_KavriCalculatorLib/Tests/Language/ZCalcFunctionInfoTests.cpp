/*
 * Checks the calculator's function names at two levels: the fixed rows that ZCalcFunctionInfo
 * gives out by row index or function type, and the symbol table a parser looks names up in. The
 * first four tests need no parser and use static calls or a local ZCalcFunctionInfo. The later
 * ones go through the fixture's Parser() and change its table as they look up, disable, add and
 * remove names, so the order of statements within such a test matters.
 */
#include "CalcManagerFixture.h"
#include "CalcTestSupport.h"
#include "FunctionTokens.h"
#include "GreekSymbols.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcParser.h"
#include "symbol.h"
#include <QByteArray>
#include <gtest/gtest.h>

using namespace ZCalcParserLib;

TEST(ZCalcFunctionInfoTest, RowsTypesAndArguments)
{
    // Rows run from 0 to 63, so 64 is one past the end: a function type without a row maps to it,
    // and it maps back to FuncNoRow just as -1 does.
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionIndex(FuncWithoutRow), 64);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionIndex(FuncNot), 27);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionIndex(FuncDiff), 63);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionType(64), FuncNoRow);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionType(-1), FuncNoRow);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionType(26), FuncFactorial);

    const int period = ZCalcFunctionInfo::GetFunctionIndex(FuncPeriod);
    // Argument positions count from zero. Position 4 lies past the arguments and gives NoArgument.
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionArgType(period, 3), DataColumnArgument);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionArgType(period, 4), NoArgument);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionArgType(period, 0), NumberLiteralArgument);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionReturnType(period), SingleValueArgument);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionArgCountOfType(FuncOutputstate), 3u);
    // Zero is the answer both for a type without a row and for a function called with empty
    // parentheses, so the count alone can't tell the two apart.
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionArgCountOfType(FuncWithoutRow), 0u);
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionArgCountOfType(FuncRandom), 0u);

    EXPECT_TRUE(ZCalcFunctionInfo::RequiresTransform(ZCalcFunctionInfo::GetFunctionIndex(FuncSmooth)));
    EXPECT_TRUE(ZCalcFunctionInfo::RequiresTransform(ZCalcFunctionInfo::GetFunctionIndex(FuncInrange)));
    EXPECT_FALSE(ZCalcFunctionInfo::RequiresTransform(ZCalcFunctionInfo::GetFunctionIndex(FuncNeg)));
    // 99 lies beyond the 64 rows, and an index out of range has to answer false.
    EXPECT_FALSE(ZCalcFunctionInfo::RequiresTransform(99));
}

TEST(ZCalcFunctionInfoTest, NamesMathMLAndLocalizedNames)
{
    ZCalcFunctionInfo info;
    EXPECT_EQ(info.GetNumFunctions(), 64u);
    EXPECT_EQ(info.GetNumGreekSymbols(), 24u);
    EXPECT_STREQ(ZCalcFunctionInfo::GetFunctionMML(FuncSqrt), "&Sqrt;");
    EXPECT_STREQ(ZCalcFunctionInfo::GetFunctionMML(FuncSin), "sin");
    EXPECT_EQ(ZCalcFunctionInfo::GetFunctionMML(FuncWithoutRow), nullptr);
    EXPECT_TRUE(info.GetFunctionNameOfType(FuncWithoutRow).isNull());
    EXPECT_EQ(info.GetFunctionNameOfType(FuncTimeAtValue), QStringLiteral("timeAtValue"));
    // There is no localized name until LocalizeFunctionName is called. After that,
    // GetFunctionNameOfType gives the localized name in place of the built-in one.
    EXPECT_EQ(info.GetLocalizedFunctionName(FuncAbs), nullptr);

    info.LocalizeFunctionName(FuncAbs, QStringLiteral("betrag"));
    EXPECT_EQ(info.GetFunctionNameOfType(FuncAbs), QStringLiteral("betrag"));
    EXPECT_STREQ(info.GetLocalizedFunctionName(FuncAbs), "betrag");
}

TEST(ZCalcFunctionInfoTest, LocalizedNamesOfAnyLength)
{
    ZCalcFunctionInfo info;
    // The letter takes two bytes in UTF-8, so 200 of them make 400 bytes. A name cut at some fixed
    // size would not compare equal when read back.
    const QString longName = QString(200, QChar(0x00E4));
    info.LocalizeFunctionName(FuncSum, longName);
    EXPECT_EQ(QString::fromUtf8(info.GetLocalizedFunctionName(FuncSum)), longName);
}

TEST(ZCalcFunctionInfoTest, GreekLettersByName)
{
    EXPECT_STREQ(ZCalcFunctionInfo::GetGreekSymbolAsUTF8("omega"), "\xCF\x89");
    // The capital letter is chosen whether the rest of the name is typed in capitals, as in
    // "OMEGA", or in lower case, as in "Pi".
    EXPECT_STREQ(ZCalcFunctionInfo::GetGreekSymbolAsUTF8("OMEGA"), "\xCE\xA9");
    EXPECT_STREQ(ZCalcFunctionInfo::GetGreekSymbolAsUTF8("Pi"), "\xCE\xA0");
    EXPECT_STREQ(ZCalcFunctionInfo::GetGreekSymbolAsUTF8("sigma"), "\xCF\x83");
    // The whole name has to match: "omegas" is not taken for "omega" with a letter left over.
    EXPECT_EQ(ZCalcFunctionInfo::GetGreekSymbolAsUTF8("omegas"), nullptr);
    EXPECT_EQ(ZCalcFunctionInfo::GetGreekSymbolAsUTF8(nullptr), nullptr);
    EXPECT_STREQ(GreekSymbols[23].name, "omega");
}

class ZCalcParserFunctionTableTest : public CalcTest::CalcManagerFixture
{
};

TEST_F(ZCalcParserFunctionTableTest, StandardTableHoldsLowerCaseForms)
{
    ZCalcSymbolContainer& table = Parser().GetFunctionTable();
    ASSERT_NE(table.Lookup("valueAt"), nullptr);
    ASSERT_NE(table.Lookup("valueat"), nullptr);
    EXPECT_EQ(table.Lookup("valueat")->functionType, FuncValueAt);
    EXPECT_EQ(table.Lookup("valueat")->argumentCount, 2u);
    EXPECT_EQ(table.Lookup("^(-1)")->functionType, FuncReciprocal);
    // The total is 67, three more than there are function rows, so a standard entry added or
    // dropped shows up here.
    EXPECT_EQ(table.GetNumSymbols(), 64 + 3);
}

TEST_F(ZCalcParserFunctionTableTest, CaseVariantsAreLearnedAsTyped)
{
    ZCalcSymbolContainer& table = Parser().GetFunctionTable();
    const int before = table.GetNumSymbols();
    // Looking up a new spelling of a known name adds a symbol for it. "SIN" and "Sin" add one
    // each, hence before + 2, while a second "SIN" returns the symbol already stored.
    symbol* upper = Parser().LookupFunction("SIN");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->functionType, FuncSin);
    EXPECT_EQ(upper->languageID, 0);
    EXPECT_EQ(table.Lookup("SIN"), upper);
    ASSERT_NE(Parser().LookupFunction("Sin"), nullptr);
    EXPECT_EQ(table.GetNumSymbols(), before + 2);
    EXPECT_EQ(Parser().LookupFunction("SIN"), upper);
    EXPECT_EQ(table.GetNumSymbols(), before + 2);
    EXPECT_EQ(Parser().LookupFunction("sine"), nullptr);
}

TEST_F(ZCalcParserFunctionTableTest, DisabledFunctionIsNotFound)
{
    EXPECT_EQ(Parser().LookupFunction("neg"), nullptr);
    // The function starts out disabled, and another spelling must not bring it back through case
    // folding.
    EXPECT_EQ(Parser().LookupFunction("NEG"), nullptr);
    Parser().SetFunctionDisabled(FuncNeg, false);
    ASSERT_NE(Parser().LookupFunction("neg"), nullptr);
    Parser().SetFunctionDisabled(FuncSin, true);
    // Disabling twice and enabling once leaves the function usable, so the setting is a flag and
    // not a count.
    Parser().SetFunctionDisabled(FuncSin, true);
    EXPECT_EQ(Parser().LookupFunction("sin"), nullptr);
    Parser().SetFunctionDisabled(FuncSin, false);
    EXPECT_NE(Parser().LookupFunction("sin"), nullptr);
}

TEST_F(ZCalcParserFunctionTableTest, CaseFoldingOfNamesOfAnyLength)
{
    const QByteArray longName = QByteArray(300, 'q');
    ASSERT_TRUE(Parser().AddFunction(longName.constData(), FuncAbs, 1, 1033));
    const QByteArray typed = QByteArray(300, 'Q');
    // The 300 capitals fold to the stored lower-case name. The new symbol takes its function type
    // from there but keeps the name as typed.
    symbol* variant = Parser().LookupFunction(typed.constData());
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->functionType, FuncAbs);
    EXPECT_STREQ(variant->name, typed.constData());
    EXPECT_NE(Parser().AddStandardLowerCaseFunction(typed.constData(), 1031), nullptr);
}

TEST_F(ZCalcParserFunctionTableTest, RemovingNeedsTheMatchingType)
{
    // A name given with the wrong type removes nothing, so "sin" is still in the table for the
    // next check.
    EXPECT_FALSE(Parser().RemoveFunction("sin", FuncCos));
    EXPECT_NE(Parser().GetFunctionTable().Lookup("sin"), nullptr);
    EXPECT_TRUE(Parser().RemoveFunction("sin", FuncSin));
    EXPECT_EQ(Parser().GetFunctionTable().Lookup("sin"), nullptr);
}

TEST_F(ZCalcParserFunctionTableTest, OtherLanguagesNamesComeAndGo)
{
    EXPECT_FALSE(
        Parser().AddMultiLanguageFunctionTokens(QStringLiteral("nosuch"), {1031}, {QStringLiteral("x")}));
    // Languages and names pair up by position: 1031 goes with "betrag" and 1036 with "abs". The
    // second equals the standard name, and the call still succeeds.
    EXPECT_TRUE(Parser().AddMultiLanguageFunctionTokens(QStringLiteral("abs"), {1031, 1036},
                                                        {QStringLiteral("betrag"), QStringLiteral("abs")}));
    symbol* german = Parser().LookupFunction("betrag");
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->functionType, FuncAbs);
    EXPECT_EQ(german->languageID, 1031);
    // The same name for the same language is refused the second time.
    EXPECT_FALSE(
        Parser().AddMultiLanguageFunctionToken(QStringLiteral("abs"), 1031, QStringLiteral("betrag")));

    EXPECT_TRUE(Parser().RemoveMultiLanguageFunctionTokens(
        QStringLiteral("abs"), {1031, 1036}, {QStringLiteral("betrag"), QStringLiteral("abs")}));
    EXPECT_EQ(Parser().GetFunctionTable().Lookup("betrag"), nullptr);
    // Removing the 1036 name "abs" must leave the standard function of the same spelling in place.
    EXPECT_NE(Parser().GetFunctionTable().Lookup("abs"), nullptr);
}
