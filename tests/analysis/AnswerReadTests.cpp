// How often each answer reads the files of a run: a question reads what it
// names, once, and never a chart document or the trajectory document whole
// (the command reads those). The program counts the bytes read from every
// file (read is replaced for the whole program), so a reading is
// counted whatever opened the file.
#include "AnalysisHost.h"

#include "common/ScaledRuns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>

namespace {

// ---- the counting reader ------------------------------------------------------

struct ReadCounts {
    std::atomic<bool> on{false};
    std::mutex guard;
    std::map<std::string, std::uint64_t> bytes;  // by the file's path
};

ReadCounts& Counts()
{
    static ReadCounts* counts = new ReadCounts;  // outlives every reader at exit
    return *counts;
}

// The file read from is asked of the descriptor at each read: a descriptor
// may be closed where no call of ours sees it (by a stream) and its number
// taken again.
void Counted(int fd, std::uint64_t got)
{
    char link[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
    if (n <= 0)
        return;
    ReadCounts& counts = Counts();
    const std::lock_guard<std::mutex> lock(counts.guard);
    counts.bytes[std::string(link, static_cast<std::size_t>(n))] += got;
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size)
{
    const ssize_t got = ::syscall(SYS_read, fd, buffer, size);
    if (got > 0 && Counts().on.load())
        Counted(fd, static_cast<std::uint64_t>(got));
    return got;
}

namespace {

using namespace AnalysisTest;

// The readings of each file of the results folder (bytes read over its
// size) while `body` runs.
template <class Body>
std::map<std::string, double> Readings(const std::string& folder, Body body)
{
    ReadCounts& counts = Counts();
    {
        const std::lock_guard<std::mutex> lock(counts.guard);
        counts.bytes.clear();
    }
    counts.on = true;
    body();
    counts.on = false;
    const std::string real = std::filesystem::canonical(folder).string() + "/";
    std::map<std::string, double> readings;
    const std::lock_guard<std::mutex> lock(counts.guard);
    for (const auto& [path, bytes] : counts.bytes) {
        if (path.rfind(real, 0) != 0)
            continue;
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        readings[path.substr(real.size())] = error || size == 0 ? 0.0 : static_cast<double>(bytes) / size;
    }
    return readings;
}

// Every file of the folder changed in its times (and so in its identity), as
// a later process finds it: nothing read before is taken as still read.
void Age(const std::string& folder, long step)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const timespec times[2] = {{1700000000 + step, 0}, {1700000000 + step, 0}};
        ::utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
    }
}

using Question = HRESULT (IZelmAnalysis::*)(VARIANT_BOOL*);

enum class Before { Nothing, EnergyCharts, Trajectory };

// The host over one project (a new one stands for a later process of the
// driver), its analysis component looking at the run "rocksalt" of the
// project's "results" folder.
struct Session {
    explicit Session(const std::string& project)
    {
        QzHost::HostConfiguration configuration;
        configuration.projectFolder = project;
        host = std::make_unique<QzHost::HostApplication>(configuration);
        const KelvComPtr<ISBLogic> logic = host->Logic(QzHost::ModuleExtensionName, "ZelmAnalysis");
        if (logic) {
            analysis = logic.QueryInterface<IZelmAnalysis>();
            scope = logic.QueryInterface<IQoQMAnalysisScope>();
        }
    }
    ~Session()
    {
        scope.Release();
        analysis.Release();
        host.reset();
    }
    bool Look(const std::string& output)
    {
        return analysis && scope->put_ResultsID(KelvVariant(output).Get()) == S_OK;
    }
    // The bundled rock salt as the structure document at `path`.
    KelvComPtr<ISBDocumentRoot> Structure(const std::string& path)
    {
        KelvComPtr<ISBDocumentRoot> root;
        const KelvBSTR progId(HostModel::Atomistic3dDocumentProgId);
        EXPECT_EQ(host->Documents().NewProjectDocument(progId.Get(), KelvBSTR(path).Get(), 0,
                                                        KelvVariant("rocksalt").Get(), root.Receive()),
                  S_OK);
        if (root)
            HostModel::DocumentOf(root.get())
                ->CopyModelFrom(*HostModel::ImportCif(std::string(QZ_TEST_DATA) + "/../../examples/rocksalt.cif"));
        EXPECT_EQ(host->Documents().Synchronize(), S_OK);
        return root;
    }

    std::unique_ptr<QzHost::HostApplication> host;
    KelvComPtr<IZelmAnalysis> analysis;
    KelvComPtr<IQoQMAnalysisScope> scope;
};

// The readings a question may take of each large file of the run (by its
// name in the results folder; a large file not named is not read at all, a
// chart or trajectory document among them): a whole reading is 1, and a
// look at a file's head adds a little. (Small files are left out: a small
// chart is read by its answer, and a file of at most
// CKeptEngineFile::KeptBytes is read once as text for a run that stands a
// while, but a test's files are new.)
using Allowed = std::map<std::string, double>;

constexpr std::uint64_t RunBytes = 3u << 19;  // beyond CKeptEngineFile::KeptBytes
constexpr double Head = 0.1;

using QzTest::ScaledRun;
// What the questions read of a run's main output: how the run ended, its
// history, its configuration pressure (the optimisation's frames); of its
// archive: the frames (kept for every question), its last frame.
const Allowed ending = {{"rocksalt.gout", 1 + Head}};
const Allowed history = {{"rocksalt.gout", 2 + Head}};
const Allowed frames = {{"rocksalt.gout", 3 + Head}};
// Of a dynamics run: how it ended, its history with its pressure file.
const Allowed dynamics = {{"rocksalt.gout", 2 + Head}, {"rocksalt.pre", 1 + Head}};

struct Row {
    const char* label;
    ScaledRun run;
    Before before;
    Question question;  // null: every answer of `results`, in its order
    Allowed allowed;
};

const Row Rows[] = {
    {"energy, fresh optimisation", ScaledRun::MainOutput, Before::Nothing,
     &IZelmAnalysis::get_CanViewEnergyEvolution, history},
    {"energy, optimisation with its charts", ScaledRun::MainOutput, Before::EnergyCharts,
     &IZelmAnalysis::get_CanViewEnergyEvolution, history},
    {"structure, fresh optimisation", ScaledRun::MainOutput, Before::Nothing,
     &IZelmAnalysis::get_CanUpdateStructure, ending},
    {"trajectory, fresh optimisation", ScaledRun::MainOutput, Before::Nothing,
     &IZelmAnalysis::get_CanCreateTrajectory, frames},
    {"trajectory, optimisation with its trajectory", ScaledRun::MainOutput, Before::Trajectory,
     &IZelmAnalysis::get_CanCreateTrajectory, frames},
    {"structure, large archive", ScaledRun::Archive, Before::Nothing, &IZelmAnalysis::get_CanUpdateStructure,
     {{"rocksalt.arc", 1 + Head}}},
    {"trajectory, large archive with its trajectory", ScaledRun::Archive, Before::Trajectory,
     &IZelmAnalysis::get_CanCreateTrajectory, {{"rocksalt.arc", 1 + Head}}},
    {"energy, large archive with its charts", ScaledRun::Archive, Before::EnergyCharts,
     &IZelmAnalysis::get_CanViewEnergyEvolution, {}},
    {"energy, dynamics", ScaledRun::Dynamics, Before::Nothing, &IZelmAnalysis::get_CanViewEnergyEvolution,
     dynamics},
    {"energy, dynamics with its charts", ScaledRun::Dynamics, Before::EnergyCharts,
     &IZelmAnalysis::get_CanViewEnergyEvolution, dynamics},
    // `results`: the answers in turn share the readings of the run.
    {"every answer, fresh optimisation", ScaledRun::MainOutput, Before::Nothing, nullptr, frames},
    {"every answer, optimisation with its charts", ScaledRun::MainOutput, Before::EnergyCharts, nullptr, frames},
    {"every answer, optimisation with its trajectory", ScaledRun::MainOutput, Before::Trajectory, nullptr,
     frames},
    {"every answer, large archive with its trajectory", ScaledRun::Archive, Before::Trajectory, nullptr,
     {{"rocksalt.arc", 2 + Head}}},
    {"every answer, dynamics", ScaledRun::Dynamics, Before::Nothing, nullptr, dynamics},
    {"every answer, dynamics with its charts", ScaledRun::Dynamics, Before::EnergyCharts, nullptr, dynamics},
};

const Question every[] = {
    &IZelmAnalysis::get_CanViewEnergyEvolution,   &IZelmAnalysis::get_CanUpdateStructure,
    &IZelmAnalysis::get_CanCreateTrajectory,      &IZelmAnalysis::get_CanImportLibrary,
    &IZelmAnalysis::get_CanPlotOpticalProperties, &IZelmAnalysis::get_CanPlotPhononDispersion,
    &IZelmAnalysis::get_CanPlotPhononDOS,
};

class AnswerReads : public ::testing::TestWithParam<Row> {};

TEST_P(AnswerReads, AQuestionReadsWhatItNamesOnce)
{
    const Row& row = GetParam();
    SCOPED_TRACE(row.label);
    const AnalysisClass served;
    const std::string examples = std::string(QZ_TEST_DATA) + "/../../examples/results/";
    const QzTest::TempFolder folder("answer-reads");
    const std::string project = folder.File("project");
    const std::string results = project + "/results";
    std::filesystem::create_directories(results);
    QzTest::WriteScaledRun(row.run, examples, results, RunBytes);
    {
        Session making(project);
        ASSERT_TRUE(making.analysis);
        const KelvComPtr<ISBDocumentRoot> source = making.Structure(results + "/rocksalt.qsd");
        ASSERT_TRUE(making.Look(results + "/rocksalt.gout"));
        if (row.before == Before::EnergyCharts) {
            ASSERT_EQ(making.analysis->PlotEnergyEvolution(), S_OK) << QzTest::LastErrorText();
            ASSERT_TRUE(std::filesystem::exists(results + "/rocksalt.qtd"));
        } else if (row.before == Before::Trajectory) {
            KelvComPtr<ISBDocumentRoot> trajectory;
            ASSERT_EQ(making.analysis->CreateTrajectory(source.get(), trajectory.Receive()), S_OK)
                << QzTest::LastErrorText();
        }
        ASSERT_EQ(making.host->Documents().Synchronize(), S_OK);
    }
    // The questions of a later process: the project's documents read
    // anew, the run's files changed in their times.
    // Each row its own times, should the rows run in one process.
    long step = 1;
    while (std::string(Rows[step - 1].label) != row.label)
        ++step;
    Age(results, step);
    Session asking(project);
    ASSERT_TRUE(asking.Look(results + "/rocksalt.gout"));
    std::map<std::string, VARIANT_BOOL> answers;
    const std::map<std::string, double> readings = Readings(results, [&] {
        if (row.question) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            ((*asking.analysis).*row.question)(&answer);
            answers["the question"] = answer;
            return;
        }
        for (const Question question : every) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            ((*asking.analysis).*question)(&answer);
        }
        // And the note on how the archive's frames end.
        const KelvComPtr<IZelmArchiveFrames> frames =
            KelvComPtr<IZelmAnalysis>(asking.analysis).TryQueryInterface<IZelmArchiveFrames>();
        LONG whole = 0, damaged = 0;
        VARIANT_BOOL cut = VARIANT_FALSE;
        if (frames && std::filesystem::exists(results + "/rocksalt.arc")) {
            EXPECT_EQ(frames->GetArchiveFrames(KelvBSTR(results + "/rocksalt.arc").Get(), &whole, &cut, &damaged),
                      S_OK);
        }
    });
    if (row.question) {
        EXPECT_EQ(answers["the question"], VARIANT_TRUE) << QzTest::LastErrorText();
    }
    // The charts of a large history are large: the answer leaves them to
    // the command.
    if (row.run == ScaledRun::MainOutput && row.before == Before::EnergyCharts) {
        EXPECT_GT(std::filesystem::file_size(results + "/rocksalt Energies.qcd"), CZelmAnalysis::SmallChartBytes);
    }
    if (std::getenv("QZ_SHOW_READINGS")) {
        std::cout << row.label << ":";
        for (const auto& [file, reading] : readings)
            std::cout << " " << file << "=" << reading;
        std::cout << "\n";
    }
    for (const auto& [file, reading] : readings) {
        if (std::filesystem::file_size(results + "/" + file) <= CZelmAnalysis::SmallChartBytes)
            continue;
        const auto allowed = row.allowed.find(file);
        EXPECT_LE(reading, allowed == row.allowed.end() ? 0.0 : allowed->second) << file;
    }
}

// Each row a test of its own: "every answer, large archive" as
// "every_answer_large_archive".
INSTANTIATE_TEST_SUITE_P(EachQuestion, AnswerReads, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.label; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                                 else if (!name.empty() && name.back() != '_')
                                     name += '_';
                             }
                             return name;
                         });

} // namespace
