/*
 * Numbers the kinds of summary nodes and classifies them by range. The numeric order therefore
 * carries meaning: a kind inserted or moved changes what the range tests here and in ZDataSummary
 * accept.
 */
#pragma once

// The kind of a node of a data-summary definition or summary. 1 is the root; children are 2 to 23.
struct ZDataSummaryType
{
    enum Enum : int
    {
        Undefined = 0,
        Root = 1,
        Sensor = 2,
        Sensors = 3,
        ExpansionPortSensors = 4,
        VideoSensor = 5,
        AnalysisObject = 6,
        CalculatedEquations = 7,
        CalculatedConstants = 8,
        ExperimentConstants = 9,
        ImmediateCalculations = 10,
        DataSource = 11,
        DataSet = 12,
        IndexGroup = 13,
        ClockGroup = 14,
        FrequencyGroup = 15,
        UserEnteredGroup = 16,
        CalculationsGroup = 17,
        CalculationMeasurementsGroup = 18,
        ExperimentConstantsGroup = 19,
        VideoGroup = 20,
        VideoAnalysis = 21,
        HistogramGroup = 22,
        HiddenSources = 23
    };

    // Undefined (0) and Root (1) fail, so a root can never be added as a child.
    static bool IsValidChildType(int type) { return type >= Sensor && type <= HiddenSources; }
    // DataSet, 12, is the last kind that is not a category.
    static bool IsCategoryType(int type) { return type >= IndexGroup && type <= HiddenSources; }
};
