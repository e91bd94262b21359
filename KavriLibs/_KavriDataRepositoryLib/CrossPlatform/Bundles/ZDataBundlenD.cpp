/*
 * Carries out reads, edits, exclusions, deletions and selection changes on the inputs of a bundle
 * that may hold any number of them. Much of the work passes straight to the base bundle or the
 * aligner, while per-input questions look the input up first and answer for a missing one with
 * false, zero or an error code. Edits over several inputs gather their reversal records in one
 * list and push it as a single group. Deletions over selected or excluded data likewise build one
 * batch list for one base call. Selection events are repeated per matching input.
 */
#include "ZDataBundlenD.h"
#include "IDataInfo.h"
#include "IDataStore.h"
#include "ZDataInput.h"
#include "ZInputBatchInfo.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionUpdatedEventArgs.h"

using ZData::DataError;

ZDataBundlenD::ZDataBundlenD(ZData::IDataStore* store, ZData::IDataBundleOwner* owner)
    : ZDataBundleSeam(store, owner, ZData::BundleType::nD)
{
}

ZDataBundlenD::~ZDataBundlenD() = default;

void ZDataBundlenD::BeginBatchAdd()
{
    // The base class has to be named: an unqualified call would pick this override again and
    // recurse without end. The same holds for the other forwarding methods here that share their
    // name with the base method.
    ZDataBundle::BeginBatchAdd();
}

void ZDataBundlenD::EndBatchAdd()
{
    ZDataBundle::EndBatchAdd();
}

unsigned int ZDataBundlenD::AddDataInput(const ZDataToken& token)
{
    return ZDataBundle::AddDataInput(token);
}

DataError::Enum ZDataBundlenD::RemoveDataInput(unsigned int input)
{
    return ZDataBundle::RemoveDataInput(input);
}

unsigned int ZDataBundlenD::GetMaxDataSizeOfAllInputs(bool nonPreview) const
{
    // The size comes from the aligner, which CompleteAlignment also asks, so with nonPreview false
    // both work from the same row count.
    return GetAligner().GetMaxDataSizeOfAllInputs(nonPreview);
}

unsigned int ZDataBundlenD::GetNonPreviewDataSizeForInput(unsigned int input) const
{
    ZDataInput* in = GetInput(input);
    // Zero stands for an input that does not exist as well as for one without non-preview data, so
    // a caller that must tell them apart has to check the input itself.
    return in != nullptr ? in->GetNonPreviewDataSize() : 0;
}

bool ZDataBundlenD::LendDataRangeOfInput(unsigned int input, unsigned int row, unsigned int count,
                                         const ZDataValueRunVisitor& visit) const
{
    ZDataInput* in = GetInput(input);
    // The tests run left to right: a missing input or a count of 0 gives false before the input is
    // asked to lend anything, so visit is not called in those cases.
    return in != nullptr && count > 0 && in->LendDataRange(row, count, visit);
}

DataError::Enum ZDataBundlenD::GetCurrentDataValueForInput(unsigned int input, ZDataValue& value) const
{
    return GetCurrentDataFromInput(input, value);
}

DataError::Enum ZDataBundlenD::GetCurrentDataValueForInput(unsigned int input, ZStringValue& value) const
{
    return GetCurrentDataFromInput(input, value);
}

DataError::Enum ZDataBundlenD::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                      const ZDataValue& independent, const ZDataValue& value)
{
    return ZDataBundle::SetDataAtIndexForInput(input, row, independent, value);
}

DataError::Enum ZDataBundlenD::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                      const ZDataValue& independent,
                                                      const ZStringValue& value)
{
    return ZDataBundle::SetDataAtIndexForInput(input, row, independent, value);
}

DataError::Enum ZDataBundlenD::InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                         const ZDataValue& independent,
                                                         const ZDataValue& value)
{
    return ZDataBundle::InsertDataAtIndexForInput(input, row, independent, value);
}

DataError::Enum ZDataBundlenD::InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                         const ZDataValue& independent,
                                                         const ZStringValue& value)
{
    return ZDataBundle::InsertDataAtIndexForInput(input, row, independent, value);
}

DataError::Enum ZDataBundlenD::ClearDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                             unsigned int last)
{
    return ZDataBundle::ClearDataRangeAtIndexForInput(input, first, last);
}

DataError::Enum ZDataBundlenD::DeleteDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                              unsigned int last)
{
    return ZDataBundle::DeleteDataRangeAtIndexForInput(input, first, last);
}

DataError::Enum ZDataBundlenD::DeleteData(const QList<ZData::ZInputBatchInfo>& batches)
{
    return ZDataBundle::DeleteData(batches);
}

// Looks the input up and runs the IDataInfo query, given as a member pointer, on its data set. A
// missing input, an info-only input and an input without a data set answer false, so the state
// queries built on this need no checks of their own.
bool ZDataBundlenD::InputSetIs(unsigned int input, bool (ZData::IDataInfo::*state)() const) const
{
    ZDataInput* in = GetInput(input);
    if (in == nullptr || in->IsInfoOnly())
        return false;
    ZData::IDataInfo* set = in->GetDataInfo();
    // The query is bound to the set here: with &IDataInfo::IsReplaying passed in, this is the same
    // as set->IsReplaying().
    return set != nullptr && (set->*state)();
}

bool ZDataBundlenD::IsInputActivelyCollectingData(unsigned int input) const
{
    return InputSetIs(input, &ZData::IDataInfo::IsCollectingData);
}

bool ZDataBundlenD::IsInputActivelyReplayingData(unsigned int input) const
{
    return InputSetIs(input, &ZData::IDataInfo::IsReplaying);
}

bool ZDataBundlenD::InputHasPreviewData(unsigned int input) const
{
    return InputSetIs(input, &ZData::IDataInfo::IsCollectingPreviewData);
}

bool ZDataBundlenD::InputHasTargetedPreviewData(unsigned int input, const ZDataToken& token) const
{
    // The second GetInput needs no null check because InputHasPreviewData is true only for an
    // input that was found. Swapping the operands would dereference null for an unknown number.
    return InputHasPreviewData(input) && GetInput(input)->MatchesToken(token);
}

namespace
{
// Manual and PreStart are the modes in which a preview value can be read. In another mode both
// GetCurrentPreviewValue overloads report ValueNotFound.
bool IsPreviewRecording(ZData::RecordingMode::Enum mode)
{
    return mode == ZData::RecordingMode::Manual || mode == ZData::RecordingMode::PreStart;
}
} // namespace

DataError::Enum ZDataBundlenD::GetCurrentPreviewValue(unsigned int input, ZDataValue& value) const
{
    ZData::IRepository* repository = mStore;
    // The mode is tested before the input, so an unknown input outside the preview modes yields
    // ValueNotFound and not InputIndexInvalid. On the early returns value keeps what the caller
    // had in it.
    if (repository == nullptr || !IsPreviewRecording(repository->GetRecordingMode()))
        return DataError::ValueNotFound;
    ZDataInput* in = GetInput(input);
    if (in == nullptr)
        return DataError::InputIndexInvalid;
    return DataError::Enum(in->GetCurrentPreviewDataValue(value));
}

DataError::Enum ZDataBundlenD::GetCurrentPreviewValue(unsigned int input, ZStringValue& value) const
{
    // Reset before the first test, so an early return leaves a default string value and not the
    // caller's old one, unlike the ZDataValue overload.
    value = ZStringValue();
    if (!IsPreviewRecording(GetRecordingState().mode))
        return DataError::ValueNotFound;
    ZDataInput* in = GetInput(input);
    if (in == nullptr)
        return DataError::InputIndexInvalid;
    return DataError::Enum(in->GetCurrentPreviewDataValue(value));
}

void ZDataBundlenD::SetSelection(unsigned int input, ZSelection& selection)
{
    ZDataBundle::SetSelection(input, selection);
}

// Applies one base-class edit, passed as a member pointer, to the batches in list order. A failing
// batch does not stop the loop, and the next batch replaces its code: for inputs 0, 99 and 1,
// where 99 is unknown, the result is whatever the edit of input 1 returns. An empty list returns
// NoError.
DataError::Enum ZDataBundlenD::EditRanges(const QList<ZData::ZInputBatchInfo>& batches, InputEdit edit)
{
    ReversalRecords records;
    DataError::Enum result = DataError::NoError;
    for (const ZData::ZInputBatchInfo& batch : batches)
    {
        ZDataInput* in = GetInput(batch.inputNumber);
        // The range is read as read indexes whatever the record's flag says.
        result = in != nullptr ? (this->*edit)(*in, batch.beginIndex, batch.endIndex, records)
                               : DataError::InputIndexInvalid;
    }
    // Pushed once after the loop, so the records of all batches form one group and are reversed
    // together.
    PushIncludeExcludeGroup(records);
    return result;
}

DataError::Enum ZDataBundlenD::EditInputs(const QList<unsigned int>& inputs, WholeInputEdit edit)
{
    ReversalRecords records;
    DataError::Enum result = DataError::NoError;
    for (unsigned int input : inputs)
    {
        // A number from the caller may name no input.
        ZDataInput* in = GetInput(input);
        // As in EditRanges, the code of the last entry wins. An input listed twice is edited
        // twice, and both edits write to the same records.
        result = in != nullptr ? (this->*edit)(*in, records) : DataError::InputIndexInvalid;
    }
    PushIncludeExcludeGroup(records);
    return result;
}

DataError::Enum ZDataBundlenD::ExcludeDataForInputs(const QList<ZData::ZInputBatchInfo>& batches)
{
    return EditRanges(batches, &ZDataBundle::ExcludeDataForInput);
}

DataError::Enum ZDataBundlenD::IncludeDataForInputs(const QList<ZData::ZInputBatchInfo>& batches)
{
    return EditRanges(batches, &ZDataBundle::IncludeDataForInput);
}

DataError::Enum ZDataBundlenD::ExcludeSelectedDataForInputs(const QList<unsigned int>& inputs)
{
    return EditInputs(inputs, &ZDataBundle::ExcludeSelectedDataForInput);
}

DataError::Enum ZDataBundlenD::IncludeAllDataForInputs(const QList<unsigned int>& inputs)
{
    return EditInputs(inputs, &ZDataBundle::IncludeAllDataForInput);
}

bool ZDataBundlenD::InputHasExcludedData(unsigned int input) const
{
    return ZDataBundle::InputHasExcludedData(input);
}

bool ZDataBundlenD::AnyInputHasExcludedData() const
{
    return ZDataBundle::AnyInputHasExcludedData();
}

bool ZDataBundlenD::HasExcludedDataInRangeForInput(unsigned int input, unsigned int first,
                                                   unsigned int last) const
{
    return ZDataBundle::HasExcludedDataInRangeForInput(input, first, last);
}

bool ZDataBundlenD::HasNonExcludedDataInRangeForInput(unsigned int input, unsigned int first,
                                                      unsigned int last) const
{
    return ZDataBundle::HasNonExcludedDataInRangeForInput(input, first, last);
}

// Makes the same call as ReverseLastIncludeDataForInputs and passes no kind, so the method name
// chosen has no influence on which group is taken back.
DataError::Enum ZDataBundlenD::ReverseLastExcludeDataForInputs()
{
    return ReverseLastIncludeExcludeTransaction();
}

DataError::Enum ZDataBundlenD::ReverseLastIncludeDataForInputs()
{
    return ReverseLastIncludeExcludeTransaction();
}

DataError::Enum ZDataBundlenD::IncludeAllData()
{
    return ZDataBundle::IncludeAllData();
}

DataError::Enum ZDataBundlenD::DeleteSelectedDataForInputs(QList<unsigned int> inputs)
{
    // The inputs fill one shared list, so the deletion reaches the base as one call. Unknown
    // numbers are skipped without an error, unlike in EditInputs, which reports InputIndexInvalid.
    QList<ZData::ZInputBatchInfo> batches;
    for (unsigned int input : inputs)
        if (ZDataInput* in = GetInput(input))
            PrepareBatchInfoListToDeleteSelectedDataForInput(in, batches, false);
    return batches.isEmpty() ? DataError::NoError : ZDataBundle::DeleteData(batches);
}

DataError::Enum ZDataBundlenD::DeleteExcludedDataForInputs(QList<unsigned int> inputs)
{
    QList<ZData::ZInputBatchInfo> batches;
    for (unsigned int input : inputs)
        if (ZDataInput* in = GetInput(input))
            PrepareBatchInfoListToDeleteExcludedDataForInput(in, batches);
    // An empty list means there was nothing to delete, which counts as success, and the base is
    // not called.
    return batches.isEmpty() ? DataError::NoError : ZDataBundle::DeleteData(batches);
}

DataError::Enum ZDataBundlenD::ReverseLastDeleteData()
{
    return ZDataBundle::ReverseLastDeleteData();
}

void ZDataBundlenD::UpdateSelection(unsigned int input, ZSelection& selection, bool activate)
{
    // Set before the base call, so the base already works on a selection that names this bundle.
    selection.bundle = this;
    ZDataBundle::UpdateSelection(input, selection, activate);
}

void ZDataBundlenD::CompleteAlignment()
{
    ZBundleAligner& aligner = GetAligner();
    const unsigned int rows = aligner.GetMaxDataSizeOfAllInputs(false);
    // Without rows there is no tail to align, and the unsigned rows - 1 would wrap round to the
    // largest value.
    if (rows != 0)
    {
        // A strict aligner resumes after the last aligned index, another one after the last
        // reported index. With 10 rows and a last index of 6, the task covers rows 7 to 9.
        const unsigned int last =
            aligner.IsStrict() ? aligner.GetLastAlignedIndex() : aligner.GetLastReportedIndex();
        aligner.AddAligningTask(last + 1, rows - 1, ZData::BundleDataChangeAction::UserRequested,
                                ZData::DataValueChangeAction::Undefined);
    }
    // Comes after the task is added, so the tail is already queued when the base completes the
    // alignment.
    ZDataBundle::CompleteAlignment();
}

// Compares tokens by source and data set, so two inputs reading the selection's data set give two
// raises. The raises share one args object, so a change made by one handler is seen by the next.
// Without a store nothing is raised.
template <class Args>
void ZDataBundlenD::RaisePerMatchingInput(ZEvent<ZData::IDataBundle&, Args&>& event, Args& args)
{
    ZData::IRepository* repository = mStore;
    if (repository == nullptr)
        return;
    const auto criteria =
        ZData::MatchCriteria::Enum(ZData::MatchCriteria::MatchSource | ZData::MatchCriteria::MatchDataSet);
    // HasDelegates is asked again for each matching input, since a handler may have detached
    // itself during the raise before.
    for (ZDataInput* input : GetInputs())
        if (repository->CompareTokens(input->GetDataToken(), args.Selection.dataToken, criteria) &&
            event.HasDelegates())
            event.Raise(*this, args);
}

void ZDataBundlenD::RaiseSelectionAddedEvent(ZData::ZSelectionEventArgs& args)
{
    RaisePerMatchingInput(SelectionAdded, args);
}

void ZDataBundlenD::RaiseSelectionUpdatedEvent(ZData::ZSelectionUpdatedEventArgs& args)
{
    // Args is deduced from the argument, which lets this event use its own type; the template
    // needs it to have a Selection with a dataToken.
    RaisePerMatchingInput(SelectionUpdated, args);
}

void ZDataBundlenD::RaiseSelectionActivatedEvent(ZData::ZSelectionEventArgs& args)
{
    RaisePerMatchingInput(SelectionActivated, args);
}

void ZDataBundlenD::RaiseSelectionDeactivatedEvent(ZData::ZSelectionEventArgs& args)
{
    RaisePerMatchingInput(SelectionDeactivated, args);
}

void ZDataBundlenD::RaiseSelectionDeletedEvent(ZData::ZSelectionEventArgs& args)
{
    RaisePerMatchingInput(SelectionDeleted, args);
}
