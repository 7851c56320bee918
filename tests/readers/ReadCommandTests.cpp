// The driver's `read` command over the bundled example runs.

#include "common/TempFolder.h"
#include "driver/DriverRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Every case reads the bundled example results under the source tree, so the expected counts (5
// frames, 24 modes, 53 points, 110 k-points) belong to those files. Changing an example changes
// these tests.
const std::string Results = std::string(QZ_SOURCE_DIR) + "/examples/results/";

using Outcome = QzTest::DriverOutcome;

Outcome RunDriver(const QzTest::TempFolder& folder, const std::string& arguments)
{
    // Each driver run works in the test's temporary folder and uses a registry file inside it. A
    // project made by one run ("project p") is therefore seen by later runs in the same folder,
    // and no registry elsewhere is touched.
    return QzTest::RunDriver(folder.Path(), folder.File("registry.json"), arguments);
}

} // namespace

TEST(ReadCommand, PrintsEachBundledRun)
{
    QzTest::TempFolder folder("read");
    struct Case {
        std::string run;
        std::vector<std::string> lines;
    } cases[] = {
        // One history point per cycle, the notes between cycles aside; the
        // table holds the asymmetric unit of the deck's space group, the
        // archive the whole cell.
        {"geomopt/rocksalt", {"Run type: 2 (GeomOpt)", "Dimensionality: 3", "Cores: 2  shells: 0",
                              "Archive (.arc): 5 frames, 3D periodic", "  energy (eV): 5 values",
                              "  energy change: 4 values", "  atoms (8):"}},
        // The cell under its heading's one blank line.
        {"dynamics/rocksalt.gout", {"Run type: 3 (Dynamics)", "ensemble NVT", "  production time (ps): 5 values",
                                    "  pressure file (.pre): 5 steps", "  cell: a=5.640200 b=5.640200 c=5.640200",
                                    "Dynamics frames (.mdynam):"}},
        {"phonons/rocksalt", {"Oscillator strengths (.osc): 24 modes", "Density of states (.dens): 53 points",
                              "110 k-points, 24 modes", "labels: 1=Gamma 11=X"}},
        {"surface/slab", {"Run type: 5 (Surface)", "Dimensionality: 2", "Cores: 8  shells: 0",
                          "  energy (eV): 5 values"}},
    };
    for (const Case& c : cases) {
        // Runs are named both with and without the ".gout" extension ("geomopt/rocksalt",
        // "dynamics/rocksalt.gout"), and each must exit with 0.
        const Outcome outcome = RunDriver(folder, "read " + Results + c.run);
        EXPECT_EQ(0, outcome.code) << outcome.err;
        for (const std::string& line : c.lines) {
            // Expected lines are only searched for as substrings of standard output, in any order.
            // Extra printed lines never fail a case.
            EXPECT_NE(std::string::npos, outcome.out.find(line)) << c.run << ": " << line << "\n" << outcome.out;
        }
    }
}

TEST(ReadCommand, FailingReaderAndChartDocuments)
{
    QzTest::TempFolder folder("read");
    // A broken archive: its first frame is damaged, the output is still read.
    std::filesystem::copy_file(Results + "geomopt/rocksalt.gout", folder.File("run.gout"));
    // Only the archive is damaged; the output copied beside it is whole. The run type is still
    // printed and the exit code stays 0, while the damaged frame is reported in standard output.
    QzTest::WriteFile(folder.File("run.arc"), "!KORVEX archive 2\nPBC=OFF\n-1\n!DATE\nNa 0 0\n");
    Outcome outcome = RunDriver(folder, "read run");
    EXPECT_EQ(0, outcome.code);
    EXPECT_NE(std::string::npos, outcome.out.find("Run type: 2"));
    EXPECT_NE(std::string::npos, outcome.out.find("frame 1 of \"run.arc\" is damaged")) << outcome.out;

    // Chart files holding a value that is no number: each names it.
    QzTest::WriteFile(folder.File("run.dens"), "0.0 0.1\n5.0 nan\n");
    QzTest::WriteFile(folder.File("run.osc"), "oscillator strengths and phonon frequencies 1\n1 **********\n");
    outcome = RunDriver(folder, "read run");
    // The density failure is printed as a "refused:" line on standard output; the exit code is not
    // checked for this run.
    EXPECT_NE(std::string::npos, outcome.out.find(
                                      "  refused: The density-of-states file \"run.dens\" gives \"nan\" on line 2"))
        << outcome.out;
    EXPECT_NE(std::string::npos, outcome.out.find("run.osc\" gives \"**********\" on line 2, which is no number"))
        << outcome.out;
    // Both chart files are removed so that later runs in the same folder do not read them.
    std::filesystem::remove(folder.File("run.dens"));
    std::filesystem::remove(folder.File("run.osc"));

    // A run name with no files beside it gives exit code 1.
    outcome = RunDriver(folder, "read nothing-here");
    EXPECT_EQ(1, outcome.code);

    // The project must exist before `--project p` can take chart documents. Each chart becomes a
    // ".qcd" file named by run and chart, and must hold a "points" entry.
    ASSERT_EQ(0, RunDriver(folder, "project p").code);
    outcome = RunDriver(folder, "read " + Results + "dynamics/rocksalt --project p --charts");
    EXPECT_EQ(0, outcome.code) << outcome.err;
    for (const char* name : {"Dynamics Energy", "Temperature", "Pressure", "Constant of Motion"}) {
        const std::string file = folder.File(std::string("p/rocksalt ") + name + ".qcd");
        EXPECT_NE(std::string::npos, QzTest::ReadFile(file).find("\"points\"")) << file;
    }
}

TEST(ReadCommand, EngineErrorFailsAfterPrintingWhatCouldBeRead)
{
    QzTest::TempFolder folder("read");
    std::filesystem::copy_file(Results + "geomopt/rocksalt.gout", folder.File("run.gout"));
    {
        // The stream is scoped so that it is closed at the brace, before the driver reads the
        // appended error line.
        std::ofstream out(folder.File("run.gout"), std::ios::app);
        out << "!! ERROR : temperature has exceeded maximum allowed set by mdmaxtemp\n";
    }
    const Outcome outcome = RunDriver(folder, "read run");
    // An engine error line makes the command exit with 1, but only after what could be read was
    // printed. Both streams are checked.
    EXPECT_EQ(1, outcome.code);
    EXPECT_NE(std::string::npos,
              outcome.err.find("failed: temperature has exceeded maximum allowed set by mdmaxtemp"))
        << outcome.err;
    EXPECT_NE(std::string::npos, outcome.out.find("Run type: 2 (GeomOpt)")) << outcome.out;
    EXPECT_NE(std::string::npos, outcome.out.find("  energy (eV): 5 values")) << outcome.out;
}

// The dynamics reader serves the output's own part too; when its rows fail,
// that part is still read and the failure is the dynamics part's alone.
TEST(ReadCommand, FailingDynamicsRowsKeepTheOutputsOwnPart)
{
    QzTest::TempFolder folder("read");
    std::ifstream in(Results + "dynamics/rocksalt.gout");
    std::ofstream out(folder.File("run.gout"));
    std::string line;
    while (std::getline(in, line)) {
        out << line << "\n";
        // The problem line is inserted just after the production heading. The dynamics rows then
        // fail, while run type, dimensionality and cores still print.
        if (line.find("Molecular dynamics production") != std::string::npos) {
            out << "  a severe problem with the step\n";
        }
    }
    // Closed before the driver runs so that the whole copied file is on disk.
    out.close();
    const Outcome outcome = RunDriver(folder, "read run");
    EXPECT_EQ(1, outcome.code);
    EXPECT_NE(std::string::npos, outcome.out.find("Run type: 3 (Dynamics)\nDimensionality: 3\nCores: "))
        << outcome.out;
    EXPECT_EQ(std::string::npos, outcome.out.find("Dynamics (.gout)")) << outcome.out;
    // The error output is exactly one line naming the file with "(dynamics)", and the dynamics
    // section heading never appears.
    EXPECT_EQ("zelm-host: run.gout (dynamics): Severe error reported in ZELM .gout file.\n", outcome.err);
}

TEST(ReadCommand, ChartsOfARunWithoutHistoriesPointToTheAnalysis)
{
    QzTest::TempFolder folder("read");
    std::filesystem::copy_file(Results + "geomopt/rocksalt.gout", folder.File("run.gout"));
    ASSERT_EQ(0, RunDriver(folder, "project p").code);
    // An optimisation output has no histories to chart, so --charts draws nothing, prints "Charts:
    // none" and names the analyse command to use instead.
    const Outcome outcome = RunDriver(folder, "read run --project p --charts");
    EXPECT_EQ(0, outcome.code) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.out.find("Charts: none: --charts draws")) << outcome.out;
    EXPECT_NE(std::string::npos, outcome.out.find("zelm-host analyse run.gout energy")) << outcome.out;
}

TEST(ReadCommand, UnreadableValuesAndRunsThatStopped)
{
    QzTest::TempFolder folder("read");
    const std::string data = std::string(QZ_SOURCE_DIR) + "/tests/data/readers/";
    std::filesystem::copy_file(data + "unstable-optimisation.gout", folder.File("unstable.gout"));
    Outcome outcome = RunDriver(folder, "read unstable");
    EXPECT_EQ(0, outcome.code) << outcome.err;
    // Fields of stars are counted as unreadable values rather than failing the read, so the exit
    // code is 0.
    for (const char* line : {"  energy (eV): 6 values", "  values that could not be read (fields of stars): 3",
                             "  final energy: could not be read (a field of stars)"}) {
        EXPECT_NE(std::string::npos, outcome.out.find(line)) << line << "\n" << outcome.out;
    }

    std::filesystem::copy_file(data + "cut-off.gout", folder.File("cut.gout"));
    outcome = RunDriver(folder, "read cut");
    // A run cut off early fails with 1, yet the energies read before the cut (3 values) are still
    // printed.
    EXPECT_EQ(1, outcome.code);
    EXPECT_NE(std::string::npos, outcome.out.find("Unfinished run")) << outcome.out;
    EXPECT_NE(std::string::npos, outcome.err.find("The ZELM run did not finish")) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.out.find("  energy (eV): 3 values")) << outcome.out;

    std::filesystem::copy_file(data + "terminated.gout", folder.File("stopped.gout"));
    outcome = RunDriver(folder, "read stopped");
    EXPECT_EQ(1, outcome.code);
    // An engine's own stop reason is printed as an "Engine error" line on standard output.
    EXPECT_NE(std::string::npos, outcome.out.find("Engine error: Too many reciprocal lattice vectors needed"))
        << outcome.out;
}
