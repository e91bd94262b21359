/*
 * Declares a bundle with any number of inputs that joins two lines of inheritance: the shared
 * bundle behaviour of ZDataBundleSeam and the calling interface of IDataBundlenD. An override here
 * that matches a virtual method in both bases serves calls arriving through either. Inputs are
 * addressed by number, and where this class looks one up itself, a number that names none is
 * answered through the return value. The private helpers hold the work common to the multi-input
 * edits, the state queries and the selection events, so those methods only choose what to pass on.
 */
#pragma once
#include "IDataBundlenD.h"
#include "ZDataBundleSeam.h"

// Any number of inputs, for calculations: per-input values and exclusion, inclusion and deletion of data
// over several inputs, each call one undoable step.
class ZDataBundlenD : public ZDataBundleSeam, public ZData::IDataBundlenD
{
public:
    ZDataBundlenD(ZData::IDataStore* store, ZData::IDataBundleOwner* owner);
    ~ZDataBundlenD() override;

    unsigned int GetMaxDataSizeOfAllInputs(bool nonPreview) const override;
    unsigned int GetNonPreviewDataSizeForInput(unsigned int input) const override;
    // A false result also covers an unknown input and a count of 0, so it does not by itself mean
    // that reading the rows failed.
    bool LendDataRangeOfInput(unsigned int input, unsigned int row, unsigned int count,
                              const ZDataValueRunVisitor& visit) const override;
    ZData::DataError::Enum GetCurrentDataValueForInput(unsigned int input, ZDataValue& value) const override;
    ZData::DataError::Enum GetCurrentDataValueForInput(unsigned int input,
                                                       ZStringValue& value) const override;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZDataValue& value) override;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZStringValue& value) override;
    ZData::DataError::Enum InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                     const ZDataValue& independent,
                                                     const ZDataValue& value) override;
    ZData::DataError::Enum InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                     const ZDataValue& independent,
                                                     const ZStringValue& value) override;
    ZData::DataError::Enum ClearDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                         unsigned int last) override;
    ZData::DataError::Enum DeleteDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                          unsigned int last) override;
    // Takes ranges of several inputs in one list. The methods that delete selected or excluded
    // data end in the same base call once they have built such a list.
    ZData::DataError::Enum DeleteData(const QList<ZData::ZInputBatchInfo>& batches) override;
    // This query, the replay query and the preview query go through InputSetIs, so an info-only
    // input gives false for them whatever its data set is doing.
    bool IsInputActivelyCollectingData(unsigned int input) const override;
    bool IsInputActivelyReplayingData(unsigned int input) const override;
    bool InputHasPreviewData(unsigned int input) const override;
    // Answered from the aligning work still pending, not from a separate record of removed preview
    // rows.
    bool PreviewDataRemovedInPass() const override { return IsAligningDataPending(); }
    // Needs both preview data on the input and a match with the input's own token, so an unknown
    // input gives false.
    bool InputHasTargetedPreviewData(unsigned int input, const ZDataToken& token) const override;
    // Gives a value only in the Manual and PreStart recording modes. When the mode or the input is
    // refused, this overload leaves value untouched, while the string overload has already reset
    // it.
    ZData::DataError::Enum GetCurrentPreviewValue(unsigned int input, ZDataValue& value) const override;
    ZData::DataError::Enum GetCurrentPreviewValue(unsigned int input, ZStringValue& value) const override;
    void SetSelection(unsigned int input, ZSelection& selection) override;
    // NoError speaks for the last batch alone. A caller that must know about each batch has to
    // pass them one at a time, which also makes a separate undo group of each.
    ZData::DataError::Enum ExcludeDataForInputs(const QList<ZData::ZInputBatchInfo>& batches) override;
    ZData::DataError::Enum ExcludeSelectedDataForInputs(const QList<unsigned int>& inputs) override;
    bool InputHasExcludedData(unsigned int input) const override;
    bool AnyInputHasExcludedData() const override;
    bool HasExcludedDataInRangeForInput(unsigned int input, unsigned int first,
                                        unsigned int last) const override;
    bool HasNonExcludedDataInRangeForInput(unsigned int input, unsigned int first,
                                           unsigned int last) const override;
    // Interchangeable with ReverseLastIncludeDataForInputs, since both end in the same reversal
    // call.
    ZData::DataError::Enum ReverseLastExcludeDataForInputs() override;
    ZData::DataError::Enum IncludeDataForInputs(const QList<ZData::ZInputBatchInfo>& batches) override;
    ZData::DataError::Enum IncludeAllDataForInputs(const QList<unsigned int>& inputs) override;
    ZData::DataError::Enum IncludeAllData() override;
    ZData::DataError::Enum ReverseLastIncludeDataForInputs() override;
    // Unknown inputs in the list are passed over, and having nothing selected is reported as
    // NoError.
    ZData::DataError::Enum DeleteSelectedDataForInputs(QList<unsigned int> inputs) override;
    ZData::DataError::Enum DeleteExcludedDataForInputs(QList<unsigned int> inputs) override;
    ZData::DataError::Enum ReverseLastDeleteData() override;

    // Inputs come and go through the base class.
    void BeginBatchAdd() override;
    void EndBatchAdd() override;
    unsigned int AddDataInput(const ZDataToken& token) override;
    ZData::DataError::Enum RemoveDataInput(unsigned int input) override;

    // Changes the caller's object: selection.bundle points to this bundle afterwards, unless the
    // base call alters it again.
    void UpdateSelection(unsigned int input, ZSelection& selection, bool activate) override;
    void CompleteAlignment() override;

protected:
    // Raised once for every input that reads the selection's column.
    void RaiseSelectionAddedEvent(ZData::ZSelectionEventArgs& args) override;
    // Needs the store to compare tokens, so without one the event is not raised. The other
    // selection events follow the same rule.
    void RaiseSelectionUpdatedEvent(ZData::ZSelectionUpdatedEventArgs& args) override;
    void RaiseSelectionActivatedEvent(ZData::ZSelectionEventArgs& args) override;
    void RaiseSelectionDeactivatedEvent(ZData::ZSelectionEventArgs& args) override;
    void RaiseSelectionDeletedEvent(ZData::ZSelectionEventArgs& args) override;

private:
    using ReversalRecords = QVector<ZDataBundle::DataSetTransactionReversalRec>;
    using InputEdit = ZData::DataError::Enum (ZDataBundle::*)(ZDataInput&, unsigned int, unsigned int,
                                                              ReversalRecords&);
    using WholeInputEdit = ZData::DataError::Enum (ZDataBundle::*)(ZDataInput&, ReversalRecords&);
    // Every entry runs; one undo group for what changed; the code of the last entry.
    ZData::DataError::Enum EditRanges(const QList<ZData::ZInputBatchInfo>& batches, InputEdit edit);
    // Takes input numbers in place of ranges. An unknown number sets the result to
    // InputIndexInvalid, and the loop still goes on to the next input.
    ZData::DataError::Enum EditInputs(const QList<unsigned int>& inputs, WholeInputEdit edit);
    // Some readable input's data set answers the test.
    bool InputSetIs(unsigned int input, bool (ZData::IDataInfo::*state)() const) const;
    // Repeats the event once for every input reading the selection's column.
    template <class Args> void RaisePerMatchingInput(ZEvent<ZData::IDataBundle&, Args&>& event, Args& args);
};
