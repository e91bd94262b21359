#pragma once

namespace ZData
{
// What a measurement data transport carries.
struct DataTransportType
{
    enum Enum : unsigned int
    {
        // The independent values have a regular interval: only the dependent values travel, the first
        // independent value goes as the time offset.
        DependentOnly = 1,
        IndependentAndDependent = 2
    };
};
} // namespace ZData
