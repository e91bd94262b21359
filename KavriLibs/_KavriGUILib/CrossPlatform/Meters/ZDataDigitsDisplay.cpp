/*
 * Shows the current value of the bundle's input as text with its unit beside it, and sizes both to
 * the room they have. Bundle events and the base's refresh timer lead to UpdateValues, which reads
 * the value, sets colour, font and text, and then lets OnDataValueUpdated refit the labels if the
 * text has outgrown its place. Changes of unit, source or size go to AdjustTextDisplay, which
 * searches for the split between the two labels. The labels exist once InitializeMeter has run, so
 * the handlers test them for null before use.
 */
#include "ZDataDigitsDisplay.h"
#include "IDataBundle.h"
#include "IDataBundle1D.h"
#include "IDataInfo.h"
#include "IDataSource.h"
#include "IExperimentControl.h"
#include "QStringHelper.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZDataSymbolChangedEventArgs.h"
#include "ZDataValue.h"
#include "ZDigitsRules.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputNumberFormatterChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZStringValue.h"
#include "ZTextElement.h"
#include <QDebug>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsLinearLayout>
#include <QGraphicsSceneResizeEvent>
#include <cmath>

const QString ZDataDigitsDisplay::sDefaultDigitsText = QStringLiteral("-.--");

namespace
{
double PixelSize(const ZTextElement* element)
{
    // QFontInfo tells the size of the font really in use in pixels, also where the font was set in
    // points and QFont::pixelSize would return -1.
    return QFontInfo(element->font()).pixelSize();
}

bool SameRect(const QRectF& a, const QRectF& b)
{
    // qFuzzyCompare compares relatively and finds nothing but 0 itself equal to 0, so 1.0 is added
    // to both sides; an edge at 0 then matches one at 1e-13.
    return qFuzzyCompare(1.0 + a.x(), 1.0 + b.x()) && qFuzzyCompare(1.0 + a.y(), 1.0 + b.y()) &&
           qFuzzyCompare(1.0 + a.width(), 1.0 + b.width()) &&
           qFuzzyCompare(1.0 + a.height(), 1.0 + b.height());
}
} // namespace

ZDataDigitsDisplay::ZDataDigitsDisplay(QGraphicsItem* parent)
    : ZMeterCommon(parent), mDefaultDigitsText(sDefaultDigitsText)
{
}

ZDataDigitsDisplay::~ZDataDigitsDisplay()
{
    // Both labels are children of mDigitsArea. A deleted graphics item leaves its parent, so the
    // area does not delete them a second time when it goes.
    delete mDigitsText;
    mDigitsText = nullptr;
    delete mUnitsText;
    mUnitsText = nullptr;
}

// The base calls this twice from its InitializeMeter, once for the measurement and once for the
// run. The virtual call reaches this class because it is not made from the base's constructor.
ZDataSelectorGraphicsItem* ZDataDigitsDisplay::CreateDataSelector()
{
    return new ZDataSelectorGraphicsItem(this, ZDataSelectorGraphicsItem::NoExtraCategory, true);
}

void ZDataDigitsDisplay::InitializeMeter()
{
    // Has to come first: it creates mBundle and mSelectorArea, which are used further down.
    ZMeterCommon::InitializeMeter();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;

    mDigitsArea = new QGraphicsWidget(this);
    mDigitsArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The filter watches the digits' area rather than the whole meter, as the area also changes
    // size when the layout shares out the height differently.
    mDigitsArea->installEventFilter(this);

    mUnitsText = new ZTextElement(QString(), mDigitsArea);
    mUnitsText->setObjectName(sUnitsObjectName);
    mUnitsText->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mUnitsText->SetScaleFontToFitBounds(true);

    mStatisticsText = new ZTextElement(QString(), this);
    mStatisticsText->hide();
    mStatisticsText->setObjectName(sStatisticsObjectName);
    mStatisticsText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    mStatisticsText->SetScaleFontToFitBounds(false);

    mDigitsText = new ZTextElement(mDefaultDigitsText, mDigitsArea);
    mDigitsText->setObjectName(QStringLiteral("DigitsLabel"));
    mDigitsText->SetAlignment(rightToLeft ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
    mDigitsText->SetScaleFontToFitBounds(true);

    // AdjustTextDisplay returns at once until this is set. The base has already set mInitialized,
    // and both labels exist by now.
    mTextAdjustmentEnabled = true;

    auto* layout = new QGraphicsLinearLayout(Qt::Vertical);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(mSelectorArea);
    layout->addItem(mStatisticsText);
    layout->addItem(mDigitsArea);
    setLayout(layout);

    // Without kerning the space between two characters does not depend on which pair they form, so
    // the text's width jumps less as the digits change.
    for (ZTextElement* element : {mDigitsText, mUnitsText})
    {
        QFont f = element->font();
        f.setKerning(false);
        element->setFont(f);
    }

    // With a decimal comma "-.--" becomes "-,--", whose precision is 4 - 1 - 1 = 2 digits. The
    // bundle gets a formatter with that same precision, so values and placeholder start out alike.
    const QString decimalPoint = ZNumberFormatter::GetDecimalPoint();
    mDefaultDigitsText = ZDigitsRules::LocalizedDefault(sDefaultDigitsText, decimalPoint);
    mDigitsText->setText(mDefaultDigitsText);
    mNumberFormatter.SetFixedPrecision(ZDigitsRules::PrecisionOf(mDefaultDigitsText, decimalPoint));
    if (mBundle != nullptr)
        mBundle->SetNumberFormatterForInput(mInput, mNumberFormatter);
}

void ZDataDigitsDisplay::UpdateValues()
{
    if (mDigitsText == nullptr || mUnitsText == nullptr)
        return;
    ZStringValue value;
    // The cast also yields null for a null bundle, which then counts as a failed read.
    auto* reader = dynamic_cast<ZData::IDataBundle1D*>(mBundle);
    const bool read = reader != nullptr && reader->GetCurrentDataValue(value) == ZData::DataError::NoError;
    QString text = mDefaultDigitsText;
    QFont digitsFont = mDigitsText->font();
    QColor color = mTextColor;
    if (read)
    {
        // An empty value read without error keeps the placeholder text, but its attributes still
        // decide strike-out and colour. After a failed read the strike-out is cleared and the
        // plain text colour used.
        if (!value.IsEmpty())
            text = value.GetString();
        digitsFont.setStrikeOut((value.GetAttributes() & ZDataValue::ExcludedFlag) != 0);
        ZData::IDataInfo* set = mBundle->GetInputDataInfo(mInput);
        QColor setColor;
        if (set != nullptr)
        {
            const ZColor c = set->GetDataSetColor();
            setColor = QColor(int(c.Red()), int(c.Green()), int(c.Blue()));
        }
        color = ZDigitsRules::ValueColor(value.GetAttributes(), set != nullptr, setColor, mTextColor);
    }
    else
    {
        digitsFont.setStrikeOut(false);
    }
    mDigitsText->setFont(digitsFont);
    mDigitsText->SetTextColor(color);
    mUnitsText->SetTextColor(color);
    mDigitsText->update();
    mUnitsText->update();
    // In a right-to-left paragraph a leading minus takes the paragraph's direction and would be
    // drawn to the right of the number. The marker in front keeps it on the left.
    if (layoutDirection() == Qt::RightToLeft && text.startsWith(QLatin1Char('-')) &&
        QStringHelper::StringContainsEnglishDigits(text))
        text.prepend(QStringHelper::mLeftToRightMarker);
    mDigitsText->setText(text);
    // Comes after setText because it measures the text the label now holds.
    OnDataValueUpdated();
    update();
}

// Refits when the new text no longer fits, not on each value, so the font stays steady while
// values change. A font that shrank for "1000.00" therefore stays small for "1.00" until a change
// of unit, source or size refits it.
void ZDataDigitsDisplay::OnDataValueUpdated()
{
    if (mDigitsText == nullptr)
        return;
    const double margin = mDigitsText->GetMargin();
    // Takes the margin off all four sides: with a margin of 2, bounds 104 wide count as 100.
    const QRectF measured = mDigitsText->MeasureTextContentBounds(0, mDigitsText->text().length())
                                .adjusted(margin, margin, -margin, -margin);
    const QSizeF room = mDigitsText->geometry().size();
    const bool fits = measured.width() <= room.width() && measured.height() <= room.height();
    if (!fits && isVisible())
        AdjustTextDisplay();
}

// Places the two labels side by side, with split as the x where the left one ends. In an area 200
// wide, a split of 150 gives the left label 0 to 150 and the right one 150 to 200; the left one
// holds the digits, or the units in a right-to-left layout. False means that both were already in
// place; an area missing or without size gives true though nothing moves.
bool ZDataDigitsDisplay::AdjustUnitsGeometry(double split)
{
    if (mDigitsArea == nullptr)
        return true;
    const double w = mDigitsArea->size().width();
    const double h = mDigitsArea->size().height();
    if (w <= 0 || h <= 0)
        return true;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    ZTextElement* first = rightToLeft ? mUnitsText : mDigitsText;
    ZTextElement* second = rightToLeft ? mDigitsText : mUnitsText;
    const QRectF firstRect(0, first->geometry().top(), split, h);
    const QRectF secondRect(split, second->geometry().top(), w - split, h);
    if (SameRect(firstRect, first->geometry()) && SameRect(secondRect, second->geometry()))
        return false;
    first->setGeometry(firstRect);
    second->setGeometry(secondRect);
    return true;
}

// Works in three steps: the units first get the width their text needs in its present font, then
// SearchSplit moves the boundary until the font sizes have the wanted ratio, and at last the
// units' unused width goes to the digits.
void ZDataDigitsDisplay::AdjustTextDisplay()
{
    if (!mInitialized || !mTextAdjustmentEnabled || mDigitsText == nullptr || mUnitsText == nullptr)
        return;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const double areaWidth = mDigitsArea->size().width();
    const double unitsNeed = mUnitsText->MeasureTextContentBounds(0, mUnitsText->text().length()).width();
    // If the area is 200 wide and the units need 40, the split is 160 left-to-right and 40
    // right-to-left.
    AdjustUnitsGeometry(rightToLeft ? unitsNeed : areaWidth - unitsNeed);
    mUnitsText->ScaleFontToFitBounds();
    mDigitsText->ScaleFontToFitBounds();

    mLastSplitPasses = 0;
    // Without a unit there is no second font to keep in ratio, so the search is skipped and the
    // pass count stays 0.
    if (!mUnitsText->text().isEmpty())
    {
        ZDigitsRules::SplitModel model;
        model.fontSizes = [this](double& d, double& u)
        {
            d = PixelSize(mDigitsText);
            u = PixelSize(mUnitsText);
        };
        model.widths = [this](double& dw, double& uw)
        {
            dw = mDigitsText->size().width();
            uw = mUnitsText->size().width();
        };
        // The fonts have to be refitted inside this call, because SearchSplit reads their sizes
        // right after it.
        model.apply = [this](double split)
        {
            AdjustUnitsGeometry(split);
            mUnitsText->ScaleFontToFitBounds();
            mDigitsText->ScaleFontToFitBounds();
        };
        mLastSplitPasses =
            ZDigitsRules::SearchSplit(model, mUnitsToDigitsFontRatio, mFontRatioTolerance, rightToLeft);
    }

    const QRectF unitsRect(QPointF(0, 0), mUnitsText->size());
    const double needed = QFontMetricsF(mUnitsText->font())
                              .boundingRect(unitsRect, int(mUnitsText->GetAlignment()), mUnitsText->text())
                              .width();
    // If the units' label is 60 wide and its text needs 45, the slack is 15. Left-to-right the
    // digits grow from 140 to 155; right-to-left the split moves from 60 to 45. A negative slack
    // widens the units instead.
    const double slack = mUnitsText->size().width() - needed;
    AdjustUnitsGeometry(rightToLeft ? mUnitsText->size().width() - slack
                                    : mDigitsText->size().width() + slack);
}

// Takes the digit count from the bundle's current formatter, not from mNumberFormatter; 3 digits
// and a point give "-.---". Without a bundle the result is an empty string.
QString ZDataDigitsDisplay::BuildNumberFormatedDefaultString()
{
    if (mBundle == nullptr)
        return QString();
    const ZNumberFormatter formatter = mBundle->GetCurrentNumberFormatterForInput(mInput);
    return ZDigitsRules::Placeholder(ZNumberFormatter::GetDecimalPoint(), formatter.GetDisplayDigitsCount());
}

// Leaves unit and colour as they are, unlike the branch for a missing source in
// OnDataSourceChanged, which clears the unit too.
void ZDataDigitsDisplay::ShowPlaceholder()
{
    if (mDigitsText == nullptr)
        return;
    mDigitsText->setText(mDefaultDigitsText);
    mDigitsText->ScaleFontToFitBounds();
    AdjustTextDisplay();
}

// Not reached while the base has stopped following the bundle; its timer then calls UpdateValues
// instead.
void ZDataDigitsDisplay::OnBundleDataChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs&)
{
    UpdateValues();
}

void ZDataDigitsDisplay::OnNumberFormatterChanged(ZData::IDataBundle&,
                                                  ZData::ZInputNumberFormatterChangedEventArgs& args)
{
    mNumberFormatter = args.NewFormatter;
    // Rebuilt before UpdateValues, which falls back on this text when there is no value.
    mDefaultDigitsText = BuildNumberFormatedDefaultString();
    UpdateValues();
}

void ZDataDigitsDisplay::OnDataUnitChanged(ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs&)
{
    if (mBundle == nullptr || mUnitsText == nullptr)
        return;
    QString unit;
    mBundle->GetCurrentUnitForInput(mInput, unit);
    mUnitsText->setText(unit);
    UpdateValues();
    // UpdateValues refits only when the digits overflow, but a new unit needs another width even
    // if the digits still fit.
    AdjustTextDisplay();
}

void ZDataDigitsDisplay::OnDataSetChanged(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs& args)
{
    if (mBundle == nullptr || args.GetDataSet() == nullptr)
    {
        ShowPlaceholder();
        return;
    }
    args.GetDataSet()->DataSymbolChanged.AddDelegate(
        MakeDelegate(this, &ZDataDigitsDisplay::OnDataSymbolChanged));
    // When the event names the same set as new and previous, removing the handler would undo the
    // subscription just made.
    if (args.GetPreviousDataSet() != nullptr && args.GetPreviousDataSet() != args.GetDataSet())
        args.GetPreviousDataSet()->DataSymbolChanged.RemoveDelegate(
            MakeDelegate(this, &ZDataDigitsDisplay::OnDataSymbolChanged));
    // Cleared before new statistics are requested, so that no numbers of the former set remain.
    mStatistics = ZStatisticsInfo();
    mBundle->RequestStatisticsEvent(mInput);
    UpdateValues();
}

void ZDataDigitsDisplay::OnDataSourceChanged(ZData::IDataBundle&,
                                             ZData::ZInputDataSourceChangedEventArgs& args)
{
    if (mBundle == nullptr || args.GetDataSource() == nullptr)
    {
        if (mDigitsText != nullptr && mUnitsText != nullptr)
        {
            mDigitsText->setText(mDefaultDigitsText);
            mUnitsText->setText(QString());
            mDigitsText->SetTextColor(mTextColor);
            mUnitsText->SetTextColor(mTextColor);
            mDigitsText->update();
            mUnitsText->update();
        }
        // The unit is empty by now, so this skips the split search and the digits get nearly all
        // the width.
        AdjustTextDisplay();
        return;
    }
    ZData::IDataSource* source = mBundle->GetDataSourceAccess(mInput);
    if (source == nullptr)
    {
        qWarning().noquote() << QStringLiteral(
                                    "%1 %2 \" - Failed to find the data measurement from the repository.\"")
                                    .arg(QLatin1String(__FILE__))
                                    .arg(__LINE__);
        return;
    }
    mDefaultDigitsText = BuildNumberFormatedDefaultString();
    UpdateValues();
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    // Without experiment control the meter counts as idle and goes on following the bundle.
    const ExperimentControls::State::Enum state =
        control != nullptr ? control->GetState() : ExperimentControls::State::Idle;
    // Covers an input that gets its source while sampling is already running: the base's state
    // handler starts no timer for an unconnected input. The test for -1 prevents a second timer,
    // whose id would overwrite that of the first.
    if ((state == ExperimentControls::State::Recording || state == ExperimentControls::State::Monitoring) &&
        mRefreshTimer == -1)
    {
        StartRefreshTimer();
        StopFollowingBundleData();
    }
    if (mRunSelector != nullptr)
        mRunSelector->setEnabled(source->IsLiveDataSource());
    AdjustTextDisplay();
}

bool ZDataDigitsDisplay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mDigitsArea && event->type() == QEvent::GraphicsSceneResize)
    {
        auto* resize = static_cast<QGraphicsSceneResizeEvent*>(event);
        // A negative old size means the area had no valid size before; such a resize triggers no
        // refit.
        if (resize->oldSize().width() >= 0 && resize->oldSize().height() >= 0)
            AdjustTextDisplay();
    }
    // The event is passed on in either case, so the area still handles its own resize.
    return ZMeterCommon::eventFilter(watched, event);
}
