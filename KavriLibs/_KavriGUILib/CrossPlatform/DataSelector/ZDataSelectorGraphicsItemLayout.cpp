/*
 * Sizes and places the label, tracks the pointer and keys over it, opens its menu and paints it.
 * Sizes come from the laid-out lines of the editor's document plus the icon room from
 * GetAdjustedSpace, and the same figures feed the bounding rectangle that hit testing, menu
 * placement and painting share. A hover move stores the part under the pointer, a click or menu
 * key hands a part to OpenMenuFor, and that part is cleared once the menu closes unless editing
 * has begun. Paint only reads this state: frame first, then text, then the symbol or warning icon.
 */
#include "IDataBundle.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IGUIAppearance.h"
#include "ISensorMeasurement.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZDataSymbolRenderer.h"
#include "ZTextItemWidget.h"
#include "ZViewSceneTransformer.h"
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGraphicsLayoutItem>
#include <QGuiApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <cmath>

namespace
{
// The first line of the editor's text, laid out; null without one.
QTextLine FirstLine(QTextDocument* document)
{
    // The returned size is dropped: the call makes Qt finish the layout, without which the block
    // might have no lines yet.
    document->documentLayout()->documentSize();
    QTextLayout* layout = document->firstBlock().layout();
    // A default QTextLine reports isValid() as false, which callers test before they read a width
    // or height.
    if (layout == nullptr || layout->lineCount() == 0)
        return QTextLine();
    return layout->lineAt(0);
}

// Widest natural line and the sum of line heights over every block.
void MeasureLines(QTextDocument* document, double& widest, double& height)
{
    // As in FirstLine, asking for the size forces the layout, so the loop sees the current lines.
    document->documentLayout()->documentSize();
    widest = 0.0;
    height = 0.0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    {
        QTextLayout* layout = block.layout();
        for (int i = 0; layout != nullptr && i < layout->lineCount(); ++i)
        {
            widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
            height += layout->lineAt(i).height();
        }
    }
}
} // namespace

// Answers false for a missing bundle, a missing measurement and a measurement of another kind, so
// true means a sensor that is present but cannot deliver.
bool ZDataSelectorGraphicsItem::InputIsUnavailableSensor() const
{
    if (mBundle == nullptr)
        return false;
    ZData::IDataMeasurement* measurement = mBundle->GetDataMeasurementAccess(mInput);
    if (measurement == nullptr ||
        measurement->GetDataSourceType() != ZData::DataSourceType::SensorMeasurement)
        return false;
    auto* sensor = dynamic_cast<ZData::ISensorMeasurement*>(measurement);
    return sensor != nullptr && !sensor->IsMeasurementAvailable();
}

// A connected source or a list of unit choices is enough, but mUnitsVisible overrides both; an
// unbound item can thus still show units.
bool ZDataSelectorGraphicsItem::UnitsShown() const
{
    return mUnitsVisible &&
           ((mBundle != nullptr && mBundle->IsInputConnectedToDataSource(mInput)) || !mUnitChoices.isEmpty());
}

// Collects the state that decides the icon room, testing the bundle before use so that an unbound
// item can be measured too. A new flag that affects the room has to be passed on here, or size,
// editor position and bounding rectangle will not react to it.
ZDataSelectorRules::SpaceInputs ZDataSelectorGraphicsItem::SpaceInputs() const
{
    ZDataSelectorRules::SpaceInputs in;
    in.iconIsNull = mWarningIcon.isNull();
    in.bundleBound = mBundle != nullptr;
    in.connectedToData = mBundle != nullptr && mBundle->IsInputConnectedToData(mInput);
    in.dataSetPicker = mDataSetPicker;
    in.horizontal = mOrientation == Qt::Horizontal;
    in.runSymbolVisible = mRunSymbolVisible;
    in.runNameVisible = mRunNameVisible;
    in.channelPicker = mChannelPicker;
    in.unavailableSensor = InputIsUnavailableSensor();
    in.iconWidth = mIconSize.width();
    return in;
}

double ZDataSelectorGraphicsItem::GetAdjustedSpace() const
{
    return ZDataSelectorRules::AdjustedSpace(SpaceInputs());
}

QSizeF ZDataSelectorGraphicsItem::sizeHint(Qt::SizeHint which, const QSizeF&) const
{
    // Negative values tell the Qt layout that the item has no hint of its own.
    if (mEditor == nullptr)
        return QSizeF(-1, -1);
    QTextDocument* document = mEditor->document();
    const double m = document->documentMargin();
    if (!mMultiLine)
    {
        const QTextLine line = FirstLine(document);
        const double lineWidth = line.isValid() ? line.naturalTextWidth() : 0.0;
        // An empty layout still needs a height, so the font's line height stands in.
        const double lineHeight = line.isValid() ? line.height() : QFontMetricsF(font()).height();
        // When the symbol stands for the run, the text takes no width, though its line height
        // still sets the label's height.
        const bool symbolOnly = mDataSetPicker && !mRunNameVisible && mBundle != nullptr &&
                                mBundle->IsInputConnectedToData(mInput);
        return QSizeF(GetAdjustedSpace() + 2 * m + (symbolOnly ? 0.0 : lineWidth), lineHeight + 2 * m);
    }
    // Multi-line labels may shrink to nothing and grow up to Qt's largest widget size; the
    // measured text sets only the preferred size.
    if (which == Qt::MinimumSize)
        return QSizeF(0, 0);
    if (which == Qt::MaximumSize)
        return QSizeF(16777215, 16777215);
    double widest = 0.0;
    double height = 0.0;
    MeasureLines(document, widest, height);
    return QSizeF(GetAdjustedSpace() + 2 * m + widest, 2 * m + height);
}

// Applies the rectangle to the item first, then gives the editor what remains to the right of the
// icon room. With no layout margins, 200 of width and 20 of icon room, the editor starts at 20 and
// is 180 wide.
void ZDataSelectorGraphicsItem::setGeometry(const QRectF& rect)
{
    QGraphicsWidget::setGeometry(rect);
    if (mEditor == nullptr)
        return;
    qreal left = 0;
    qreal top = 0;
    if (QGraphicsLayoutItem* parent = parentLayoutItem())
    {
        qreal right = 0;
        qreal bottom = 0;
        parent->getContentsMargins(&left, &top, &right, &bottom);
    }
    const double space = GetAdjustedSpace();
    mEditor->setGeometry(QRectF(left + space, top, rect.width() - space, rect.height()));
    // A page width of -1 removes the text width, so a single line is not broken at the editor's
    // edge. It follows the editor's new geometry because that may set a width again.
    if (!mMultiLine)
        mEditor->document()->setPageSize(QSizeF(-1, -1));
}

void ZDataSelectorGraphicsItem::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    emit SizeChanged(this, size());
}

void ZDataSelectorGraphicsItem::EditorSizeChanged(const QSizeF& newSize)
{
    // Inside a layout the item must not resize itself while the user types: it asks the layout for
    // a new pass and leaves SizeChanged to resizeEvent.
    if (mEditing && parentLayoutItem() != nullptr)
    {
        updateGeometry();
        return;
    }
    // The width belongs to the owner and stays; only the height follows the wrapped text.
    if (mMultiLine)
        setGeometry(QRectF(geometry().topLeft(), QSizeF(geometry().width(), newSize.height())));
    emit SizeChanged(this, newSize);
}

bool ZDataSelectorGraphicsItem::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange && mEditor != nullptr)
    {
        // The editor gets the font before any measuring, because the size hints are taken from its
        // document.
        mEditor->setFont(font());
        if (mMultiLine)
            updateGeometry();
        else
            AdjustRoomForIcon();
    }
    return QGraphicsWidget::event(event);
}

// Resizes the item to its preferred size after a change of font or icon. Single-line labels use
// the hint unchanged, while multi-line labels keep the hint's width and get a height measured at
// the current width.
void ZDataSelectorGraphicsItem::AdjustRoomForIcon()
{
    if (mEditor == nullptr || mWarningIcon.isNull())
        return;
    QSizeF newSize = sizeHint(Qt::PreferredSize, QSizeF(-1, -1));
    if (mMultiLine)
    {
        // The text wraps within the width left by the insets and, for an unavailable sensor, the
        // icon. With a width of 200, an inset of 4, an icon 16 wide and a gap of 4, 192 remain
        // without the icon and 172 with it.
        double available = size().width() - 2 * ZDataSelectorRules::kTextInset;
        if (InputIsUnavailableSensor())
            available -= mIconSize.width() + ZDataSelectorRules::kIconGap;
        // The rectangle starts with zero height, so the result's height is what the wrapped text
        // needs.
        const QRectF measured = QFontMetricsF(font()).boundingRect(
            QRectF(0, 0, available, 0), int(mTextAlignment) | mTextFlags, GetText());
        newSize.setHeight(measured.height() + 2 * ZDataSelectorRules::kTextInset);
    }
    updateGeometry();
    resize(newSize);
    update();
}

QRectF ZDataSelectorGraphicsItem::GetBoundingRect() const
{
    const double w = size().width();
    const double h = size().height();
    if (!mMultiLine)
        return QRectF(0, 0, w, h);
    if (mEditor == nullptr)
        return QRectF();
    QTextDocument* document = mEditor->document();
    const double m = document->documentMargin();
    double t = 0.0;
    double height = 0.0;
    MeasureLines(document, t, height);
    // With the symbol in place of the run name the text adds no width, leaving the margins and the
    // icon room.
    if (mDataSetPicker && !mRunNameVisible)
        t = 0.0;
    const double a = GetAdjustedSpace();
    // Centres text, margins and icon room as one block over the full height. With w = 200, t =
    // 100, m = 4 and a = 20, the left edge is 100 - 50 - 4 - 10 = 36 and the width 128, so the
    // block ends at 164, as far from the right as from the left.
    return QRectF(w / 2 - t / 2 - m - a / 2, 0, t + 2 * m + a, h);
}

QRectF ZDataSelectorGraphicsItem::GetMeasurementRect() const
{
    // Without a delimited unit format the text has no measurement part of its own.
    return QRectF();
}

// The hover test, the menu anchor and the frame take this rectangle, so giving it an area changes
// those three together.
QRectF ZDataSelectorGraphicsItem::GetUnitRect() const
{
    return QRectF();
}

// Qt uses the shape to deliver hover and mouse events, so the blank sides of a wide multi-line
// label do not react to the pointer.
QPainterPath ZDataSelectorGraphicsItem::shape() const
{
    QPainterPath path;
    path.addRect(GetBoundingRect());
    return path;
}

void ZDataSelectorGraphicsItem::SetLookAndFeel(const Qt::Orientation& orientation, const bool& multiLine)
{
    QTextDocument* document = mEditor != nullptr ? mEditor->document() : nullptr;
    // Undo is switched off during the format changes, which also clears the history, and comes
    // back on at the end. The user can then undo typing but not the setup.
    if (document != nullptr)
        document->setUndoRedoEnabled(false);
    mOrientation = orientation;
    mMultiLine = multiLine;
    // A vertical label is the horizontal one turned by -90 degrees, so the layout and hit tests
    // keep working in unrotated item coordinates.
    const double angle = orientation == Qt::Vertical ? -90.0 : 0.0;
    if (rotation() != angle)
        setRotation(angle);
    if (multiLine)
    {
        mTextAlignment = Qt::AlignHCenter;
        mTextFlags = GetPreferredWrapMode();
        if (document != nullptr)
        {
            QTextOption option = document->defaultTextOption();
            option.setAlignment(Qt::AlignHCenter);
            option.setWrapMode(QTextOption::WrapAnywhere);
            document->setDefaultTextOption(option);
        }
    }
    else
    {
        mTextAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        mTextFlags = Qt::TextSingleLine;
    }
    if (document != nullptr)
    {
        QTextFrameFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore | QTextFormat::PageBreak_AlwaysAfter);
        document->rootFrame()->setFrameFormat(format);
        document->setUndoRedoEnabled(true);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Hover, click and keys

ZDataSelectorRules::Part ZDataSelectorGraphicsItem::PartAt(const QPointF& point) const
{
    ZDataSelectorRules::HoverInputs in;
    in.point = point;
    in.bounding = GetBoundingRect();
    in.measurement = GetMeasurementRect();
    in.unit = GetUnitRect();
    in.unitsShown = UnitsShown();
    in.channelPicker = mChannelPicker;
    in.unitPicker = mUnitPicker;
    in.dataSetPicker = mDataSetPicker;
    in.runNameOrSymbolVisible = mRunNameVisible || mRunSymbolVisible;
    return ZDataSelectorRules::HoveredPart(in);
}

void ZDataSelectorGraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (mDisabledPicking)
    {
        event->ignore();
        return;
    }
    // Starts without a highlight; the first hover move finds the part. During editing the earlier
    // part is kept.
    if (!mEditing)
        mHoveredPart = ZDataSelectorRules::NoPart;
    QGraphicsWidget::hoverEnterEvent(event);
}

void ZDataSelectorGraphicsItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (mDisabledPicking)
    {
        event->ignore();
        return;
    }
    if (mEditing)
        return;
    mHoveredPart = PartAt(event->pos());
    if (mHoveredPart != ZDataSelectorRules::NoPart)
        setCursor(Qt::PointingHandCursor);
    else if (parentWidget() != nullptr)
        setCursor(parentWidget()->cursor());
    else
        setCursor(Qt::ArrowCursor);
    update();
}

void ZDataSelectorGraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    // Opening the menu can take the pointer off the label, but the part is still needed for the
    // menu position and the frame. OpenMenuFor clears it later.
    if (!mMenuShowing && !mEditing)
    {
        mHoveredPart = ZDataSelectorRules::NoPart;
        update();
    }
    QGraphicsWidget::hoverLeaveEvent(event);
}

void ZDataSelectorGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The bundle test comes first because the menu is needed only on a bound item. An ignored
    // press goes on to the items underneath.
    if (mBundle == nullptr || mMainMenu->isVisible() || event->button() != Qt::LeftButton ||
        mHoveredPart == ZDataSelectorRules::NoPart || mEditing || mDisabledPicking)
    {
        event->ignore();
        return;
    }
    OpenMenuFor(mHoveredPart);
    event->accept();
}

void ZDataSelectorGraphicsItem::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Down)
    {
        QGraphicsWidget::keyPressEvent(event);
        return;
    }
    if (mBundle == nullptr || mMainMenu->isVisible() || mEditing || mDisabledPicking)
    {
        event->ignore();
        return;
    }
    // The keyboard opens the menu the pointer would open over the middle of the label.
    const ZDataSelectorRules::Part part = PartAt(GetBoundingRect().center());
    if (part == ZDataSelectorRules::NoPart)
    {
        event->ignore();
        return;
    }
    // The field must be set as well as the argument passed, since AdjustMenuPosition and paint
    // read mHoveredPart.
    mHoveredPart = part;
    OpenMenuFor(part);
    event->accept();
}

void ZDataSelectorGraphicsItem::OpenMenuFor(int part)
{
    mMenuShowing = true;
    PopulateMenu();
    // Listeners may still change the menu, so it is tested for being empty only after this signal.
    emit AboutToShowMenu(this, mMainMenu);
    if (!mMainMenu->isEmpty())
    {
        const QPointF anchor =
            ZDataSelectorRules::MenuAnchor(static_cast<ZDataSelectorRules::Part>(part), GetUnitRect(),
                                           GetBoundingRect(), mOrientation == Qt::Vertical);
        // The press made this item the scene's mouse grabber, and the menu may take the release.
        // Letting go first keeps later mouse events from being tied to the label.
        if (scene() != nullptr && scene()->mouseGrabberItem() == this)
            ungrabMouse();
        ZViewSceneTransformer* transformer = ZViewSceneTransformer::Instance();
        // The transformer gets the first chance to show the menu. Without one, or when it
        // declines, the item runs the menu itself.
        if (transformer == nullptr || !transformer->DisplayMenu(this, mMainMenu, anchor))
            ShowMenu();
    }
    mMenuShowing = false;
    // A menu choice may have started the editor, in which case the part stays until editing is
    // over.
    if (!mEditing)
        mHoveredPart = ZDataSelectorRules::NoPart;
    update();
}

void ZDataSelectorGraphicsItem::ShowMenu()
{
    if (mMainMenu == nullptr)
        return;
    // Set here too because the method is public and can be called without OpenMenuFor. The exec
    // call blocks, so the flag covers the whole time the menu is open.
    mMenuShowing = true;
    const QPointF at = AdjustMenuPosition();
    mMainMenu->exec(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))));
    mMenuShowing = false;
}

QPointF ZDataSelectorGraphicsItem::AdjustMenuPosition()
{
    QRectF rect = mHoveredPart == ZDataSelectorRules::UnitPart ? GetUnitRect() : GetBoundingRect();
    QRectF global;
    if (ZViewSceneTransformer* transformer = ZViewSceneTransformer::Instance())
    {
        global = transformer->TransformRectTo(this, rect, ZViewSceneTransformer::ToGlobal);
    }
    else if (scene() != nullptr && !scene()->views().isEmpty())
    {
        // Without a transformer the first view of the scene places the menu.
        QGraphicsView* view = scene()->views().first();
        // A rotated label maps to a polygon, so its upright bounds are used. If there is neither a
        // transformer nor a view, the rectangle stays empty and the position is worked out from
        // the global origin.
        const QPolygon mapped = view->mapFromScene(mapToScene(rect));
        const QRect bounds = mapped.boundingRect();
        global = QRectF(view->viewport()->mapToGlobal(bounds.topLeft()), QSizeF(bounds.size()));
    }
    const int gx = int(std::lround(global.left()));
    const int gy = int(std::lround(global.top()));
    const int below = gy + int(std::lround(global.height()));
    const int menuHeight = mMainMenu->sizeHint().height();
    QScreen* screen = QGuiApplication::screenAt(QPoint(gx, gy));
    // Without a screen the limit equals the menu's lower edge, so the test below fails and the
    // menu stays under the label.
    const int available = screen != nullptr ? screen->availableGeometry().height() : below + menuHeight;
    // Below the label if the menu fits, else above it. With 1000 available and a menu 100 high, a
    // label at 500 and 20 high puts it at 520; a label at 950 would need 1070, so the menu goes to
    // 850.
    const int y = available < below + menuHeight ? gy - menuHeight : below;
    int x = gx;
    // Right-to-left layouts line up the right edges: a label at 300 and 80 wide with a menu 120
    // wide gives 260, and both end at 380.
    if (layoutDirection() == Qt::RightToLeft)
        x = gx + int(std::lround(global.width())) - mMainMenu->sizeHint().width();
    return QPointF(x, y);
}

// ---------------------------------------------------------------------------------------------------------
// Painting

bool ZDataSelectorGraphicsItem::FrameDrawn() const
{
    const bool hovered = isUnderMouse() || mHoveredPart != ZDataSelectorRules::NoPart;
    const bool active = !mEditing && (hovered || mMenuShowing) && !mDisabledPicking;
    // An unconnected label without a run picker keeps its frame without the pointer, so the user
    // can see where to click. Editing and disabled picking suppress the frame in both cases.
    const bool empty = mBundle == nullptr || (!mBundle->IsInputConnectedToDataSource(mInput) &&
                                              !mBundle->IsInputConnectedToData(mInput));
    return active || (empty && !mDataSetPicker && !mEditing && !mDisabledPicking);
}

bool ZDataSelectorGraphicsItem::IconDrawn() const
{
    // Tells whether the conditions for an icon hold; paint still draws nothing if there is neither
    // a run symbol nor a warning icon.
    return (mRunSymbolVisible && mDataSetPicker) || (mChannelPicker && InputIsUnavailableSensor());
}

QRectF ZDataSelectorGraphicsItem::IconRect() const
{
    const QRectF b = GetBoundingRect();
    const double inset = ZDataSelectorRules::kTextInset;
    // Next to a text the icon keeps its own size, set in from the left and centred vertically.
    if (mRunNameVisible || mChannelPicker)
        return QRectF(b.left() + inset, b.top() + b.height() / 2 - mIconSize.height() / 2.0,
                      mIconSize.width(), mIconSize.height());
    const double m = mEditor != nullptr ? mEditor->document()->documentMargin() : 0.0;
    const QTextLine line = mEditor != nullptr ? FirstLine(mEditor->document()) : QTextLine();
    const double lh = line.isValid() ? line.height() : 0.0;
    // A symbol on its own fills the width between the insets, with d trimmed from top and bottom.
    // With m = 4, a line of 16 and an icon height of 16, d is 4, so a label 24 high leaves 16. An
    // icon taller than the line and margins makes d negative, and the rectangle reaches beyond the
    // label.
    const double d = (2 * m + lh - mIconSize.height()) / 2;
    return QRectF(b.left() + inset, b.top() + d, b.width() - 2 * inset, b.height() - 2 * d);
}

void ZDataSelectorGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool connectedToData = mBundle != nullptr && mBundle->IsInputConnectedToData(mInput);
    const bool unavailable = InputIsUnavailableSensor();
    painter->save();
    painter->setFont(font());
    // An existing clip is widened by one unit on each side, so that the outline of a frame on the
    // item's edge is not cut off.
    if (painter->hasClipping())
        painter->setClipRect(painter->clipBoundingRect().adjusted(-1, -1, 1, 1));

    if (FrameDrawn())
    {
        IGUIAppearance* appearance = IGUIAppearance::Instance();
        painter->setPen(appearance != nullptr ? appearance->GetDataSelectorPen() : QPen(Qt::black));
        QLinearGradient gradient;
        // A highlighted part selects the active gradient; a frame shown for an empty label gets
        // the plain one. Start and stop are set afterwards so that either runs over the item's
        // full height.
        if (appearance != nullptr)
            gradient = mHoveredPart == ZDataSelectorRules::NoPart
                           ? appearance->GetDataSelectorGradient()
                           : appearance->GetDataSelectorActiveGradient();
        gradient.setStart(0, 0);
        gradient.setFinalStop(0, size().height());
        painter->setBrush(gradient);
        const QRectF frame = mHoveredPart == ZDataSelectorRules::UnitPart ? GetUnitRect() : GetBoundingRect();
        painter->drawRoundedRect(frame, ZDataSelectorRules::kFrameRadius, ZDataSelectorRules::kFrameRadius,
                                 Qt::AbsoluteSize);
    }

    const double inset = ZDataSelectorRules::kTextInset;
    QRectF textRect;
    if (!mMultiLine && mEditor != nullptr)
    {
        // Follows the editor's geometry, which already leaves out the icon room, so the painted
        // text sits where the editor would show it.
        textRect = mEditor->geometry().adjusted(inset, inset, -inset, -inset);
    }
    else
    {
        const QRectF whole(inset, inset, size().width() - 2 * inset, size().height() - 2 * inset);
        textRect = whole;
        const QFontMetricsF metrics(font());
        if ((connectedToData && mRunSymbolVisible) || (mChannelPicker && unavailable))
        {
            QRectF room = whole.adjusted(mIconSize.width() + ZDataSelectorRules::kIconGap, 0, 0, 0);
            QRectF measured = metrics.boundingRect(room, int(mTextAlignment) | mTextFlags, GetText());
            // Multi-line alignment centres only horizontally. Moving the measured rectangle to the
            // middle of the room is what centres the text vertically.
            measured.moveCenter(room.center());
            textRect = measured;
        }
        else if (connectedToData)
        {
            QRectF measured = metrics.boundingRect(whole, int(mTextAlignment) | mTextFlags, GetText());
            measured.moveCenter(whole.center());
            textRect = measured;
        }
    }

    // During editing the editor shows the text, and painting it here as well would double it. A
    // connected run picker with the run name and the other pickers off shows just its symbol.
    if (!mEditing &&
        (mRunNameVisible || mChannelPicker || mUnitPicker || (mDataSetPicker && !connectedToData)))
    {
        painter->setPen(mTextColor);
        painter->drawText(textRect, int(mTextAlignment) | mTextFlags | Qt::TextIncludeTrailingSpaces,
                          GetText());
    }

    if (IconDrawn())
    {
        const QRectF iconRect = IconRect();
        ZData::IDataInfo* set = mBundle != nullptr ? mBundle->GetInputDataInfo(mInput) : nullptr;
        // The run symbol goes before the warning icon, but only for a run picker; an unavailable
        // sensor in a channel picker therefore gets the warning icon.
        if (set != nullptr && mDataSetPicker && set->GetDataSetSymbol() != nullptr)
        {
            ZDataSymbolRenderer renderer(*set->GetDataSetSymbol());
            if (QSvgRenderer* svg = renderer.GetSvgRenderer())
                svg->render(painter, iconRect);
        }
        else if (!mWarningIcon.isNull())
        {
            const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
            // Smooth scaling is switched on for the icon alone, and the previous hint is put back
            // afterwards.
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            mWarningIcon.paint(painter, iconRect.toRect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        }
    }
    painter->restore();
}
