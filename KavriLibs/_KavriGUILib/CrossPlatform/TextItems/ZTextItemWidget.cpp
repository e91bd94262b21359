/*
 * Provides an editable text item that takes part in graphics layouts, with its own undo,
 * clipboard, touch and single-line handling. Edits reach the document, whose undo signal
 * SlotUndoCommandAdded turns into commands on ZUndoStack. Content changes end in signals for page
 * size and cursor visibility; in single-line mode the latter leads to SlotEnsureCursorVisible,
 * which shifts the item through its transform. Pastes pass CanInsertFromMimeData and then
 * InsertFromMimeData, which picks the format and refuses what is too large. The flags mEditor and
 * mSingleLineEditor decide how keys, focus and painting behave.
 */
#include "ZTextItemWidget.h"

#include "IGUIAppearance.h"
#include "IWorkspace.h"
#include "QStringHelper.h"
#include "QtMmlDocument.h"
#include "ZClipboardManager.h"
#include "ZHtmlClipboard.h"
#include "ZMathMLClipboard.h"
#include "ZTextItemDocument.h"
#include "ZUndoStack.h"
#include "ZUndoTextEditGraphicsItemCommand.h"
#include "ZViewSceneTransformer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QFontInfo>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneResizeEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegExpValidator>
#include <QScreen>
#include <QSignalMapper>
#include <QStyle>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTouchEvent>
#include <QtMath>
#include <memory>

const QString ZTextItemWidget::mEditCommandString = QStringLiteral("!Text Edit!");

namespace
{
const int kUnboundedSize = 16777215;

// qFuzzyCompare alone fails when one value is 0 and the other merely close to it, so the
// difference is checked against zero as well.
bool FuzzyEqual(qreal a, qreal b)
{
    return qFuzzyIsNull(a - b) || qFuzzyCompare(a, b);
}

QStringList ClipboardFormats()
{
    return {QStringLiteral("text/plain"), QStringLiteral("text/html"), ZMathMLClipboard::kMathMLMimeType,
            ZMathMLClipboard::kMathMLPresentationMimeType};
}

const QMimeData* ClipboardContents()
{
    // The clipboard keeps ownership of the returned data, so it is fetched anew for each use and
    // not stored; callers have to accept a null.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}
} // namespace

ZTextItemWidget::ZTextItemWidget(QGraphicsItem* parent, bool useEditStack)
    : QGraphicsTextItem(parent), mContextMenu(new QMenu), mCharacterMapper(new QSignalMapper),
      mUseEditStack(useEditStack)
{
    setGraphicsItem(this);
    // The document is replaced before the connections below, which are made to this document and
    // its layout; another document set later would not be connected.
    setDocument(new ZTextItemDocument(this));
    setCursor(Qt::IBeamCursor);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    connect(mCharacterMapper, &QSignalMapper::mappedInt, this, &ZTextItemWidget::SlotInsertUnicodeChar);
    connect(document(), &QTextDocument::undoCommandAdded, this, &ZTextItemWidget::SlotUndoCommandAdded);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ZTextItemWidget::DocumentPageSizeChanged);
}

ZTextItemWidget::~ZTextItemWidget()
{
    delete mContextMenu;
    delete mCharacterMapper;
}

bool ZTextItemWidget::IsEditable() const
{
    return (textInteractionFlags() & Qt::TextEditable) != 0;
}

bool ZTextItemWidget::IsSelectable() const
{
    return (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) != 0 ||
           IsEditable();
}

void ZTextItemWidget::SetAsEditor(bool on)
{
    // mEditor makes keyPressEvent and sceneEvent report Return, Escape, Down and Tab as signals
    // instead of acting on them in the text.
    mEditor = on;
    setTextInteractionFlags(on ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    if (!on && mSingleLineEditor)
        SetSingleLineEditor(false);
}

// Without wrapping the line can grow past the item, so this mode needs the cursor signal connected
// to the slot that scrolls. Switching it off also takes away text interaction.
void ZTextItemWidget::SetSingleLineEditor(bool on)
{
    mSingleLineEditor = on;
    QTextOption option = document()->defaultTextOption();
    if (on)
    {
        mEditor = true;
        setTextInteractionFlags(Qt::TextEditorInteraction);
        option.setWrapMode(QTextOption::NoWrap);
        connect(this, &ZTextItemWidget::EnsureCursorVisible, this, &ZTextItemWidget::SlotEnsureCursorVisible,
                Qt::UniqueConnection);
    }
    else
    {
        setTextInteractionFlags(Qt::NoTextInteraction);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        disconnect(this, &ZTextItemWidget::EnsureCursorVisible, this,
                   &ZTextItemWidget::SlotEnsureCursorVisible);
    }
    document()->setDefaultTextOption(option);
    updateGeometry();
}

void ZTextItemWidget::SetReadOnly(bool readOnly)
{
    setTextInteractionFlags(readOnly ? Qt::NoTextInteraction : Qt::TextEditorInteraction);
}

void ZTextItemWidget::SetAlignment(Qt::Alignment alignment)
{
    QTextBlockFormat format;
    format.setAlignment(alignment);
    QTextCursor cursor = textCursor();
    cursor.mergeBlockFormat(format);
    setTextCursor(cursor);
}

// Takes ownership of the validator. A null pointer is ignored and leaves the present validator in
// force.
void ZTextItemWidget::SetValidator(QRegExpValidator* validator)
{
    if (validator == nullptr)
        return;
    mValidator = validator;
    mValidator->setParent(this);
}

void ZTextItemWidget::SetValidatorExpression(QRegExp& expression)
{
    if (mValidator != nullptr)
        mValidator->setRegExp(expression);
}

void ZTextItemWidget::SetExtraSelections(const QVector<QAbstractTextDocumentLayout::Selection>& selections)
{
    mExtraSelections = selections;
    update();
}

void ZTextItemWidget::ClearSelection()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.clearSelection();
    setTextCursor(cursor);
    emit copyAvailable(false);
}

void ZTextItemWidget::selectAll()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    emit copyAvailable(true);
}

void ZTextItemWidget::SlotInsertUnicodeChar(int hexValue)
{
    if (hexValue <= 0 || hexValue > 0x10FFFF)
        return;
    const auto code = char32_t(hexValue);
    QTextCursor cursor = textCursor();
    cursor.insertText(QString::fromUcs4(&code, 1));
    setTextCursor(cursor);
}

// Sets the transform anew from both scroll values instead of adding to it, so repeated calls do
// not drift. The position stays with the layout geometry, and boundingRect undoes the shift.
void ZTextItemWidget::ApplyScroll()
{
    setTransform(QTransform::fromTranslate(-mHorizontalScroll, -mVerticalScroll));
}

void ZTextItemWidget::SliderValueChanged(int value)
{
    mVerticalScroll = value;
    ApplyScroll();
    update();
}

// ---- undo

void ZTextItemWidget::SlotUndoCommandAdded()
{
    // The document announces a new undo step, and the command placed on the shared stack stands
    // for it, so undo keys and menu entries have to go through ZUndoStack to keep both in step.
    auto command = std::make_unique<ZUndoTextEditGraphicsItemCommand>(this);
    if (mUseEditStack)
        ZUndoStack::Instance()->PushEditStack(std::move(command));
    else
        ZUndoStack::Instance()->Push(std::move(command));
}

// ---- keys, mouse and touch

void ZTextItemWidget::keyPressEvent(QKeyEvent* event)
{
    const int before = textCursor().position();
    if (mEditor)
    {
        // These keys belong to whoever hosts the editor. Each returns at once, so neither the text
        // nor the signals at the end of the method are touched.
        switch (event->key())
        {
        case Qt::Key_Down:
            emit DownArrowPressed();
            return;
        case Qt::Key_Escape:
            emit EscapePressed();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit EnterPressed();
            return;
        default:
            break;
        }
    }

    if (event->matches(QKeySequence::Undo))
    {
        ZUndoStack::Instance()->Undo();
    }
    else if (event->matches(QKeySequence::Redo))
    {
        ZUndoStack::Instance()->Redo();
    }
    else if (event->matches(QKeySequence::Paste))
    {
        // Refused contents go nowhere: the base item would paste them past the validator.
        if (CanInsertFromMimeData(ClipboardContents()))
            paste();
    }
    else if (event->matches(QKeySequence::Cut))
    {
        cut();
    }
    else if (event->matches(QKeySequence::Copy))
    {
        copy();
    }
    else
    {
        // The typed text of this one key is validated, not the text it would produce in the
        // document; a rejected key changes nothing and sends no signals.
        if (mValidator != nullptr)
        {
            QString text = event->text();
            int position = 0;
            if (mValidator->validate(text, position) == QValidator::Invalid)
                return;
        }
        QGraphicsTextItem::keyPressEvent(event);
    }

    if (textCursor().position() != before)
        emit CursorPositionChanged();
    // Runs after the edit, whichever branch made it. Sizes are reported before
    // EnsureCursorVisible, so that listeners can resize the item before the scroll is worked out
    // from its width.
    if (!mSingleLineEditor)
        emit DocumentPageSizeChanged(document()->size());
    if (mReportIdealSize)
        emit IdealSizeChanged(QSizeF(document()->idealWidth(), document()->size().height()));
    if (mAdjustDocumentSize)
        document()->adjustSize();
    emit EnsureCursorVisible();
    emit copyAvailable(textCursor().hasSelection());
}

void ZTextItemWidget::keyReleaseEvent(QKeyEvent* event)
{
    QGraphicsTextItem::keyReleaseEvent(event);
}

bool ZTextItemWidget::sceneEvent(QEvent* event)
{
    if (mEditor && event->type() == QEvent::KeyPress)
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        {
            emit TabPressed();
            return true;
        }
    }
    if (HandleTouch(event))
        return true;
    return QGraphicsTextItem::sceneEvent(event);
}

// Plays a touch as the same gesture with the left mouse button, by calling the mouse handlers
// directly. Only the first touch point counts, so two fingers act like one. Returns false for
// other events and for a touch without points, which sceneEvent then hands to the base item.
bool ZTextItemWidget::HandleTouch(QEvent* event)
{
    QEvent::Type mouseType = QEvent::None;
    switch (event->type())
    {
    case QEvent::TouchBegin:
        mouseType = QEvent::GraphicsSceneMousePress;
        break;
    case QEvent::TouchUpdate:
        mouseType = QEvent::GraphicsSceneMouseMove;
        break;
    case QEvent::TouchEnd:
        mouseType = QEvent::GraphicsSceneMouseRelease;
        break;
    default:
        return false;
    }
    auto* touch = static_cast<QTouchEvent*>(event);
    if (touch->touchPoints().isEmpty())
        return false;
    const QTouchEvent::TouchPoint& point = touch->touchPoints().first();

    QGraphicsSceneMouseEvent mouse(mouseType);
    mouse.setPos(mapFromScene(point.scenePos()));
    mouse.setLastPos(mapFromScene(point.lastScenePos()));
    mouse.setScenePos(point.scenePos());
    mouse.setLastScenePos(point.lastScenePos());
    mouse.setScreenPos(point.screenPos().toPoint());
    mouse.setLastScreenPos(point.lastScreenPos().toPoint());
    mouse.setButtonDownScenePos(Qt::LeftButton, point.startScenePos());
    // mouseMoveEvent asks buttons() and mouseReleaseEvent asks button(), so both are set for all
    // three kinds of event.
    mouse.setButtons(Qt::LeftButton);
    mouse.setButton(Qt::LeftButton);
    mouse.setModifiers(touch->modifiers());
    if (auto* widget = qobject_cast<QWidget*>(touch->target()))
        mouse.setWidget(widget);
    mouse.setAccepted(false);
    switch (mouseType)
    {
    case QEvent::GraphicsSceneMousePress:
        mousePressEvent(&mouse);
        break;
    case QEvent::GraphicsSceneMouseMove:
        mouseMoveEvent(&mouse);
        break;
    default:
        mouseReleaseEvent(&mouse);
        break;
    }
    return true;
}

void ZTextItemWidget::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Saved before the base item moves the cursor, so a plain click elsewhere shows up as a change
    // on release.
    mPressPosition = textCursor().position();
    QGraphicsTextItem::mousePressEvent(event);
}

void ZTextItemWidget::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mouseMoveEvent(event);
    if ((event->buttons() & Qt::LeftButton) && textCursor().position() != mPressPosition)
        emit CursorPositionChanged();
    emit copyAvailable(textCursor().hasSelection());
}

void ZTextItemWidget::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && textCursor().position() != mPressPosition)
        emit CursorPositionChanged();
}

// ---- context menu

void ZTextItemWidget::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    // The workspace fills the menu when there is one, else the item builds its own. Listeners can
    // change the menu before it is shown, and the transformer gets the first chance to show it;
    // exec runs only if that declines.
    if (IWorkspace::sInstance != nullptr)
        IWorkspace::sInstance->BuildTextItemContextMenu(this, mContextMenu, mCharacterMapper);
    else
        BuildContextMenu();
    emit AboutToShowContextMenu(mContextMenu);

    ZViewSceneTransformer* transformer = ZViewSceneTransformer::Instance();
    if (transformer != nullptr && transformer->DisplayMenu(this, mContextMenu, event->pos()))
        return;
    mContextMenu->exec(QCursor::pos());
    event->accept();
}

void ZTextItemWidget::BuildContextMenu()
{
    // The one menu object is reused, and clearing it deletes the earlier actions with their
    // connections, so entries neither pile up nor fire twice.
    mContextMenu->clear();
    const bool editable = IsEditable();
    const bool hasSelection = textCursor().hasSelection();
    const auto add = [this](const char* text, QKeySequence::StandardKey key, bool enabled)
    {
        // The part after the tab is shown as the shortcut but not registered as one; the keys
        // themselves are handled in keyPressEvent.
        QAction* action = mContextMenu->addAction(tr(text) + QLatin1Char('\t') +
                                                  QKeySequence(key).toString(QKeySequence::NativeText));
        action->setEnabled(enabled);
        return action;
    };

    if (editable)
    {
        connect(add("&Undo", QKeySequence::Undo, document()->isUndoAvailable()), &QAction::triggered,
                ZUndoStack::Instance(), &ZUndoStack::Undo);
        connect(add("&Redo", QKeySequence::Redo, document()->isRedoAvailable()), &QAction::triggered,
                ZUndoStack::Instance(), &ZUndoStack::Redo);
        mContextMenu->addSeparator();
        connect(add("Cu&t", QKeySequence::Cut, hasSelection), &QAction::triggered, this,
                &ZTextItemWidget::cut);
    }
    if (IsSelectable())
        connect(add("&Copy", QKeySequence::Copy, hasSelection), &QAction::triggered, this,
                &ZTextItemWidget::copy);
    if (editable)
    {
        connect(add("&Paste", QKeySequence::Paste, CanInsertFromMimeData(ClipboardContents())),
                &QAction::triggered, this, &ZTextItemWidget::paste);
    }
    mContextMenu->addSeparator();
    connect(add("Select All", QKeySequence::SelectAll, !document()->isEmpty()), &QAction::triggered, this,
            &ZTextItemWidget::selectAll);
    mContextMenu->addSeparator();
}

// ---- focus

void ZTextItemWidget::focusInEvent(QFocusEvent* event)
{
    QGraphicsTextItem::focusInEvent(event);
    QStringList formats = ClipboardFormats();
    const bool editable = IsEditable();
    // A null cut or paste marks what a read-only item does not offer. The copyAvailable signal
    // below comes after this, so that the new target starts with the current state.
    ZClipboardManager::Instance()->SetTarget(
        this, formats, &ZTextItemWidget::copyAvailable, editable ? &ZTextItemWidget::cut : nullptr,
        &ZTextItemWidget::copy, editable ? &ZTextItemWidget::paste : nullptr);
    emit copyAvailable(!textCursor().selectedText().isEmpty());
    if (mUseEditStack)
        ZUndoStack::Instance()->ActivateEditStack();
    if (mSingleLineEditor)
    {
        // An earlier timer would run on with its number forgotten, so it is stopped first. A flash
        // time of 1000 ms gives a toggle every 500 ms, and -1 marks that no timer runs.
        if (mCaretTimer != -1)
            killTimer(mCaretTimer);
        const int interval = QApplication::cursorFlashTime() / 2;
        mCaretTimer = interval > 0 ? startTimer(interval, Qt::CoarseTimer) : -1;
    }
    emit focused(true);
}

void ZTextItemWidget::focusOutEvent(QFocusEvent* event)
{
    if (mSingleLineEditor)
    {
        mHorizontalScroll = 0.0;
        mCaretOn = false;
        if (mCaretTimer != -1)
        {
            killTimer(mCaretTimer);
            mCaretTimer = -1;
        }
    }
    QGraphicsTextItem::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    // A popup, such as this item's own menu, takes the focus only for a while. Clipboard target,
    // edit stack and selection stay, so that its Cut, Copy and Paste still have something to act
    // on.
    if (reason != Qt::PopupFocusReason)
    {
        ZClipboardManager::Instance()->ClearTarget();
        if (mUseEditStack)
            ZUndoStack::Instance()->DeactivateEditStack(true);
    }
    if (!mKeepSelectionOnFocusOut && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        ClearSelection();
    if (!mContextMenu->isVisible() && reason != Qt::PopupFocusReason)
        emit EditingFinished();
    emit focused(false);
}

// ---- single-line mode and painting

void ZTextItemWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mCaretTimer)
        return;
    mCaretOn = !mCaretOn;
    update();
}

void ZTextItemWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // The option is const, so a copy is changed; without these two state bits the base item draws
    // no dashed frame.
    QStyleOptionGraphicsItem itemOption(*option);
    if (!mShowFocusFrame)
        itemOption.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (!mSingleLineEditor)
    {
        QGraphicsTextItem::paint(painter, &itemOption, widget);
        return;
    }

    // The single line is drawn here so that caret, extra selections and clipping are under the
    // item's control. A cursor position of -1 draws no caret.
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = QApplication::palette();
    context.selections = mExtraSelections;
    context.cursorPosition = mCaretOn && isEnabled() ? textCursor().position() : -1;
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
    {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(context.palette.brush(group, QPalette::Highlight));
        selection.format.setForeground(context.palette.brush(group, QPalette::HighlightedText));
        context.selections.append(selection);
    }
    const bool hadClip = painter->hasClipping();
    const QPainterPath oldClip = painter->clipPath();
    painter->setClipRect(boundingRect(), Qt::ReplaceClip);
    document()->documentLayout()->draw(painter, context);
    // setClipPath switches clipping on, so the former on or off state has to be restored after it.
    painter->setClipPath(oldClip);
    painter->setClipping(hadClip);
}

// Works out how far the line must move left for the cursor to be seen. With a width of 100 and a
// margin of 4, 96 is available: a cursor at x 130 gives a scroll of 34, one at 80 gives 0. Without
// a valid line the cursor counts as standing at the margin.
void ZTextItemWidget::SlotEnsureCursorVisible()
{
    setTextWidth(boundingRect().width());
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int inBlock = cursor.position() - block.position();
    qreal x = document()->documentMargin();
    if (const QTextLayout* layout = block.layout())
    {
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (line.isValid())
            x += line.cursorToX(inBlock);
    }
    const qreal available = geometry().width() - document()->documentMargin();
    mHorizontalScroll = available > x ? 0.0 : x - available;
    ApplyScroll();
}

// ---- layout item

QRectF ZTextItemWidget::boundingRect() const
{
    // The geometry is in parent coordinates. Mapping it back through the transform cancels the
    // scroll: scrolled by 30, an item 100 wide covers 30 to 130 of its own coordinates, which is
    // the part of the text in view.
    return mapRectFromParent(geometry());
}

QSizeF ZTextItemWidget::sizeHint(Qt::SizeHint which, const QSizeF& /*constraint*/) const
{
    // Line heights exist once the whole document has been laid out, which asking its ideal width ensures.
    document()->idealWidth();
    switch (which)
    {
    case Qt::PreferredSize:
    {
        // The height is the sum of all line heights; three lines of 15 give 45. The width asks for
        // all there is, so the text wraps to what the layout grants.
        qreal height = 0.0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        {
            const QTextLayout* layout = block.layout();
            for (int i = 0; layout != nullptr && i < layout->lineCount(); ++i)
                height += layout->lineAt(i).height();
        }
        return QSizeF(kUnboundedSize, height);
    }
    case Qt::MinimumSize:
    {
        if (!mSingleLineEditor)
            return QSizeF(0, 0);
        qreal height = 0.0;
        const QTextBlock first = document()->begin();
        if (first.isValid() && first.layout() != nullptr && first.layout()->lineCount() > 0)
            height = first.layout()->lineAt(0).height();
        return QSizeF(0, height + 2 * document()->documentMargin());
    }
    default:
        return QSizeF(kUnboundedSize, kUnboundedSize);
    }
}

// Places the item and lets its width drive the wrapping of the text. An unchanged rectangle ends
// at once, which stops a resize that was itself caused by a size signal from going round again.
void ZTextItemWidget::setGeometry(const QRectF& rect)
{
    const QRectF current = geometry();
    if (FuzzyEqual(rect.x(), current.x()) && FuzzyEqual(rect.y(), current.y()) &&
        FuzzyEqual(rect.width(), current.width()) && FuzzyEqual(rect.height(), current.height()))
        return;
    const QSizeF oldSize = current.size();
    prepareGeometryChange();
    setPos(rect.topLeft());
    QGraphicsLayoutItem::setGeometry(rect);
    if (!FuzzyEqual(document()->textWidth(), rect.width()))
        setTextWidth(rect.width());
    if (!mSingleLineEditor)
        emit DocumentPageSizeChanged(document()->size());
    QGraphicsSceneResizeEvent resize;
    resize.setOldSize(oldSize);
    resize.setNewSize(rect.size());
    if (scene() != nullptr)
        scene()->sendEvent(this, &resize);
    else
        sceneEvent(&resize);
}

void ZTextItemWidget::SlotEditorSizeChanged(QSizeF size)
{
    if (!mHeightFollowsDocument && !mWidthFollowsDocument)
        return;
    // The size hints depend on the text, so the layout is told before the item resizes itself. The
    // side that does not follow the document keeps its length.
    updateGeometry();
    const QRectF current = geometry();
    setGeometry(QRectF(current.topLeft(), QSizeF(mWidthFollowsDocument ? size.width() : current.width(),
                                                 mHeightFollowsDocument ? size.height() : current.height())));
}

// ---- fonts

bool ZTextItemWidget::ConvertFormat(QTextCharFormat& format, int position, bool usePointSizes)
{
    // Converts one format and returns whether it did. Towards pixels, the point size is stored
    // under the text position; towards points, that stored size is put back, and a position
    // without one is left alone. The positions hold only while the text is not edited between the
    // two runs.
    if (usePointSizes)
    {
        const auto found = mPointSizesByPosition.constFind(position);
        if (found == mPointSizesByPosition.constEnd())
            return false;
        format.setFontPointSize(found.value());
        format.clearProperty(QTextFormat::FontPixelSize);
        return true;
    }
    // The default font fills in what the format leaves open, and QFontInfo gives the size in use:
    // 12 points at 96 dots per inch are 16 pixels.
    const QFontInfo info(format.font().resolve(document()->defaultFont()));
    format.setProperty(QTextFormat::FontPixelSize, info.pixelSize());
    format.clearProperty(QTextFormat::FontPointSize);
    mPointSizesByPosition.insert(position, info.pointSize());
    return true;
}

void ZTextItemWidget::UpdateFonts(bool usePointSizes)
{
    QTextCursor cursor(document());
    // One edit block makes the whole conversion a single undo step.
    cursor.beginEditBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    {
        bool hasFragments = false;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
        {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            hasFragments = true;
            QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == kEquationObjectType)
                continue;
            if (!ConvertFormat(format, fragment.position(), usePointSizes))
                continue;
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
        if (!hasFragments)
        {
            // An empty paragraph has no fragments; its font sits in the block's character format
            // and applies to text typed there later.
            QTextCharFormat format = block.charFormat();
            if (ConvertFormat(format, block.position(), usePointSizes))
            {
                cursor.setPosition(block.position());
                cursor.setBlockCharFormat(format);
            }
        }
    }
    cursor.endEditBlock();
}

void ZTextItemWidget::UpdateLegacyFonts(bool isUsingLegacyFonts, bool isRecoverable)
{
    if (isRecoverable)
    {
        UpdateFonts(isUsingLegacyFonts);
        return;
    }
    if (IWorkspace::sInstance != nullptr && IWorkspace::sInstance->IsOpeningDocument() && isUsingLegacyFonts)
    {
        // With undo off, no command reaches the stack, so opening a document leaves no font step
        // that the user could undo.
        document()->setUndoRedoEnabled(false);
        UpdateFonts(true);
        document()->setUndoRedoEnabled(true);
    }
}

// ---- clipboard

bool ZTextItemWidget::CanPaste()
{
    return CanInsertFromMimeData(ClipboardContents());
}

void ZTextItemWidget::cut()
{
    if (!IsEditable() || !textCursor().hasSelection())
        return;
    // Copying comes first, as removing the text also removes the selection.
    copy();
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
    setTextCursor(cursor);
    emit copyAvailable(false);
}

void ZTextItemWidget::copy()
{
    if (!textCursor().hasSelection())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(CreateMimeDataFromSelection(), QClipboard::Clipboard);
}

void ZTextItemWidget::paste()
{
    const QMimeData* contents = ClipboardContents();
    // InsertFromMimeData asks for editability but not the validator, so this check must come
    // first.
    if (CanInsertFromMimeData(contents))
        InsertFromMimeData(contents);
}

QSharedPointer<QtMmlDocument> ZTextItemWidget::EquationOf(const QTextFormat& format)
{
    return format.property(kEquationProperty).value<QSharedPointer<QtMmlDocument>>();
}

QMimeData* ZTextItemWidget::CreateMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const QTextDocumentFragment fragment(cursor);
    auto* mime = new QMimeData;

    const QTextCharFormat format = cursor.charFormat();
    if (format.hasProperty(kEquationProperty) && cursor.anchor() == cursor.position() + 1)
    {
        if (const QSharedPointer<QtMmlDocument> equation = EquationOf(format))
        {
            // The same UTF-8 bytes go out in each format ClipboardFormats names, so a program that
            // knows no MathML receives the source as text.
            const QByteArray bytes = equation->toString().toUtf8();
            mime->setData(ZMathMLClipboard::kMathMLMimeType, bytes);
            mime->setData(ZMathMLClipboard::kMathMLPresentationMimeType, bytes);
            mime->setData(QStringLiteral("text/plain"), bytes);
            mime->setData(QStringLiteral("text/html"), bytes);
            return mime;
        }
    }
    mime->setText(fragment.toPlainText());
    mime->setData(QStringLiteral("text/html"), fragment.toHtml("utf-8").toUtf8());
    return mime;
}

bool ZTextItemWidget::CanInsertFromMimeData(const QMimeData* source) const
{
    if (source == nullptr)
        return false;
    // Text decides before HTML: with a validator, the plain text must fit even if HTML is offered
    // too. HTML without text is let through. Whether the item is editable is left to
    // InsertFromMimeData.
    if (source->hasText() && !source->text().isEmpty())
    {
        // A text too long to paste is not validated either: the paste refuses it and says why.
        if (mValidator == nullptr || source->text().size() > ZHtmlClipboard::kMaxLength)
            return true;
        QString text = source->text();
        int position = 0;
        return mValidator->validate(text, position) != QValidator::Invalid;
    }
    return source->hasHtml();
}

void ZTextItemWidget::InsertEquation(const QSharedPointer<QtMmlDocument>& equation)
{
    // The equation occupies one character, the object replacement character, and lives in its
    // format. EquationOf reads the property back, and UpdateFonts knows the character by its
    // object type.
    QTextCharFormat format;
    format.setObjectType(kEquationObjectType);
    format.setProperty(kEquationProperty, QVariant::fromValue(equation));
    QTextCursor cursor = textCursor();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    setTextCursor(cursor);
}

void ZTextItemWidget::InsertFromMimeData(const QMimeData* source)
{
    if (source == nullptr || !IsEditable())
        return;
    // Formats are tried from the most to the least specific: MathML, then HTML, then plain text. A
    // refusal or an equation that decodes to nothing returns without touching the document or
    // running AfterInsert.
    const QString& mathML = ZMathMLClipboard::kMathMLMimeType;
    const QString& presentation = ZMathMLClipboard::kMathMLPresentationMimeType;
    if (source->hasFormat(mathML) || source->hasFormat(presentation))
    {
        const QSharedPointer<QtMmlDocument> equation = ZMathMLClipboard::EquationFromData(
            source->data(source->hasFormat(mathML) ? mathML : presentation));
        if (!equation)
            return;
        InsertEquation(equation);
    }
    else if (source->hasHtml())
    {
        QString text = source->text();
        // When the plain text beside the HTML contains the prefix, it is taken as MathML source
        // and read in place of the HTML.
        if (!text.isEmpty() && text.contains(QLatin1String("mml:")))
        {
            // Read on the window's thread like the HTML it stands in for, so it has the same limit.
            if (text.size() > ZHtmlClipboard::kMaxLength)
            {
                RefusePaste(
                    QStringLiteral("The pasted equation is too long: %1 characters, at most %2 are read")
                        .arg(text.size())
                        .arg(ZHtmlClipboard::kMaxLength));
                return;
            }
            InsertEquation(ZMathMLClipboard::ReadEquation(text.remove(QStringLiteral("mml:"))));
        }
        else
        {
            QString html = source->html();
            const QString refusal = ZHtmlClipboard::Refusal(html);
            if (!refusal.isNull())
            {
                RefusePaste(refusal);
                return;
            }
            if (!IGUIAppearance::CurrentKeepFontPointSizes())
            {
                const QScreen* screen = QGuiApplication::primaryScreen();
                // Without a screen 72 dots per inch are assumed, which makes a point equal to a
                // pixel.
                QStringHelper::ConvertFontPointSizeToPixelSize(
                    html, screen != nullptr ? qRound(screen->logicalDotsPerInchX()) : 72);
            }
            QTextCursor cursor = textCursor();
            // Passing the document makes it the source for images and style sheets the HTML names;
            // ZTextItemDocument answers such requests with nothing, so none is loaded.
            cursor.insertFragment(QTextDocumentFragment::fromHtml(html, document()));
            setTextCursor(cursor);
        }
    }
    else if (!source->text().isNull())
    {
        const QString text = source->text();
        const QString refusal = ZHtmlClipboard::PlainTextRefusal(text);
        if (!refusal.isNull())
        {
            RefusePaste(refusal);
            return;
        }
        QTextCursor cursor = textCursor();
        cursor.insertFragment(QTextDocumentFragment::fromPlainText(text));
        setTextCursor(cursor);
    }
    AfterInsert();
}

void ZTextItemWidget::RefusePaste(const QString& reason)
{
    // A refused paste is only logged; the document stays as it was.
    qWarning().noquote() << "ZTextItemWidget::InsertFromMimeData -" << reason;
}

void ZTextItemWidget::AfterInsert()
{
    if (!mSingleLineEditor)
        emit DocumentPageSizeChanged(document()->size());
    emit EnsureCursorVisible();
}
