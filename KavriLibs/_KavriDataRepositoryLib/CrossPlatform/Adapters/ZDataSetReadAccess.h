/*
 * Defines the set of reads a data-set adapter can make and gives their normal version, which a
 * subclass replaces method by method to show another view. The adapter keeps one such object per
 * mode and calls it through this base class, so a read that a subclass does not override falls
 * back to the normal view.
 */
#pragma once
#include "ZDataSetAdapterAccessMode.h"
#include "ZDataValue.h"
#include "ZStringValue.h"
#include <QVector>

class ZDataSet;

namespace ZData
{
class IDataInfo;
}

// The normal view of a data set (during replay, the data up to the replay time). Subclasses read other
// views; a null data set gives the missing-data answers. The data set is not owned.
class ZDataSetReadAccess
{
public:
    explicit ZDataSetReadAccess(ZDataSet* dataSet) : mDataSet(dataSet) {}
    // Virtual because the adapter holds its accesses as unique_ptr to this base class and destroys
    // subclass objects through it.
    virtual ~ZDataSetReadAccess() = default;

    // Not copyable: a copy would hold its own data-set pointer, which SetDataSet on the original
    // would not clear.
    ZDataSetReadAccess(const ZDataSetReadAccess&) = delete;
    ZDataSetReadAccess& operator=(const ZDataSetReadAccess&) = delete;

    virtual ZData::IDataInfo* GetDataInfo() const;
    virtual unsigned int GetDataSize() const;
    virtual unsigned int GetNonPreviewDataSize() const;
    virtual void GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const;
    virtual unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const;
    virtual unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const;
    // On entry count is the number of rows wanted; it is passed by reference so that the data set
    // can change it.
    virtual unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                             QVector<ZDataValue>& values) const;
    virtual unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                             QVector<ZStringValue>& values) const;
    virtual unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                 ZDataValue& value) const;
    virtual unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                 ZStringValue& value) const;
    virtual unsigned int GetCurrentDataValue(ZDataValue& value) const;
    virtual unsigned int GetCurrentDataValue(ZStringValue& value) const;
    virtual unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const;
    virtual unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const;
    virtual unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const;
    virtual unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const;
    virtual unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                        QVector<ZDataValue>& values) const;
    virtual unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                           bool limitToSize) const;
    virtual unsigned int GetIndexOfIndependentData(const ZDataValue& x) const;
    virtual unsigned int GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const;
    // A subclass for another view overrides this, as the adapter's mode is that of its current
    // access.
    virtual ZDataSetAdapterAccessMode::Enum GetAccessMode() const
    {
        return ZDataSetAdapterAccessMode::Normal;
    }

    ZDataSet* GetDataSet() const { return mDataSet; }
    // The adapter forgets a deleted data set here too, so that no access reaches it.
    void SetDataSet(ZDataSet* dataSet) { mDataSet = dataSet; }

protected:
    // May be null, and subclasses read it directly, so each override needs its own null test.
    ZDataSet* mDataSet;
};
