/*
 * Feeds MathML text to the document classes and checks what is written back, what is refused and
 * which nodes the reader builds. Most tests go through QtMmlDocument, from setContent to toString,
 * and compare the whole output string; the last one walks the node tree of MmlDocument itself. The
 * writer cases share one parameterised test that supplies the outer math element, so a case holds
 * only what comes inside it. The refusal tests cover broken markup and input that would cost too
 * much depth, text or time.
 */
#include "GuiTestPrinting.h"
#include "MmlDocument.h"
#include "QtMmlDocument.h"

#include <gtest/gtest.h>

namespace
{
const QString kMathStart =
    QStringLiteral("<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\" "
                   "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">");
const QString kMathEnd = QStringLiteral("</mml:math>");

// Reads and writes in one go. A refused source is reported here with its text, and the comparison
// in the calling test then fails as well.
QString Written(const QString& source)
{
    QtMmlDocument document;
    EXPECT_TRUE(document.setContent(source)) << qPrintable(source);
    return document.toString();
}

// One source and the output expected between the start and end tags of the math element. Both are
// read as UTF-8.
struct WriterCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* source;
    const char* inner;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WriterCase; without it a failure would show the struct as bytes.
void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

class MmlWriterTest : public ::testing::TestWithParam<WriterCase>
{
};
} // namespace

TEST(MmlDocumentTest, TokensOfAnEquationAreWrittenOnOneLineWithTheTwoNamespaces)
{
    // The expected text is spelled out here and not built from the shared constants, so a wrong
    // constant cannot hide a wrong start tag. The line breaks and indents between the tokens are
    // gone from the output.
    EXPECT_EQ(Written(QStringLiteral("<math xmlns=\"http://www.w3.org/1998/Math/MathML\">\n"
                                     "  <mi>x</mi>\n  <mo>=</mo>\n  <mn>2</mn>\n</math>")),
              QStringLiteral("<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\" "
                             "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
                             "<mml:mi>x</mml:mi><mml:mo>=</mml:mo><mml:mn>2</mml:mn></mml:math>"));
}

TEST_P(MmlWriterTest, WritesTheNodesByTheWritersRules)
{
    EXPECT_EQ(Written(QString::fromUtf8(GetParam().source)),
              kMathStart + QString::fromUtf8(GetParam().inner) + kMathEnd);
}

// Each case isolates one writer rule. In the joined text case the blanks inside each piece shrink
// to one, the glyph element between b and c vanishes, and one blank joins the two sides: a, the
// less-than sign, b, c, the ampersand and d, with both signs escaped again.
INSTANTIATE_TEST_SUITE_P(
    Nodes, MmlWriterTest,
    ::testing::Values(
        WriterCase{"FenceAndItsAttributesDropped",
                   "<math><mfenced open=\"[\" "
                   "close=\"]\"><mrow><mi>a</mi><mo>,</mo><mi>b</mi></mrow></mfenced></math>",
                   "<mml:mrow><mml:mi>a</mml:mi><mml:mo>,</mml:mo><mml:mi>b</mml:mi></mml:mrow>"},
        WriterCase{"InferredRowOfARootNotWritten",
                   "<math><msqrt><mi>x</mi><mo>+</mo><mn>1</mn></msqrt></math>",
                   "<mml:msqrt><mml:mi>x</mml:mi><mml:mo>+</mml:mo><mml:mn>1</mml:mn></mml:msqrt>"},
        WriterCase{"ExplicitRowWritten", "<math><msqrt><mrow><mi>x</mi><mo>+</mo></mrow></msqrt></math>",
                   "<mml:msqrt><mml:mrow><mml:mi>x</mml:mi><mml:mo>+</mml:mo></mml:mrow></mml:msqrt>"},
        WriterCase{"AttributesInNameOrder",
                   "<math><mi mathvariant=\"bold\" color=\"red\" class=\"v\">x</mi></math>",
                   "<mml:mi class=\"v\" color=\"red\" mathvariant=\"bold\">x</mml:mi>"},
        WriterCase{"AttributesOfAnOpenedElement",
                   "<math><mfrac linethickness=\"2\" bevelled=\"true\"><mn>1</mn>"
                   "<mn>2</mn></mfrac></math>",
                   "<mml:mfrac bevelled=\"true\" "
                   "linethickness=\"2\"><mml:mn>1</mml:mn><mml:mn>2</mml:mn></mml:mfrac>"},
        WriterCase{
            "UnknownElementLeavesItsContent",
            "<math><semantics><mrow><mi>y</mi></mrow><annotation encoding=\"TeX\">y</annotation></semantics>"
            "</math>",
            "<mml:mrow><mml:mi>y</mml:mi></mml:mrow>"},
        WriterCase{"TextsJoinedByOneBlankAndEscaped",
                   "<math><mtext>  a  &lt;\n b<mglyph/>c &amp; d </mtext></math>",
                   "<mml:mtext>a &lt; b c &amp; d</mml:mtext>"},
        WriterCase{"PrefixedSourceReadsAlike",
                   "<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\"><mml:mi>x</mml:mi></mml:math>",
                   "<mml:mi>x</mml:mi>"},
        WriterCase{"CharacterNamesWithoutADtd", "<math><mi>&alpha;</mi><mo>&InvisibleTimes;</mo><mi/></math>",
                   "<mml:mi>\xce\xb1</mml:mi><mml:mo>\xe2\x81\xa2</mml:mo><mml:mi/>"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

TEST(MmlDocumentTest, RefusedTextLeavesNoRootAndWritesNothing)
{
    // Opens one element more than kMaxDepth, since the loop includes the limit itself.
    QString deep;
    for (int i = 0; i <= MmlDocument::kMaxDepth; ++i)
        deep += QStringLiteral("<mrow>");
    // The two tags add 15 characters to a text of kMaxTextLength, which takes the whole source
    // past the limit.
    const QString tooLong = QStringLiteral("<mtext>") +
                            QString(MmlDocument::kMaxTextLength, QLatin1Char('a')) +
                            QStringLiteral("</mtext>");
    // Each entity repeats the one before it at least ten times over four levels, so the single
    // reference in the body stands for 10000 or more copies of the first text although the source
    // is short.
    const QString laughs = QStringLiteral(
        "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
        "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
        "<math><mi>&e;</mi></math>");
    // The stream reader would compare each attribute with every one before it: a megabyte of them took it
    // more than a minute.
    const auto attributes = [](int count)
    {
        QString text = QStringLiteral("<math><mi");
        for (int i = 0; i < count; ++i)
            text += QStringLiteral(" a%1=''").arg(i);
        return text + QStringLiteral(">x</mi></math>");
    };
    for (const QString& text :
         {QStringLiteral("<math><mi>x</math>"), QString(), deep + QStringLiteral("</mrow>"), tooLong, laughs,
          QStringLiteral("<math><mi>&unknownName;</mi></math>"), attributes(MmlDocument::kMaxAttributes + 1),
          attributes(100000)})
    {
        QtMmlDocument document;
        QString error;
        // Some of these texts are huge, so a failure shows only the first 80 characters.
        EXPECT_FALSE(document.setContent(text, &error)) << qPrintable(text.left(80));
        EXPECT_FALSE(error.isEmpty());
        // A refusal leaves no partial tree behind, and the written text is null and not merely
        // empty.
        EXPECT_EQ(document.document()->rootNode(), nullptr);
        EXPECT_TRUE(document.toString().isNull());
    }
}

TEST(MmlDocumentTest, ExternalEntitiesAreNotFetched)
{
    const QString text = QStringLiteral("<!DOCTYPE math SYSTEM \"http://127.0.0.1:9/mathml.dtd\" "
                                        "[<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"
                                        "<math><mi>&secret;</mi><mn>1</mn></math>");
    QtMmlDocument document;
    // The outcome is judged by the output alone: the entity contributes nothing, so its element is
    // written empty, while the rest of the equation is still read.
    document.setContent(text);
    EXPECT_EQ(document.toString(), kMathStart + QStringLiteral("<mml:mi/><mml:mn>1</mml:mn>") + kMathEnd);
}

TEST(MmlDocumentTest, ReaderMarksOnlyTheRowsItInserts)
{
    MmlDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral("<msqrt><mi>a</mi><mi>b</mi></msqrt>")));
    // The source has no math element, yet the square root is found one level below the root.
    const MmlNode* root = document.rootNode();
    ASSERT_NE(root, nullptr);
    const MmlNode* sqrt = root->firstChild();
    ASSERT_EQ(sqrt->nodeType(), Mml::MsqrtNode);
    // A root takes one argument, so two children are wrapped in a row, which carries the inferred
    // mark; the writer cases above show that such a row is left out again on output.
    const MmlNode* row = sqrt->firstChild();
    EXPECT_EQ(row->nodeType(), Mml::MrowNode);
    EXPECT_TRUE(row->isInferredRow());
    EXPECT_EQ(row->nextSibling(), nullptr);
    EXPECT_EQ(row->childCount(), 2);
    EXPECT_EQ(row->firstChild()->parent(), row);
    // The letter sits one level deeper than its token, in a text node below the mi node.
    EXPECT_EQ(row->firstChild()->firstChild()->text(), QStringLiteral("a"));

    // The same document is filled again, so the nodes are fetched anew from rootNode; the pointers
    // taken above belong to the earlier content.
    ASSERT_TRUE(document.setContent(QStringLiteral("<msqrt><mi>a</mi></msqrt>")));
    EXPECT_EQ(document.rootNode()->firstChild()->firstChild()->nodeType(), Mml::MiNode)
        << "one argument needs no row";
}
