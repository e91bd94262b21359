/*
 * Pairs two inputs as x and y and answers for them as points: a read goes to input 0, then to
 * input 1, and the two codes become one. Connecting by token or changing the frame mode ends with
 * a check whether x needs an offset adapter, which depends on what both inputs are attached to. An
 * offset asked of a time input moves the independent values of the other input's data set.
 * Snapshots copy rows out of a measurement's data set into a new one. The input pointers stay null
 * if the constructor did not get both inputs, hence the null tests.
 */
#include "ZDataBundle2D.h"
#include "IDataBundleOwner.h"
#include "IDataInfo.h"
#include "IDataSource.h"
#include "IDataStore.h"
#include "ZAdapterOffset.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataMeasurement.h"
#include "ZDataSet.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZFindNearestPointEventArgs.h"
#include "ZNearestDataPoint.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionUpdatedEventArgs.h"

using namespace ZData;

namespace
{
// Both reads are made; the x read's failure wins over the y read's.
DataError::Enum Combined(DataError::Enum xCode, DataError::Enum yCode)
{
    // With x at NoError the y code is the answer, so NoError comes back only when both reads
    // succeeded.
    return xCode != DataError::NoError ? xCode : yCode;
}

// The inputs and data sets report plain unsigned codes; the cast takes the number over unchanged
// and does not check its range.
DataError::Enum Code2D(unsigned int code)
{
    return DataError::Enum(code);
}

double RealOrNaN(const ZDataValue& value)
{
    return value.GetRealOrNaN();
}

// Tolerates a null input and an input without a data set; both give NullSetID, so callers need no
// test of their own before using the result.
ExperimentUID SetIDOfInput(ZDataInput* input)
{
    IDataInfo* set = input != nullptr ? input->GetDataInfo() : nullptr;
    return set != nullptr ? set->GetDataSetID() : ZData::NullSetID;
}

// A missing input or source gives Undefined, which differs from each concrete type. A test for
// time therefore simply fails on an unconnected input.
DataSourceType::Enum SourceTypeOf(const ZDataInput* input)
{
    IDataSource* source = input != nullptr ? input->GetDataSource() : nullptr;
    return source != nullptr ? source->GetDataSourceType() : DataSourceType::Undefined;
}
} // namespace

ZDataBundle2D::ZDataBundle2D(IDataStore* store, IDataBundleOwner* owner)
    : ZDataBundleSeam(store, owner, BundleType::TwoD)
{
    // The calls name the base class because this class's own AddDataInput refuses new inputs and
    // returns kNoIndex. An unqualified call would pick that override, even inside the constructor.
    ZDataBundle::AddDataInput(ZDataToken());
    ZDataBundle::AddDataInput(ZDataToken());
    if (mInputs.size() == 2)
    {
        // Creation order fixes the roles for the bundle's life: the first input is x at index 0,
        // the second is y at index 1. The methods below rely on these numbers.
        mXInput = mInputs.at(0);
        mYInput = mInputs.at(1);
        // Each input is told its partner, in both directions, so statistics on either one can find
        // the other column.
        mXInput->SetInputForStats(mYInput);
        mYInput->SetInputForStats(mXInput);
        for (ZDataInput* input : {mXInput, mYInput})
        {
            input->SetBundleForStats(static_cast<IDataBundle*>(this));
            input->SetUsePreviewDataForStats(true);
        }
    }
    else
    {
        // The bundle is either complete or empty. A lone input is removed again, and mXInput and
        // mYInput stay null, which the other methods take as no connection.
        _RemoveAllDataInputs();
    }
    SetGenericTokenMode(kDefaultTokenMode);
    ZDataBundle::SetUsePreviewData(true);
    ZDataBundle::SetPreviewWindowSize(kDefaultPreviewWindowSize);
    ZDataBundle::SetAlignmentMode(ZAlignmentMode::Time_Interpolated);
}

ZDataBundle2D::~ZDataBundle2D()
{
    mDeletedPredictionSets.clear();
    mPredictionAppends.clear();
    if (mNearest != nullptr)
    {
        // The delegate points at this bundle, so it is taken off before the finder is released. A
        // finder that was never asked for does not exist, and then there is nothing to detach.
        mNearest->NearestPointFound.RemoveDelegate(MakeDelegate(this, &ZDataBundle2D::OnNearestPointFound));
        mNearest.reset();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Points

unsigned int ZDataBundle2D::GetAlignedNonPreviewDataSize() const
{
    if (mXInput == nullptr || mYInput == nullptr)
        return 0;
    // A point needs both values, so the shorter input sets the size: 12 rows in x and 9 in y give
    // 9.
    return std::min(mYInput->GetNonPreviewDataSize(), mXInput->GetNonPreviewDataSize());
}

DataError::Enum ZDataBundle2D::GetDataPoint(unsigned int row, ZDataValue& x, ZDataValue& y) const
{
    // The x read is finished and stored before the y read starts. When x fails, y is still read
    // and may hold a usable value although the call returns an error.
    const DataError::Enum xCode = ZDataBundle::GetDataFromInput(0, row, x);
    return Combined(xCode, ZDataBundle::GetDataFromInput(1, row, y));
}

DataError::Enum ZDataBundle2D::GetDataPoint(unsigned int row, ZStringValue& x, ZStringValue& y) const
{
    const DataError::Enum xCode = ZDataBundle::GetDataFromInput(0, row, x);
    return Combined(xCode, ZDataBundle::GetDataFromInput(1, row, y));
}

DataError::Enum ZDataBundle2D::GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                        QVector<ZDataValue>& xs,
                                                        QVector<ZDataValue>& ys) const
{
    // Only rows that both inputs have can be returned as points. An empty input makes n zero, and
    // then any row is rejected below with count and both vectors left as they were.
    const unsigned int n = std::min(ZDataBundle::GetDataSizeForInput(0), ZDataBundle::GetDataSizeForInput(1));
    if (row >= n)
        return DataError::InvalidIndex;
    // Comparing with n - row avoids the overflow that row + count could have, and row < n is
    // already known here. With n = 10, row = 7 and count = 5, count becomes 3.
    if (count > n - row)
        count = n - row;
    unsigned int xCount = count;
    unsigned int yCount = count;
    const DataError::Enum xCode = ZDataBundle::GetDataRangeAtIndexFromInput(0, row, xCount, xs);
    const DataError::Enum yCode = ZDataBundle::GetDataRangeAtIndexFromInput(1, row, yCount, ys);
    // Neither vector may run past the count reported to the caller, so a longer one is cut. A
    // vector can still be shorter after a failed read, so check the code as well.
    count = std::min(xCount, yCount);
    if (unsigned(xs.size()) > count)
        xs.resize(int(count));
    if (unsigned(ys.size()) > count)
        ys.resize(int(count));
    return Combined(xCode, yCode);
}

bool ZDataBundle2D::LendPointRangeOfInput(unsigned int input, unsigned int row, unsigned int count,
                                          const ZDataValueRunVisitor& visit) const
{
    // An index of 2 or more never reaches GetInput. A wrong index, a missing input or a zero count
    // gives false without calling the visitor.
    const ZDataInput* in = input < 2 ? GetInput(input) : nullptr;
    return in != nullptr && count > 0 && in->LendDataRange(row, count, visit);
}

DataError::Enum ZDataBundle2D::EvaluateAt(const ZDataValue& x, ZDataValue& y) const
{
    // Only y is asked, since it is y's data that gives a value at x; the x input plays no part.
    return mYInput != nullptr ? Code2D(mYInput->EvaluateAt(x, y)) : DataError::NoDataConnection;
}

DataError::Enum ZDataBundle2D::GetCurrentDataPoint(ZDataValue& x, ZDataValue& y) const
{
    // The current point is the last aligned row: with 40 aligned rows it is row 39. Rows not yet
    // aligned are not seen here.
    return GetDataPoint(ZDataBundleSeam::GetAlignedDataSize() - 1, x, y);
}

DataError::Enum ZDataBundle2D::GetCurrentPreviewPoint(ZDataValue& x, ZDataValue& y) const
{
    // Both outputs are cleared first, so an early return never leaves the caller with values of an
    // earlier call.
    x = ZDataValue();
    y = ZDataValue();
    const RecordingMode::Enum mode = GetRecordingState().mode;
    // Preview values are given out only in the Manual and PreStart modes; in other modes the
    // answer is ValueNotFound, even if the inputs are connected.
    if (mode != RecordingMode::Manual && mode != RecordingMode::PreStart)
        return DataError::ValueNotFound;
    if (mXInput == nullptr || mYInput == nullptr)
        return DataError::NoDataConnection;
    const DataError::Enum xCode = Code2D(mXInput->GetCurrentPreviewDataValue(x));
    return Combined(xCode, Code2D(mYInput->GetCurrentPreviewDataValue(y)));
}

void ZDataBundle2D::RequestInterpolatedValuesForInputAt(InterpolationMethod::Enum method,
                                                        const ZDataValue& at, unsigned int input)
{
    ZDataInput* valueInput = GetInput(input);
    if (valueInput == nullptr)
        return;
    // The input asked for supplies the values and the other one supplies the positions, so a
    // request for input 1 looks up y at a place along x. An unknown input makes no request.
    ZDataBundle::RequestInterpolatedValuesForInputAt(method, valueInput, OtherInput(input), at);
}

void ZDataBundle2D::CancelInterpolatedValuesRequest()
{
    ZDataBundle::CancelInterpolatedValuesRequest();
}

DataError::Enum ZDataBundle2D::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                      const ZDataValue& independent, const ZDataValue& value)
{
    return ZDataBundle::SetDataAtIndexForInput(input, row, independent, value);
}

DataError::Enum ZDataBundle2D::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                      const ZDataValue& independent,
                                                      const ZStringValue& value)
{
    return ZDataBundle::SetDataAtIndexForInput(input, row, independent, value);
}

bool ZDataBundle2D::BundleHasRegularInterval() const
{
    // The interval of a bundle is the spacing of the x input's own values, which are the dependent
    // values of its column. The y input is not consulted.
    return mXInput != nullptr && mXInput->DependentDataHasRegularInterval();
}

double ZDataBundle2D::GetBundleRegularInterval() const
{
    return mXInput != nullptr ? mXInput->GetDependentDataInterval() : 0.0;
}

// ---------------------------------------------------------------------------------------------------------
// Connections

DataError::Enum ZDataBundle2D::ConnectInputToData(unsigned int input, const ZDataToken& token)
{
    const DataError::Enum code = ZDataBundle::ConnectInputToData(input, token);
    // The check runs after the connection because it looks at the sources of both inputs, and
    // either one may be connected last. It runs whatever the code was, and leaves the bundle alone
    // if its conditions are not met.
    AddOffsetAdapterIfAppropriate();
    return code;
}

void ZDataBundle2D::SetFrameMode(FrameMode::Enum mode)
{
    ZDataBundleSeam::SetFrameMode(mode);
    AddOffsetAdapterIfAppropriate();
}

unsigned int ZDataBundle2D::ConnectToNaturalIndependent()
{
    if (mXInput == nullptr || mYInput == nullptr)
        return kNoIndex;
    const bool xConnected = mXInput->GetDataSource() != nullptr;
    const bool yConnected = mYInput->GetDataSource() != nullptr;
    // Exactly one side must be connected. With both connected there is nothing to fill, and with
    // neither there is no column whose natural independent could be looked up.
    if (xConnected == yConnected)
        return kNoIndex;
    ZDataInput* sourceSide = xConnected ? mXInput : mYInput;
    ZDataInput* target = xConnected ? mYInput : mXInput;
    ZData::IDataStore* store = mStore;
    if (store == nullptr)
        return kNoIndex;

    ExperimentUID id;
    const ExperimentUID sourceSet = SetIDOfInput(sourceSide);
    // This goes straight to the base overload for input objects, with setIDAsGiven true and
    // raiseEvents false. It bypasses the token overload of this class, so the cases that may need
    // the offset adapter call that check themselves.
    auto connect = [this, target](IDataSource* source, const ExperimentUID& setID)
    { ZDataBundle::ConnectInputToData(target, source, setID, true, false, false, false); };
    // The lookup is given id, which the cases for a measurement or another data source then use to
    // find the column. The value is switched on as an int because one label is a plain number.
    switch (int(sourceSide->GetNaturalIndependentVariableType(id)))
    {
    case IndependentVariableType::Time:
        // Time is joined under the data set ID of the connected side, so both inputs refer to the
        // same set.
        connect(store->GetDataSource(store->GetTimeDataToken().GetDataSourceID()), sourceSet);
        AddOffsetAdapterIfAppropriate();
        break;
    case IndependentVariableType::RowIndex:
        // Row indexes belong to no measured set, so the fixed IndexSetID is used in place of the
        // connected side's ID.
        connect(store->GetDataSource(store->GetIndexDataToken().GetDataSourceID()), ZData::IndexSetID);
        break;
    case 4:
    {
        IDataMeasurement* measurement = store->GetDataMeasurement(id);
        if (measurement == nullptr)
            return kNoIndex;
        QList<IDataInfo*> sets;
        measurement->GetDataSetList(sets, DataSetFilter::Enum(0));
        // The other measurement has data sets of its own, so the ID of its first one is used and
        // not the connected side's.
        if (!sets.isEmpty())
            connect(store->GetDataSource(id), sets.first()->GetDataSetID());
        break;
    }
    case IndependentVariableType::OtherDataSource:
        connect(store->GetDataSource(id), sourceSet);
        break;
    case IndependentVariableType::Wavelength:
        connect(store->GetDataSource(store->GetWavelengthDataToken().GetDataSourceID()), sourceSet);
        AddOffsetAdapterIfAppropriate();
        break;
    default:
        return kNoIndex;
    }
    // The caller learns which input was filled: 0 when y was connected beforehand, 1 when x was.
    return target->GetInputIndex();
}

void ZDataBundle2D::AddOffsetAdapterIfAppropriate()
{
    IDataBundleOwner* owner = GetOwner();
    if (owner == nullptr || !owner->AllowsOffsetAdapter() || mXInput == nullptr || mYInput == nullptr)
        return;
    // The shift only makes sense for a time column in x against snapshot data in y. Anything else
    // leaves x unshifted.
    if (SourceTypeOf(mXInput) != DataSourceType::TimeMeasurement)
        return;
    IDataInfo* ySet = mYInput->GetDataInfo();
    if (ySet == nullptr || !DataParameter::DataGroup::IsSnapshotData(ySet->GetDataGroup()))
        return;
    auto* measurement = dynamic_cast<ZDataMeasurement*>(mYInput->GetDataSource());
    ZDataSet* set = measurement != nullptr ? measurement->GetDataSet(ySet->GetDataSetID()) : nullptr;
    // A zero offset needs no adapter. The search for an existing BundleOffset adapter makes
    // repeated calls harmless, which matters because each connect and frame mode change comes
    // through here; without it the shifts would add up.
    if (set == nullptr || set->GetZeroOffsetValue() == 0.0 ||
        mXInput->FindDataAdapter(DataAdapterType::BundleOffset, true) != nullptr)
        return;
    // The sign is reversed to cancel the shift: a set with a zero offset of 1.5 gets an adapter of
    // -1.5 on input 0.
    ZDataBundle::AddAdapter(0, new ZAdapterOffset(DataAdapterType::BundleOffset, -set->GetZeroOffsetValue()));
}

// ---------------------------------------------------------------------------------------------------------
// Offsets of a time x input: the other input's independent values move

ZDataInput* ZDataBundle2D::OtherInput(unsigned int input) const
{
    // Any index other than 0 gives x, so an index must be checked with GetInput before the result
    // is used.
    return input == 0 ? mYInput : mXInput;
}

bool ZDataBundle2D::IsTimeInput(unsigned int input) const
{
    return SourceTypeOf(GetInput(input)) == DataSourceType::TimeMeasurement;
}

// Time values are the independent values of the data on the other input, so moving time means
// asking the store to shift that data set. The callers have already made sure that the time input
// exists.
DataError::Enum ZDataBundle2D::OffsetTimeInput(unsigned int input, double value, bool byDelta)
{
    ZDataInput* timeInput = GetInput(input);
    ZDataInput* other = OtherInput(input);
    if (other == nullptr || !other->IsConnectedToData() || other->GetDataInfo() == nullptr ||
        other->GetDataSource() == nullptr)
        return DataError::NoDataConnection;
    ZDataValue display(value);
    // The value arrives in the units shown to the user and is converted by the time input before
    // it meets the stored offset.
    double offset = RealOrNaN(timeInput->UnitConvertDataIn(display));
    // The store is given the total offset, so a delta is added to the current one. If the set
    // stands at 2.0, a delta of 0.5 sends 2.5, while an absolute 0.5 sends 0.5.
    if (byDelta)
        offset += other->GetDataInfo()->GetCurrentIndependentValueOffset();
    ZData::IDataStore* store = mStore;
    if (store == nullptr)
        return DataError::NoDataConnection;
    return store->OffsetIndependentData(other->GetDataSource()->GetDataSourceID(),
                                        other->GetDataInfo()->GetDataSetID(), offset);
}

DataError::Enum ZDataBundle2D::OffsetInputData(unsigned int input, double offset)
{
    if (GetInput(input) == nullptr)
        return DataError::InputIndexInvalid;
    // For an input that is not time the base class does the work on that input itself; only time
    // is redirected to the other one.
    if (!IsTimeInput(input))
        return ZDataBundle::OffsetInputData(input, offset);
    return OffsetTimeInput(input, offset, false);
}

DataError::Enum ZDataBundle2D::OffsetInputDataByDelta(unsigned int input, double delta)
{
    if (GetInput(input) == nullptr)
        return DataError::InputIndexInvalid;
    if (!IsTimeInput(input))
        return ZDataBundle::OffsetInputDataByDelta(input, delta);
    return OffsetTimeInput(input, delta, true);
}

bool ZDataBundle2D::CanOffsetInputData(unsigned int input) const
{
    // Only an existing time input can answer true here.
    if (GetInput(input) == nullptr || !IsTimeInput(input))
        return false;
    ZDataInput* other = OtherInput(input);
    if (other == nullptr || other->GetDataInfo() == nullptr)
        return false;
    // Any of these adapters on the other input rules the offset out. After that, the data set
    // itself has the last word.
    for (DataAdapterType::Enum type :
         {DataAdapterType::QuickCalculation, DataAdapterType::Smoothing, DataAdapterType::Offset})
    {
        if (other->FindDataAdapter(type, true) != nullptr)
            return false;
    }
    return other->GetDataInfo()->CanOffsetIndependentValues();
}

double ZDataBundle2D::GetCurrentOffsetValueForInput(unsigned int input) const
{
    ZDataInput* in = GetInput(input);
    if (in == nullptr)
        return 0.0;
    if (!IsTimeInput(input))
        return ZDataBundle::GetCurrentOffsetValueForInput(input);
    ZDataInput* other = OtherInput(input);
    IDataInfo* set = other != nullptr ? other->GetDataInfo() : nullptr;
    // The reverse path of OffsetTimeInput: the offset is read from the other input's data set and
    // converted out to display units. Without a data set, zero is converted.
    ZDataValue offset(set != nullptr ? set->GetCurrentIndependentValueOffset() : 0.0);
    return RealOrNaN(in->UnitConvertDataOut(offset));
}

// ---------------------------------------------------------------------------------------------------------
// Alignment

void ZDataBundle2D::CompleteAlignment()
{
    unsigned int n = 0;
    for (ZDataInput* input : mInputs)
    {
        ZDataAdapter* upstream = input->GetUpstreamAdapter();
        // The longest upstream adapter sets the target, so rows that only one input has are still
        // handed to the aligner. An input without an upstream adapter counts as zero.
        n = std::max(n, upstream != nullptr ? upstream->GetDataSize() : 0u);
    }
    // With no rows, n - 1 below would wrap round to a huge index. The seam's completion is skipped
    // as well.
    if (n == 0)
        return;
    const unsigned int last = GetBundleUsage() == kUsageCalculation ? GetAligner().GetLastBundleAlignedIndex()
                                                                    : GetAligner().GetLastAlignedIndex();
    // The range is inclusive and begins after the last aligned row: with last = 99 and n = 120 it
    // covers rows 100 to 119. The task is added before the seam's completion runs, so that it is
    // there to be completed.
    GetAligner().AddAligningTask(last + 1, n - 1, BundleDataChangeAction::UserRequested,
                                 DataValueChangeAction::Undefined);
    ZDataBundleSeam::CompleteAlignment();
}

// ---------------------------------------------------------------------------------------------------------
// Snapshots

DataError::Enum ZDataBundle2D::SnapshotData(ExperimentUID& set, unsigned int number, const QString& name)
{
    set = ZData::NullSetID;
    ZDataMeasurement* measurement =
        mYInput != nullptr ? dynamic_cast<ZDataMeasurement*>(mYInput->GetDataSource()) : nullptr;
    ZDataInput* named = mYInput != nullptr ? mYInput : mXInput;
    IDataInfo* namedSet = named != nullptr ? named->GetDataInfo() : nullptr;
    QString snapshotName = name;
    if (namedSet != nullptr && measurement != nullptr)
    {
        const unsigned int next = measurement->GetNextSnapshotNumber(
            namedSet->GetDataGroup(), namedSet->GetDataGroupNumber(), kSnapshotGroup);
        // The name is a pattern with two places, both filled in a single pass, so a percent sign
        // in the data set's name is not expanded again. "%1 copy %2" with "Run" and 3 gives "Run
        // copy 3". Without a measurement on y the pattern is used as it stands.
        snapshotName = name.arg(namedSet->GetName(), QString::number(next));
    }
    // Time, index and frequency columns are not copied. An unconnected input counts as Undefined
    // and passes this test, but CreateSnapshotDataSet then answers NoDataConnection.
    auto copies = [](const ZDataInput* input)
    {
        const DataSourceType::Enum type = SourceTypeOf(input);
        return type != DataSourceType::TimeMeasurement && type != DataSourceType::Index &&
               type != DataSourceType::Frequency;
    };
    DataError::Enum result = DataError::InvalidOperation;
    if (copies(mXInput))
        result = CreateSnapshotDataSet(set, 0, snapshotName, kSnapshotGroup, number);
    // The same set variable goes through both calls, so the copy of y is made with the ID that the
    // copy of x left in it. If neither input qualifies, the result stays InvalidOperation.
    if (copies(mYInput))
        result = CreateSnapshotDataSet(set, 1, snapshotName, kSnapshotGroup, number);
    return result;
}

DataError::Enum ZDataBundle2D::CreateSnapshotDataSet(ExperimentUID& set, unsigned int input,
                                                     const QString& name,
                                                     DataParameter::DataGroup::Enum group,
                                                     unsigned int number)
{
    const unsigned int n = ZDataBundleSeam::GetAlignedDataSize();
    ZDataInput* in = input <= 1 ? GetInput(input) : nullptr;
    if (in == nullptr)
        return DataError::NoDataConnection;
    if (SourceTypeOf(in) == DataSourceType::TimeMeasurement)
        return DataError::InvalidOperation;
    ZDataMeasurement* measurement =
        in->GetDataMeasurement() != nullptr ? dynamic_cast<ZDataMeasurement*>(in->GetDataSource()) : nullptr;
    if (measurement == nullptr || n == 0)
        return DataError::NoDataConnection;
    ZDataSet* source = measurement->GetDataSet(SetIDOfInput(in));
    if (source == nullptr)
        return DataError::NoDataConnection;
    // One flag picks the completed buffer or the normal data for both the size test and the copy
    // below. The two must agree, or the test would vouch for the wrong storage.
    const bool completed = GetCurrentDataAccessMode() == ZDataSetAdapterAccessMode::CompletedBuffer;
    if ((completed ? source->GetDataSizeCompletedBuffer() : source->GetDataSize()) == 0)
        return DataError::NoDataConnection;

    // Without a soft frame all n aligned rows are copied from row 0. A soft frame replaces both
    // bounds, so first = 30 and count = 20 copies rows 30 to 49, and it also supplies the zero
    // offset stored with the snapshot.
    unsigned int first = 0;
    unsigned int count = n;
    double zeroOffset = 0.0;
    if (in->HasSoftFrameAdapter())
        in->GetSoftFrameBounds(first, count, zeroOffset);
    IDataStorage* independent = nullptr;
    IDataStorage* dependent = nullptr;
    const unsigned int code =
        source->_CopyDataStorageRangeAtIndex(first, count, &independent, &dependent, completed);
    if (code != DataError::NoError)
        return Code2D(code);
    // The two storages filled by the copy are passed on to the new data set. The ID is both given
    // and overwritten here, and it is left alone on each of the error returns above.
    set = measurement->AddSpecialDataSet(group, number, set, name, IndependentVariableType::Time, true,
                                         independent, dependent, zeroOffset);
    return DataError::NoError;
}

// ---------------------------------------------------------------------------------------------------------
// Nearest point

ZNearestDataPoint* ZDataBundle2D::GetNearestDataPointObject()
{
    if (mNearest == nullptr)
    {
        // The delegate is added only together with the object, so each result is forwarded once
        // however often the finder is fetched.
        mNearest = std::make_unique<ZNearestDataPoint>();
        mNearest->NearestPointFound.AddDelegate(MakeDelegate(this, &ZDataBundle2D::OnNearestPointFound));
    }
    return mNearest.get();
}

void ZDataBundle2D::StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight, bool flag)
{
    ZNearestDataPoint* finder = GetNearestDataPointObject();
    // The finder has to know its bundle before the search starts, so this order matters.
    finder->SetBundle(this);
    finder->StartFindNearestDataPoint(x, y, xWeight, yWeight, flag);
}

void ZDataBundle2D::StopFindNearestDataPoint()
{
    GetNearestDataPointObject()->StopFindNearestDatapoint();
}

void ZDataBundle2D::OnNearestPointFound(IDataBundle&, ZFindNearestPointEventArgs& args)
{
    // The result is raised again with this bundle as the sender, and listeners get the same
    // argument object that the finder sent.
    if (FindNearestPointComplete.HasDelegates())
        FindNearestPointComplete.Raise(*this, args);
}

// ---------------------------------------------------------------------------------------------------------
// Events

int ZDataBundle2D::SelectionEventRepeats(const ZSelection& selection) const
{
    ZData::IDataStore* store = mStore;
    if (store == nullptr)
        return 0;
    // Only source and data set are compared. If both inputs show the same column of the same set
    // the count is 2; if neither matches it is 0 and no listener is called.
    const auto criteria = MatchCriteria::Enum(MatchCriteria::MatchSource | MatchCriteria::MatchDataSet);
    int repeats = 0;
    for (ZDataInput* input : {mYInput, mXInput})
    {
        if (input != nullptr && store->CompareTokens(input->GetDataToken(), selection.dataToken, criteria))
            ++repeats;
    }
    return repeats;
}

namespace
{
template <class Args>
void RaiseRepeated(ZEvent<IDataBundle&, Args&>& event, IDataBundle& sender, Args& args, int repeats)
{
    if (!event.HasDelegates())
        return;
    // Listeners receive the same argument object on every pass, so a change made by one is visible
    // in the next.
    for (int i = 0; i < repeats; ++i)
        event.Raise(sender, args);
}
} // namespace

void ZDataBundle2D::RaiseSelectionAddedEvent(ZSelectionEventArgs& args)
{
    RaiseRepeated(SelectionAdded, *this, args, SelectionEventRepeats(args.Selection));
}

void ZDataBundle2D::RaiseSelectionUpdatedEvent(ZSelectionUpdatedEventArgs& args)
{
    RaiseRepeated(SelectionUpdated, *this, args, SelectionEventRepeats(args.Selection));
}

void ZDataBundle2D::RaiseSelectionActivatedEvent(ZSelectionEventArgs& args)
{
    RaiseRepeated(SelectionActivated, *this, args, SelectionEventRepeats(args.Selection));
}

void ZDataBundle2D::RaiseSelectionDeactivatedEvent(ZSelectionEventArgs& args)
{
    RaiseRepeated(SelectionDeactivated, *this, args, SelectionEventRepeats(args.Selection));
}

void ZDataBundle2D::RaiseSelectionDeletedEvent(ZSelectionEventArgs& args)
{
    RaiseRepeated(SelectionDeleted, *this, args, SelectionEventRepeats(args.Selection));
}

void ZDataBundle2D::NotifyRecoverableDataSetPermanentlyDeleted(ZRecoverableDataListener& listener,
                                                               ZDataSetDeletedEventArgs& args)
{
    ZDataBundle::NotifyRecoverableDataSetPermanentlyDeleted(listener, args);
    // Once the set is gone for good it cannot be brought back, so every entry with its ID leaves
    // the stack of deleted prediction sets.
    mDeletedPredictionSets.removeAll(args.GetDataSetID());
}
