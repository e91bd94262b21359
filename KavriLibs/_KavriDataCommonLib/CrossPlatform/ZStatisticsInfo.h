#pragma once
#include "ExperimentUID.h"
#include "ZPhysicalQuantity.h"
#include <QList>
#include <QString>

// The statistics of one data column as the statistics calculation hands them to bundles, meters and
// digit displays. A plain record: the calculation and its report fill it.
struct ZStatisticsInfo
{
    // Positions in `statistics`.
    enum Statistic
    {
        Minimum = 0,
        Maximum = 1,
        Mean = 2,
        StandardDeviation = 3,
        Count = 4,
        Mode = 5,
        Area = 6,
        RootMeanSquare = 7,
        FurtherValue = 8,
        StatisticCount = 9
    };

    ZStatisticsInfo();

    bool complete = false; // set with progress by the statistics report
    bool collecting = false;
    bool notFinal = false;
    bool hasSelections = false; // set by the statistics calculation
    int progress = 0;           // 100 when final
    int inputIndex = 0;
    ExperimentUID dataSetID;
    QString name;
    // The centres of the most frequent classes, where a distribution has them.
    QList<double> modeValues;
    // Every entry starts invalid; minimum and maximum at the opposite extremes so that the first value
    // seen replaces them.
    QList<ZPhysicalQuantity> statistics;
};
