/*
 * Implements a bundle built around one data input. The constructor creates that input and caches
 * it in mSingleInput, which the size and current-value reads use directly, while the reads and
 * queries that take an input number are passed on to ZDataBundle. Connecting a source can change
 * the inputs, so the cached pointer is refreshed afterwards and a time measurement that has been
 * replaced is released. Completing the alignment first queues the rows not yet handled and then
 * lets the base class finish.
 */
#include "ZDataBundle1D.h"
#include "IDataSource.h"
#include "IDataStore.h"
#include "IIndependentMeasurement.h"
#include "ZAdapterOffset.h"
#include "ZDataInput.h"
#include "ZDataToken.h"
#include "ZTimeMeasurement.h"
#include <algorithm>

using namespace ZData;

ZDataBundle1D::ZDataBundle1D(IDataStore* store, IDataBundleOwner* owner)
    : ZDataBundleSeam(store, owner, BundleType::OneD)
{
    // The input has to be added before GetInput(0) can find it; the default token means no
    // particular data is named yet.
    ZDataBundle::AddDataInput(ZDataToken());
    mSingleInput = GetInput(0);
    if (mSingleInput != nullptr)
    {
        mSingleInput->SetInputForStats(nullptr);
        mSingleInput->SetBundleForStats(this);
    }
}

// The seam's destructor cleans up, announces the deletion and removes the input.
ZDataBundle1D::~ZDataBundle1D() = default;

// Without an input the size is 0, which makes GetDataPointRangeAtIndex reject every index.
unsigned int ZDataBundle1D::GetDataSize() const
{
    return mSingleInput != nullptr ? mSingleInput->GetDataSize() : 0;
}

// Treats count as both request and result: it goes in as the number of rows wanted and comes back
// limited to the rows that exist. An invalid index leaves count and values untouched.
DataError::Enum ZDataBundle1D::GetDataPointRangeAtIndex(unsigned int index, unsigned int& count,
                                                        QVector<ZDataValue>& values) const
{
    const unsigned int size = GetDataSize();
    if (index >= size)
        return DataError::InvalidIndex;
    // The index check above keeps this unsigned subtraction from wrapping. With 10 rows, index 8
    // and count 5, count becomes min(5, 2) = 2.
    count = std::min(count, size - index);
    return ZDataBundle::GetDataRangeAtIndexFromInput(0, index, count, values);
}

DataError::Enum ZDataBundle1D::GetCurrentDataValue(ZDataValue& value) const
{
    return mSingleInput != nullptr ? GetCurrentDataFromInput(0, value) : DataError::NoDataConnection;
}

DataError::Enum ZDataBundle1D::GetCurrentDataValue(ZStringValue& value) const
{
    return mSingleInput != nullptr ? GetCurrentDataFromInput(0, value) : DataError::NoDataConnection;
}

// Changes the offset in place when the input already has an offset adapter, so repeated calls
// don't stack several offsets. An input without a source is skipped and the offset is not
// remembered for a later connection.
void ZDataBundle1D::ConfigureAdapterOffset(unsigned int input, double offset)
{
    ZDataInput* in = GetInput(input);
    if (in == nullptr || in->GetDataSource() == nullptr)
        return;
    auto* existing = dynamic_cast<ZAdapterOffset*>(in->FindDataAdapter(DataAdapterType::Offset, true));
    if (existing != nullptr)
        existing->SetOffset(offset);
    else
        in->AddUpstreamAdapter(new ZAdapterOffset(DataAdapterType::Offset, offset));
}

DataError::Enum ZDataBundle1D::GetDataFromInput(unsigned int input, unsigned int row, ZDataValue& value) const
{
    return ZDataBundle::GetDataFromInput(input, row, value);
}

DataError::Enum ZDataBundle1D::GetDataFromInput(unsigned int input, unsigned int row,
                                                ZStringValue& value) const
{
    return ZDataBundle::GetDataFromInput(input, row, value);
}

// Takes count by value and passes it on unclamped, unlike GetDataPointRangeAtIndex, so the caller
// isn't told of a shorter range through it.
DataError::Enum ZDataBundle1D::GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                            unsigned int count,
                                                            QVector<ZDataValue>& values) const
{
    return ZDataBundle::GetDataRangeAtIndexFromInput(input, index, count, values);
}

DataError::Enum ZDataBundle1D::GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                            unsigned int count,
                                                            QVector<ZStringValue>& values) const
{
    return ZDataBundle::GetDataRangeAtIndexFromInput(input, index, count, values);
}

unsigned int ZDataBundle1D::GetDataSizeForInput(unsigned int input) const
{
    return ZDataBundle::GetDataSizeForInput(input);
}

bool ZDataBundle1D::IsDiscreteData() const
{
    return ZDataBundle::IsDiscreteData();
}

bool ZDataBundle1D::IsInputEmpty(unsigned int input) const
{
    return ZDataBundle::IsInputEmpty(input);
}

bool ZDataBundle1D::IsInputDiscreteData(unsigned int input) const
{
    return ZDataBundle::IsInputDiscreteData(input);
}

bool ZDataBundle1D::IsInputConnectedToDataSource(unsigned int input) const
{
    return ZDataBundle::IsInputConnectedToDataSource(input);
}

bool ZDataBundle1D::IsInputConnectedToData(unsigned int input) const
{
    return ZDataBundle::IsInputConnectedToData(input);
}

bool ZDataBundle1D::IsInputDataSortedAsceding(unsigned int input) const
{
    return ZDataBundle::IsInputDataSortedAsceding(input);
}

ZDataToken ZDataBundle1D::GetDataTokenForInput(unsigned int input, bool withDeleted) const
{
    return ZDataBundle::GetDataTokenForInput(input, withDeleted);
}

DataSourceType::Enum ZDataBundle1D::GetSourceTypeOfInput(unsigned int input) const
{
    return ZDataBundle::GetSourceTypeOfInput(input);
}

void ZDataBundle1D::RequestStatisticsEvent(unsigned int input)
{
    ZDataBundle::RequestStatisticsEvent(input);
}

void ZDataBundle1D::CompleteAlignment()
{
    ZBundleAligner& aligner = GetAligner();
    const unsigned int size = aligner.GetMaxDataSizeOfAllInputs(false);
    // With no rows, size - 1 would wrap to the largest unsigned value. This return also skips the
    // base class step.
    if (size == 0)
        return;
    // Calculation bundles continue from the last aligned row, others from the last reported one.
    // With 10 rows and a last index of 6, the task covers rows 7 to 9.
    const unsigned int last = GetBundleUsage() == kUsageCalculation ? aligner.GetLastAlignedIndex()
                                                                    : aligner.GetLastReportedIndex();
    // The row after none is row 0.
    aligner.AddAligningTask(last + 1, size - 1, BundleDataChangeAction::UserRequested,
                            DataValueChangeAction::Undefined);
    ZDataBundle::CompleteAlignment();
}

// Accepts only the cached input; a call for another one, or for null, changes nothing.
void ZDataBundle1D::ConnectInputToData(ZDataInput* input, IDataSource* source, const ExperimentUID& setID,
                                       bool setIDAsGiven, bool raiseEvents, bool replacing, bool replaceFlag)
{
    if (input == nullptr || input != mSingleInput)
        return;
    // The old source must be read before the base call, which may replace it.
    IDataSource* previous = input->GetDataSource();
    IIndependentMeasurement* timeProxy =
        previous != nullptr && previous->GetDataSourceType() == DataSourceType::TimeMeasurement
            ? dynamic_cast<IIndependentMeasurement*>(dynamic_cast<ZTimeMeasurement*>(previous))
            : nullptr;
    ZDataBundle::ConnectInputToData(input, source, setID, setIDAsGiven, raiseEvents, replacing, replaceFlag);
    // The base call can alter the set of inputs, so the pointer is fetched again and stays null
    // unless exactly one input remains.
    mSingleInput = GetNumberOfInputs() == 1 ? GetInput(0) : nullptr;
    // Reconnecting to the same time measurement keeps it; it is released only once the input no
    // longer uses it.
    if (timeProxy != nullptr && (mSingleInput == nullptr || mSingleInput->GetDataSource() != previous))
        ReleaseProxy(timeProxy);
}

IIndependentMeasurement* ZDataBundle1D::CreateIndependentMeasurement(IndependentMeasurementType::Enum kind)
{
    IIndependentMeasurement* proxy = ZDataBundle::CreateIndependentMeasurement(kind);
    // Only time measurements get the master time association. A null proxy fails the cast and is
    // returned as it is.
    if (auto* time = dynamic_cast<ZTimeMeasurement*>(proxy))
        time->CheckAddMasterTimeAssociation();
    return proxy;
}

// Detaches the proxy from this bundle before handing it back to the store: first the list entry
// and delegate, then the alignment input. A proxy missing from the list still goes through the
// later steps.
void ZDataBundle1D::ReleaseProxy(IIndependentMeasurement* proxy)
{
    const int at = mIndependentMeasurements.indexOf(proxy);
    if (at >= 0)
    {
        mIndependentMeasurements.removeAt(at);
        // Once unsubscribed, this bundle's handler no longer runs if the proxy announces its
        // deletion during the release below.
        proxy->SourceDeleted.RemoveDelegate(
            MakeDelegate(static_cast<ZDataBundle*>(this), &ZDataBundle1D::OnIndependentMeasurementDeleted));
    }
    if (mTimeAlignmentInput != nullptr && mTimeAlignmentInput->GetDataSource() == proxy)
    {
        // The aligner must drop its reference while the input still exists, since the input is
        // deleted just below.
        GetAligner().ForgetInput(mTimeAlignmentInput);
        mTimeAlignmentInput->ConnectToData(nullptr, NullSetID, false);
        delete mTimeAlignmentInput;
        mTimeAlignmentInput = nullptr;
    }
    if (ZData::IDataStore* store = mStore)
        store->ReleaseIndependentMeasurementType(proxy);
}
