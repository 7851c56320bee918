// What every benchmark program shares: the size factor of a short run and a
// report that makes a row that failed fail the program.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace QzBench {

// QZ_BENCH_SCALE: a factor (default 1) on the sizes a benchmark generates;
// the suite's smoke runs set it small.
double Scale();
// `count` times Scale(), rounded, at least 1.
long Scaled(long count);
// A row's repetitions: `count`, or 1 in a short run (a scale below 1).
int Repeats(int count);
// A row's least time in seconds: `seconds`, or a millisecond in a short run.
double MinTime(double seconds);

// A row that cannot run: skipped with `why`, and the program ends non-zero
// (a row skipped with an error alone would not make it, and among
// repetitions shown as aggregates it would not even be shown).
void Fail(benchmark::State& state, const std::string& why);

// The console report, also noting every row reported with an error.
class CheckedReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
};

// Runs the benchmarks the command line picks, reported to `reporter`; the
// program's exit code: 1 when a row failed (QzBench::Fail, or reported with
// an error), else 0.
int RunBenchmarks(CheckedReporter& reporter);

}  // namespace QzBench
