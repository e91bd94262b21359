/*
 * Paints a count-down from the experiment time. A change from Idle to Waiting shows the widget,
 * stores the start condition's threshold and starts a timer whose ticks do nothing but ask for a
 * repaint. Each paint reads the time again and passes it with the threshold to ComputeDial, so a
 * late or dropped tick cannot make the count drift. Any other state change hides the widget and
 * stops the timer.
 */
#include "KJCountDownClock.h"
#include "ICondition.h"
#include "IExperimentControl.h"
#include "IExperimentSettings.h"
#include "ZExperimentControlEventArgs.h"
#include "ZTextElement.h"

#include <QGraphicsSceneResizeEvent>
#include <QPainter>
#include <QTextOption>
#include <QTimerEvent>
#include <cmath>
#include <limits>

using ExperimentControls::State;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// Works on times before zero. At -2.25 s with a threshold of -3, s is -2 and the check 3 > 3
// fails, so the dial is drawn: the text is 1 + 2 = "3", the fraction is -250 ms and the span is
// 750 * -0.36 * 16 = -4320, or 270 degrees clockwise. At -3 s the check is 4 > 3 and nothing is
// drawn yet. A time that is not a number also leaves the dial undrawn.
KJCountDownClock::Dial KJCountDownClock::ComputeDial(double seconds, double startThreshold)
{
    Dial dial;
    if (std::isnan(seconds))
        return dial;
    const double ms = seconds * 1000.0;
    const qint64 s = qint64(std::trunc(ms / 1000.0));
    // A threshold without a number does not hold the dial back.
    if (!std::isnan(startThreshold) && std::llabs(s) + 1 > std::fabs(startThreshold))
        return dial;
    const double fraction = ms - double(s) * 1000.0;
    dial.drawn = true;
    dial.text = QString::number(1 - s);
    dial.spanSixteenths = int((fraction + 1000.0) * (-0.36) * 16.0);
    return dial;
}

QRectF KJCountDownClock::TextRectFor(const QSizeF& size)
{
    // Both directions take their inset from the width, as the outer ring in paint does: 200 by 100
    // gives a rectangle at (20, 20) of 160 by 60.
    const double w = size.width();
    return QRectF(CircleInset * w, CircleInset * w, (1.0 - 2.0 * CircleInset) * w,
                  size.height() - 2.0 * CircleInset * w);
}

KJCountDownClock::KJCountDownClock(QGraphicsItem* parent)
    : QGraphicsWidget(parent), mTextElement(nullptr), mStartThreshold(kNaN)
{
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
        control->StateChanged.AddDelegate(
            MakeDelegate(this, &KJCountDownClock::OnExperimentControlStateChanged));
    // This element stays hidden and serves to fit the font and hold the digit's place; paint draws
    // the digit itself.
    mTextElement = new ZTextElement(QStringLiteral("0"), this);
    mTextElement->SetScaleFontToFitBounds(true);
    mTextElement->SetAlignment(Qt::AlignCenter);
    mTextElement->update();
    mTextElement->hide();
}

KJCountDownClock::~KJCountDownClock()
{
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
        control->StateChanged.RemoveDelegate(
            MakeDelegate(this, &KJCountDownClock::OnExperimentControlStateChanged));
}

void KJCountDownClock::OnExperimentControlStateChanged(
    ExperimentControls::IExperimentControl& control,
    const ExperimentControls::ZExperimentControlEventArgs& args)
{
    if (control.GetState() == State::Waiting && args.oldState == State::Idle)
    {
        show();
        // Cleared first, so that a run without a usable start threshold does not inherit the
        // previous one.
        mStartThreshold = kNaN;
        if (ExperimentControls::IExperimentSettings* settings = control.GetCurrentSettings())
            if (Conditions::ICondition* start = settings->GetStartCondition())
            {
                const ZPhysicalQuantity threshold = start->GetValueThreshold();
                if (threshold.IsValidNumber())
                    mStartThreshold = threshold.GetValue();
            }
        // The check for -1 keeps a running timer from being replaced, after which its ID would be
        // lost and it could not be stopped.
        if (mRepaintAllowed && mTimerId == -1)
            mTimerId = startTimer(RepaintMilliseconds, Qt::CoarseTimer);
        return;
    }
    hide();
    StopTimer();
}

void KJCountDownClock::StopTimer()
{
    if (mTimerId != -1)
        killTimer(mTimerId);
    mTimerId = -1;
}

void KJCountDownClock::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == mTimerId)
        update();
}

void KJCountDownClock::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    mTextElement->setGeometry(TextRectFor(event->newSize()));
    // The element needs its new geometry before the font can be fitted to it, and paint uses this
    // widget's own font, so the result is copied last.
    mTextElement->ScaleFontToFitBounds();
    setFont(mTextElement->font());
}

void KJCountDownClock::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    double seconds = kNaN;
    if (control != nullptr)
    {
        const ZPhysicalQuantity time = control->GetExperimentTime();
        if (time.IsValidNumber())
            seconds = time.GetValue();
    }
    const Dial dial = ComputeDial(seconds, mStartThreshold);
    if (!dial.drawn)
        return;
    const double w = size().width();
    const double h = size().height();
    painter->save();
    painter->setOpacity(Opacity);
    // The pie below reaches 50 units past each edge so that its arc lies outside the widget; the
    // clip cuts it to the rectangle.
    painter->setClipRect(QRectF(0, 0, w, h), Qt::ReplaceClip);
    painter->setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    painter->setPen(QPen(Qt::lightGray));
    painter->drawRect(QRectF(0, 0, w, h));
    painter->setBrush(QBrush(Qt::darkGray, Qt::SolidPattern));
    painter->setPen(QPen(Qt::red));
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock, so 90 * 16
    // starts the sector at twelve.
    painter->drawPie(QRectF(-50, -50, w + 100, h + 100), 90 * 16, dial.spanSixteenths);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::black));
    painter->drawLine(0, int(h / 2), int(w), int(h / 2));
    painter->drawLine(int(w / 2), 0, int(w / 2), int(h));
    painter->setPen(QPen(Qt::white));
    for (double inset : {mCircleInset, InnerCircleInset})
    {
        const double c = inset * w;
        painter->drawEllipse(QRectF(c, c, w - 2 * c, h - 2 * c));
    }
    painter->setPen(QPen(Qt::black));
    painter->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter->setFont(font());
    painter->drawText(mTextElement->geometry(), dial.text, QTextOption(Qt::AlignCenter));
    painter->restore();
}
