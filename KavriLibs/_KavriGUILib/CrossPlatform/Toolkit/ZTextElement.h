#pragma once
#include "ZTextFontScalerFunctor.h"

#include <QColor>
#include <QGraphicsWidget>
#include <QRectF>
#include <QString>
#include <QTextOption>

// One line of text drawn in its bounds, with a preferred size from the measured text, and a font that can
// be scaled so that the text fills the bounds as far as it fits.
class ZTextElement : public QGraphicsWidget
{
    Q_OBJECT
public:
    ZTextElement(const QString& text, QGraphicsItem* parent = nullptr);
    ~ZTextElement() override;

    // In a language with digits of its own, "-" before such a digit gets a right-to-left mark in front, so
    // that the sign stays on the number's left. Does not refit the font.
    void setText(const QString& text);
    QString text() const { return mText; }

    Qt::Alignment GetAlignment() const { return mAlignment; }
    void SetAlignment(Qt::Alignment alignment);
    void SetFontPixelSize(int pixels);
    bool GetScaleFontToFitBounds() const { return mScaleFontToFitBounds; }
    void SetScaleFontToFitBounds(bool on) { mScaleFontToFitBounds = on; }
    // Fits the font to the bounds, when fitting is on and there is text.
    void ScaleFontToFitBounds();

    double GetMargin() const { return mMargin; }
    QColor GetTextColor() const { return mTextColor; }
    void SetTextColor(const QColor& color) { mTextColor = color; }
    void SetDrawFrame(bool on) { mDrawFrame = on; }
    void SetUnderline(bool on) { mUnderline = on; }

    // The text's bounding rectangle within the current bounds, grown by the margin on every side.
    QRectF MeasureText(const QString& text) const;
    // MeasureText of the characters from `start` up to `end`; a null rectangle when end lies before start.
    QRectF MeasureTextContentBounds(int start, int end) const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

private:
    bool mScaleFontToFitBounds = false;
    bool mDrawFrame = false;
    bool mUnderline = false;
    double mMargin = 2.0;
    Qt::Alignment mAlignment = Qt::AlignCenter;
    QString mText;
    ZTextFontScalerFunctor mFontScaler;
    QColor mTextColor = Qt::black;
    QTextOption mTextOption;
};
