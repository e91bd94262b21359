/*
 * Ties a meter to one input of a data bundle and to experiment control, and decides what makes it
 * refresh. InitializeMeter creates the bundle, subscribes to its events and builds the two
 * selectors; the user's choices go through the slots to the bundle, whose events come back to the
 * handlers a subclass overrides. While sampling, the subscription to data changes gives way to a
 * timer, with mFollowingBundleData and mRefreshTimer telling which of them is active.
 * InitializeMeter cannot run from the constructor, since it calls the pure virtual
 * CreateDataSelector.
 */
#include "ZMeterCommon.h"
#include "IDataBundle.h"
#include "IDataInfo.h"
#include "IExperimentControl.h"
#include "IRepository.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZDataStatsEventArgs.h"
#include "ZExperimentControlEventArgs.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputDataSourceReplacedEventArgs.h"
#include "ZInputNumberFormatterChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include <QGraphicsAnchorLayout>
#include <QMenu>
#include <QTimerEvent>

const QString ZMeterCommon::sUnitsObjectName = QStringLiteral("Units");
const QString ZMeterCommon::sStatisticsObjectName = QStringLiteral("Statistics");
const QString ZMeterCommon::sTimeUnitsObjectName = QStringLiteral("Time's Units");

ZMeterCommon::ZMeterCommon(QGraphicsItem* parent) : QGraphicsWidget(parent) {}

ZMeterCommon::~ZMeterCommon()
{
    // The selectors outlive this destructor's body as child items, so they have to let go of the
    // bundle before it is released below.
    if (mMeasurementSelector != nullptr)
        mMeasurementSelector->SetDataBundle(mInput, nullptr);
    if (mRunSelector != nullptr)
        mRunSelector->SetDataBundle(mInput, nullptr);
    // The menu was created without a parent, so nothing else deletes it.
    delete mContextMenu;
    // The handlers go before the bundle does, so that releasing it cannot call into a meter
    // already half destroyed.
    DisconnectAllEvents();
    if (mBundle != nullptr && ZData::Repository() != nullptr)
        ZData::Repository()->ReleaseBundleInterface(mBundle);
}

QString ZMeterCommon::GetBundleOwnerDescription()
{
    return QStringLiteral("Common Meter object");
}

void ZMeterCommon::InitializeMeter()
{
    // Without a repository mBundle stays null, which is why the other methods test it before use.
    if (ZData::Repository() != nullptr)
        mBundle = ZData::Repository()->CreateDataBundle1D(this);
    if (mBundle != nullptr)
    {
        // The delegates name the base's methods, but these are virtual, so a subclass's override
        // is what runs.
        mBundle->InputDataSetChanged.AddDelegate(MakeDelegate(this, &ZMeterCommon::OnDataSetChanged));
        mBundle->InputDataSourceChanged.AddDelegate(MakeDelegate(this, &ZMeterCommon::OnDataSourceChanged));
        mBundle->InputDataSourceReplaced.AddDelegate(MakeDelegate(this, &ZMeterCommon::OnDataSourceReplaced));
        mBundle->DefaultUnitChanged.AddDelegate(MakeDelegate(this, &ZMeterCommon::OnDataUnitChanged));
        mBundle->StatisticsChanged.AddDelegate(MakeDelegate(this, &ZMeterCommon::OnStatsDataChanged));
        // Subscribes through the helper so that mFollowingBundleData is set along with the
        // subscription.
        FollowBundleData();
        mBundle->InputNumberFormatterChanged.AddDelegate(
            MakeDelegate(this, &ZMeterCommon::OnNumberFormatterChanged));
    }
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
    {
        control->StateChanged.AddDelegate(MakeDelegate(this, &ZMeterCommon::OnExperimentControlStateChanged));
        mSubscribedToControl = true;
    }

    mMeasurementSelector = CreateDataSelector();
    // A new selector also picks runs; as a run picker the caption would turn into the name of each new
    // run, with no room for its text.
    mMeasurementSelector->SetUnitPickerEnabled(true);
    mMeasurementSelector->SetEditEnabled(true);
    mMeasurementSelector->SetDataBundle(mInput, mBundle);
    mMeasurementSelector->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    connect(mMeasurementSelector, &ZDataSelectorGraphicsItem::UserRequestMeasurementChange, this,
            &ZMeterCommon::SlotUserRequestMeasurementChange);
    connect(mMeasurementSelector, &ZDataSelectorGraphicsItem::UserRequestUnitChange, this,
            &ZMeterCommon::SlotUserRequestUnitChange);

    mRunSelector = CreateDataSelector();
    mRunSelector->SetDataSetPickerEnabled(true);
    mRunSelector->SetEditEnabled(true);
    mRunSelector->SetDataBundle(mInput, mBundle);
    mRunSelector->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    connect(mRunSelector, &ZDataSelectorGraphicsItem::UserRequestRunChange, this,
            &ZMeterCommon::SlotUserRequestRunChange);

    mSelectorArea = new QGraphicsWidget(this);
    mSelectorArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    mSelectorLayout = new QGraphicsAnchorLayout();
    mSelectorLayout->setContentsMargins(1, 1, 1, 1);
    mSelectorLayout->setSpacing(0);
    // Anchored at both left corners, the measurement selector takes the full height of the area.
    // The run selector hangs from the top right corner alone, and no anchor ties the two together.
    mSelectorLayout->addCornerAnchors(mMeasurementSelector, Qt::TopLeftCorner, mSelectorLayout,
                                      Qt::TopLeftCorner);
    mSelectorLayout->addCornerAnchors(mMeasurementSelector, Qt::BottomLeftCorner, mSelectorLayout,
                                      Qt::BottomLeftCorner);
    mSelectorLayout->addCornerAnchors(mRunSelector, Qt::TopRightCorner, mSelectorLayout, Qt::TopRightCorner);
    mSelectorArea->setLayout(mSelectorLayout);

    mContextMenu = new QMenu();
    // Set last, when the selectors and their layout are in place.
    mInitialized = true;
}

// Passes the choice on and redraws nothing; the display changes when the bundle reports its new
// state through its events.
void ZMeterCommon::SlotUserRequestMeasurementChange(IDataSelector*, ZDataToken& token)
{
    if (mBundle != nullptr)
        mBundle->ConnectInputToData(mInput, token);
}

void ZMeterCommon::SlotUserRequestUnitChange(IDataSelector*, ZData::UnitType::Enum unit)
{
    if (mBundle != nullptr)
        mBundle->SetUnitForInput(mInput, unit);
}

void ZMeterCommon::SlotUserRequestRunChange(IDataSelector*, ZDataToken& token)
{
    if (mBundle != nullptr)
        mBundle->ConnectInputToData(mInput, token);
}

// Does not test mFollowingBundleData itself, so a caller that may already be following checks it
// first, as the Idle branch does.
void ZMeterCommon::FollowBundleData()
{
    if (mBundle == nullptr)
        return;
    mBundle->BundleDataChanged.AddDelegate(MakeDelegate(this, &ZMeterCommon::OnBundleDataChanged));
    mFollowingBundleData = true;
}

void ZMeterCommon::StopFollowingBundleData()
{
    if (mBundle == nullptr)
        return;
    // A delegate made anew from the same object and method stands for the one added in
    // FollowBundleData.
    mBundle->BundleDataChanged.RemoveDelegate(MakeDelegate(this, &ZMeterCommon::OnBundleDataChanged));
    mFollowingBundleData = false;
}

// Overwrites mRefreshTimer without stopping a running timer, so callers make sure that it is -1
// first.
void ZMeterCommon::StartRefreshTimer()
{
    mRefreshTimer = startTimer(kRefreshMilliseconds, Qt::CoarseTimer);
}

void ZMeterCommon::OnExperimentControlStateChanged(
    ExperimentControls::IExperimentControl&, const ExperimentControls::ZExperimentControlEventArgs& args)
{
    using ExperimentControls::State;
    // Handled before the recording mode is looked at, so a return to Idle restores the updates in
    // manual mode too.
    if (args.newState == State::Idle)
    {
        // A meter whose input had no source when sampling began lost its data updates without a timer;
        // Idle gives them back to every meter that lost them.
        const bool missedUpdates = mRefreshTimer != -1 || !mFollowingBundleData;
        if (mRefreshTimer != -1)
            killTimer(mRefreshTimer);
        mRefreshTimer = -1;
        // The last tick may be up to about 100 ms old, so one more read brings in values that came
        // after it.
        if (missedUpdates)
            UpdateValues();
        if (mBundle != nullptr && !mFollowingBundleData)
            FollowBundleData();
    }
    // In manual mode the meter does not switch to the timer here and keeps following data changes.
    if (args.recordingMode == ZData::RecordingMode::Manual)
        return;
    // Going from Monitoring to Recording with the timer running changes nothing, as mRefreshTimer
    // is no longer -1.
    if ((args.newState == State::Recording || args.newState == State::Monitoring) && mRefreshTimer == -1 &&
        mBundle != nullptr)
    {
        StopFollowingBundleData();
        // An input without a source gets no timer and for now no updates; a subclass can start the
        // timer once a source arrives, or Idle restores the subscription.
        if (mBundle->IsInputConnectedToDataSource(mInput))
            StartRefreshTimer();
    }
}

void ZMeterCommon::timerEvent(QTimerEvent* event)
{
    // Qt's timer ids are positive, so -1 matches no event and ticks of other timers go to the base
    // class.
    if (event->timerId() == mRefreshTimer)
        UpdateValues();
    else
        QGraphicsWidget::timerEvent(event);
}

void ZMeterCommon::OnDataSymbolChanged(ZData::IDataInfo&, ZData::ZDataSymbolChangedEventArgs&)
{
    // Repaints without reading the value again, as a new symbol leaves the value as it was.
    update();
}

// Recasts a replacement as an ordinary change of source, new source before previous one, so a
// subclass needs just OnDataSourceChanged for both. The event object lives on the stack and must
// not be kept after the call.
void ZMeterCommon::OnDataSourceReplaced(ZData::IDataBundle& bundle,
                                        ZData::ZInputDataSourceReplacedEventArgs& args)
{
    ZData::ZInputDataSourceChangedEventArgs changed(args.GetInputIndex(), args.GetDataSource(),
                                                    args.GetPreviousDataSource());
    OnDataSourceChanged(bundle, changed);
}
