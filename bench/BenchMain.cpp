// The main of a benchmark program without closing lines of its own: every
// row the command line picks, and a non-zero exit when one failed.
#include "BenchRun.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QzBench::CheckedReporter reporter;
    const int code = QzBench::RunBenchmarks(reporter);
    benchmark::Shutdown();
    return code;
}
