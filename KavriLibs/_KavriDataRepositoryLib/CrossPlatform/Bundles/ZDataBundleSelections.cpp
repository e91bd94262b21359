/*
 * Handles selections, exclusion of rows and batch deletion for a bundle's inputs, with undo for
 * the last two. Selections are held by ZSelectionManager in sets found through the bundle's scope
 * ID and the input's selection adapter, and UpdateSelection converts index ranges to reference
 * indexes on their way in. Exclusions and deletions run on the inputs, and the transaction IDs of
 * the successful ones are kept as records in a group. Groups go on one of two stacks,
 * mIncludeExcludeUndo or mDeleteUndo; a reversal pops the newest group and runs its records
 * backwards. The Prepare methods fill batch lists in the form DeleteData takes.
 */
#include "IDataSource.h"
#include "IDataStore.h"
#include "ZDataBundle.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataToken.h"
#include "ZExperimentUIDManager.h"
#include "ZSelectionAdapter.h"
#include "ZSelectionManager.h"
#include "ZSelectionResult.h"
#include "ZSelectionSet.h"
#include <algorithm>

using namespace ZData;

namespace
{
// Tokens must agree on source and data set together. The same test merges ranges in DeleteData and
// finds the input again when a transaction is undone.
constexpr auto kSameData = MatchCriteria::Enum(MatchCriteria::MatchSource | MatchCriteria::MatchDataSet);

// Without a store no two tokens match, so UpdateSelection then leaves indexes as given and
// DeleteData keeps its ranges unmerged.
bool SameData(const ZData::IDataStore* store, const ZDataToken& a, const ZDataToken& b)
{
    return store != nullptr && store->CompareTokens(a, b, kSameData);
}

ExperimentUID NewGroupID()
{
    return ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
}

// The first code, in the order given, that is neither success nor the one that may be ignored.
template <typename It> DataError::Enum FirstFailure(It begin, It end, DataError::Enum ignored)
{
    // The iterators fix the order, so a caller can pass reverse ones to report failures in the
    // order its steps ran. For results NoError, ignored, X, Y the answer is X; ignored codes alone
    // give NoError.
    for (It it = begin; it != end; ++it)
    {
        if (it->result != DataError::NoError && it->result != ignored)
            return it->result;
    }
    return DataError::NoError;
}
} // namespace

// An input without a data source counts as neither time nor index. Excluding selected rows and
// both Prepare methods pass over inputs for which this is true, and UpdateSelection stores their
// index ranges unconverted.
bool ZDataBundle::IsTimeOrIndexInput(const ZDataInput& input) const
{
    const IDataSource* source = input.GetDataSource();
    if (source == nullptr)
        return false;
    const DataSourceType::Enum type = source->GetDataSourceType();
    return type == DataSourceType::TimeMeasurement || type == DataSourceType::Index;
}

// ---------------------------------------------------------------------------------------------------------
// Selections

ExperimentUID ZDataBundle::CreateSelection(unsigned int input, bool silent)
{
    ZSelectionManager* manager = ZSelectionManager::Instance();
    // A selection needs a valid input, a manager and a scope. NullSelectionID tells
    // AddShapedSelection that one was absent, so it must be tested before the ID is used.
    if (ValidInput(input) == nullptr || manager == nullptr || mSelectionScopeID == NullSelectionScopeID)
        return NullSelectionID;
    return manager->CreateSelection(GetPersistableDataTokenForInput(input), mSelectionScopeID, silent);
}

namespace
{
// Creates first, because the shape is applied to the selection the manager returns for the new ID,
// then stores the result through UpdateSelection. That call can rewrite an index range in place,
// so the returned selection may hold reference indexes instead of the rows passed in. If creation
// fails, the caller gets a default ZSelection with just its bundle filled in.
template <typename Shape> ZSelection AddShapedSelection(ZDataBundle& bundle, unsigned int input, Shape shape)
{
    ZSelection selection;
    const ExperimentUID id = bundle.CreateSelection(input, false);
    if (id != NullSelectionID)
    {
        // The manager needs no null test here: an ID other than NullSelectionID means
        // CreateSelection has already found one.
        selection = ZSelectionManager::Instance()->GetSelection(id);
        shape(selection);
        bundle.UpdateSelection(input, selection, false);
    }
    selection.bundle = bundle.GetDataBundle();
    return selection;
}
} // namespace

ZSelection ZDataBundle::AddSelection(unsigned int input, unsigned int begin, unsigned int end)
{
    return AddShapedSelection(*this, input, [&](ZSelection& s) { s.SetIndexRange(begin, end); });
}

ZSelection ZDataBundle::AddSelection(unsigned int input, ZDataValue& begin, ZDataValue& end)
{
    return AddShapedSelection(*this, input, [&](ZSelection& s) { s.SetDataRange(begin, end); });
}

ZSelection ZDataBundle::AddSelection(unsigned int input)
{
    return AddShapedSelection(*this, input, [](ZSelection& s) { s.SetInfiniteRange(); });
}

void ZDataBundle::SetSelection(unsigned int input, ZSelection& selection)
{
    ZSelectionManager* manager = ZSelectionManager::Instance();
    if (selection.IsEmpty() || ValidInput(input) == nullptr || manager == nullptr)
        return;
    if (manager->GetSelectionSet(selection.selectionID) == nullptr)
        CreateSelection(input, false);
    // UpdateSelection may swap the range for reference indexes and set the referenceIndexes flag.
    // Working on a copy leaves the caller's selection with the indexes it passed in.
    ZSelection copy = selection;
    UpdateSelection(input, copy, false);
    selection.bundle = GetDataBundle();
}

// Replaces what the manager holds under this selection ID: old entries are deleted, an active
// selection's index range is converted where needed, and the result is stored. An inactive
// selection skips the conversion but still reaches the manager. The selection is changed in place,
// so pass a copy if the original range matters.
void ZDataBundle::UpdateSelection(unsigned int index, ZSelection& selection, bool flag)
{
    ZDataInput* input = ValidInput(index);
    ZSelectionManager* manager = ZSelectionManager::Instance();
    if (input == nullptr || manager == nullptr)
        return;
    manager->DeleteAllSelectionsForSelectionID(selection.selectionID);
    if (selection.active)
    {
        if (selection.type == ZSelection::IndexRange)
        {
            // An open end has no row to convert, and in index alignment, or on a time or index
            // input, the indexes are kept as they came.
            const bool asGiven = selection.beginIndex == kNoIndex || selection.endIndex == kNoIndex ||
                                 GetCurrentAlignmentMode() == ZAlignmentMode::Index ||
                                 IsTimeOrIndexInput(*input);
            // The referenceIndexes flag marks a range that has been converted, so updating the
            // same selection twice does not convert it twice. The token test limits conversion to
            // selections made on the data set this input holds.
            if (!asGiven && !selection.referenceIndexes &&
                SameData(mStore, selection.dataToken, input->GetDataToken()))
            {
                unsigned int begin = kNoIndex;
                unsigned int end = kNoIndex;
                unsigned int beginRead = selection.endIndex;
                // Rows at the start may have no reference index, so the scan moves up to the first
                // that has one. For rows 10 to 20 where 10 and 11 have none, begin comes from row
                // 12 and beginRead is 12.
                for (unsigned int i = selection.beginIndex; i <= selection.endIndex && begin == kNoIndex; ++i)
                {
                    begin = input->GetReferenceIndex(i, true);
                    beginRead = i;
                }
                if (begin != kNoIndex)
                {
                    // The end is searched downwards in the same way, from 20 towards 12 in that
                    // example. Stopping at beginRead also keeps the unsigned counter from wrapping
                    // below zero when the range starts at row 0.
                    for (unsigned int i = selection.endIndex; end == kNoIndex; --i)
                    {
                        end = input->GetReferenceIndex(i, false);
                        if (i == beginRead)
                            break;
                    }
                }
                // If no row in the range has a reference index, both ends are stored as kNoIndex.
                selection.SetIndexRange(begin, end);
                selection.referenceIndexes = true;
            }
        }
        else if (selection.type == ZSelection::ValueRange &&
                 input->FindDataAdapter(DataAdapterType::UnitConverter, true) != nullptr)
        {
            ZDataValue begin;
            ZDataValue end;
            selection.GetDataRange(begin, end);
            selection.SetDataRange(begin, end);
        }
    }
    ZSelectionResult result = ZSelectionResult::EMPTY_SELECTION_RESULT;
    manager->UpdateSelection(selection, flag, true, result);
}

// The selection ID is enough for the manager to find the selection, so the input number is
// ignored.
void ZDataBundle::DeleteSelection(unsigned int, const ExperimentUID& selectionID)
{
    if (ZSelectionManager* manager = ZSelectionManager::Instance())
        manager->DeleteSelection(selectionID);
}

bool ZDataBundle::AnyInputHasSelections() const
{
    for (const ZDataInput* input : mInputs)
    {
        const ZSelectionSet* set = GetSelectionSetFromInput(*input);
        if (set != nullptr && set->GetNumberOfSelectionsInSet() > 0)
            return true;
    }
    return false;
}

// The set is looked up by the bundle's scope ID together with the key in the input's selection
// adapter. Null means that the manager, the adapter or the set is absent, and the callers here
// read that as having no selections.
ZSelectionSet* ZDataBundle::GetSelectionSetFromInput(const ZDataInput& input) const
{
    ZSelectionManager* manager = ZSelectionManager::Instance();
    // FindDataAdapter is called on a non-const input, hence the const_cast. The dynamic_cast also
    // turns a null result or an adapter of another class into null.
    const auto* adapter = dynamic_cast<const ZSelectionAdapter*>(
        const_cast<ZDataInput&>(input).FindDataAdapter(DataAdapterType::Selection, true));
    if (manager == nullptr || adapter == nullptr)
        return nullptr;
    return manager->GetSelectionSetFromScopeAndSetReference(
        ZScopeAndSetReference(mSelectionScopeID, adapter->GetReference().key));
}

unsigned int ZDataBundle::GetNumberOfSelections(unsigned int index) const
{
    const ZDataInput* input = ValidInput(index);
    const ZSelectionSet* set = input != nullptr ? GetSelectionSetFromInput(*input) : nullptr;
    return set != nullptr ? unsigned(set->GetNumberOfSelectionsInSet()) : 0;
}

bool ZDataBundle::IsInputUsingSelections(unsigned int index) const
{
    const ZDataInput* input = ValidInput(index);
    const ZSelectionSet* set = input != nullptr ? GetSelectionSetFromInput(*input) : nullptr;
    return set != nullptr && set->AnySelectionsActive();
}

ZSelectionList ZDataBundle::GetSelectionList(unsigned int index) const
{
    ZSelectionList list;
    const ZDataInput* input = ValidInput(index);
    if (const ZSelectionSet* set = input != nullptr ? GetSelectionSetFromInput(*input) : nullptr)
        set->GetListOfSelections(list);
    return list;
}

bool ZDataBundle::IsDataManuallySelected(unsigned int index, unsigned int row) const
{
    const ZDataInput* input = ValidInput(index);
    if (input == nullptr || !input->HasSelectionAdapter())
        return false;
    const ZSelectionSet* set = GetSelectionSetFromInput(*input);
    // The row goes to the set unconverted, so it must be in the same index space as the stored
    // selections, which after UpdateSelection may be reference indexes.
    return set != nullptr && set->IsDataIndexSelected(row);
}

// Gives one range that covers both selections, including any gap between them: 5 to 9 with 20 to
// 30 gives 5 to 30. A selection that is not an index range leaves both results at kNoIndex, and an
// empty previous one leaves the first range as it is.
void ZDataBundle::GetCombinedOrderedIndexes(unsigned int& begin, unsigned int& end,
                                            const ZSelection& selection, const ZSelection& previous)
{
    begin = kNoIndex;
    end = kNoIndex;
    if (selection.type != ZSelection::IndexRange)
        return;
    selection.GetOrderedIndexRange(begin, end);
    if (previous.IsEmpty())
        return;
    unsigned int lower = kNoIndex;
    unsigned int upper = kNoIndex;
    previous.GetOrderedIndexRange(lower, upper);
    begin = std::min(begin, lower);
    end = std::max(end, upper);
}

void ZDataBundle::SetFrameMode(FrameMode::Enum mode)
{
    if (mode == mFrameMode)
        return;
    // The mode is stored before the aligner checks itself and before the access mode is read, so
    // both work from the new value. Alignment is reset last, when the inputs already have their
    // new access mode.
    mFrameMode = mode;
    mAligner.CheckCurrentAlignmentMode();
    const ZDataSetAdapterAccessMode::Enum access = GetCurrentDataAccessMode();
    for (ZDataInput* input : mInputs)
        input->SetDataAccessMode(access);
    if (AnyInputConnectedToData())
        ResetAlignment(BundleDataChangeAction::FrameModeChanged, DataValueChangeAction::Undefined, false);
}

// ---------------------------------------------------------------------------------------------------------
// Exclusion and inclusion

namespace
{
using Records = QVector<ZDataBundle::DataSetTransactionReversalRec>;

// Keeps a record just for a transaction that succeeded, so undo is not asked to reverse one that
// never took place. The code is passed through either way.
DataError::Enum Recorded(ZDataInput& input, unsigned int code, const ExperimentUID& transactionID,
                         Records& records)
{
    if (code == DataError::NoError)
    {
        ZDataBundle::DataSetTransactionReversalRec record;
        record.dataToken = input.GetDataToken();
        record.transactionID = transactionID;
        records.append(record);
    }
    return DataError::Enum(code);
}
} // namespace

// Takes row numbers as the input presents them and converts both ends to reference indexes,
// passing true for the start and false for the end. The record goes into the caller's list;
// ReverseLastIncludeExcludeTransaction can reach it once PushIncludeExcludeGroup has been called
// with that list.
ZData::DataError::Enum ZDataBundle::ExcludeDataForInput(ZDataInput& input, unsigned int begin,
                                                        unsigned int end, Records& records)
{
    ExperimentUID transactionID;
    const unsigned int code = input.ExcludeData(transactionID, input.GetReferenceIndex(begin, true),
                                                input.GetReferenceIndex(end, false));
    return Recorded(input, code, transactionID, records);
}

ZData::DataError::Enum ZDataBundle::IncludeDataForInput(ZDataInput& input, unsigned int begin,
                                                        unsigned int end, Records& records)
{
    ExperimentUID transactionID;
    const unsigned int code = input.IncludeData(transactionID, input.GetReferenceIndex(begin, true),
                                                input.GetReferenceIndex(end, false));
    return Recorded(input, code, transactionID, records);
}

ZData::DataError::Enum ZDataBundle::IncludeAllDataForInput(ZDataInput& input, Records& records)
{
    ExperimentUID transactionID;
    // The range is already in the input's own indexes, with the end included, so 100 rows are
    // given as 0 to 99 without GetReferenceIndex.
    const unsigned int code = input.IncludeData(transactionID, 0, input.GetDataSize() - 1);
    return Recorded(input, code, transactionID, records);
}

// Excludes index-range selections one by one and stops at the first failure. Exclusions made
// before it stay in force and are already in records, so the caller can still push them for undo.
// Time and index inputs, and inputs with no set, give NoError with nothing done.
ZData::DataError::Enum ZDataBundle::ExcludeSelectedDataForInput(ZDataInput& input, Records& records)
{
    ZSelectionSet* set = IsTimeOrIndexInput(input) ? nullptr : GetSelectionSetFromInput(input);
    if (set == nullptr)
        return DataError::NoError;
    ZSelectionList selections;
    set->GetListOfAllSelections(selections);
    for (ZSelection& selection : selections)
    {
        if (selection.type != ZSelection::IndexRange)
            continue;
        unsigned int begin = kNoIndex;
        unsigned int end = kNoIndex;
        selection.GetOrderedIndexRange(begin, end);
        ExperimentUID transactionID;
        // Unlike in ExcludeDataForInput, the selection's indexes are used directly; converting a
        // range that UpdateSelection had already converted would shift it to other rows.
        const unsigned int code = input.ExcludeData(transactionID, begin, end);
        if (code != DataError::NoError)
            return DataError::Enum(code);
        // The flag is set on the list's element, so the selection has to be handed back to the set
        // for the change to be stored there.
        selection.containsExcludedData = true;
        ZSelectionResult result = ZSelectionResult::EMPTY_SELECTION_RESULT;
        set->UpdateSelection(selection, false, true, result);
        Recorded(input, code, transactionID, records);
    }
    return DataError::NoError;
}

void ZDataBundle::PushIncludeExcludeGroup(const Records& records)
{
    // An empty group would make the next undo do nothing while an older, real change stayed in
    // place.
    if (records.isEmpty())
        return;
    auto group = std::make_unique<DataSetTransactionReversalGroup>();
    group->groupID = NewGroupID();
    group->records = records;
    mIncludeExcludeUndo.push_back(std::move(group));
}

const ZDataBundle::DataSetTransactionReversalGroup* ZDataBundle::GetLastIncludeExcludeGroup() const
{
    return mIncludeExcludeUndo.empty() ? nullptr : mIncludeExcludeUndo.back().get();
}

const ZDataBundle::DataSetTransactionReversalGroup* ZDataBundle::GetLastDeleteGroup() const
{
    return mDeleteUndo.empty() ? nullptr : mDeleteUndo.back().get();
}

// The transactions of all inputs go into a single group, so one reversal undoes the whole call.
ZData::DataError::Enum ZDataBundle::IncludeAllData()
{
    Records records;
    DataError::Enum code = DataError::NoError;
    for (ZDataInput* input : mInputs)
        code = IncludeAllDataForInput(*input, records);
    PushIncludeExcludeGroup(records);
    return code;
}

// Undoes the newest group, last record first, so that overlapping changes are unwound in the
// opposite order to that in which they were made. An empty stack gives TransactionIDNotFound, yet
// the same code from a single record is ignored.
ZData::DataError::Enum ZDataBundle::ReverseLastIncludeExcludeTransaction()
{
    if (mIncludeExcludeUndo.empty())
        return DataError::TransactionIDNotFound;
    std::unique_ptr<DataSetTransactionReversalGroup> group = std::move(mIncludeExcludeUndo.back());
    // The group leaves the stack before its records run, so a reversal that fails is not tried
    // again by the next call.
    mIncludeExcludeUndo.pop_back();
    Records& records = group->records;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
    {
        // The input is found by token at undo time, because the bundle's inputs may have changed
        // since. A record whose data set is no longer on an input is passed over.
        if (ZDataInput* input = FindMatchingInput(it->dataToken, kSameData))
            it->result = DataError::Enum(input->ReverseIncludeExcludeTransaction(it->transactionID));
    }
    return FirstFailure(records.rbegin(), records.rend(), DataError::TransactionIDNotFound);
}

bool ZDataBundle::InputHasExcludedData(unsigned int index) const
{
    const ZDataInput* input = ValidInput(index);
    return input != nullptr && input->HasExcludedData();
}

bool ZDataBundle::AnyInputHasExcludedData() const
{
    return std::any_of(mInputs.begin(), mInputs.end(),
                       [](const ZDataInput* in) { return in->HasExcludedData(); });
}

bool ZDataBundle::HasExcludedDataInRangeForInput(unsigned int index, unsigned int begin,
                                                 unsigned int end) const
{
    // The bounds are rows as the input presents them and are converted like those in
    // ExcludeDataForInput. An invalid input number gives false, here and in
    // HasNonExcludedDataInRangeForInput, so false from both does not mean an empty range.
    const ZDataInput* input = ValidInput(index);
    return input != nullptr && input->HasExcludedDataInRange(input->GetReferenceIndex(begin, true),
                                                             input->GetReferenceIndex(end, false));
}

bool ZDataBundle::HasNonExcludedDataInRangeForInput(unsigned int index, unsigned int begin,
                                                    unsigned int end) const
{
    const ZDataInput* input = ValidInput(index);
    return input != nullptr && input->HasNonExcludedDataInRange(input->GetReferenceIndex(begin, true),
                                                                input->GetReferenceIndex(end, false));
}

// ---------------------------------------------------------------------------------------------------------
// Batch deletion

void ZDataBundle::PrepareBatchInfoListToDeleteSelectedDataForInput(ZDataInput* input,
                                                                   QList<ZInputBatchInfo>& batches,
                                                                   bool internalOnly)
{
    ZSelectionSet* set =
        input == nullptr || IsTimeOrIndexInput(*input) ? nullptr : GetSelectionSetFromInput(*input);
    if (set == nullptr)
        return;
    ZSelectionList selections;
    set->GetListOfAllSelections(selections);
    for (const ZSelection& selection : selections)
    {
        // With internalOnly set, selections not marked internal are left out of the batch list.
        if (internalOnly && !selection.internal)
            continue;
        ZInputBatchInfo batch;
        batch.inputNumber = input->GetInputIndex();
        selection.GetOrderedIndexRange(batch.beginIndex, batch.endIndex);
        batches.append(batch);
    }
}

// Scans the input's rows block by block and turns each unbroken run of excluded rows into one
// batch. The batches are gathered in a local list and appended at the end, so a failed read adds
// nothing to the caller's list.
void ZDataBundle::PrepareBatchInfoListToDeleteExcludedDataForInput(ZDataInput* input,
                                                                   QList<ZInputBatchInfo>& batches)
{
    if (input == nullptr || IsTimeOrIndexInput(*input))
        return;
    QList<ZInputBatchInfo> found;
    const unsigned int size = input->GetDataSize();
    unsigned int runBegin = kNoIndex;
    auto closeRun = [&](unsigned int last)
    {
        ZInputBatchInfo batch;
        batch.inputNumber = input->GetInputIndex();
        batch.beginIndex = runBegin;
        batch.endIndex = last;
        // The scan counts rows as the input reads them, so DeleteData must convert these bounds
        // with GetReferenceIndex.
        batch.readIndexes = true;
        found.append(batch);
        runBegin = kNoIndex;
    };
    QVector<ZDataValue> values;
    for (unsigned int first = 0; first < size;)
    {
        unsigned int count = std::min(kExcludedScanBlock, size - first);
        values.clear();
        // The count is passed in as a request and used afterwards as the number of rows to
        // advance. A count of zero has to end the scan, or the loop would never move on.
        if (input->GetDataRangeAtIndex(first, count, values) != DataError::NoError || count == 0)
            return;
        for (unsigned int i = 0; i < count && i < unsigned(values.size()); ++i)
        {
            const bool excluded = (values[int(i)].GetAttributes() & ZDataValue::ExcludedFlag) != 0;
            // runBegin lives outside the block loop, so a run can cross from one block to the
            // next. With rows 3 to 5 excluded, row 3 opens the run and row 6 closes it with 5 as
            // its last row.
            if (excluded && runBegin == kNoIndex)
                runBegin = first + i;
            else if (!excluded && runBegin != kNoIndex)
                closeRun(first + i - 1);
        }
        first += count;
    }
    // A run that reaches the last row meets no later row to close it.
    if (runBegin != kNoIndex)
        closeRun(size - 1);
    batches.append(found);
}

// Merges the batches into non-overlapping ranges for each data set, then deletes them and records
// the successful ones as one undo group. Merging matters because two inputs may show the same data
// set and batches may overlap; without it, a row could be deleted twice. A failed range does not
// stop the others; the first failure other than InvalidOperation is returned.
ZData::DataError::Enum ZDataBundle::DeleteData(const QList<ZInputBatchInfo>& batches)
{
    QList<InputRangeRec> pending;
    for (const ZInputBatchInfo& batch : batches)
    {
        ZDataInput* input = ValidInput(batch.inputNumber);
        if (input == nullptr)
            continue;
        // This data set's pending ranges, ascending.
        QList<InputRangeRec> current;
        const ZDataToken token = input->GetDataToken();
        // Pending ranges of one data set are held highest first, so taking them out in turn and
        // prepending them gives ascending order. The index stays put after takeAt, as the next
        // element has moved into its place.
        for (int i = 0; i < pending.size();)
        {
            if (SameData(mStore, pending[i].input->GetDataToken(), token))
                current.prepend(pending.takeAt(i));
            else
                ++i;
        }
        InputRangeRec range;
        range.input = input;
        range.begin = batch.readIndexes ? input->GetReferenceIndex(batch.beginIndex, true) : batch.beginIndex;
        range.end = batch.readIndexes ? input->GetReferenceIndex(batch.endIndex, false) : batch.endIndex;
        if (current.isEmpty())
            current.append(range);
        else if (range.end < current.first().begin)
            current.prepend(range);
        else if (range.begin > current.last().end)
            current.append(range);
        else
        {
            // Here the new range overlaps others or fits in a gap. With 10-20 and 30-40 present
            // and 15-35 added, k is 0 and the start becomes 10; 10-20 is swallowed, 30-40 extends
            // the end to 40, and 10-40 is inserted. Adding 22-25 instead gives k = 1 and changes
            // neither neighbour.
            int k = 0;
            while (k < current.size() && current[k].end < range.begin)
                ++k;
            range.begin = std::min(range.begin, current[k].begin);
            while (k < current.size() && current[k].end <= range.end)
                current.removeAt(k);
            if (k < current.size() && current[k].begin <= range.end)
            {
                range.end = std::max(range.end, current[k].end);
                current.removeAt(k);
            }
            current.insert(k, range);
        }
        // Ranges go back highest first, so deleting one does not move the rows of those of the
        // same data set still to come.
        for (int i = current.size() - 1; i >= 0; --i)
            pending.append(current[i]);
    }

    auto group = std::make_unique<DataSetTransactionReversalGroup>();
    group->groupID = NewGroupID();
    for (InputRangeRec& range : pending)
    {
        DataSetTransactionReversalRec record;
        record.dataToken = range.input->GetDataToken();
        range.result = DataError::Enum(
            range.input->DeleteDataRangeAtIndex(record.transactionID, range.begin, range.end, true));
        // A range that was not deleted gets no record and moves no selections.
        if (range.result != DataError::NoError)
            continue;
        AdjustSelectionsForDeletion(record.selectionAdjustmentID, record.dataToken, range.begin, range.end);
        group->records.append(record);
    }
    // The group is pushed even when it has no records, so each DeleteData call is matched by one
    // ReverseLastDeleteData call.
    mDeleteUndo.push_back(std::move(group));
    return FirstFailure(pending.begin(), pending.end(), DataError::InvalidOperation);
}

// Recovers the ranges of the newest group in the opposite order to their deletion, so rows return
// lowest first and the higher positions are right again when their turn comes. With nothing to
// undo it returns NoError, unlike ReverseLastIncludeExcludeTransaction.
ZData::DataError::Enum ZDataBundle::ReverseLastDeleteData()
{
    if (mDeleteUndo.empty())
        return DataError::NoError;
    std::unique_ptr<DataSetTransactionReversalGroup> group = std::move(mDeleteUndo.back());
    mDeleteUndo.pop_back();
    Records& records = group->records;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
    {
        ZDataInput* input = FindMatchingInput(it->dataToken, kSameData);
        if (input == nullptr)
            continue;
        it->result = DataError::Enum(input->RecoverDeletedDataBlock(it->transactionID));
        // Selections move back only over rows that came back.
        if (it->result == DataError::NoError && !it->selectionAdjustmentID.IsNull())
            RecoverSelectionsForUndeletion(it->selectionAdjustmentID);
    }
    // Failures are reported in the order of deletion, not in the order of recovery used above.
    return FirstFailure(records.begin(), records.end(), DataError::TransactionIDNotFound);
}

void ZDataBundle::AdjustSelectionsForDeletion(ExperimentUID& adjustmentID, const ZDataToken& token,
                                              unsigned int begin, unsigned int end)
{
    // Resetting the ID first means that without a manager the record holds a fresh ID and not one
    // left from an earlier adjustment.
    adjustmentID = ExperimentUID();
    if (ZSelectionManager* manager = ZSelectionManager::Instance())
        manager->AdjustSelectionsForDataDeletion(adjustmentID, token, mSelectionScopeID, begin, end);
}

void ZDataBundle::RecoverSelectionsForUndeletion(const ExperimentUID& adjustmentID)
{
    if (ZSelectionManager* manager = ZSelectionManager::Instance())
        manager->RecoverSelectionsForDataUndeletion(adjustmentID);
}
