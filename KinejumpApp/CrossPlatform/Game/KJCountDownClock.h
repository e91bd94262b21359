#pragma once
#include "ZEventHandlerHost.h"

#include <QGraphicsWidget>
#include <QRectF>
#include <QSizeF>
#include <QString>

class ZTextElement;
namespace ExperimentControls
{
class IExperimentControl;
class ZExperimentControlEventArgs;
} // namespace ExperimentControls

// The count-down over the graph while experiment control waits for its start condition: the whole
// seconds still to go and a dark sector sweeping clockwise once a second, derived afresh from the
// experiment time at every paint. It shows, hides and repaints itself on experiment control's state.
class KJCountDownClock : public QGraphicsWidget, public ZEventHandlerHost
{
public:
    static constexpr int RepaintMilliseconds = 100;
    static constexpr double CircleInset = 0.1;
    static constexpr double InnerCircleInset = 0.15;
    static constexpr double Opacity = 0.45;

    // What one paint draws at an experiment time.
    struct Dial
    {
        bool drawn = false;
        QString text;
        // Span of the sweep in sixteenths of a degree from twelve o'clock; negative is clockwise.
        int spanSixteenths = 0;
    };
    static Dial ComputeDial(double seconds, double startThreshold);
    // Where the digit goes in a clock of that size.
    static QRectF TextRectFor(const QSizeF& size);

    explicit KJCountDownClock(QGraphicsItem* parent = nullptr);
    ~KJCountDownClock() override;

    void OnExperimentControlStateChanged(ExperimentControls::IExperimentControl& control,
                                         const ExperimentControls::ZExperimentControlEventArgs& args);

    void SetRepaintAllowed(bool allowed) { mRepaintAllowed = allowed; }
    int GetTimerId() const { return mTimerId; }
    double GetStartThreshold() const { return mStartThreshold; }
    ZTextElement* GetTextElement() const { return mTextElement; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

private:
    void StopTimer();

    int mTimerId = -1;
    ZTextElement* mTextElement;
    double mCircleInset = CircleInset;
    bool mRepaintAllowed = true;
    double mStartThreshold;
};
