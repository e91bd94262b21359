/*
 * Checks what a text item takes from and gives to the clipboard: equations as MathML, html, plain
 * text, and the limits on their size. The first tests paste through InsertFromMimeData and read
 * the document back, or look at the data made from a selection. The parameterised tests build
 * markup from the limits in ZHtmlClipboard, just inside or beyond them, and hold the paste or its
 * refusal to a budget of processor time. The last ones check the measuring behind those limits on
 * short markup, without an item, and their counting rules explain the arithmetic in the larger
 * rows.
 */
#include "AddressSanitizerBuild.h"
#include "GuiTestPrinting.h"
#include "MessageLogCapture.h"
#include "QtMmlDocument.h"
#include "TestAppearance.h"
#include "TextItemTestScene.h"
#include "ZHtmlClipboard.h"
#include "ZMathMLClipboard.h"
#include "ZTextItemWidget.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QRegExpValidator>
#include <QScreen>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <time.h>

namespace
{
const QString kEquation =
    QStringLiteral("<math><mi>x</mi><mo>=</mo><msqrt><mn>2</mn><mi>y</mi></msqrt></math>");
// What kEquation turns into once it has been read and written again: the elements get the mml
// prefix, and the root declares two namespaces. Tests compare with this form and not with the
// input.
const QString kWritten =
    QStringLiteral("<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\" "
                   "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><mml:mi>x</"
                   "mml:mi><mml:mo>=</mml:mo>"
                   "<mml:msqrt><mml:mn>2</mml:mn><mml:mi>y</mml:mi></mml:msqrt></mml:math>");

// Stores the bytes under the one format only. Neither text nor html is set, so a test sees what
// the MathML format does by itself.
std::unique_ptr<QMimeData> MathMLData(const QString& format, const QByteArray& bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(format, bytes);
    return data;
}

// Goes by code units, so no text codec adds a mark of its own. U+03B1 becomes the bytes 03 B1 in
// big-endian order and B1 03 in little-endian order.
QByteArray Utf16(const QString& text, bool bigEndian, bool mark)
{
    QByteArray bytes;
    if (mark)
        bytes.append(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (const QChar c : text)
    {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

class ZTextItemClipboardTest : public KavriTest::TextItemTestScene
{
protected:
    // The clipboard is shared by the whole process, so it is emptied before and after a test;
    // otherwise one test could paste what another one copied. The item is made writable because
    // most tests here change its document.
    void SetUp() override
    {
        TextItemTestScene::SetUp();
        item->SetReadOnly(false);
        QApplication::clipboard()->clear();
    }
    void TearDown() override { QApplication::clipboard()->clear(); }

    // The equations of the item's document, as the writer writes them.
    static QStringList Equations(const ZTextItemWidget& textItem)
    {
        QStringList written;
        for (QTextBlock block = textItem.document()->begin(); block.isValid(); block = block.next())
        {
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.objectType() == ZTextItemWidget::kEquationObjectType)
                {
                    const QSharedPointer<QtMmlDocument> equation = ZTextItemWidget::EquationOf(format);
                    written.append(equation ? equation->toString() : QStringLiteral("<none>"));
                }
            }
        }
        return written;
    }

    // Selects the first character of the item, the anchor after the cursor.
    void SelectFirstBackwards()
    {
        QTextCursor cursor = item->textCursor();
        // The first call moves anchor and position to 1, the second takes only the position back
        // to 0. The direction matters: the copy as MathML is tested for a selection made this way.
        cursor.setPosition(1);
        cursor.setPosition(0, QTextCursor::KeepAnchor);
        item->setTextCursor(cursor);
    }
};
} // namespace

TEST_F(ZTextItemClipboardTest, CopiedEquationPastesBackAsTheSameEquation)
{
    // Starts from plain kEquation, so the comparison with kWritten covers reading and writing. In
    // the plain text the whole equation is a single object replacement character, which is why
    // selecting one character selects all of it.
    auto pasted = MathMLData(ZMathMLClipboard::kMathMLMimeType, kEquation.toUtf8());
    item->InsertFromMimeData(pasted.get());
    ASSERT_EQ(Equations(*item), QStringList{kWritten});
    EXPECT_EQ(item->toPlainText(), QString(QChar::ObjectReplacementCharacter));

    SelectFirstBackwards();
    item->copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // All four formats carry the same MathML bytes, the plain text and html ones included, so a
    // program that knows only those still receives the equation's source.
    for (const QString& format :
         {ZMathMLClipboard::kMathMLMimeType, ZMathMLClipboard::kMathMLPresentationMimeType,
          QStringLiteral("text/plain"), QStringLiteral("text/html")})
        EXPECT_EQ(copied->data(format), kWritten.toUtf8()) << qPrintable(format);

    // A second item shows that the equation travels in the clipboard data alone. The scene owns it
    // from addItem on, and the data stays the property of the clipboard.
    auto* other = new ZTextItemWidget(nullptr, false);
    scene.addItem(other);
    other->SetReadOnly(false);
    other->InsertFromMimeData(copied);
    EXPECT_EQ(Equations(*other), QStringList{kWritten});
}

TEST_F(ZTextItemClipboardTest, MathMLIsReadInTheEncodingItsBytesShow)
{
    const QString alpha =
        QStringLiteral("<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\"><mml:mi>\u03b1</mml:mi>"
                       "</mml:math>");
    const QString written =
        QStringLiteral("<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\" "
                       "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
                       "<mml:mi>\u03b1</mml:mi></mml:math>");
    // Used only for the two cases with a byte order mark. The last two cases have neither mark nor
    // declaration, so the pattern of the bytes has to tell the order: '<' is 3C 00 in one and 00
    // 3C in the other.
    const QString declared = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + alpha;
    const std::vector<std::pair<const char*, QByteArray>> encodings{
        {"UTF-8", alpha.toUtf8()},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + alpha.toUtf8()},
        {"UTF-16LE with mark", Utf16(declared, false, true)},
        {"UTF-16BE with mark", Utf16(declared, true, true)},
        {"UTF-16LE", Utf16(alpha, false, false)},
        {"UTF-16BE", Utf16(alpha, true, false)}};
    for (const auto& encoding : encodings)
    {
        const QSharedPointer<QtMmlDocument> equation = ZMathMLClipboard::EquationFromData(encoding.second);
        // Asserted before the pointer is used, as a null equation would crash the next line. The
        // name of the encoding tells which row failed.
        ASSERT_TRUE(equation) << encoding.first;
        EXPECT_EQ(equation->toString(), written) << encoding.first;
    }
}

TEST_F(ZTextItemClipboardTest, MathMLFormatsComeFirstAndTheRestIsPastedAsTextOrHtml)
{
    // The first of the two formats is read; the presentation one when it is alone.
    auto both = MathMLData(ZMathMLClipboard::kMathMLMimeType, "<mi>a</mi>");
    both->setData(ZMathMLClipboard::kMathMLPresentationMimeType, "<mi>b</mi>");
    both->setText(QStringLiteral("plain"));
    item->InsertFromMimeData(both.get());
    auto presentation = MathMLData(ZMathMLClipboard::kMathMLPresentationMimeType, "<mi>b</mi>");
    item->InsertFromMimeData(presentation.get());
    // Two pastes, two equations: the data that offered both MathML formats and a plain text gave
    // just one. The second stands behind the first because the cursor has moved past what was
    // inserted.
    EXPECT_EQ(Equations(*item).size(), 2);
    EXPECT_TRUE(Equations(*item).at(0).contains(QStringLiteral("<mml:mi>a</mml:mi>")));
    EXPECT_TRUE(Equations(*item).at(1).contains(QStringLiteral("<mml:mi>b</mml:mi>")));

    // HTML whose text carries the prefix is an equation as well.
    QMimeData html;
    html.setHtml(QStringLiteral("<p>ignored</p>"));
    // The equation is recognised by the text, while the html beside it holds only a decoy
    // paragraph. Finding the 7 in the third equation shows which of the two was read.
    html.setText(QStringLiteral("<mml:math><mml:mn>7</mml:mn></mml:math>"));
    item->InsertFromMimeData(&html);
    ASSERT_EQ(Equations(*item).size(), 3);
    EXPECT_TRUE(Equations(*item).at(2).contains(QStringLiteral("<mml:mn>7</mml:mn>")));

    QMimeData plain;
    plain.setText(QStringLiteral("v = 3"));
    item->InsertFromMimeData(&plain);
    // Only the end is compared, since the three equations pasted before still stand in front of
    // the text.
    EXPECT_TRUE(item->toPlainText().endsWith(QStringLiteral("v = 3")));
}

TEST_F(ZTextItemClipboardTest, EmptyOrOversizedMathMLInsertsNothingAndRefusedMathMLStillMakesAnEquation)
{
    QSignalSpy cursorShown(item, &ZTextItemWidget::EnsureCursorVisible);
    // The two sizes that insert nothing: no bytes at all, and one byte more than the limit. The
    // missing EnsureCursorVisible signal shows that the item did not act as if something had been
    // pasted.
    for (const QByteArray& bytes : {QByteArray(), QByteArray(ZMathMLClipboard::kMaxDataBytes + 1, 'a')})
    {
        auto data = MathMLData(ZMathMLClipboard::kMathMLMimeType, bytes);
        item->InsertFromMimeData(data.get());
    }
    EXPECT_TRUE(item->document()->isEmpty());
    EXPECT_EQ(cursorShown.count(), 0);

    // The closing tag of mi is missing, so the markup does not parse. An equation object is
    // inserted all the same and the cursor is shown, but it writes itself as an empty string.
    auto broken = MathMLData(ZMathMLClipboard::kMathMLMimeType, "<math><mi>x</math>");
    item->InsertFromMimeData(broken.get());
    EXPECT_EQ(Equations(*item), QStringList{QString()});
    EXPECT_EQ(cursorShown.count(), 1);
    SelectFirstBackwards();
    std::unique_ptr<QMimeData> copied(item->CreateMimeDataFromSelection());
    // The copy still offers the MathML format, with no bytes in it. By the first half of this
    // test, pasting such data again inserts nothing.
    EXPECT_TRUE(copied->hasFormat(ZMathMLClipboard::kMathMLMimeType));
    EXPECT_TRUE(copied->data(ZMathMLClipboard::kMathMLMimeType).isEmpty());
}

TEST_F(ZTextItemClipboardTest, OnlyABackwardSelectionOfOneEquationIsCopiedAsMathML)
{
    item->setPlainText(QStringLiteral("ab"));
    QTextCursor start = item->textCursor();
    // With the cursor at the start the equation lands in front of the letters, so the document
    // holds the object character, then "ab", and position 1 lies right behind the equation.
    start.setPosition(0);
    item->setTextCursor(start);
    auto pasted = MathMLData(ZMathMLClipboard::kMathMLMimeType, kEquation.toUtf8());
    item->InsertFromMimeData(pasted.get());

    SelectFirstBackwards();
    std::unique_ptr<QMimeData> backwards(item->CreateMimeDataFromSelection());
    EXPECT_EQ(backwards->data(ZMathMLClipboard::kMathMLMimeType), kWritten.toUtf8());

    QTextCursor forwards = item->textCursor();
    forwards.setPosition(0);
    // Runs forwards over the equation and the "a". Such a selection is copied as ordinary text,
    // where the equation is left as its object character, and as html that names its encoding.
    forwards.setPosition(2, QTextCursor::KeepAnchor);
    item->setTextCursor(forwards);
    std::unique_ptr<QMimeData> text(item->CreateMimeDataFromSelection());
    EXPECT_FALSE(text->hasFormat(ZMathMLClipboard::kMathMLMimeType));
    EXPECT_EQ(text->text(), QString(QChar::ObjectReplacementCharacter) + QStringLiteral("a"));
    EXPECT_TRUE(QString::fromUtf8(text->data(QStringLiteral("text/html"))).contains(QStringLiteral("utf-8")));
}

TEST_F(ZTextItemClipboardTest, WhatCanBeInserted)
{
    EXPECT_FALSE(item->CanInsertFromMimeData(nullptr));
    QMimeData htmlWithoutText;
    htmlWithoutText.setHtml(QStringLiteral("<b>x</b>"));
    EXPECT_TRUE(item->CanInsertFromMimeData(&htmlWithoutText));
    auto mathOnly = MathMLData(ZMathMLClipboard::kMathMLMimeType, kEquation.toUtf8());
    // The query answers false for data with nothing but MathML, although InsertFromMimeData makes
    // an equation of the same data. A caller that asks first will therefore not paste it.
    EXPECT_FALSE(item->CanInsertFromMimeData(mathOnly.get()));

    // Accepts any text without square brackets, so "[a]" is turned down and "a" passes. The
    // validator is consulted when the item is asked, before anything is inserted.
    item->SetValidator(new QRegExpValidator(QRegExp(QStringLiteral("[^\\[\\]]*"))));
    QMimeData bracketed;
    bracketed.setText(QStringLiteral("[a]"));
    EXPECT_FALSE(item->CanInsertFromMimeData(&bracketed));
    QMimeData plain;
    plain.setText(QStringLiteral("a"));
    EXPECT_TRUE(item->CanInsertFromMimeData(&plain));
}

TEST_F(ZTextItemClipboardTest, PastedHtmlPointSizesBecomePixelsUnlessTheAppearanceKeepsThem)
{
    QMimeData html;
    html.setHtml(QStringLiteral("<span style=\"font-size:12pt;\">big</span>"));
    // Empties the item and pastes again, so that each call sees only the appearance in force at
    // that moment. A cursor at position 1 reports the format of the character before it, which is
    // the first pasted one.
    const auto pastedFormat = [this, &html]
    {
        item->setPlainText(QString());
        item->InsertFromMimeData(&html);
        QTextCursor cursor(item->document());
        cursor.setPosition(1);
        return cursor.charFormat();
    };

    EXPECT_DOUBLE_EQ(pastedFormat().fontPointSize(), 12.0) << "no appearance: the sizes stay";
    {
        // The inner block ends this appearance before the next one is made, so the two never exist
        // together.
        KavriTest::TestAppearance keeping(1.0, true);
        EXPECT_DOUBLE_EQ(pastedFormat().fontPointSize(), 12.0);
    }
    KavriTest::TestAppearance converting(1.0, false);
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
    const QTextCharFormat format = pastedFormat();
    EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
    // A point is 1/72 inch, so at 96 dots per inch 12pt gives 12 / 72 * 96 = 16 pixels. The result
    // is cut and not rounded: at 100 dots per inch 16.67 also becomes 16.
    EXPECT_EQ(format.intProperty(QTextFormat::FontPixelSize), int(12.0 / 72 * dpi));
}

TEST_F(ZTextItemClipboardTest, PastedHtmlLoadsNoLocalResource)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A real, readable picture is needed: with a missing file the check below would hold for any
    // document and prove nothing.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = folder.filePath(QStringLiteral("private.png"));
    ASSERT_TRUE(picture.save(path));
    const QUrl url = QUrl::fromLocalFile(path);

    QMimeData html;
    html.setHtml(QStringLiteral("<p>see <img src=\"%1\"> and <img src=\"%2\"></p>")
                     .arg(url.toString(), QStringLiteral("http://127.0.0.1:9/remote.png")));
    item->InsertFromMimeData(&html);
    // Images are asked for when the document is laid out and drawn, not only when the html is
    // parsed. Setting a size and painting once goes through those steps before the result is
    // judged.
    item->setGeometry(QRectF(0, 0, 200, 100));
    QImage canvas(200, 100, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    QStyleOptionGraphicsItem option;
    item->paint(&painter, &option, nullptr);
    painter.end();

    // resource() tries to load what the document does not hold yet, so this is a further attempt
    // and not merely a look into a cache.
    EXPECT_FALSE(item->document()->resource(QTextDocument::ImageResource, url).isValid());
    // The counter-check: a plain QTextDocument does load the same url, so the file and the url are
    // good and the refusal comes from the item's own document.
    QTextDocument plainDocument;
    EXPECT_TRUE(plainDocument.resource(QTextDocument::ImageResource, url).isValid())
        << "an ordinary document would read the file";
}

TEST_F(ZTextItemClipboardTest, CutOfAReadOnlyItemDoesNothing)
{
    item->setPlainText(QStringLiteral("keep"));
    item->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Made read-only after the selection, so the cut has something to take and only the flag can
    // stop it. Both the clipboard and the document must stay as they were.
    item->SetReadOnly(true);
    item->cut();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(item->toPlainText(), QStringLiteral("keep"));

    item->SetReadOnly(false);
    // Created after selectAll, so that the signal for the new selection is not counted. The
    // selection has outlived the change of the read-only flag, as the cut takes the whole text
    // without selecting again.
    QSignalSpy available(item, &ZTextItemWidget::copyAvailable);
    item->cut();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep"));
    EXPECT_TRUE(item->toPlainText().isEmpty());
    ASSERT_EQ(available.count(), 1);
    EXPECT_FALSE(available.first().first().toBool());
}

namespace
{
// A paste may hold the window up this long; sanitized builds do the same work several times slower.
#ifdef KAVRI_ADDRESS_SANITIZER
constexpr double kPasteBudgetMs = 400.0;
#else
constexpr double kPasteBudgetMs = 100.0;
#endif

// The calling thread's own time: what the window waits for, without the turns of other programs on the
// shared machine.
double ThreadMilliseconds()
{
    timespec now{};
    // Seconds and nanoseconds are both brought to milliseconds: 2 s and 500000 ns give 2000.5.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The length is rounded down to whole words of six characters, blank included: Words(20) has 18.
// The result is never longer than asked for, which the rows that must stay within a limit rely on.
QString Words(int characters)
{
    return QStringLiteral("words ").repeated(characters / 6);
}

// The depth counts repetitions of the opening string, not elements. "<ul><li>" with a depth of 3
// nests six elements, and the closing string must close its elements in the reverse order.
QString Nested(const QString& open, const QString& close, int depth, const QString& inside)
{
    return open.repeated(depth) + inside + close.repeated(depth);
}

QString NestedTables(int depth, const QString& inside)
{
    return Nested(QStringLiteral("<table><tr><td>"), QStringLiteral("</td></tr></table>"), depth, inside);
}

// One row of the html tests. The contents are functions, so that large strings are built only when
// the row runs and not when the tests are registered. An empty text function means that the data
// offers html only. The name becomes part of the test's name, so it must be unique among the rows
// and made of letters, digits or underscores.
struct PasteCase
{
    const char* name;
    std::function<QString()> html;
    std::function<QString()> text;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a row would
// be shown as raw bytes.
void PrintTo(const PasteCase& row, std::ostream* out)
{
    *out << row.name;
}

std::unique_ptr<QMimeData> PastedData(const PasteCase& row)
{
    auto data = std::make_unique<QMimeData>();
    data->setHtml(row.html());
    if (row.text)
        data->setText(row.text());
    return data;
}

// The times start at the largest double so that the first run replaces them through std::min.
struct PasteTiming
{
    double threadMilliseconds = std::numeric_limits<double>::max();
    double wallMilliseconds = std::numeric_limits<double>::max();
    int characters = 0;
};

// Into a fresh item of a usual width, three times: the fastest counts, as the others may have shared their
// core with the rest of the machine.
PasteTiming PasteIntoFreshItems(const QMimeData& data)
{
    PasteTiming best;
    for (int run = 0; run < 3; ++run)
    {
        // The scene dies at the end of the run and takes the item with it, so no run starts with
        // an undo history or layout left by the one before.
        QGraphicsScene scene;
        auto* item = new ZTextItemWidget(nullptr, false);
        scene.addItem(item);
        item->SetReadOnly(false);
        // The width is set before the paste, so the layout work for it falls into the measured
        // time.
        item->setGeometry(QRectF(0, 0, 400, 300));
        QElapsedTimer wall;
        const double start = ThreadMilliseconds();
        wall.start();
        item->InsertFromMimeData(&data);
        // The two minima are taken separately and may come from different runs.
        best.wallMilliseconds = std::min(best.wallMilliseconds, wall.nsecsElapsed() / 1e6);
        best.threadMilliseconds = std::min(best.threadMilliseconds, ThreadMilliseconds() - start);
        // characterCount() includes the paragraph end that an empty document also has, so 1 is
        // subtracted and an empty document gives 0.
        best.characters = item->document()->characterCount() - 1;
    }
    return best;
}

// Adds nothing but the parameter. A separate fixture for rows inside and beyond the limits is
// needed because GoogleTest runs all tests of a fixture with all rows instantiated for it.
class ZTextItemHtmlWithinLimitsTest : public ZTextItemClipboardTest,
                                      public ::testing::WithParamInterface<PasteCase>
{
};

class ZTextItemHtmlOverLimitsTest : public ZTextItemClipboardTest,
                                    public ::testing::WithParamInterface<PasteCase>
{
};
} // namespace

TEST_P(ZTextItemHtmlWithinLimitsTest, IsPastedWithinTheWindowsBudget)
{
    const QString html = GetParam().html();
    // A null string stands for acceptance; otherwise the text gives the reason, which is printed
    // on failure.
    ASSERT_TRUE(ZHtmlClipboard::Refusal(html).isNull()) << qPrintable(ZHtmlClipboard::Refusal(html));
    const ZHtmlClipboard::Shape shape = ZHtmlClipboard::Measure(html);
    // Guards the rows themselves: length or elements must exceed nine tenths of their limit, or
    // the depth must equal its limit. A row that drifts away from the limits would still be fast
    // but no longer show the worst accepted case.
    EXPECT_TRUE(shape.length > ZHtmlClipboard::kMaxLength * 9 / 10 ||
                shape.elements > ZHtmlClipboard::kMaxElements * 9 / 10 ||
                shape.depth == ZHtmlClipboard::kMaxDepth)
        << "the row reaches a limit";

    const auto data = PastedData(GetParam());
    const PasteTiming timing = PasteIntoFreshItems(*data);
    // Both times go into the test report, but only the thread time is compared with the budget,
    // since the wall time also grows with the load of the machine.
    RecordProperty("threadMilliseconds", std::to_string(timing.threadMilliseconds));
    RecordProperty("wallMilliseconds", std::to_string(timing.wallMilliseconds));
    EXPECT_GT(timing.characters, 0);
    EXPECT_LT(timing.threadMilliseconds, kPasteBudgetMs);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheLimits, ZTextItemHtmlWithinLimitsTest,
    ::testing::Values(
        PasteCase{"ParagraphsOfTextToTheLength",
                  []
                  {
                      // The tags of a paragraph take 7 characters, hence the 7 taken off. With 50
                      // characters for a paragraph, Words(43) gives 42 and the paragraph has 49,
                      // so the total cannot pass the length.
                      const int paragraphs = ZHtmlClipboard::kMaxElements;
                      return (QStringLiteral("<p>") + Words(ZHtmlClipboard::kMaxLength / paragraphs - 7) +
                              QStringLiteral("</p>"))
                          .repeated(paragraphs);
                  },
                  nullptr},
        PasteCase{"LongestWordsToTheLength",
                  []
                  {
                      // A word runs on to the break after its blank.
                      const QString word =
                          QString(ZHtmlClipboard::kMaxWordLength - 1, QLatin1Char('x')) + QLatin1Char(' ');
                      return word.repeated(ZHtmlClipboard::kMaxLength / word.size());
                  },
                  nullptr},
        PasteCase{"ListItemsToTheElements",
                  []
                  {
                      // One element is kept for the list itself. The tags of an item take 9
                      // characters but 10 are taken off; the spare ones make up for the 9
                      // characters of the list's tags from nine items on.
                      const int items = ZHtmlClipboard::kMaxElements - 1;
                      return QStringLiteral("<ul>") +
                             (QStringLiteral("<li>") + Words(ZHtmlClipboard::kMaxLength / items - 10) +
                              QStringLiteral("</li>"))
                                 .repeated(items) +
                             QStringLiteral("</ul>");
                  },
                  nullptr},
        PasteCase{"TableCellsToTheElements",
                  []
                  {
                      // The table counts 1, the row inside it 2 and each cell 2, so 3 + 2 * cells
                      // has to fit. The text of a cell counts double, which is why its share of
                      // the length is halved, while its tags count once.
                      const int cells = (ZHtmlClipboard::kMaxElements - 3) / 2;
                      return QStringLiteral("<table><tr>") +
                             (QStringLiteral("<td>") + Words(ZHtmlClipboard::kMaxLength / cells / 2 - 10) +
                              QStringLiteral("</td>"))
                                 .repeated(cells) +
                             QStringLiteral("</tr></table>");
                  },
                  nullptr},
        PasteCase{"NarrowCellsOfLongestWordsToTheLength",
                  []
                  {
                      // Text in a table counts twice over.
                      const int cells = 16;
                      // Half the longest word, blank included, because a word in a table is
                      // counted double and so comes to the limit.
                      const QString word = QString(ZHtmlClipboard::kMaxWordLength / 2 - 1, QLatin1Char('x')) +
                                           QLatin1Char(' ');
                      // Takes off the 9 characters of tags for each cell and the 24 of the table's
                      // and the row's, then halves the rest for the double count of text and
                      // shares it among the cells.
                      const int words =
                          (ZHtmlClipboard::kMaxLength - 9 * cells - 24) / 2 / cells / word.size();
                      return QStringLiteral("<table><tr>") +
                             (QStringLiteral("<td>") + word.repeated(words) + QStringLiteral("</td>"))
                                 .repeated(cells) +
                             QStringLiteral("</tr></table>");
                  },
                  nullptr},
        PasteCase{"ListsNestedToTheDepth",
                  []
                  {
                      // Each pair nests two elements and the innermost list with its items adds
                      // two more. With a depth limit of 10, four pairs give 8 and the list brings
                      // it to 10. The items use up the elements that the nesting leaves, less one.
                      const int items = ZHtmlClipboard::kMaxElements - ZHtmlClipboard::kMaxDepth;
                      return Nested(QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>"),
                                    ZHtmlClipboard::kMaxDepth / 2 - 1,
                                    QStringLiteral("<ul>") + QStringLiteral("<li>x</li>").repeated(items) +
                                        QStringLiteral("</ul>"));
                  },
                  nullptr},
        PasteCase{
            "NestedTablesToTheElements",
            []
            {
                // A run of four nested tables counts 75 elements.
                const int runs = ZHtmlClipboard::kMaxElements / 75;
                // The text lies in four tables and counts 16 times, so the share of a run is
                // divided by 16. The 12 taken off save 16 * 12 = 192 characters, more than the 132
                // that the tags of a run need.
                return NestedTables(4, Words(ZHtmlClipboard::kMaxLength / 16 / runs - 12)).repeated(runs);
            },
            nullptr}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

TEST_P(ZTextItemHtmlOverLimitsTest, IsRefusedWithAMessageAndWithoutDelay)
{
    // Built before the clock starts, as making fifty megabytes of markup is not part of what the
    // item has to do.
    const auto data = PastedData(GetParam());
    QSignalSpy cursorShown(item, &ZTextItemWidget::EnsureCursorVisible);
    KavriTest::MessageLogCapture log;

    const double start = ThreadMilliseconds();
    item->InsertFromMimeData(data.get());
    const double milliseconds = ThreadMilliseconds() - start;

    EXPECT_TRUE(item->document()->isEmpty());
    EXPECT_EQ(cursorShown.count(), 0);
    // Exactly one message, so the user is told of the refusal once and not for each limit that the
    // data breaks.
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines().first().contains(QStringLiteral("The pasted")))
        << qPrintable(log.Lines().first());
    EXPECT_LT(milliseconds, kPasteBudgetMs);
}

// The rows either pass a limit by a small step or are far beyond it, where the refusal itself has
// to stay quick. By the doubling for tables, eight nested ones come to 5 + 10 + ... + 640 = 1275
// elements from only 24 tags, and twenty to more than five million.
INSTANTIATE_TEST_SUITE_P(
    OverTheLimits, ZTextItemHtmlOverLimitsTest,
    ::testing::Values(
        PasteCase{"OneCharacterTooLong",
                  []
                  {
                      // The tags add 7 characters to these, which makes the limit plus one.
                      return QStringLiteral("<p>") +
                             QString(ZHtmlClipboard::kMaxLength - 6, QLatin1Char('x')) +
                             QStringLiteral("</p>");
                  },
                  nullptr},
        PasteCase{"FiftyMegabytesOfParagraphs",
                  []
                  { return QStringLiteral("<p>Some plain text here.</p>").repeated(50 * 1024 * 1024 / 28); },
                  nullptr},
        PasteCase{"TextInATableCountedTwice",
                  []
                  { return QStringLiteral("<table><tr><td>") + Words(ZHtmlClipboard::kMaxLength / 2 + 60); },
                  nullptr},
        PasteCase{"OneElementTooMany",
                  [] { return QStringLiteral("<b>x</b>").repeated(ZHtmlClipboard::kMaxElements + 1); },
                  nullptr},
        PasteCase{"OneLevelTooDeep",
                  []
                  {
                      return Nested(QStringLiteral("<div>"), QStringLiteral("</div>"),
                                    ZHtmlClipboard::kMaxDepth + 1, QStringLiteral("x"));
                  },
                  nullptr},
        PasteCase{"AHundredThousandNestedElements",
                  [] {
                      // 1,300,001 characters of markup around a single letter, measured within the
                      // same budget as the small rows.
                      return Nested(QStringLiteral("<span>"), QStringLiteral("</span>"), 100000,
                                    QStringLiteral("x"));
                  },
                  nullptr},
        PasteCase{"OneWordTooLong",
                  []
                  {
                      return QStringLiteral("<p>") +
                             QString(ZHtmlClipboard::kMaxWordLength + 1, QLatin1Char('x')) +
                             QStringLiteral("</p>");
                  },
                  nullptr},
        PasteCase{"AWordInATableCountedTwice",
                  []
                  {
                      // Doubled, this is over the limit whether that is even or odd: 6 letters
                      // count 12 against a limit of 10 or 11. The open tags show that unclosed
                      // markup is counted too.
                      return QStringLiteral("<table><tr><td>") +
                             QString(ZHtmlClipboard::kMaxWordLength / 2 + 1, QLatin1Char('x'));
                  },
                  nullptr},
        PasteCase{"TablesNestedEightDeep", [] { return NestedTables(8, QStringLiteral("x")); }, nullptr},
        PasteCase{"TablesNestedTwentyDeep", [] { return NestedTables(20, QStringLiteral("x")); }, nullptr},
        PasteCase{
            "EquationTextTooLong", [] { return QStringLiteral("<p>x</p>"); },
            []
            {
                // The html of this row is harmless in size; only the text beside it is too long.
                // One repetition has 18 characters, so one more than the limit divided by 18
                // always exceeds it.
                return QStringLiteral("<mml:math>") +
                       QStringLiteral("<mml:mi>x</mml:mi>").repeated(ZHtmlClipboard::kMaxLength / 18 + 1) +
                       QStringLiteral("</mml:math>");
            }}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

namespace
{
// The plain text counterpart of PasteCase, with the same rules for the name and for building the
// text late.
struct PlainTextCase
{
    const char* name;
    std::function<QString()> text;
};

void PrintTo(const PlainTextCase& row, std::ostream* out)
{
    *out << row.name;
}

std::unique_ptr<QMimeData> PlainTextData(const PlainTextCase& row)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(row.text());
    return data;
}

class ZTextItemPlainTextWithinLimitsTest : public ZTextItemClipboardTest,
                                           public ::testing::WithParamInterface<PlainTextCase>
{
};

class ZTextItemPlainTextOverLimitsTest : public ZTextItemClipboardTest,
                                         public ::testing::WithParamInterface<PlainTextCase>
{
};
} // namespace

TEST_P(ZTextItemPlainTextWithinLimitsTest, IsPastedWithinTheWindowsBudget)
{
    const auto data = PlainTextData(GetParam());
    KavriTest::MessageLogCapture log;
    const PasteTiming timing = PasteIntoFreshItems(*data);
    RecordProperty("threadMilliseconds", std::to_string(timing.threadMilliseconds));
    // The text has to arrive whole. A paste cut off at a limit would be fast as well, but would
    // fail here.
    EXPECT_EQ(timing.characters, data->text().size());
    EXPECT_TRUE(log.Lines().isEmpty());
    EXPECT_LT(timing.threadMilliseconds, kPasteBudgetMs);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheLimits, ZTextItemPlainTextWithinLimitsTest,
    ::testing::Values(PlainTextCase{"WordsToTheLength", [] { return Words(ZHtmlClipboard::kMaxLength); }},
                      PlainTextCase{"LongestWordsToTheLength",
                                    []
                                    {
                                        // The blank belongs to the word when it is measured, so
                                        // one letter less than the limit is used.
                                        const QString word =
                                            QString(ZHtmlClipboard::kMaxWordLength - 1, QLatin1Char('x')) +
                                            QLatin1Char(' ');
                                        return word.repeated(ZHtmlClipboard::kMaxLength / word.size());
                                    }}),
    [](const ::testing::TestParamInfo<PlainTextCase>& info) { return std::string(info.param.name); });

// Pasted as the keys paste it: asked whether it may be, then inserted.
TEST_P(ZTextItemPlainTextOverLimitsTest, IsRefusedWithAMessageAndWithoutDelay)
{
    const auto data = PlainTextData(GetParam());
    // The pattern accepts every character used in the rows, so a refusal can only come from the
    // size.
    item->SetValidator(new QRegExpValidator(QRegExp(QStringLiteral("[a-z ]*")), nullptr));
    KavriTest::MessageLogCapture log;

    const double start = ThreadMilliseconds();
    // Asking and inserting together may leave just one message, whichever of the two refuses. The
    // time covers both, so the validator must not cost more than the budget on a huge text either.
    if (item->CanInsertFromMimeData(data.get()))
        item->InsertFromMimeData(data.get());
    const double milliseconds = ThreadMilliseconds() - start;

    EXPECT_TRUE(item->document()->isEmpty());
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines().first().contains(QStringLiteral("The pasted text")))
        << qPrintable(log.Lines().first());
    EXPECT_LT(milliseconds, kPasteBudgetMs);
}

// 50 << 16 repetitions of 16 characters make 50 * 1024 * 1024. Words() may fall up to 5 characters
// short of the limit, and the 7 letters added to it lead past the limit in any case.
INSTANTIATE_TEST_SUITE_P(
    OverTheLimits, ZTextItemPlainTextOverLimitsTest,
    ::testing::Values(
        PlainTextCase{"FiftyMegabytes", [] { return QStringLiteral("some plain text ").repeated(50 << 16); }},
        PlainTextCase{"OneCharacterTooLong",
                      [] { return Words(ZHtmlClipboard::kMaxLength) + QString(7, QLatin1Char('x')); }},
        PlainTextCase{"OneWordTooLong",
                      [] { return QString(ZHtmlClipboard::kMaxWordLength + 1, QLatin1Char('x')); }}),
    [](const ::testing::TestParamInfo<PlainTextCase>& info) { return std::string(info.param.name); });

namespace
{
// The markup is short, so plain literals do instead of functions. The depth is the largest number
// of elements open at one time, not the number of tags.
struct HtmlDepthCase
{
    const char* name;
    const char* html;
    int depth;
};

void PrintTo(const HtmlDepthCase& row, std::ostream* out)
{
    *out << row.name;
}

// Needs no scene or item, as the measuring works on the string alone.
class ZHtmlClipboardDepthTest : public ::testing::TestWithParam<HtmlDepthCase>
{
};
} // namespace

// Markup that is sloppy but common must not count as deep nesting, so the elements are placed as the
// importer places them.
TEST_P(ZHtmlClipboardDepthTest, FollowsHowTheImporterNestsTheElements)
{
    EXPECT_EQ(ZHtmlClipboard::Measure(QString::fromUtf8(GetParam().html)).depth, GetParam().depth);
}

// Elements closed by their successors are siblings: four open paragraphs have a depth of 1, and a
// list with four open items 2. A paragraph also ends the inline elements of the last one, so p, b
// and i stay at 3. A lone cell has a depth of 3, because the missing table and row are counted as
// if they were written.
INSTANTIATE_TEST_SUITE_P(
    Markup, ZHtmlClipboardDepthTest,
    ::testing::Values(HtmlDepthCase{"UnclosedParagraphsFollowEachOther", "<p>a<p>b<p>c<p>d", 1},
                      HtmlDepthCase{"AParagraphClosesTheInlineElementsOfTheLast",
                                    "<p><b><i>a<p><b><i>b<p><b><i>c", 3},
                      HtmlDepthCase{"UnclosedListItemsFollowEachOther", "<ul><li>a<li>b<li>c<li>d</ul>", 2},
                      HtmlDepthCase{"ChildlessAndSelfClosedElementsOpenNothing",
                                    "a<br>b<img src=x.png><hr><meta charset=utf-8><b/><span />c", 0},
                      HtmlDepthCase{"CommentsAndQuotedBracketsOpenNothing",
                                    "<!-- <b><b><b> --><!DOCTYPE html><b title=\"a>b\" alt='<i>'>x</b>", 1},
                      HtmlDepthCase{"StrayClosingTagsCloseNothing", "</b></div><b>x</b></b></i><i>y", 1},
                      HtmlDepthCase{"ACellOutsideARowGetsATableAndARow", "<td>x", 3},
                      HtmlDepthCase{"CellsAndRowsCloseTheirPredecessors",
                                    "<table><tr><td>a<td>b<tr><td>c<tr><td>d</table>", 3}),
    [](const ::testing::TestParamInfo<HtmlDepthCase>& info) { return std::string(info.param.name); });

TEST(ZHtmlClipboardTest, AWordRunsOnAcrossInlineElementsAndEndsWithItsLine)
{
    // In the first row 3 + 3 + 2 letters run on through the inline tags and the blank makes 9. A
    // line break or a new paragraph ends the word at 6. The lone cell counts as being in a table,
    // so its 4 letters count 8, and the content of a style element is no text at all.
    const struct
    {
        const char* html;
        int longestWord;
    } rows[] = {{"<b>abc</b>def<i>gh</i> ij", 9},
                {"abcdef<br>ghi", 6},
                {"abcdef<p>ghi", 6},
                {"abc<td>abcd", 8},
                {"<style>abcdefghijkl</style>ab", 2},
                {"\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87", 1}};
    for (const auto& row : rows)
        EXPECT_EQ(ZHtmlClipboard::Measure(QString::fromUtf8(row.html)).longestWord, row.longestWord)
            << row.html;
}

TEST(ZHtmlClipboardTest, ElementsAndTextInTablesCountTwiceForEachTable)
{
    const ZHtmlClipboard::Shape plain = ZHtmlClipboard::Measure(QStringLiteral("<b>abcd</b>"));
    EXPECT_EQ(plain.elements, 1);
    // Outside a table the length is that of the markup: 3 + 4 + 4 characters.
    EXPECT_EQ(plain.length, 11);

    // table 1, row 2, cell 2, inner table 2, row 4, cell 4; the text four times over.
    const ZHtmlClipboard::Shape tables =
        ZHtmlClipboard::Measure(QStringLiteral("<table><tr><td><table><tr><td>abcd"));
    EXPECT_EQ(tables.elements, 15);
    // The six tags have 30 characters and count once. The 4 letters lie in two tables and double
    // for each, which gives 16 and a total of 46.
    EXPECT_EQ(tables.length, 30 + 4 * 4);
}
