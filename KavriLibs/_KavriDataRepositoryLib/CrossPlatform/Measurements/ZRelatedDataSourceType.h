#pragma once

// The kind of a related data source, as its recorder names it; stored and compared only.
struct ZRelatedDataSourceType
{
    enum Enum : int
    {
        Undefined = -1
    };
};
