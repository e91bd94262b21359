#pragma once
#include "ZDataChangedEventArgs.h"
#include "ZDataStatsEventArgs.h"
#include "ZDataRowRunVisitor.h"
#include "ZDataValue.h"
#include "ZDataValueRunVisitor.h"
#include "ZEvent.h"
#include "ZStringValue.h"
#include <QVector>

namespace ZData
{
class IDataInfo;

// Reading a column. Operations that answer a code answer a ZData::DataError.
class IDataRead
{
public:
    ZEvent<IDataRead&, ZDataChangedEventArgs&> DataValuesChanged;
    ZEvent<IDataRead&> FrameBegin;
    ZEvent<IDataRead&> FrameEnd;
    ZEvent<IDataRead&, ZDataStatsEventArgs&> StatsCalculationComplete;

    virtual ~IDataRead() = default;

    virtual IDataInfo* GetDataInfo() = 0;
    virtual unsigned int GetDataSize() const = 0;
    virtual unsigned int GetNonPreviewDataSize() const = 0;
    virtual void GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const = 0;
    virtual unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const = 0;
    virtual unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const = 0;
    virtual unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                             QVector<ZDataValue>& values) const = 0;
    virtual unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                             QVector<ZStringValue>& values) const = 0;
    virtual unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                 ZDataValue& value) const = 0;
    virtual unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                 ZStringValue& value) const = 0;
    virtual unsigned int GetCurrentDataValue(ZDataValue& value) const = 0;
    virtual unsigned int GetCurrentDataValue(ZStringValue& value) const = 0;
    virtual unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const = 0;
    virtual unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const = 0;
    virtual unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const = 0;
    virtual unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const = 0;
    virtual unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                        QVector<ZDataValue>& values) const = 0;
    virtual unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                           bool limitToSize) const = 0;
    virtual unsigned int GetIndexOfIndependentData(const ZDataValue& x) const = 0;
    // Adapters change the attribute word of a value on its way out.
    virtual void TransformAttributeValueOut(ZDataValue& value) const = 0;
    virtual unsigned int GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const = 0;
    // Lends rows first .. first + count - 1 to `visit`, in order, as runs of the values GetDataRangeAtIndex
    // would answer, holding what keeps them in place until each call returns. False when some of the rows
    // cannot be lent (the runs lent before then cover part of the range): the reader reads them instead.
    virtual bool LendDataRange(unsigned int, unsigned int, const ZDataValueRunVisitor&) const
    {
        return false;
    }
    // Lends the values and the independent values of rows first .. first + count - 1, or of those of them
    // that exist, to `visit` in pairs of runs, as GetDataRangeAtIndex and GetIndependentDataRangeAtIndex
    // would answer them, holding what keeps both in place until each call returns. False when first is
    // past the end or some of the rows cannot be lent.
    virtual bool LendRowRange(unsigned int, unsigned int, const ZDataRowRunVisitor&) const { return false; }
};
} // namespace ZData
