/*
 * Checks the XML helpers in both directions: writing booleans, number formatters and check lists
 * as attributes and elements, and reading them back from a tree or from hand-written text. A
 * second group covers how a document is turned into bytes: the order of attributes, escaping,
 * indentation and the declaration. The last group feeds texts to `SetContent`, which must refuse
 * excessive depth or size without leaving a tree, yet keep the readable part of a text that is
 * merely malformed. The fixture gives its tests a fresh document with a root element to write
 * under, and a separate one for parsed input.
 */
#include "DomUtils.h"
#include "EventPump.h"
#include "ZCheckListWithStateType.h"
#include "ZNumberFormatter.h"

#include <QBuffer>
#include <QDomDocument>
#include <QElapsedTimer>
#include <algorithm>

#include <gtest/gtest.h>

namespace
{
// The members hold the documents for the length of a test, because elements are handles into a
// tree that belongs to its document.
class DomUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = mDocument.createElement("Root");
        mDocument.appendChild(mRoot);
    }

    // Returns an element of `mParsed`, so a second call in the same test replaces the content
    // behind the first result. A parse failure is reported as a test failure, but the test goes
    // on.
    QDomElement Parse(const QString& xml)
    {
        EXPECT_TRUE(mParsed.setContent(xml));
        return mParsed.documentElement();
    }

    QDomDocument mDocument;
    QDomElement mRoot;
    QDomDocument mParsed;
};
} // namespace

TEST_F(DomUtilsTest, WriteSetupAppendsChildOrReturnsParent)
{
    QDomElement child = DomUtils::WriteSetup(mRoot, "Child");
    EXPECT_EQ(child.tagName(), "Child");
    EXPECT_EQ(child.parentNode(), mRoot);
    // An empty name means that the caller writes straight into the parent, so no child is added.
    EXPECT_EQ(DomUtils::WriteSetup(mRoot, QString()), mRoot);
}

TEST_F(DomUtilsTest, WriteBoolWritesTrueAndFalseTexts)
{
    EXPECT_TRUE(DomUtils::WriteBool(mRoot, "On", true));
    EXPECT_TRUE(DomUtils::WriteBool(mRoot, "Off", false));
    EXPECT_EQ(mRoot.attribute("On"), "TRUE");
    EXPECT_EQ(mRoot.attribute("Off"), "FALSE");
}

TEST_F(DomUtilsTest, WriteBoolRefusesANullElementOrAnEmptyName)
{
    QDomElement null;
    EXPECT_FALSE(DomUtils::WriteBool(null, "On", true));
    EXPECT_FALSE(DomUtils::WriteBool(mRoot, QString(), true));
    EXPECT_FALSE(mRoot.hasAttributes());
}

TEST_F(DomUtilsTest, ReadBoolTakesTrueAndOneAsTrue)
{
    // Only the exact texts "TRUE" and "1" count as true. Lower-case "true" reads as false, and the
    // read still reports success because the attribute was there.
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {{"TRUE", true}, {"1", true}, {"FALSE", false}, {"true", false}, {"0", false}};
    for (const auto& c : cases)
    {
        mRoot.setAttribute("Flag", c.text);
        // Starts as the opposite of the expected result, so a read that leaves the value alone is
        // caught.
        bool value = !c.expected;
        EXPECT_TRUE(DomUtils::ReadBool(mRoot, "Flag", value)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST_F(DomUtilsTest, ReadBoolLeavesTheValueWhenTheAttributeIsMissingOrEmpty)
{
    QDomElement null;
    // One variable goes through all three failing reads and must still be true at the end, which
    // lets callers preset a default. An empty attribute counts as missing.
    bool untouched = true;
    EXPECT_FALSE(DomUtils::ReadBool(mRoot, "Missing", untouched));
    mRoot.setAttribute("Empty", "");
    EXPECT_FALSE(DomUtils::ReadBool(mRoot, "Empty", untouched));
    EXPECT_FALSE(DomUtils::ReadBool(null, "Flag", untouched));
    EXPECT_TRUE(untouched);
}

TEST_F(DomUtilsTest, NumberFormatterRoundTrips)
{
    // The integer settings get different numbers, so two attributes mixed up between writing and
    // reading would show.
    ZNumberFormatter saved;
    saved.SetNumericOutputFormatMode(ZNumberFormatter::SignificantFiguresMode);
    saved.SetFixedPrecision(5);
    saved.SetSignificantFigures(7);
    saved.SetEngineeringNotationDecimals(1);
    saved.SetScientificNotationDigitsCount(9);
    saved.SetAllowedRanges(-0.1, 123456.789012345);
    saved.SetAccuracy(0.05);
    saved.SetAllowAutoTransitionToScientificNotation(false);
    saved.SetScientificNotationExponentLowerTransitionThreshold(-6);
    saved.SetScientificNotationExponentUpperTransitionThreshold(9);
    saved.SetAllowZeroThresholdDetection(true);
    saved.SetZeroLevelLowerThreshold(-1e-7);
    saved.SetZeroLevelUpperThreshold(2e-7);

    ASSERT_TRUE(DomUtils::WriteNumberFormatter(mRoot, "NF", saved));
    QDomElement element = mRoot.firstChildElement("NF");
    // These flags are written as "0" and "1", not as the "TRUE" and "FALSE" of `WriteBool`. The
    // mode is stored as its number, so changing the enumeration's values would change what saved
    // files mean.
    EXPECT_EQ(element.attribute("SNThresholdAllowed"), "0");
    EXPECT_EQ(element.attribute("ZLThresholdAllowed"), "1");
    EXPECT_EQ(element.attribute("OutputFormatMode"), "2");

    ZNumberFormatter read;
    ASSERT_TRUE(DomUtils::ReadNumberFormatter(mRoot, "NF", read));
    EXPECT_EQ(read.GetNumericOutputFormatMode(), ZNumberFormatter::SignificantFiguresMode);
    EXPECT_EQ(read.GetFixedPrecision(), 5);
    EXPECT_EQ(read.GetSignificantFigures(), 7);
    EXPECT_EQ(read.GetEngineeringNotationDecimals(), 1);
    EXPECT_EQ(read.GetScientificNotationDigitsCount(), 9);
    double lower = 0, upper = 0;
    read.GetAllowedRanges(lower, upper);
    // Compared exactly, not within a tolerance: the text form has to carry enough digits to
    // restore the same double.
    EXPECT_EQ(lower, -0.1);
    EXPECT_EQ(upper, 123456.789012345);
    EXPECT_EQ(read.GetAccuracy(), 0.05);
    EXPECT_FALSE(read.GetAllowAutoTransitionToScientificNotation());
    EXPECT_EQ(read.GetLowerScientificTransitionThresholdExponent(), -6);
    EXPECT_EQ(read.GetUpperScientificTransitionThresholdExponent(), 9);
    EXPECT_TRUE(read.GetAllowZeroThresholdDetection());
    read.GetZeroLevelThresholds(lower, upper);
    EXPECT_EQ(lower, -1e-7);
    EXPECT_EQ(upper, 2e-7);
}

TEST_F(DomUtilsTest, NumberFormatterDefaultBoundsSurviveTheTextForm)
{
    double lower = 0, upper = 0;
    ZNumberFormatter fresh;
    ASSERT_TRUE(DomUtils::WriteNumberFormatter(mRoot, "Fresh", fresh));
    ZNumberFormatter freshRead;
    // A narrow range is set first, so the test passes only if the wide default bounds are really
    // read back over it.
    freshRead.SetAllowedRanges(-1, 1);
    ASSERT_TRUE(DomUtils::ReadNumberFormatter(mRoot, "Fresh", freshRead));
    freshRead.GetAllowedRanges(lower, upper);
    EXPECT_EQ(lower, -ZNumberFormatter::kMaxAllowedRange);
    EXPECT_EQ(upper, ZNumberFormatter::kMaxAllowedRange);
}

// Engineering mode does not survive a round trip. It comes back as scientific mode, and the digit
// count is the engineering one: 4 decimals are read as 4 digits, and the 2 set for scientific
// notation is not kept.
TEST_F(DomUtilsTest, EngineeringFormatterReadsBackScientific)
{
    ZNumberFormatter saved;
    saved.SetNumericOutputFormatMode(ZNumberFormatter::EngineeringNotationMode);
    saved.SetEngineeringNotationDecimals(4);
    saved.SetScientificNotationDigitsCount(2);
    ASSERT_TRUE(DomUtils::WriteNumberFormatter(mRoot, "NF", saved));

    ZNumberFormatter read;
    ASSERT_TRUE(DomUtils::ReadNumberFormatter(mRoot, "NF", read));
    EXPECT_EQ(read.GetNumericOutputFormatMode(), ZNumberFormatter::ScientificNotationMode);
    EXPECT_EQ(read.GetScientificNotationDigitsCount(), 4);
}

TEST_F(DomUtilsTest, NumberFormatterReadStopsAtFirstBadAttribute)
{
    // Attributes are applied one by one, so a failure leaves a partly changed formatter. The mode
    // is taken, "abc" turns the fixed precision from 6 into 0 and ends the read, and the 9
    // significant figures are not reached.
    QDomElement root =
        Parse("<Root><NF OutputFormatMode=\"2\" FixedDecimals=\"abc\" SignificantFigures=\"9\"/></Root>");
    ZNumberFormatter f;
    f.SetFixedPrecision(6);
    EXPECT_FALSE(DomUtils::ReadNumberFormatter(root, "NF", f));
    EXPECT_EQ(f.GetNumericOutputFormatMode(), ZNumberFormatter::SignificantFiguresMode);
    EXPECT_EQ(f.GetFixedPrecision(), 0);
    EXPECT_EQ(f.GetSignificantFigures(), 3);
}

TEST_F(DomUtilsTest, NumberFormatterWithoutModeTurnsScientificAndStops)
{
    // A missing mode is not the same as an unknown one: it switches the formatter to scientific
    // before failing. The 4 decimals are not read, so the precision stays at 2.
    QDomElement root = Parse("<Root><NoMode FixedDecimals=\"4\"/></Root>");
    ZNumberFormatter noMode;
    EXPECT_FALSE(DomUtils::ReadNumberFormatter(root, "NoMode", noMode));
    EXPECT_EQ(noMode.GetNumericOutputFormatMode(), ZNumberFormatter::ScientificNotationMode);
    EXPECT_EQ(noMode.GetFixedPrecision(), 2);
}

TEST_F(DomUtilsTest, NumberFormatterReadLeavesTheFormatterWithoutAKnownModeOrElement)
{
    QDomElement root = Parse("<Root><BadMode OutputFormatMode=\"42\"/></Root>");
    const ZNumberFormatter pristine;
    // An unknown mode number, an absent element and an empty name must all fail before the first
    // setting is changed.
    for (const char* name : {"BadMode", "Absent", ""})
    {
        ZNumberFormatter untouched;
        EXPECT_FALSE(DomUtils::ReadNumberFormatter(root, name, untouched)) << name;
        EXPECT_FALSE(untouched != pristine) << name;
    }
}

TEST_F(DomUtilsTest, CheckListReadsItsItemsAfterWhatTheListHeld)
{
    // The list has three usable items although NumberOfNames says 7, so the stated count is not
    // relied on. Any non-zero number counts as true, as Enabled 2 and IsChecked 7 show.
    QDomElement root = Parse("<Root><List NumberOfNames=\"7\" Enabled=\"2\">"
                             "<CheckedItem Name=\"Linear\" Index=\"3\" IsChecked=\"1\"/>"
                             "<CheckedItem Name=\"Quadratic\" Index=\"3\" IsChecked=\"0\"/>"
                             "<Other Name=\"Ignored\"/>"
                             "<CheckedItem Name=\"Cubic\" Index=\"5\" IsChecked=\"7\"/></List>"
                             "<Bare/></Root>");
    ZCheckListWithStateType list;
    list.mNames << "Existing";
    ASSERT_TRUE(DomUtils::ReadCheckListWithStateType(root, "List", list));
    EXPECT_TRUE(list.mEnabled);
    // Names are appended to those already held, and `Other` is passed over because of its tag.
    EXPECT_EQ(list.mNames, (QStringList{"Existing", "Linear", "Quadratic", "Cubic"}));
    // States are keyed by the Index attribute, not by position. Linear and Quadratic both use 3,
    // so the later one wins and leaves false there.
    EXPECT_EQ(list.mStates, (QMap<int, bool>{{3, false}, {5, true}}));
    EXPECT_EQ(list.mValue, -1);
}

TEST_F(DomUtilsTest, CheckListReadOfABareOrMissingElement)
{
    QDomElement root = Parse("<Root><Bare/></Root>");
    ZCheckListWithStateType bare;
    bare.mEnabled = true;
    // An element without attributes is still a successful read, and the missing Enabled turns the
    // flag off.
    ASSERT_TRUE(DomUtils::ReadCheckListWithStateType(root, "Bare", bare));
    EXPECT_FALSE(bare.mEnabled);
    EXPECT_FALSE(DomUtils::ReadCheckListWithStateType(root, "Absent", bare));
    EXPECT_FALSE(DomUtils::ReadCheckListWithStateType(root, QString(), bare));
}

TEST_F(DomUtilsTest, CheckListRoundTripsWithAStateForEveryName)
{
    ZCheckListWithStateType written;
    written.mNames << "A"
                   << "B"
                   << "C";
    // "C" is given no state. It is written as unchecked, so the list read back has one state more
    // than the list written.
    written.mStates = {{0, false}, {1, true}};
    written.mEnabled = true;
    ASSERT_TRUE(DomUtils::WriteCheckListWithStateType(mRoot, "Saved", written));
    ZCheckListWithStateType read;
    ASSERT_TRUE(DomUtils::ReadCheckListWithStateType(mRoot, "Saved", read));
    EXPECT_EQ(read.mNames, written.mNames);
    EXPECT_EQ(read.mStates, (QMap<int, bool>{{0, false}, {1, true}, {2, false}}));
    EXPECT_TRUE(read.mEnabled);
}

TEST_F(DomUtilsTest, EachElementWritesAttributesInTheOrderTheyWereSet)
{
    // Two elements with the same names in opposite orders: no single hash order can give both.
    QDomElement forward = DomUtils::WriteSetup(mRoot, "Forward");
    QDomElement backward = DomUtils::WriteSetup(mRoot, "Backward");
    const QStringList names{"Zeta", "Alpha", "Mu", "Beta", "Omega", "Gamma"};
    // `backward` gets the same names from the last to the first, so Gamma receives 0 there and
    // Zeta receives 5.
    for (int i = 0; i < names.size(); ++i)
    {
        DomUtils::SetAttribute(forward, names.at(i), i);
        DomUtils::SetAttribute(backward, names.at(names.size() - 1 - i), i);
    }
    // Setting an attribute again keeps its place.
    DomUtils::SetAttribute(forward, "Zeta", "again");

    QStringList reversed = names;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(DomUtils::AttributeOrder(forward), names);
    EXPECT_EQ(DomUtils::AttributeOrder(backward), reversed);
    // An indent of -1 puts everything on one line without breaks. The declaration appears although
    // the document has no such node.
    EXPECT_EQ(DomUtils::ToByteArray(mDocument, -1),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root>"
              "<Forward Zeta=\"again\" Alpha=\"1\" Mu=\"2\" Beta=\"3\" Omega=\"4\" Gamma=\"5\"/>"
              "<Backward Gamma=\"0\" Omega=\"1\" Beta=\"2\" Mu=\"3\" Alpha=\"4\" Zeta=\"5\"/></Root>");
}

TEST_F(DomUtilsTest, AttributesWithoutRecordedOrderFollowSortedByName)
{
    QDomElement element = Parse("<E b=\"2\" c=\"3\" a=\"1\"/>");
    // Only "z" is set through the helper and so has a recorded place. The parsed "a" and "c"
    // follow it by name, and the removed "b" must not reappear.
    DomUtils::SetAttribute(element, "z", 26);
    element.removeAttribute("b");
    EXPECT_EQ(DomUtils::AttributeOrder(element), (QStringList{"z", "a", "c"}));
}

TEST_F(DomUtilsTest, AttributeOrderTravelsWithCopiesButStaysHidden)
{
    QDomElement element = DomUtils::WriteSetup(mRoot, "E");
    DomUtils::SetAttribute(element, "b", 1);
    DomUtils::SetAttribute(element, "a", 2);
    // The record of the order is kept with the element, but must not be counted as an attribute or
    // show up in the toolkit's own text.
    EXPECT_EQ(element.attributes().count(), 2);
    EXPECT_FALSE(mDocument.toString().contains("b a"));

    QDomDocument other;
    // Importing into another document and cloning both have to carry the record along, or the copy
    // would fall back to sorting by name.
    const QDomElement imported = other.importNode(element, true).toElement();
    EXPECT_EQ(DomUtils::AttributeOrder(imported), (QStringList{"b", "a"}));
    EXPECT_EQ(DomUtils::AttributeOrder(element.cloneNode().toElement()), (QStringList{"b", "a"}));
}

TEST_F(DomUtilsTest, SetAttributeWritesTheTextOfTheToolkitsSetAttribute)
{
    // Includes values with no exact binary or short decimal form, very large and very small ones,
    // and both zeros. The toolkit's own result is the yardstick, so no digits are written down
    // here.
    const double numbers[] = {0.1, 1.0 / 3.0, -2.5e-300, 1e300, 123456789012345678.0, 0.0, -0.0};
    for (double number : numbers)
    {
        QDomElement ours = DomUtils::WriteSetup(mRoot, "Ours");
        QDomElement theirs = DomUtils::WriteSetup(mRoot, "Theirs");
        DomUtils::SetAttribute(ours, "d", number);
        theirs.setAttribute("d", number);
        DomUtils::SetAttribute(ours, "f", float(number));
        theirs.setAttribute("f", float(number));
        EXPECT_EQ(ours.attribute("d"), theirs.attribute("d")) << number;
        EXPECT_EQ(ours.attribute("f"), theirs.attribute("f")) << number;
    }
    QDomElement element = DomUtils::WriteSetup(mRoot, "Integers");
    DomUtils::SetAttribute(element, "int", -7);
    // The largest 32-bit and 64-bit unsigned values, and -(2^53 + 1), which a double cannot hold:
    // a detour through a signed or floating type would change the digits.
    DomUtils::SetAttribute(element, "uint", 4294967295u);
    DomUtils::SetAttribute(element, "long", qlonglong(-9007199254740993LL));
    DomUtils::SetAttribute(element, "ulong", qulonglong(18446744073709551615ULL));
    DomUtils::SetAttribute(element, "text", "plain");
    DomUtils::SetAttribute(element, "latin", QLatin1String("latin"));
    EXPECT_EQ(element.attribute("int"), "-7");
    EXPECT_EQ(element.attribute("uint"), "4294967295");
    EXPECT_EQ(element.attribute("long"), "-9007199254740993");
    EXPECT_EQ(element.attribute("ulong"), "18446744073709551615");
    EXPECT_EQ(element.attribute("text"), "plain");
    EXPECT_EQ(element.attribute("latin"), "latin");
}

TEST_F(DomUtilsTest, WrittenTextAndAttributesReadBackUnchanged)
{
    // Besides markup characters this holds a tab and line breaks, which an XML reader turns into
    // blanks in attributes unless they are written as character references. A bare carriage return
    // would likewise be read as a line feed. "]]>" may not stand unescaped in text, and the emoji
    // needs a surrogate pair in a QString.
    const QString awkward = QString::fromUtf8("a<b>&c\"d'e\tf\ng\rh]]>i \xF0\x9F\x98\x80 \xC3\xA9");
    QDomElement element = DomUtils::WriteSetup(mRoot, "E");
    DomUtils::SetAttribute(element, "v", awkward);
    element.appendChild(mDocument.createTextNode(awkward));
    QDomElement section = DomUtils::WriteSetup(mRoot, "S");
    // A CDATA section cannot contain its own end mark, so the writer has to split or escape it.
    // The test looks only at the text read back.
    section.appendChild(mDocument.createCDATASection("x]]>y<z>"));
    // XML forbids a double hyphen inside a comment; written unchanged, it would make the whole
    // document unreadable.
    mRoot.appendChild(mDocument.createComment(" note -- here "));
    mRoot.appendChild(mDocument.createProcessingInstruction("app", "go=1"));

    // Every indent must give the same text, so line breaks and blanks may not be added inside
    // elements that hold text.
    for (int indent : {-1, 0, 4})
    {
        QDomDocument read;
        ASSERT_TRUE(read.setContent(DomUtils::ToByteArray(mDocument, indent))) << indent;
        const QDomElement root = read.documentElement();
        const QDomElement e = root.firstChildElement("E");
        EXPECT_EQ(e.attribute("v"), awkward) << indent;
        EXPECT_EQ(e.text(), awkward) << indent;
        EXPECT_EQ(root.firstChildElement("S").text(), "x]]>y<z>") << indent;
    }
}

TEST_F(DomUtilsTest, DocumentStartsWithItsDeclarationAndIndentsChildren)
{
    // The document brings its own declaration naming latin1. The output must carry one declaration
    // only, and it must name UTF-8, the encoding of the bytes produced.
    mDocument.insertBefore(
        mDocument.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"latin1\""), mRoot);
    QDomElement child = DomUtils::WriteSetup(mRoot, "Child");
    DomUtils::SetAttribute(child, "a", 1);
    // An element with text stays on one line, because indentation inside it would become part of
    // the text.
    DomUtils::WriteSetup(child, "Leaf").appendChild(mDocument.createTextNode("text"));
    EXPECT_EQ(DomUtils::ToByteArray(mDocument, 2), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                   "<Root>\n"
                                                   "  <Child a=\"1\">\n"
                                                   "    <Leaf>text</Leaf>\n"
                                                   "  </Child>\n"
                                                   "</Root>\n");
}

TEST_F(DomUtilsTest, CharactersXmlCannotCarryAreReplaced)
{
    // A control character, a noncharacter and a lone surrogate, none of them allowed in XML even
    // as a character reference. Each becomes one replacement character, so the length is kept and
    // the document can still be parsed.
    const QString text = QString("a") + QChar(0x1) + QChar(0xFFFE) + QChar(0xD800) + "b";
    DomUtils::SetAttribute(mRoot, "v", text);
    mRoot.appendChild(mDocument.createTextNode(text));
    QDomDocument read;
    ASSERT_TRUE(read.setContent(DomUtils::ToByteArray(mDocument, -1)));
    const QString replaced = QString("a") + QString(3, QChar::ReplacementCharacter) + "b";
    EXPECT_EQ(read.documentElement().attribute("v"), replaced);
    EXPECT_EQ(read.documentElement().text(), replaced);
}

namespace
{
// Builds `depth` elements, each inside the one before. Without the end tags the text is also
// malformed, so the test can tell which problem is reported.
QByteArray Nested(int depth, bool closed)
{
    QByteArray text = QByteArray("<a>").repeated(depth);
    if (closed)
        text += QByteArray("</a>").repeated(depth);
    return text;
}
} // namespace

TEST(DomUtilsContentTest, ElementsNestedDeeperThanTheBoundAreRefusedBeforeATreeIsBuilt)
{
    struct Row
    {
        const char* name;
        int depth;
        bool closed;
        bool taken;
    };
    // The bound itself is accepted and one more is refused. The last two rows go far beyond it,
    // where a tree built or destroyed by recursion could exhaust the stack.
    const Row rows[] = {{"at the bound", DomUtils::MaxElementDepth, true, true},
                        {"one deeper", DomUtils::MaxElementDepth + 1, true, false},
                        {"20,000 deep", 20000, true, false},
                        {"10^6 deep and never closed", 1000000, false, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QDomDocument document;
        QString problem;
        int line = 0;
        int column = 0;
        EXPECT_EQ(DomUtils::SetContent(document, Nested(row.depth, row.closed), &problem, &line, &column),
                  row.taken);
        if (row.taken)
            continue;
        EXPECT_TRUE(document.documentElement().isNull());
        EXPECT_TRUE(problem.contains(QStringLiteral("nested deeper than 1024"))) << qPrintable(problem);
        // The reported place is the end of the first start tag beyond the bound. Each "<a>" has 3
        // characters and all stand on one line, so tag 1025 ends at column 3075.
        EXPECT_EQ(line, 1);
        EXPECT_EQ(column, 3 * (DomUtils::MaxElementDepth + 1));
    }
}

TEST(DomUtilsContentTest, ATextThatIsNotWellFormedKeepsWhatCameBeforeTheFault)
{
    QDomDocument document;
    QString problem;
    int line = 0;
    // The fault is the ")" inside the last start tag, on the second line. Unlike a text beyond the
    // limits, this one leaves a partial tree with the elements read before the fault, so a false
    // result does not mean an empty document.
    EXPECT_FALSE(DomUtils::SetContent(document, QByteArray("<r>\n<s a=\"é\"/><t>text</t><oops)</r>"),
                                      &problem, &line));
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_EQ(line, 2);
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), "r");
    EXPECT_EQ(root.firstChildElement("s").attribute("a"), QString::fromUtf8("é"));
    EXPECT_EQ(root.firstChildElement("t").text(), "text");

    // A well-formed text reads as the toolkit reads it, from a device too.
    QByteArray text("<r><s a=\"1\"/></r>");
    // The device overload is given the same document again, and its content must replace the
    // partial tree from above.
    QBuffer buffer(&text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(DomUtils::SetContent(document, &buffer));
    EXPECT_EQ(document.documentElement().firstChildElement("s").attribute("a"), "1");
}

// Each of these once froze the program or took it gigabytes: the stream reader compares every attribute with
// those before it, the tree builder keeps hundreds of bytes a node, and an entity expands at every reference.
TEST(DomUtilsContentTest, TextsBeyondTheLimitsAreRefusedPromptlyWithoutATree)
{
    // The names are numbered to keep them distinct; a repeated attribute name would be an error in
    // itself and hide the limit under test.
    const auto attributes = [](int count)
    {
        QByteArray text("<r");
        for (int i = 0; i < count; ++i)
            text += " a" + QByteArray::number(i) + "=\"\"";
        return text + "/>";
    };
    struct Row
    {
        const char* name;
        QByteArray text;
        const char* problem;
    };
    // The third row is only some 7,000 bytes long, yet would expand to 1000 * 1000 elements, so
    // the declaration itself is refused. In the last row nothing is declared, and the references
    // count towards the same limit as elements.
    const Row rows[] = {
        {"200,000 attributes on one element", attributes(200000), "more than 256 attributes"},
        {"4,150,000 elements", "<r>" + QByteArray("<a/>").repeated(4150000) + "</r>",
         "more than 1000000 elements"},
        {"an entity of 1,000 elements referred to 1,000 times",
         "<!DOCTYPE r [<!ENTITY e \"" + QByteArray("<a/>").repeated(1000) + "\">]><r>" +
             QByteArray("&e;").repeated(1000) + "</r>",
         "an entity declared with a value"},
        {"1,100,000 references to undeclared entities", "<r>" + QByteArray("&e;").repeated(1100000) + "</r>",
         "more than 1000000 elements"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QDomDocument document;
        QString problem;
        QElapsedTimer timer;
        // The texts were built with the rows, so the time measured covers `SetContent` and not the
        // making of its input.
        timer.start();
        EXPECT_FALSE(DomUtils::SetContent(document, row.text, &problem));
        EXPECT_LT(timer.elapsed(), KavriTest::Scaled(2000));
        EXPECT_TRUE(problem.contains(QLatin1String(row.problem))) << qPrintable(problem);
        // A refused text must leave no root element, unlike the malformed text in the test above.
        EXPECT_TRUE(document.documentElement().isNull());
    }
    // Exactly as many attributes as the limit allows must still be read, which guards against an
    // error of one in the comparison.
    QDomDocument document;
    EXPECT_TRUE(DomUtils::SetContent(document, attributes(DomUtils::MaxAttributesPerElement)));
    EXPECT_EQ(document.documentElement().attributes().count(), DomUtils::MaxAttributesPerElement);
}

// The text is measured as the tree builder will read it, whatever its encoding.
TEST(DomUtilsContentTest, TextsAreMeasuredAndReadInTheirOwnEncoding)
{
    // Little-endian UTF-16 after its byte-order mark.
    const auto utf16 = [](const QString& text)
    {
        QByteArray bytes("\xff\xfe");
        // Each 16-bit unit is written low byte first, as the mark announces: 'é' is U+00E9 and
        // becomes E9 00.
        for (const QChar c : text)
            bytes += QByteArray(1, char(c.unicode() & 0xff)) + QByteArray(1, char(c.unicode() >> 8));
        return bytes;
    };
    // Every character takes two bytes here, so a check that looked for "<a>" in the raw bytes
    // would find no tags and let this depth through.
    const QString deep = QString("<a>").repeated(DomUtils::MaxElementDepth + 1);
    QDomDocument document;
    QString problem;
    EXPECT_FALSE(DomUtils::SetContent(document, utf16(deep), &problem));
    EXPECT_TRUE(problem.contains(QLatin1String("nested deeper"))) << qPrintable(problem);

    EXPECT_TRUE(DomUtils::SetContent(document, utf16(QString::fromUtf8("<r a=\"é\"/>"))));
    EXPECT_EQ(document.documentElement().attribute("a"), QString::fromUtf8("é"));
    // The single byte E9 is 'é' in ISO-8859-1 but not valid UTF-8 at this place, so the text is
    // readable only if the declared encoding is followed.
    EXPECT_TRUE(
        DomUtils::SetContent(document, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xe9\"/>"));
    EXPECT_EQ(document.documentElement().attribute("a"), QString::fromUtf8("é"));
}
