/*
 * Feeds texts to the parser and checks the staged result: the shape of the tree, the symbols it
 * made or found, its validity, and the text written back from it. The shared helper clears the
 * parser, parses and hands out the staged root, which a prefix notation turns into a string for
 * comparison. Tests with measurement references use a second fixture, which loads units and
 * announces two length columns before parsing starts. Tables drive the largest groups: oversized
 * or malformed texts that must end with a definite validity, and texts that must survive being
 * written and read again.
 */
#include "ASTNode.h"
#include "CalcManagerFixture.h"
#include "CalcTestSupport.h"
#include "DataSourceTestSupport.h"
#include "ZCalcContainerManager.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcStringGenerator.h"
#include "ZDataSourceEventArgs.h"
#include "ZUnitManager.h"
#include "meassymref.h"
#include "symbol.h"
#include <QDomDocument>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

using namespace ZCalcParserLib;

namespace
{
class ParserTest : public CalcTest::CalcManagerFixture
{
protected:
    using CalcManagerFixture::CalcManagerFixture;

    // The root belongs to the staged expression, so use it only until the next Parse, which clears
    // the state first.
    ASTNode* Parse(const QString& text, bool workingCopy = false)
    {
        Parser().ClearParseState(true);
        Parser().ParseFromString(text, workingCopy);
        return Parser().GetStagedExpressionRoot();
    }
    // The validity of the staged expression can differ from GetParseValidity: for "x =" it is
    // IncompleteAssignment here and SyntaxError there.
    ExpressionValidity Validity() const { return Parser().GetStagedExpressionResultInfo().validity; }
    symbol* DocumentSymbol(const char* name) const
    {
        return Parser().GetCalculationContainer(DocumentScope)->LookupSymbol(name);
    }
};

// The repository holds two length columns, in metres, named as in the new-activity template.
class ParserWithColumnsTest : public ParserTest
{
protected:
    ParserWithColumnsTest() : ParserTest(&repository) {}

    void SetUp() override
    {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QStringLiteral(
            "<Catalog><Units><UnitGroup ID=\"5\"><Unit ID=\"0\" Tag=\"m\" Scale=\"1\" Offset=\"0\"/>"
            "<Unit ID=\"1\" Tag=\"cm\" Scale=\"100\" Offset=\"0\"/></UnitGroup></Units></Catalog>")));
        // Units have to be in place before the columns use them. Group 5 with units 0 and 1
        // matches the unit numbers met below: 5 * 256 + 0 = 1280 for metres and 5 * 256 + 1 = 1281
        // for centimetres.
        ZUnitManager::Reset();
        ZUnitManager::Initialize(doc.documentElement());
        ParserTest::SetUp();
        for (auto* column : {&position, &otherPosition})
        {
            column->SetDefaultUnit(ZData::UnitType::Meters);
            repository.sources.insert(column->GetDataSourceID(), column);
        }
        position.SetLongName(QStringLiteral("Position 1"));
        otherPosition.SetLongName(QStringLiteral("Position, Ch X2"));
        // Announced in a second loop, when both columns are in the repository and carry their long
        // names, since references are looked up by those names.
        for (auto* column : {&position, &otherPosition})
        {
            ZData::ZDataSourceEventArgs added(column);
            repository.DataSourceAdded.Raise(repository, added);
        }
    }
    void TearDown() override
    {
        ParserTest::TearDown();
        ZUnitManager::Reset();
    }

    // Declared before the columns that take its address, so it is built first and destroyed last.
    KavriTest::FakeRepository repository;
    KavriTest::TestDataSource position{&repository, ZData::DataSourceType::SensorMeasurement};
    KavriTest::TestDataSource otherPosition{&repository, ZData::DataSourceType::SensorMeasurement};
};
} // namespace

TEST_F(ParserTest, NumberTextsConvertInBothSettings)
{
    ZCalcParser& parser = Parser();
    const std::string manyZeros = std::string(200, '0') + "1,5";
    for (bool decimalComma : {false, true})
    {
        parser.SetUsesDecimalComma(decimalComma);
        // Without the decimal comma, reading stops at the comma, so 1,5 gives 1.
        EXPECT_DOUBLE_EQ(parser.utf8ToFloat("1,5"), decimalComma ? 1.5 : 1.0);
        // Arabic-Indic digits with their own decimal separator, and the full-width digits in the
        // next line, read the same under both settings.
        EXPECT_DOUBLE_EQ(parser.utf8ToFloat("\xD9\xA1\xD9\xAB\xD9\xA5"), 1.5);
        EXPECT_DOUBLE_EQ(parser.utf8ToFloat("\xEF\xBC\x92\xEF\xBC\x95"), 25.0);
        EXPECT_DOUBLE_EQ(parser.utf8ToFloat("2\xC2\xB0"), 2.0);
        EXPECT_DOUBLE_EQ(parser.utf8ToFloat("."), 0.0);
        EXPECT_DOUBLE_EQ(parser.utf8ToFloat("1e3"), 1000.0);
        // A decimal-comma number of any length, not only what fits a small buffer.
        EXPECT_DOUBLE_EQ(parser.utf8ToFloat(manyZeros.c_str()), decimalComma ? 1.5 : 1.0);
    }
    // A superscript sign counts only in front: minus, 1, 2 becomes -12, but in 1, minus, 9 the
    // minus is dropped, which leaves 19.
    for (const auto& [superscript, ascii] :
         {std::pair<const char*, const char*>{"\xE2\x81\xBB\xC2\xB9\xC2\xB2", "-12"},
          {"\xC2\xB2", "2"},
          {"\xE2\x81\xBA\xE2\x81\xB0", "+0"},
          {"\xC2\xB9\xE2\x81\xBB\xE2\x81\xB9", "19"}})
    {
        std::unique_ptr<char[]> converted(ZCalcParser::superscriptToNumString(superscript));
        EXPECT_STREQ(converted.get(), ascii);
    }
}

TEST_F(ParserTest, NamesAreLookedUpAsGreekLettersSubscriptsAndConstants)
{
    ZCalcParser& parser = Parser();
    // With true as the last argument an unknown name gets a new symbol. It is stored under the
    // Greek letter, and the typed spelling is kept as its alias.
    symbol* alpha = parser.LookupSymbol("alpha", DocumentScope, true);
    ASSERT_NE(alpha, nullptr);
    EXPECT_STREQ(alpha->name, "\xCE\xB1");
    EXPECT_EQ(alpha->scope, DocumentScope);
    EXPECT_EQ(alpha->type, UndefinedSymbol);
    EXPECT_EQ(parser.GetSymbolAliases().value(alpha), QStringLiteral("alpha"));
    EXPECT_EQ(DocumentSymbol("\xCE\xB1"), alpha);

    symbol* subscripted = parser.LookupSymbol("x_12", DocumentScope, true);
    EXPECT_STREQ(subscripted->name, "x\xE2\x82\x81\xE2\x82\x82");

    // Asked for in the document scope but found among the constants, so an outer scope answers for
    // a name the document has not defined.
    symbol* pi = parser.LookupSymbol("pi", DocumentScope, true);
    EXPECT_EQ(pi->scope, ConstantScope);
    EXPECT_DOUBLE_EQ(pi->value, 3.141592653589793);
    EXPECT_EQ(parser.LookupSymbol("e", DocumentScope, true)->value, 2.718281828459045);

    symbol* quoted = parser.LookupSymbol("\"a b\"", DocumentScope, true);
    EXPECT_STREQ(quoted->name, "a b");
    EXPECT_EQ(quoted->delimiterUse, QuotedName);
}

TEST_F(ParserTest, AssignmentWithoutValueStagesTheNameWaitingForIt)
{
    ASTNode* root = Parse(QStringLiteral("x ="));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->type, BadAssignment);
    EXPECT_EQ(root->state, WaitingForSymbol);
    EXPECT_EQ(root->left.sym, DocumentSymbol("x"));
    EXPECT_EQ(root->left.sym->type, UndefinedSymbol);
    EXPECT_EQ(Validity(), IncompleteAssignment);
    EXPECT_EQ(Parser().GetParseValidity(), SyntaxError);

    // The right side cannot be parsed, so its text "1 +" is kept in a node of its own and x keeps
    // its place on the left.
    root = Parse(QStringLiteral("x = 1 +"));
    ASSERT_EQ(root->type, BadAssignment);
    EXPECT_EQ(root->state, EvaluationError);
    EXPECT_STREQ(root->right.node->left.text, "1 +");
    EXPECT_EQ(Validity(), MissingRightOperand);
}

TEST_F(ParserTest, OnlyTheFirstUnknownCharacterCounts)
{
    Parse(QStringLiteral("2 \u00AC 3 ! 4"));
    EXPECT_EQ(Validity(), UnknownCharacter);
    EXPECT_EQ(Parser().GetStagedExpressionResultInfo().errorText, QStringLiteral("\u00AC"));
    uint32_t span[4];
    Parser().GetSpan(span);
    // The span is that of the first unknown character: it follows two bytes and takes two itself
    // in UTF-8, so it runs from 2 to 4.
    EXPECT_EQ(span[1], 2u);
    EXPECT_EQ(span[3], 4u);
}

TEST_F(ParserTest, WorkingCopyStandsInForTheAssignedSymbol)
{
    ASTNode* root = Parse(QStringLiteral("x = 3"), true);
    ASSERT_EQ(root->type, Assignment);
    symbol* x = DocumentSymbol("x");
    // The tree assigns to a separate symbol of the same name, linked to the real x, so the
    // document's own symbol is not the one on the left of a working copy.
    EXPECT_NE(root->left.sym, x);
    EXPECT_STREQ(root->left.sym->name, "x");
    EXPECT_EQ(root->left.sym->linked, x);
    EXPECT_EQ(Parser().GetNewAssignmentSymbol(), x);
    EXPECT_FALSE(Parser().HasUndefinedSymbol(x));
}

TEST_F(ParserTest, AssigningAnOuterNameMakesOneInTheCurrentScope)
{
    ASTNode* root = Parse(QStringLiteral("pi = 3"));
    ASSERT_EQ(root->type, Assignment);
    EXPECT_EQ(root->left.sym, DocumentSymbol("\xCF\x80"));
    EXPECT_EQ(root->left.sym->scope, DocumentScope);
    EXPECT_NE(Parser().GetStagedExpressionResultInfo().infoFlags & 0x1000000, 0u);
}

TEST_F(ParserTest, ArgumentListsFillEmptySidesWithParameters)
{
    // Both sides are passed as null, yet the node comes out with an empty parameter on each.
    ASTNode* list = Parser().CreateNewNode(ArgumentList, nullptr, nullptr);
    EXPECT_EQ(CalcTest::Prefix(list), "(, empty empty)");
    EXPECT_EQ(CalcTest::Prefix(Parser().CreateNewMeasRef(nullptr)), "#0");
    // The factory records its nodes for the parse in progress; a failing parse frees them.
    Parse(QStringLiteral("1 )"));
}

TEST_F(ParserTest, TextsArePreparedForSaving)
{
    ZCalcParser& parser = Parser();
    struct Case
    {
        QString text;
        QString preparedText;
        QString lhs;
        DelimiterUse use;
        bool result;
    };
    // Line breaks turn into one blank each, so the two at the end of the first text leave two
    // blanks, and the blank before the equals sign goes. Without an assignment the name output
    // keeps its old value. The bracketed target returns false, yet its text and name are still
    // written.
    const Case cases[] = {
        {"Position Score = 1\r\n", "\"Position Score\"= 1  ", "\"Position Score\"", QuotedName, true},
        {"y = 2", "y= 2", "y", NoDelimiter, true},
        {"y= 2", "y= 2", "y", NoDelimiter, true},
        {"3 + 4", "3 + 4", "kept", NoDelimiter, true},
        {"[x] = 1", "[x]= 1", "[x]", NoDelimiter, false},
    };
    for (const Case& c : cases)
    {
        QString text = c.text;
        QString lhs = QStringLiteral("kept");
        DelimiterUse use = NoDelimiter;
        EXPECT_EQ(parser.PreprocessExpressionString(text, lhs, use), c.result) << qPrintable(c.text);
        EXPECT_EQ(text, c.preparedText);
        EXPECT_EQ(lhs, c.lhs);
        EXPECT_EQ(use, c.use);
    }
}

namespace
{
struct HostileText
{
    const char* name;
    // A function, so that the long texts are built only when their test runs.
    std::function<std::string()> text;
    ExpressionValidity validity;
};

// The last piece is added once after the repetitions: 20000 times "1+" and then "1" gives a sum of
// 20001 ones.
std::string Repeated(const std::string& piece, int count, const std::string& last = "")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text + last;
}

// Every name differs, so each is a new unknown symbol and not a repeated lookup of one.
std::string NumberedNames(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "n" + std::to_string(i) + " ";
    return text;
}

// GoogleTest finds this through the argument's namespace and prints the row's name in its messages
// instead of the bytes of the struct.
void PrintTo(const HostileText& row, std::ostream* out)
{
    *out << row.name;
}

// Well-formed texts are refused too when they go too deep or too long: 20000 balanced parentheses
// around 1, or a sum of 20001 terms, end as SyntaxError. A single name of 20000 letters passes as
// merely pending. The 30001 quotes are an odd number, so the last one opens a name that is never
// closed.
const HostileText kHostileTexts[] = {
    {"HundredThousandOpenParentheses", [] { return std::string(100000, '('); }, SyntaxError},
    {"DeepParenthesesWithinTheLengthLimit",
     [] { return std::string(20000, '(') + "1" + std::string(20000, ')'); }, SyntaxError},
    {"MillionDigitLiteral", [] { return std::string(1000000, '7'); }, SyntaxError},
    {"LongName", [] { return std::string(20000, 'x'); }, ValidPending},
    {"TenThousandUnknownNames", [] { return NumberedNames(10000); }, SyntaxError},
    {"LongSum", [] { return Repeated("1+", 20000, "1"); }, SyntaxError},
    {"LongNegation", [] { return Repeated("-", 30000, "1"); }, SyntaxError},
    {"Sentinel", [] { return std::string("1 @@@ 2"); }, UnknownCharacter},
    {"FormatDirectives", [] { return std::string("%s%n%s = %n"); }, UnknownCharacter},
    {"InvalidUtf8", [] { return std::string("2 \xC3\x28 \xFF \xE2\x82"); }, UnknownCharacter},
    {"UnknownCharacterInsideSignedProduct", [] { return std::string("-2 \xC2\xAC x"); }, UnknownCharacter},
    {"UnknownCharacterInsideDeclaration", [] { return std::string("{f(x,,)}=\xC2\xACx;"); },
     UnknownCharacter},
    {"DeclarationWithOmittedParameters", [] { return std::string("{f(,x;)}=x;"); }, SyntaxError},
    {"ManyBrackets", [] { return std::string(30000, '['); }, UnterminatedReference},
    {"ManyQuotes", [] { return Repeated("\"", 30001); }, UnterminatedName},
};

class HostileTextTest : public ParserTest, public ::testing::WithParamInterface<HostileText>
{
};
} // namespace

TEST_P(HostileTextTest, EndsWithAClearValidity)
{
    const std::string text = GetParam().text();
    Parser().ClearParseState(true);
    Parser().ParseFromString(text.c_str(), false);
    EXPECT_EQ(Validity(), GetParam().validity);
    ASSERT_TRUE(Parser().HasStagedExpression());
    // Rejected text still leaves something staged: a node for the text itself instead of a tree.
    if (!IsValidExpression(GetParam().validity))
    {
        EXPECT_EQ(Parser().GetStagedExpressionType(), ExpressionText);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileTextTest, ::testing::ValuesIn(kHostileTexts),
                         [](const ::testing::TestParamInfo<HostileText>& info) { return info.param.name; });

TEST_F(ParserWithColumnsTest, ReferencesResolveNameUnitAndEncodedForms)
{
    ZCalcParser& parser = Parser();
    // The deleter belongs to the pointer, so each reset below also frees the reference looked up
    // before it.
    std::unique_ptr<meassymref, decltype(&ZCalcParser::FreeMeasurementReference)> reference(
        parser.LookupMeasurement("[Position, Ch X2 (m)]"), &ZCalcParser::FreeMeasurementReference);
    ASSERT_NE(reference->sym, nullptr);
    EXPECT_STREQ(reference->sym->name, "[Position, Ch X2]");
    EXPECT_EQ(reference->unit, uint32_t(ZData::UnitType::Meters));
    EXPECT_TRUE(reference->run.IsNull());

    reference.reset(parser.LookupMeasurement("[Position 1 (cm)]"));
    EXPECT_EQ(reference->unit, uint32_t(ZData::UnitType::Centimeters));
    reference.reset(parser.LookupMeasurement("[Position 1]"));
    EXPECT_EQ(reference->unit, uint32_t(ZData::UnitType::Meters));
    // Unit tags are case-sensitive: M is neither m nor cm, and the unit becomes the all-ones
    // value.
    reference.reset(parser.LookupMeasurement("[Position 1 (M)]"));
    EXPECT_EQ(reference->unit, 0xFFFFFFFFu);

    // This form names the column by its identifier and the unit by its number, here centimetres.
    // The literal is split after \x1B because a hexadecimal escape takes in the hex digits that
    // follow it and would swallow 1281.
    const QByteArray encoded =
        "[\x1A" + position.GetDataSourceID().ToString().toLatin1() + "\x1B" + "1281\x1A]";
    reference.reset(parser.LookupMeasurement(encoded.constData()));
    ASSERT_NE(reference->sym, nullptr);
    EXPECT_STREQ(reference->sym->name, "[Position 1]");
    EXPECT_EQ(reference->unit, uint32_t(ZData::UnitType::Centimeters));

    // An unknown name still gives a reference, with no symbol but with the typed text, which the
    // tree shows behind a question mark.
    reference.reset(parser.LookupMeasurement("[Nothing (m)]"));
    EXPECT_EQ(reference->sym, nullptr);
    EXPECT_STREQ(reference->text, "[Nothing (m)]");
    ASTNode* unresolved = Parse(QStringLiteral("[Nothing (m)] + 1"));
    EXPECT_EQ(CalcTest::Prefix(unresolved), "(+ ?[Nothing (m)] 1)");
}

TEST_F(ParserWithColumnsTest, ScoreTextParsesWithItsNameQuoted)
{
    const QString score =
        QStringLiteral("Position Score=inrange(0,1,(1-avg(abs([Position 1 (m)]-[Position, Ch X2 "
                       "(m)]))))*(1-avg(abs([Position 1 (m)]-[Position, Ch X2 (m)])))*100");
    ASTNode* root = Parse(score);
    EXPECT_EQ(Validity(), Valid);
    const std::string difference = "(abs (- ([Position 1] unit 1280) ([Position, Ch X2] unit 1280)))";
    // The same mean stands twice in the text, once as the last argument of inrange and once as a
    // factor. Argument lists nest to the right, so (0,1,mean) is a list of 0 and a further list of
    // 1 and mean.
    const std::string mean = "(paren (- 1 (avg " + difference + ")))";
    EXPECT_EQ(CalcTest::Prefix(root),
              "(= Position Score (* (inrange (, 0 (, 1 " + mean + "))) (* " + mean + " 100)))");
    symbol* name = DocumentSymbol("Position Score");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(root->left.sym, name);
    EXPECT_EQ(name->delimiterUse, QuotedName);
}

TEST_F(ParserWithColumnsTest, ScoreTextValidatesAndWritesBackToItself)
{
    const QString score =
        QStringLiteral("Position Score=inrange(0,1,(1-avg(abs([Position 1 (m)]-[Position, Ch X2 "
                       "(m)]))))*(1-avg(abs([Position 1 (m)]-[Position, Ch X2 (m)])))*100");
    ASTNode* root = Parse(score);
    ExpressionResultInfo result = Parser().GetStagedExpressionResultInfo();
    EXPECT_EQ(result.validity, Valid);
    ZCalcStringGenerator generator(Parser().GetConfigurationInfo(), root, &result, false, false, false, false,
                                   false);
    generator.SetRepository(&repository);
    QString text;
    generator.GenerateInfixString(text);
    // The generator puts direction marks into its text, which the typed text lacks.
    text.remove(QChar(0x200E)).remove(QChar(0x200F));
    EXPECT_EQ(text, score);
}

// Staging validates the tree: what the validator finds is the staged expression's validity, and only a
// valid text that evaluated counts as validated.
TEST_F(ParserWithColumnsTest, StagedExpressionCarriesTheValidatorsOutcome)
{
    struct Case
    {
        const char* text;
        ExpressionValidity validity;
        bool validated;
    };
    const Case cases[] = {
        {"x = 2 + 3", Valid, true},
        {"y = z + 1", ValidPending, false},
        {"sin(1, 2)", WrongArgumentCount, false},
        {"[Nothing] + 1", UnknownMeasurement, false},
    };
    for (const Case& c : cases)
    {
        Parse(QString::fromUtf8(c.text));
        ASSERT_NE(Parser().GetStagedExpression(), nullptr) << c.text;
        EXPECT_EQ(Validity(), c.validity) << c.text;
        EXPECT_EQ(Parser().GetParseValidity(), c.validity) << c.text;
        EXPECT_EQ(Parser().GetStagedExpressionValidated(), c.validated) << c.text;
    }
    Parse(QStringLiteral("x = 2 + 3"));
    EXPECT_DOUBLE_EQ(Parser().GetStagedExpressionResultInfo().value, 5.0);

    // The same text is parsed under both settings, so only the flag can explain the refusal.
    Parser().SetAllowDataColumns(false);
    Parse(QStringLiteral("[Position 1] + 1"));
    EXPECT_EQ(Validity(), DataColumnNotAllowed);
    Parser().SetAllowDataColumns(true);
    Parse(QStringLiteral("[Position 1] + 1"));
    EXPECT_TRUE(IsValidExpression(Validity()));
}

namespace
{
struct RoundTrip
{
    const char* name;
    const char* typed;
    // With a decimal comma the arguments are separated by semicolons: pow(1,5; 2,5) has the two
    // arguments 1.5 and 2.5.
    bool decimalComma;
    // May differ from the typed text: the blank before an equals sign goes, names and digits turn
    // Greek or subscript, and (a)(b) gains a blank.
    const char* written;
};

// Each text as the user would type it, and the text written back from it.
const RoundTrip kRoundTrips[] = {
    {"BlankBetweenNames", "a b", false, "a b"},
    {"BlanksInAProductWithAPower", "0.5 m v^2", false, "0.5 m v^2"},
    {"TwoBlanksBetweenNames", "a  b", false, "a  b"},
    {"BlankAfterANumber", "2 x", false, "2 x"},
    {"BlanksAroundAnOperator", "1  +  2", false, "1  +  2"},
    {"ParenthesesSideBySide", "(a)(b)", false, "(a) (b)"},
    {"Superscripts", "x\xC2\xB2 + y\xE2\x81\xBB\xC2\xB9", false, "x\xC2\xB2 + y\xE2\x81\xBB\xC2\xB9"},
    {"GreekNames", "y = alpha t  beta", false, "y= \xCE\xB1 t  \xCE\xB2"},
    {"GreekTarget", "omega = 2 pi f", false, "\xCF\x89= 2 \xCF\x80 f"},
    {"SubscriptTargetUnderDecimalComma", "x_0 = 1,5", true, "x\xE2\x82\x80= 1,5"},
    {"ArgumentsUnderDecimalComma", "pow(1,5; 2,5) + x_1", true, "pow(1,5; 2,5) + x\xE2\x82\x81"},
    {"ColumnsWithUnits", "2 [Position 1 (cm)] - [Position, Ch X2 (m)]", false,
     "2 [Position 1 (cm)] - [Position, Ch X2 (m)]"},
    {"AbsoluteValue", "abs( [Position 1 (m)] )", false, "abs( [Position 1 (m)] )"},
    {"ModelRange", "t = {0 .. 10; 5}", false, "t= {0 .. 10; 5}"},
    {"OpenModelRangeFromInfinity", "t = { -\xE2\x88\x9E .. 0; \xE2\x84\x9D }", false,
     "t= { -\xE2\x88\x9E .. 0;\xE2\x84\x9D }"},
};

class RoundTripTest : public ParserWithColumnsTest, public ::testing::WithParamInterface<RoundTrip>
{
protected:
    // The parsed tree and the text written from it, as a parse stages them.
    std::pair<std::string, QString> ReadAndWrite(const QString& text)
    {
        ASTNode* root = Parse(text);
        ExpressionResultInfo result = Parser().GetStagedExpressionResultInfo();
        ZCalcStringGenerator generator(Parser().GetConfigurationInfo(), root, &result, false, false, false,
                                       false, false);
        generator.SetUseDirectionMarks(false);
        generator.SetRepository(&repository);
        QString written;
        generator.GenerateInfixString(written);
        // Both values are strings of their own, so they outlive the next Parse, which discards the
        // tree.
        return {CalcTest::Prefix(root), written};
    }
};

void PrintTo(const RoundTrip& row, std::ostream* out)
{
    *out << row.name;
}
} // namespace

TEST_P(RoundTripTest, WrittenTextReadsBackToItselfAndTheSameTree)
{
    const RoundTrip& row = GetParam();
    // Has to be set before the text is read, as reading and writing both follow it.
    Parser().SetUsesDecimalComma(row.decimalComma);
    const auto [tree, written] = ReadAndWrite(QString::fromUtf8(row.typed));
    EXPECT_TRUE(IsValidExpression(Validity())) << Validity();
    EXPECT_EQ(written, QString::fromUtf8(row.written));
    // The second pass starts from the written text. (a)(b) first becomes (a) (b), which then has
    // to stay as it is, and the equal trees show that the changed spacing did not change the
    // meaning.
    const auto [treeAgain, writtenAgain] = ReadAndWrite(written);
    EXPECT_EQ(writtenAgain, written);
    EXPECT_EQ(treeAgain, tree);
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// A tree opened from a document may hold an absolute value, which the language has no bars for: it is
// written as the call of abs, which reads back and writes the same.
TEST_F(ParserTest, AbsoluteValueIsWrittenAsACallThatReadsBack)
{
    // Built by hand, since a typed abs is parsed as a function call and would not give this node.
    CalcTest::TreeBuilder build;
    symbol* x = Parser().LookupSymbol("x", DocumentScope, true);
    CalcTest::Tree tree(build.Op(ImpliedMultiply, build.Number(2), build.Op(AbsoluteValue, build.Ref(x))));
    ZCalcStringGenerator generator(Parser().GetConfigurationInfo(), tree.get(), nullptr, false, false, false,
                                   false, false);
    QString written;
    generator.GenerateInfixString(written);
    EXPECT_EQ(written, QStringLiteral("2 abs(x)"));

    ASTNode* root = Parse(written);
    EXPECT_TRUE(IsValidExpression(Validity())) << Validity();
    EXPECT_EQ(CalcTest::Prefix(root), "(& 2 (abs x))");
}
