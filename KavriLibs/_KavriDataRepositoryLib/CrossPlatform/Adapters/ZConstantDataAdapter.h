/*
 * Declares a chain link that ends the chain at a single-value source instead of passing calls
 * further upstream. The base class answers by asking its upstream link, and this one has none to
 * ask, so it overrides the reads and edits with answers of its own. Those that concern row 0 reach
 * mSource through the two private helpers, and the others return fixed results. The source's
 * events arrive at the two private handlers, which keep mSource valid and tell the next link about
 * new values.
 */
#pragma once
#include "ZDataAdapter.h"

// Forward declarations are enough here because the header uses these types only through pointers
// and references; the implementation includes what it needs to call them.
class ZSingleValueDataSource;

namespace ZData
{
class IDataSource;
class ISingleValueDataSource;
class ZDataSourceDeletedEventArgs;
class ZSingleValueChangedEventArgs;
} // namespace ZData

// The source end of a chain over a single-value source: a column of one row at independent value 0.
// Only a user-defined source can be edited through it. After its source is deleted it answers as a
// link without connection (8).
class ZConstantDataAdapter : public ZDataAdapter
{
public:
    // Explicit, so that a source pointer doesn't turn into an adapter by implicit conversion. The
    // adapter subscribes to the source but doesn't take ownership of it.
    explicit ZConstantDataAdapter(ZSingleValueDataSource* source);
    ~ZConstantDataAdapter() override;

    // This link can't be duplicated; a caller that copies a chain has to be ready for null.
    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override
    {
        return ZData::DataAdapterType::ConstantData;
    }
    // Built from the adapter type and the current rank, so a changed rank gives a different token.
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

    // Null even while a source is attached, so callers must test the result before using it.
    ZData::IDataInfo* GetDataInfo() override { return nullptr; }
    // Stays 1 after the source is deleted. The size therefore doesn't show whether a value can be
    // read; the code from a read does.
    unsigned int GetDataSize() const override { return 1; }
    unsigned int GetNonPreviewDataSize() const override { return 0; }
    void GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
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
    // The base passes the value upstream for conversion. The chain ends here and a constant has no
    // conversion to apply, so the value stays as it is.
    void TransformAttributeValueOut(ZDataValue&) const override {}
    unsigned int GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const override;

    // Both overloads go to ModifyDataAtIndex, so a change to the rules for modifying applies to
    // setting as well.
    unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                const ZDataValue& dependent) override;
    unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                const ZStringValue& dependent) override;
    unsigned int SetDataByOrderedIndependentValue(const ZDataValue&, const ZDataValue&) override;
    unsigned int AppendDataValue(const ZDataValue&, const ZDataValue&) override;
    unsigned int AppendDataValue(const ZDataValue&, const ZStringValue&) override;
    unsigned int AppendDataRange(QVector<ZDataValue>&, QVector<ZDataValue>&) override;
    unsigned int InsertDataAtIndex(unsigned int, const ZDataValue&, const ZDataValue&) override;
    unsigned int InsertDataAtIndex(unsigned int, const ZDataValue&, const ZStringValue&) override;
    unsigned int InsertDataRangeAtIndex(unsigned int, QVector<ZDataValue>&, QVector<ZDataValue>&) override;
    unsigned int ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZDataValue& dependent) override;
    unsigned int ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZStringValue& dependent) override;
    unsigned int ModifyDataRangeAtIndex(unsigned int, QVector<ZDataValue>&, QVector<ZDataValue>&) override;
    unsigned int ModifyDependentDataRangeAtIndex(unsigned int, QVector<ZDataValue>&) override;
    unsigned int ClearDataAtIndex(unsigned int) override;
    unsigned int ClearDataRangeAtIndex(unsigned int, unsigned int) override;
    unsigned int ClearAllData() override;
    unsigned int DeleteDataAtIndex(unsigned int) override;
    unsigned int DeleteDataRangeAtIndex(ExperimentUID&, unsigned int, unsigned int, bool) override;
    unsigned int RecoverDeletedDataBlock(const ExperimentUID&) override;
    unsigned int ExcludeDataRange(ExperimentUID&, unsigned int, unsigned int) override;
    unsigned int IncludeDataRange(ExperimentUID&, unsigned int, unsigned int) override;
    unsigned int ReverseIncludeExcludeTransaction(const ExperimentUID&) override;

    // May be called more than once. Afterwards GetSource returns null and no further change events
    // are passed on.
    void DisconnectFromDataSource();
    // Not owned by the caller, and null once the source has been deleted or disconnected, so it
    // shouldn't be kept across events.
    ZSingleValueDataSource* GetSource() const { return mSource; }

private:
    // The handler signatures must match the source's events, since the delegates are made from
    // these methods.
    void OnDataSourceDeleted(ZData::IDataSource& sender, ZData::ZDataSourceDeletedEventArgs& args);
    void OnDataValueChanged(ZData::ISingleValueDataSource& sender, ZData::ZSingleValueChangedEventArgs& args);
    unsigned int ReadValue(ZDataValue& value) const;
    // The common end of the numeric and text edits. Text has already been converted to a valid
    // number when it gets here.
    unsigned int ModifyValue(unsigned int index, const ZDataValue& dependent);

    // Not owned: the destructor unsubscribes but doesn't delete it. Set to null when the source
    // announces its deletion, which is why it is tested before each use.
    ZSingleValueDataSource* mSource = nullptr;
};
