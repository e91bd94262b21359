#pragma once
#include "IDataStorage.h"
#include "ZAttributeExceptionList.h"

// Base of the computed columns: their text reads are their number reads.
class ZGeneratedStorage : public IDataStorage
{
public:
    using IDataStorage::GetDataAtIndex;
    using IDataStorage::GetDataRangeAtIndex;
    Result GetDataAtIndex(ZDataIndex index, ZStringValue& value) override;
    Result GetDataRangeAtIndex(ZDataIndex first, unsigned int& count, QVector<ZStringValue>& values) override;

protected:
    // Cuts count to the values held from first and sizes values for them; false (values empty, count 0)
    // when first is past the end.
    static bool ClampRead(ZDataIndex first, unsigned int& count, quint64 size, QVector<ZDataValue>& values);
    // "CacheEpsilon" and, when marks exist, the child "AttributeExceptionList".
    static void SaveEpsilonAndMarks(QDomElement& element, double epsilon, ZAttributeExceptionList& marks);
    // Replaces the marks with the saved ones and returns the saved epsilon, or fallback without one.
    static double OpenEpsilonAndMarks(QDomElement& element, double fallback, ZAttributeExceptionList& marks);
    // Excludes or includes count values from first, cut to size.
    static Result MarkRange(ZAttributeExceptionList& marks, ZDataIndex first, unsigned int count,
                            quint64 size, bool exclude, QVector<IncludeExcludeRecoveryRec>& records);
};
