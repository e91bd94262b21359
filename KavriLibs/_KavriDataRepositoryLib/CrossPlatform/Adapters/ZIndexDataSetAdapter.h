/*
 * Declares the adapter that stands where a chain of data adapters begins and answers the chain's
 * read and edit calls for one measurement. Requests from adapters further down end here, since no
 * upstream adapter is accepted, and the stored measurement pointer is the only state. Reads come
 * in number and text forms, by row, by range and by x value. The edit calls are overridden as
 * well, so that they get this class's answer and not one inherited from the base.
 */
#pragma once
#include "ZDataAdapter.h"

class ZIndexMeasurement;

// The source end of a chain over the index column: reads go to the measurement, which derives them.
// The column is generated, so single-value edits answer InvalidOperation (10) and range edits 8. It
// follows no event of the measurement.
class ZIndexDataSetAdapter : public ZDataAdapter
{
public:
    explicit ZIndexDataSetAdapter(ZIndexMeasurement* measurement);
    ~ZIndexDataSetAdapter() override;

    // Asking for a copy yields null instead of a second adapter, so code that duplicates adapters
    // through the base interface has to test the result before using it.
    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override { return ZData::DataAdapterType::DataSet; }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

    ZData::IDataInfo* GetDataInfo() override;
    unsigned int GetDataSize() const override;
    unsigned int GetNonPreviewDataSize() const override;
    // Both counts come from one call so that they describe the same moment. The sliding-window
    // adapter subtracts the second from the first in unsigned arithmetic, so the total must not be
    // smaller than the non-preview count.
    void GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    // The count is a non-const reference that the call may change, so read it again afterwards
    // instead of relying on the number asked for.
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZStringValue>& values) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZStringValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZStringValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const override;
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override;
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override;
    unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                   bool limitToSize) const override;
    unsigned int GetIndexOfIndependentData(const ZDataValue& x) const override;
    // The empty body leaves the caller's value exactly as it was passed in.
    void TransformAttributeValueOut(ZDataValue&) const override {}
    unsigned int GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const override;

    // Number and text edits are separate overloads, and both need an override; otherwise one of
    // them would reach the base class's version.
    unsigned int SetDataAtIndex(unsigned int, const ZDataValue&, const ZDataValue&) override;
    unsigned int SetDataAtIndex(unsigned int, const ZDataValue&, const ZStringValue&) override;
    unsigned int SetDataByOrderedIndependentValue(const ZDataValue&, const ZDataValue&) override;
    unsigned int AppendDataValue(const ZDataValue&, const ZDataValue&) override;
    unsigned int AppendDataValue(const ZDataValue&, const ZStringValue&) override;
    unsigned int AppendDataRange(QVector<ZDataValue>&, QVector<ZDataValue>&) override;
    unsigned int InsertDataAtIndex(unsigned int, const ZDataValue&, const ZDataValue&) override;
    unsigned int InsertDataAtIndex(unsigned int, const ZDataValue&, const ZStringValue&) override;
    unsigned int InsertDataRangeAtIndex(unsigned int, QVector<ZDataValue>&, QVector<ZDataValue>&) override;
    unsigned int ModifyDataAtIndex(unsigned int, const ZDataValue&, const ZDataValue&) override;
    unsigned int ModifyDataAtIndex(unsigned int, const ZDataValue&, const ZStringValue&) override;
    unsigned int ModifyDataRangeAtIndex(unsigned int, QVector<ZDataValue>&, QVector<ZDataValue>&) override;
    unsigned int ModifyDependentDataRangeAtIndex(unsigned int, QVector<ZDataValue>&) override;
    unsigned int ClearDataAtIndex(unsigned int) override;
    unsigned int ClearDataRangeAtIndex(unsigned int, unsigned int) override;
    unsigned int ClearAllData() override;
    unsigned int DeleteDataAtIndex(unsigned int) override;
    // The id is a non-const reference here, so the call can write to it, while
    // RecoverDeletedDataBlock takes its id as const.
    unsigned int DeleteDataRangeAtIndex(ExperimentUID&, unsigned int, unsigned int, bool) override;
    unsigned int RecoverDeletedDataBlock(const ExperimentUID&) override;
    unsigned int ExcludeDataRange(ExperimentUID&, unsigned int, unsigned int) override;
    unsigned int IncludeDataRange(ExperimentUID&, unsigned int, unsigned int) override;
    unsigned int ReverseIncludeExcludeTransaction(const ExperimentUID&) override;

    // Nothing lies upstream of the index column.
    void AddUpstreamAdapter(ZDataAdapter*) override {}
    void RemoveAdapter() override;

private:
    // A plain pointer keeps nothing alive, so the measurement has to exist for as long as calls
    // are sent on to it.
    ZIndexMeasurement* mMeasurement = nullptr;
};
