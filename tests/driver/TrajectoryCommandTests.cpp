// The driver's trajectory commands, run as a user runs them: `trg` through
// the module's exports, and `show` of a ".qtd" trajectory document.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "common/FakeTrajectory.h"
#include "driver/DriverRun.h"
#include "common/TempFolder.h"
#include "qorqm/CTrjWriter.h"
#include "trajectory/TrgFiles.h"

namespace {

// Holds the result of one driver run: the exit code (left at -1 when the process did not exit
// normally), everything it wrote to standard output, and its standard error as read back from a
// file.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// gtest constructs the fixture anew for each test, and so its folder member too. Every Run works
// inside that folder and names registry.json in it, so a "register" or "project ." run early in a
// test is seen by that test's later runs.
struct TrajectoryCommands : ::testing::Test {
    QzTest::TempFolder folder{"driver-trj"};

    // Builds one shell line: change into the folder, then run zelm-host under QzTest::Bounded with
    // the folder's registry and the given arguments. Standard error goes to a file and standard
    // output comes back through a popen pipe, so a test can check the two streams apart.
    Outcome Run(const std::string& arguments) const
    {
        // Each run redirects into this same file and overwrites it, so outcome.err holds only this
        // run's messages.
        const std::string err = folder.File("stderr.txt");
        const std::string command =
            "cd " + folder.Path() + " && " +
            QzTest::Bounded("", std::string(QZ_BIN_DIR) + "/zelm-host --registry " + folder.File("registry.json") + " " +
                                    arguments) +
            " 2>" + err;
        Outcome outcome;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[4096];
        // Reads in 4096-byte chunks until fread returns 0 at end of output. It appends exactly n
        // bytes each time, so output that does not end in a newline is kept whole.
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            outcome.out.append(buffer, n);
        // pclose waits for the shell and returns its wait status, which the next lines decode.
        const int status = pclose(pipe);
        // A run stopped by the bound is reported as a failure here, but its outcome is still
        // returned so the caller's own checks also run.
        EXPECT_FALSE(QzTest::KilledByBound(status)) << arguments;
        // A run ended by a signal gets code -1, so it can never pass a check that expects 0 or 1.
        outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read only after pclose, when the shell has exited and the redirected file is complete.
        outcome.err = QzTest::ReadFile(err);
        return outcome;
    }
};

}  // namespace

// The expected lines carry the numbers the fake writer puts in. Frame 2's energy terms 1010 and
// 2010 must print with their sum, 1010 + 2010 = 3020, so the summing is checked and not just the
// printing.
TEST_F(TrajectoryCommands, TrgPrintsTheFramesAsTheExportsReadThem)
{
    QzTest::WriteTrg(folder.File("md.trg"), QzTest::TrgSpec{4.0, 2, 2, true});
    // With --cell the reader expects a cell record with each frame.
    const Outcome read = Run("trg md.trg --cell");
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_NE(read.out.find("md.trg: format value 4, 2 atoms, 2 frames, with cell records"), std::string::npos);
    EXPECT_NE(read.out.find("Frame 2: time 10, energy terms 1010 2010 (sum 3020), auxiliary 3010"), std::string::npos)
        << read.out;
    EXPECT_NE(read.out.find("cell parameters 11010 11010.125"), std::string::npos);
    // Without the flag the cell records are taken for frame records until
    // one is too short for its place.
    const Outcome wrong = Run("trg md.trg");
    // The misread without --cell must fail with exit 1, not print frames built from cell data.
    EXPECT_EQ(wrong.code, 1);
    EXPECT_NE(wrong.err.find("a record cannot be read"), std::string::npos) << wrong.err;

    const Outcome missing = Run("trg none.trg");
    EXPECT_EQ(missing.code, 1);
    // The whole message is compared exactly, so any change to its wording breaks this test.
    EXPECT_EQ(missing.err,
              "zelm-host: the trajectory \"none.trg\" cannot be read: the file cannot be opened or a record cannot be "
              "read\n");
}

TEST_F(TrajectoryCommands, ShowPrintsTheFramesOfATrajectoryDocument)
{
    // Makes the folder a project and imports rock salt as salt.qsd. The copy to salt.qtd gives a
    // trajectory document whose frames file does not exist yet.
    ASSERT_EQ(Run("project .").code, 0);
    ASSERT_EQ(Run(std::string("import ") + QZ_TEST_DATA + "/../../examples/rocksalt.cif --name salt").code, 0);
    std::filesystem::copy_file(folder.File("salt.qsd"), folder.File("salt.qtd"));

    const Outcome noFrames = Run("show salt.qtd");
    EXPECT_EQ(noFrames.code, 0) << noFrames.err;
    // With no frames written, show succeeds and prints no trajectory section at all.
    EXPECT_EQ(noFrames.out.find("Trajectory:"), std::string::npos);

    QzTest::FakeTrjProvider provider;
    // WriteTrajFile takes the base path "salt". The later overwrite of salt.trj and its error
    // message show that this is the frames file show reads for salt.qtd.
    ASSERT_EQ(CTrjWriter().WriteTrajFile(provider, folder.File("salt")), S_OK);
    const Outcome shown = Run("show salt.qtd");
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("Space group"), std::string::npos) << shown.out;  // still a structure file
    EXPECT_NE(shown.out.find("Trajectory: 3 frames of 2 atoms (run)"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Frame 3: time 307.25 (step 306.25)"), std::string::npos);

    // A frames file that holds only four bytes must make show fail with exit 1, naming the file as
    // cut short.
    QzTest::WriteFile(folder.File("salt.trj"), "QTRJ");
    const Outcome bad = Run("show salt.qtd");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("The trajectory file \"" + folder.File("salt.trj") + "\" is cut short."), std::string::npos)
        << bad.err;
}

TEST_F(TrajectoryCommands, ImportResultGoesThroughTheRegisteredImporter)
{
    // import-result goes through the registered importer, so "register" has to run before it.
    ASSERT_EQ(Run("register").code, 0);
    ASSERT_EQ(Run("project .").code, 0);
    ASSERT_EQ(Run(std::string("import ") + QZ_TEST_DATA + "/../../examples/rocksalt.cif --name salt").code, 0);
    // Without an archive there is no result to import: the document would
    // come back as it is, and nothing is written.
    const std::string before = QzTest::ReadFile(folder.File("salt.qsd"));
    const Outcome without = Run("import-result salt.qsd");
    EXPECT_EQ(without.code, 1);
    // Checks the exact message naming the archive path the command looked for: the document's name
    // with ".arc", in the document's folder.
    EXPECT_EQ(without.err, "zelm-host: the document \"salt.qsd\" has no archive \"" + folder.File("salt.arc") +
                               "\" to import its result from\n");
    // The failed import must leave the document byte for byte as it was.
    EXPECT_EQ(QzTest::ReadFile(folder.File("salt.qsd")), before);
    std::filesystem::copy_file(std::string(QZ_TEST_DATA) + "/../../examples/results/geomopt/rocksalt.arc",
                               folder.File("salt.arc"));
    // --log adds the operation log to standard output, which is where "ImportDocument" is looked
    // for.
    const Outcome imported = Run("import-result salt.qsd --log");
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_NE(imported.out.find("imported " + folder.File("salt.qsd") +
                                " through QorZelm.ZelmStructureImporter with its archive\n"),
              std::string::npos)
        << imported.out;
    EXPECT_NE(imported.out.find("Space group"), std::string::npos);
    EXPECT_NE(imported.out.find("ImportDocument"), std::string::npos);  // the operation log
    const Outcome missing = Run("import-result none.qsd");
    EXPECT_EQ(missing.code, 1);
    // A missing document is reported before anything else, with this exact line.
    EXPECT_EQ(missing.err, "zelm-host: the document \"none.qsd\" does not exist\n");
}

TEST_F(TrajectoryCommands, BundledRunsComeHomeThroughTheReaders)
{
    namespace fs = std::filesystem;
    const std::string results = std::string(QZ_TEST_DATA) + "/../../examples/results/";
    ASSERT_EQ(Run("register").code, 0);
    ASSERT_EQ(Run("project .").code, 0);
    ASSERT_EQ(Run(std::string("import ") + QZ_TEST_DATA + "/../../examples/rocksalt.cif --name salt").code, 0);
    // The archive and output are given the document's base name, so the importer and the
    // trajectory command find them next to salt.qsd.
    fs::copy_file(results + "geomopt/rocksalt.arc", folder.File("salt.arc"));
    fs::copy_file(results + "geomopt/rocksalt.gout", folder.File("salt.gout"));

    // The importer applies the archive of the document's name.
    const Outcome imported = Run("import-result salt.qsd");
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_NE(imported.out.find("through QorZelm.ZelmStructureImporter with its archive"), std::string::npos);
    // a=5.628920 is the optimised cell taken from the archive. The show further down checks that
    // this same value survives a failed update.
    EXPECT_NE(imported.out.find("Lattice: 3D  a=5.628920"), std::string::npos) << imported.out;

    // The run type, read from the output, chooses the optimisation provider.
    const Outcome optimisation = Run("trajectory salt --document salt.qsd");
    EXPECT_EQ(optimisation.code, 0) << optimisation.err;
    // The "(geomopt)" line shows which provider was chosen. It and the 5-frame count come from the
    // geometry optimisation run copied in above.
    EXPECT_NE(optimisation.out.find("(geomopt)\n"), std::string::npos);
    EXPECT_NE(optimisation.out.find("Trajectory: 5 frames of 8 atoms"), std::string::npos) << optimisation.out;

    // A trajectory document that cannot be read fails the command before
    // any frame is written: no new ".trj" beside it, the document as it was.
    fs::remove(folder.File("salt.trj"));
    // Two unreadable documents, malformed text and an empty file. Each must exit 1, say nothing
    // was written, leave no salt.trj, and leave the .qtd bytes as they were.
    for (const char* unreadable : {"{ not a trajectory", ""}) {
        QzTest::WriteFile(folder.File("salt.qtd"), unreadable);
        const Outcome refused = Run("trajectory salt --document salt.qsd");
        EXPECT_EQ(refused.code, 1) << refused.out;
        EXPECT_NE(refused.err.find("salt.qtd\" cannot be read"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("Nothing was written"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(folder.File("salt.trj"))) << "\"" << unreadable << "\"";
        EXPECT_EQ(QzTest::ReadFile(folder.File("salt.qtd")), unreadable);
    }

    // A broken archive (its first frame damaged) gives no frame, and the
    // document stays.
    QzTest::WriteFile(folder.File("bad.arc"), "!KORVEX archive 3\nPBC=ON\n -1\n!DATE x\nPBC 6 6 6 90 90 90\nNa 1 2\n");
    const Outcome bad = Run("update-structure salt.qsd bad.arc");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("holds no frame to write into the document"), std::string::npos) << bad.err;
    // Progress for frame 1 still reaches standard output even though the frame is rejected.
    EXPECT_NE(bad.out.find("frame 1 of"), std::string::npos) << bad.out;
    // The document keeps the cell set by the earlier import.
    EXPECT_NE(Run("show salt.qsd").out.find("a=5.628920"), std::string::npos);
}

TEST_F(TrajectoryCommands, AResultThatChangesNothingWritesNothing)
{
    namespace fs = std::filesystem;
    const std::string results = std::string(QZ_TEST_DATA) + "/../../examples/results/";
    ASSERT_EQ(Run("register").code, 0);
    ASSERT_EQ(Run("project .").code, 0);
    ASSERT_EQ(Run(std::string("import ") + QZ_TEST_DATA + "/../../examples/rocksalt.cif --name salt").code, 0);
    fs::copy_file(results + "geomopt/rocksalt.arc", folder.File("salt.arc"));
    fs::copy_file(results + "geomopt/rocksalt.gout", folder.File("salt.gout"));
    // The first import of this result must succeed and write the document; the runs after it must
    // then change nothing.
    ASSERT_EQ(Run("import-result salt.qsd").code, 0);

    // The same result again: refused, and the file (its identifier with it)
    // is the one the first import wrote, not written anew.
    const std::string imported = QzTest::ReadFile(folder.File("salt.qsd"));
    struct stat before{};
    // The inode is recorded because a save that renames a new file over the path gives it the new
    // file's inode. A check on bytes alone would miss that.
    ASSERT_EQ(stat(folder.File("salt.qsd").c_str(), &before), 0);
    const struct {
        const char* command;
    } rows[] = {{"import-result salt.qsd"}, {"update-structure salt.qsd salt.arc"}};
    for (const auto& row : rows) {
        const Outcome again = Run(row.command);
        EXPECT_EQ(again.code, 1) << row.command << "\n" << again.out;
        EXPECT_NE(again.err.find("did not change the document"), std::string::npos) << again.err;
        // No "imported" line may appear when nothing was written.
        EXPECT_EQ(again.out.find("imported"), std::string::npos) << again.out;
        EXPECT_EQ(QzTest::ReadFile(folder.File("salt.qsd")), imported) << row.command;
        struct stat after{};
        ASSERT_EQ(stat(folder.File("salt.qsd").c_str(), &after), 0);
        // Same bytes and same inode together mean the file was never replaced.
        EXPECT_EQ(after.st_ino, before.st_ino) << row.command << ": the document was written again";
    }
}

TEST_F(TrajectoryCommands, AnArchiveWithItsLastFrameCutGivesTheWholeFramesBeforeIt)
{
    namespace fs = std::filesystem;
    const std::string results = std::string(QZ_TEST_DATA) + "/../../examples/results/";
    ASSERT_EQ(Run("register").code, 0);
    ASSERT_EQ(Run("project .").code, 0);
    ASSERT_EQ(Run(std::string("import ") + QZ_TEST_DATA + "/../../examples/rocksalt.cif --name salt").code, 0);
    // The archive cut right after the date line of its fifth frame: the
    // fourth frame is the last whole one.
    const std::string whole = QzTest::ReadFile(results + "geomopt/rocksalt.arc");
    // Each pass searches from one past the last match, so after five passes date points at the
    // fifth "!DATE". The assertion stops the test if the archive has fewer than five.
    std::size_t date = 0;
    for (int frame = 0; frame < 5; ++frame)
        date = whole.find("!DATE", date + 1);
    ASSERT_NE(date, std::string::npos);
    // Keeps everything up to and including the newline that ends that date line. The fifth frame
    // is left with a date and no atoms.
    QzTest::WriteFile(folder.File("salt.arc"), whole.substr(0, whole.find('\n', date) + 1));
    fs::copy_file(results + "geomopt/rocksalt.gout", folder.File("salt.gout"));
    // Both commands must print this exact note: four whole frames taken from a cut fifth one.
    const std::string note = "note: the last frame of \"" + folder.File("salt.arc") +
                             "\" is cut short: the 4 whole frames before it are taken\n";

    const Outcome trajectory = Run("trajectory salt --document salt.qsd");
    EXPECT_EQ(trajectory.code, 0) << trajectory.err;
    // The count drops from the 5 frames of the whole archive to 4.
    EXPECT_NE(trajectory.out.find("Trajectory: 4 frames of 8 atoms"), std::string::npos) << trajectory.out;
    EXPECT_NE(trajectory.out.find(note), std::string::npos) << trajectory.out;
    const Outcome imported = Run("import-result salt.qsd");
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_NE(imported.out.find(note), std::string::npos) << imported.out;
    // The fourth frame's cell.
    EXPECT_NE(imported.out.find("a=5.631"), std::string::npos) << imported.out;
}

TEST_F(TrajectoryCommands, AFrameEqualButForRoundingChangesNothing)
{
    namespace fs = std::filesystem;
    const std::string results = std::string(QZ_TEST_DATA) + "/../../examples/results/";
    // One frame of rock salt as the document has it (a = 5.6402, Na at the
    // origin, Cl at a/2), with one quantity rounded or moved by 1e-5 A.
    const auto archive = [](const std::string& cell, const std::string& chlorine) {
        // One frame with eight atoms: the four Na and three of the Cl sit at 0 or 2.8201 = 5.6402
        // / 2. Only the cell line and Cl1's coordinates vary by row. The text ends in two "end"
        // lines.
        return "!ZELM archive 3\nPBC=ON\n                   -734.742004\n!DATE Tue Dec  8 21:10:00 2026\nPBC    " + cell +
               " (P1)\n"
               "Na1        0.000000000     0.000000000     0.000000000 CORE 1 Na  Na    0.0000 1\n"
               "Na2        0.000000000     2.820100000     2.820100000 CORE 2 Na  Na    0.0000 2\n"
               "Na3        2.820100000     0.000000000     2.820100000 CORE 3 Na  Na    0.0000 3\n"
               "Na4        2.820100000     2.820100000     0.000000000 CORE 4 Na  Na    0.0000 4\n"
               "Cl1        " + chlorine + " CORE 5 Cl  Cl    0.0000 5\n"
               "Cl2        2.820100000     0.000000000     0.000000000 CORE 6 Cl  Cl    0.0000 6\n"
               "Cl3        0.000000000     2.820100000     0.000000000 CORE 7 Cl  Cl    0.0000 7\n"
               "Cl4        0.000000000     0.000000000     2.820100000 CORE 8 Cl  Cl    0.0000 8\nend\nend\n";
    };
    // The same archive with CR LF breaks and every atom line padded to 1,023
    // columns, the longest line the readers take.
    const auto wideCrLf = [](const std::string& text) {
        // Splits on '\n' and rejoins with "\r\n". Text after the last '\n' would be dropped, but
        // archive() always ends in one.
        std::string out;
        std::size_t at = 0;
        for (std::size_t next; (next = text.find('\n', at)) != std::string::npos; at = next + 1) {
            std::string line = text.substr(at, next - at);
            // Only atom lines, found by " CORE ", are padded. An 80-column atom line becomes 1,023
            // columns of which the rest are spaces, plus CR LF.
            if (line.find(" CORE ") != std::string::npos)
                line.resize(1023, ' ');
            out += line + "\r\n";
        }
        return out;
    };
    // The slab's run: its header, then its last frame with the surface angle
    // as given.
    const std::string slabRun = QzTest::ReadFile(results + "surface/slab.arc");
    const auto slab = [&](const std::string& angle) {
        // last is the start of the final date line.
        const std::size_t last = slabRun.rfind("!DATE");
        // The first rfind starting at last-1 finds the newline just before the date line itself.
        // The second goes back one more line, so header is the start of the line before that date
        // line.
        const std::size_t header = slabRun.rfind('\n', slabRun.rfind('\n', last - 1) - 1) + 1;
        // The archive's first two lines, then everything from that line onward: a header followed
        // by the last frame only.
        std::string text = slabRun.substr(0, slabRun.find('\n', slabRun.find('\n') + 1) + 1) +
                           slabRun.substr(header, std::string::npos);
        const std::string given = "90.000000\n";
        // Replaces the nine characters "90.000000" of the last such value that ends a line,
        // leaving its newline in place.
        return text.replace(text.rfind(given), given.size() - 1, angle);
    };
    const std::string cubic = "5.640200    5.640200    5.640200   90.000000   90.000000   90.000000";
    const std::string half = "2.820100000     2.820100000     2.820100000";
    // The document a row starts from: the imported salt, the same salt after --make-p1, or the
    // slab settled on its own run.
    enum Start { Salt, SaltP1, Slab };
    const struct {
        const char* quantity;
        Start start;
        std::string arc;
        // Whether all three commands must change the document. When false, both writers must
        // refuse and the analysis must report that it already has the final structure.
        bool changes;
    } rows[] = {
        {"as printed", Salt, archive(cubic, half), false},
        {"cell length rounded",
         Salt, archive("5.640200000000001    5.640200    5.640200   90.000000   90.000000   90.000000", half), false},
        {"cell length moved", Salt, archive("5.640210    5.640200    5.640200   90.000000   90.000000   90.000000", half),
         true},
        {"angle rounded", Salt,
         archive("5.640200    5.640200    5.640200   90.00000000000001   90.000000   90.000000", half), false},
        {"angle moved", Salt, archive("5.640200    5.640200    5.640200   90.000102   90.000000   90.000000", half),
         true},
        {"x rounded", Salt, archive(cubic, "2.8201000004     2.820100000     2.820100000"), false},
        {"x moved", Salt, archive(cubic, "2.820110000     2.820100000     2.820100000"), true},
        {"y rounded", Salt, archive(cubic, "2.820100000     2.8200999996     2.820100000"), false},
        {"y moved", Salt, archive(cubic, "2.820100000     2.820090000     2.820100000"), true},
        {"z rounded", Salt, archive(cubic, "2.820100000     2.820100000     2.8201000004"), false},
        {"z moved", Salt, archive(cubic, "2.820100000     2.820100000     2.820110000"), true},
        {"x moved, CR LF lines of 1,023 columns", Salt,
         wideCrLf(archive(cubic, "2.820110000     2.820100000     2.820100000")), true},
        {"P1 as printed", SaltP1, archive(cubic, half), false},
        {"P1 alpha alone moved", SaltP1,
         archive("5.640200    5.640200    5.640200   90.000050   90.000000   90.000000", half), true},
        {"P1 c alone moved", SaltP1, archive("5.640200    5.640200    5.640300   90.000000   90.000000   90.000000", half),
         true},
        {"P1 gamma alone moved", SaltP1,
         archive("5.640200    5.640200    5.640200   90.000000   90.000000   90.000050", half), true},
        {"slab as its run left it", Slab, slab("90.000000"), false},
        {"slab surface angle moved", Slab, slab("90.000050"), true},
    };
    // The structure-update and import commands go through the registry, so registration comes
    // first.
    ASSERT_EQ(Run("register").code, 0);
    ASSERT_EQ(Run("project .").code, 0);
    // The documents each row starts from.
    ASSERT_EQ(Run(std::string("import ") + QZ_TEST_DATA + "/../../examples/rocksalt.cif --name salt").code, 0);
    // Each start document is copied aside before the next step changes salt.qsd in place. Every
    // row then copies its start back.
    fs::copy_file(folder.File("salt.qsd"), folder.File("salt.start"));
    // Makes the P1 start document from the imported one.
    ASSERT_EQ(Run("check salt.qsd --make-p1").code, 0);
    fs::copy_file(folder.File("salt.qsd"), folder.File("saltp1.start"));
    // The slab in a folder of its own: the analysis takes the first run of
    // its folder.
    fs::create_directories(folder.File("slab"));
    fs::copy_file(std::string(QZ_TEST_DATA) + "/../../examples/slab.qsd", folder.File("slab/slab.qsd"));
    fs::copy_file(results + "surface/slab.arc", folder.File("slab/slab.arc"));
    fs::copy_file(results + "surface/slab.gout", folder.File("slab/slab.gout"));
    // The salt rows' analyse command reads salt.gout, so the optimisation output is placed under
    // that name.
    fs::copy_file(results + "geomopt/rocksalt.gout", folder.File("salt.gout"));
    // Settles the slab document on its own run first, so the "slab as its run left it" row has
    // nothing to change.
    const Outcome settled = Run("update-structure slab/slab.qsd slab/slab.arc --surface");
    ASSERT_EQ(settled.code, 0) << settled.err;
    // Saved as the slab rows' start document.
    fs::copy_file(folder.File("slab/slab.qsd"), folder.File("slab.start"));

    // Under the sanitizers every fourth pair of a row and a command: each
    // command, and most rows.
    int pair = 0;
    for (const auto& row : rows) {
        const std::string name = row.start == Slab ? "slab/slab" : "salt";
        // Picks the saved start copy for the row's start kind.
        const std::string start = row.start == Slab ? "slab.start" : row.start == SaltP1 ? "saltp1.start" : "salt.start";
        const std::string surface = row.start == Slab ? " --surface" : "";
        const std::string commands[] = {"import-result " + name + ".qsd",
                                        "update-structure " + name + ".qsd " + name + ".arc" + surface,
                                        "analyse " + name + ".gout structure " + name + ".qsd"};
        for (const std::string& command : commands) {
            if (!QzTest::RowRunsInThisBuild(pair++, 4))
                continue;
            SCOPED_TRACE(std::string(row.quantity) + ": " + command);
            // Resetting the document for each pair keeps a row that changes it from leaking into
            // the next. The archive is rewritten with the row's text.
            fs::copy_file(folder.File(start), folder.File(name + ".qsd"), fs::copy_options::overwrite_existing);
            QzTest::WriteFile(folder.File(name + ".arc"), row.arc);
            const std::string before = QzTest::ReadFile(folder.File(name + ".qsd"));
            const Outcome outcome = Run(command);
            // The analysis, when nothing differs, succeeds and says so on standard output. The two
            // writers exit 1 and report on standard error.
            const bool analyse = command.rfind("analyse", 0) == 0;
            if (row.changes) {
                // For a changing row only success and different bytes are required; the new
                // contents are not checked here.
                EXPECT_EQ(outcome.code, 0) << outcome.err;
                EXPECT_NE(QzTest::ReadFile(folder.File(name + ".qsd")), before);
                continue;
            }
            EXPECT_EQ(outcome.code, analyse ? 0 : 1) << outcome.out << outcome.err;
            EXPECT_NE((analyse ? outcome.out : outcome.err)
                          .find(analyse ? "has the run's final structure already" : "did not change the document"),
                      std::string::npos)
                << outcome.out << outcome.err;
            // Nothing written: the document keeps its identifier.
            EXPECT_EQ(QzTest::ReadFile(folder.File(name + ".qsd")), before);
        }
    }
}

TEST_F(TrajectoryCommands, ARunKeptOutsideTheProjectUpdatesTheDocumentNamed)
{
    namespace fs = std::filesystem;
    const std::string results = std::string(QZ_TEST_DATA) + "/../../examples/results/";
    ASSERT_EQ(Run("register").code, 0);
    // The run folder lies outside the project, and "elsewhere" is where the row links point. It
    // must stay empty, so nothing may be written through a link.
    fs::create_directories(folder.File("proj"));
    fs::create_directories(folder.File("run"));
    fs::create_directories(folder.File("shared"));
    fs::create_directories(folder.File("elsewhere"));
    ASSERT_EQ(Run("project proj").code, 0);
    ASSERT_EQ(Run(std::string("import ") + QZ_TEST_DATA + "/../../examples/rocksalt.cif --name salt --project proj").code,
              0);
    fs::copy_file(folder.File("proj/salt.qsd"), folder.File("shared/salt.qsd"));
    fs::copy_file(folder.File("proj/salt.qsd"), folder.File("proj/plain.qsd"));
    fs::remove(folder.File("proj/salt.qsd"));
    // proj/salt.qsd becomes a relative link into shared/, while proj/plain.qsd stays an ordinary
    // file with the same contents.
    fs::create_symlink("../shared/salt.qsd", folder.File("proj/salt.qsd"));
    fs::copy_file(results + "geomopt/rocksalt.arc", folder.File("run/rocksalt.arc"));
    fs::copy_file(results + "geomopt/rocksalt.gout", folder.File("run/rocksalt.gout"));

    // Each file is held to the folder it is written in: the document is
    // saved where it is (through its link), the working copy and the frames
    // file belong to the run's folder and are never written through a link
    // leading out of it.
    const struct {
        const char* command;
        const char* link;    // a link put in the run's folder first (to "elsewhere")
        const char* output;  // in standard output on success
        const char* error;   // in standard error on failure
        // Empty for refused rows, which are checked only for their exit code and message.
        const char* changed; // the file the command changes
    } rows[] = {
        {"update-structure proj/plain.qsd run/rocksalt.arc", "", "updated ", "", "proj/plain.qsd"},
        {"update-structure proj/salt.qsd run/rocksalt.arc", "", "updated ", "", "shared/salt.qsd"},
        {"trajectory run/rocksalt --document proj/plain.qsd", "", "Trajectory: 5 frames of 8 atoms", "",
         "run/rocksalt.trj"},
        {"update-structure proj/plain.qsd run/rocksalt.arc", "rocksalt_TDE_.arc", "",
         "rocksalt_TDE_.arc\" cannot be written: it is a symbolic link to", ""},
        {"trajectory run/rocksalt --document proj/plain.qsd", "rocksalt.trj", "",
         "rocksalt.trj\" cannot be written: it is a symbolic link to", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.link);
        // Snapshot of plain.qsd, used after each successful row to reset both plain.qsd and
        // shared/salt.qsd.
        fs::copy_file(folder.File("proj/plain.qsd"), folder.File("plain.before"), fs::copy_options::overwrite_existing);
        std::error_code error;
        // The error_code overload returns instead of throwing when the file is absent. Each row
        // starts with no frames file in run/.
        fs::remove(folder.File("run/rocksalt.trj"), error);
        const std::string before = *row.changed ? QzTest::ReadFile(folder.File(row.changed)) : std::string();
        if (*row.link)
            fs::create_symlink("../elsewhere/" + std::string(row.link), folder.File(std::string("run/") + row.link));
        const Outcome outcome = Run(row.command);
        if (*row.link)
            fs::remove(folder.File(std::string("run/") + row.link));
        // Checked for every row, refused or not: no command may write through a link leading out
        // of the run's folder.
        EXPECT_TRUE(fs::is_empty(folder.File("elsewhere")));
        if (*row.error) {
            EXPECT_EQ(outcome.code, 1) << outcome.out;
            EXPECT_NE(outcome.err.find(row.error), std::string::npos) << outcome.err;
            continue;
        }
        EXPECT_EQ(outcome.code, 0) << outcome.err;
        EXPECT_NE(outcome.out.find(row.output), std::string::npos) << outcome.out;
        EXPECT_NE(QzTest::ReadFile(folder.File(row.changed)), before);
        // The document was saved through its link: proj/salt.qsd is still a link, not replaced by
        // a plain file.
        EXPECT_TRUE(fs::is_symlink(folder.File("proj/salt.qsd")));
        fs::copy_file(folder.File("plain.before"), folder.File("proj/plain.qsd"), fs::copy_options::overwrite_existing);
        fs::copy_file(folder.File("plain.before"), folder.File("shared/salt.qsd"), fs::copy_options::overwrite_existing);
    }
}

TEST_F(TrajectoryCommands, ADocumentThatIsNotTheRunsIsRefusedAndNothingIsWritten)
{
    namespace fs = std::filesystem;
    const std::string examples = std::string(QZ_TEST_DATA) + "/../../examples/";
    ASSERT_EQ(Run("register").code, 0);
    ASSERT_EQ(Run("project .").code, 0);
    ASSERT_EQ(Run("import " + examples + "rocksalt.cif --name salt").code, 0);
    // The same count of other elements, and another count.
    std::string potash = QzTest::ReadFile(examples + "rocksalt.cif");
    // Replaces every "Na" in the whole text, labels included, searching again from the start each
    // time. This ends once no "Na" is left, since "K" adds none. The result has the same atom
    // count with K in place of Na.
    for (std::size_t at; (at = potash.find("Na")) != std::string::npos;)
        potash.replace(at, 2, "K");
    QzTest::WriteFile(folder.File("kcl.cif"), potash);
    ASSERT_EQ(Run("import kcl.cif --name kcl").code, 0);
    ASSERT_EQ(Run("import " + examples + "methanol.xyz --name meoh").code, 0);
    for (const char* name : {"salt", "kcl", "meoh"}) {
        // Every document gets a copy of the rock salt run as its own run, so each run's structure
        // does not match kcl or meoh.
        fs::copy_file(examples + "results/geomopt/rocksalt.arc", folder.File(name + std::string(".arc")));
        fs::copy_file(examples + "results/geomopt/rocksalt.gout", folder.File(name + std::string(".gout")));
    }
    fs::copy(examples + "results/dynamics", folder.File("md"));
    // Every archive of the runs kept here names its elements; each is the
    // structure of its own documents.
    const Outcome made = Run("analyse salt.gout trajectory salt.qsd --select Structure=salt.gout");
    ASSERT_EQ(made.code, 0) << made.err;
    const std::string qtd = QzTest::ReadFile(folder.File("salt.qtd"));
    const std::string trj = QzTest::ReadFile(folder.File("salt.trj"));

    // meoh has 6 atoms against the run's 8; kcl's atom 1 is K where the run has Na.
    const std::string count = "wrong number of atoms. The document \"meoh\" has 6 atoms, the run 8.";
    const std::string elements = "wrong elements. Atom 1 is K in the document \"kcl\" but Na in the run.";
    const struct {
        const char* command;
        const char* document;
        const std::string& reason;
    } rows[] = {
        {"update-structure kcl.qsd salt.arc", "kcl.qsd", elements},
        {"update-structure meoh.qsd salt.arc", "meoh.qsd", count},
        {"import-result kcl.qsd", "kcl.qsd", elements},
        {"import-result meoh.qsd", "meoh.qsd", count},
        {"trajectory salt --document kcl.qsd", "kcl.qsd", elements},
        {"trajectory salt --document meoh.qsd", "meoh.qsd", count},
        {"trajectory md/rocksalt --document meoh.qsd", "meoh.qsd", count},
        {"analyse salt.gout structure kcl.qsd --select Structure=salt.gout", "kcl.qsd", elements},
        {"analyse salt.gout structure meoh.qsd --select Structure=salt.gout", "meoh.qsd", count},
        {"analyse salt.gout trajectory kcl.qsd --select Structure=salt.gout", "kcl.qsd", elements},
        {"analyse salt.gout trajectory meoh.qsd --select Structure=salt.gout", "meoh.qsd", count},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        const std::string document = QzTest::ReadFile(folder.File(row.document));
        const Outcome refused = Run(row.command);
        EXPECT_EQ(refused.code, 1) << refused.out;
        EXPECT_NE(refused.err.find(row.reason), std::string::npos) << refused.err;
        // No output line may say something was made.
        EXPECT_EQ(refused.out.find("made"), std::string::npos) << refused.out;
        EXPECT_EQ(QzTest::ReadFile(folder.File(row.document)), document);
        EXPECT_EQ(QzTest::ReadFile(folder.File("salt.qtd")), qtd);
        EXPECT_EQ(QzTest::ReadFile(folder.File("salt.trj")), trj);
        // No refused command may leave a frames file beside kcl, meoh or the dynamics run.
        EXPECT_FALSE(fs::exists(folder.File("kcl.trj")) || fs::exists(folder.File("meoh.trj")) ||
                     fs::exists(folder.File("md/rocksalt.trj")));
    }

    // The answers run the same rule: the run's own structure document of
    // other elements makes no trajectory.
    fs::copy_file(folder.File("kcl.qsd"), folder.File("salt.qsd"), fs::copy_options::overwrite_existing);
    const Outcome answers = Run("results salt.gout --select Structure=salt.gout");
    EXPECT_NE(answers.out.find("CanCreateTrajectory: no (Model has been modified and cannot be used for analysis: " +
                               elements + ")"),
              std::string::npos)
        << answers.out;
    EXPECT_EQ(QzTest::ReadFile(folder.File("salt.qtd")), qtd);
}
