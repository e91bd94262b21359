/*
 * Numbers the kinds of data source and sorts them into groups through stateless tests. The groups
 * overlap: ImmediateCalculation counts as a calculation, as calculation-derived and as a constant,
 * yet its number, 101, keeps it out of the data measurements.
 */
#pragma once

namespace ZData
{
// The kind of a data source.
struct DataSourceType
{
    enum Enum : int
    {
        Undefined = 0,
        ExperimentalConstant = 100,
        ImmediateCalculation = 101,
        VideoDataSource = 200,
        Media201 = 201,
        Media202 = 202,
        SensorMeasurement = 1000,
        UserEnteredMeasurement = 1001,
        TimeMeasurement = 1002,
        ClockTimer = 1003,
        DataTimer = 1004,
        ModelRange = 1005,
        Index = 1006,
        Calculation = 1007,
        Frequency = 1008,
        VideoAnalysis = 1009,
        Snapshot = 1010,
        Configurable = 1011,
        Wavelength = 1012
    };

    // Tests the number range, so a kind added after Wavelength needs the upper limit raised to be
    // included.
    static bool IsDataMeasurement(Enum t) { return t >= 1000 && t <= 1012; }
    static bool IsSensorMeasurement(Enum t) { return t == SensorMeasurement; }
    static bool IsUserEnteredDataMeasurement(Enum t) { return t == UserEnteredMeasurement; }
    static bool IsTimeBasedMeasurement(Enum t) { return t == TimeMeasurement; }
    static bool IsCalculation(Enum t) { return t == ImmediateCalculation || t == Calculation; }
    // Differs from IsCalculation only by including ModelRange.
    static bool IsCalculationDerived(Enum t)
    {
        return t == ImmediateCalculation || t == ModelRange || t == Calculation;
    }
    static bool IsConstant(Enum t) { return t == ExperimentalConstant || t == ImmediateCalculation; }
    static bool IsMedia(Enum t) { return t >= 200 && t <= 202; }
    // ClockTimer and DataTimer are not included, although both are data measurements.
    static bool IsIndependentMeasurementType(Enum t)
    {
        return t == TimeMeasurement || t == Index || t == Frequency || t == Wavelength;
    }
};
} // namespace ZData
