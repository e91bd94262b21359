#pragma once
#include "BenchPair.h"

#include <QApplication>
#include <benchmark/benchmark.h>

// Runs the benchmarks of a program that draws: a widget application on the offscreen platform.
inline int RunOffscreenBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunPairedBenchmarks(argc, argv);
}
