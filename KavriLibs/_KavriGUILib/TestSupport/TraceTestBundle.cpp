/*
 * Serves trace data from two parallel columns, xs and ys, that a test fills itself. AddRow stores
 * silently, while Append also raises the data change that tells listeners which rows are new.
 * Readers get the rows one at a time, copied as a range, or lent in place without a copy.
 * Uncertainty and statistics come straight from the public fields, and an input above 1 gets a
 * default, zero or false.
 */
#include "TraceTestBundle.h"

#include <algorithm>

void TraceTestBundle::AddRow(double x, double y, unsigned int flags)
{
    AddRow(ZDataValue(flags, x), ZDataValue(flags, y));
}

// Both columns grow together. The row counts and bounds here are taken from xs alone, so ys must
// be as long.
void TraceTestBundle::AddRow(const ZDataValue& x, const ZDataValue& y)
{
    xs.append(x);
    ys.append(y);
}

void TraceTestBundle::Append(const QVector<QPointF>& rows)
{
    if (rows.isEmpty())
        return;
    // Taken before the rows are added: two rows appended to three give the range 3 to 4, both ends
    // included.
    const unsigned int first = unsigned(xs.size());
    for (const QPointF& row : rows)
        AddRow(row.x(), row.y());
    RaiseChange(first, unsigned(xs.size() - 1), ZData::DataValueChangeAction::Appended);
}

void TraceTestBundle::RaiseChange(unsigned int first, unsigned int last,
                                  ZData::DataValueChangeAction::Enum change,
                                  ZData::BundleDataChangeAction::Enum cause)
{
    ZData::ZBundleDataChangedEventArgs args(first, last, GetAlignedDataSize(), change, cause, change, false);
    BundleDataChanged.Raise(*this, args);
}

ZData::DataError::Enum TraceTestBundle::GetDataPoint(unsigned int row, ZDataValue& x, ZDataValue& y) const
{
    if (row >= unsigned(xs.size()))
        return ZData::DataError::InvalidIndex;
    x = xs[int(row)];
    y = ys[int(row)];
    return ZData::DataError::NoError;
}

bool TraceTestBundle::LendPointRangeOfInput(unsigned int input, unsigned int row, unsigned int count,
                                            const ZDataValueRunVisitor& visit) const
{
    // A value is its attribute word, padding, then its double.
    static_assert(sizeof(ZDataValue) == 16, "the runs below read a value's double at its last eight bytes");
    // The remainder is compared, not row + count, which could wrap around; row is already known to
    // be below the size. Of 5 rows, row 3 with count 2 is lent and with count 3 refused.
    if (!lends || input > 1 || count == 0 || row >= unsigned(xs.size()) || count > unsigned(xs.size()) - row)
        return false;
    const QVector<ZDataValue>& column = input == 0 ? xs : ys;
    ZDataValueRun run;
    run.records = reinterpret_cast<const unsigned char*>(column.constData() + row);
    run.stride = sizeof(ZDataValue);
    // With 8 bytes for a double, the value begins at 16 - 8 = 8.
    run.valueOffset = sizeof(ZDataValue) - sizeof(double);
    run.count = count;
    // The run points into the column itself, so it holds only until the column changes.
    visit(0, run);
    return true;
}

ZData::DataError::Enum TraceTestBundle::GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                                 QVector<ZDataValue>& outXs,
                                                                 QVector<ZDataValue>& outYs) const
{
    // Into the caller's storage, as a bundle reads rows: a reader that keeps its lists allocates nothing.
    if (row >= unsigned(xs.size()))
    {
        count = 0;
        outXs.resize(0);
        outYs.resize(0);
        return ZData::DataError::InvalidIndex;
    }
    // A request past the end is cut short: of 5 rows, 10 from row 3 become 2, and the caller reads
    // that from count.
    count = std::min(count, unsigned(xs.size()) - row);
    outXs.resize(int(count));
    outYs.resize(int(count));
    std::copy(xs.constBegin() + row, xs.constBegin() + row + count, outXs.begin());
    std::copy(ys.constBegin() + row, ys.constBegin() + row + count, outYs.begin());
    return ZData::DataError::NoError;
}

void TraceTestBundle::SetErrorVisibility(unsigned int input, bool visible)
{
    if (input < 2)
        errorVisible[input] = visible;
}

// The row is not used: one amount stands for the whole column, which lets GetErrorUncertainty ask
// with row 0.
double
TraceTestBundle::GetErrorUncertaintyValueAtIndexFromInput(unsigned int input, unsigned int,
                                                          ZData::ErrorUncertaintyValue::Enum side) const
{
    if (input >= 2)
        return 0.0;
    return side == ZData::ErrorUncertaintyValue::Maximum ? above[input] : below[input];
}

double TraceTestBundle::GetErrorUncertainty(unsigned int input, ZData::ErrorUncertaintyValue::Enum side) const
{
    return GetErrorUncertaintyValueAtIndexFromInput(input, 0, side);
}

ZData::ErrorUncertaintyType::Enum TraceTestBundle::GetErrorUncertaintyType(unsigned int input) const
{
    return input < 2 && percentType[input] ? ZData::ErrorUncertaintyType::Type1
                                           : ZData::ErrorUncertaintyType::DefaultAccuracy;
}

bool TraceTestBundle::GetStatistics(unsigned int input, ZStatisticsInfo& info) const
{
    if (input >= 2 || statistics[input].isEmpty())
        return false;
    info.statistics = statistics[input];
    info.complete = true;
    return true;
}
