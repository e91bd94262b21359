#pragma once
#include "ZDataValue.h"
#include "ZModuleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Runs the benchmarks of a program of the data side: a Qt application with a temporary staging folder
// that goes with the run.
inline int RunDataSideBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ZModuleInstance::SetExperimentStagingPath(QDir(dir.path()));
    ZModuleInstance::CreateStagingSubDirectories();
    ZDataValue::InitializeEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
