#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char* argv[]) {
    // Benchmarks of asynchronous code need an event loop on the main thread.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
