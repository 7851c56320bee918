/*
 * Sizes and shortens benchmark runs from QZ_BENCH_SCALE, read afresh on each call. Fail and
 * CheckedReporter set one shared flag, which RunBenchmarks reads after every selected row has run
 * to pick the exit code.
 */
#include "BenchRun.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace QzBench {
namespace {

std::atomic<bool> failed{false};

}  // namespace

double Scale()
{
    const char* text = std::getenv("QZ_BENCH_SCALE");
    // Text that atof cannot parse gives 0, so it falls back to 1 like a negative value.
    const double scale = text ? std::atof(text) : 1.0;
    return scale > 0 ? scale : 1.0;
}

long Scaled(long count)
{
    // For example, 9999 at scale 0.01 gives 99.99, which rounds to 100; a tiny scale rounds to 0
    // and is raised to 1.
    return std::max(1L, static_cast<long>(std::llround(static_cast<double>(count) * Scale())));
}

int Repeats(int count)
{
    return Scale() < 1.0 ? 1 : count;
}

double MinTime(double seconds)
{
    return Scale() < 1.0 ? 0.001 : seconds;
}

void Fail(benchmark::State& state, const std::string& why)
{
    failed = true;
    std::fprintf(stderr, "a benchmark row failed: %s\n", why.c_str());
    state.SkipWithError(why.c_str());
}

void CheckedReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // This also catches rows skipped with an error without going through Fail.
        if (run.error_occurred)
            failed = true;
    }
    ConsoleReporter::ReportRuns(runs);
}

int RunBenchmarks(CheckedReporter& reporter)
{
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!failed)
        return 0;
    std::fprintf(stderr, "a benchmark row failed: the benchmarks did not all run\n");
    return 1;
}

}  // namespace QzBench
