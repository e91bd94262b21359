#pragma once
#include "BenchPair.h"
#include "ZDataValue.h"
#include "ZModuleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QVector>
#include <benchmark/benchmark.h>

#include <string>

// Runs the benchmarks of a program of the data side: a Qt application with a temporary staging folder
// that goes with the run, also when a pair's sides disagree.
inline int RunDataSideBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AtBenchFailure([&dir] { dir.remove(); });
    ZModuleInstance::SetExperimentStagingPath(QDir(dir.path()));
    ZModuleInstance::CreateStagingSubDirectories();
    ZDataValue::InitializeEnvironment();
    return RunPairedBenchmarks(argc, argv);
}

// Two columns of values alike row for row (within a relative tolerance); else the first row that differs.
inline std::string UnlessSameValues(const std::string& what, const QVector<ZDataValue>& ours,
                                    const QVector<ZDataValue>& baseline, double tolerance = 0.0)
{
    if (ours.size() != baseline.size())
        return UnlessClose(what + ": the rows", ours.size(), baseline.size(), 0.0);
    for (int i = 0; i < ours.size(); ++i)
    {
        std::string differs = UnlessClose(what + ", row " + std::to_string(i), ours[i].GetValue(),
                                          baseline[i].GetValue(), tolerance);
        if (!differs.empty())
            return differs;
    }
    return Agreed();
}
