#pragma once

// Which change of a selection a bundle task reports.
struct BundleSelectionEvent
{
    enum Enum : int
    {
        None = 0,
        Added = 1,
        Updated = 2,
        Activated = 3,
        Deactivated = 4,
        Deleted = 5
    };
};
