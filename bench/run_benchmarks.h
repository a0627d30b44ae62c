#pragma once

#include <benchmark/benchmark.h>

// Runs the benchmarks registered statically and those `registerAll` adds, with the command
// line's options; 1 on an option it does not know.
inline int runBenchmarks(int& argc, char** argv, void (*registerAll)() = nullptr) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (registerAll)
        registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
