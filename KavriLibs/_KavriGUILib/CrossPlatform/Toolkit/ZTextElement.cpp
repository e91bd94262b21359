/*
 * Shows a single text in a graphics scene and reports how much room it needs. New text, font size
 * or alignment goes through updateGeometry, so a layout asks sizeHint again. The size it then
 * hands out arrives in resizeEvent, which refits the font when fitting is on. Painting reads the
 * stored state and works out the text's place anew each time.
 */
#include "ZTextElement.h"

#include "QFontHelper.h"
#include "QStringHelper.h"
#include "ZLocaleSettings.h"

#include <QFontMetricsF>
#include <QPainter>

namespace
{
// Reported as the maximum in both directions, so the text itself puts no practical limit on how
// far a layout stretches the item.
const qreal kMaximumExtent = 16777215;
const int kInitialPixelSize = 12;
const qreal kUnderlineGap = 2;
} // namespace

ZTextElement::ZTextElement(const QString& text, QGraphicsItem* parent)
    : QGraphicsWidget(parent), mText(text), mFontScaler(this)
{
    SetFontPixelSize(kInitialPixelSize);
    mTextOption.setAlignment(mAlignment);
    mTextOption.setWrapMode(QTextOption::NoWrap);
    updateGeometry();
}

ZTextElement::~ZTextElement() = default;

void ZTextElement::setText(const QString& text)
{
    mText = text;
    const ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    // The mark becomes part of mText: text() returns it, and the indexes of
    // MeasureTextContentBounds count it. Setting that text again adds no second mark, because its
    // first character is then no longer "-".
    if (!locale.GetApplicationUsesEuropeanNumerals() && mText.size() >= 2 &&
        mText.at(0) == QLatin1Char('-') && locale.GetApplicationNonEuropeanNumerals().contains(mText.at(1)))
        mText.prepend(QStringHelper::mRightToLeftMarker);
    updateGeometry();
    update(QRectF());
}

void ZTextElement::SetAlignment(Qt::Alignment alignment)
{
    mAlignment = alignment;
    updateGeometry();
    update(QRectF());
}

void ZTextElement::SetFontPixelSize(int pixels)
{
    QFont f = font();
    f.setPixelSize(pixels);
    setFont(f);
    updateGeometry();
}

void ZTextElement::ScaleFontToFitBounds()
{
    if (mScaleFontToFitBounds && !mText.isEmpty())
        mFontScaler(mText, int(mAlignment));
}

QRectF ZTextElement::MeasureText(const QString& text) const
{
    const QRectF bounds(QPointF(0, 0), size());
    return QFontHelper::MeasureText(font(), text, int(mAlignment), bounds)
        .adjusted(-mMargin, -mMargin, mMargin, mMargin);
}

QRectF ZTextElement::MeasureTextContentBounds(int start, int end) const
{
    if (end < start)
        return QRectF();
    // The piece is measured as a text of its own, aligned in the bounds as if it stood there
    // alone, so the result doesn't tell where it lies within the whole line.
    return MeasureText(mText.mid(start, end - start));
}

QSizeF ZTextElement::sizeHint(Qt::SizeHint which, const QSizeF&) const
{
    switch (which)
    {
    case Qt::PreferredSize:
    {
        int flags = int(mAlignment);
        if (mTextOption.wrapMode() != QTextOption::NoWrap)
            flags |= Qt::TextWordWrap;
        const QSizeF text = QFontMetricsF(font()).boundingRect(QRectF(), flags, mText).size();
        // With the margin of 2, a text measuring 40 by 15 asks for 44 by 19.
        return text + QSizeF(2 * mMargin, 2 * mMargin);
    }
    case Qt::MaximumSize:
        return QSizeF(kMaximumExtent, kMaximumExtent);
    default:
        return QSizeF(0, 0);
    }
}

void ZTextElement::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    // A resize while hidden leaves the font as it is.
    if (mScaleFontToFitBounds && isVisible())
        ScaleFontToFitBounds();
}

void ZTextElement::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF bounds(QPointF(0, 0), size());
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(mTextColor);
    painter->setFont(font());
    if (mDrawFrame)
        painter->drawRect(bounds);
    const QRectF textRect(QPointF(mMargin, mMargin), bounds.bottomRight());
    // SetAlignment changes only mAlignment, so the option drawText uses must be brought up to date
    // here.
    mTextOption.setAlignment(mAlignment);
    painter->drawText(textRect, mText, mTextOption);
    if (mUnderline)
    {
        const QRectF r = QFontHelper::MeasureText(font(), mText, int(mAlignment), bounds);
        painter->drawLine(QPointF(r.left(), r.bottom() + kUnderlineGap),
                          QPointF(r.right(), r.bottom() + kUnderlineGap));
    }
    painter->restore();
}
