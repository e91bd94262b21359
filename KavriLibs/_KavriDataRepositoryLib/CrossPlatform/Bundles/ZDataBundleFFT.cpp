/*
 * Turns a measured time series into an amplitude spectrum and offers it as a bundle with frequency
 * in input 0 and amplitude in input 1. The measured data sits in an inner 2D bundle, mSource,
 * whose change events count new rows until a transform is due. The newest rows then go through
 * mWorkBuffer into the two own inputs, and listeners are told. Spectrum reads use those inputs,
 * while connections, tracking and selections pass to mSource, which may be null at any time. The
 * sample count, row counter and threshold steer both live and on-demand transforms; data flows
 * only after ConnectInputToData or Open.
 */
#include "ZDataBundleFFT.h"
#include "DomUtils.h"
#include "FastFourierTransform.h"
#include "IDataInfo.h"
#include "IDataStore.h"
#include "IRepository.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataMeasurement.h"
#include "ZDataSet.h"
#include "ZDataSource.h"
#include "ZUnitConverter.h"
#include "ZDataStatsEventArgs.h"
#include "ZFindNearestPointEventArgs.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSetDeletedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputDataSourceDeletedEventArgs.h"
#include "ZInputNumberFormatterChangedEventArgs.h"
#include "ZNearestDataPoint.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionUpdatedEventArgs.h"
#include <QDebug>
#include <QDomElement>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

using namespace ZData;

namespace
{
// These names are the saved format, shared by Save and Open. Changing one makes existing documents
// fall back to default values for that setting without any error.
const QString kPropertiesElement = QStringLiteral("BundleFFTProperties");
const QString kNormalization = QStringLiteral("BundleFFTNormalization");
// Holds mSampleCount, the transform length, while the next name holds mSampleThreshold, the number
// of rows at which the next transform is due.
const QString kIdealSampleRequired = QStringLiteral("BundleFFTIdealSampleRequired");
const QString kCurrentSampleRequired = QStringLiteral("BundleFFTCurrentSampleRequired");
// Holds mWindowCount, the rows counted towards the next transform; the next name holds
// mLastPosition, the source position reached.
const QString kBuffPosSize = QStringLiteral("BundleFFTBuffPosSize");
const QString kLastBuffPos = QStringLiteral("BundleFFTLastBuffPos");
const QString kMinimumXAxis = QStringLiteral("BundleFFTMinimumXAxis");
const QString kMaximumXAxis = QStringLiteral("BundleFFTMaximumXAxis");
const QString kSamplingFrequency = QStringLiteral("BundleFFTSamplingFrequency");
const QString kMaximumSampleSize = QStringLiteral("BundleFFTMaximumSampleSize");
const QString kAxisUnitType = QStringLiteral("BundleFFTIndependentAxisUnitType");

// An index beyond the list is ignored, so a statistics list shorter than expected is left as it
// is.
void SetStatValue(QList<ZPhysicalQuantity>& list, int index, double value)
{
    if (list.isEmpty() || index >= list.size())
        return;
    list[index] = ZPhysicalQuantity(value, UnitType::Unitless);
}

// A power of two has one bit set, so clearing the lowest set bit leaves nothing: 8 & 7 is 0, but
// 12 & 11 is 8. Zero would pass that test too and is therefore excluded first.
bool IsPowerOfTwo(unsigned int n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// The largest power of two not above n (0 for 0).
unsigned int PowerOfTwoAtMost(unsigned int n)
{
    unsigned int p = 1;
    // Comparing with n / 2 keeps p from overflowing for large n. For n = 1000 the last doubling is
    // 256 to 512, since 256 <= 500 but 512 is not.
    while (p <= n / 2)
        p *= 2;
    return n == 0 ? 0 : p;
}

// The number of rows that gives `bins` rows across the span; false when there is no usable number.
bool SampleTarget(double samplingFrequency, double span, double bins, unsigned int& target)
{
    // A sampling frequency of 1000 with a span of 500 and 256 bins gives 1000 / (500 / 256) = 512.
    // A zero span divides to infinity or NaN and a negative one gives a negative value; both are
    // refused in the next test.
    const double value = samplingFrequency / (span / bins);
    if (!std::isfinite(value) || value < 0.0)
        return false;
    // Converting a double beyond the range of unsigned int is undefined behaviour, so large values
    // are capped before the cast.
    target = value >= double(std::numeric_limits<unsigned int>::max())
                 ? std::numeric_limits<unsigned int>::max()
                 : static_cast<unsigned int>(value);
    return true;
}

// Subtracts the smaller from the larger, because an unsigned difference below zero would wrap to a
// huge number.
unsigned int Distance(unsigned int a, unsigned int b)
{
    return a > b ? a - b : b - a;
}

// A finite decimal number, else the fallback.
double ReadDouble(const QDomElement& element, const QString& name, double fallback)
{
    // The ok flag alone is not enough: Qt also parses text such as "inf" and "nan" successfully,
    // and those would spread through the frequency calculations.
    bool ok = false;
    const double value = element.attribute(name).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

// Missing or unreadable reads as 0.
unsigned int ReadCount(const QDomElement& element, const QString& name)
{
    bool ok = false;
    const unsigned int value = element.attribute(name).trimmed().toUInt(&ok);
    return ok ? value : 0;
}

// Gives the number by which a frequency in hertz is divided for display: 2500 with KiloHertz
// becomes 2.5. A unit outside the four frequency units keeps the current divisor, so the scale
// does not jump.
double DivisorOfUnit(UnitType::Enum unit, double current)
{
    switch (unit)
    {
    case UnitType::Hertz:
        return 1.0;
    case UnitType::KiloHertz:
        return 1e3;
    case UnitType::MegaHertz:
        return 1e6;
    case UnitType::GigaHertz:
        return 1e9;
    default:
        return current;
    }
}
// The newest rows of the source's measured run, at most maximum of them, as a snapshot data set of that
// measurement under set.
DataError::Enum SnapshotRawRows(const IDataBundle& source, unsigned int maximum, ExperimentUID& set,
                                unsigned int number, const QString& name)
{
    // QString::arg prints a warning when the text has no place marker, so the number is inserted
    // only if there is one: "Run %1" with number 3 becomes "Run 3", while "Run" stays "Run".
    static const QRegularExpression placeholder(QStringLiteral("%L?[0-9]"));
    const QString setName = name.contains(placeholder) ? name.arg(number) : name;
    // Input 1 is the measured column. The concrete class is needed for AddSpecialDataSet, and a
    // null or foreign measurement ends in the same null that is tested below.
    auto* measurement = dynamic_cast<ZDataMeasurement*>(source.GetDataMeasurementAccess(1));
    const IDataInfo* info = source.GetInputDataInfo(1);
    const unsigned int rows = source.GetAlignedDataSize();
    if (measurement == nullptr || info == nullptr || rows == 0)
        return DataError::NoDataConnection;
    ZDataSet* run = measurement->GetDataSet(info->GetDataSetID());
    if (run == nullptr)
        return DataError::StorageBufferError;
    // The range ends at the newest row. With 5000 rows and a maximum of 2048, copying starts at
    // row 2952. Since count can't exceed rows, the subtraction can't wrap.
    const unsigned int count = std::min(rows, maximum);
    IDataStorage* independent = nullptr;
    IDataStorage* dependent = nullptr;
    // A result other than zero is an error code and goes back to the caller before anything is
    // added to the measurement.
    if (const unsigned int error =
            run->_CopyDataStorageRangeAtIndex(rows - count, count, &independent, &dependent, true))
        return static_cast<DataError::Enum>(error);
    // The id in set is used as input and then overwritten: the spectrum's data set id goes in, and
    // the caller is left with the id returned for the raw rows.
    set = measurement->AddSpecialDataSet(DataParameter::DataGroup::FFTSnapshot, number, set, setName,
                                         IndependentVariableType::Time, true, independent, dependent, 0.0);
    return DataError::NoError;
}
} // namespace

// Builds the parts in order of dependence: work buffer, inner source bundle, the two result
// inputs, then the starting statistics. If the buffer can't be allocated, mFailed is set and the
// rest is skipped, so the methods that compute or search test mFailed before they touch the
// inputs.
ZDataBundleFFT::ZDataBundleFFT(IDataStore* store, IDataBundleOwner* owner)
    : ZDataBundleComputed(store, owner, BundleType::FFT)
{
    ZDataBundle::PauseAlignment();
    mWorkBuffer.reset(new (std::nothrow) double[kWorkBufferSize]);
    if (mWorkBuffer == nullptr)
    {
        mFailed = true;
        return;
    }
    ZDataBundle::DisableBundleStatistics();
    std::fill(mWorkBuffer.get(), mWorkBuffer.get() + kWorkBufferSize, 0.0);

    if (IRepository* repository = mStore)
        mSource = repository->CreateDataBundle2D(this);
    // Both pointers stand for the same bundle, and later code tests whichever it needs. They must
    // therefore be both set or both null, also when the created bundle lacks the 2D interface.
    mSource2D = dynamic_cast<IDataBundle2D*>(mSource);
    if (mSource2D == nullptr)
        mSource = nullptr;
    if (mSource != nullptr)
    {
        // Only the first group of events is taken here. The group for selections and deleted data
        // sets is added in ConnectInputToData.
        Subscribe(false, true);
        mSource->DisableBundleStatistics(true);
        mSource->SetUsePreviewData(false);
    }

    // The empty tokens mark these inputs as unconnected: they receive computed rows, not measured
    // ones. The order in which they are added fixes input 0 as frequency and input 1 as amplitude
    // for every reader below.
    ZDataBundle::AddDataInput(ZDataToken());
    ZDataBundle::AddDataInput(ZDataToken());
    mFrequencyInput = mInputs.value(0);
    mAmplitudeInput = mInputs.value(1);
    for (ZDataInput* input : {mFrequencyInput, mAmplitudeInput})
    {
        input->CreateOrClearBufferedStorage(false);
        input->ClearBufferedData();
    }

    // A fresh ZStatisticsInfo supplies a list of the right length, which SetStatValue needs
    // because it writes only to entries that exist.
    mFrequencyStatistics = ZStatisticsInfo().statistics;
    mAmplitudeStatistics = mFrequencyStatistics;
    mNormalizedStatistics = mFrequencyStatistics;
    SetStatValue(mFrequencyStatistics, ZStatisticsInfo::Minimum, 0.0);
    SetStatValue(mAmplitudeStatistics, ZStatisticsInfo::Minimum, 0.0);
    SetStatValue(mNormalizedStatistics, ZStatisticsInfo::Minimum, 0.0);
    // Normalized amplitudes are divided by their peak, so this maximum is fixed at 1 and needs no
    // update after a transform.
    SetStatValue(mNormalizedStatistics, ZStatisticsInfo::Maximum, 1.0);
}

ZDataBundleFFT::~ZDataBundleFFT()
{
    if (mNearest != nullptr)
    {
        // The delegate is removed before the helper is destroyed, so that no result can be
        // delivered into an object that is going away.
        mNearest->NearestPointFound.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnNearestPointFound));
        mNearest.reset();
    }
    // A torn-down store deletes every live bundle itself, the source among them.
    if (!IsTornDown())
        ReleaseSource();
    mFrequencyInput = nullptr;
    mAmplitudeInput = nullptr;
}

void ZDataBundleFFT::BundleHasBeenReleased()
{
    ZDataBundleSeam::BundleHasBeenReleased();
    // Released now rather than at deletion, which happens while the store empties its released list.
    ReleaseSource();
}

// Can be called more than once: the release notice and the destructor both come here, and the
// second call finds a null pointer and returns. The source must still be set while the delegates
// are removed, since Subscribe dereferences it.
void ZDataBundleFFT::ReleaseSource()
{
    if (mSource == nullptr)
        return;
    Subscribe(false, false);
    Subscribe(true, false);
    // The members are cleared before the repository is called, so anything that calls back into
    // this bundle during the release already finds no source.
    IDataBundle* source = mSource;
    mSource = nullptr;
    mSource2D = nullptr;
    if (IRepository* repository = mStore)
        repository->ReleaseBundleInterface(source);
}

// Adds or removes one of two groups of delegates; connected selects the group. The caller must
// make sure that mSource is not null. Every delegate added in a group has to appear in its removal
// list too, or the source would keep a pointer to this bundle after it is gone.
void ZDataBundleFFT::Subscribe(bool connected, bool add)
{
    IDataBundle& s = *mSource;
    if (!connected)
    {
        if (add)
        {
            s.BundleDataChanged.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnBundleDataChanged));
            s.InputDataSourceDeleted.AddDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSourceDeleted));
            s.InputDataSourceRecovered.AddDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSourceRecovered));
            s.InputTrackedNewDataSet.AddDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceTrackedNewDataSet));
            s.InputDataSourceChanged.AddDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSourceChanged));
            s.InputDataSetChanged.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSetChanged));
            s.InputNumberFormatterChanged.AddDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceNumberFormatterChanged));
            s.BundleDeleted.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnSourceDeleted));
        }
        else
        {
            s.BundleDataChanged.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnBundleDataChanged));
            s.InputDataSourceDeleted.RemoveDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSourceDeleted));
            s.InputDataSourceRecovered.RemoveDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSourceRecovered));
            s.InputTrackedNewDataSet.RemoveDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceTrackedNewDataSet));
            s.InputDataSourceChanged.RemoveDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSourceChanged));
            s.InputDataSetChanged.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSetChanged));
            s.InputNumberFormatterChanged.RemoveDelegate(
                MakeDelegate(this, &ZDataBundleFFT::OnSourceNumberFormatterChanged));
            s.BundleDeleted.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnSourceDeleted));
        }
        return;
    }
    // This second group concerns deleted or recovered data sets and selections, which matter once
    // the source has been connected.
    if (add)
    {
        s.InputDataSetDeleted.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSetDeleted));
        s.InputDataSetRecovered.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSetRecovered));
        s.SelectionAdded.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionAdded));
        s.SelectionUpdated.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionUpdated));
        s.SelectionActivated.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionActivated));
        s.SelectionDeactivated.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionDeactivated));
        s.SelectionDeleted.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionDeleted));
    }
    else
    {
        s.InputDataSetDeleted.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSetDeleted));
        s.InputDataSetRecovered.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnSourceDataSetRecovered));
        s.SelectionAdded.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionAdded));
        s.SelectionUpdated.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionUpdated));
        s.SelectionActivated.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionActivated));
        s.SelectionDeactivated.RemoveDelegate(
            MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionDeactivated));
        s.SelectionDeleted.RemoveDelegate(MakeDelegate(this, &ZDataBundleFFT::OnInputSelectionDeleted));
    }
}

QString ZDataBundleFFT::GetBundleOwnerDescription()
{
    return QStringLiteral("ZDataBundleFFT");
}

// ---------------------------------------------------------------------------------------------------------
// Choosing the sample count

unsigned int ZDataBundleFFT::ValidSampleCount(unsigned int count) const
{
    // Accepts a count only if it is a power of two within the current limits. A count of 1000 is
    // refused and replaced by the default, itself cut to the maximum so that the result stays
    // within the upper limit.
    if (IsPowerOfTwo(count) && count >= mMinimumSampleCount && count <= mMaximumSampleCount)
        return count;
    return std::min(kDefaultSampleCount, mMaximumSampleCount);
}

// Normalization is applied while the rows are written, not when they are read, so the stored rows
// have to be computed again.
void ZDataBundleFFT::SetNormalization(bool normalize)
{
    mNormalization = normalize;
    CalculateFFTWithExistingData();
}

void ZDataBundleFFT::IncreaseSampleSize()
{
    if (mSampleCount >= mMaximumSampleCount)
        return;
    // Doubling and halving keep the count a power of two. While data is being collected nothing is
    // recomputed here; the next transform that falls due uses the new count.
    mSampleCount *= 2;
    RecomputeIfIdle();
}

void ZDataBundleFFT::DecreaseSampleSize()
{
    if (mSampleCount <= mMinimumSampleCount)
        return;
    mSampleCount /= 2;
    RecomputeIfIdle();
}

void ZDataBundleFFT::RecomputeIfIdle()
{
    if (!IsActivelyCollectingData())
        CalculateFFTWithExistingData();
}

// Call this after mSampleCount has been changed, with the old value in previous. It marks the
// change for OnBundleDataChanged and, when no data is coming in, recomputes at once. During
// collection it returns early, and the marked change makes a coming data event compute without
// waiting for a full window.
void ZDataBundleFFT::SampleCountChosen(unsigned int previous, bool selectionAware)
{
    mSizeChanged = true;
    mBufferFilling = true;
    // In mode 0 a larger window starts counting rows afresh; other modes keep the rows counted so
    // far.
    if (mUpdateMode == 0 && mSampleCount > previous)
        mWindowCount = 0;
    if (IsActivelyCollectingData())
        return;
    // While a selection is shown, a new size must be applied to the selected rows, or the display
    // would jump back to the spectrum of the newest rows.
    if (selectionAware && mSelectionMode)
        UpdateFFTForSelection();
    else
        CalculateFFTWithExistingData();
}

// Fits the sample count to the visible frequency range, so that the range holds about mBinsPerSpan
// bins. The count moves by factors of two to a value near the target and then takes one step back
// if it went too far. With force, a count already above the target is halved at most once, not
// brought all the way down.
void ZDataBundleFFT::SetBinSizeBasedOnXAxis(double minimum, double maximum, ZDataValue samplingFrequency,
                                            bool force)
{
    const double f = samplingFrequency.GetRealOrNaN();
    SetStatValue(mFrequencyStatistics, ZStatisticsInfo::Maximum, f / 2.0);
    // A spectrum ends at half the sampling frequency, so a wider axis must not ask for fewer
    // samples than that range needs.
    const double span = std::min(f / 2.0, maximum - minimum);
    unsigned int target = 0;
    const unsigned int previous = mSampleCount;
    // Without a usable target (no span, no sampling frequency) N stays.
    if (SampleTarget(f, span, mBinsPerSpan, target))
    {
        unsigned int& n = mSampleCount;
        if (n < target || force)
        {
            while (n < target && n < mMaximumSampleCount)
                n *= 2;
            // The growing loop stops at or above the target, so a count that overshot by more than
            // half the last step goes back. With target 600, n rises to 1024; the distance 424
            // exceeds 256 and n becomes 512. With target 1000 the distance is 24 and 1024 stays.
            if (n < mMaximumSampleCount && Distance(target, n) > (n - n / 2) / 2 &&
                n / 2 > mMinimumSampleCount)
                n /= 2;
            SampleCountChosen(previous, true);
        }
        else if (n > target)
        {
            // The shrinking loop ends at or below the target and may go too far. From 4096 with
            // target 900 it reaches 512; the distance 388 exceeds 512 / 4 = 128, so the count
            // returns to 1024. With target 600 the distance is 88 and 512 stays.
            while (n > target && n > mMinimumSampleCount)
                n /= 2;
            const unsigned int c = n;
            if (c > mMinimumSampleCount && c / 2 > mMinimumSampleCount && Distance(target, c) > c / 4)
                n = 2 * c;
            SampleCountChosen(previous, true);
        }
    }
    // The limits are stored even if no target could be worked out, because
    // SetMaxPossibleNumberOfSamples uses them later to let the count grow.
    mMinimumXAxis = minimum;
    mMaximumXAxis = maximum;
}

// Moves the upper limit of the sample count and adapts the count to it. A request of 5000 becomes
// 4096 if the buffer's limit allows that much, and zero or a negative request becomes the minimum.
void ZDataBundleFFT::SetMaxPossibleNumberOfSamples(int maximum)
{
    // Only a power of two up to the work buffer's room: a larger one would write past it.
    const unsigned int m = std::max(
        mMinimumSampleCount, PowerOfTwoAtMost(std::min(unsigned(std::max(maximum, 0)), kLargestSampleCount)));
    if (m == mMaximumSampleCount)
        return;
    const unsigned int previous = mSampleCount;
    // A higher limit lets the count grow towards what the stored axis range needs: from 1024 with
    // limit 4096 and target 3000 it goes to 2048 and then 4096. A lower limit only cuts a count
    // that is above it.
    if (m > mMaximumSampleCount)
    {
        unsigned int target = 0;
        if (SampleTarget(mSamplingFrequency, mMaximumXAxis - mMinimumXAxis, mBinsPerSpan, target))
        {
            while (mSampleCount < m && mSampleCount < target)
                mSampleCount *= 2;
        }
    }
    else if (mSampleCount > m)
    {
        mSampleCount = m;
    }
    // Runs for every changed limit, even if the count stayed the same, so an idle bundle is
    // recomputed in either case.
    SampleCountChosen(previous, false);
    mMaximumSampleCount = m;
}

// Sets the count to the largest allowed step not above the request: 3000 gives 2048 when 4096 is
// also allowed. A request below the minimum gives the minimum. One above the maximum returns false
// and leaves the count alone. Nothing is recomputed here.
bool ZDataBundleFFT::SetBinCount(unsigned int count)
{
    if (mMinimumSampleCount > mMaximumSampleCount)
        return false;
    unsigned int before = mMinimumSampleCount;
    for (unsigned int c = mMinimumSampleCount; c <= mMaximumSampleCount; c *= 2)
    {
        if (c > count)
        {
            mSampleCount = before;
            return true;
        }
        before = c;
    }
    // The loop returns only when it meets a step above the request, which can't happen for the
    // maximum itself, so that value is handled separately.
    if (count == mMaximumSampleCount)
    {
        mSampleCount = count;
        return true;
    }
    return false;
}

// Steps through the modes and wraps to 0 after the last. OnBundleDataChanged treats the last mode
// as a sliding window that is computed on every accepted change.
void ZDataBundleFFT::NextUpdateMode()
{
    mUpdateMode = mUpdateMode < kLastUpdateMode ? mUpdateMode + 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Computation

void ZDataBundleFFT::OnBundleDataChanged(IDataBundle&, ZBundleDataChangedEventArgs& args)
{
    if (mFailed)
        return;
    // This position is used as the end of the rows to read: the loader takes the rows just before
    // it.
    const unsigned int last = args.GetLastIndex();
    const DataValueChangeAction::Enum change = args.GetChange();
    // A completed frame in fast monitoring sends the position back to 0 and then carries on below,
    // so the frame's rows count in full. A deletion, by contrast, clears the spectrum, passes the
    // event on and stops.
    if (change == DataValueChangeAction::FrameComplete)
    {
        IRepository* repository = mStore;
        if (repository != nullptr && repository->GetRecordingMode() == RecordingMode::FastMonitor)
            mLastPosition = 0;
    }
    else if (change == DataValueChangeAction::Deleted)
    {
        mLastPosition = 0;
        mFrequencyInput->ClearBufferedData();
        mAmplitudeInput->ClearBufferedData();
        RaiseBundleDataChangedEvent(args);
        mWindowCount = 0;
        return;
    }
    // A position that went backwards means the rows started over. With 900 seen and 10 reported,
    // the counter restarts at 0, the position becomes 10 and no transform is made until more rows
    // arrive.
    if (change != DataValueChangeAction::Modified && last < mLastPosition)
    {
        mWindowCount = 0;
        mLastPosition = last;
        return;
    }
    mWindowCount += last - mLastPosition;
    // A transform is due when enough rows have been counted for the window or for the threshold,
    // when the size changed and more than the minimum is there, or on each event in the last mode.
    // Otherwise only the position moves on.
    const bool compute = mWindowCount > mSampleCount || mWindowCount > mSampleThreshold ||
                         (mSizeChanged && last > mMinimumSampleCount) || mUpdateMode == kLastUpdateMode;
    if (!compute)
    {
        mLastPosition = last;
        return;
    }
    // These cases use the newest full window, whatever has been counted. With 5000 rows and a
    // count of 1024 the window is 1024; with 300 rows it is 300 and the loader fills the rest with
    // zeros.
    if ((!mSizeChanged && mUpdateMode == kLastUpdateMode) || (mSizeChanged && mUpdateMode != 0))
        mWindowCount = std::min(last, mSampleCount);
    mSampleThreshold = std::min(mSampleThreshold, mSampleCount);
    // Must be set before the load, which counts its rows backwards from this position.
    mLastPosition = last;
    if (LoadSourceDataToBuffer())
        TransformAndWrite();
    // The threshold climbs so that a first spectrum appears early. With a threshold of 256 and a
    // count of 1024, it rises to 512 and then 1024 as rows come in. Once the counter reaches a
    // threshold equal to the count, the counter starts again at 0 and the filling phase is over.
    if (mWindowCount >= mSampleThreshold)
    {
        if (mSampleThreshold < mSampleCount)
        {
            mSampleThreshold *= 2;
        }
        else
        {
            mWindowCount = 0;
            mBufferFilling = false;
        }
    }
    mSizeChanged = false;
    mLastPosition = last;
}

// Derives the frequency axis from the two newest times and so relies on evenly spaced rows. Times
// 2.002 and 2.000 give 500 Hz; with 512 samples each bin is about 0.977 Hz wide and the axis ends
// at 250 Hz. On false no member has been changed.
bool ZDataBundleFFT::SetSamplingFromTimes(const ZDataValue& later, const ZDataValue& earlier)
{
    const double frequency = 1.0 / (later.GetRealOrNaN() - earlier.GetRealOrNaN());
    // Equal or unreadable times give no frequency axis: the previous spectrum stays.
    if (!std::isfinite(frequency))
        return false;
    mSamplingFrequency = frequency;
    mBinWidth = frequency / double(mSampleCount);
    SetStatValue(mFrequencyStatistics, ZStatisticsInfo::Maximum, frequency / 2.0);
    return true;
}

// Copies the newest rows before mLastPosition into the work buffer and works out the sampling
// frequency. Samples start at element 1, because element 0 is kept for the transform's own result.
// False means that no transform may follow; the buffer may then be partly overwritten, but the
// spectrum already written to the inputs stays.
bool ZDataBundleFFT::LoadSourceDataToBuffer()
{
    if (mSource2D == nullptr)
        return false;
    const unsigned int n = mSampleCount;
    const unsigned int taken = std::min(mWindowCount, n);
    // Two rows are the least from which a time step can be taken, and more rows than the position
    // covers would make the start index below wrap.
    if (taken > mLastPosition || taken < 2)
        return false;
    // Rows both columns hold, as a read of points would see them.
    const unsigned int rows = std::min(mSource->GetDataSizeForInput(0), mSource->GetDataSizeForInput(1));
    if (mLastPosition > rows)
        return false;
    // The values go into the work buffer straight from where the source keeps them, else a block at a time;
    // of the times only the last two are needed.
    double* samples = mWorkBuffer.get() + 1;
    // With position 1500 and 1024 rows to take, the window is rows 476 to 1499.
    const unsigned int first = mLastPosition - taken;
    const auto take = [samples](unsigned int offset, const ZDataValueRun& run)
    {
        for (unsigned int k = 0; k < run.count; ++k)
            samples[offset + k] = run.At(k).GetRealOrNaN();
    };
    // If the source can't lend its storage, the loop below starts again at 0 and overwrites
    // whatever was put in before.
    const bool lent = mSource2D->LendPointRangeOfInput(1, first, taken, take);
    for (unsigned int done = lent ? taken : 0; done < taken;)
    {
        // The count goes in as the rows wanted and is read back as the rows delivered, so the loop
        // advances by what really came. A delivery of 0 counts as failure, since it would
        // otherwise repeat forever.
        unsigned int count = std::min(taken - done, kSourceReadBlock);
        if (mSource->GetDataRangeAtIndexFromInput(1, first + done, count, mSourceBlock) !=
                DataError::NoError ||
            count == 0 || unsigned(mSourceBlock.size()) < count)
            return false;
        const ZDataValue* values = mSourceBlock.constData();
        for (unsigned int i = 0; i < count; ++i)
            samples[done + i] = values[i].GetRealOrNaN();
        done += count;
    }
    // A short window is padded with zeros: 300 rows in a window of 1024 leave 724. Without this,
    // results of the previous transform would be taken for samples.
    std::fill(samples + taken, samples + n, 0.0);
    ZDataValue later;
    ZDataValue earlier;
    if (mSource->GetDataFromInput(0, mLastPosition - 1, later) != DataError::NoError ||
        mSource->GetDataFromInput(0, mLastPosition - 2, earlier) != DataError::NoError)
        return false;
    return SetSamplingFromTimes(later, earlier);
}

// Collects the selected rows from the start of the data, up to the sample count, and places them
// next to each other even if unselected rows lie between them. The sampling frequency still comes
// from the two newest rows of the source, not from the selection.
bool ZDataBundleFFT::LoadSelectionSourceDataToBuffer()
{
    if (mSource2D == nullptr)
        return false;
    const unsigned int n = mSampleCount;
    const unsigned int rows = mSource->GetAlignedDataSize();
    double* samples = mWorkBuffer.get() + 1;
    unsigned int taken = 0;
    for (unsigned int row = 0; row < rows && taken < n; ++row)
    {
        ZDataValue time;
        ZDataValue value;
        mSource2D->GetDataPoint(row, time, value);
        // A row empty in both columns marks the end of the data, while a row with one empty column
        // is only skipped. A selection flag on either column is enough to take the row.
        if (time.IsEmpty() && value.IsEmpty())
            break;
        if (time.IsEmpty() || value.IsEmpty())
            continue;
        if (time.HasFlag(ZDataValue::SelectedFlag) || value.HasFlag(ZDataValue::SelectedFlag))
            samples[taken++] = value.GetRealOrNaN();
    }
    std::fill(samples + taken, samples + n, 0.0);
    // Guards the two index subtractions below, which would wrap for a position under 2. The
    // samples are already in the buffer at this point.
    if (mLastPosition < 2)
        return false;
    ZDataValue later;
    ZDataValue earlier;
    ZDataValue ignored;
    if (mSource2D->GetDataPoint(mLastPosition - 1, later, ignored) != DataError::NoError ||
        mSource2D->GetDataPoint(mLastPosition - 2, earlier, ignored) != DataError::NoError)
        return false;
    return SetSamplingFromTimes(later, earlier);
}

// The transform works in place: samples go in and the spectrum comes out in the same buffer. If it
// fails, the inputs are not touched and the earlier spectrum stays visible.
void ZDataBundleFFT::TransformAndWrite()
{
    if (FastFourierTransform::ComputeSpectrum(mWorkBuffer.get(), mSampleCount))
        CopyFFTDataToInputandAdjust();
}

void ZDataBundleFFT::CopyFFTDataToInputandAdjust()
{
    if (mFailed)
        return;
    const double* spectrum = mWorkBuffer.get();
    const unsigned int n = mSampleCount;
    // After the transform, element 0 holds the index of the peak and not an amplitude, so the peak
    // is read through it.
    mPeakAmplitude = spectrum[static_cast<unsigned int>(spectrum[0])];
    // Taken before the clearing, because the kind of change reported at the end depends on whether
    // the spectrum has grown.
    const unsigned int noted = mFrequencyInput->GetDataSize();
    mFrequencyInput->ClearBufferedData();
    mAmplitudeInput->ClearBufferedData();
    SetStatValue(mAmplitudeStatistics, ZStatisticsInfo::Maximum, mPeakAmplitude);

    // A silent signal has no peak to scale by; its amplitudes stay as they are.
    const bool divide = mNormalization && mPeakAmplitude != 0.0;
    const double width = mBinWidth;
    // The test keeps the unsigned subtraction from wrapping for very short transforms. With n =
    // 1024 there are 510 rows.
    const unsigned int written = n / 2 > 2 ? n / 2 - 2 : 0;
    mAmplitudeRows.resize(written);
    mFrequencyRows.resize(written);
    // Element 2 becomes row 0. Element 1 is left out, as the formula below would place it at minus
    // half a bin. Each frequency is the middle of its bin: with a width of 2, the first rows are
    // at 1 and 3.
    for (unsigned int i = 2; i + 1 <= n / 2; ++i)
    {
        mAmplitudeRows[i - 2] = ZDataValue(divide ? spectrum[i] / mPeakAmplitude : spectrum[i]);
        mFrequencyRows[i - 2] = ZDataValue(double(i - 1) * width - width / 2.0);
    }
    // Both columns get the same number of rows before any event is raised, so listeners find
    // matching pairs.
    mAmplitudeInput->AddBufferedDataRange(mAmplitudeRows.data(), mAmplitudeRows.size());
    mFrequencyInput->AddBufferedDataRange(mFrequencyRows.data(), mFrequencyRows.size());

    const unsigned int rows = n >= 6 ? n / 2 - 2 : 0;
    const unsigned int last = rows - 1;
    // Since the rows are replaced as a whole, only a longer spectrum counts as appended; one of
    // equal or smaller length is reported as modified.
    const DataValueChangeAction::Enum change = mFrequencyInput->GetDataSize() > noted
                                                   ? DataValueChangeAction::Appended
                                                   : DataValueChangeAction::Modified;
    ZBundleDataChangedEventArgs changed(0, last, last, change, BundleDataChangeAction::MeasurementDataChanged,
                                        DataValueChangeAction::Modified, false);
    RaiseBundleDataChangedEvent(changed);

    // Raised after the data event, when the rows and the maximum set above already belong to the
    // same transform.
    ZDataStatsEventArgs stats;
    stats.info.complete = true;
    stats.info.inputIndex = int(rows);
    RaiseStatisticsChanged(stats);
}

// Makes a spectrum from rows the source already has, for use when no new data triggers one. It
// does nothing without a connected source or a complete first row. It may raise mWindowCount and
// does not put it back, so callers that want counting to start afresh clear it afterwards.
void ZDataBundleFFT::CalculateFFTWithExistingData()
{
    if (mFailed || mSource2D == nullptr)
        return;
    if (mSource->GetInputDataInfo(0) == nullptr ||
        mSource->GetDataTokenForInput(0).GetDataSourceID() == ZData::NullDataSourceID)
        return;
    ZDataValue time;
    ZDataValue value;
    mSource2D->GetDataPoint(0, time, value);
    if (time.IsEmpty() || value.IsEmpty())
        return;
    // A counter of 0 follows a finished window and would give the loader nothing to read. With
    // threshold 256, count 1024 and position 5000, it becomes 256, then 5000 because 256 is below
    // 1024, and the loader cuts that to 1024 rows.
    if (mWindowCount == 0)
        mWindowCount = mSampleThreshold;
    if (mWindowCount < mSampleCount)
        mWindowCount = mLastPosition;
    if (LoadSourceDataToBuffer())
        TransformAndWrite();
}

// The spectrum is computed first because that step can raise the counter; clearing it beforehand
// would leave a used counter behind.
void ZDataBundleFFT::ResetBufferCounters()
{
    CalculateFFTWithExistingData();
    mWindowCount = 0;
    mSampleThreshold = mMinimumSampleCount;
}

void ZDataBundleFFT::UpdateFFTForSelection()
{
    if (mFailed)
        return;
    // If only the two newest times can't be read, the selected samples are in the buffer all the
    // same, and the transform runs with the previous bin width.
    LoadSelectionSourceDataToBuffer();
    TransformAndWrite();
}

// ---------------------------------------------------------------------------------------------------------
// Source events

bool ZDataBundleFFT::IsFromSource(const IDataBundle& sender) const
{
    // Compares bundle ids, so an event counts only while a source exists and is the one that sent
    // it.
    return mSource != nullptr && sender.GetBundleID() == mSource->GetBundleID();
}

// Shared by the added, updated and activated handlers. Setting mSelectionMode makes a later change
// of the sample count use the selected rows again.
void ZDataBundleFFT::SelectionShown()
{
    if (mSource != nullptr && mSource->AnyInputHasSelections())
    {
        UpdateFFTForSelection();
        mSelectionMode = true;
    }
}

void ZDataBundleFFT::OnInputSelectionAdded(IDataBundle& sender, ZSelectionEventArgs&)
{
    if (IsFromSource(sender))
        SelectionShown();
}

void ZDataBundleFFT::OnInputSelectionUpdated(IDataBundle& sender, ZSelectionUpdatedEventArgs&)
{
    if (IsFromSource(sender))
        SelectionShown();
}

void ZDataBundleFFT::OnInputSelectionActivated(IDataBundle& sender, ZSelectionEventArgs&)
{
    if (IsFromSource(sender))
        SelectionShown();
}

void ZDataBundleFFT::OnInputSelectionDeactivated(IDataBundle& sender, ZSelectionEventArgs&)
{
    // Acts only while the source still has selections. The deletion handler below leaves that test
    // out, since it would stop the return to the full spectrum when the last selection goes.
    if (!IsFromSource(sender) || !mSource->AnyInputHasSelections())
        return;
    mSelectionMode = false;
    CalculateFFTWithExistingData();
}

void ZDataBundleFFT::OnInputSelectionDeleted(IDataBundle& sender, ZSelectionEventArgs&)
{
    if (!IsFromSource(sender))
        return;
    mSelectionMode = false;
    CalculateFFTWithExistingData();
}

void ZDataBundleFFT::OnSourceDataSourceDeleted(IDataBundle&, ZInputDataSourceDeletedEventArgs& args)
{
    // Users listen to this bundle and don't see the inner one, so the source's input events are
    // raised again here with the same arguments. The following handlers do the same.
    RaiseInputDataSourceDeletedEvent(args);
}

void ZDataBundleFFT::OnSourceDataSourceRecovered(IDataBundle&, ZInputDataSourceChangedEventArgs& args)
{
    RaiseInputDataSourceRecoveredEvent(args);
}

void ZDataBundleFFT::OnSourceTrackedNewDataSet(IDataBundle&, ZInputDataSetChangedEventArgs& args)
{
    RaiseInputTrackedNewDataSetEvent(args);
}

void ZDataBundleFFT::OnSourceDataSourceChanged(IDataBundle&, ZInputDataSourceChangedEventArgs& args)
{
    RaiseInputDataSourceChangedEvent(args);
}

void ZDataBundleFFT::OnSourceDataSetChanged(IDataBundle&, ZInputDataSetChangedEventArgs& args)
{
    RaiseInputDataSetChangedEvent(args);
}

void ZDataBundleFFT::OnSourceNumberFormatterChanged(IDataBundle&, ZInputNumberFormatterChangedEventArgs& args)
{
    RaiseInputNumberFormatterChangedEvent(args);
}

void ZDataBundleFFT::OnSourceDataSetDeleted(IDataBundle&, ZInputDataSetDeletedEventArgs& args)
{
    RaiseInputDataSetDeletedEvent(args);
}

void ZDataBundleFFT::OnSourceDataSetRecovered(IDataBundle&, ZInputDataSetChangedEventArgs& args)
{
    RaiseInputDataSetRecoveredEvent(args);
}

// The source is already on its way out, so it is neither released nor unsubscribed here. Dropping
// both pointers makes the methods below use their answers for a missing source.
void ZDataBundleFFT::OnSourceDeleted(IDataBundle&, ZDataBundleDeletedEventArgs&)
{
    mSource = nullptr;
    mSource2D = nullptr;
}

void ZDataBundleFFT::OnNearestPointFound(IDataBundle&, ZFindNearestPointEventArgs& args)
{
    // The helper's result is passed on with this bundle as the sender, since callers know only
    // this bundle.
    if (FindNearestPointComplete.HasDelegates())
        FindNearestPointComplete.Raise(*this, args);
}

// ---------------------------------------------------------------------------------------------------------
// Reads of the spectrum rows

unsigned int ZDataBundleFFT::GetAlignedDataSize() const
{
    // Counts this bundle's own spectrum rows, not the measured rows of the source. The longest
    // input decides; the flag in the next method leaves preview data out.
    return GetAligner().GetMaxDataSizeOfAllInputs(false);
}

unsigned int ZDataBundleFFT::GetAlignedNonPreviewDataSize() const
{
    return GetAligner().GetMaxDataSizeOfAllInputs(true);
}

// Both outputs are emptied first, so a failed read can't leave old values in them. The frequency
// is stored in hertz and scaled only here: 2500 with a divisor of 1000 is returned as 2.5.
DataError::Enum ZDataBundleFFT::GetDataPoint(unsigned int row, ZDataValue& x, ZDataValue& y) const
{
    x = ZDataValue();
    y = ZDataValue();
    if (row >= GetAlignedDataSize())
        return DataError::InvalidIndex;
    const DataError::Enum code = ZDataBundle::GetDataFromInput(0, row, x);
    if (code != DataError::NoError)
        return code;
    x = x * (1.0 / mUnitDivisor);
    return ZDataBundle::GetDataFromInput(1, row, y);
}

DataError::Enum ZDataBundleFFT::GetDataPoint(unsigned int row, ZStringValue& x, ZStringValue& y) const
{
    x = ZStringValue();
    y = ZStringValue();
    if (row >= GetAlignedDataSize())
        return DataError::InvalidIndex;
    const DataError::Enum code = ZDataBundle::GetDataFromInput(0, row, x);
    if (code != DataError::NoError)
        return code;
    return ZDataBundle::GetDataFromInput(1, row, y);
}

DataError::Enum ZDataBundleFFT::GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                         QVector<ZDataValue>& xs,
                                                         QVector<ZDataValue>& ys) const
{
    xs.clear();
    ys.clear();
    if (row >= GetAlignedDataSize())
        return DataError::InvalidIndex;
    QVector<ZDataValue> frequencies;
    // The count may come back smaller than asked, and the same variable then limits the amplitude
    // read, so both columns cover the same rows. If only the amplitudes fail, xs is still filled
    // and the error is returned.
    const DataError::Enum code = ZDataBundle::GetDataRangeAtIndexFromInput(0, row, count, frequencies);
    if (code != DataError::NoError)
        return code;
    const DataError::Enum amplitudes = ZDataBundle::GetDataRangeAtIndexFromInput(1, row, count, ys);
    xs.reserve(frequencies.size());
    for (const ZDataValue& f : frequencies)
        xs.append(f / mUnitDivisor);
    return amplitudes;
}

DataError::Enum ZDataBundleFFT::GetCurrentDataPoint(ZDataValue& x, ZDataValue& y) const
{
    // With no rows the subtraction wraps to the largest unsigned value, which GetDataPoint refuses
    // as InvalidIndex.
    return GetDataPoint(GetAlignedDataSize() - 1, x, y);
}

DataError::Enum ZDataBundleFFT::GetDataAtFrequency(double frequency, ZDataValue& x, ZDataValue& y) const
{
    x = ZDataValue();
    y = ZDataValue();
    // Finds the bin that contains the frequency. At 1000 Hz and 1024 samples, 100 Hz gives 102.4
    // and so row 102, which spans about 99.6 to 100.6 Hz. The argument must be in the unit of
    // mSamplingFrequency, not in the displayed unit.
    const double position = double(mSampleCount) * frequency / mSamplingFrequency;
    // NaN fails both comparisons and ends at kNoIndex together with negative and oversized
    // positions, which keeps the cast defined.
    const unsigned int row = position >= 0.0 && position < double(std::numeric_limits<unsigned int>::max())
                                 ? static_cast<unsigned int>(position)
                                 : kNoIndex;
    qDebug().noquote() << QString::asprintf("-GetDataAtFrequency indexFrequency =%f, IndexAtFreq = %d, "
                                            "mSamplingFrequency =%10f, mFFTIdealSampleRequired =%d",
                                            frequency, int(row), mSamplingFrequency, int(mSampleCount));
    if (row >= GetAlignedDataSize())
        return DataError::InvalidIndex;
    DataError::Enum code = ZDataBundle::GetDataFromInput(0, row, x);
    if (code == DataError::NoError)
        code = ZDataBundle::GetDataFromInput(1, row, y);
    qDebug().noquote() << QString::asprintf("+GetDataAtFrequency indexFrequency =%f, IndexAtFreq = %d, "
                                            "mSamplingFrequency =%10f, mFFTIdealSampleRequired =%d",
                                            frequency, int(row), mSamplingFrequency, int(mSampleCount));
    return code;
}

// Reports ranges known from the last transform without going through the rows. An input other than
// 0 or 1 returns NoError and leaves all outputs untouched.
DataError::Enum ZDataBundleFFT::GetDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                     ZDataValue& maximum, bool& isDefault) const
{
    ZDataInput* column = input == 0 ? mFrequencyInput : input == 1 ? mAmplitudeInput : nullptr;
    if (column == nullptr)
        return DataError::NoError;
    // Before any source row has been counted there is no measured range, so the column's default
    // is given. Only this branch writes isDefault; callers must set it to false beforehand.
    if (mLastPosition == 0)
    {
        column->GetDefaultDataRange(minimum, maximum);
        isDefault = true;
        return DataError::NoError;
    }
    minimum = ZDataValue(input == 0 ? 0.0 : mMinimumAmplitude);
    maximum = ZDataValue(input == 0 ? mSamplingFrequency / 2.0 : mNormalization ? 1.0 : mPeakAmplitude);
    return DataError::NoError;
}

bool ZDataBundleFFT::GetStatistics(unsigned int input, ZStatisticsInfo& statistics) const
{
    statistics = ZStatisticsInfo();
    if (input == 0)
        statistics.statistics = mFrequencyStatistics;
    else if (input == 1)
        statistics.statistics = mNormalization ? mNormalizedStatistics : mAmplitudeStatistics;
    // This flag follows the frequency rows and is filled for any input, while the return value
    // tells whether the input exists.
    statistics.complete = mFrequencyInput != nullptr && mFrequencyInput->GetDataSize() != 0;
    return input < 2;
}

// The frequency unit belongs to this bundle alone, as the source's input 0 holds time. For the
// other inputs the unit goes to the source.
void ZDataBundleFFT::SetUnitForInput(unsigned int input, UnitType::Enum unit)
{
    if (input != 0)
    {
        if (mSource != nullptr)
            mSource->SetUnitForInput(input, unit);
        return;
    }
    mAxisUnitType = unit;
    // Passing the current divisor in keeps it when the unit is not a frequency unit.
    mUnitDivisor = DivisorOfUnit(unit, mUnitDivisor);
}

UnitType::Enum ZDataBundleFFT::GetCurrentUnitForInput(unsigned int input) const
{
    return input == 0 ? mAxisUnitType : ZDataBundle::GetCurrentUnitForInput(input);
}

UnitType::Enum ZDataBundleFFT::GetCurrentUnitForInput(unsigned int input, QString&) const
{
    return GetCurrentUnitForInput(input);
}

DataSourceType::Enum ZDataBundleFFT::GetSourceTypeOfInput(unsigned int input) const
{
    // Asking the base or the source for input 0 would not describe the computed frequency column,
    // so the answer is fixed.
    return input == 0 ? DataSourceType::Frequency : ZDataBundle::GetSourceTypeOfInput(input);
}

DataError::Enum ZDataBundleFFT::EvaluateAt(const ZDataValue&, ZDataValue&) const
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleFFT::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                       const ZDataValue& independent, const ZDataValue& value)
{
    return ZDataBundle::SetDataAtIndexForInput(input, row, independent, value);
}

DataError::Enum ZDataBundleFFT::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                       const ZDataValue& independent,
                                                       const ZStringValue& value)
{
    return ZDataBundle::SetDataAtIndexForInput(input, row, independent, value);
}

// Stores the spectrum as a data set of the source and, for fast monitoring, the raw rows behind it
// as well. The id is set to null first, so an early return can't hand back an old one.
DataError::Enum ZDataBundleFFT::SnapshotData(ExperimentUID& set, unsigned int number, const QString& name)
{
    set = ZData::NullSetID;
    ZDataSource* source =
        mSource != nullptr ? dynamic_cast<ZDataSource*>(mSource->GetDataSourceAccess(1)) : nullptr;
    if (source == nullptr || mAmplitudeInput == nullptr || mFrequencyInput == nullptr)
        return DataError::NoDataConnection;
    // Amplitudes are read in the unit shown and stored in the source's base unit.
    ZUnitConverter amplitudes;
    amplitudes.SetInUnit(source->GetBaseUnit());
    amplitudes.SetOutUnit(mSource->GetCurrentUnitForInput(1));
    const DataError::Enum cooked =
        SaveSnapshotData(set, MeasurementSnapshotType::FFT, number, name, *source, 0.0, *mAmplitudeInput,
                         *mFrequencyInput, &amplitudes, nullptr);
    if (cooked != DataError::NoError)
        return cooked;
    // A fast-monitor run is not kept otherwise: its rows behind the spectrum are kept with it.
    const RecordingState& recording = GetRecordingState();
    // The second half covers a recording that has stopped but was made in fast monitoring. From
    // here set holds the id of the raw rows, and an error from this step is returned although the
    // spectrum has already been saved.
    if (recording.mode == RecordingMode::FastMonitor ||
        (recording.mode == RecordingMode::None && recording.previousMode == RecordingMode::FastMonitor))
        return SnapshotRawRows(*mSource, mMaximumSampleCount, set, number, name);
    return DataError::NoError;
}

// The helper is created on first use and kept for later searches. The result does not come back
// from this call but through FindNearestPointComplete.
void ZDataBundleFFT::StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight, bool flag)
{
    if (mFailed)
        return;
    if (mNearest == nullptr)
    {
        mNearest = std::make_unique<ZNearestDataPoint>();
        mNearest->NearestPointFound.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnNearestPointFound));
    }
    mNearest->SetBundle(this);
    mNearest->StartFindNearestDataPoint(x, y, xWeight, yWeight, flag);
}

void ZDataBundleFFT::StopFindNearestDataPoint()
{
    if (mNearest == nullptr)
    {
        mNearest = std::make_unique<ZNearestDataPoint>();
        mNearest->NearestPointFound.AddDelegate(MakeDelegate(this, &ZDataBundleFFT::OnNearestPointFound));
    }
    mNearest->StopFindNearestDatapoint();
}

// ---------------------------------------------------------------------------------------------------------
// Connection and persistence

DataError::Enum ZDataBundleFFT::ConnectInputToData(unsigned int input, const ZDataToken& token)
{
    if (mSource == nullptr)
        return DataError::NoDataConnection;
    // Input 0 of the source is then connected to the repository's time column whatever the caller
    // asked for, since the sampling frequency is read from it. The returned code is that of the
    // requested connection alone.
    const DataError::Enum code = mSource->ConnectInputToData(input, token);
    if (IRepository* repository = mStore)
        mSource->ConnectInputToData(0, repository->GetTimeDataToken());
    Subscribe(true, true);
    return code;
}

// The source is saved inside the child element, apart from this bundle's own base data, so the two
// bundles don't write to the same element.
void ZDataBundleFFT::Save(QDomElement& element)
{
    ZDataBundle::Save(element);
    QDomElement child = element.ownerDocument().createElement(kPropertiesElement);
    DomUtils::SetAttribute(child, kNormalization, QString::number(mNormalization ? 1 : 0));
    DomUtils::SetAttribute(child, kIdealSampleRequired, QString::number(mSampleCount));
    DomUtils::SetAttribute(child, kCurrentSampleRequired, QString::number(mSampleThreshold));
    DomUtils::SetAttribute(child, kBuffPosSize, QString::number(mWindowCount));
    DomUtils::SetAttribute(child, kLastBuffPos, QString::number(mLastPosition));
    // Seventeen significant digits are enough to read back exactly the same double.
    DomUtils::SetAttribute(child, kMinimumXAxis, QString::number(mMinimumXAxis, 'g', 17));
    DomUtils::SetAttribute(child, kMaximumXAxis, QString::number(mMaximumXAxis, 'g', 17));
    DomUtils::SetAttribute(child, kSamplingFrequency, QString::number(mSamplingFrequency, 'g', 17));
    DomUtils::SetAttribute(child, kMaximumSampleSize, QString::number(mMaximumSampleCount));
    // The unit is saved as its enum number, so renumbering UnitType would change the meaning of
    // saved documents.
    DomUtils::SetAttribute(child, kAxisUnitType, QString::number(int(mAxisUnitType)));
    if (mSource != nullptr)
        mSource->Save(child);
    element.appendChild(child);
}

// Restores in a fixed order: axis and sampling frequency, counters and limits, unit, the source's
// own connection, and finally a spectrum from the data found. Missing numbers keep the current
// value or read as 0, and later steps bring the counts into range.
void ZDataBundleFFT::Open(QDomElement& element)
{
    ZDataBundle::Open(element);
    QDomElement child = element.firstChildElement(kPropertiesElement);
    if (!child.isNull())
    {
        const double minimum = ReadDouble(child, kMinimumXAxis, mMinimumXAxis);
        const double maximum = ReadDouble(child, kMaximumXAxis, mMaximumXAxis);
        mSamplingFrequency = ReadDouble(child, kSamplingFrequency, mSamplingFrequency);
        mBinWidth = mSamplingFrequency / double(mSampleCount);
        // Runs before the counters are read, because it can change the sample count and clear the
        // row counter. The saved values below then replace its choice.
        SetBinSizeBasedOnXAxis(minimum, maximum, ZDataValue(mSamplingFrequency), true);

        mNormalization = ReadCount(child, kNormalization) != 0;
        const unsigned int count = ReadCount(child, kIdealSampleRequired);
        const unsigned int threshold = ReadCount(child, kCurrentSampleRequired);
        mWindowCount = ReadCount(child, kBuffPosSize);
        mLastPosition = ReadCount(child, kLastBuffPos);
        // The document is outside input: the counts that size the transform are bounded.
        const unsigned int largest = ReadCount(child, kMaximumSampleSize);
        mMaximumSampleCount =
            IsPowerOfTwo(largest) && largest >= mMinimumSampleCount && largest <= kLargestSampleCount
                ? largest
                : kLargestSampleCount;
        // Needs the maximum set just above, which ValidSampleCount checks against. The threshold
        // follows because it may not exceed the final count; a saved 0 becomes the minimum.
        mSampleCount = ValidSampleCount(count);
        mSampleThreshold = std::max(mMinimumSampleCount, std::min(threshold, mSampleCount));
        // The sample count may have changed since the first calculation, and the width has to
        // match the count in use.
        mBinWidth = mSamplingFrequency / double(mSampleCount);

        bool ok = false;
        const int unit = child.attribute(kAxisUnitType).trimmed().toInt(&ok);
        // Uses the setter so that the divisor changes together with the unit.
        if (ok)
            SetUnitForInput(0, UnitType::Enum(unit));
        if (mSource != nullptr)
            mSource->Open(child);
    }
    CalculateFFTWithExistingData();
    // The calculation may have raised the counter, so it is cleared here for new rows to be
    // counted from the start.
    mWindowCount = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Passed on to the source bundle

ZAlignmentMode::Enum ZDataBundleFFT::GetAlignmentMode() const
{
    // Here and in the tracking and frame mode getters, the enum value 0 is the answer when there
    // is no source.
    return mSource != nullptr ? mSource->GetAlignmentMode() : ZAlignmentMode::Enum(0);
}

void ZDataBundleFFT::SetAlignmentMode(ZAlignmentMode::Enum mode)
{
    if (mSource != nullptr)
        mSource->SetAlignmentMode(mode);
}

void ZDataBundleFFT::SetLockAllInputs(bool lock)
{
    // Without a source the call goes to this bundle's base instead of being dropped; the number
    // formatter methods below do likewise.
    if (mSource != nullptr)
        mSource->SetLockAllInputs(lock);
    else
        ZDataBundle::SetLockAllInputs(lock);
}

// Decides whether a changed sample count is applied at once or left to the next data event.
// Without a source it is false, so callers take the path for existing data, which then finds
// nothing to read.
bool ZDataBundleFFT::IsActivelyCollectingData() const
{
    return mSource != nullptr && mSource->IsActivelyCollectingData();
}

bool ZDataBundleFFT::IsActivelyReplayingData() const
{
    return mSource != nullptr && mSource->IsActivelyReplayingData();
}

DataError::Enum ZDataBundleFFT::DisconnectInputFromData(unsigned int input)
{
    // Without a source there is nothing to disconnect, so this counts as success.
    // ProcessAdapterToken answers InvalidOperation in the same situation.
    return mSource != nullptr ? mSource->DisconnectInputFromData(input) : DataError::NoError;
}

DataError::Enum ZDataBundleFFT::ChangeInputDataConnection(unsigned int input, const ExperimentUID& setID)
{
    return mSource != nullptr ? mSource->ChangeInputDataConnection(input, setID) : DataError::NoError;
}

DataError::Enum ZDataBundleFFT::ChangeInputMeasurementConnection(unsigned int input,
                                                                 const ExperimentUID& sourceID)
{
    return mSource != nullptr ? mSource->ChangeInputMeasurementConnection(input, sourceID)
                              : DataError::NoError;
}

DataError::Enum ZDataBundleFFT::ProcessAdapterToken(unsigned int input, const ZAdapterToken& token)
{
    return mSource != nullptr ? mSource->ProcessAdapterToken(input, token) : DataError::InvalidOperation;
}

void ZDataBundleFFT::LockInputDataSetTracking(unsigned int input)
{
    if (mSource != nullptr)
        mSource->LockInputDataSetTracking(input);
}

void ZDataBundleFFT::UnlockInputDataSetTracking(unsigned int input)
{
    if (mSource != nullptr)
        mSource->UnlockInputDataSetTracking(input);
}

bool ZDataBundleFFT::IsInputTrackingDataSets(unsigned int input) const
{
    return mSource != nullptr && mSource->IsInputTrackingDataSets(input);
}

void ZDataBundleFFT::SetLatestDataSetTrackingModeForInput(unsigned int input,
                                                          InputLatestDataSetTrackingMode::Enum mode)
{
    if (mSource != nullptr)
        mSource->SetLatestDataSetTrackingModeForInput(input, mode);
}

InputLatestDataSetTrackingMode::Enum
ZDataBundleFFT::GetLatestDataSetTrackingModeForInput(unsigned int input) const
{
    return mSource != nullptr ? mSource->GetLatestDataSetTrackingModeForInput(input)
                              : InputLatestDataSetTrackingMode::Enum(0);
}

void ZDataBundleFFT::SetAllInputsTrackingModeForLatestDataSet(InputLatestDataSetTrackingMode::Enum mode)
{
    if (mSource != nullptr)
        mSource->SetAllInputsTrackingModeForLatestDataSet(mode);
}

InputLatestDataSetTrackingMode::Enum ZDataBundleFFT::GetAllInputsTrackingMode() const
{
    return mSource != nullptr ? mSource->GetAllInputsTrackingMode() : InputLatestDataSetTrackingMode::Enum(0);
}

bool ZDataBundleFFT::IsInputConnectedToDataSource(unsigned int input) const
{
    return mSource != nullptr && mSource->IsInputConnectedToDataSource(input);
}

bool ZDataBundleFFT::IsInputConnectedToData(unsigned int input) const
{
    return mSource != nullptr && mSource->IsInputConnectedToData(input);
}

ZDataToken ZDataBundleFFT::GetDataTokenForInput(unsigned int input) const
{
    // The token describes the measured column in the source, so for input 0 it belongs to time and
    // not to the computed frequency.
    return mSource != nullptr ? mSource->GetDataTokenForInput(input) : ZDataToken::EMPTY_TOKEN;
}

ZDataToken ZDataBundleFFT::GetDataTokenForInput(unsigned int input, bool withDataSet) const
{
    return mSource != nullptr ? mSource->GetDataTokenForInput(input, withDataSet) : ZDataToken::EMPTY_TOKEN;
}

void ZDataBundleFFT::SetNumberFormatterForInput(unsigned int input, const ZNumberFormatter& formatter)
{
    if (mSource != nullptr)
        mSource->SetNumberFormatterForInput(input, formatter);
    else
        ZDataBundle::SetNumberFormatterForInput(input, formatter);
}

ZNumberFormatter ZDataBundleFFT::GetCurrentNumberFormatterForInput(unsigned int input) const
{
    return mSource != nullptr ? mSource->GetCurrentNumberFormatterForInput(input)
                              : ZDataBundle::GetCurrentNumberFormatterForInput(input);
}

ZNumberFormatter ZDataBundleFFT::GetDefaultNumberFormatterForInput(unsigned int input) const
{
    return mSource != nullptr ? mSource->GetDefaultNumberFormatterForInput(input)
                              : ZDataBundle::GetDefaultNumberFormatterForInput(input);
}

void ZDataBundleFFT::SetDefaultNumberFormatterForInput(unsigned int input)
{
    if (mSource != nullptr)
        mSource->SetDefaultNumberFormatterForInput(input);
    else
        ZDataBundle::SetDefaultNumberFormatterForInput(input);
}

bool ZDataBundleFFT::IsInputUsingDefaultFormatter(unsigned int input) const
{
    return mSource != nullptr ? mSource->IsInputUsingDefaultFormatter(input)
                              : ZDataBundle::IsInputUsingDefaultFormatter(input);
}

ISensorMeasurement* ZDataBundleFFT::GetSensorMeasurementAccess(unsigned int input) const
{
    // This and the next three accessors may return null, and SnapshotData and its helper test for
    // that before use.
    return mSource != nullptr ? mSource->GetSensorMeasurementAccess(input) : nullptr;
}

IDataMeasurement* ZDataBundleFFT::GetDataMeasurementAccess(unsigned int input) const
{
    return mSource != nullptr ? mSource->GetDataMeasurementAccess(input) : nullptr;
}

IDataSource* ZDataBundleFFT::GetDataSourceAccess(unsigned int input) const
{
    return mSource != nullptr ? mSource->GetDataSourceAccess(input) : nullptr;
}

IDataInfo* ZDataBundleFFT::GetInputDataInfo(unsigned int input) const
{
    return mSource != nullptr ? mSource->GetInputDataInfo(input) : nullptr;
}

void ZDataBundleFFT::SetSelectionScope(const ExperimentUID& scope)
{
    if (mSource != nullptr)
        mSource->SetSelectionScope(scope);
}

ZSelection ZDataBundleFFT::AddSelection(unsigned int input, unsigned int first, unsigned int last)
{
    // Rows and values refer to the source's measured data, not to rows of the spectrum. The
    // spectrum follows through the source's selection events, which are received after
    // ConnectInputToData.
    return mSource != nullptr ? mSource->AddSelection(input, first, last) : ZSelection::EMPTY_SELECTION;
}

ZSelection ZDataBundleFFT::AddSelection(unsigned int input, ZDataValue& first, ZDataValue& last)
{
    return mSource != nullptr ? mSource->AddSelection(input, first, last) : ZSelection::EMPTY_SELECTION;
}

ZSelection ZDataBundleFFT::AddSelection(unsigned int input)
{
    return mSource != nullptr ? mSource->AddSelection(input) : ZSelection::EMPTY_SELECTION;
}

void ZDataBundleFFT::UpdateSelection(unsigned int input, ZSelection& selection, bool activate)
{
    if (mSource != nullptr)
        mSource->UpdateSelection(input, selection, activate);
}

void ZDataBundleFFT::DeleteSelection(unsigned int input, const ExperimentUID& selectionID)
{
    if (mSource != nullptr)
        mSource->DeleteSelection(input, selectionID);
}

bool ZDataBundleFFT::AnyInputHasSelections() const
{
    return mSource != nullptr && mSource->AnyInputHasSelections();
}

unsigned int ZDataBundleFFT::GetNumberOfSelections(unsigned int input) const
{
    return mSource != nullptr ? mSource->GetNumberOfSelections(input) : 0;
}

QList<ZSelection> ZDataBundleFFT::GetSelectionList(unsigned int input) const
{
    return mSource != nullptr ? mSource->GetSelectionList(input) : QList<ZSelection>();
}

bool ZDataBundleFFT::IsDataManuallySelected(unsigned int input, unsigned int row) const
{
    return mSource != nullptr && mSource->IsDataManuallySelected(input, row);
}

ExperimentUID ZDataBundleFFT::GetSelectionScope() const
{
    return mSource != nullptr ? mSource->GetSelectionScope() : ZData::NullSelectionID;
}

void ZDataBundleFFT::SetFrameMode(FrameMode::Enum mode)
{
    if (mSource != nullptr)
        mSource->SetFrameMode(mode);
}

FrameMode::Enum ZDataBundleFFT::GetFrameMode() const
{
    return mSource != nullptr ? mSource->GetFrameMode() : FrameMode::Enum(0);
}

void ZDataBundleFFT::AddSelections(unsigned int firstInput, ZDataValue& firstBegin, ZDataValue& firstEnd,
                                   ZSelection& first, unsigned int secondInput, ZDataValue& secondBegin,
                                   ZDataValue& secondEnd, ZSelection& second)
{
    // The paired calls exist only on the 2D interface, hence the test of mSource2D. Without it,
    // the selections passed in by the caller are left as they were.
    if (mSource2D != nullptr)
        mSource2D->AddSelections(firstInput, firstBegin, firstEnd, first, secondInput, secondBegin, secondEnd,
                                 second);
}

void ZDataBundleFFT::AddSelections(ZSelection& first, ZSelection& second)
{
    if (mSource2D != nullptr)
        mSource2D->AddSelections(first, second);
}

void ZDataBundleFFT::UpdateSelections(unsigned int firstInput, ZSelection& first, unsigned int secondInput,
                                      ZSelection& second, bool)
{
    // The caller's last argument is not used; the source is given false in every case.
    if (mSource2D != nullptr)
        mSource2D->UpdateSelections(firstInput, first, secondInput, second, false);
}

void ZDataBundleFFT::DeleteSelections(const ExperimentUID& first, const ExperimentUID& second)
{
    if (mSource2D != nullptr)
        mSource2D->DeleteSelections(first, second);
}
