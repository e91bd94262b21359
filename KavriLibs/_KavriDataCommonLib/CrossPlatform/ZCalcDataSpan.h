#pragma once
#include "ZDataValue.h"
#include <QVector>

// A window of consecutive rows that slides along a column, so that moving from one row to the next
// fetches only the new row.
class ZCalcDataSpan
{
public:
    ZCalcDataSpan() = default;

    // Removes every value and sets the largest number of values held.
    void SetDataSpan(unsigned long span);
    // Narrows a wanted range [first, last] to the rows still to be fetched; appendable false when the
    // window already holds them. False, changing nothing, for a reversed range or one longer than the span.
    bool AdjustIndicesForAppend(unsigned int& first, unsigned int& last, bool& appendable);
    // Adds the value of the row that continues the window; false when it does not.
    bool AppendDataValue(unsigned int row, const ZDataValue& value);
    // Adds a run of values continuing the window, dropping the oldest past the span.
    bool AppendDataValues(unsigned int first, const QVector<ZDataValue>& values);

    const QVector<ZDataValue>& GetValues() const { return mValues; }
    unsigned int GetFirstRow() const { return mFirstRow; }
    unsigned long GetSpan() const { return mSpan; }

private:
    unsigned int End() const { return mFirstRow + unsigned(mValues.size()); }

    unsigned int mFirstRow = 0xFFFFFFFFu;
    unsigned long mSpan = 0;
    QVector<ZDataValue> mValues;
};
