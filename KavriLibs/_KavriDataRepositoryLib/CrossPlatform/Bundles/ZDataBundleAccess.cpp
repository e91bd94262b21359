/*
 * Gives access to a bundle's inputs by number. Each call resolves the number through ValidInput
 * and passes the work to the ZDataInput found; no data is held here. An invalid number yields
 * InputIndexInvalid from the data calls and a fixed answer from most of the questions. Those fixed
 * answers differ: a missing input counts as empty and discrete, but not as connected or editable.
 */
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "ZClosestValueSearch.h"
#include "ZDataBundle.h"
#include "ZDataInput.h"
#include "ZInterpolationHelper.h"

using ZData::DataError;

namespace
{
// The inputs report plain numeric codes; this casts them to the enum without checking that the
// number is a known value.
DataError::Enum Code(unsigned int code)
{
    return DataError::Enum(code);
}
} // namespace

// For an invalid input number, value is left untouched, so callers must look at the code before
// using it.
DataError::Enum ZDataBundle::GetDataFromInput(unsigned int input, unsigned int row, ZDataValue& value) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->GetDataAtIndex(row, value)) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::GetDataFromInput(unsigned int input, unsigned int row, ZStringValue& value) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->GetDataAtIndex(row, value)) : DataError::InputIndexInvalid;
}

// Both count and values are passed by reference straight to the input. Neither is changed when the
// input number is invalid.
DataError::Enum ZDataBundle::GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                          unsigned int& count,
                                                          QVector<ZDataValue>& values) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->GetDataRangeAtIndex(index, count, values)) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                          unsigned int& count,
                                                          QVector<ZStringValue>& values) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->GetDataRangeAtIndex(index, count, values)) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::GetCurrentDataFromInput(unsigned int input, ZDataValue& value) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->GetCurrentDataValue(value)) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::GetCurrentDataFromInput(unsigned int input, ZStringValue& value) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->GetCurrentDataValue(value)) : DataError::InputIndexInvalid;
}

unsigned int ZDataBundle::GetDataSizeForInput(unsigned int input) const
{
    // Zero means either an input without rows or an invalid number. Callers that need to tell them
    // apart must use a call that returns a code.
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetDataSize() : 0;
}

// The independent value is handed over together with the new value; how the pair is stored is left
// to the input.
DataError::Enum ZDataBundle::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                    const ZDataValue& independent, const ZDataValue& value)
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->SetDataAtIndex(row, independent, value)) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                    const ZDataValue& independent, const ZStringValue& value)
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->SetDataAtIndex(row, independent, value)) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                       const ZDataValue& independent, const ZDataValue& value)
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->InsertDataAtIndex(row, independent, value))
                         : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::InsertDataAtIndexForInput(unsigned int input, unsigned int row,
                                                       const ZDataValue& independent,
                                                       const ZStringValue& value)
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->InsertDataAtIndex(row, independent, value))
                         : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::ClearDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                           unsigned int last)
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->ClearDataRangeAtIndex(first, last)) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::DeleteDataRangeAtIndexForInput(unsigned int input, unsigned int first,
                                                            unsigned int last)
{
    // The last row is part of the range: first 10 and last 12 cover three rows.
    ZDataInput* in = ValidInput(input);
    if (in == nullptr)
        return DataError::InputIndexInvalid;
    // The transaction ID is dropped when the method returns, so a caller cannot use it to reverse
    // this deletion.
    ExperimentUID transaction;
    return Code(in->DeleteDataRangeAtIndex(transaction, first, last, false));
}

bool ZDataBundle::IsInputDataSortedAsceding(unsigned int input) const
{
    // An invalid number reaches the helper as a null pointer, so the helper also decides the
    // answer for that case.
    return ZInterpolationHelper::ReadsSortedData(ValidInput(input));
}

DataError::Enum ZDataBundle::GetTypicalDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                         ZDataValue& maximum) const
{
    // Both limits are reset first, so an invalid input leaves default values behind and not the
    // caller's old ones. The two range methods below do the same.
    minimum = ZDataValue();
    maximum = ZDataValue();
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->GetTypicalDataRange(minimum, maximum)) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::GetDefaultDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                         ZDataValue& maximum) const
{
    minimum = ZDataValue();
    maximum = ZDataValue();
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->GetDefaultDataRange(minimum, maximum)) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::GetDataRangeForInput(unsigned int input, ZDataValue& minimum,
                                                  ZDataValue& maximum, bool& isEmpty) const
{
    // Only the limits are reset; isEmpty keeps the caller's value when the input number is
    // invalid, so check the code first.
    minimum = ZDataValue();
    maximum = ZDataValue();
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? Code(in->GetDataRange(minimum, maximum, isEmpty)) : DataError::InputIndexInvalid;
}

bool ZDataBundle::IsInputDataEditable(unsigned int input) const
{
    // A column is editable when its source hands out an edit interface for the input's data set.
    ZDataInput* in = ValidInput(input);
    // A non-null measurement implies a non-null input, which is why the return below can use the
    // input without testing it again.
    auto* measurement = in != nullptr ? dynamic_cast<ZData::IDataMeasurement*>(in->GetDataSource()) : nullptr;
    return measurement != nullptr && in->IsConnectedToData() &&
           measurement->GetDataEdit(in->GetDataToken().GetDataSetID()) != nullptr;
}

bool ZDataBundle::IsInputEmpty(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    // Empty means that no source is attached. An input that has a source but zero rows is not
    // empty in this sense.
    return in == nullptr || in->GetDataSource() == nullptr;
}

bool ZDataBundle::IsInputDiscreteData(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    // An input that is missing or has no source counts as discrete, so it cannot turn the answer
    // of IsDiscreteData to false.
    return in == nullptr || in->GetDataSource() == nullptr || in->IsDiscreteData();
}

bool ZDataBundle::IsDiscreteData() const
{
    // One input that is not discrete decides the result. A bundle without inputs gives true,
    // because the loop finds nothing against it.
    for (unsigned int i = 0; i < GetNumberOfInputs(); ++i)
    {
        if (!IsInputDiscreteData(i))
            return false;
    }
    return true;
}

bool ZDataBundle::IsInputConnectedToDataSource(unsigned int input) const
{
    // Asks only whether a source is attached; IsInputConnectedToData asks the input itself about
    // its data.
    return !IsInputEmpty(input);
}

bool ZDataBundle::IsInputConnectedToData(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr && in->IsConnectedToData();
}

ZData::DataSourceType::Enum ZDataBundle::GetSourceTypeOfInput(unsigned int input) const
{
    // A missing input or source gives the enum value 0, so no error is reported separately.
    ZDataInput* in = ValidInput(input);
    return in != nullptr && in->GetDataSource() != nullptr ? in->GetDataSource()->GetDataSourceType()
                                                           : ZData::DataSourceType::Enum(0);
}

DataError::Enum ZDataBundle::FindClosestDataValueInInput(unsigned int input, const ZDataValue& target,
                                                         bool after, ZDataValue& value, ZStringValue& text,
                                                         unsigned int& row, bool& more) const
{
    ZDataInput* in = ValidInput(input);
    // The outputs are reset here only for a valid target number on a missing input. With an
    // invalid target, the search is called even with a null input, and its result and outputs are
    // what the caller gets.
    if (in == nullptr && target.IsValidNumber())
    {
        value = ZDataValue();
        text = ZStringValue();
        row = ZClosestValueSearch::kNoRow;
        more = false;
        return DataError::InputIndexInvalid;
    }
    return Code(ZClosestValueSearch::Find(in, target, after, value, text, row, more));
}
