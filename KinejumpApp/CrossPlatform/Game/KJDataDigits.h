#pragma once
#include "IEmbeddableContent.h"
#include "ZDataDigitsDisplay.h"

#include <QBrush>
#include <QPen>

class ZStringValue;

// The game's large-number box: white bold digits on a filled box, without run selector or statistics.
// It refreshes on a 100 ms timer while an experiment runs; the score box (refresh flag set) also while
// the score's calculation still catches up after a run, and shows no preview values.
class KJDataDigits : public ZDataDigitsDisplay, public IEmbeddableContent
{
    Q_OBJECT
public:
    static const QColor FillColor;

    KJDataDigits(bool refresh, QGraphicsItem* parent);

    // The text the box shows for a read of the bundle's current value.
    static QString DigitsTextFor(int readResult, const ZStringValue& value, bool refresh,
                                 const QString& placeholder);

    void InitializeMeter() override;
    void UpdateValues() override;
    void SetDisplayedDataToken(ZDataToken token) override;

    bool GetRefresh() const { return mRefresh; }
    const QBrush& GetFillBrush() const { return mFillBrush; }
    const QPen& GetOutlinePen() const { return mOutlinePen; }

    // Keeps the room inside the edges in step with the box's size.
    void setGeometry(const QRectF& rect) override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void UpdateColorAppearance(bool isPrinterFriendly);

protected:
    void timerEvent(QTimerEvent* event) override;
    void
    OnExperimentControlStateChanged(ExperimentControls::IExperimentControl& control,
                                    const ExperimentControls::ZExperimentControlEventArgs& args) override;
    void OnDataSourceChanged(ZData::IDataBundle& bundle,
                             ZData::ZInputDataSourceChangedEventArgs& args) override;
    void OnDataUnitChanged(ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs&) override {}
    void OnBundleDataChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs&) override {}
    void OnNumberFormatterChanged(ZData::IDataBundle&, ZData::ZInputNumberFormatterChangedEventArgs&) override
    {
    }

private:
    void StartTimerIfStopped();
    void StopTimer();
    // Whether the score's latest run is still being calculated.
    bool ScoreCalculationPending() const;

    bool mRefresh;
    QBrush mFillBrush;
    QPen mOutlinePen;
};
