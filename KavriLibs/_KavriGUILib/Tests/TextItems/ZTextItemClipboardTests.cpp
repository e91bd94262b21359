#include "GuiTestPrinting.h"
#include "QtMmlDocument.h"
#include "TestAppearance.h"
#include "TextItemTestScene.h"
#include "ZMathMLClipboard.h"
#include "ZTextItemWidget.h"

#include <QClipboard>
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
#include <gtest/gtest.h>
#include <memory>

namespace
{
const QString kEquation =
    QStringLiteral("<math><mi>x</mi><mo>=</mo><msqrt><mn>2</mn><mi>y</mi></msqrt></math>");
const QString kWritten =
    QStringLiteral("<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\" "
                   "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><mml:mi>x</"
                   "mml:mi><mml:mo>=</mml:mo>"
                   "<mml:msqrt><mml:mn>2</mml:mn><mml:mi>y</mml:mi></mml:msqrt></mml:math>");

std::unique_ptr<QMimeData> MathMLData(const QString& format, const QByteArray& bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(format, bytes);
    return data;
}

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
        cursor.setPosition(1);
        cursor.setPosition(0, QTextCursor::KeepAnchor);
        item->setTextCursor(cursor);
    }
};
} // namespace

TEST_F(ZTextItemClipboardTest, CopiedEquationPastesBackAsTheSameEquation)
{
    auto pasted = MathMLData(ZMathMLClipboard::kMathMLMimeType, kEquation.toUtf8());
    item->InsertFromMimeData(pasted.get());
    ASSERT_EQ(Equations(*item), QStringList{kWritten});
    EXPECT_EQ(item->toPlainText(), QString(QChar::ObjectReplacementCharacter));

    SelectFirstBackwards();
    item->copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    for (const QString& format :
         {ZMathMLClipboard::kMathMLMimeType, ZMathMLClipboard::kMathMLPresentationMimeType,
          QStringLiteral("text/plain"), QStringLiteral("text/html")})
        EXPECT_EQ(copied->data(format), kWritten.toUtf8()) << qPrintable(format);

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
    EXPECT_EQ(Equations(*item).size(), 2);
    EXPECT_TRUE(Equations(*item).at(0).contains(QStringLiteral("<mml:mi>a</mml:mi>")));
    EXPECT_TRUE(Equations(*item).at(1).contains(QStringLiteral("<mml:mi>b</mml:mi>")));

    // HTML whose text carries the prefix is an equation as well.
    QMimeData html;
    html.setHtml(QStringLiteral("<p>ignored</p>"));
    html.setText(QStringLiteral("<mml:math><mml:mn>7</mml:mn></mml:math>"));
    item->InsertFromMimeData(&html);
    ASSERT_EQ(Equations(*item).size(), 3);
    EXPECT_TRUE(Equations(*item).at(2).contains(QStringLiteral("<mml:mn>7</mml:mn>")));

    QMimeData plain;
    plain.setText(QStringLiteral("v = 3"));
    item->InsertFromMimeData(&plain);
    EXPECT_TRUE(item->toPlainText().endsWith(QStringLiteral("v = 3")));
}

TEST_F(ZTextItemClipboardTest, EmptyOrOversizedMathMLInsertsNothingAndRefusedMathMLStillMakesAnEquation)
{
    QSignalSpy cursorShown(item, &ZTextItemWidget::EnsureCursorVisible);
    for (const QByteArray& bytes : {QByteArray(), QByteArray(ZMathMLClipboard::kMaxDataBytes + 1, 'a')})
    {
        auto data = MathMLData(ZMathMLClipboard::kMathMLMimeType, bytes);
        item->InsertFromMimeData(data.get());
    }
    EXPECT_TRUE(item->document()->isEmpty());
    EXPECT_EQ(cursorShown.count(), 0);

    auto broken = MathMLData(ZMathMLClipboard::kMathMLMimeType, "<math><mi>x</math>");
    item->InsertFromMimeData(broken.get());
    EXPECT_EQ(Equations(*item), QStringList{QString()});
    EXPECT_EQ(cursorShown.count(), 1);
    SelectFirstBackwards();
    std::unique_ptr<QMimeData> copied(item->CreateMimeDataFromSelection());
    EXPECT_TRUE(copied->hasFormat(ZMathMLClipboard::kMathMLMimeType));
    EXPECT_TRUE(copied->data(ZMathMLClipboard::kMathMLMimeType).isEmpty());
}

TEST_F(ZTextItemClipboardTest, OnlyABackwardSelectionOfOneEquationIsCopiedAsMathML)
{
    item->setPlainText(QStringLiteral("ab"));
    QTextCursor start = item->textCursor();
    start.setPosition(0);
    item->setTextCursor(start);
    auto pasted = MathMLData(ZMathMLClipboard::kMathMLMimeType, kEquation.toUtf8());
    item->InsertFromMimeData(pasted.get());

    SelectFirstBackwards();
    std::unique_ptr<QMimeData> backwards(item->CreateMimeDataFromSelection());
    EXPECT_EQ(backwards->data(ZMathMLClipboard::kMathMLMimeType), kWritten.toUtf8());

    QTextCursor forwards = item->textCursor();
    forwards.setPosition(0);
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
    EXPECT_FALSE(item->CanInsertFromMimeData(mathOnly.get()));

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
        KavriTest::TestAppearance keeping(1.0, true);
        EXPECT_DOUBLE_EQ(pastedFormat().fontPointSize(), 12.0);
    }
    KavriTest::TestAppearance converting(1.0, false);
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
    const QTextCharFormat format = pastedFormat();
    EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
    EXPECT_EQ(format.intProperty(QTextFormat::FontPixelSize), int(12.0 / 72 * dpi));
}

TEST_F(ZTextItemClipboardTest, PastedHtmlLoadsNoLocalResource)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = folder.filePath(QStringLiteral("private.png"));
    ASSERT_TRUE(picture.save(path));
    const QUrl url = QUrl::fromLocalFile(path);

    QMimeData html;
    html.setHtml(QStringLiteral("<p>see <img src=\"%1\"> and <img src=\"%2\"></p>")
                     .arg(url.toString(), QStringLiteral("http://127.0.0.1:9/remote.png")));
    item->InsertFromMimeData(&html);
    item->setGeometry(QRectF(0, 0, 200, 100));
    QImage canvas(200, 100, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    QStyleOptionGraphicsItem option;
    item->paint(&painter, &option, nullptr);
    painter.end();

    EXPECT_FALSE(item->document()->resource(QTextDocument::ImageResource, url).isValid());
    QTextDocument plainDocument;
    EXPECT_TRUE(plainDocument.resource(QTextDocument::ImageResource, url).isValid())
        << "an ordinary document would read the file";
}

TEST_F(ZTextItemClipboardTest, CutOfAReadOnlyItemDoesNothing)
{
    item->setPlainText(QStringLiteral("keep"));
    item->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    item->SetReadOnly(true);
    item->cut();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(item->toPlainText(), QStringLiteral("keep"));

    item->SetReadOnly(false);
    QSignalSpy available(item, &ZTextItemWidget::copyAvailable);
    item->cut();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep"));
    EXPECT_TRUE(item->toPlainText().isEmpty());
    ASSERT_EQ(available.count(), 1);
    EXPECT_FALSE(available.first().first().toBool());
}
