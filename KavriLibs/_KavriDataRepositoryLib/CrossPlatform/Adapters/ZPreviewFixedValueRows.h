#pragma once
#include "ZDataAdapter.h"
#include "ZDataError.h"
#include <algorithm>

// The rows a fixed-value preview shows: kept rows read from the upstream (preview values among them read
// as empty), then a number of copies of one value. Shared by the number and the text form.
template <typename Value> class ZPreviewFixedValueRows
{
public:
    unsigned int keptCount = 0;
    unsigned int length = 0;
    Value value;
    unsigned int size = 0;

    // Kept count plus length while the value is not empty, else the kept count.
    void Resize() { size = value.IsEmpty() ? keptCount : keptCount + length; }

    static void EmptyPreview(Value& v)
    {
        if ((v.GetAttributes() & ZDataValue::PreviewFlag) != 0)
            v = Value();
    }

    unsigned int ReadRow(const ZDataAdapter* upstream, unsigned int index, Value& out) const
    {
        out = Value();
        if (index < keptCount)
        {
            if (upstream == nullptr)
                return ZData::DataError::NoDataConnection;
            return upstream->GetDataAtIndex(index, out);
        }
        if (index >= size)
            return ZData::DataError::InvalidIndex;
        out = value;
        return ZData::DataError::NoError;
    }

    unsigned int ReadRange(const ZDataAdapter* upstream, unsigned int first, unsigned int& count,
                           QVector<Value>& values) const
    {
        values.clear();
        if (first == 0xFFFFFFFFu || first >= size)
            return ZData::DataError::InvalidIndex;
        count = std::min(count, size - first);
        if (count == 0)
            return ZData::DataError::NoError;
        unsigned int code = ZData::DataError::NoError;
        if (first < keptCount)
        {
            const unsigned int n = std::min(count, keptCount - first);
            unsigned int got = n;
            code = upstream != nullptr ? upstream->GetDataRangeAtIndex(first, got, values)
                                       : unsigned(ZData::DataError::NoDataConnection);
            for (Value& v : values)
                EmptyPreview(v);
            if (values.size() < int(n))
                values.resize(int(n));
        }
        if (code == ZData::DataError::NoError)
            while (values.size() < int(count))
                values.append(value);
        count = unsigned(values.size());
        return code;
    }
};
