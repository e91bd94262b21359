/*
 * Declares the edits a column offers, as pure virtual calls: writing, appending, inserting,
 * modifying, clearing, deleting and excluding rows, singly or by range. The independent value is a
 * ZDataValue in each of them; set, append, insert and modify by single row also have an overload
 * for a text dependent value, while the range edits take ZDataValue only. Range deletion,
 * exclusion and inclusion pass a transaction ID by reference, and RecoverDeletedDataBlock and
 * ReverseIncludeExcludeTransaction take such an ID as input.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZDataValue.h"
#include "ZStringValue.h"
#include <QVector>

namespace ZData
{
// Forward declared because only a pointer to it is returned here; code that calls through that
// pointer must include the full definition.
class IDataInfo;

// Changing a column: each operation pairs an independent value (first) with a dependent value.
// Every operation answers a ZData::DataError.
class IDataEdit
{
public:
    virtual IDataInfo* GetDataInfo() = 0;
    virtual unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                        const ZDataValue& dependent) = 0;
    virtual unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                        const ZStringValue& dependent) = 0;
    virtual unsigned int SetDataByOrderedIndependentValue(const ZDataValue& independent,
                                                          const ZDataValue& dependent) = 0;
    virtual unsigned int AppendDataValue(const ZDataValue& independent, const ZDataValue& dependent) = 0;
    virtual unsigned int AppendDataValue(const ZDataValue& independent, const ZStringValue& dependent) = 0;
    // Both vectors are non-const references, here and in the other range edits, so an
    // implementation may change them; a caller that still needs its values keeps a copy.
    virtual unsigned int AppendDataRange(QVector<ZDataValue>& independent,
                                         QVector<ZDataValue>& dependent) = 0;
    virtual unsigned int InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                           const ZDataValue& dependent) = 0;
    virtual unsigned int InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                           const ZStringValue& dependent) = 0;
    virtual unsigned int InsertDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                                QVector<ZDataValue>& dependent) = 0;
    virtual unsigned int ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                           const ZDataValue& dependent) = 0;
    virtual unsigned int ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                           const ZStringValue& dependent) = 0;
    virtual unsigned int ModifyDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                                QVector<ZDataValue>& dependent) = 0;
    virtual unsigned int ModifyDependentDataRangeAtIndex(unsigned int index,
                                                         QVector<ZDataValue>& dependent) = 0;
    virtual unsigned int ClearDataAtIndex(unsigned int index) = 0;
    virtual unsigned int ClearDataRangeAtIndex(unsigned int first, unsigned int last) = 0;
    virtual unsigned int ClearAllData() = 0;
    virtual unsigned int DeleteDataAtIndex(unsigned int index) = 0;
    // transactionID is writable here but const in RecoverDeletedDataBlock, so a caller that wants
    // to recover the rows must keep the ID after this call.
    virtual unsigned int DeleteDataRangeAtIndex(ExperimentUID& transactionID, unsigned int first,
                                                unsigned int last, bool recoverable) = 0;
    virtual unsigned int RecoverDeletedDataBlock(const ExperimentUID& transactionID) = 0;
    virtual unsigned int ExcludeDataRange(ExperimentUID& transactionID, unsigned int first,
                                          unsigned int last) = 0;
    virtual unsigned int IncludeDataRange(ExperimentUID& transactionID, unsigned int first,
                                          unsigned int last) = 0;
    virtual unsigned int ReverseIncludeExcludeTransaction(const ExperimentUID& transactionID) = 0;

protected:
    // Protected and non-virtual, so deleting through an IDataEdit pointer does not compile;
    // lifetime is managed through the implementing type.
    ~IDataEdit() = default;
};
} // namespace ZData
