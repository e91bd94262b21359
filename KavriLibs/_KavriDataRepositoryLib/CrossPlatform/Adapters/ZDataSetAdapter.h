#pragma once
#include "ZDataAdapter.h"
#include "ZDataSetAdapterAccessMode.h"
#include "ZDataSetReadAccess.h"
#include <map>
#include <memory>

class ZDataSet;

namespace ZData
{
class ZDataSetDeletedEventArgs;
}

// The source end of a measured column's chain: reads go through the read access of the current mode,
// edits go straight to the data set, and the data set's events become the chain's events. Once the data
// set is deleted or disconnected, every read and edit gives the missing-data answers.
class ZDataSetAdapter : public ZDataAdapter
{
public:
    explicit ZDataSetAdapter(ZDataSet* dataSet);
    ~ZDataSetAdapter() override;

    // Reuses the access object made earlier for the mode; an unknown mode leaves no current access.
    void SetDataAccessMode(ZDataSetAdapterAccessMode::Enum mode);
    // The mode of the current access; -1 when there is none.
    int GetDataAccessMode() const;
    ZDataSetReadAccess* GetCurrentAccess() const { return mCurrentAccess; }
    void DisconnectFromDataSet();
    ZDataSet* GetDataSet() const { return mDataSet; }

    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override { return ZData::DataAdapterType::DataSet; }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

    // Nothing lies above a data-set adapter.
    void AddUpstreamAdapter(ZDataAdapter* adapter) override;
    void RemoveAdapter() override;

    // --- Reads, through the current access ---
    ZData::IDataInfo* GetDataInfo() override;
    unsigned int GetDataSize() const override;
    unsigned int GetNonPreviewDataSize() const override;
    void GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZStringValue>& values) const override;
    // Only the normal access reads the set as it is kept.
    bool LendDataRange(unsigned int first, unsigned int count,
                       const ZDataValueRunVisitor& visit) const override;
    bool LendRowRange(unsigned int first, unsigned int count, const ZDataRowRunVisitor& visit) const override;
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
    unsigned int GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const override;

    // --- Handlers of the data set's events ---
    void OnDataValuesChanged(ZDataSet& sender, ZData::ZDataChangedEventArgs& args);
    void OnFrameBegin(ZDataSet& sender);
    void OnFrameEnd(ZDataSet& sender);
    void OnDataSetDeleted(ZDataSet& sender, ZData::ZDataSetDeletedEventArgs& args);
    void OnDataSetCleared(ZDataSet& sender, ZData::ZDataChangedEventArgs& args);
    using ZDataAdapter::OnDataValuesChanged;
    using ZDataAdapter::OnFrameBegin;
    using ZDataAdapter::OnFrameEnd;

protected:
    // Edits go straight to the data set whatever the mode.
    ZData::IDataEdit* GetEditTarget() const override;

private:
    // Lends happen in normal access and, past the replay limit (fullAccess), in full replay; the completed
    // buffer is only copied.
    bool LendsInPlace(bool& fullAccess) const;

    ZDataSet* mDataSet;
    ZDataSetReadAccess* mCurrentAccess = nullptr;
    std::map<int, std::unique_ptr<ZDataSetReadAccess>> mAccesses;
};
