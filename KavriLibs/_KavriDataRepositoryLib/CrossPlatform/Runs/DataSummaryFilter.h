#pragma once

// Which sources a data summary lists by their visibility.
struct DataSummaryFilter
{
    enum Enum : int
    {
        VisibleOnly = 0,
        HiddenOnly = 1,
        NotInternal = 2,
        All = 3
    };
};
