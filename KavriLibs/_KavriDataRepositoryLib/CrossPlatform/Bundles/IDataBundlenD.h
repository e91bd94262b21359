#pragma once
#include "IDataBundle.h"

class ZDataValueRunVisitor;

namespace ZData
{
struct ZInputBatchInfo;

// A bundle of any number of inputs, over which calculations run: per-input sizes, current and preview
// values, and exclusion, inclusion and deletion of data over several inputs as one undoable step. A bad
// input number answers 0, false or DataError::InputIndexInvalid.
class IDataBundlenD : public virtual IDataBundle
{
public:
    ~IDataBundlenD() override = default;

    virtual unsigned int GetMaxDataSizeOfAllInputs(bool nonPreview) const = 0;
    virtual unsigned int GetNonPreviewDataSizeForInput(unsigned int input) const = 0;
    // Lends the values of an input at rows row .. row + count - 1 where they are kept, as
    // GetDataRangeAtIndexFromInput would read them (see IDataRead::LendDataRange); false when they cannot
    // all be lent: the reader reads them instead.
    virtual bool LendDataRangeOfInput(unsigned int, unsigned int, unsigned int,
                                      const ZDataValueRunVisitor&) const
    {
        return false;
    }
    virtual DataError::Enum GetCurrentDataValueForInput(unsigned int input, ZDataValue& value) const = 0;
    virtual DataError::Enum GetCurrentDataValueForInput(unsigned int input, ZStringValue& value) const = 0;
    virtual DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                   const ZDataValue& independent,
                                                   const ZDataValue& value) = 0;
    virtual DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                   const ZDataValue& independent,
                                                   const ZStringValue& value) = 0;
    virtual DataError::Enum InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                      const ZDataValue& independent,
                                                      const ZDataValue& value) = 0;
    virtual DataError::Enum InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                      const ZDataValue& independent,
                                                      const ZStringValue& value) = 0;
    virtual DataError::Enum ClearDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                          unsigned int last) = 0;
    virtual DataError::Enum DeleteDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                           unsigned int last) = 0;
    virtual DataError::Enum DeleteData(const QList<ZInputBatchInfo>& batches) = 0;
    virtual bool IsInputActivelyCollectingData(unsigned int input) const = 0;
    virtual bool IsInputActivelyReplayingData(unsigned int input) const = 0;
    virtual bool InputHasPreviewData(unsigned int input) const = 0;
    // True during the aligning pass that dropped the inputs' preview adapters.
    virtual bool PreviewDataRemovedInPass() const = 0;
    virtual bool InputHasTargetedPreviewData(unsigned int input, const ZDataToken& token) const = 0;
    // ValueNotFound outside a preview recording (recording modes 2 and 4).
    virtual DataError::Enum GetCurrentPreviewValue(unsigned int input, ZDataValue& value) const = 0;
    virtual DataError::Enum GetCurrentPreviewValue(unsigned int input, ZStringValue& value) const = 0;
    virtual void SetSelection(unsigned int input, ZSelection& selection) = 0;
    // Each list operation runs every entry, answers the code of the last one and is undone as a whole.
    virtual DataError::Enum ExcludeDataForInputs(const QList<ZInputBatchInfo>& batches) = 0;
    virtual DataError::Enum ExcludeSelectedDataForInputs(const QList<unsigned int>& inputs) = 0;
    virtual bool InputHasExcludedData(unsigned int input) const = 0;
    virtual bool AnyInputHasExcludedData() const = 0;
    virtual bool HasExcludedDataInRangeForInput(unsigned int input, unsigned int first,
                                                unsigned int last) const = 0;
    virtual bool HasNonExcludedDataInRangeForInput(unsigned int input, unsigned int first,
                                                   unsigned int last) const = 0;
    virtual DataError::Enum ReverseLastExcludeDataForInputs() = 0;
    virtual DataError::Enum IncludeDataForInputs(const QList<ZInputBatchInfo>& batches) = 0;
    virtual DataError::Enum IncludeAllDataForInputs(const QList<unsigned int>& inputs) = 0;
    virtual DataError::Enum IncludeAllData() = 0;
    virtual DataError::Enum ReverseLastIncludeDataForInputs() = 0;
    virtual DataError::Enum DeleteSelectedDataForInputs(QList<unsigned int> inputs) = 0;
    virtual DataError::Enum DeleteExcludedDataForInputs(QList<unsigned int> inputs) = 0;
    virtual DataError::Enum ReverseLastDeleteData() = 0;
};
} // namespace ZData
