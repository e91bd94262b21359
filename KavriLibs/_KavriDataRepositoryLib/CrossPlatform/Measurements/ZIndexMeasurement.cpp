/*
 * Serves row numbers as if they were a stored data set. Callers register tokens through
 * AddAssociation: measurements become owned associations, constants are kept as bare IDs. RowCount
 * turns these two lists into a length on each call, and the size, single-value and range reads
 * rely on it, so they follow the associated sets without being notified of changes. Lookups by
 * data set ID or group answer with this object itself when the key matches. Removing an
 * association, whether by token, by position or because its source was deleted, ends in the
 * position-based RemoveAssociation.
 */
#include "ZIndexMeasurement.h"
#include "ZIndexDataSetAdapter.h"
#include "IDataParameterControl.h"
#include "IDataStore.h"
#include "ZDataAssociation.h"
#include "ZDataIdentifiers.h"
#include "ZDataSet.h"
#include "ZHWResourceInfo.h"
#include "ZDataIndex.h"
#include <QVariant>
#include <algorithm>
#include <cmath>

using ZData::NoDataIndex;

namespace
{

// Asks the global parameter control for one value of run 0. A missing control, a nonzero lookup
// result or a value that cannot become a date-time each give a ZDateTime built from a default
// QDateTime, which Qt treats as invalid; callers get no separate error code.
ZDateTime RunZeroDateTime(const ExperimentUID& parameter)
{
    ZData::IDataParameterControl* control = ZData::RunParameterControl();
    if (control == nullptr)
        return ZDateTime(QDateTime());
    QVariant value;
    if (control->GetRunParameterValue(value, 0, parameter) != 0 || !value.canConvert<QDateTime>())
        return ZDateTime(QDateTime());
    return ZDateTime(value.toDateTime());
}

// Row numbers from first + 1 on, at most count of them within rows; make turns a row number into a value.
template <class TValue, class TMake>
unsigned int FillRowNumbers(unsigned int rows, unsigned int first, unsigned int& count,
                            QVector<TValue>& values, TMake make)
{
    // Must come before the subtraction below, because rows - first would wrap to a huge unsigned
    // number if first lay past the end. An empty column also stops here, since 0 >= 0, and count
    // and values then stay as passed in.
    if (first >= rows)
        return ZData::DataError::InvalidIndex;
    // Clamped before adding so that a large count cannot wrap past the end.
    count = std::min(count, rows - first);
    // With rows 5, first 2 and count 10, count shrinks to 3 and values becomes 3, 4, 5; the caller
    // reads the shortened count back. A count of 0 succeeds and leaves values empty.
    values.resize(static_cast<int>(count));
    for (unsigned int k = 0; k < count; ++k)
        values[static_cast<int>(k)] = make(first + k + 1);
    return ZData::DataError::NoError;
}
} // namespace

// The given id names the column as a data source, while its one data set gets the fixed
// IndexSetID. Two index measurements therefore share a data set ID and differ only by source ID.
ZIndexMeasurement::ZIndexMeasurement(ZData::IDataStore* store, const ExperimentUID& id)
    : ZDataSourceFamily<ZDataSource, ZData::IIndependentMeasurement>(store), mDataSetID(ZData::IndexSetID)
{
    SetDataSourceID(id);
    // Made afresh at every start and for every bundle; a document's index column would only be ignored.
    SetToBeSaved(false);
    SetGenericMeasurementType(ZData::GenericMeasurementType::Index);
    SetBaseUnit(ZData::UnitType::None);
    AssignDefaultUnit(ZData::UnitType::None);

    const QString name =
        ZHWResourceInfo::Instance()->GetLocalizedSensorMeasurementName(QStringLiteral("Index"));
    SetMeasurementName(name);
    ZDataSource::SetLongName(name);
    ZDataSource::SetShortName(name);
    ZDataSource::SetSymbolName(name);

    // Row numbers are whole, so no decimals are wanted.
    NumberFormatter().SetFixedPrecision(0);
    mDataSetSymbol = ZDataSymbol::EmptySymbol;
}

// The order matters: associations go while this object can still act as their container, then the
// deletion event is raised, and only then are events disconnected, since handlers cut off earlier
// would not hear of the deletion.
ZIndexMeasurement::~ZIndexMeasurement()
{
    // Position 0 is valid as long as the list is not empty, and each call shortens the list by
    // one, so the loop ends.
    while (!mAssociations.empty())
        RemoveAssociation(0);
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
    DisconnectAllEvents();
}

// The association stays owned by this object, so the returned pointer dangles once that
// association is removed. Positions also shift down when an earlier one goes.
ZDataAssociation* ZIndexMeasurement::GetAssociation(int index) const
{
    if (index < 0 || index >= GetNumberOfAssociations())
        return nullptr;
    return mAssociations[static_cast<size_t>(index)].get();
}

ZData::DataParameter::DataGroup::Enum ZIndexMeasurement::GetDataGroup() const
{
    return ZData::DataParameter::DataGroup::Measurement;
}

ZDataToken ZIndexMeasurement::GetDataToken() const
{
    return ZDataSource::GetDataToken();
}

// --- ZData::IDataMeasurement ---

ZData::IDataRead* ZIndexMeasurement::GetData(const ExperimentUID& setID) const
{
    // The measurement is its own data set, so a match returns this object and not a new one. The
    // cast is needed because a const method has to hand out a non-const interface pointer.
    return setID == mDataSetID ? const_cast<ZIndexMeasurement*>(this) : nullptr;
}

ZData::IDataRead* ZIndexMeasurement::GetLatestData(ZData::DataParameter::DataGroup::Enum group) const
{
    return group == ZData::DataParameter::DataGroup::Measurement ? const_cast<ZIndexMeasurement*>(this)
                                                                 : nullptr;
}

ExperimentUID ZIndexMeasurement::GetLatestDataSetID(ZData::DataParameter::DataGroup::Enum group) const
{
    // Groups other than Measurement hold nothing here and get the null ID, in step with the null
    // pointer from GetLatestData.
    return group == ZData::DataParameter::DataGroup::Measurement ? mDataSetID : ZData::NullSetID;
}

ZData::IDataInfo* ZIndexMeasurement::GetDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                                 unsigned int number) const
{
    // Data sets are counted from 1 in this lookup, so number 0 or 2 finds nothing.
    return group == ZData::DataParameter::DataGroup::Measurement && number == 1
               ? const_cast<ZIndexMeasurement*>(this)
               : nullptr;
}

ZData::IDataInfo* ZIndexMeasurement::GetDataInfo(const ExperimentUID& setID) const
{
    return setID == mDataSetID ? const_cast<ZIndexMeasurement*>(this) : nullptr;
}

// Replaces the list's contents, so entries the caller had before are lost. The filter is ignored,
// as there is at most one set to report.
void ZIndexMeasurement::GetDataSetList(QList<ZData::IDataInfo*>& sets, ZData::DataSetFilter::Enum) const
{
    sets.clear();
    if (!mDataSetID.IsNull())
        sets.append(const_cast<ZIndexMeasurement*>(this));
}

void ZIndexMeasurement::GetDataSetIDList(QList<ExperimentUID>& ids, ZData::DataSetFilter::Enum) const
{
    ids.clear();
    if (!mDataSetID.IsNull())
        ids.append(mDataSetID);
}

unsigned int ZIndexMeasurement::GetNumberOfDataSets(ZData::DataSetFilter::Enum) const
{
    return mDataSetID.IsNull() ? 0u : 1u;
}

ZDataAdapter* ZIndexMeasurement::GetDataSetAdapter(const ExperimentUID& setID) const
{
    // Unlike the other lookups, a match creates a new object on each call. No pointer to it is
    // kept here, so the receiver has to look after it.
    return setID == mDataSetID ? new ZIndexDataSetAdapter(const_cast<ZIndexMeasurement*>(this)) : nullptr;
}

// Gives a fixed 0 to 10 whatever the current row count, so it also works before anything is
// associated.
ZData::DataError::Enum ZIndexMeasurement::GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const
{
    minimum = ZDataValue(0.0);
    maximum = ZDataValue(10.0);
    return ZData::DataError::NoError;
}

// --- Associations ---

void ZIndexMeasurement::AddAssociation(const ZDataToken& token)
{
    ZData::IDataStore* store = GetDataStore();
    // The store is asked first; a token counts as a constant only if no measurement has its source
    // ID. A token that is neither is dropped silently.
    ZData::IDataMeasurement* measurement =
        store != nullptr ? store->GetDataMeasurement(token.GetDataSourceID()) : nullptr;
    if (measurement != nullptr)
    {
        // The association joins the list only once its measurement and data set ID are set, so
        // RowCount never meets a half-prepared one. Measurements are not checked for duplicates:
        // adding the same token twice makes two associations.
        std::unique_ptr<ZDataAssociation> association(new ZDataAssociation(this));
        association->SetForwardPreviewChanges(true);
        association->SetMeasurement(measurement);
        association->SetSpecificDataSetID(token.GetDataSetID());
        mAssociations.push_back(std::move(association));
    }
    else if (ZData::DataSourceType::IsConstant(token.GetDataSourceType()))
    {
        // Constants are kept once each, so the single removeOne in RemoveAssociation is enough to
        // forget one.
        if (!mConstants.contains(token.GetDataSourceID()))
            mConstants.append(token.GetDataSourceID());
    }
}

void ZIndexMeasurement::RemoveAssociation(const ZDataToken& token)
{
    if (ZData::DataSourceType::IsConstant(token.GetDataSourceType()))
    {
        mConstants.removeOne(token.GetDataSourceID());
        return;
    }
    // Matches on the source ID alone and removes the first hit; the token's data set ID plays no
    // part. Returning at once also matters because the removal shifts the positions this loop
    // counts.
    for (size_t i = 0; i < mAssociations.size(); ++i)
    {
        ZData::IDataMeasurement* measurement = mAssociations[i]->GetMeasurement();
        if (measurement != nullptr && measurement->GetDataSourceID() == token.GetDataSourceID())
        {
            RemoveAssociation(static_cast<int>(i));
            return;
        }
    }
}

void ZIndexMeasurement::RemoveAssociation(int index)
{
    if (index < 0 || index >= GetNumberOfAssociations())
        return;
    // The association is moved out and its slot erased before the measurement is cleared, so
    // anything that reads the list during ClearMeasurement already finds it gone. The local
    // pointer keeps the object alive until the function returns.
    std::unique_ptr<ZDataAssociation> association = std::move(mAssociations[static_cast<size_t>(index)]);
    mAssociations.erase(mAssociations.begin() + index);
    association->ClearMeasurement();
}

// The token carries the old data set ID and setID the new one. Both source and old set must match,
// so with several sets of one source only the first association bound to that very set is
// switched.
void ZIndexMeasurement::UpdateAssociationDataSet(const ZDataToken& token, const ExperimentUID& setID)
{
    for (const std::unique_ptr<ZDataAssociation>& association : mAssociations)
    {
        ZData::IDataMeasurement* measurement = association->GetMeasurement();
        if (measurement != nullptr && measurement->GetDataSourceID() == token.GetDataSourceID() &&
            association->GetSpecificDataSetID() == token.GetDataSetID())
        {
            association->SetSpecificDataSetID(setID);
            return;
        }
    }
}

int ZIndexMeasurement::IndexOfAssociation(const ZDataAssociation* association) const
{
    for (size_t i = 0; i < mAssociations.size(); ++i)
    {
        if (mAssociations[i].get() == association)
            return static_cast<int>(i);
    }
    // RemoveAssociation ignores -1, so an unknown association can be passed on without a check.
    return -1;
}

// Reached when an associated source goes away. The column drops that association and is not
// deleted itself; its length shrinks at the next read if that set was the longest.
void ZIndexMeasurement::NotifyDataSourceDeleted(ZDataAssociation& association,
                                                ZData::ZDataSourceDeletedEventArgs&)
{
    // The event machinery keeps the running handler alive, so the association may go from inside it.
    RemoveAssociation(IndexOfAssociation(&association));
}

// --- ZData::IDataInfo ---

ZDateTime ZIndexMeasurement::GetStartTime() const
{
    return RunZeroDateTime(ZData::DataParameter::RunStartTime);
}

ZDateTime ZIndexMeasurement::GetStopTime() const
{
    return RunZeroDateTime(ZData::DataParameter::RunStopTime);
}

ZData::IDataSource* ZIndexMeasurement::GetDataSource() const
{
    return const_cast<ZIndexMeasurement*>(this);
}

bool ZIndexMeasurement::IsSameSet(const ZDataToken& token) const
{
    // The data set ID alone would match every index measurement, so the source ID is compared as
    // well.
    return token.GetDataSourceID() == GetDataSourceID() && token.GetDataSetID() == ZData::IndexSetID;
}

bool ZIndexMeasurement::IsCollectingPreviewData() const
{
    ZData::IDataStore* store = GetDataStore();
    if (store == nullptr)
        return false;
    const ZData::RecordingMode::Enum mode = store->GetRecordingMode();
    return mode == ZData::RecordingMode::Manual || mode == ZData::RecordingMode::PreStart;
}

// --- ZData::IDataRead ---

unsigned int ZIndexMeasurement::RowCount(bool nonPreviewOnly) const
{
    if (mDataSetID.IsNull())
        return 0;
    // The longest set decides: sets of 5 and 8 rows give 8. With nonPreviewOnly, each set
    // contributes only its non-preview rows to the same comparison.
    unsigned int rows = 0;
    for (const std::unique_ptr<ZDataAssociation>& association : mAssociations)
    {
        // An association may have no data set for its specific ID; it then adds no rows but stays
        // in the list.
        const ZDataSet* set = association->GetSpecificDataSet();
        if (set == nullptr)
            continue;
        rows = std::max(rows, nonPreviewOnly ? set->GetNonPreviewDataSize() : set->GetDataSize());
    }
    // A constant has one value and so needs one row, but only when the sets supply none. A 5-row
    // set plus a constant stays at 5; an empty set plus a constant gives 1.
    if (rows == 0 && !mConstants.isEmpty())
        rows = 1;
    return rows;
}

void ZIndexMeasurement::GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const
{
    size = GetDataSize();
    nonPreviewSize = size;
}

unsigned int ZIndexMeasurement::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    // Indexes count from 0 and values from 1: index 4 reads as 5, and with 5 rows index 5 is
    // refused and the value emptied.
    if (index >= GetDataSize())
    {
        value.SetEmpty();
        return ZData::DataError::InvalidIndex;
    }
    value = ZDataValue(static_cast<double>(index) + 1.0);
    return ZData::DataError::NoError;
}

unsigned int ZIndexMeasurement::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    if (index >= GetDataSize())
    {
        value.SetEmpty();
        return ZData::DataError::InvalidIndex;
    }
    value.FormatDataValue(ZDataValue(static_cast<double>(index) + 1.0), mValueFormatter);
    return ZData::DataError::NoError;
}

unsigned int ZIndexMeasurement::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                    QVector<ZDataValue>& values) const
{
    // The size is computed once for the whole block, whereas GetDataAtIndex walks the associations
    // again for each row.
    return FillRowNumbers(GetDataSize(), first, count, values,
                          [](unsigned int row) { return ZDataValue(static_cast<double>(row)); });
}

unsigned int ZIndexMeasurement::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                    QVector<ZStringValue>& values) const
{
    return FillRowNumbers(
        GetDataSize(), first, count, values,
        [](unsigned int row)
        { return ZStringValue(ZNumberFormatter::IntegerToString(static_cast<int>(row), false, false)); });
}

unsigned int ZIndexMeasurement::GetDataByIndependentVar(const ZDataValue&, unsigned int&, ZDataValue&) const
{
    return ZData::DataError::UndefinedResult;
}

unsigned int ZIndexMeasurement::GetDataByIndependentVar(const ZDataValue&, unsigned int&, ZStringValue&) const
{
    return ZData::DataError::UndefinedResult;
}

unsigned int ZIndexMeasurement::GetCurrentDataValue(ZDataValue& value) const
{
    // The last row's number equals the row count, so 7 rows give 7 and no separate lookup is
    // needed.
    const unsigned int rows = GetDataSize();
    if (rows == 0)
    {
        value.SetEmpty();
        return ZData::DataError::InvalidIndex;
    }
    value = ZDataValue(static_cast<double>(rows));
    return ZData::DataError::NoError;
}

unsigned int ZIndexMeasurement::GetCurrentDataValue(ZStringValue& value) const
{
    ZDataValue number;
    const unsigned int result = GetCurrentDataValue(number);
    if (result == ZData::DataError::NoError)
        value = ZStringValue(number);
    return result;
}

unsigned int ZIndexMeasurement::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    // Row numbers have no preview variant, so the newest preview value is the newest value.
    return GetCurrentDataValue(value);
}

unsigned int ZIndexMeasurement::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    return GetCurrentDataValue(value);
}

unsigned int ZIndexMeasurement::EvaluateAt(const ZDataValue&, ZDataValue&) const
{
    return ZData::DataError::UndefinedResult;
}

unsigned int ZIndexMeasurement::GetIndependentValueAtIndex(unsigned int, ZDataValue&) const
{
    return ZData::DataError::UndefinedResult;
}

unsigned int ZIndexMeasurement::GetIndependentDataRangeAtIndex(unsigned int, unsigned int&,
                                                               QVector<ZDataValue>&) const
{
    return ZData::DataError::UndefinedResult;
}

unsigned int ZIndexMeasurement::GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                                  bool limitToSize) const
{
    // An imaginary x skips the range checks and is treated as 0.
    double whole = 0.0;
    if (!x.IsImaginary())
    {
        // Truncation drops the fraction, so 3.7 becomes 3. The NaN test has to precede the range
        // tests, because NaN compares false with everything and would otherwise reach the unsigned
        // conversion, which is undefined for it.
        whole = std::trunc(x.GetValue());
        // Out-of-range numbers have no defined unsigned form: below the first row there is nothing at or
        // before, and the first row is at or after; beyond the range there is no row.
        if (std::isnan(whole))
            return NoDataIndex;
        if (whole < 0.0)
            return roundUp ? 0u : NoDataIndex;
        if (whole >= static_cast<double>(NoDataIndex))
            return NoDataIndex;
    }
    unsigned int index = static_cast<unsigned int>(whole);
    if (roundUp)
        index += 1u;
    // Checked after rounding up, as that step can leave the column: 3.7 rounded up gives 4, which
    // is past the end of a 4-row column. Without limitToSize the index is returned even if no such
    // row exists.
    if (limitToSize && index >= GetDataSize())
        return NoDataIndex;
    return index;
}

unsigned int ZIndexMeasurement::GetIndexOfIndependentData(const ZDataValue&) const
{
    return ZData::DataError::UndefinedResult;
}

unsigned int ZIndexMeasurement::GetAbsoluteDataTime(unsigned int, ZDataValue&) const
{
    return ZData::DataError::InvalidOperation;
}
