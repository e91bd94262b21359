#pragma once
#include "IDataBundleOwner.h"
#include "ZDataSummaryDefinition.h"
#include "ZDataToken.h"
#include "ZEventHandlerHost.h"
#include "ZStatisticsInfo.h"
#include "ZUnitType.h"
#include <QGraphicsWidget>
#include <QString>

class IDataSelector;
class QGraphicsAnchorLayout;
class QMenu;
class ZDataSelectorGraphicsItem;

namespace ExperimentControls
{
class IExperimentControl;
class ZExperimentControlEventArgs;
} // namespace ExperimentControls

namespace ZData
{
class IDataBundle;
class IDataInfo;
class ZBundleDataChangedEventArgs;
class ZDataStatsEventArgs;
class ZDataSymbolChangedEventArgs;
class ZInputDataSetChangedEventArgs;
class ZInputDataSourceChangedEventArgs;
class ZInputDataSourceReplacedEventArgs;
class ZInputNumberFormatterChangedEventArgs;
class ZInputUnitChangedEventArgs;
} // namespace ZData

// The base of the meters: a one-input bundle whose input is the measurement shown, a measurement and a
// run selector above the value, and the refresh switch that moves from every data change to a 100 ms
// timer while experiment control samples. What a meter draws is its subclass's.
class ZMeterCommon : public QGraphicsWidget, public ZData::IDataBundleOwner, public ZEventHandlerHost
{
    Q_OBJECT
public:
    static const QString sUnitsObjectName;
    static const QString sStatisticsObjectName;
    static const QString sTimeUnitsObjectName;
    static constexpr int kRefreshMilliseconds = 100;

    explicit ZMeterCommon(QGraphicsItem* parent);
    ~ZMeterCommon() override;

    QString GetBundleOwnerDescription() override;
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }

    // Once, after construction; a subclass's override calls it first.
    virtual void InitializeMeter();
    virtual void UpdateValues() = 0;

    ZData::IDataBundle* GetDataBundle() const { return mBundle; }
    unsigned int GetInputIndex() const { return mInput; }
    bool IsInitialized() const { return mInitialized; }
    ZDataSelectorGraphicsItem* GetMeasurementSelector() const { return mMeasurementSelector; }
    ZDataSelectorGraphicsItem* GetRunSelector() const { return mRunSelector; }
    QGraphicsWidget* GetSelectorArea() const { return mSelectorArea; }
    QMenu* GetContextMenu() const { return mContextMenu; }
    // The running refresh timer, -1 when none.
    int GetRefreshTimer() const { return mRefreshTimer; }
    bool IsFollowingBundleData() const { return mFollowingBundleData; }

public slots:
    virtual void SlotUserRequestMeasurementChange(IDataSelector* selector, ZDataToken& token);
    virtual void SlotUserRequestUnitChange(IDataSelector* selector, ZData::UnitType::Enum unit);
    virtual void SlotUserRequestRunChange(IDataSelector* selector, ZDataToken& token);

protected:
    virtual void OnExperimentControlStateChanged(ExperimentControls::IExperimentControl& control,
                                                 const ExperimentControls::ZExperimentControlEventArgs& args);
    virtual void OnDataSymbolChanged(ZData::IDataInfo& set, ZData::ZDataSymbolChangedEventArgs& args);
    virtual void OnPreviewDataAvailable(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs&) {}
    virtual void OnDataSetChanged(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs&) {}
    virtual void OnDataSourceChanged(ZData::IDataBundle&, ZData::ZInputDataSourceChangedEventArgs&) {}
    virtual void OnDataSourceReplaced(ZData::IDataBundle& bundle,
                                      ZData::ZInputDataSourceReplacedEventArgs& args);
    virtual void OnDataUnitChanged(ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs&) {}
    virtual void OnStatsDataChanged(ZData::IDataBundle&, ZData::ZDataStatsEventArgs&) {}
    virtual void OnBundleDataChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs&) {}
    virtual void OnNumberFormatterChanged(ZData::IDataBundle&, ZData::ZInputNumberFormatterChangedEventArgs&)
    {
    }
    virtual ZDataSelectorGraphicsItem* CreateDataSelector() = 0;

    // The refresh timer's ticks refresh the value; a subclass may take them over.
    void timerEvent(QTimerEvent* event) override;

    // While sampling the meter refreshes on its timer instead of on every data change.
    void StartRefreshTimer();
    void StopFollowingBundleData();
    void FollowBundleData();

    ZData::IDataBundle* mBundle = nullptr;
    unsigned int mInput = 0;
    bool mInitialized = false;
    QGraphicsWidget* mSelectorArea = nullptr;
    ZDataSelectorGraphicsItem* mMeasurementSelector = nullptr;
    ZDataSelectorGraphicsItem* mRunSelector = nullptr;
    QGraphicsAnchorLayout* mSelectorLayout = nullptr;
    int mRefreshTimer = -1;
    ZDataSummaryDefinition mDataSummary;
    QMenu* mContextMenu = nullptr;
    ZStatisticsInfo mStatistics;

private:
    bool mFollowingBundleData = false;
    bool mSubscribedToControl = false;
};
