// `results` of a run as a user runs it (zelm-host, a process of its own per
// command), on the bundled rock-salt runs grown to 1, 10 and 100 MB: a main
// output of many cycles, an archive of many frames, a dynamics run of many
// steps. Each is asked fresh, after `analyse … energy` (its charts and
// trajectory stand) and after `analyse … trajectory` (an optimisation's);
// `read` of the same run is the measure of what its files cost to read. The counters give, from the
// processor time and the peak memory of the commands (the least of several
// runs each, a fresh copy of the run asked in turn with the analysed one):
//   results_to_read     `results` of the fresh run against `read` of it;
//   energy_to_fresh     `results` after the energy charts against the fresh run;
//   trajectory_to_fresh `results` after the trajectory against the fresh run;
//   ..._peak            the same of peak memory;
//   within_1_2          1 when every "to_fresh" ratio is at most 1.2.
// A command that fails makes its row fail.
//   build-release/bin/qz_results_bench
// QZ_BENCH_SCALE scales the sizes (the suite's smoke run: 0.01).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ScaledRuns.h"

namespace {

namespace fs = std::filesystem;

double Scale()
{
    const char* text = std::getenv("QZ_BENCH_SCALE");
    const double scale = text ? std::atof(text) : 1.0;
    return scale > 0 ? scale : 1.0;
}

// What one command cost: processor seconds (user and system) and its peak
// resident memory in MiB; negative seconds when it failed.
struct Cost {
    double seconds = -1.0;
    double peakMiB = 0.0;
};

// Runs the driver with `arguments` in `folder` (its output thrown away).
Cost Driver(const std::string& folder, const std::vector<std::string>& arguments)
{
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen((folder + "/driver-stderr.txt").c_str(), "w", stderr))
            ::_exit(127);
        ::setenv("QZ_USER_SETTINGS", (folder + "/user-settings").c_str(), 1);
        const std::string driver = std::string(QZ_BIN_DIR) + "/zelm-host";
        const std::string registry = folder + "/registry.json";
        std::vector<std::string> words = {driver, "--registry", registry};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(driver.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The least of two costs, each figure on its own; failed when either failed.
Cost Less(const Cost& a, const Cost& b)
{
    if (a.seconds < 0 || b.seconds < 0)
        return {};
    return {std::min(a.seconds, b.seconds), std::min(a.peakMiB, b.peakMiB)};
}

const Cost Unmeasured{1e300, 1e300};

// `results` of the fresh run and of the analysed one in turn, `runs` times:
// the least cost of each (added to what `fresh` holds already).
Cost InTurn(const std::string& folder, int runs, Cost& fresh)
{
    Cost analysed = Unmeasured;
    for (int i = 0; i < runs; ++i) {
        fresh = Less(fresh, Driver(folder, {"results", "p/fresh/rocksalt.gout"}));
        analysed = Less(analysed, Driver(folder, {"results", "p/run/rocksalt.gout"}));
    }
    return analysed;
}

// A project "p" with the rock salt, and the grown run in "p/run".
class RunProject {
public:
    RunProject(QzTest::ScaledRun kind, std::uint64_t bytes)
    {
        std::string pattern = (fs::temp_directory_path() / "qz-results-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        folder_ = pattern;
        const std::string examples = std::string(QZ_SOURCE_DIR) + "/examples/";
        ok_ = Driver(folder_, {"register", std::string(QZ_LIB_DIR) + "/libQorZelm.so"}).seconds >= 0 &&
              Driver(folder_, {"project", "p"}).seconds >= 0 &&
              Driver(folder_, {"import", examples + "rocksalt.cif", "--project", "p"}).seconds >= 0;
        if (!ok_)
            return;
        fs::create_directories(folder_ + "/p/run");
        // Written by a child of its own: the memory it takes is no part of
        // this process, whose children's peaks would count it (a child is a
        // copy of this process until it starts the driver).
        const pid_t writer = ::fork();
        if (writer == 0) {
            try {
                QzTest::WriteScaledRun(kind, examples + "results/", folder_ + "/p/run", bytes);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        if (writer < 0 || ::waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ok_ = false;
            return;
        }
        std::error_code error;
        fs::copy_file(folder_ + "/p/rocksalt.qsd", folder_ + "/p/run/rocksalt.qsd", error);
        // The same run left fresh beside it, to ask in turn with the run
        // analysed (a machine's speed drifts between separate measures).
        if (!error)
            fs::copy(folder_ + "/p/run", folder_ + "/p/fresh", error);
        ok_ = !error;
    }
    // QZ_BENCH_KEEP=1 keeps the project (its folder is printed), to time
    // the commands on it by other means.
    ~RunProject()
    {
        std::error_code ignored;
        if (std::getenv("QZ_BENCH_KEEP") != nullptr)
            std::fprintf(stderr, "kept: %s\n", folder_.c_str());
        else if (!folder_.empty())
            fs::remove_all(folder_, ignored);
    }
    RunProject(const RunProject&) = delete;
    RunProject& operator=(const RunProject&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Folder() const { return folder_; }
    // The driver's last complaint.
    std::string Complaint() const
    {
        std::FILE* file = std::fopen((folder_ + "/driver-stderr.txt").c_str(), "r");
        std::string text;
        if (file) {
            char buffer[512];
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
            text.assign(buffer, n);
            std::fclose(file);
        }
        return text;
    }

private:
    std::string folder_;
    bool ok_ = false;
};

void BM_Results(benchmark::State& state, QzTest::ScaledRun kind)
{
    const auto bytes = static_cast<std::uint64_t>(static_cast<double>(state.range(0)) * 1048576.0 * Scale());
    const RunProject run(kind, std::max<std::uint64_t>(bytes, 1));
    if (!run.Ok()) {
        state.SkipWithError("the run's project cannot be made");
        return;
    }
    const int runs = Scale() < 0.1 ? 1 : 3;  // the smoke run once
    const std::string folder = run.Folder();
    Cost fresh, read, energy, trajectory;
    for (auto _ : state) {
        // `results` of the fresh run against `read` of it, in turn.
        read = Unmeasured;
        fresh = Unmeasured;
        for (int i = 0; i < runs; ++i) {
            read = Less(read, Driver(folder, {"read", "p/fresh/rocksalt"}));
            fresh = Less(fresh, Driver(folder, {"results", "p/fresh/rocksalt.gout"}));
        }
        const bool charted = read.seconds >= 0 && fresh.seconds >= 0 &&
                             Driver(folder, {"analyse", "p/run/rocksalt.gout", "energy"}).seconds >= 0;
        energy = charted ? InTurn(folder, runs, fresh) : Cost{};
        // A dynamics run has no archive for the trajectory command: its
        // energy charts built its trajectory.
        const bool built =
            energy.seconds >= 0 &&
            (kind == QzTest::ScaledRun::Dynamics ||
             Driver(folder, {"analyse", "p/run/rocksalt.gout", "trajectory", "p/rocksalt.qsd"}).seconds >= 0);
        trajectory = built ? InTurn(folder, runs, fresh) : Cost{};
        state.SetIterationTime(std::max(0.0, fresh.seconds));
    }
    if (read.seconds < 0 || fresh.seconds < 0 || energy.seconds < 0 || trajectory.seconds < 0) {
        const std::string why = "a command failed: " + run.Complaint();
        state.SkipWithError(why.c_str());
        return;
    }
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["results_cpu_s"] = fresh.seconds;
    state.counters["read_cpu_s"] = read.seconds;
    state.counters["results_to_read"] = ratio(fresh.seconds, read.seconds);
    state.counters["results_peak_MiB"] = fresh.peakMiB;
    state.counters["energy_to_fresh"] = ratio(energy.seconds, fresh.seconds);
    state.counters["trajectory_to_fresh"] = ratio(trajectory.seconds, fresh.seconds);
    state.counters["energy_to_fresh_peak"] = ratio(energy.peakMiB, fresh.peakMiB);
    state.counters["trajectory_to_fresh_peak"] = ratio(trajectory.peakMiB, fresh.peakMiB);
    // Processor times of well under a tenth of a second are mostly the
    // process's start: a hundredth of a second of slack.
    const auto within = [](double after, double before) { return after <= 1.2 * before + 0.01; };
    state.counters["within_1_2"] = within(energy.seconds, fresh.seconds) &&
                                           within(trajectory.seconds, fresh.seconds) &&
                                           energy.peakMiB <= 1.2 * fresh.peakMiB &&
                                           trajectory.peakMiB <= 1.2 * fresh.peakMiB
                                       ? 1
                                       : 0;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(10)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(BM_Results, main_output, QzTest::ScaledRun::MainOutput)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Results, archive, QzTest::ScaledRun::Archive)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Results, dynamics, QzTest::ScaledRun::Dynamics)->Apply(Sizes);

BENCHMARK_MAIN();
