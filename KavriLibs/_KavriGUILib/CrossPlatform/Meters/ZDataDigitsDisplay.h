#pragma once
#include "ZMeterCommon.h"
#include "ZNumberFormatter.h"
#include <QColor>
#include <QString>

class ZTextElement;

// The meter that shows the latest value of its input as large digits with the unit beside them (digits
// left in a left-to-right layout), both fitted to their bounds with the units' font kept in a fixed ratio
// to the digits' font; a placeholder of dashes stands in while there is no value.
class ZDataDigitsDisplay : public ZMeterCommon
{
    Q_OBJECT
public:
    static const QString sDefaultDigitsText;

    explicit ZDataDigitsDisplay(QGraphicsItem* parent);
    ~ZDataDigitsDisplay() override;

    void InitializeMeter() override;
    void UpdateValues() override;
    virtual void OnDataValueUpdated();
    void AdjustTextDisplay();
    bool AdjustUnitsGeometry(double split);
    QString BuildNumberFormatedDefaultString();

    QString GetDefaultDigitsText() const { return mDefaultDigitsText; }
    ZTextElement* GetDigitsText() const { return mDigitsText; }
    ZTextElement* GetUnitsText() const { return mUnitsText; }
    ZTextElement* GetStatisticsText() const { return mStatisticsText; }
    QGraphicsWidget* GetDigitsArea() const { return mDigitsArea; }
    const ZNumberFormatter& GetNumberFormatter() const { return mNumberFormatter; }
    void SetUnitsToDigitsFontRatio(double ratio) { mUnitsToDigitsFontRatio = ratio; }
    double GetUnitsToDigitsFontRatio() const { return mUnitsToDigitsFontRatio; }
    void SetTextColor(const QColor& color) { mTextColor = color; }
    // Passes of the last split search.
    int GetLastSplitPasses() const { return mLastSplitPasses; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnPreviewDataAvailable(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs&) override {}
    void OnDataSetChanged(ZData::IDataBundle& bundle, ZData::ZInputDataSetChangedEventArgs& args) override;
    void OnDataSourceChanged(ZData::IDataBundle& bundle,
                             ZData::ZInputDataSourceChangedEventArgs& args) override;
    void OnDataUnitChanged(ZData::IDataBundle& bundle, ZData::ZInputUnitChangedEventArgs& args) override;
    void OnStatsDataChanged(ZData::IDataBundle&, ZData::ZDataStatsEventArgs&) override {}
    void OnBundleDataChanged(ZData::IDataBundle& bundle, ZData::ZBundleDataChangedEventArgs& args) override;
    void OnNumberFormatterChanged(ZData::IDataBundle& bundle,
                                  ZData::ZInputNumberFormatterChangedEventArgs& args) override;
    ZDataSelectorGraphicsItem* CreateDataSelector() override;

    QString mDefaultDigitsText;
    ZTextElement* mDigitsText = nullptr;
    ZTextElement* mUnitsText = nullptr;
    ZTextElement* mStatisticsText = nullptr;
    QGraphicsWidget* mDigitsArea = nullptr;
    ZNumberFormatter mNumberFormatter;
    double mFontRatioTolerance = 0.004;
    bool mTextAdjustmentEnabled = false;
    double mUnitsToDigitsFontRatio = 1.0;
    QColor mTextColor = Qt::black;

private:
    void ShowPlaceholder();
    int mLastSplitPasses = 0;
};
