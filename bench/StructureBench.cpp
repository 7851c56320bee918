// The driver's host commands at scale, each run as the driver runs it:
// - import of a crystal into a project and show of its document: a P 1 cell
//   of n atoms on random sites, n = 10,000 and 100,000;
// - types: forcefield types by element for the same documents;
// - forcefield show of generated libraries of 32 and 300 atom types (16 and
//   150 species with core and shell) holding pair, three-body and
//   four-body interactions (about 670 and 20,000);
// - export, run and deck of the typed documents (the CPU time of the
//   command as the driver runs it, the folders it made removed after it;
//   run through the engine stand-in, set as the project's engine);
// - the peak memory of the whole command zelm-host forcefield show (its
//   maximum resident set) on a generated library of about 20 MB, against
//   the library's size.
// Import and types should take time in proportion to the atoms, forcefield
// show in proportion to the interactions; the closing lines give the ratio
// of the 100,000-atom to the 10,000-atom times (10 for linear time, target
// at most 12), the times of forcefield show and its peak against its
// library (target at most 20). QZ_BENCH_SCALE (a factor, default 1) scales
// the atoms and the library; below 1 each row runs once (the suite's smoke
// run). A row that fails makes the program exit non-zero.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRun.h"
#include "CommandLine.h"
#include "DeckCommands.h"
#include "EngineCommands.h"
#include "ForcefieldCommands.h"
#include "HostCommands.h"
#include "JobCommands.h"
#include "ModuleCommands.h"
#include "PrintableOutput.h"
#include "ShuffledLibrary.h"
#include "TypeCommands.h"

namespace {

namespace fs = std::filesystem;

using QzBench::Scaled;

// The two sizes of the atom counts, as a row's argument and as its name.
const long SmallAtoms = Scaled(10000);
const long LargeAtoms = Scaled(100000);

std::string MakeCif(long atoms)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double a = std::cbrt(12.0 * static_cast<double>(atoms)); // about 12 cubic Angstrom per atom
    std::ostringstream text;
    text << "data_random\n_cell_length_a " << a << "\n_cell_length_b " << a << "\n_cell_length_c " << a
         << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
         << "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
         << "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const char* elements[] = {"Si", "O", "O", "Na"};
    for (long i = 0; i < atoms; ++i) {
        const char* element = elements[i % 4];
        text << element << i + 1 << " " << element << " " << unit(random) << " " << unit(random) << " "
             << unit(random) << "\n";
    }
    return text.str();
}

// A project folder of its own holding the CIF file.
class Project {
public:
    explicit Project(long atoms)
    {
        char pattern[] = "/tmp/qz-host-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder_ = made ? made : "";
        std::ostringstream ignored;
        ZelmHost::CreateProject(folder_, ignored);
        cif_ = folder_ + "/random.cif";
        std::ofstream(cif_) << MakeCif(atoms);
    }
    ~Project()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    const std::string& Folder() const { return folder_; }
    const std::string& Cif() const { return cif_; }

private:
    std::string folder_;
    std::string cif_;
};

// A library of `species` species (2 x species atom types) and about
// `interactions` interactions.
std::string MakeLibrary(int species, int interactions)
{
    return QzBench::ShuffledLibrary(species, std::max(1, (interactions - species) / 3));
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ImportAndShow(benchmark::State& state)
{
    Project project(state.range(0));
    const std::string document = project.Folder() + "/structure.qsd";
    double import = 0.0;
    double show = 0.0;
    for (auto _ : state) {
        std::ostringstream out;
        auto start = std::chrono::steady_clock::now();
        ZelmHost::ImportStructure(project.Cif(), project.Folder(), "structure", 0, out);
        import += Seconds(start);
        start = std::chrono::steady_clock::now();
        {
            // As the driver prints: through its printable output.
            const ZelmHost::PrintableOutput printed(out);
            ZelmHost::ShowDocument(document, "", out);
        }
        show += Seconds(start);
        benchmark::DoNotOptimize(out.str().size());

        state.PauseTiming();
        if (!fs::remove(document)) {
            QzBench::Fail(state, "the import made no document structure.qsd");
        }
        state.ResumeTiming();
    }
    state.counters["import_s"] = benchmark::Counter(import, benchmark::Counter::kAvgIterations);
    state.counters["show_s"] = benchmark::Counter(show, benchmark::Counter::kAvgIterations);
    state.counters["atoms"] = static_cast<double>(state.range(0));
}
// The best of five runs: other work on the machine only ever adds time.
auto Minimum = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };

BENCHMARK(BM_ImportAndShow)
    ->Arg(SmallAtoms)
    ->Arg(LargeAtoms)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(QzBench::MinTime(0.5))
    ->Repetitions(QzBench::Repeats(5))
    ->DisplayAggregatesOnly(true)
    ->ComputeStatistics("min", Minimum);

// Forcefield types by element for every atom of an imported document.
void BM_Types(benchmark::State& state)
{
    Project project(state.range(0));
    const std::string document = project.Folder() + "/structure.qsd";
    std::ostringstream made;
    ZelmHost::ImportStructure(project.Cif(), project.Folder(), "structure", 0, made);
    int round = 0;
    for (auto _ : state) {
        std::ostringstream out;
        // Types that differ from round to round, so that every round changes
        // every atom.
        const std::string suffix = "_" + std::to_string(++round % 2);
        ZelmHost::TypeAtoms(document, project.Folder(), {"Si=Si" + suffix, "O=O" + suffix, "Na=Na" + suffix}, false,
                            out);
        benchmark::DoNotOptimize(out.str().size());
    }
    state.counters["atoms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Types)
    ->Arg(SmallAtoms)
    ->Arg(LargeAtoms)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(QzBench::MinTime(0.5))
    ->Repetitions(QzBench::Repeats(5))
    ->DisplayAggregatesOnly(true)
    ->ComputeStatistics("min", Minimum);

// CPU seconds of this process, all threads.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Runs one driver command as zelm-host would; its exit code.
int RunDriverCommand(std::vector<std::string> words, std::ostream& out)
{
    ZelmHost::CommandLine commandLine;
    ZelmHost::AddJobCommands(commandLine);
    ZelmHost::AddDeckCommands(commandLine);
    ZelmHost::AddEngineCommands(commandLine);
    words.insert(words.begin(), "zelm-host");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // Host commands print to standard output and error: into `out` here.
    std::streambuf* const standardOutput = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const standardError = std::cerr.rdbuf(out.rdbuf());
    const int code = commandLine.Run(static_cast<int>(argv.size()), argv.data(), out, out);
    std::cout.rdbuf(standardOutput);
    std::cerr.rdbuf(standardError);
    return code;
}

// Export, run (the job made, staged and run by the engine stand-in, the
// project's engine) and deck of a typed document of n atoms, in the CPU
// time of this process (the engine's own is not counted). Each round
// removes what the command made beside the document (results folder,
// engine folder, deck files).
void BM_JobCommand(benchmark::State& state, const char* command)
{
    Project project(state.range(0));
    const std::string document = project.Folder() + "/structure.qsd";
    std::ostringstream made;
    ZelmHost::ImportStructure(project.Cif(), project.Folder(), "structure", 0, made);
    ZelmHost::TypeAtoms(document, project.Folder(), {}, false, made);
    std::ofstream(project.Folder() + "/bench.lib")
        << "species\nSi core 4.0\nO core -2.0\nNa core 1.0\nbuckingham\nSi core O core 1283.9 0.32 10.66 0.0 10.0\n";
    ZelmHost::StateCommand(project.Folder(), "ZelmLogic", std::string("library"), std::string("bench"), made);
    if (RunDriverCommand({"engine", "--project", project.Folder(), "--stub"}, made) != 0) {
        QzBench::Fail(state, "the engine stand-in cannot be set: " + made.str().substr(0, 400));
        return;
    }
    std::vector<fs::path> before;
    for (const auto& entry : fs::directory_iterator(project.Folder()))
        before.push_back(entry.path());
    for (auto _ : state) {
        std::ostringstream out;
        const double start = CpuSeconds();
        const int code = RunDriverCommand({command, document}, out);
        state.SetIterationTime(CpuSeconds() - start);
        if (code != 0) {
            QzBench::Fail(state, std::string(command) + " failed: " + out.str().substr(0, 400));
            break;
        }
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(project.Folder())) {
            if (std::find(before.begin(), before.end(), entry.path()) == before.end())
                fs::remove_all(entry.path(), ignored);
        }
        fs::remove_all(project.Folder() + "/.server", ignored);
    }
    state.counters["atoms"] = static_cast<double>(state.range(0));
}
// Each command on 10k and 100k atoms, timed once a repetition, the least of
// five quoted.
void JobCommandRuns(benchmark::internal::Benchmark* bench)
{
    bench->Arg(SmallAtoms)
        ->Arg(LargeAtoms)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(QzBench::Repeats(5))
        ->DisplayAggregatesOnly(true)
        ->ComputeStatistics("min", Minimum);
}
BENCHMARK_CAPTURE(BM_JobCommand, export, "export")->Apply(JobCommandRuns);
BENCHMARK_CAPTURE(BM_JobCommand, run, "run")->Apply(JobCommandRuns);
BENCHMARK_CAPTURE(BM_JobCommand, deck, "deck")->Apply(JobCommandRuns);

// The forcefield command's show of a generated library (the argument: the
// number of atom types).
void BM_ForcefieldShow(benchmark::State& state)
{
    const int atomTypes = static_cast<int>(state.range(0));
    const int interactions = static_cast<int>(Scaled(atomTypes >= 300 ? 20000 : atomTypes * 21));
    Project project(0);
    const std::string library = project.Folder() + "/generated.lib";
    std::ofstream(library) << MakeLibrary(atomTypes / 2, interactions);
    std::size_t lines = 0;
    for (auto _ : state) {
        std::ostringstream out;
        ZelmHost::ForcefieldOptions options;
        options.project = project.Folder();
        options.action = "show";
        options.argument = library;
        ZelmHost::RunForcefieldCommand(options, out);
        const std::string text = out.str();
        lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        benchmark::DoNotOptimize(lines);
    }
    state.counters["atom_types"] = atomTypes;
    state.counters["lines_shown"] = static_cast<double>(lines);
}
BENCHMARK(BM_ForcefieldShow)
    ->Arg(32)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(QzBench::Repeats(3))
    ->DisplayAggregatesOnly(true)
    ->ComputeStatistics("min", Minimum);

// The whole command zelm-host forcefield show of a generated library of
// about 20 MB (420,000 interactions), as a process of its own printing to
// /dev/null: its peak resident memory against the library's size (target
// at most 20).
void BM_ForcefieldShowPeak(benchmark::State& state)
{
    Project project(0);
    const std::string library = project.Folder() + "/generated.lib";
    std::ofstream(library) << QzBench::ShuffledLibrary(150, static_cast<int>(Scaled(140000)));
    const double bytes = static_cast<double>(fs::file_size(library));
    const std::string driver = std::string(QZ_BIN_DIR) + "/zelm-host";
    // A registry of the benchmark's own, holding the module beside the
    // driver: the user's registry may name another build.
    const std::string registry = project.Folder() + "/show-registry.json";
    const std::string registered = "'" + driver + "' --registry '" + registry + "' register >/dev/null";
    if (std::system(registered.c_str()) != 0) {
        QzBench::Fail(state, "the module beside zelm-host could not be registered");
        return;
    }
    std::vector<std::string> words = {driver,       "--registry", registry, "forcefield", "--project",
                                      project.Folder(), "show",    library};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    double peak = 0.0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, driver.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            QzBench::Fail(state, "zelm-host forcefield show failed on the generated library");
            return;
        }
        peak = std::max(peak, static_cast<double>(usage.ru_maxrss) * 1024.0);
    }
    state.counters["library_MB"] = bytes / 1e6;
    state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
    state.counters["peak_per_library"] = peak / bytes;
}
BENCHMARK(BM_ForcefieldShowPeak)->Unit(benchmark::kMillisecond)->Iterations(1);

// The console report, keeping the best time of each size for the ratio
// (the only time of a row run once) and the peak of forcefield show.
class RatioReporter : public QzBench::CheckedReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") ||
                (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                times_[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
            if (run.run_name.function_name == "BM_ForcefieldShowPeak") {
                for (const char* counter : {"library_MB", "peak_MiB", "peak_per_library"}) {
                    if (const auto found = run.counters.find(counter); found != run.counters.end())
                        showPeak_[counter] = found->second.value;
                }
            }
        }
        CheckedReporter::ReportRuns(runs);
    }
    // A counter of forcefield show's peak; 0 when it did not run.
    double ShowPeak(const std::string& counter) const
    {
        const auto found = showPeak_.find(counter);
        return found == showPeak_.end() ? 0.0 : found->second;
    }
    // Best time (ms) by benchmark and argument; 0 when it did not run.
    double Time(const std::string& benchmark, const std::string& argument) const
    {
        const auto found = times_.find(benchmark);
        if (found == times_.end())
            return 0.0;
        const auto time = found->second.find(argument);
        return time == found->second.end() ? 0.0 : time->second;
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
    std::map<std::string, double> showPeak_;
};

void PrintRatio(const RatioReporter& reporter, const char* benchmark, const char* what)
{
    const double small = reporter.Time(benchmark, std::to_string(SmallAtoms));
    const double large = reporter.Time(benchmark, std::to_string(LargeAtoms));
    if (small > 0.0 && large > 0.0)
        std::printf("%s, best of %d, %ld atoms: %.0f ms, %ld atoms: %.0f ms; ratio %.2f (%.3g for linear "
                    "time; target at most %.3g)\n",
                    what, QzBench::Repeats(5), SmallAtoms, small, LargeAtoms, large, large / small,
                    static_cast<double>(LargeAtoms) / SmallAtoms, 1.2 * static_cast<double>(LargeAtoms) / SmallAtoms);
}

}  // namespace

int main(int argc, char** argv)
{
    // The host's class registry of this run only: a module registered by
    // the user must not load into the measured host.
    char pattern[] = "/tmp/qz-host-bench-registry-XXXXXX";
    const char* registry = mkdtemp(pattern);
    if (registry != nullptr) {
        setenv("QZ_REGISTRY_FILE", (std::string(registry) + "/registry.json").c_str(), 1);
        // The engine accepted for the job-command projects is this run's
        // choice, not the user's.
        setenv("QZ_USER_SETTINGS", (std::string(registry) + "/user-settings").c_str(), 1);
    }

    // forcefield show needs the module in that registry.
    std::ostringstream registered;
    std::ostringstream refused;
    if (ZelmHost::RegisterModule(ZelmHost::DefaultModulePath(), registered, refused) != 0)
        std::fprintf(stderr, "the module could not be registered: %s\n", refused.str().c_str());

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    const int code = QzBench::RunBenchmarks(reporter);
    PrintRatio(reporter, "BM_ImportAndShow", "import and show");
    PrintRatio(reporter, "BM_Types", "types");
    PrintRatio(reporter, "BM_JobCommand/export", "export 100k/10k (CPU)");
    PrintRatio(reporter, "BM_JobCommand/run", "run 100k/10k (CPU)");
    PrintRatio(reporter, "BM_JobCommand/deck", "deck 100k/10k (CPU)");
    for (const char* types : {"32", "300"}) {
        if (const double time = reporter.Time("BM_ForcefieldShow", types); time > 0.0)
            std::printf("forcefield show, best of %d, %s atom types: %.0f ms\n", QzBench::Repeats(3), types, time);
    }
    if (const double ratio = reporter.ShowPeak("peak_per_library"); ratio > 0.0)
        std::printf("forcefield show of a %.1f MB library, the whole command: peak %.0f MiB, %.2f times the library "
                    "(target at most 20)\n",
                    reporter.ShowPeak("library_MB"), reporter.ShowPeak("peak_MiB"), ratio);
    benchmark::Shutdown();
    if (registry != nullptr) {
        std::error_code ignored;
        fs::remove_all(registry, ignored);
    }
    return code;
}
