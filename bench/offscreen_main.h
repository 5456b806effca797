#pragma once

// main() of a benchmark program that shows widgets: an application object on the offscreen
// platform unless another is asked for.

#include <QApplication>
#include <benchmark/benchmark.h>

inline int OffscreenBenchmarkMain(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
