/*
 * Shows one current value of a data bundle as large text, in one of two modes set at construction
 * by mRefresh. Control state changes and, for the score box, a new data token start a timer; its
 * ticks call UpdateValues, which reads the bundle and lets DigitsTextFor choose between the value
 * and a placeholder. The plain box stops when the experiment goes idle, whereas the score box
 * decides at each tick whether its calculation is done. A change of data source renews the
 * formatter, the unit and the placeholder.
 */
#include "KJDataDigits.h"
#include "ICalculationMeasurement.h"
#include "IDataBundle1D.h"
#include "IDataInfo.h"
#include "IDataRead.h"
#include "IDataSource.h"
#include "IExperimentControl.h"
#include "IGUIAppearance.h"
#include "KJAppearance.h"
#include "KJGameLayout.h"
#include "KJStrings.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZExperimentControlEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZResourceManager.h"
#include "ZStringValue.h"
#include "ZTextElement.h"

#include <QDebug>
#include <QGraphicsLayout>
#include <QPainter>
#include <QTimerEvent>

using ExperimentControls::State;

const QColor KJDataDigits::FillColor(QStringLiteral("#447fc1"));

KJDataDigits::KJDataDigits(bool refresh, QGraphicsItem* parent)
    : ZDataDigitsDisplay(parent), mRefresh(refresh)
{
    // Inside a constructor this virtual call runs this class's version. It reads mRefresh, which
    // the initializer list has already set.
    InitializeMeter();
}

QString KJDataDigits::DigitsTextFor(int readResult, const ZStringValue& value, bool refresh,
                                    const QString& placeholder)
{
    // The placeholder stands in for a failed read (a result other than 0) and for a value whose
    // state is 0.
    if (readResult != 0 || value.GetState() == 0)
        return placeholder;
    // Preview values are held back in the score box alone; with `refresh` false they are shown
    // like others.
    if (refresh && value.HasFlag(ZDataValue::PreviewFlag))
        return placeholder;
    return value.GetString();
}

void KJDataDigits::InitializeMeter()
{
    ZDataDigitsDisplay::InitializeMeter();
    if (mBundle != nullptr)
    {
        mBundle->DoNotCalculateStats(mInput, true);
        mBundle->SetGenericTokenMode(0);
        mBundle->SetAllInputsTrackingModeForLatestDataSet(ZData::InputLatestDataSetTrackingMode::Follow);
    }
    IGUIAppearance* appearance = IGUIAppearance::Instance();
    const QFont font =
        appearance != nullptr ? appearance->GetBaseFont() : QFont(QStringLiteral("DejaVu Sans"), 12);

    mMeasurementSelector->SetDisabledPicking(true);
    mMeasurementSelector->mQualifierAllowed = false;
    mMeasurementSelector->setFont(font);
    mMeasurementSelector->mTextColor = Qt::white;
    // The score box carries a fixed caption from the string resources in place of the
    // measurement's own name.
    if (mRefresh)
    {
        mMeasurementSelector->SetNamingConvention(ZData::NamingConventionID::CustomName);
        mMeasurementSelector->SetCustomName(ZResourceManager::sInstance.LoadStringResource(KJStrings::Score));
        mMeasurementSelector->mTextColor = Qt::white;
        mMeasurementSelector->mQualifierAllowed = false;
        mUnitsText->setText(QStringLiteral(" "));
    }
    mRunSelector->setFont(font);
    mRunSelector->hide();

    mOutlinePen = QPen(QColor(Qt::transparent));
    mFillBrush = QBrush(FillColor, Qt::SolidPattern);

    QFont bold = font;
    bold.setWeight(QFont::Bold);
    mDigitsText->SetTextColor(Qt::white);
    mDigitsText->update();
    mDigitsText->setFont(bold);
    mUnitsText->SetTextColor(Qt::white);
    mUnitsText->update();
    QFont units = bold;
    units.setPixelSize(1);
    mUnitsText->setFont(units);
    SetTextColor(Qt::white);

    // The colours set above are starting values, which UpdateColorAppearance replaces when it
    // finds a KJAppearance.
    IGUIAppearance::ConnectColorAppearance(this, &KJDataDigits::UpdateColorAppearance);
}

void KJDataDigits::StartTimerIfStopped()
{
    // A second startTimer would overwrite the ID of the running timer, which could then no longer
    // be killed.
    if (mRefreshTimer == -1)
        mRefreshTimer = startTimer(kRefreshMilliseconds, Qt::CoarseTimer);
}

void KJDataDigits::StopTimer()
{
    if (mRefreshTimer != -1)
        killTimer(mRefreshTimer);
    mRefreshTimer = -1;
}

void KJDataDigits::SetDisplayedDataToken(ZDataToken token)
{
    if (mBundle != nullptr)
        mBundle->ConnectInputToData(mInput, token);
    // The score box does not wait for a state change here. Even in Idle it gets at least one tick,
    // which updates the text and, if no calculation is pending, is also the last.
    if (mRefresh)
        StartTimerIfStopped();
}

void KJDataDigits::OnExperimentControlStateChanged(
    ExperimentControls::IExperimentControl& control,
    const ExperimentControls::ZExperimentControlEventArgs& args)
{
    // Waiting starts the timer in both modes. A direct step from Idle to Recording starts it for
    // the plain box only, and changes such as Waiting to Recording leave it as it is.
    if (args.newState == State::Waiting)
    {
        StartTimerIfStopped();
        return;
    }
    if (control.GetState() == State::Recording && args.oldState == State::Idle && !mRefresh)
    {
        StartTimerIfStopped();
        return;
    }
    // The score box stops on its own tick, once its calculation has caught up.
    if (!mRefresh && args.newState == State::Idle && mRefreshTimer != -1)
    {
        killTimer(mRefreshTimer);
        // One more read after the timer is killed picks up what arrived since the last tick.
        UpdateValues();
        mRefreshTimer = -1;
    }
}

// A missing bundle, calculation or latest run means there is nothing to wait for. A latest run
// without data info counts as pending, so the score box keeps ticking until the info is there and
// reports no update.
bool KJDataDigits::ScoreCalculationPending() const
{
    if (mBundle == nullptr)
        return false;
    ZData::ICalculationMeasurement* score = mBundle->GetCalculationMeasurementAccess(mInput);
    if (score == nullptr)
        return false;
    ZData::IDataRead* latest = score->GetLatestData(ZData::DataParameter::DataGroup::Run);
    if (latest == nullptr)
        return false;
    ZData::IDataInfo* info = latest->GetDataInfo();
    return info == nullptr || info->IsUpdatingData();
}

void KJDataDigits::timerEvent(QTimerEvent* event)
{
    // The second test matters because -1 marks a stopped timer, for which no tick should be
    // handled.
    if (event->timerId() != mRefreshTimer || mRefreshTimer == -1)
        return;
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    // The check comes before the read on purpose: once it finds the calculation finished,
    // UpdateValues below fetches the final score. In the reverse order, a calculation ending
    // between read and check would leave an old value on display.
    if (mRefresh && control != nullptr && control->GetState() == State::Idle && !ScoreCalculationPending())
        StopTimer();
    UpdateValues();
}

void KJDataDigits::UpdateValues()
{
    // The placeholder remains if the bundle is null or is not an IDataBundle1D, since the cast
    // gives null in both cases.
    QString text = mDefaultDigitsText;
    if (auto* bundle = dynamic_cast<ZData::IDataBundle1D*>(mBundle))
    {
        ZStringValue value;
        const int result = int(bundle->GetCurrentDataValue(value));
        text = DigitsTextFor(result, value, mRefresh, mDefaultDigitsText);
    }
    if (mDigitsText != nullptr)
        mDigitsText->setText(text);
    OnDataValueUpdated();
    update();
}

void KJDataDigits::OnDataSourceChanged(ZData::IDataBundle& bundle,
                                       ZData::ZInputDataSourceChangedEventArgs& args)
{
    if (mBundle == nullptr || args.GetDataSource() == nullptr)
    {
        mDigitsText->setText(mDefaultDigitsText);
        mUnitsText->setText(QString());
        return;
    }
    ZData::IDataSource* source = bundle.GetDataSourceAccess(mInput);
    // The formatter, unit and text of the previous source stay in place on this path.
    if (source == nullptr)
    {
        qWarning().noquote() << QStringLiteral(
                                    "%1 %2 - Failed to find the data measurement from the repository.")
                                    .arg(QLatin1String(__FILE__))
                                    .arg(__LINE__);
        return;
    }
    mNumberFormatter = source->GetNumberFormatter();
    QString unit;
    mBundle->GetCurrentUnitForInput(mInput, unit);
    mUnitsText->setText(unit);
    // Kept before the rebuild, because the comparison below needs the placeholder that may be on
    // display now. A box showing a real value keeps it until the next update.
    const QString shownPlaceholder = mDefaultDigitsText;
    mDefaultDigitsText = BuildNumberFormatedDefaultString();
    // A box that shows no value yet shows the placeholder of its new source's decimals, not the one
    // it was built with until its first refresh.
    if (mDigitsText->text() == shownPlaceholder)
        mDigitsText->setText(mDefaultDigitsText);
    AdjustTextDisplay();
}

void KJDataDigits::setGeometry(const QRectF& rect)
{
    // Before the resize, which lays the caption and the digits out within the new margins.
    if (QGraphicsLayout* boxLayout = layout())
    {
        // Taken from `rect`, as size() still returns the old size at this point.
        const double margin = KJGameLayout::DigitsInnerMargin(rect.size());
        boxLayout->setContentsMargins(margin, margin, margin, margin);
    }
    ZDataDigitsDisplay::setGeometry(rect);
}

void KJDataDigits::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setClipRect(QRectF(QPointF(0, 0), size()), Qt::ReplaceClip);
    // The fill and the outline are drawn unclipped; the clip rectangle set above is back in force
    // at the end.
    painter->setClipping(false);
    painter->fillRect(boundingRect(), mFillBrush);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(mOutlinePen);
    painter->drawRect(KJGameLayout::DigitsOutline(size(), mOutlinePen.widthF()));
    painter->setClipping(true);
}

void KJDataDigits::UpdateColorAppearance(bool isPrinterFriendly)
{
    auto* appearance = dynamic_cast<KJAppearance*>(IGUIAppearance::Instance());
    // With another kind of appearance the brush, pen and text colours all stay unchanged.
    if (appearance == nullptr)
        return;
    mFillBrush = appearance->mDigitsFillBrush;
    mOutlinePen = appearance->mDigitsOutlinePen;
    const QColor text = isPrinterFriendly ? QColor(Qt::black) : QColor(Qt::white);
    mMeasurementSelector->mTextColor = text;
    mDigitsText->SetTextColor(text);
    mUnitsText->SetTextColor(text);
    SetTextColor(text);
    mDigitsText->update();
    mUnitsText->update();
    update();
}
