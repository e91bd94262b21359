/*
 * Resolves selections to data points and adds, removes and restores prediction data for a bundle
 * with an x and a y input. An index-range selection is turned into aligned rows, the start, stop
 * and middle points are read, and the result goes to the selection manager; other selections are
 * passed on with an empty result. Appended prediction rows are recorded as groups on
 * mPredictionAppends and deleted set IDs on mDeletedPredictionSets. Each reverse method takes the
 * newest entry from its own stack, so undo runs last in, first out.
 */
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IDataStore.h"
#include "ZDataBundle2D.h"
#include "ZDataInput.h"
#include "ZDataMeasurement.h"
#include "ZExperimentUIDManager.h"
#include "ZSelectionManager.h"
#include "ZSelectionSet.h"
#include <QDebug>

using namespace ZData;

namespace
{
// A null input or an input without a source gives Undefined, so callers can compare the result
// without null checks of their own.
DataSourceType::Enum TypeOfSource(const ZDataInput* input)
{
    IDataSource* source = input != nullptr ? input->GetDataSource() : nullptr;
    return source != nullptr ? source->GetDataSourceType() : DataSourceType::Undefined;
}

// False when the input or its data info is null. A true result therefore also proves that
// GetDataInfo() returned an object, which DeleteCurrentPredictionDataSets relies on.
bool InGroup(ZDataInput* input, DataParameter::DataGroup::Enum group)
{
    IDataInfo* set = input != nullptr ? input->GetDataInfo() : nullptr;
    return set != nullptr && set->GetDataGroup() == group;
}

bool IsIndependentSource(const ZDataInput* input)
{
    return DataSourceType::IsIndependentMeasurementType(TypeOfSource(input));
}

// The size test keeps size - 1 from wrapping around on an empty input, which gives kNoIndex
// instead. With 5 rows, the reference index of row 4 is returned.
unsigned int LastReferenceIndex(const ZDataInput& input)
{
    const unsigned int size = input.GetDataSize();
    return size > 0 ? input.GetReferenceIndex(size - 1, false) : ZDataInput::kNoIndex;
}

// Null when the source is some other kind of IDataSource, because the dynamic_cast fails, as well
// as when there is no input.
ZDataMeasurement* ActualMeasurementOf(const ZDataInput* input)
{
    return input != nullptr ? dynamic_cast<ZDataMeasurement*>(input->GetDataSource()) : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Selections

void ZDataBundle2D::UpdateSelection(unsigned int input, ZSelection& selection, bool activate)
{
    // Without an input or a manager, nothing is reported and the selection stays as it was. On the
    // other paths the manager is called exactly once, with either the empty or the filled result.
    ZDataInput* in = GetInput(input);
    ZSelectionManager* manager = ZSelectionManager::Instance();
    if (in == nullptr || manager == nullptr)
        return;
    ZSelectionResult empty;
    if (selection.type != ZSelection::IndexRange)
    {
        if (selection.type == ZSelection::ValueRange &&
            in->FindDataAdapter(DataAdapterType::UnitConverter, true) != nullptr)
        {
            ZDataValue begin;
            ZDataValue end;
            selection.GetDataRange(begin, end);
            selection.SetDataRange(begin, end);
        }
        manager->UpdateSelection(selection, activate, true, empty);
        return;
    }
    // An open end has no row to read, so the selection is forwarded without point values.
    if (selection.beginIndex == kNoIndex || selection.endIndex == kNoIndex)
    {
        manager->UpdateSelection(selection, activate, true, empty);
        return;
    }
    ZData::IDataStore* store = mStore;
    // Both the source and the data set have to match; the same column in another data set does not
    // count as this input's selection.
    const auto criteria = MatchCriteria::Enum(MatchCriteria::MatchSource | MatchCriteria::MatchDataSet);
    const bool matches =
        store != nullptr && store->CompareTokens(selection.dataToken, in->GetDataToken(), criteria);
    // Point values are looked up only for a selection made on this input's own data, and not when
    // the input is a time or index input.
    if (IsTimeOrIndexInput(*in) || !matches)
    {
        manager->UpdateSelection(selection, activate, true, empty);
        return;
    }
    // Outside Index alignment, row numbers are replaced by reference indexes, which are mapped
    // back to aligned rows further down. A selection already marked as holding reference indexes
    // is not converted twice.
    if (GetCurrentAlignmentMode() != ZAlignmentMode::Index && !selection.referenceIndexes)
    {
        unsigned int begin = kNoIndex;
        unsigned int beginRead = selection.endIndex;
        // Walks up to the first row that has a reference index. For rows 3 to 8, if row 3 has none
        // and row 4 has one, begin comes from row 4 and beginRead becomes 4.
        for (unsigned int i = selection.beginIndex; i <= selection.endIndex; ++i)
        {
            begin = in->GetReferenceIndex(i, true);
            if (begin != kNoIndex)
            {
                beginRead = i;
                break;
            }
        }
        unsigned int end = kNoIndex;
        // Walks down from the end and goes no lower than beginRead. The test is written as i + 1 >
        // beginRead and the loop breaks at row 0, because an unsigned i would wrap around below
        // zero. If no begin was found, the loop does not run and end stays kNoIndex too.
        for (unsigned int i = selection.endIndex; begin != kNoIndex && i + 1 > beginRead; --i)
        {
            end = in->GetReferenceIndex(i, false);
            if (end != kNoIndex || i == 0)
                break;
        }
        selection.SetIndexRange(begin, end);
        // The caller's object is changed, so the flag must go with the new numbers; otherwise the
        // next update would convert them again.
        selection.referenceIndexes = true;
    }

    ZSelectionResult result;
    unsigned int start = 0;
    unsigned int stop = 0;
    selection.GetOrderedIndexRange(start, stop);
    // GetDataPoint is called with aligned rows, so reference indexes have to be mapped first.
    if (selection.referenceIndexes)
    {
        start = in->GetAlignedIndex(start);
        stop = in->GetAlignedIndex(stop);
    }
    // Half the distance is added to start, which avoids the overflow that start + stop could
    // cause. Rows 4 and 9 give 4 + 5 / 2 = 6, rounded down.
    const unsigned int mid = start + (stop - start) / 2;
    const struct
    {
        unsigned int row;
        ZDataValue* x;
        ZDataValue* y;
        const char* name;
    } reads[] = {{start, &result.firstX, &result.firstY, "start point"},
                 {stop, &result.lastX, &result.lastY, "stop point"},
                 {mid, &result.midpointX, &result.midpointY, "mid point"}};
    // The start point must stay first in the table, since the other two entries may copy it.
    for (const auto& read : reads)
    {
        // A one-row selection reads its point once and reuses it for the stop and middle points.
        if (&read != &reads[0] && stop == start)
        {
            *read.x = result.firstX;
            *read.y = result.firstY;
            continue;
        }
        const DataError::Enum code = GetDataPoint(read.row, *read.x, *read.y);
        if (code != DataError::NoError)
        {
            qDebug().noquote() << QStringLiteral(
                                      "ZDataBundle2D::UpdateSelection: Error getting data values for "
                                      "index type selection %1: errorr = %2(%3)")
                                      .arg(QLatin1String(read.name), DataError::toString(code))
                                      .arg(int(code));
            // One unreadable point discards the whole selection, in the caller's object too. The
            // manager is still called below, so it is given the empty selection instead of the old
            // one.
            selection = ZSelection::EMPTY_SELECTION;
            break;
        }
    }
    // The row numbers are filled in only if the selection survived the reads above.
    if (!selection.IsEmpty())
    {
        result.count = 1;
        result.firstIndex = start;
        result.lastIndex = stop;
        result.midpointIndex = mid;
    }
    manager->UpdateSelection(selection, activate, true, result);
}

// ---------------------------------------------------------------------------------------------------------
// Whole-bundle questions

bool ZDataBundle2D::CanDeleteData() const
{
    // One blocking input is enough to refuse deletion for the whole bundle. Null inputs do not
    // block, because both helpers accept them.
    for (ZDataInput* input : mInputs)
    {
        const DataSourceType::Enum type = TypeOfSource(input);
        if (type == DataSourceType::ModelRange || type == DataSourceType::VideoAnalysis ||
            InGroup(input, kUndeletableGroup))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Prediction data

void ZDataBundle2D::CreateAndConnectToPredictionDataSets()
{
    // Does nothing without a store or when y is not backed by a ZDataMeasurement.
    ZData::IDataStore* store = mStore;
    ZDataMeasurement* yMeasurement = ActualMeasurementOf(mYInput);
    if (store == nullptr || yMeasurement == nullptr)
        return;
    const unsigned int number = store->NextPredictionSetNumber();
    const QString& name = store->GetPredictionSetDefaultName();

    // RowIndex is the fallback; an independent x source replaces it with its own variable type.
    auto type = IndependentVariableType::RowIndex;
    ZDataMeasurement* xMeasurement = nullptr;
    if (IsIndependentSource(mXInput))
    {
        if (auto* independent = dynamic_cast<IDataMeasurement*>(mXInput->GetDataSource()))
            type = independent->GetIndependentVariableType();
    }
    else
    {
        // An x that is not independent needs a prediction column of its own, so it has to be a
        // ZDataMeasurement as well.
        xMeasurement = ActualMeasurementOf(mXInput);
        if (xMeasurement == nullptr)
            return;
    }

    // The same setID variable goes through both creations and both connections, with y first.
    ExperimentUID setID;
    // Events are held back on both measurements until both sets have been created, so none fires
    // while only y has its set. Each suspend has a matching resume below.
    yMeasurement->SuspendEventFiring();
    if (xMeasurement != nullptr)
        xMeasurement->SuspendEventFiring();
    yMeasurement->CreatePredictionDataSet(setID, name, number, type);
    if (xMeasurement != nullptr)
        xMeasurement->CreatePredictionDataSet(setID, name, number, type);
    yMeasurement->ResumeEventFiring();
    if (xMeasurement != nullptr)
        xMeasurement->ResumeEventFiring();

    ZDataBundle::ConnectInputToData(mYInput, mYInput->GetDataSource(), setID, false, true, false, false);
    // An Index source keeps its connection. Other x sources are connected with setID, including an
    // independent one for which no x set was created above.
    if (TypeOfSource(mXInput) != DataSourceType::Index)
        ZDataBundle::ConnectInputToData(mXInput, mXInput->GetDataSource(), setID, false, true, false, false);
}

// Both inputs must be connected, otherwise the answer is NoDataConnection. Y must always be in the
// Prediction group; x only when the flag is set, since an independent x has no prediction column.
DataError::Enum ZDataBundle2D::CheckPredictionSets(bool xMustBePrediction) const
{
    if (mXInput == nullptr || mYInput == nullptr || !mXInput->IsConnectedToData() ||
        !mYInput->IsConnectedToData())
        return DataError::NoDataConnection;
    if (!InGroup(mYInput, DataParameter::DataGroup::Prediction))
        return DataError::InvalidOperation;
    if (xMustBePrediction && !InGroup(mXInput, DataParameter::DataGroup::Prediction))
        return DataError::InvalidOperation;
    return DataError::NoError;
}

// Call this only after the append succeeded, because the end of each range is read from the input
// as it is now. With 10 rows before and 3 added, begin is 10 and end is the reference index of row
// 12. All records of one append share a group, so a single undo covers them.
DataError::Enum ZDataBundle2D::PushPredictionAppend(const QList<ZDataInput*>& inputs,
                                                    const QVector<unsigned int>& sizesBefore)
{
    auto group = std::make_unique<InputRangeGroup>();
    ZExperimentUIDManager* ids = ZExperimentUIDManager::Instance();
    group->id = ids != nullptr ? ids->GetNextExperimentUniqueID() : ExperimentUID();
    for (int i = 0; i < inputs.size(); ++i)
        group->records.append(InputRangeRec{inputs.at(i), sizesBefore.at(i),
                                            LastReferenceIndex(*inputs.at(i)), DataError::NoError});
    mPredictionAppends.push_back(std::move(group));
    return DataError::NoError;
}

DataError::Enum ZDataBundle2D::AppendPredictionData(const ZDataValue& x, const ZDataValue& y)
{
    // Named vectors are needed because the list overload takes non-const references.
    QVector<ZDataValue> xs{x};
    QVector<ZDataValue> ys{y};
    return AppendPredictionData(xs, ys);
}

DataError::Enum ZDataBundle2D::AppendPredictionData(QVector<ZDataValue>& xs, QVector<ZDataValue>& ys)
{
    // Unequal lengths are refused before anything is stored. Two empty lists succeed without a
    // connection check and leave no undo entry.
    if (xs.size() != ys.size())
        return DataError::InvalidValue;
    if (xs.isEmpty())
        return DataError::NoError;
    DataError::Enum code = CheckPredictionSets(false);
    if (code != DataError::NoError)
        return code;

    // With an independent x, only y stores rows; the x values travel along as the independent
    // values of that append.
    if (IsIndependentSource(mXInput))
    {
        const unsigned int before = mYInput->GetDataSize();
        code = DataError::Enum(xs.size() == 1 ? mYInput->AppendDataValue(xs.first(), ys.first())
                                              : mYInput->AppendDataRange(xs, ys));
        if (code == DataError::NoError)
            PushPredictionAppend({mYInput}, {before});
        return code;
    }

    // From here x is a column that receives rows too, so it must also be in the Prediction group.
    code = CheckPredictionSets(true);
    if (code != DataError::NoError)
        return code;
    const QList<ZDataInput*> inputs{mXInput, mYInput};
    const QVector<unsigned int> before{mXInput->GetDataSize(), mYInput->GetDataSize()};
    QVector<ZDataValue> indexes;
    indexes.reserve(xs.size());
    // The indexes continue from the size of x: with 10 rows there, three points get 10, 11 and 12.
    // Both inputs use this list when more than one point is added.
    for (int i = 0; i < xs.size(); ++i)
        indexes.append(ZDataValue(double(before.at(0)) + i));
    for (int i = 0; i < inputs.size(); ++i)
    {
        QVector<ZDataValue>& values = i == 0 ? xs : ys;
        // A single point is indexed by each input's own size.
        code = DataError::Enum(values.size() == 1 ? inputs.at(i)->AppendDataValue(
                                                        ZDataValue(double(before.at(i))), values.first())
                                                  : inputs.at(i)->AppendDataRange(indexes, values));
        if (code == DataError::NoError)
            continue;
        // The inputs already appended to take their rows back, so x and y stay row for row.
        for (int done = 0; done < i; ++done)
        {
            // If x fails, i is 0 and there is nothing to take back. If y fails, x going from 10 to
            // 13 rows loses rows 10 to 12. The size test avoids a reversed range when no rows were
            // added.
            const unsigned int size = inputs.at(done)->GetDataSize();
            if (size > before.at(done))
            {
                ExperimentUID transaction;
                inputs.at(done)->DeleteDataRangeAtIndex(transaction, before.at(done), size - 1, false);
            }
        }
        return code;
    }
    return PushPredictionAppend(inputs, before);
}

DataError::Enum ZDataBundle2D::ReverseLastPredictionDataAppend()
{
    // An empty stack counts as success. The connection test comes before the pop, so a group is
    // kept for a later call while the bundle is disconnected.
    if (mPredictionAppends.empty())
        return DataError::NoError;
    if (mXInput == nullptr || mYInput == nullptr || !mXInput->IsConnectedToData() ||
        !mYInput->IsConnectedToData())
        return DataError::NoDataConnection;
    std::unique_ptr<InputRangeGroup> group = std::move(mPredictionAppends.back());
    // The group leaves the stack before its rows are deleted, so a later call moves on to the
    // group before it.
    mPredictionAppends.pop_back();
    if (group->records.isEmpty())
        return DataError::NoDataConnection;
    for (InputRangeRec& record : group->records)
    {
        ExperimentUID transaction;
        record.result = DataError::Enum(
            record.input->DeleteDataRangeAtIndex(transaction, record.begin, record.end, false));
        if (record.result != DataError::NoError)
            return record.result;
    }
    return DataError::NoError;
}

DataError::Enum ZDataBundle2D::DeleteCurrentPredictionDataSets()
{
    if (mXInput == nullptr || mYInput == nullptr || !mXInput->IsConnectedToData() ||
        !mYInput->IsConnectedToData())
        return DataError::NoDataConnection;
    if (!InGroup(mYInput, DataParameter::DataGroup::Prediction))
        return DataError::InvalidOperation;
    if (TypeOfSource(mYInput) != DataSourceType::SensorMeasurement)
        return DataError::UnitializedStorage;
    ZData::IDataStore* store = mStore;
    if (store == nullptr)
        return DataError::NoDataConnection;
    // GetDataInfo() cannot be null here, since InGroup has already read the group through it.
    const ExperimentUID setID = mYInput->GetDataInfo()->GetDataSetID();
    // The ID is kept for ReverseLastPredictionDataSetsDelete, which has no other record of which
    // set to recover.
    mDeletedPredictionSets.push(setID);
    store->DeleteDataSets(DataParameter::DataGroup::Prediction, setID, true);
    return DataError::NoError;
}

DataError::Enum ZDataBundle2D::ReverseLastPredictionDataSetsDelete()
{
    ZData::IDataStore* store = mStore;
    // Without a store the stack is left alone, so the deletion can still be reversed later. The
    // pop happens only in the call that recovers the set.
    if (mDeletedPredictionSets.isEmpty() || store == nullptr)
        return DataError::NoError;
    store->RecoverDataSets(DataParameter::DataGroup::Prediction, mDeletedPredictionSets.pop());
    return DataError::NoError;
}
