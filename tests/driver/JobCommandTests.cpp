// The driver's job commands as a new user runs them on the rock salt: the
// checks, the exported input files, a run and a start of the exported deck.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "common/TempFolder.h"
#include "driver/DriverRun.h"

namespace {

using Result = QzTest::DriverOutcome;

class JobCommand : public ::testing::Test {
protected:
    Result Run(const std::string& arguments) const
    {
        return QzTest::RunDriver(folder.Path(), "registry.json", arguments);
    }

    void Step(const std::string& arguments) const
    {
        const Result result = Run(arguments);
        ASSERT_EQ(result.code, 0) << arguments << "\n" << result.out << result.err;
    }

    void SetUp() override
    {
        const std::string examples = std::string(QZ_TEST_DATA) + "/../../examples/";
        Step("register " + std::string(QZ_LIB_DIR) + "/libQorZelm.so");
        Step("project p");
        Step("import " + examples + "rocksalt.cif --project p");
        std::filesystem::copy_file(examples + "rocksalt.lib", folder.File("p/rocksalt.lib"));
        Step("state --project p ZelmLogic library rocksalt");
    }

    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    QzTest::TempFolder folder{"job-command"};
};

} // namespace

TEST_F(JobCommand, CheckExportRunAndStart)
{
    QzTest::WriteFile(folder.File("p/sodium.lib"), "species\nNa core 1.0\n");
    Step("state --project p ZelmLogic library sodium");
    Result result = Run("check p/rocksalt.qsd --make-p1");
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_TRUE(Has(result.out, "all atoms in the library:   no\n  missing elements: Cl (the library \"sodium\" gives "
                                "them no species: their charge in the deck is 0)\n"))
        << result.out;
    EXPECT_TRUE(Has(result.out, "P1:                         yes\n")) << result.out;
    EXPECT_TRUE(Has(result.out, "can start files:            no\n")) << result.out;
    Step("state --project p ZelmLogic library rocksalt");

    result = Run("export p/rocksalt.qsd --task GeomOpt");
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_TRUE(Has(result.out, "rocksalt ZELM GeomOpt:\n  rocksalt.gin\n  rocksalt.qms\n  rocksalt.qsd\n"
                                "  rocksalt.trjaux\n  selectedLibrary.libaux\n"))
        << result.out;

    // Without an engine the job is staged and not run: that is no success.
    result = Run("run p/rocksalt.qsd --task GeomOpt");
    ASSERT_EQ(result.code, 1) << result.out << result.err;
    EXPECT_TRUE(Has(result.err, "\" and not run: the project \"" + folder.File("p") + "\" sets no engine")) << result.err;
    EXPECT_TRUE(Has(result.out, "  description:  GeomOpt\n  prefix:       rocksalt\n")) << result.out;
    EXPECT_TRUE(Has(result.out, "    UpdateInterval \"30\"\n    SeedName \"rocksalt\"\n")) << result.out;
    EXPECT_TRUE(Has(result.out, "    0x31  0x0   \"rocksalt\"  ")) << result.out;
    EXPECT_TRUE(Has(result.out, "staged in ")) << result.out;
    // Without an engine the job's life is delivered to the module's job object.
    EXPECT_TRUE(Has(result.out, "delivered:\n  OnAttach: S_OK\n  OnJobStart: S_OK\n  OnJobComplete: S_OK\n"))
        << result.out;
    // The saved state still says Energy: the deck decides the started task.
    result = Run("start \"p/rocksalt ZELM GeomOpt/rocksalt.gin\"");
    ASSERT_EQ(result.code, 1) << result.out << result.err;
    EXPECT_TRUE(Has(result.err, "the job was staged in \"" + folder.File("p/.server/rocksalt_2") + "\" and not run"))
        << result.err;
    EXPECT_TRUE(Has(result.out, "  description:  GeomOpt\n")) << result.out;
    EXPECT_TRUE(Has(result.out, "rocksalt ZELM GeomOpt/rocksalt.gin\n")) << result.out;
    EXPECT_EQ(std::filesystem::exists(folder.File("p/.server/rocksalt_2/rocksalt.gin")), true);

    // A structure is no deck to start.
    result = Run("start p/rocksalt.qsd");
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(Has(result.err, "is not a saved ZELM deck (.gin)")) << result.err;
}

// A deck that names outputs of its own (plain names in its folder) runs
// through the stand-in: what the engine wrote beyond the job's files comes
// into the results folder and is named, before the engine folder goes.
TEST_F(JobCommand, ADeckNamingItsOwnOutputsLosesNothingTheEngineWrote)
{
    Step("engine --project p --stub");
    Step("export p/rocksalt.qsd --task GeomOpt");
    const std::string deck = folder.File("p/rocksalt ZELM GeomOpt/rocksalt.gin");
    QzTest::WriteFile(deck, QzTest::ReadFile(deck) + "output xyz relaxed\ndump every 10 fitting.grs\n");
    const Result result = Run("start \"p/rocksalt ZELM GeomOpt/rocksalt.gin\"");
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    const std::string label = "documents of the results folder ";
    const std::size_t at = result.out.find(label);
    ASSERT_NE(at, std::string::npos) << result.out;
    const std::string results =
        result.out.substr(at + label.size(), result.out.find(":\n", at) - at - label.size());
    for (const char* file : {"relaxed.xyz", "fitting.grs"}) {
        EXPECT_TRUE(Has(result.out, std::string("\n  ") + file + "\n")) << file << "\n" << result.out;
        EXPECT_NE(QzTest::ReadFile(results + "/" + file), "") << file;
    }
    EXPECT_TRUE(Has(result.out, "brought into the results folder:\n")) << result.out;
    EXPECT_FALSE(Has(result.out, " stays: ")) << result.out;
    EXPECT_TRUE(Has(QzTest::ReadFile(results + "/relaxed.xyz"), "final structure\n"));
    // The engine folder went, with nothing in it left unread.
    EXPECT_FALSE(std::filesystem::exists(folder.File("p/.server/rocksalt_1"))) << result.out;
}

TEST_F(JobCommand, AMissingElementIsSaidWhereTheDeckIsWritten)
{
    // The library lacks chlorine: every command that writes the deck says so
    // on standard error as `check` lists it, and writes the deck all the
    // same (the engine stand-in runs it); a library that has both says
    // nothing.
    QzTest::WriteFile(folder.File("p/sodium.lib"), "species\nNa core 1.0\n");
    Step("engine --project p --stub");
    const std::string warning = "zelm-host: warning: missing elements: Cl (the library \"sodium\" gives them no "
                                "species: their charge in the deck is 0)\n";
    const struct {
        const char* library;
        const char* command;
        bool warned;
    } rows[] = {
        {"sodium", "deck p/rocksalt.qsd --task GeomOpt --out p/d1", true},
        {"sodium", "export p/rocksalt.qsd --task GeomOpt", true},
        {"sodium", "run p/rocksalt.qsd --task GeomOpt", true},
        {"rocksalt", "deck p/rocksalt.qsd --task GeomOpt --out p/d2", false},
        {"rocksalt", "export p/rocksalt.qsd --task Energy", false},
        {"rocksalt", "run p/rocksalt.qsd --task Energy", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        Step(std::string("state --project p ZelmLogic library ") + row.library);
        const Result result = Run(row.command);
        EXPECT_EQ(result.code, 0) << result.out << result.err;
        EXPECT_EQ(Has(result.err, warning), row.warned) << result.err;
        EXPECT_EQ(Has(result.err, "missing elements"), row.warned) << result.err;
    }
    // The deck keeps the charge the module writes for an element it lacks.
    const std::string deck = QzTest::ReadFile(folder.File("p/d1/rocksalt.gin"));
    EXPECT_TRUE(Has(deck, "Cl")) << deck;
}

TEST_F(JobCommand, StatusSaysWhatBecameOfTheJob)
{
    // Each row: the engine set first (or none), the run, and the status of
    // its results folder: a job staged and not run keeps its results folder,
    // whose status says so with the command that sets an engine; a Fit job
    // keeps no status text and reads as finished by its main output.
    const struct {
        const char* engine;  // "" for none
        const char* task;
        const char* folder;
        int code;
        const char* status;
    } rows[] = {
        {"", "GeomOpt", "p/rocksalt ZELM GeomOpt", 1, "Status: staged, not run: no engine set\n"},
        {"--stub", "Fit", "p/rocksalt ZELM Fit", 0,
         "Status: finished (told by its main output \"rocksalt.gout\"; the job keeps no status text)\n"},
        {"--stub", "GeomOpt", "p/rocksalt ZELM GeomOpt_2", 0, "Status: finished\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.task) + " " + row.engine);
        if (*row.engine != '\0')
            Step(std::string("engine --project p ") + row.engine);
        const Result run = Run(std::string("run p/rocksalt.qsd --task ") + row.task);
        EXPECT_EQ(run.code, row.code) << run.err;
        const Result status = Run(std::string("status '") + folder.File(row.folder) + "'");
        EXPECT_EQ(status.code, 0) << status.err;
        EXPECT_EQ(0u, status.out.find(row.status)) << status.out;
        if (row.code == 0)
            continue;
        EXPECT_TRUE(Has(run.err, "; its results folder \"" + folder.File(row.folder) + "\" says so")) << run.err;
        // The command it gives pastes and runs as shown.
        const std::size_t at = status.out.find("    zelm-host engine --project ");
        ASSERT_NE(at, std::string::npos) << status.out;
        const std::string command = status.out.substr(at + 14, status.out.find('\n', at) - at - 14);
        EXPECT_EQ(command, "engine --project " + folder.File("p") + " --stub");
        EXPECT_EQ(Run(command).code, 0) << command;
        EXPECT_TRUE(Has(Run("engine --project p").out, "zelm-stub")) << command;
    }
}
