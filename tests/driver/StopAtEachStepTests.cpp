// A command stopped at any of its steps (SIGKILL injected by strace at the
// n-th write, rename, unlink or folder make of the driver itself) leaves
// every file under a final name whole or absent, and every folder that is
// made whole (a job's engine folder, a deck folder) whole or absent.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DriverRun.h"

namespace {

namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::string>; // a file's way from the test's folder: its bytes

class StopAtEachStep : public QzTest::DriverTest {
protected:
    StopAtEachStep() : DriverTest("stop-at-each-step") {}

    void SetUp() override
    {
        RockSaltProject();
        Step("export p/rocksalt.qsd --task GeomOpt");
        Step("engine --project p --stub");
    }

    // A fresh copy "w" of the project, its engine accepted.
    void Fresh() const
    {
        // An engine the stop left running may still write in the copy.
        std::error_code gone;
        for (int attempt = 0; attempt < 50 && (fs::remove_all(folder.File("w"), gone), fs::exists(folder.File("w")));
             ++attempt)
            ::usleep(100000);
        fs::copy(folder.File("p"), folder.File("w"), fs::copy_options::recursive);
        Step("engine --project w --accept");
    }

    // The driver with `arguments`, under strace when `trace` is given.
    int Driver(const std::string& arguments, const std::string& trace = std::string()) const
    {
        const std::string command =
            "cd '" + folder.Path() + "' && " +
            QzTest::Bounded("QZ_USER_SETTINGS='" + folder.File("user-settings") + "'",
                            trace + "'" + QzTest::DriverPath() + "' --registry '" + folder.File("registry.json") +
                                "' " + arguments) +
            " >/dev/null 2>&1 </dev/null";
        return std::system(command.c_str());
    }

    // The files of the copy and the user's accepted commands; the random
    // identities of documents left out.
    Snapshot Take() const
    {
        Snapshot files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder.File("w"), error), end; !error && it != end;
             it.increment(error))
            if (!it->is_symlink() && it->is_regular_file())
                files[fs::relative(it->path(), folder.Path()).string()] = Normal(QzTest::ReadFile(it->path().string()));
        const std::string accepted = folder.File("user-settings/accepted-engines.json");
        if (fs::exists(accepted))
            files["user-settings/accepted-engines.json"] = QzTest::ReadFile(accepted);
        return files;
    }

    static std::string Normal(std::string text)
    {
        for (std::size_t at = text.find("\"id\": \"{"); at != std::string::npos; at = text.find("\"id\": \"{", at + 1))
            text.replace(at, text.find('}', at) - at, "\"id\": \"{");
        return text;
    }

    // The files of each folder of `files` (by its way), among those named.
    static std::map<std::string, std::set<std::string>> Folders(const Snapshot& files)
    {
        std::map<std::string, std::set<std::string>> folders;
        for (const auto& [way, bytes] : files)
            folders[fs::path(way).parent_path().string()].insert(fs::path(way).filename().string());
        return folders;
    }
};

bool Temporary(const std::string& way)
{
    return way.find(".tmp-") != std::string::npos;
}

// A file a run rewrites as it goes (its charts, documents and status) is
// whole in any of its versions: a document or chart that is JSON, a status
// of whole lines that begins as the run's does.
bool WholeVersion(const std::string& way, const std::string& bytes, const std::string& final)
{
    const std::string extension = fs::path(way).extension().string();
    if (extension == ".qcd" || extension == ".qsd" || extension == ".qtd" || extension == ".json")
        return nlohmann::json::accept(bytes);
    if (fs::path(way).filename() == "Status.txt")
        return !bytes.empty() && bytes.back() == '\n' && bytes.substr(0, bytes.find('\n')) ==
                                                             final.substr(0, final.find('\n'));
    return false;
}

// A command of the table below and whether it stages a job (its engine
// folder is staged).
struct StoppedCommand {
    const char* name;
    const char* command;
    bool stages;
};

const StoppedCommand StoppedCommands[] = {
    {"Run", "run w/rocksalt.qsd --task GeomOpt", true},
    {"Start", "start \"w/rocksalt ZELM GeomOpt/rocksalt.gin\"", true},
    {"Export", "export w/rocksalt.qsd --task GeomOpt", false},
    {"Engine", "engine --project w 'true'", false},
};

class StopEachCommand : public StopAtEachStep, public ::testing::WithParamInterface<StoppedCommand> {};

// Each command is stopped at evenly spread steps of each kind; after every
// stop each file the command writes (one of the references: before, after
// two whole commands, after a staging whose engine failed) is as one of them
// left it, and each folder made whole holds all of its files.
TEST_P(StopEachCommand, EveryFileAndFolderIsWholeOrAbsent)
{
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no strace that may trace here";
    const StoppedCommand& row = GetParam();
    const struct {
        const char* calls;
        int samples;
    } steps[] = {
        {"rename,renameat,renameat2", 6}, {"unlink,unlinkat,rmdir", 4}, {"write,pwrite64,writev", 4},
        {"mkdir,mkdirat", 2},
    };
    // Under the address sanitizer each run takes ten times longer: fewer
    // stops (the first and the last of each kind).
    const int spread = QzTest::UnderAddressSanitizer() ? 3 : 1;
    {
        Fresh();
        const Snapshot before = Take();
        std::vector<Snapshot> references = {before};
        for (int whole = 0; whole < 2; ++whole) {
            Fresh();
            ASSERT_EQ(0, Driver(row.command)) << row.command;
            references.push_back(Take());
        }
        // Files that differ between two whole commands (a trajectory's
        // frames name their document) are held to their size.
        std::set<std::string> varying;
        for (const auto& [way, bytes] : references[1])
            if (references[2].count(way) && references[2].at(way) != bytes)
                varying.insert(way);
        // What a job stages stays when its engine fails.
        std::map<std::string, std::set<std::string>> staged;
        if (row.stages) {
            Fresh();
            Step("engine --project w false");
            Driver(row.command);
            Snapshot left = Take();
            for (const auto& [way, bytes] : left)
                if (way.rfind("w/.server/", 0) == 0)
                    references.front()[way] = bytes, staged[fs::path(way).parent_path().filename().string()].insert(
                                                         fs::path(way).filename().string());
        }
        for (const auto& step : steps) {
            Fresh();
            const std::string counted = folder.File("counted.txt");
            Driver(row.command, "strace -qq -o '" + counted + "' -e trace=" + step.calls + " ");
            int calls = 0;
            for (std::size_t at = 0, line = 0; (line = QzTest::ReadFile(counted).find('\n', at)) != std::string::npos;
                 at = line + 1)
                ++calls;
            std::set<int> when;
            const int samples = std::max(1, step.samples / spread);
            for (int k = 0; k < samples && calls > 0; ++k)
                when.insert(1 + (samples > 1 ? k * (calls - 1) / (samples - 1) : 0));
            for (const int n : when) {
                SCOPED_TRACE(std::string(step.calls) + " #" + std::to_string(n) + " of " + std::to_string(calls));
                Fresh();
                Driver(row.command, "strace -qq -o /dev/null -e trace=" + std::string(step.calls) + " -e inject=" +
                                        step.calls + ":signal=KILL:when=" + std::to_string(n) + " ");
                const Snapshot after = Take();
                for (const auto& [way, bytes] : after) {
                    if (Temporary(way))
                        continue;
                    bool known = false;
                    bool matches = false;
                    for (const Snapshot& reference : references) {
                        const auto it = reference.find(way);
                        if (it == reference.end())
                            continue;
                        known = true;
                        matches = matches ||
                                  (varying.count(way) ? it->second.size() == bytes.size() : it->second == bytes) ||
                                  WholeVersion(way, bytes, it->second);
                    }
                    EXPECT_TRUE(!known || matches) << way << " is not whole:\n" << bytes.substr(0, 400);
                }
                // A job's engine folder, and a deck folder of a run, under
                // its final name holds every staged file.
                for (const auto& [inner, names] : Folders(after)) {
                    const std::string name = fs::path(inner).filename().string();
                    if (Temporary(inner))
                        continue;
                    const bool engineFolder = inner.rfind("w/.server/", 0) == 0 && staged.count(name);
                    const bool deckFolder = row.stages && name.size() > 4 && name.compare(name.size() - 4, 4, "ZELM") == 0;
                    if ((!engineFolder && !deckFolder) || staged.empty())
                        continue;
                    // A deck folder holds what the job uploads but for the
                    // project's own files (its library).
                    for (const std::string& file : staged.count(name) ? staged.at(name) : staged.begin()->second)
                        EXPECT_TRUE(names.count(file) || (deckFolder && fs::exists(folder.File("w/" + file))))
                            << inner << " lacks " << file;
                }
            }
            // What the last stop left under temporary names in the project
            // and its engine folder goes with the next whole command.
            if (row.stages && !when.empty()) {
                Driver(row.command);
                for (const char* place : {"w", "w/.server"})
                    for (const fs::directory_entry& entry : fs::directory_iterator(folder.File(place)))
                        EXPECT_FALSE(Temporary(entry.path().filename().string())) << entry.path();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, StopEachCommand, ::testing::ValuesIn(StoppedCommands),
                         [](const ::testing::TestParamInfo<StoppedCommand>& info) { return std::string(info.param.name); });

} // namespace
