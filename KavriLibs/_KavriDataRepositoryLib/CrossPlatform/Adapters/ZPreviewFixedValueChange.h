/*
 * Updates the rows of a fixed-value preview and tells the adapter's listeners which of them
 * changed. Each function calls Resize before it raises the event, so a listener that reads back
 * already sees the new size.
 */
#pragma once
#include "ZDataAdapter.h"
#include "ZPreviewFixedValueRows.h"
#include <algorithm>

// The change notifications of the two fixed-value previews.
namespace PreviewFixedValueChange
{
template <typename Value>
void SetKeptCount(ZDataAdapter& adapter, ZPreviewFixedValueRows<Value>& rows, unsigned int count, bool quiet)
{
    if (count == rows.keptCount)
        return;
    // The old count is where the first differing row lies when the count grows: from 10 to 15 with
    // length 5 and a value set, rows 10 to 19 are reported.
    const unsigned int previous = rows.keptCount;
    rows.keptCount = count;
    rows.Resize();
    if (quiet)
        return;
    ZData::ZDataChangedEventArgs args(previous, rows.size - 1, ZData::DataValueChangeAction::Modified);
    adapter.DataValuesChanged.Raise(adapter, args);
}

template <typename Value>
void SetValue(ZDataAdapter& adapter, ZPreviewFixedValueRows<Value>& rows, const Value& value)
{
    // The old size is kept so that rows which vanish are reported too: clearing the value with 10
    // kept and length 5 shrinks 15 rows to 10, yet the range can still reach row 14.
    const unsigned int previousSize = rows.size;
    rows.value = value;
    rows.Resize();
    if (!adapter.DataValuesChanged.HasDelegates())
        return;
    const ZDataAdapter* upstream = adapter.GetUpstreamAdapter();
    // Without an upstream the largest unsigned value imposes no limit, and the preview's own rows
    // decide.
    const unsigned int upstreamLast = upstream != nullptr ? upstream->GetDataSize() - 1 : 0xFFFFFFFFu;
    const unsigned int last = std::min(upstreamLast, std::max(rows.size, previousSize) - 1);
    ZData::ZDataChangedEventArgs args(rows.keptCount, last, ZData::DataValueChangeAction::Modified);
    adapter.DataValuesChanged.Raise(adapter, args);
}

// Changes behind the kept rows are hidden by the fixed value unless the column leaves its pre-start state.
template <typename Value>
void Relay(ZDataAdapter& adapter, ZPreviewFixedValueRows<Value>& rows,
           const ZData::ZDataChangedEventArgs& args)
{
    const unsigned int previousSize = rows.size;
    rows.Resize();
    if (args.FirstIndex >= rows.keptCount && !args.IsSwitchingFromPreStart)
        return;
    ZData::ZDataChangedEventArgs passed = args;
    // A new size or a start from the pre-start state affects the rows to the end, so the range is
    // stretched to the last one.
    if (rows.size != previousSize || args.IsSwitchingFromPreStart)
        passed.LastIndex = rows.size - 1;
    adapter.DataValuesChanged.Raise(adapter, passed);
}
} // namespace PreviewFixedValueChange
