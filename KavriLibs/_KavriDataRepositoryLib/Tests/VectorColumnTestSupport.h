/*
 * Serves rows from two vectors in memory through the adapter interface, so that code reading from
 * a chain can be checked against known data. A test fills or appends rows, may count the last ones
 * as preview rows, and announces the change itself, because adding rows raises no event. Index
 * reads answer from the vectors and return an error code past the end. Some reads also update
 * counters, which are mutable since the reads are const; nothing here resets them, so a test
 * clears them or compares differences.
 */
#pragma once
#include "ZDataAdapter.h"
#include "ZDataError.h"
#include <QVector>
#include <algorithm>
#include <cmath>
#include <vector>

namespace KavriTest
{
// A source end holding its rows in two vectors (independent, dependent), with a count of preview rows at
// the end. Counts the reads that reach it.
class VectorColumn : public ZDataAdapter
{
public:
    VectorColumn() : ZDataAdapter(0) {}

    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override { return ZData::DataAdapterType::DataSet; }
    ZAdapterToken GetAdapterToken() const override { return ZAdapterToken(0, GetAdapterType(), 0); }
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

    // Rows x = first + k * step, y = f(x).
    template <typename F> void Fill(unsigned int n, double first, double step, F f)
    {
        // Replaces all rows but leaves previewCount and the read counters alone. Fill(3, 10, 0.5,
        // f) gives x values of 10, 10.5 and 11, each computed from k so that rounding errors do
        // not add up.
        xs.clear();
        ys.clear();
        this->step = step;
        for (unsigned int k = 0; k < n; ++k)
        {
            xs.append(ZDataValue(first + k * step));
            ys.append(ZDataValue(f(first + k * step)));
        }
    }
    // The step of the last Fill stays in force, even when x does not follow it.
    void Append(double x, double y)
    {
        xs.append(ZDataValue(x));
        ys.append(ZDataValue(y));
    }
    // Only raises the event with the given rows and action; the rows themselves must already be in
    // the vectors, since a subscriber may read them at once.
    void Announce(unsigned int first, unsigned int last,
                  ZData::DataValueChangeAction::Enum action = ZData::DataValueChangeAction::Appended)
    {
        ZData::ZDataChangedEventArgs args(first, last, action);
        DataValuesChanged.Raise(*this, args);
    }

    unsigned int GetDataSize() const override { return unsigned(ys.size()); }
    // previewCount must not exceed the number of rows, because the subtraction is unsigned and
    // would wrap. With 10 rows and 3 previews the answer is 7.
    unsigned int GetNonPreviewDataSize() const override { return unsigned(ys.size()) - previewCount; }
    void GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const override
    {
        size = unsigned(ys.size());
        nonPreviewSize = size - previewCount;
    }
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override
    {
        // Counted before the index check, so a failed read counts too. The string overload below
        // does not count.
        ++singleReads;
        if (index >= unsigned(ys.size()))
            return ZData::DataError::InvalidIndex;
        value = ys[int(index)];
        return ZData::DataError::NoError;
    }
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override
    {
        if (index >= unsigned(ys.size()))
            return ZData::DataError::InvalidIndex;
        value = ZStringValue(ys[int(index)]);
        return ZData::DataError::NoError;
    }
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override
    {
        if (index >= unsigned(xs.size()))
            return ZData::DataError::InvalidIndex;
        value = xs[int(index)];
        return ZData::DataError::NoError;
    }
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override
    {
        return Range(ys, first, count, values, true);
    }
    using ZDataAdapter::GetDataRangeAtIndex;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override
    {
        // Reads of the independent column leave the counters and the range list untouched.
        return Range(xs, first, count, values, false);
    }
    unsigned int GetCurrentDataValue(ZDataValue& value) const override
    {
        // With rows present this goes through GetDataAtIndex and so adds one to singleReads; an
        // empty column answers without counting.
        return ys.isEmpty() ? unsigned(ZData::DataError::InvalidIndex)
                            : GetDataAtIndex(unsigned(ys.size()) - 1, value);
    }
    using ZDataAdapter::GetCurrentDataValue;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override
    {
        // Counts every lookup, found or not. The scan compares with ==, the first of several equal
        // x values wins, and index and value stay unchanged when none matches.
        ++lookups;
        for (int k = 0; k < xs.size(); ++k)
            if (xs[k] == x)
            {
                index = unsigned(k);
                value = ys[k];
                return ZData::DataError::NoError;
            }
        return ZData::DataError::ValueNotFound;
    }
    using ZDataAdapter::GetDataByIndependentVar;
    // The first row at or after x (roundUp) or the last at or before it. A value before the first row
    // cannot be placed (0xFFFFFFFF); past the last row the rows to come are counted at the fill's step.
    unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp, bool) const override
    {
        const double v = x.GetValue();
        // The slack of 1e-9 lets a value that misses the first row by rounding alone still find
        // it.
        if (xs.isEmpty() || v < xs.first().GetValue() - 1e-9)
            return 0xFFFFFFFFu;
        const double lastX = xs.last().GetValue();
        if (v > lastX + 1e-9)
        {
            // Without a step no later row can be predicted: rounding down gives the last row,
            // rounding up gives no row.
            if (step <= 0.0)
                return roundUp ? 0xFFFFFFFFu : unsigned(xs.size() - 1);
            // With x values 0, 0.5 and 1 and a step of 0.5, v = 1.8 lies 1.6 steps ahead of row 2:
            // rounding up gives row 4 (x = 2), rounding down row 3 (x = 1.5). The 1e-9 keeps a
            // whole number of steps from slipping to the neighbouring row.
            const double ahead = (v - lastX) / step;
            return unsigned(xs.size() - 1) +
                   unsigned(roundUp ? std::ceil(ahead - 1e-9) : std::floor(ahead + 1e-9));
        }
        // Both scans rely on x values in ascending order. For the same rows v = 0.7 gives row 2
        // when rounding up and row 1 when rounding down.
        if (roundUp)
        {
            for (int k = 0; k < xs.size(); ++k)
                if (xs[k].GetValue() >= v - 1e-9)
                    return unsigned(k);
        }
        for (int k = xs.size() - 1; k >= 0; --k)
            if (xs[k].GetValue() <= v + 1e-9)
                return unsigned(k);
        // A v that is not a number fails every comparison above and ends here.
        return 0xFFFFFFFFu;
    }

    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    unsigned int previewCount = 0;
    // Set by Fill and used only to place values past the last row.
    double step = 0.0;
    mutable int singleReads = 0;
    mutable int rangeReads = 0;
    mutable int rowsRead = 0;
    mutable int lookups = 0;
    // The first row and count of each dependent range read.
    mutable std::vector<std::pair<unsigned int, unsigned int>> ranges;

private:
    // count is the wanted number of rows on entry and the delivered number on return. A first row
    // past the end returns an error and leaves count and values as they were.
    unsigned int Range(const QVector<ZDataValue>& column, unsigned int first, unsigned int& count,
                       QVector<ZDataValue>& values, bool dependent) const
    {
        if (first >= unsigned(column.size()))
            return ZData::DataError::InvalidIndex;
        // Cuts the request to the rows that exist: from 5 rows, first = 3 and count = 10 deliver
        // 2. The check above keeps this subtraction from wrapping.
        count = std::min(count, unsigned(column.size()) - first);
        values = column.mid(int(first), int(count));
        if (dependent)
        {
            // Only successful dependent reads are counted, with the count after the cut rather
            // than the one asked for.
            ++rangeReads;
            rowsRead += int(count);
            ranges.emplace_back(first, count);
        }
        return ZData::DataError::NoError;
    }
};
} // namespace KavriTest
