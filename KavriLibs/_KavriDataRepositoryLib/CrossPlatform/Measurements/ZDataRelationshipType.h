#pragma once

// How one data source relates to another; the repository removes sources of type 2 together with the
// source that lists them. The other values belong to the code that records them.
struct ZDataRelationshipType
{
    enum Enum : int
    {
        Undefined = -1,
        // The virtual sensor measurements made from a sensor measurement.
        VirtualSensor = 0,
        RemovedTogether = 2
    };
};
