/*
 * Drives a text item with keys, focus changes, touches and geometry, then checks its text, emitted
 * signals, undo stacks, context menu and clipboard target. Most tests share a fixture scene that
 * holds one item, and the editor variant preloads that item with "ab" and switches its editor flag
 * on. Signals are judged through a TextItemSignals object, created after the set-up steps whose
 * signals should not count. Workspaces, the clipboard router and the undo stacks hang on
 * process-wide pointers, so tests confine them to a scope or detach them before returning.
 */
#include "AttachedUndoStack.h"
#include "EventPump.h"
#include "GuiTestPrinting.h"
#include "IWorkspace.h"
#include "TextItemTestScene.h"
#include "ZClipboardManager.h"
#include "ZTextItemWidget.h"
#include "ZUndoStack.h"

#include <QAction>
#include <QClipboard>
#include <QFontInfo>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegExpValidator>
#include <QSignalMapper>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QTouchEvent>
#include <gtest/gtest.h>

using KavriTest::TextItemSignals;

namespace
{
class ZTextItemWidgetTest : public KavriTest::TextItemTestScene
{
};

class TextItemEditorTest : public KavriTest::TextItemTestScene
{
protected:
    // The base set-up runs first because item is used straight after it.
    void SetUp() override
    {
        TextItemTestScene::SetUp();
        item->setPlainText(QStringLiteral("ab"));
        item->SetAsEditor(true);
    }
};

struct EditorKey
{
    // Becomes the suffix of the generated test name, so it has to be unique among the rows and
    // made of letters, digits or underscores.
    const char* name;
    int key;
    // Compared as a whole with the list of signals heard, so it must spell the signal's name
    // exactly.
    const char* signal;
};

// GoogleTest finds this function through argument-dependent lookup, so it has to stay in the
// namespace of EditorKey. Failure messages then show the key's name instead of the raw bytes of
// the struct.
void PrintTo(const EditorKey& key, std::ostream* os)
{
    *os << key.name;
}

class TextItemEditorKeyTest : public TextItemEditorTest, public ::testing::WithParamInterface<EditorKey>
{
};

// Cuts each action's text at the tab that precedes a shortcut, so "Select All\tCtrl+A" becomes
// "Select All". A separator has no text and shows up as an empty string, which is how the expected
// lists can state where separators stand.
QStringList MenuTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->text().section(QLatin1Char('\t'), 0, 0));
    return texts;
}

// A workspace that puts one entry of its own into a text item's menu: Greek alpha, inserted through the
// item's character mapper.
class MenuWorkspace : public IWorkspace
{
public:
    // Registration happens in the constructor, and the destructor clears the pointer whatever it
    // holds, so the lifetimes of two workspaces must not overlap.
    MenuWorkspace() { sInstance = this; }
    ~MenuWorkspace() override { sInstance = nullptr; }
    void TaskStarted(ZProgressTask*) override {}
    void TaskCompleted(ZProgressTask*) override {}
    void TaskUpdated(ZProgressTask*) override {}
    void BuildTextItemContextMenu(QObject* textItem, QMenu* menu, QSignalMapper* mapper) override
    {
        // Remembers which item asked for the menu. The cast gives null for an object of another
        // type, which would make the comparison in the test fail.
        builtFor = qobject_cast<ZTextItemWidget*>(textItem);
        // Dropping the entries already in the menu makes alpha the first action, and the test
        // relies on that when it triggers first().
        menu->clear();
        QAction* alpha = menu->addAction(QStringLiteral("alpha"));
        // The empty qOverload picks the map slot without arguments, which looks up the sending
        // action in the mapper. The mapping set on the next line is therefore needed before the
        // action is triggered.
        QObject::connect(alpha, &QAction::triggered, mapper, qOverload<>(&QSignalMapper::map));
        mapper->setMapping(alpha, 0x3B1);
    }
    ZTextItemWidget* builtFor = nullptr;
};
} // namespace

// Comparing the whole list means that one extra signal fails the test as surely as a missing one.
// The unchanged text shows that the key was not also handled as an edit. Tab and Backtab share one
// signal, so a listener cannot tell the direction from the signal's name.
TEST_P(TextItemEditorKeyTest, EditingKeyRaisesOnlyItsSignal)
{
    TextItemSignals heard(item);
    Key(GetParam().key);
    EXPECT_EQ(heard.Heard(), QStringList{QString::fromLatin1(GetParam().signal)});
    EXPECT_EQ(item->toPlainText(), QStringLiteral("ab"));
}

INSTANTIATE_TEST_SUITE_P(Keys, TextItemEditorKeyTest,
                         ::testing::Values(EditorKey{"Enter", Qt::Key_Enter, "EnterPressed"},
                                           EditorKey{"Return", Qt::Key_Return, "EnterPressed"},
                                           EditorKey{"Escape", Qt::Key_Escape, "EscapePressed"},
                                           EditorKey{"Down", Qt::Key_Down, "DownArrowPressed"},
                                           EditorKey{"Tab", Qt::Key_Tab, "TabPressed"},
                                           EditorKey{"Backtab", Qt::Key_Backtab, "TabPressed"}),
                         [](const ::testing::TestParamInfo<EditorKey>& info)
                         { return std::string(info.param.name); });

// The counterpart of the editor key test: the same Return key reaches the document and splits its
// one paragraph into two.
TEST_F(ZTextItemWidgetTest, WithoutTheEditorFlagEnterStartsANewParagraph)
{
    item->setPlainText(QStringLiteral("ab"));
    item->SetReadOnly(false);
    TextItemSignals heard(item);
    Key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(item->document()->blockCount(), 2);
    // The full list also proves an absence: EnterPressed is not raised when the item is no editor.
    EXPECT_EQ(heard.Heard(), QStringList({"CursorPositionChanged", "DocumentPageSizeChanged",
                                          "EnsureCursorVisible", "copyAvailable"}));
}

// The pattern matches exactly one character that is not a square bracket. "abc" as a whole would
// not match it, so the text can only build up if each key's text is validated by itself.
TEST_F(TextItemEditorTest, ValidatorDropsRejectedKeysSilently)
{
    item->setPlainText(QString());
    item->SetValidator(new QRegExpValidator(QRegExp(QStringLiteral("[^\\[\\]]"))));
    // The item becomes the validator's parent, so the validator is deleted together with the item
    // and the test must not delete it.
    EXPECT_EQ(item->GetValidator()->parent(), item);
    TextItemSignals heard(item);
    Type(QStringLiteral("["));
    EXPECT_TRUE(heard.Heard().isEmpty());
    Type(QStringLiteral("a[b]c"));
    EXPECT_EQ(item->toPlainText(), QStringLiteral("abc"));
    // Of the five typed keys only a, b and c get through, and each moves the cursor once. The two
    // brackets add no signal.
    EXPECT_EQ(heard.Count("CursorPositionChanged"), 3);
}

TEST_F(TextItemEditorTest, PasteKeyWithRefusedClipboardPastesNothing)
{
    // Unlike the pattern for single keys, this one ends in a star, so that a clipboard text of
    // several characters such as "xy" can match as a whole.
    item->SetValidator(new QRegExpValidator(QRegExp(QStringLiteral("[^\\[\\]]*"))));
    // textCursor() returns a copy, so the move takes effect only once the cursor is set back. With
    // the caret at the end, the accepted paste gives "abxy" and not "xyab".
    QTextCursor end = item->textCursor();
    end.movePosition(QTextCursor::End);
    item->setTextCursor(end);

    QApplication::clipboard()->setText(QStringLiteral("[x]"));
    Key(Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(item->toPlainText(), QStringLiteral("ab")) << "the validator is not bypassed";

    QApplication::clipboard()->setText(QStringLiteral("xy"));
    Key(Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(item->toPlainText(), QStringLiteral("abxy"));
    // The clipboard belongs to the whole application, so its text would otherwise still be there
    // for later tests.
    QApplication::clipboard()->clear();
}

// Follows one typed letter from the edit stack through undo and redo to the moment the focus
// leaves. The item built with true as its second argument uses the edit stack while it has the
// focus, whereas the fixture's item records on the main stack.
TEST_F(TextItemEditorTest, EditsGoToTheEditStackAndUndoThroughIt)
{
    // Created before the item and its edits, so that there are stacks to receive the commands.
    KavriTest::AttachedUndoStack stacks;
    auto* edited = new ZTextItemWidget(nullptr, true);
    scene.addItem(edited);
    edited->SetAsEditor(true);
    scene.setFocusItem(edited);
    EXPECT_EQ(ZUndoStack::Instance()->ActiveStackType(), ZUndoStack::StackTypeID::Edit);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    scene.sendEvent(edited, &key);
    // QUndoStack calls redo() as soon as a command is pushed, when the document already holds the
    // letter. If that first call replayed the edit, the text would no longer be a single "x".
    EXPECT_EQ(edited->toPlainText(), QStringLiteral("x")) << "the first redo leaves the edit in place";
    EXPECT_EQ(stacks.EditStack().count(), 1);
    EXPECT_EQ(stacks.MainStack().count(), 0);
    EXPECT_EQ(stacks.EditStack().text(0), QStringLiteral("!Text Edit!"));

    // Listening starts after the typing, so the count of 2 below comes from one undo and one redo.
    TextItemSignals heard(edited);
    ZUndoStack::Instance()->Undo();
    EXPECT_EQ(edited->toPlainText(), QString());
    ZUndoStack::Instance()->Redo();
    EXPECT_EQ(edited->toPlainText(), QStringLiteral("x"));
    EXPECT_EQ(heard.Count("UndoRedoOccurred"), 2);

    // Moving the focus does two things at once: it makes the main stack active and discards the
    // finished edit steps.
    scene.setFocusItem(item);
    EXPECT_EQ(ZUndoStack::Instance()->ActiveStackType(), ZUndoStack::StackTypeID::Main);
    EXPECT_EQ(stacks.EditStack().count(), 0) << "leaving the item empties the edit stack";
    // The same key event is sent to the fixture's item, and this edit is counted on the main
    // stack.
    scene.sendEvent(item, &key);
    EXPECT_EQ(stacks.MainStack().count(), 1);
}

// The undo command stays on the main stack after its item is deleted. Undo and redo must then
// notice that the item is gone; there is no final expectation, since reaching the end without a
// crash is the result.
TEST_F(TextItemEditorTest, CommandOutlivingItsItemDoesNothing)
{
    KavriTest::AttachedUndoStack stacks;
    auto* edited = new ZTextItemWidget(nullptr, false);
    edited->SetAsEditor(true);
    scene.addItem(edited);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    scene.sendEvent(edited, &key);
    // An assertion, because with an empty stack the calls below would do nothing and the test
    // would pass without proving anything.
    ASSERT_EQ(stacks.MainStack().count(), 1);
    delete edited;
    stacks.MainStack().undo();
    stacks.MainStack().redo();
}

// The menu follows the interaction flags: the full set for an editable item, Copy for one that can
// only be selected by mouse, and Select All even when no interaction is allowed. Empty strings in
// the lists are separators.
TEST_F(ZTextItemWidgetTest, ContextMenuHoldsWhatTheItemAllows)
{
    item->setPlainText(QStringLiteral("text"));
    const QStringList editable{"&Undo", "&Redo", "", "Cu&t", "&Copy", "&Paste", "", "Select All", ""};
    const std::vector<std::pair<Qt::TextInteractionFlags, QStringList>> cases{
        {Qt::TextEditorInteraction, editable},
        {Qt::TextSelectableByMouse, {"&Copy", "", "Select All", ""}},
        {Qt::NoTextInteraction, {"", "Select All", ""}}};
    for (const auto& c : cases)
    {
        item->setTextInteractionFlags(c.first);
        item->BuildContextMenu();
        EXPECT_EQ(MenuTexts(*item->GetContextMenu()), c.second) << int(c.first);
    }
    // The loop ends with the case without interaction, so the menu now holds separator, Select
    // All, separator, and index 1 is Select All.
    const QList<QAction*> actions = item->GetContextMenu()->actions();
    EXPECT_TRUE(actions.at(1)->isEnabled()) << "Select All with text";
    // MenuTexts strips the shortcut, so it is checked here on the raw text, in the platform's own
    // notation.
    EXPECT_TRUE(actions.at(1)->text().endsWith(
        QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText)));
    item->setPlainText(QString());
    // The menu is built again after the text is emptied, and the rebuilt Select All action has to
    // be disabled.
    item->BuildContextMenu();
    EXPECT_FALSE(item->GetContextMenu()->actions().at(1)->isEnabled());
}

TEST_F(ZTextItemWidgetTest, WorkspaceFillsTheMenuAndItsCharactersAreInserted)
{
    // Has to live until the context menu event has been handled, because its destructor takes the
    // workspace pointer away.
    MenuWorkspace workspace;
    item->SetReadOnly(false);
    QMenu* shown = nullptr;
    QObject::connect(item, &ZTextItemWidget::AboutToShowContextMenu, [&shown](QMenu* menu) { shown = menu; });
    // aboutToShow comes before the menu is visible, so the trigger is put off with a zero timer
    // until the event loop runs again. Closing the menu afterwards lets a modal menu loop end, so
    // that sendEvent can return. Using the menu as context drops the callbacks if the menu is
    // destroyed.
    QObject::connect(item->GetContextMenu(), &QMenu::aboutToShow, item->GetContextMenu(),
                     [this]
                     {
                         QTimer::singleShot(0, item->GetContextMenu(),
                                            [this]
                                            {
                                                item->GetContextMenu()->actions().first()->trigger();
                                                item->GetContextMenu()->close();
                                            });
                     });
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    scene.sendEvent(item, &event);
    EXPECT_EQ(workspace.builtFor, item);
    EXPECT_EQ(shown, item->GetContextMenu());
    // The mapped number 0x3B1 arrives as one character in a document that held no other text.
    EXPECT_EQ(item->toPlainText(), QString(QChar(0x3B1)));
}

// A popup such as a context menu takes the focus only for a while, and its actions still need the
// selection, the clipboard target and the edit stack. Losing the focus to the mouse ends the
// editing and gives all three up.
TEST_F(ZTextItemWidgetTest, FocusLostToAPopupKeepsSelectionTargetAndEditStack)
{
    QAction cut(QStringLiteral("Cut"));
    QAction copy(QStringLiteral("Copy"));
    QAction paste(QStringLiteral("Paste"));
    ZClipboardManager* router = ZClipboardManager::Instance();
    // The actions are set before the item gets the focus, because the router takes no target while
    // it has no actions.
    router->SetActions(&cut, &copy, &paste);
    KavriTest::AttachedUndoStack stacks;
    auto* edited = new ZTextItemWidget(nullptr, true);
    scene.addItem(edited);
    edited->setPlainText(QStringLiteral("hello"));
    edited->SetAsEditor(true);
    TextItemSignals heard(edited);

    scene.setFocusItem(edited);
    EXPECT_EQ(router->GetTarget(), edited);
    edited->selectAll();
    EXPECT_TRUE(cut.isEnabled()) << "an editable item registers its cut slot";

    scene.setFocusItem(nullptr, Qt::PopupFocusReason);
    EXPECT_TRUE(edited->textCursor().hasSelection());
    EXPECT_EQ(router->GetTarget(), edited);
    EXPECT_EQ(ZUndoStack::Instance()->ActiveStackType(), ZUndoStack::StackTypeID::Edit);
    EXPECT_EQ(heard.Count("EditingFinished"), 0);

    // The focus has to be given back first; otherwise the next call would have no focus to take
    // away and no second loss would be seen.
    scene.setFocusItem(edited);
    scene.setFocusItem(nullptr, Qt::MouseFocusReason);
    EXPECT_FALSE(edited->textCursor().hasSelection());
    EXPECT_EQ(router->GetTarget(), nullptr);
    EXPECT_EQ(ZUndoStack::Instance()->ActiveStackType(), ZUndoStack::StackTypeID::Main);
    EXPECT_EQ(heard.Count("EditingFinished"), 1);
    // The last focused signal carries false, matching the final loss of focus.
    EXPECT_EQ(heard.Spy("focused")->last().first().toBool(), false);
    // The three actions are local variables while the router lives on, so it must drop its
    // pointers before they are destroyed.
    router->SetActions(nullptr, nullptr, nullptr);
}

// Nothing can be selected in an empty document, yet copyAvailable is still raised once, with true.
// A listener must not take the signal as proof that there is a selection.
TEST_F(ZTextItemWidgetTest, SelectAllOfAnEmptyDocumentStillOffersCopy)
{
    TextItemSignals heard(item);
    item->selectAll();
    ASSERT_EQ(heard.Count("copyAvailable"), 1);
    EXPECT_TRUE(heard.Spy("copyAvailable")->first().first().toBool());
}

namespace
{
// Counts resize events and keeps the old size of the last one, then passes each event on so that
// the item still handles it. The cast relies on the type check before it.
class ResizeCountingItem : public ZTextItemWidget
{
public:
    ResizeCountingItem() : ZTextItemWidget(nullptr, false) {}
    int resizes = 0;
    QSizeF lastOldSize;

protected:
    bool sceneEvent(QEvent* event) override
    {
        if (event->type() == QEvent::GraphicsSceneResize)
        {
            ++resizes;
            lastOldSize = static_cast<QGraphicsSceneResizeEvent*>(event)->oldSize();
        }
        return ZTextItemWidget::sceneEvent(event);
    }
};
} // namespace

// The item is in no scene here, so the geometry alone drives it. Position and size are split: the
// rectangle's corner goes to pos(), while boundingRect() stays in local coordinates and starts at
// 0, 0.
TEST(ZTextItemWidgetLayoutTest, GeometryMovesTheItemAndAnUnchangedOneDoesNothing)
{
    ResizeCountingItem layoutItem;
    QSignalSpy pageSize(&layoutItem, &ZTextItemWidget::DocumentPageSizeChanged);
    layoutItem.setGeometry(QRectF(10, 20, 120, 40));
    EXPECT_EQ(layoutItem.pos(), QPointF(10, 20));
    EXPECT_EQ(layoutItem.boundingRect(), QRectF(0, 0, 120, 40));
    // The width of the geometry becomes the wrapping width of the document.
    EXPECT_DOUBLE_EQ(layoutItem.document()->textWidth(), 120.0);
    EXPECT_EQ(layoutItem.resizes, 1);
    EXPECT_EQ(layoutItem.lastOldSize, QSizeF(0, 0));
    EXPECT_GE(pageSize.count(), 1);

    // Clearing the spy first makes a count of 0 mean that the repeated, identical geometry raised
    // nothing at all.
    pageSize.clear();
    layoutItem.setGeometry(QRectF(10, 20, 120, 40));
    EXPECT_EQ(layoutItem.resizes, 1);
    EXPECT_EQ(pageSize.count(), 0);

    layoutItem.setPlainText(QStringLiteral("one\ntwo"));
    // Makes the cached size hints stale, so that the next query takes the new text into account.
    layoutItem.updateGeometry();
    const QSizeF preferred = layoutItem.effectiveSizeHint(Qt::PreferredSize);
    EXPECT_EQ(preferred.width(), 16777215);
    const QTextLayout* first = layoutItem.document()->begin().layout();
    // "one\ntwo" gives two paragraphs of one line each, so the height is exactly two line heights,
    // with no document margin added.
    EXPECT_DOUBLE_EQ(preferred.height(), 2 * first->lineAt(0).height());
    EXPECT_EQ(layoutItem.effectiveSizeHint(Qt::MinimumSize), QSizeF(0, 0));
}

// A pixel size is a whole number, so plain arithmetic would lose precision on the way back. At 96
// dpi, for example, 10 pt is 13.3 pixels, stored as 13, and 13 * 72 / 96 gives 9.75 pt. The test
// demands exactly 10 and 14.
TEST(ZTextItemWidgetFontTest, PixelSizesTurnBackIntoThePointSizesTheyCameFrom)
{
    ZTextItemWidget textItem(nullptr, false);
    textItem.setHtml(QStringLiteral("<p><span style=\"font-size:10pt\">small</span>"
                                    "<span style=\"font-size:14pt\">large</span></p><p></p>"));
    // Reads the formats of the first paragraph afresh on each call, since UpdateFonts changes
    // them. The two spans differ in size and therefore form two fragments: index 0 is the small
    // text and index 1 the large one.
    const auto fragments = [&textItem]
    {
        std::vector<QTextCharFormat> formats;
        for (QTextBlock::iterator it = textItem.document()->begin().begin(); !it.atEnd(); ++it)
            formats.push_back(it.fragment().charFormat());
        return formats;
    };

    textItem.UpdateFonts(false);
    for (const QTextCharFormat& format : fragments())
    {
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
        EXPECT_GT(format.intProperty(QTextFormat::FontPixelSize), 0);
    }
    // The expected size is asked from the font system rather than written as a number, because it
    // depends on the screen resolution.
    EXPECT_EQ(fragments().at(0).intProperty(QTextFormat::FontPixelSize),
              QFontInfo(QFont(QStringLiteral("DejaVu Sans"), 10)).pixelSize());

    textItem.UpdateFonts(true);
    const std::vector<QTextCharFormat> restored = fragments();
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_DOUBLE_EQ(restored.at(0).fontPointSize(), 10.0);
    EXPECT_DOUBLE_EQ(restored.at(1).fontPointSize(), 14.0);
    // The pixel size has to be gone, not merely joined by a point size.
    EXPECT_FALSE(restored.at(0).hasProperty(QTextFormat::FontPixelSize));
}

// Single-line mode brings the editor flag with it and turns wrapping off, so long text runs past
// the item's width and has to be scrolled.
TEST_F(ZTextItemWidgetTest, SingleLineEditorScrollsToKeepTheCaretInside)
{
    item->SetSingleLineEditor(true);
    EXPECT_TRUE(item->IsEditor());
    EXPECT_EQ(item->document()->defaultTextOption().wrapMode(), QTextOption::NoWrap);
    item->setGeometry(QRectF(0, 0, 100, 24));
    scene.setFocusItem(item);
    const qreal margin = item->document()->documentMargin();
    const QSizeF minimum = item->effectiveSizeHint(Qt::MinimumSize);
    // One line of text plus the document margin above and below it.
    EXPECT_DOUBLE_EQ(minimum.height(), item->document()->begin().layout()->lineAt(0).height() + 2 * margin);

    Type(QStringLiteral("wwwwwwwwwwwwwwwwwwww"));
    ASSERT_GT(item->GetHorizontalScroll(), 0.0);
    // The line is fetched after the typing, because each edit lays the paragraph out again.
    const QTextLine line = item->document()->begin().layout()->lineAt(0);
    const qreal caret = line.cursorToX(item->textCursor().positionInBlock()) + margin;
    // The text scrolls just far enough to put the caret at the inner edge of the right margin.
    // With a margin of 4 and a caret at 250, the scroll is 154, and 250 - 154 = 96 = 100 - 4.
    EXPECT_DOUBLE_EQ(caret - item->GetHorizontalScroll(), 100 - margin);
    // The scroll is applied as a horizontal shift of the item's transform, with the opposite sign.
    EXPECT_EQ(item->transform().dx(), -item->GetHorizontalScroll());

    // At the start of the line the caret fits without any shift, so the scroll goes back to
    // exactly 0.
    Key(Qt::Key_Home);
    EXPECT_EQ(item->GetHorizontalScroll(), 0.0);
    EXPECT_EQ(item->document()->blockCount(), 1);
}

// Touch begin and end act as press and release of the left button. The target lies between "hello"
// and the space, at half the line's height, so a hit there puts the cursor at position 5.
TEST_F(ZTextItemWidgetTest, TouchIsTakenAsTheLeftMouseButton)
{
    item->setPlainText(QStringLiteral("hello world"));
    item->SetReadOnly(false);
    item->setGeometry(QRectF(20, 10, 300, 30));
    const QTextLine line = item->document()->begin().layout()->lineAt(0);
    const qreal margin = item->document()->documentMargin();
    // cursorToX is relative to the text layout, so the document margin is added first; mapToScene
    // then accounts for the item standing at 20, 10.
    const QPointF target = item->mapToScene(QPointF(line.cursorToX(5) + margin, margin + line.height() / 2));
    TextItemSignals heard(item);

    // The events keep a pointer to the device, so it has to outlive both of them.
    QTouchDevice device;
    device.setType(QTouchDevice::TouchScreen);
    QTouchEvent::TouchPoint point(1);
    // Current, last and start position are the same, which makes this a tap and not a drag that
    // would select text.
    point.setScenePos(target);
    point.setLastScenePos(target);
    point.setStartScenePos(target);
    point.setScreenPos(target);
    point.setState(Qt::TouchPointPressed);
    QTouchEvent begin(QEvent::TouchBegin, &device, Qt::NoModifier, Qt::TouchPointPressed, {point});
    EXPECT_TRUE(scene.sendEvent(item, &begin));
    point.setState(Qt::TouchPointReleased);
    QTouchEvent end(QEvent::TouchEnd, &device, Qt::NoModifier, Qt::TouchPointReleased, {point});
    EXPECT_TRUE(scene.sendEvent(item, &end));

    EXPECT_EQ(item->textCursor().position(), 5);
    // The press moves the cursor, and the release at the same spot must not report a second move.
    EXPECT_EQ(heard.Count("CursorPositionChanged"), 1);
}

// Checks that the blinking starts with the focus and really stops without it, then that leaving
// editor mode also ends single-line mode and brings wrapping back.
TEST_F(ZTextItemWidgetTest, SingleLineCaretBlinksOnlyWhileTheItemHasTheFocus)
{
    item->SetSingleLineEditor(true);
    item->setGeometry(QRectF(0, 0, 100, 24));
    scene.setFocusItem(item);
    // The flash time covers a full cycle of caret on and off, so three of them leave ample time
    // for the caret to show once.
    EXPECT_TRUE(
        KavriTest::PumpUntil([this] { return item->IsCaretOn(); }, 3 * QApplication::cursorFlashTime()));
    scene.setFocusItem(nullptr);
    EXPECT_FALSE(item->IsCaretOn());
    // Waiting a whole cycle would catch a blink timer that is still running; the check right after
    // the focus loss could not.
    KavriTest::PumpFor(QApplication::cursorFlashTime());
    EXPECT_FALSE(item->IsCaretOn());

    item->SetAsEditor(false);
    EXPECT_FALSE(item->IsSingleLineEditor());
    EXPECT_EQ(item->document()->defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

namespace
{
// Claims for its whole lifetime that a document is being opened. Like the other test workspace it
// registers itself, so the condition lasts exactly as long as the object's scope.
class OpeningWorkspace : public IWorkspace
{
public:
    OpeningWorkspace() { sInstance = this; }
    ~OpeningWorkspace() override { sInstance = nullptr; }
    void TaskStarted(ZProgressTask*) override {}
    void TaskCompleted(ZProgressTask*) override {}
    void TaskUpdated(ZProgressTask*) override {}
    bool IsOpeningDocument() override { return true; }
};
} // namespace

// Runs one item through three calls: a recoverable change to pixel sizes, a restore that is
// refused because no document is opening, and the same restore while one is. The last must bring
// 11 pt back without adding an undo step.
TEST(ZTextItemWidgetFontTest, LegacyFontsOfAnOpeningDocumentAreRestoredWithoutUndoSteps)
{
    KavriTest::AttachedUndoStack stacks;
    ZTextItemWidget textItem(nullptr, false);
    textItem.setHtml(QStringLiteral("<span style=\"font-size:11pt\">text</span>"));
    textItem.UpdateLegacyFonts(false, true);
    // Taken as a baseline after the recoverable change, so the later comparison does not depend on
    // how many steps that change needed.
    const int recoverableSteps = stacks.MainStack().count();
    EXPECT_GT(recoverableSteps, 0) << "a recoverable change is an edit like any other";

    textItem.UpdateLegacyFonts(true, false);
    EXPECT_FALSE(
        textItem.document()->begin().begin().fragment().charFormat().hasProperty(QTextFormat::FontPointSize))
        << "only while a document opens";
    {
        // The inner block ends the opening state as soon as the call is done.
        OpeningWorkspace workspace;
        textItem.UpdateLegacyFonts(true, false);
    }
    EXPECT_DOUBLE_EQ(textItem.document()->begin().begin().fragment().charFormat().fontPointSize(), 11.0);
    EXPECT_EQ(stacks.MainStack().count(), recoverableSteps);
    // The unrecorded restore has to leave undo switched on, or later edits of the document could
    // not be undone.
    EXPECT_TRUE(textItem.document()->isUndoRedoEnabled());
}
