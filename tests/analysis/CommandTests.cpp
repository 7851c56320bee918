// The structure, trajectory and library commands and their Can... answers.
#include "AnalysisHost.h"

#include "host/model/QsdFile.h"

#include <functional>

#include "job/ZelmJob.h"
#include "readers/TrajectoryArchive.h"
#include "setup/SurfaceRunInfo.h"

namespace {

using namespace AnalysisTest;

// Extends the shared fixture with two helpers for files in the host's documents folder, which
// these tests keep apart from the results folder the other helpers write to. ProjectFile writes
// text there, and ProjectPath only builds a path, for existence checks.
class Commands : public Fixture {
protected:
    void ProjectFile(const std::string& name, const std::string& text)
    {
        QzTest::WriteFile(Host().DocumentsFolder() + "/" + name, text);
    }
    std::string ProjectPath(const std::string& name) { return Host().DocumentsFolder() + "/" + name; }
};

// Each row names an output fixture, the companion files laid beside it, and the two answers
// expected. Most run types get an archive alone and then a binary trajectory alone, so the answers
// show which file each command needs.
TEST_F(Commands, CanAnswersFollowRunTypeAndFiles)
{
    const struct {
        const char* fixture;
        std::vector<const char*> companions;
        bool canUpdate;
        bool canCreate;
    } rows[] = {
        {"energy.gout", {".arc"}, true, false}, // a single point makes no trajectory
        {"energy.gout", {".trg"}, false, false},
        {"geomopt.gout", {".arc"}, true, true},
        {"geomopt.gout", {".trg"}, false, false},
        {"dynamics.gout", {".arc", ".trg"}, true, false}, // an output without its atom table
        // An archive of 2 atoms beside a run of 8 gives no whole frame.
        {"../../../examples/results/dynamics/rocksalt.gout", {".arc", ".trg"}, false, true},
        {"../../../examples/results/dynamics/rocksalt.gout", {".arc", "garbage.trg"}, false, false},
        {"dynamics.gout", {".arc"}, true, false},
        {"dynamics.gout", {".trg"}, false, false},
        {"surface.gout", {".arc"}, true, true},
        {"surface.gout", {".trg"}, false, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        // Every row gets its own base name: the fourth row's files are run4.gout, run4.arc and so
        // on, so no name is shared with an earlier row.
        const std::string seed = "run" + std::to_string(++n);
        SCOPED_TRACE(seed + " " + row.fixture);
        // The results folder is emptied before each row, so companions left by the previous row
        // cannot answer for this one.
        std::filesystem::remove_all(Results());
        std::filesystem::create_directories(Results());
        Copy(row.fixture, seed + ".gout");
        // The entry decides the content. ".arc" gets the one-frame archive and ".trg" the bundled
        // rock-salt trajectory. Any other entry, such as "garbage.trg", writes this row's ".trg"
        // holding only "x\n".
        for (const std::string extension : row.companions) {
            if (extension == ".arc")
                Put(seed + extension, QzTest::ReadFile(Data("one-frame.arc")));
            else if (extension == ".trg")
                Put(seed + extension, QzTest::ReadFile(std::string(QZ_TEST_DATA) +
                                                       "/../../examples/results/dynamics/rocksalt.trg"));
            else
                Put(seed + ".trg", "x\n");
        }
        // The answers are asked only once all of the row's companions exist.
        Look(seed + ".gout");
        EXPECT_EQ(Can(&IZelmAnalysis::get_CanUpdateStructure), row.canUpdate);
        EXPECT_EQ(Can(&IZelmAnalysis::get_CanCreateTrajectory), row.canCreate);
    }
}

// An error line appended to an otherwise good optimisation output makes every Can getter fail with
// E_FAIL and the engine's message, even though run.arc and run.trg exist.
TEST_F(Commands, ARunStoppedByAnEngineErrorSaysWhy)
{
    Put("run.gout", QzTest::ReadFile(Data("geomopt.gout")) + "!! ERROR : input file is empty\n");
    Put("run.arc");
    Put("run.trg");
    Look("run.gout");
    for (auto getter : {&IZelmAnalysis::get_CanViewEnergyEvolution, &IZelmAnalysis::get_CanUpdateStructure,
                        &IZelmAnalysis::get_CanCreateTrajectory}) {
        // Starts at VARIANT_TRUE, so the check below proves the getter wrote VARIANT_FALSE on
        // failure rather than leaving the value alone.
        VARIANT_BOOL answer = VARIANT_TRUE;
        EXPECT_EQ(((*analysis).*getter)(&answer), E_FAIL);
        EXPECT_EQ(answer, VARIANT_FALSE);
        // The reason is searched as a substring, so text around the engine's message does not
        // matter.
        const std::string error = QzTest::LastErrorText();
        EXPECT_NE(error.find("The ZELM run failed: input file is empty"), std::string::npos) << error;
    }
    // A run that ended with warnings is a run like any other.
    Put("run.gout", QzTest::ReadFile(Data("geomopt.gout")) + "  **** ZELM has completed with 1 warning - beware! ****\n");
    // No Look follows the rewrite. The answers below come from the files as they are now: the
    // warning line in the output and a real archive in place.
    Copy("one-frame.arc", "run.arc");
    Put("run.qtd");
    Put("run.trj");
    EXPECT_TRUE(Can(&IZelmAnalysis::get_CanViewEnergyEvolution));
    EXPECT_TRUE(Can(&IZelmAnalysis::get_CanUpdateStructure));
}

TEST_F(Commands, CanAnswersLookAtTheRunTheCommandUses)
{
    // "EnEvol" selects the first output, a dynamics run without archive;
    // "Structure" the second, an optimisation with one.
    Copy("dynamics.gout", "a.gout");
    Copy("geomopt.gout", "b.gout");
    Copy("one-frame.arc", "b.arc");
    Look("a.gout");
    ASSERT_EQ(Selected("EnEvol"), "a.gout");
    ASSERT_EQ(Selected("Structure"), "b.gout");
    EXPECT_TRUE(Can(&IZelmAnalysis::get_CanUpdateStructure));
    EXPECT_TRUE(Can(&IZelmAnalysis::get_CanCreateTrajectory));
}

// Every getter and command rejects a null argument with E_POINTER before it looks at the run, and
// leaves the run's files untouched.
TEST_F(Commands, NullArgumentsComeFirst)
{
    Copy("geomopt.gout", "run.gout");
    const std::string arc = Copy("geomopt.gout", "run.arc");
    Put("run.qtd", "old");
    Look("run.gout");
    for (auto getter : {&IZelmAnalysis::get_CanUpdateStructure, &IZelmAnalysis::get_CanCreateTrajectory,
                        &IZelmAnalysis::get_CanImportLibrary}) {
        EXPECT_EQ(((*analysis).*getter)(nullptr), E_POINTER);
        EXPECT_EQ(QzTest::LastErrorText(), "No pointer supplied for output argument.");
    }
    KelvComPtr<ISBDocumentRoot> trajectory;
    // With both arguments null the call still fails with E_POINTER. The message is checked after
    // the second call, where only the structure document is missing.
    EXPECT_EQ(analysis->CreateTrajectory(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(analysis->CreateTrajectory(nullptr, trajectory.Receive()), E_POINTER);
    EXPECT_EQ(QzTest::LastErrorText(), "No structure document supplied.");
    EXPECT_EQ(analysis->UpdateStructure(nullptr), E_POINTER);
    // Nothing was touched.
    EXPECT_EQ(QzTest::ReadFile(Result("run.qtd")), "old");
    // run.arc, here a copy of the output text, must survive the refused calls.
    EXPECT_TRUE(Exists("run.arc"));
}

// A trajectory document that cannot be read fails the build before anything
// is written: the run's files and the document stay where and as they were.
TEST_F(Commands, AnUnreadableTrajectoryDocumentFailsTheBuildAndKeepsEveryFile)
{
    Copy("geomopt.gout", "run.gout");
    const std::string archive = "archive bytes\n";
    Put("run.arc", archive);
    // A trajectory document the host cannot read: finding it fails.
    Put("run.qtd", "{ not a trajectory");
    Look("run.gout");
    // The source document is valid, so only the trajectory document is at fault.
    const KelvComPtr<ISBDocumentRoot> source = Structure();
    KelvComPtr<ISBDocumentRoot> trajectory;
    EXPECT_TRUE(FAILED(analysis->CreateTrajectory(source.get(), trajectory.Receive())));
    EXPECT_EQ(QzTest::ReadFile(Result("run.arc")), archive);
    EXPECT_EQ(QzTest::ReadFile(Result("run.qtd")), "{ not a trajectory");
    // Neither an ".arccopy" beside the archive nor a ".trj" may remain after the failure.
    EXPECT_FALSE(Exists("run.arccopy"));
    EXPECT_FALSE(Exists("run.trj"));
    // Looking again shows the run still offers the "Structure" category after the failed build.
    Look("run.gout");
    EXPECT_TRUE(Contains("Structure"));
}

// What a structure document holds, as its file would.
std::string ModelText(const KelvComPtr<ISBDocumentRoot>& document)
{
    return HostModel::QsdText(*HostModel::DocumentOf(document.get()));
}

// A frameless archive makes each Can getter and its command fail alike, with one reason naming the
// archive. Nothing is written or changed.
TEST_F(Commands, AnArchiveWithoutAFrameIsRefusedWithItsReason)
{
    Copy("geomopt.gout", "run.gout");
    // archive is the path Copy returns, and the expected reasons quote it.
    const std::string archive = Copy("no-frame.arc", "run.arc");
    Put("run.trj", "an earlier run's frames");
    Look("run.gout");
    const KelvComPtr<ISBDocumentRoot> document = Structure();
    const std::string before = ModelText(document);
    // Each row pairs a Can getter with the command it answers for and the single reason both must
    // give.
    const struct {
        HRESULT (IZelmAnalysis::*can)(VARIANT_BOOL*);
        std::function<HRESULT()> command;
        std::string reason;
    } rows[] = {
        {&IZelmAnalysis::get_CanUpdateStructure, [&] { return analysis->UpdateStructure(document.get()); },
         "The run gives no final structure: \"" + archive + "\" holds no frame that can be read."},
        {&IZelmAnalysis::get_CanCreateTrajectory,
         [&] {
             KelvComPtr<ISBDocumentRoot> trajectory;
             return analysis->CreateTrajectory(document.get(), trajectory.Receive());
         },
         "The run gives no trajectory frame: \"" + archive + "\" holds no frame that can be read."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        VARIANT_BOOL answer = VARIANT_TRUE;
        EXPECT_EQ(((*analysis).*row.can)(&answer), E_FAIL);
        EXPECT_EQ(answer, VARIANT_FALSE);
        EXPECT_EQ(QzTest::LastErrorText(), row.reason);
        EXPECT_EQ(row.command(), E_FAIL);
        EXPECT_EQ(QzTest::LastErrorText(), row.reason);
    }
    // Together these checks show that neither command wrote anything: the document's text, the
    // earlier run.trj, and the absence of run.qtd and run_TDE_.arc.
    EXPECT_EQ(ModelText(document), before);
    EXPECT_EQ(QzTest::ReadFile(Result("run.trj")), "an earlier run's frames");
    EXPECT_FALSE(Exists("run.qtd"));
    EXPECT_FALSE(Exists("run_TDE_.arc"));
}

// A run ending in an engine error is refused by all three commands with the same message. None of
// them changes the document or writes its output file.
TEST_F(Commands, AFailedRunIsRefusedByEveryCommand)
{
    Put("run.gout", QzTest::ReadFile(Data("geomopt.gout")) + "!! ERROR : input file is empty\n");
    Copy("one-frame.arc", "run.arc");
    Look("run.gout");
    const KelvComPtr<ISBDocumentRoot> document = Structure();
    const std::string before = ModelText(document);
    KelvComPtr<ISBDocumentRoot> trajectory;
    // The lambdas capture by reference, so each call uses the current document and the trajectory
    // pointer.
    const std::function<HRESULT()> commands[] = {
        [&] { return analysis->UpdateStructure(document.get()); },
        [&] { return analysis->CreateTrajectory(document.get(), trajectory.Receive()); },
        [&] { return analysis->PlotEnergyEvolution(); }};
    for (const auto& command : commands) {
        EXPECT_EQ(command(), E_FAIL);
        EXPECT_EQ(QzTest::LastErrorText(), "The ZELM run failed: input file is empty");
    }
    EXPECT_EQ(ModelText(document), before);
    EXPECT_FALSE(Exists("run.qtd"));
    EXPECT_FALSE(Exists("run.trj"));
    EXPECT_FALSE(Exists("run Energies.qcd"));
}

// A dynamics run needs its ".trg". Without it the refusal is E_UNEXPECTED, not the E_FAIL of a
// failed or frameless run, and the message gives the full paths of both the output and the missing
// file.
TEST_F(Commands, ATrajectoryWithoutItsFilesFailsAndMakesNoDocument)
{
    // A dynamics run without its binary trajectory (".trg").
    Copy("dynamics.gout", "run.gout");
    Copy("one-frame.arc", "run.arc");
    Look("run.gout");
    EXPECT_FALSE(Can(&IZelmAnalysis::get_CanCreateTrajectory));
    KelvComPtr<ISBDocumentRoot> trajectory;
    EXPECT_EQ(analysis->CreateTrajectory(Structure().get(), trajectory.Receive()), E_UNEXPECTED);
    EXPECT_EQ(QzTest::LastErrorText(),
              "The run \"" + Result("run.gout") + "\" has no trajectory: \"" + Result("run.trg") + "\" is not there.");
    EXPECT_FALSE(Exists("run.qtd"));
    EXPECT_FALSE(Exists("run.trj"));
}

// The bundled rock-salt optimisation's results copied into the results folder.
class BundledRun : public Commands {
protected:
    // Copies the bundled optimisation's output and archive into the results folder, fetches its
    // structure document as source, then looks at the output, so each test starts from the bundled
    // run.
    void SetUp() override
    {
        Commands::SetUp();
        const std::string bundled = std::string(QZ_TEST_DATA) + "/../../examples/results/geomopt/";
        for (const char* extension : {".gout", ".arc"})
            Put(std::string("rocksalt") + extension, QzTest::ReadFile(bundled + "rocksalt" + extension));
        source = Structure("rocksalt");
        Look("rocksalt.gout");
    }
    // The bundled run's structure document, passed as CreateTrajectory's source.
    KelvComPtr<ISBDocumentRoot> source;
};

TEST_F(BundledRun, CreateTrajectoryReplacesTheDocumentAndKeepsTheArchive)
{
    // The archive's bytes before the command, for comparison after it.
    const std::string archive = QzTest::ReadFile(Result("rocksalt.arc"));
    // An older trajectory document: a structure document's file serves as one.
    const std::string older = QzTest::ReadFile(Result("rocksalt.qsd"));
    Put("rocksalt.qtd", older);
    ASSERT_TRUE(Can(&IZelmAnalysis::get_CanCreateTrajectory));
    KelvComPtr<ISBDocumentRoot> trajectory;
    // The result is kept, not asserted at once, so the archive checks below still run if the
    // command fails; an ASSERT would end the test first.
    const HRESULT hr = analysis->CreateTrajectory(source.get(), trajectory.Receive());
    // Whatever became of the command, the archive is back.
    EXPECT_EQ(QzTest::ReadFile(Result("rocksalt.arc")), archive);
    EXPECT_FALSE(Exists("rocksalt.arccopy"));
    ASSERT_EQ(hr, S_OK) << QzTest::LastErrorText();
    ASSERT_TRUE(trajectory);
    // After success the archive is checked whole again, and both the new trajectory document and
    // its ".trj" must exist.
    EXPECT_EQ(QzTest::ReadFile(Result("rocksalt.arc")), archive);
    EXPECT_FALSE(Exists("rocksalt.arccopy"));
    EXPECT_TRUE(Exists("rocksalt.qtd"));
    EXPECT_TRUE(Exists("rocksalt.trj"));
}

TEST_F(BundledRun, EnergyChartsBuildTheTrajectoryOfTheirOwnRun)
{
    // The "Structure" category selects another run that has an archive too.
    Put("other.gout", QzTest::ReadFile(Result("rocksalt.gout")));
    Put("other.arc", QzTest::ReadFile(Result("rocksalt.arc")));
    Put("other.qtd", "the other run's trajectory document");
    Look("rocksalt.gout");
    // "Structure" and "EnEvol" now point at different runs, and the plot must build the trajectory
    // of rocksalt, the "EnEvol" run.
    Select("Structure", "other.gout");
    Select("EnEvol", "rocksalt.gout");
    const HRESULT hr = analysis->PlotEnergyEvolution();
    // Checked before the ASSERT on hr, so a failed plot still shows whether the other run's
    // document was touched.
    EXPECT_EQ(QzTest::ReadFile(Result("other.qtd")), "the other run's trajectory document");
    ASSERT_EQ(hr, S_OK) << QzTest::LastErrorText();
    EXPECT_TRUE(Exists("rocksalt.qtd"));
    EXPECT_TRUE(Exists("rocksalt Energies.qcd"));
    EXPECT_EQ(QzTest::ReadFile(Result("other.qtd")), "the other run's trajectory document");
}

// A plot whose trajectory build fails leaves none of the three outputs behind. A later plot with
// the good archive then builds normally, so the failure left nothing that blocks it.
TEST_F(BundledRun, AFailedTrajectoryBuildLeavesNoDocumentBehind)
{
    const std::string archive = QzTest::ReadFile(Result("rocksalt.arc"));
    // An archive whose only frame is damaged (a short atom line): no frame.
    Put("rocksalt.arc", "!KORVEX archive 3\nPBC=ON\n  -2306.1\n!DATE today\n"
                        "PBC 5.64 5.64 5.64 90.0 90.0 90.0\nNa 0.0 0.0 0.0 CORE 1 Na 0.0\n");
    // The plot triggers the trajectory build here, so its failure carries the archive's reason.
    EXPECT_TRUE(FAILED(analysis->PlotEnergyEvolution()));
    EXPECT_NE(QzTest::LastErrorText().find("holds no frame that can be read"), std::string::npos)
        << QzTest::LastErrorText();
    EXPECT_FALSE(Exists("rocksalt.qtd"));
    EXPECT_FALSE(Exists("rocksalt.trj"));
    EXPECT_FALSE(Exists("rocksalt Energies.qcd"));
    // With the run's own archive the next plot builds the trajectory.
    Put("rocksalt.arc", archive);
    ASSERT_EQ(analysis->PlotEnergyEvolution(), S_OK) << QzTest::LastErrorText();
    EXPECT_TRUE(Exists("rocksalt.qtd"));
    EXPECT_TRUE(Exists("rocksalt.trj"));
}

// With no dump beside the output, the import is refused with E_UNEXPECTED. Once fit.res appears,
// the same run can import without another Look, and a repeat leaves one fit.lib with the same
// text.
TEST_F(Commands, ImportLibraryTurnsTheDumpIntoALibrary)
{
    Copy("energy.gout", "fit.gout");
    Look("fit.gout");
    EXPECT_FALSE(Can(&IZelmAnalysis::get_CanImportLibrary));
    EXPECT_EQ(analysis->ImportLibrary(), E_UNEXPECTED);
    EXPECT_EQ(QzTest::LastErrorText(), "There are no fitting results from which a library can be generated");

    // The dump takes the output's base name in the output's folder.
    Put("fit.res", QzTest::ReadFile(std::string(QZ_TEST_DATA) + "/forcefield/fit.res"));
    EXPECT_TRUE(Can(&IZelmAnalysis::get_CanImportLibrary));
    ASSERT_EQ(analysis->ImportLibrary(), S_OK) << QzTest::LastErrorText();
    const std::string first = QzTest::ReadFile(Result("fit.lib"));
    EXPECT_NE(first.find("species"), std::string::npos);
    // Again: the library beside the dump is the same, and stays the only one.
    ASSERT_EQ(analysis->ImportLibrary(), S_OK) << QzTest::LastErrorText();
    EXPECT_EQ(QzTest::ReadFile(Result("fit.lib")), first);
    EXPECT_FALSE(Exists("fit_2.lib"));
}

// The fit's existing fit.lib, with other text, is kept byte for byte, and the conversion goes to
// fit_2.lib instead.
TEST_F(Commands, TheFittedLibraryNeverReplacesAnotherLibrary)
{
    // The fit's own input library, named as the deck, with the user's flags.
    const std::string input = "species\nNa core 1.0\n";
    Copy("energy.gout", "fit.gout");
    Put("fit.res", QzTest::ReadFile(std::string(QZ_TEST_DATA) + "/forcefield/fit.res"));
    Put("fit.lib", input);
    Look("fit.gout");
    ASSERT_EQ(analysis->ImportLibrary(), S_OK) << QzTest::LastErrorText();
    EXPECT_EQ(QzTest::ReadFile(Result("fit.lib")), input);
    EXPECT_NE(QzTest::ReadFile(Result("fit_2.lib")).find("species"), std::string::npos);
}

// The library and its numbered copies stay as they are: a conversion that
// one of them holds writes nothing and answers that one; any other takes
// the first free number.
TEST_F(Commands, TheFittedLibraryTakesTheFirstFreeNumberUnlessACopyHoldsIt)
{
    Copy("energy.gout", "fit.gout");
    const std::string dump = Put("fit.res", QzTest::ReadFile(std::string(QZ_TEST_DATA) + "/forcefield/fit.res"));
    const KelvComPtr<ISBContainerRoot> root(Host().Root());
    // In the empty folder the first conversion lands on fit.lib. Its bytes are what later rows
    // place, or expect, as the conversion.
    ASSERT_EQ(CZelmJob::ConvertFittedLibrary(root, dump), Result("fit.lib"));
    const std::string converted = QzTest::ReadFile(Result("fit.lib"));
    const std::string other = "species\nNa core 1.0\n";

    // The four candidate names, in the order of their numbers.
    const char* const names[] = {"fit.lib", "fit_2.lib", "fit_3.lib", "fit_4.lib"};
    // Each row lays files on the first names in order: true writes the conversion's bytes, false
    // the other library. For example, {false, true} puts other text in fit.lib and the conversion
    // in fit_2.lib, so the answer is fit_2.lib and nothing is written. {false, false} leaves
    // fit_3.lib as the first free name.
    const struct {
        std::vector<bool> holds; // per name: the conversion's bytes, or another library
        const char* answer;
    } rows[] = {
        {{false}, "fit_2.lib"},
        {{false, false}, "fit_3.lib"},
        {{false, false, false}, "fit_4.lib"},
        {{true}, "fit.lib"},
        {{false, true}, "fit_2.lib"},
        {{false, false, true}, "fit_3.lib"},
        {{false, true, false}, "fit_2.lib"},
    };
    for (const auto& row : rows) {
        // The label joins the answer and the file count, e.g. "fit_2.lib2", so rows with the same
        // answer can be told apart in a failure.
        SCOPED_TRACE(row.answer + std::to_string(row.holds.size()));
        // All four names are removed, so a row starts with only its own files.
        for (const char* name : names)
            std::filesystem::remove(Result(name));
        for (std::size_t i = 0; i < row.holds.size(); ++i)
            Put(names[i], row.holds[i] ? converted : other);
        EXPECT_EQ(CZelmJob::ConvertFittedLibrary(root, dump), Result(row.answer));
        // The files laid down must keep their bytes, whichever answer the converter gives.
        for (std::size_t i = 0; i < row.holds.size(); ++i)
            EXPECT_EQ(QzTest::ReadFile(Result(names[i])), row.holds[i] ? converted : other) << names[i];
        EXPECT_EQ(QzTest::ReadFile(Result(row.answer)), converted);
        // made is true when the answer is the name just after the laid files, that is, the
        // converter wrote a new file. For {false}, the answer fit_2.lib is names[1], so made holds
        // and the check of unused names starts at fit_3.lib.
        const bool made = std::string(row.answer) == names[row.holds.size()];
        // No name beyond the laid files, or beyond a newly made one, may exist. For {true}, made
        // is false, so fit_2.lib onward are checked.
        for (std::size_t i = row.holds.size() + (made ? 1 : 0); i < std::size(names); ++i)
            EXPECT_FALSE(Exists(names[i])) << names[i];
    }
}

TEST_F(Commands, TheDumpIsTheRunNamedInItsFolder)
{
    // A dump of another run of the folder, and one in the project folder,
    // are no fit of the run named.
    Copy("energy.gout", "a.gout");
    Copy("energy.gout", "b.gout");
    Put("a.res", QzTest::ReadFile(std::string(QZ_TEST_DATA) + "/forcefield/fit.res"));
    // This copy carries b's base name but sits in the documents folder, so it is no dump of
    // b.gout.
    ProjectFile("b.res", QzTest::ReadFile(std::string(QZ_TEST_DATA) + "/forcefield/fit.res"));
    Look("b.gout");
    EXPECT_FALSE(Can(&IZelmAnalysis::get_CanImportLibrary));
    EXPECT_EQ(analysis->ImportLibrary(), E_UNEXPECTED);
    // Switching to a.gout, whose dump lies beside it, makes the import possible. The library goes
    // next to it as a.lib and nowhere else.
    Look("a.gout");
    EXPECT_TRUE(Can(&IZelmAnalysis::get_CanImportLibrary));
    ASSERT_EQ(analysis->ImportLibrary(), S_OK) << QzTest::LastErrorText();
    EXPECT_TRUE(Exists("a.lib"));
    EXPECT_FALSE(Exists("b.lib"));
    EXPECT_FALSE(std::filesystem::exists(ProjectPath("b.lib")));
}

TEST_F(Commands, CanImportLibraryAnswersWhatTheImportWouldDo)
{
    // A dump without species block converts; the same with a species given
    // two charges does not, and the answer says so.
    const std::string dump = QzTest::ReadFile(std::string(QZ_TEST_DATA) + "/forcefield/nospecies.res");
    Copy("energy.gout", "fit.gout");
    Put("fit.res", dump);
    Look("fit.gout");
    EXPECT_TRUE(Can(&IZelmAnalysis::get_CanImportLibrary));
    ASSERT_EQ(analysis->ImportLibrary(), S_OK) << QzTest::LastErrorText();
    EXPECT_NE(QzTest::ReadFile(Result("fit.lib")).find("Fe core 0.8\n"), std::string::npos);

    std::string conflicting = dump;
    // The last "-0.40000000" is replaced by a value of the same eleven characters, so the rest of
    // the dump is unchanged and the refusal must name "S core".
    conflicting.replace(conflicting.rfind("-0.40000000"), 11, "-0.50000000");
    Put("fit.res", conflicting);
    EXPECT_FALSE(Can(&IZelmAnalysis::get_CanImportLibrary));
    EXPECT_EQ(analysis->ImportLibrary(), E_UNEXPECTED);
    EXPECT_NE(QzTest::LastErrorText().find("\"S core\""), std::string::npos) << QzTest::LastErrorText();
    // A dump with only these header lines is refused too.
    Put("fit.res", "# \n# Keywords:\n");
    EXPECT_FALSE(Can(&IZelmAnalysis::get_CanImportLibrary));

    // A fit that failed gives no library, and the answer says why.
    Put("fit.res", dump);
    Put("fit.gout", QzTest::ReadFile(Data("energy.gout")) + "!! ERROR : fit did not converge\n");
    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(analysis->get_CanImportLibrary(&answer), E_FAIL);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(analysis->ImportLibrary(), E_FAIL);
    EXPECT_EQ(QzTest::LastErrorText(), "The ZELM run failed: fit did not converge");
}

TEST_F(Commands, TheConvertersErrorsReachTheCaller)
{
    // A library that cannot be written (a folder stands in its place).
    Copy("energy.gout", "fit.gout");
    Put("fit.res", QzTest::ReadFile(std::string(QZ_TEST_DATA) + "/forcefield/fit.res"));
    // A directory at fit.lib's path makes the write fail, and the error that reaches the caller
    // names that path.
    std::filesystem::create_directories(Result("fit.lib"));
    Look("fit.gout");
    EXPECT_TRUE(FAILED(analysis->ImportLibrary()));
    EXPECT_NE(QzTest::LastErrorText().find("fit.lib"), std::string::npos) << QzTest::LastErrorText();

    // A dump without species.
    std::filesystem::remove_all(Result("fit.lib"));
    Put("fit.res", "# \n# Keywords:\n");
    EXPECT_EQ(analysis->ImportLibrary(), E_UNEXPECTED);
    // The converter's own message reaches the caller unchanged, with E_UNEXPECTED.
    EXPECT_EQ(QzTest::LastErrorText(), "Invalid dump file format - species block absent");
    EXPECT_FALSE(Exists("fit.lib"));
}

} // namespace

namespace {

using namespace AnalysisTest;

// The archive opener of the structure write-back, replaced for one test: it
// keeps the atom map it is given and serves an archive of no frames, so
// that the write-back changes nothing.
class MapRecorder {
public:
    // Installs the replacement opener and keeps the one it displaced, which the destructor puts
    // back, so the swap lasts exactly as long as the recorder.
    MapRecorder()
    {
        m_before = SetTrajectoryArchiveOpener([this](const std::string&, const CAtomicIndexMap& map) {
            // The map arrives by const reference, so it is copied into an owned map the test can
            // read after the call returns. A later open replaces the earlier copy.
            recorded = std::make_unique<CAtomicIndexMap>();
            recorded->Copy(map);
            return std::make_unique<NoFrames>();
        });
    }
    ~MapRecorder() { SetTrajectoryArchiveOpener(std::move(m_before)); }
    std::unique_ptr<CAtomicIndexMap> recorded;

private:
    // Reports zero frames, so the write-back finds nothing to apply and refuses with its no-frame
    // reason.
    struct NoFrames final : ITrajectoryArchive {
        std::size_t GetFrameCount() const override { return 0; }
        TrajectoryArchiveFrame GetFrame(std::size_t) const override { return {}; }
        bool Is2DPeriodic() const override { return true; }
        bool Is3DPeriodic() const override { return false; }
    };
    // The opener in force before construction.
    TrajectoryArchiveOpener m_before;
};

// Lists the map's entries by walking the 1-based document indices from 1 to GetSize(). A map of
// size 3 gives {MapDoc2Zelm(1), MapDoc2Zelm(2), MapDoc2Zelm(3)}, and an empty map gives an empty
// vector.
std::vector<ULONG> Entries(const CAtomicIndexMap& map)
{
    std::vector<ULONG> entries;
    for (ULONG i = 1; i <= map.GetSize(); ++i)
        entries.push_back(map.MapDoc2Zelm(i));
    return entries;
}

// For a surface run, the map built from the slab's surface settings is the expected map. An
// optimisation run must hand the archive opener an empty map.
TEST_F(Commands, UpdateStructureMapsASurfaceRunsAtomsThroughTheSurfaceSettings)
{
    Put("slab.qsd", QzTest::ReadFile(std::string(QZ_TEST_DATA) + "/../../examples/slab.qsd"));
    KelvComPtr<ISBDocumentRoot> slab;
    ASSERT_EQ(Host().Documents().FindDocument(KelvBSTR(Result("slab.qsd")).Get(), slab.Receive()), S_OK);
    std::vector<ULONG> surfaceMap;
    try {
        // CSurfaceRunInfo reports failure by throwing KelvResult, and the catch turns that into a
        // test failure with its message.
        surfaceMap = Entries(CSurfaceRunInfo(KelvComPtr<ISBContainerRoot>(Host().Root()), slab).m_atomIndexMap);
    } catch (const KelvResult& error) {
        FAIL() << error.GetMessage();
    }
    // A non-empty surface map keeps the two rows from expecting the same result.
    ASSERT_FALSE(surfaceMap.empty());
    const std::string archive = "!BIOSYM archive 3\nPBC=2D\nZelm\n!DATE\nend\nend\n";
    for (const auto& [fixture, expected] :
         {std::pair<const char*, std::vector<ULONG>>{"surface.gout", surfaceMap}, {"geomopt.gout", {}}}) {
        SCOPED_TRACE(fixture);
        Copy(fixture, "run.gout");
        Put("run.arc", archive);
        Look("run.gout");
        // Declared inside the loop after Look, the recorder replaces the opener for this row's
        // update only. It restores the previous opener when the iteration ends.
        MapRecorder recorder;
        // The archive gives no frame: the update is refused, after reading
        // the archive with the run's map.
        EXPECT_EQ(analysis->UpdateStructure(slab.get()), E_FAIL);
        EXPECT_NE(QzTest::LastErrorText().find("holds no frame"), std::string::npos) << QzTest::LastErrorText();
        ASSERT_TRUE(recorder.recorded);
        // The recorded map must equal the expected one, entry by entry.
        EXPECT_EQ(Entries(*recorder.recorded), expected);
    }
}

} // namespace
