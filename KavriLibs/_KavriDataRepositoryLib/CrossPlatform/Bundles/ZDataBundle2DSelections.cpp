/*
 * Keeps the x and y selections of a two-input bundle linked, and applies exclude, include and
 * delete to the data they cover. Selections normally live in a ZSelectionSet per input, reached
 * through the selection manager, while the value range of a time x input is held in
 * mCurrentSelection. The update, delete and list methods must therefore look at both places.
 * Exclude and include collect transaction records into one group for a later reversal; deletes
 * collect batches from the inputs and hand them to DeleteData together.
 */
#include "ZDataBundle2D.h"
#include "ZDataInput.h"
#include "ZInputBatchInfo.h"
#include "ZScopeAndSetReference.h"
#include "ZSelectionManager.h"
#include "ZSelectionSet.h"
#include "ZSelectionSetKey.h"

using namespace ZData;

namespace
{
// Returns the list by value, so a range-for loop owns it for as long as it runs, even while the
// loop body calls back into the set.
ZSelectionList AllSelections(ZSelectionSet& set)
{
    ZSelectionList selections;
    set.GetListOfAllSelections(selections);
    return selections;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Linked x/y selections

void ZDataBundle2D::AddSelections(unsigned int firstInput, ZDataValue& firstBegin, ZDataValue& firstEnd,
                                  ZSelection& first, unsigned int secondInput, ZDataValue& secondBegin,
                                  ZDataValue& secondEnd, ZSelection& second)
{
    // Each side is added only if its input exists. The two are linked only when both were added,
    // so a lone selection stays unlinked.
    const bool firstValid = GetInput(firstInput) != nullptr;
    if (firstValid)
        first = ZDataBundle::AddSelection(firstInput, firstBegin, firstEnd);
    if (GetInput(secondInput) == nullptr)
        return;
    second = ZDataBundle::AddSelection(secondInput, secondBegin, secondEnd);
    ZSelectionManager* manager = ZSelectionManager::Instance();
    if (firstValid && manager != nullptr)
        manager->UpdateSelections(first, second, GetInput(firstInput), GetInput(secondInput));
}

void ZDataBundle2D::AddSelections(ZSelection& first, ZSelection& second)
{
    first.bundle = this;
    second.bundle = this;
    ZSelectionManager* manager = ZSelectionManager::Instance();
    // The selection is created on input 0 and stretched to an infinite range. If no manager exists
    // or the ID is null, both arguments keep only the bundle pointer set above.
    const ExperimentUID id = CreateSelection(0, false);
    if (manager == nullptr || id.IsNull())
        return;
    first = manager->GetSelection(id);
    // The assignment above replaced the whole object, including the bundle pointer set at the top,
    // so it has to be set again.
    first.bundle = this;
    first.SetInfiniteRange();
    UpdateSelection(0, first, false);
}

// Brings both selections into their sets, creating IDs and sets where they are lacking, then links
// them. An inactive selection on either side clears both. The arguments may be overwritten with
// newly added selections, so callers should use them afterwards instead of their old copies.
void ZDataBundle2D::UpdateSelections(unsigned int firstInput, ZSelection& first, unsigned int secondInput,
                                     ZSelection& second, bool force)
{
    first.bundle = this;
    second.bundle = this;
    ZDataInput* inputs[] = {GetInput(firstInput), GetInput(secondInput)};
    ZSelectionManager* manager = ZSelectionManager::Instance();
    if (inputs[0] == nullptr || inputs[1] == nullptr || manager == nullptr)
        return;
    ZSelection* selections[] = {&first, &second};
    const unsigned int numbers[] = {firstInput, secondInput};
    ZSelectionSet* sets[] = {manager->GetSelectionSet(first.selectionID),
                             manager->GetSelectionSet(second.selectionID)};
    // Skips the work when both sets already hold the same ranges, unless forced. If either set
    // does not exist yet, the update goes ahead.
    if (sets[0] != nullptr && sets[1] != nullptr && sets[0]->CheckForMatchingDataRange(first) &&
        sets[1]->CheckForMatchingDataRange(second) && !force)
        return;

    // This comes before the value-range test, so selections of other types can be switched off as
    // well.
    if (!first.active || !second.active)
    {
        // Goes through the second selection before the first. A side without a set is passed over,
        // yet mCurrentSelection is cleared in either case.
        for (int i = 1; i >= 0; --i)
        {
            if (sets[i] == nullptr)
                continue;
            sets[i]->StopSelectionThread();
            manager->DeleteAllSelectionsForSelectionID(selections[i]->selectionID);
            sets[i]->NotifyActivationChanged(*selections[i], *selections[i]);
        }
        mCurrentSelection = ZSelection();
        return;
    }
    if (first.type != ZSelection::ValueRange)
        return;

    for (int i = 0; i < 2; ++i)
    {
        ZSelection& selection = *selections[i];
        ZDataInput& input = *inputs[i];
        // A null ID means the selection was never added. The base class adds it, and the result
        // replaces the caller's object, so the steps below work with what was added.
        if (selection.selectionID.IsNull())
        {
            ZDataValue begin = selection.beginValue;
            ZDataValue end = selection.endValue;
            selection = ZDataBundle::AddSelection(numbers[i], begin, end);
        }
        ZSelectionSet* set = GetSelectionSetFromInput(input);
        // The first selection on an input has no set yet, so one is created for its data token in
        // the bundle's scope and attached to the input through an adapter.
        if (set == nullptr)
        {
            set = manager->CreateSelectionSet(selection.dataToken, GetSelectionScope());
            InsertInputSelectionAdapter(input, set);
        }
        // A time x input keeps its value range as the bundle's current selection.
        if (i == 0 && GetSourceTypeOfInput(numbers[i]) == DataSourceType::TimeMeasurement)
            mCurrentSelection = selection;
        else if (set != nullptr &&
                 set->GetSelection(selection.selectionID).selectionID == selection.selectionID)
        {
            // Already in its set: a second copy would be counted twice.
            ZSelectionResult empty;
            set->UpdateSelection(selection, true, true, empty);
        }
        else if (set != nullptr)
            set->AddSelection(selection, true);
    }
    // Linking comes last, because only now have both selections passed through the ID and set
    // steps above.
    manager->UpdateSelections(first, second, inputs[0], inputs[1]);
}

void ZDataBundle2D::UpdateSelections()
{
    ZSelectionManager* manager = ZSelectionManager::Instance();
    if (manager == nullptr || mXInput == nullptr || mYInput == nullptr)
        return;
    // A side without a set or without a suitable selection keeps a default-constructed one, and
    // the manager is still called with the pair.
    ZSelection found[2];
    ZDataInput* inputs[] = {mXInput, mYInput};
    for (int i = 0; i < 2; ++i)
    {
        // The set is looked up by scope and persistable data token, not through the input's
        // adapter.
        const ZScopeAndSetReference reference(
            GetSelectionScope(), ZSelectionSetKey(ZDataBundle::GetPersistableDataTokenForInput(*inputs[i])));
        ZSelectionSet* set = manager->GetSelectionSetFromScopeAndSetReference(reference);
        if (set == nullptr)
            continue;
        for (const ZSelection& selection : AllSelections(*set))
        {
            // The first value range that is not internal wins; later ones in the same set are
            // ignored.
            if (!selection.internal && selection.type == ZSelection::ValueRange)
            {
                found[i] = selection;
                break;
            }
        }
    }
    manager->UpdateSelections(found[0], found[1], mXInput, mYInput);
}

void ZDataBundle2D::DeleteSelections(const ExperimentUID& first, const ExperimentUID&)
{
    if (ZSelectionManager* manager = ZSelectionManager::Instance())
        manager->DeleteSelection(first);
}

void ZDataBundle2D::DeleteSelection(unsigned int input, const ExperimentUID& selectionID)
{
    // UpdateSelections keeps the range of a time x input here and not in a set, so it is dropped
    // before the base class handles the ID.
    if (input == 0 && mCurrentSelection.type == ZSelection::ValueRange)
        mCurrentSelection = ZSelection();
    ZDataBundle::DeleteSelection(input, selectionID);
}

QList<ZSelection> ZDataBundle2D::GetSelectionList(unsigned int input) const
{
    QList<ZSelection> list = ZDataBundleSeam::GetSelectionList(input);
    // The held selection is offered only when the base list is empty, so it does not appear beside
    // selections from a set. Only input 0 can have one.
    if (input == 0 && mCurrentSelection.type == ZSelection::ValueRange && list.isEmpty() &&
        mCurrentSelection != ZSelection::EMPTY_SELECTION)
        list.append(mCurrentSelection);
    return list;
}

// ---------------------------------------------------------------------------------------------------------
// Exclude, include and delete over both inputs

DataError::Enum ZDataBundle2D::ExcludeCurrentSelection()
{
    QVector<DataSetTransactionReversalRec> records;
    DataError::Enum code = DataError::NoError;
    // Stops at the first input that fails. The list holds plain pointers that are dereferenced
    // here, so it must not contain null.
    for (ZDataInput* input : mInputs)
    {
        code = ExcludeSelectedDataForInput(*input, records);
        if (code != DataError::NoError)
            break;
    }
    // Also reached after a failure, so that what was recorded up to then can still be reversed.
    PushIncludeExcludeGroup(records);
    return code;
}

DataError::Enum ZDataBundle2D::ReverseLastExcludeCurrentSelection()
{
    // Exclude and include share one history. This reverses the latest entry of either kind, just
    // as ReverseLastIncludeCurrentSelection does.
    return ReverseLastIncludeExcludeTransaction();
}

DataError::Enum ZDataBundle2D::IncludeCurrentSelection()
{
    QVector<DataSetTransactionReversalRec> records;
    DataError::Enum code = DataError::NoError;
    for (ZDataInput* input : mInputs)
    {
        // Time and index inputs are treated as having no set, so they are skipped.
        ZSelectionSet* set = IsTimeOrIndexInput(*input) ? nullptr : GetSelectionSetFromInput(*input);
        if (set == nullptr)
            continue;
        for (ZSelection& selection : AllSelections(*set))
        {
            // Only internal selections are included again; the others are left as they are.
            if (!selection.internal)
                continue;
            DataSetTransactionReversalRec record;
            code = DataError::Enum(
                input->IncludeData(record.transactionID, selection.beginIndex, selection.endIndex));
            if (code != DataError::NoError)
                break;
            // The flag must be cleared and written back to the set, since
            // CurrentSelectionHasExcludedData answers from this flag and does not read the rows.
            selection.containsExcludedData = false;
            ZSelectionResult empty;
            set->UpdateSelection(selection, false, true, empty);
            // The record is kept only after IncludeData succeeded, and the token tells which
            // input's data the transaction belongs to.
            record.dataToken = input->GetDataToken();
            records.append(record);
        }
    }
    PushIncludeExcludeGroup(records);
    return code;
}

DataError::Enum ZDataBundle2D::IncludeAllData()
{
    return ZDataBundle::IncludeAllData();
}

DataError::Enum ZDataBundle2D::ReverseLastIncludeCurrentSelection()
{
    return ReverseLastIncludeExcludeTransaction();
}

bool ZDataBundle2D::HasExcludedData() const
{
    return AnyInputHasExcludedData();
}

bool ZDataBundle2D::CurrentSelectionHasExcludedData() const
{
    // Answers from the flag stored on each selection, so it is only as current as the last update
    // of the sets.
    for (ZDataInput* input : mInputs)
    {
        ZSelectionSet* set = GetSelectionSetFromInput(*input);
        if (set == nullptr)
            continue;
        for (const ZSelection& selection : AllSelections(*set))
        {
            if (selection.containsExcludedData)
                return true;
        }
    }
    return false;
}

bool ZDataBundle2D::CurrentSelectionHasNonExcludedData() const
{
    for (ZDataInput* input : mInputs)
    {
        ZSelectionSet* set = IsTimeOrIndexInput(*input) ? nullptr : GetSelectionSetFromInput(*input);
        if (set == nullptr)
            continue;
        for (const ZSelection& selection : AllSelections(*set))
        {
            if (selection.type != ZSelection::IndexRange)
                continue;
            unsigned int lower = kNoIndex;
            unsigned int upper = kNoIndex;
            selection.GetOrderedIndexRange(lower, upper);
            // Reads the two end rows of each index range: for rows 9 to 4, ordered first, these
            // are rows 4 and 9. A row that cannot be read does not count as non-excluded.
            for (unsigned int row : {lower, upper})
            {
                ZDataValue value;
                if (input->GetDataAtIndexFromDataStream(row, value) == DataError::NoError &&
                    (value.GetAttributes() & ZDataValue::ExcludedFlag) == 0)
                    return true;
            }
        }
    }
    return false;
}

DataError::Enum ZDataBundle2D::DeleteSelectedData()
{
    // Batches from all inputs are gathered before anything is deleted, so row numbers are not
    // shifted by an earlier deletion while they are collected. With nothing selected, DeleteData
    // is not called and the result is NoError.
    QList<ZInputBatchInfo> batches;
    for (ZDataInput* input : mInputs)
        PrepareBatchInfoListToDeleteSelectedDataForInput(input, batches, true);
    return batches.isEmpty() ? DataError::NoError : DeleteData(batches);
}

DataError::Enum ZDataBundle2D::DeleteExcludedData()
{
    QList<ZInputBatchInfo> batches;
    for (ZDataInput* input : mInputs)
        PrepareBatchInfoListToDeleteExcludedDataForInput(input, batches);
    return batches.isEmpty() ? DataError::NoError : DeleteData(batches);
}

DataError::Enum ZDataBundle2D::ReverseLastDeleteData()
{
    const DataError::Enum code = ZDataBundle::ReverseLastDeleteData();
    if (code != DataError::NoError)
        return code;
    // Once the rows are back, the x and y selections are looked up and linked again. After a
    // failed reversal the selections are left alone.
    UpdateSelections();
    return DataError::NoError;
}
