// Commands stopped at each step that changes a file (a write to a file, a
// rename, an unlink: SIGKILL just before it, injected by the preloaded
// StopAtStep), or failing on a full disk (a file-size limit), leave every file under a final name whole (as it was before
// the command, or as the whole command leaves it) or absent where none
// stood, and the run's own outputs all in place. One row a command; the
// steps of each are counted by a whole run of it first.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DriverRun.h"

namespace {

namespace fs = std::filesystem;

const std::string Examples = std::string(QZ_TEST_DATA) + "/../../examples/";

struct Row {
    const char* name;
    std::string command;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.name;
}

using Files = std::map<std::string, std::string>;

bool Temporary(const fs::path& path)
{
    return path.filename().string().find(".tmp-") != std::string::npos;
}

// Every regular file below `root` (no temporaries), by its path relative to
// it, with its bytes.
Files FilesBelow(const std::string& root)
{
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink() || !entry.is_regular_file() || Temporary(entry.path()))
            continue;
        files[fs::relative(entry.path(), root).string()] = QzTest::ReadFile(entry.path().string());
    }
    return files;
}

// Whether `bytes` is a whole file where the command starts from `before`
// and, whole, leaves `after` ("" where it leaves none): the same bytes as
// either; or, for a document (a new one takes new identifiers, a new chart's
// name is claimed with an empty chart before it is drawn), one that parses;
// or the structure update's working copy of the last frame, closed as an
// archive closes it.
bool Whole(const std::string& path, const std::string& bytes, const std::string* before, const std::string* after)
{
    if ((before && bytes == *before) || (after && bytes == *after))
        return true;
    const std::string& sample = after ? *after : before ? *before : bytes;
    if (!sample.empty() && sample.front() == '{')
        return nlohmann::json::accept(bytes);
    const std::string copy = "_TDE_.arc";
    const std::string closing = "end\n";
    return path.size() > copy.size() && path.compare(path.size() - copy.size(), copy.size(), copy) == 0 &&
           bytes.size() > closing.size() && bytes.compare(bytes.size() - closing.size(), closing.size(), closing) == 0;
}

class StoppedCommand : public QzTest::DriverTest, public ::testing::WithParamInterface<Row> {
protected:
    StoppedCommand() : DriverTest("driver-stopped") {}

    void SetUp() override
    {
        RockSaltProject();
        // An optimisation's results with an older trajectory document, and a
        // phonon run's.
        fs::create_directories(folder.File("p/run"));
        for (const char* extension : {".gout", ".arc"})
            fs::copy_file(Examples + "results/geomopt/rocksalt" + extension,
                          folder.File(std::string("p/run/rocksalt") + extension));
        fs::copy_file(folder.File("p/rocksalt.qsd"), folder.File("p/run/rocksalt.qsd"));
        fs::copy_file(folder.File("p/rocksalt.qsd"), folder.File("p/run/rocksalt.qtd"));
        fs::create_directories(folder.File("p/ph"));
        for (const auto& entry : fs::directory_iterator(Examples + "results/phonons"))
            fs::copy_file(entry.path(), folder.File("p/ph") + "/" + entry.path().filename().string());
        fs::copy(folder.File("p"), folder.File("saved"), fs::copy_options::recursive);
    }

    void Restore() const
    {
        fs::remove_all(folder.File("p"));
        fs::copy(folder.File("saved"), folder.File("p"), fs::copy_options::recursive);
    }

    // Runs the command with the stop preloaded: stopped before step `stopAt`
    // (0: not stopped, its steps' kinds logged to "steps.txt"; below 0: not
    // stopped, but no file may grow past -stopAt KiB, as on a full disk: a
    // write past it fails). The exit status as the shell gives it.
    int RunStopped(const std::string& command, long stopAt) const
    {
        const std::string full =
            stopAt < 0 ? "trap '' XFSZ && ulimit -f " + std::to_string(-stopAt) + " && " : std::string();
        const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        const std::string environment =
            "env ASAN_OPTIONS='" + asan + ":verify_asan_link_order=0' LD_PRELOAD='" + QZ_STOP_AT_STEP_LIBRARY +
            "' " + (stopAt > 0 ? "QZ_STOP_AT_STEP=" + std::to_string(stopAt)
                           : "QZ_STOP_STEPS='" + folder.File(stopAt == 0 ? "steps.txt" : "full.txt") + "'");
        const std::string line =
            "cd '" + folder.Path() + "' && " + full +
            QzTest::Bounded("QZ_USER_SETTINGS='" + folder.File("user-settings") + "'",
                            environment + " '" + QzTest::DriverPath() + "' --registry '" +
                                folder.File("registry.json") + "' " + command) +
            " >/dev/null 2>&1";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The steps at which the command is stopped: each rename and unlink,
    // and up to twelve of its writes spread from the first to the last
    // (three under the address sanitizer, where each run costs ten times).
    static std::vector<long> StopsOf(const std::string& kinds)
    {
        std::vector<long> stops;
        std::vector<long> writes;
        long step = 0;
        for (const char kind : kinds) {
            if (kind == '\n')
                continue;
            ++step;
            (kind == 'w' ? writes : stops).push_back(step);
        }
        const std::size_t taken = std::min<std::size_t>(writes.size(), QzTest::UnderAddressSanitizer() ? 3 : 12);
        for (std::size_t i = 0; i < taken; ++i)
            stops.push_back(writes[taken == 1 ? 0 : i * (writes.size() - 1) / (taken - 1)]);
        std::sort(stops.begin(), stops.end());
        stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
        return stops;
    }
};

TEST_P(StoppedCommand, LeavesEveryFileWholeAndTheRunsOutputsInPlace)
{
    const Row& row = GetParam();
    const Files before = FilesBelow(folder.File("p"));
    fs::remove(folder.File("steps.txt"));
    ASSERT_EQ(0, RunStopped(row.command, 0)) << row.command << " fails whole";
    const Files after = FilesBelow(folder.File("p"));
    const std::vector<long> stops = StopsOf(QzTest::ReadFile(folder.File("steps.txt")));
    ASSERT_FALSE(stops.empty()) << row.command << " writes nothing";
    std::vector<long> runs = stops;
    // And on a disk that takes files of 1 KiB, then 4 KiB, no more.
    runs.push_back(-1);
    runs.push_back(-4);
    for (const long stop : runs) {
        SCOPED_TRACE(row.command + (stop > 0 ? ", stopped before step " + std::to_string(stop)
                                             : ", files up to " + std::to_string(-stop) + " KiB"));
        Restore();
        RunStopped(row.command, stop);
        const Files left = FilesBelow(folder.File("p"));
        for (const auto& [path, bytes] : left) {
            const auto old = before.find(path);
            const auto made = after.find(path);
            EXPECT_TRUE(Whole(path, bytes, old == before.end() ? nullptr : &old->second,
                              made == after.end() ? nullptr : &made->second))
                << path << " is not whole (" << bytes.size() << " bytes)";
        }
        // Nothing that stands before and after the whole command is gone
        // meanwhile: the run's outputs, documents and settings stay.
        for (const auto& [path, bytes] : before) {
            if (after.count(path)) {
                EXPECT_TRUE(left.count(path)) << path << " is gone";
            }
        }
    }
}

const Row Rows[] = {
    {"AnalyseEnergy", "analyse p/run/rocksalt.gout energy"},
    {"AnalyseTrajectory", "analyse p/run/rocksalt.gout trajectory p/run/rocksalt.qsd"},
    {"AnalyseStructure", "analyse p/run/rocksalt.gout structure p/run/rocksalt.qsd"},
    {"AnalyseOptics", "analyse p/ph/rocksalt.gout optics"},
    {"AnalyseDos", "analyse p/ph/rocksalt.gout dos"},
    {"AnalyseDispersion", "analyse p/ph/rocksalt.gout dispersion"},
    {"UpdateStructure", "update-structure p/run/rocksalt.qsd p/run/rocksalt.arc"},
    {"ImportResult", "import-result p/run/rocksalt.qsd"},
    {"Trajectory", "trajectory p/run/rocksalt --document p/run/rocksalt.qsd"},
    {"ReadCharts", "read '" + Examples + "results/geomopt/rocksalt' --charts --project p"},
    {"ForcefieldSave", "forcefield --project p edit --value 1.A=1300 --save"},
    {"State", "state --project p ZelmLogic library other"},
};

INSTANTIATE_TEST_SUITE_P(EveryWriter, StoppedCommand, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
