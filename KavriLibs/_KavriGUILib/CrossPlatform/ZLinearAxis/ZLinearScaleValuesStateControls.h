#pragma once

// The whole scalar state of an axis' scale-value controller: its range and its division layout. Undo
// records and synchronised axes copy it as one value.
struct ZLinearScaleValuesStateControls
{
    bool LockEndPoints = false;
    bool ManuallyControlScaleSettings = false;
    int CurrentlySelectedTickSettingsIndex = 0;
    bool ManuallyControlMinorDivisionCount = false;
    int CurrentlySelectedMinorDivisionIndex = 0;
    double MinimumUnitValue = 0.0;
    double MaximumUnitValue = 1.0;
    double UnitRange = 1.0;
    double DesiredNumberOfMajorDivisions = 8.0;
    double NumberOfMajorDivisions = 4.0;
    double NumberOfMinorDivisions = 3.0;
    double FirstMajorDivisionValue = 0.0;
    double MajorDivisionSize = 10.0;
    double UnitRangeMantissa = 1.0;
    double UnitRangeExponent = 0.0;
    double LastCommandedMinimum = 0.0;
    double LastCommandedMaximum = 1.0;
};
