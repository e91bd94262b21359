#pragma once

// The kind of a related data source, as its recorder names it; stored and compared only.
struct ZRelatedDataSourceType
{
    enum Enum : int
    {
        Undefined = -1,
        // With ZDataRelationshipType::RemovedTogether: the sources removed, and recovered, with this one.
        RemovedDependant = 0,
        RecoveredDependant = 1,
        // With ZDataRelationshipType::VirtualSensor.
        VirtualSensorMeasurement = 2
    };
};
