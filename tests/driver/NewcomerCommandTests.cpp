// A new user's road through the driver: a fresh project, the library to
// choose, forcefield types, and messages that name what was tried.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "driver/DriverRun.h"

namespace {

using Result = QzTest::DriverOutcome;

// Shared example inputs, reached two folders above the test data folder; the tests copy files from
// here into the project rather than editing them in place.
const std::string examples = std::string(QZ_TEST_DATA) + "/../../examples/";
const std::string driverData = std::string(QZ_TEST_DATA) + "/driver/";

// A plain substring test. An empty part always matches, so a table row whose expected refusal is
// empty passes this check whatever was printed.
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each test starts with a fresh temporary folder holding the registry file and a project "p" that
// already contains p/rocksalt.qsd, imported from the rock salt CIF example.
class Newcomer : public ::testing::Test {
protected:
    // Every driver run gets the same folder and registry name, so files and settings written by
    // one run are seen by the next run in the same test.
    Result Run(const std::string& arguments) const { return QzTest::RunDriver(folder.Path(), "registry.json", arguments); }

    // A failed ASSERT here returns only from Step, not from the calling test, so the caller goes
    // on unless it checks for failure itself; the arguments and both output streams are printed to
    // show which step failed.
    void Step(const std::string& arguments) const
    {
        const Result result = Run(arguments);
        ASSERT_EQ(result.code, 0) << arguments << "\n" << result.out << result.err;
    }

    // The order matters: the library must be registered before a project can be made, and the
    // project must exist before the import can put a document into it. If any step fails fatally,
    // gtest skips the test body after SetUp.
    void SetUp() override
    {
        Step("register " + std::string(QZ_LIB_DIR) + "/libQorZelm.so");
        Step("project p");
        Step("import " + examples + "rocksalt.cif --project p");
    }

    // Path of a file inside the project folder, used to compare against the absolute paths the
    // driver prints.
    std::string P(const std::string& name) const { return folder.File("p/" + name); }

    QzTest::TempFolder folder{"newcomer"};
};

} // namespace

// No library has been chosen yet, so the driver falls back to "dreiding", which is in neither
// place it looks.
TEST_F(Newcomer, AFreshProjectNamesTheLibraryThePathsLookedAtAndHowToChooseOne)
{
    const Result deck = Run("deck p/rocksalt.qsd");
    EXPECT_EQ(deck.code, 1);
    // The library error is followed by the list of paths tried, one per line, each marked when the
    // file is absent.
    EXPECT_TRUE(Has(deck.err, "Unable to read ZELM library file.\nthe forcefield library \"dreiding\" was looked for as:"))
        << deck.err;
    EXPECT_TRUE(Has(deck.err, "/ZELM/dreiding.lib (not there)")) << deck.err;
    EXPECT_TRUE(Has(deck.err, P("dreiding.lib") + " (not there)")) << deck.err;
    EXPECT_TRUE(Has(deck.err, "select one with: zelm-host state --project " + folder.File("p") + " ZelmLogic library NAME"))
        << deck.err;
    // The check command reports the same library problem on standard output; its exit code is not
    // tested here.
    const Result check = Run("check p/rocksalt.qsd");
    EXPECT_TRUE(Has(check.out, "library: the forcefield library \"dreiding\" was looked for as:")) << check.out;

    // The file's name with its extension selects it as well.
    std::filesystem::copy_file(examples + "rocksalt.lib", P("rocksalt.lib"));
    // Naming the file with its ".lib" extension stores the bare name "rocksalt" and echoes the
    // resolved file in the project.
    const Result chosen = Run("state --project p ZelmLogic library rocksalt.lib");
    EXPECT_EQ(chosen.out, "ZelmLogic.library = rocksalt\nlibrary file: " + P("rocksalt.lib") + "\n") << chosen.err;
    // With a library file that is present, the deck that failed above now succeeds.
    Step("deck p/rocksalt.qsd");
}

TEST_F(Newcomer, TypedLibraryNeedsTypesWhichTheTypesCommandGives)
{
    Step("import " + examples + "methanol.xyz --project p");
    // The methanol-style library is copied under the default library's name, so the default
    // library becomes readable while the atoms still have no types.
    std::filesystem::copy_file(examples + "molecular.lib", P("dreiding.lib"));
    const Result untyped = Run("export p/methanol.qsd --task Energy");
    EXPECT_EQ(untyped.code, 1);
    EXPECT_TRUE(Has(untyped.err, "Use the ZELM Preparations Options dialog to assign forcefield types.\n"
                                 "here: assign forcefield types with: zelm-host types "))
        << untyped.err;

    // Only carbon is given an explicit type; the report shows oxygen and hydrogen taking their
    // element name as the type. The atom counts follow methanol, CH3OH: one C, one O and four H.
    const Result typed = Run("types p/methanol.qsd --type C=C_3");
    ASSERT_EQ(typed.code, 0) << typed.err;
    EXPECT_TRUE(Has(typed.out, "  C -> C_3 (1 atom)\n  O -> O (1 atom)\n  H -> H (4 atoms)\n")) << typed.out;
    // The C_3 type appears in the document's atom row after the element, so it was written to the
    // file and not only reported.
    EXPECT_TRUE(Has(Run("show p/methanol.qsd").out, "  1  1  C  C_3  ")) << "type saved in the document";
    Step("export p/methanol.qsd --task Energy");

    // A type for an element the structure lacks is refused by name.
    EXPECT_TRUE(Has(Run("types p/methanol.qsd --type Fe=Fe").err, "no atom of element \"Fe\""));
}

TEST_F(Newcomer, ShowCountsTheOperatorsAndListsThemOnRequest)
{
    const Result plain = Run("show p/rocksalt.qsd");
    EXPECT_TRUE(Has(plain.out, "Operators: 192 (list them with --operators)\n")) << plain.out;
    // Without the flag only the count is printed; the first operator row, the identity, must not
    // appear.
    EXPECT_FALSE(Has(plain.out, "  1  x,y,z")) << plain.out;
    const Result listed = Run("show p/rocksalt.qsd --operators");
    // With the flag the header ends in a colon and the rows follow, numbered up to the last, 192.
    EXPECT_TRUE(Has(listed.out, "Operators: 192:\n")) << listed.out;
    EXPECT_TRUE(Has(listed.out, "  192  ")) << listed.out;
}

TEST_F(Newcomer, ForcefieldShowTellsTheLinesKeptUnread)
{
    const Result shown = Run("forcefield --project p show " + driverData + "damaged.lib");
    ASSERT_EQ(shown.code, 0) << shown.err;
    // The parsed model is printed first and the warnings section after it, as the two offsets
    // compared below require.
    const std::size_t model = shown.out.find("interactions:\n  [1]");
    const std::size_t warnings = shown.out.find("load warnings (3 lines kept as text, not read):\n");
    ASSERT_NE(model, std::string::npos) << shown.out;
    ASSERT_NE(warnings, std::string::npos) << shown.out;
    EXPECT_LT(model, warnings);
    // A line that failed on a field carries the parser's message on the next line, indented
    // further.
    EXPECT_TRUE(Has(shown.out, "  line 8: Na core Na core abc 0.3 0 0 10\n    Found invalid field in the string abc\n"))
        << shown.out;
    EXPECT_TRUE(Has(shown.out, "  line 9: foo bar baz\n")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "  line 11: Na core\n")) << shown.out;
    // A library that loads cleanly prints no warnings section at all.
    EXPECT_FALSE(Has(Run("forcefield --project p show " + examples + "rocksalt.lib").out, "load warnings"));
}

TEST_F(Newcomer, MessagesNameTheFileTried)
{
    // The whole results tree is copied so the analyses can look for sibling files next to the
    // .gout output.
    std::filesystem::copy(examples + "results", P("results"), std::filesystem::copy_options::recursive);
    const Result optics = Run("analyse p/results/geomopt/rocksalt.gout optics");
    EXPECT_EQ(optics.code, 1);
    EXPECT_TRUE(Has(optics.err, "No output in \"" + P("results/geomopt/") + "\" has optical results")) << optics.err;
    // The message names the output folder and must not contain a path made of a bare ".gout"
    // extension.
    EXPECT_FALSE(Has(optics.err, "/.gout")) << optics.err;
    const Result dispersion = Run("analyse p/results/geomopt/rocksalt.gout dispersion");
    // Dispersion looks for a file with the same stem and a .disp extension and names that exact
    // path.
    EXPECT_TRUE(Has(dispersion.err, "\"" + P("results/geomopt/rocksalt.disp") + "\" is not there")) << dispersion.err;

    // A folder path is refused before anything is imported.
    const Result folderImport = Run("import " + examples + " --project p");
    EXPECT_EQ(folderImport.code, 1);
    EXPECT_TRUE(Has(folderImport.err, "is a folder: import takes a CIF file or an XYZ file")) << folderImport.err;
}

TEST_F(Newcomer, SurfaceActionsFollowTheCalculatorsAnswer)
{
    Step("import " + examples + "methanol.xyz --project p");
    // The surface calculator's answer decides the action; methanol is not a slab, so the refusal
    // quotes that answer.
    const Result molecule = Run("surface --project p p/methanol.qsd --select 1 add-surface");
    EXPECT_EQ(molecule.code, 1);
    EXPECT_TRUE(Has(molecule.err, "add-surface refused: the surface calculator answers no to CanAddToSurfaceAtomSet "
                                  "(\"methanol\" is not a 2-D periodic slab)"))
        << molecule.err;
    // The refusal leaves the document unchanged: it still has no named sets.
    EXPECT_TRUE(Has(Run("show p/methanol.qsd").out, "Named sets: none")) << "nothing was added";

    std::filesystem::copy_file(examples + "slab.qsd", P("slab.qsd"));
    const Result remove = Run("surface --project p p/slab.qsd remove-surface");
    EXPECT_EQ(remove.code, 1);
    // Removing a set that is absent is an error (code 1), not a silent success.
    EXPECT_TRUE(Has(remove.err, "nothing to remove: the document has no \"SurfaceAtoms\" set")) << remove.err;
    EXPECT_FALSE(Has(remove.out, "done")) << remove.out;
    const Result attachment = Run("surface --project p p/slab.qsd --select 1 add-attachment");
    // Only the error stream is checked for the calculator's call and answer; the exit code is not
    // tested.
    EXPECT_TRUE(Has(attachment.err, "SurfaceCalculator CalculateAttachmentEnergy true")) << attachment.err;
}

TEST_F(Newcomer, AnXyzFileOfSeveralFramesGivesOneAndSaysSo)
{
    const Result first = Run("import " + driverData + "hydrogen-frames.xyz --project p");
    ASSERT_EQ(first.code, 0) << first.err;
    // Without --frame the first of the three frames is taken and the others are reported as
    // skipped.
    EXPECT_TRUE(Has(first.out, "took frame 1 of 3 (skipped 2; --frame N takes another)\n")) << first.out;
    const Result second = Run("import " + driverData + "hydrogen-frames.xyz --project p --frame 2 --name second");
    ASSERT_EQ(second.code, 0) << second.err;
    // The second frame's atoms differ from the first's, shown by a coordinate with z equal to 0.8.
    EXPECT_TRUE(Has(Run("show p/second.qsd").out, "| 0.000000 0.000000 0.800000")) << "the second frame's atoms";
    EXPECT_TRUE(Has(Run("import " + driverData + "hydrogen-frames.xyz --project p --frame 4").err,
                    "The file holds 3 frames; there is no frame 4."));
}

// Values out of range are refused with a plain bound: no frame 0 (and no
// 300-digit limit), no layer range outside the slab (and nothing saved).
TEST_F(Newcomer, OutOfRangeFramesAndLayersAreRefusedPlainly)
{
    // A frame number below 1 is an argument error and gives code 2, unlike the code 1 used for
    // other refusals.
    const Result frame = Run("import " + driverData + "hydrogen-frames.xyz --project p --frame 0");
    EXPECT_EQ(frame.code, 2);
    EXPECT_TRUE(Has(frame.err, "frames are numbered from 1; \"0\" is no frame number")) << frame.err;
    EXPECT_LT(frame.err.size(), 200u) << frame.err;

    std::filesystem::copy_file(examples + "slab.qsd", P("slab.qsd"));
    const std::string before = QzTest::ReadFile(P("slab.qsd"));
    // Each range breaks the 1-to-4 bound differently: both ends too high, a start of 0, a start
    // above the end, and an end past the last layer.
    for (const char* range : {"5 6", "0 1", "3 1", "1 5"}) {
        const Result layer = Run(std::string("surface --project p p/slab.qsd select-layer ") + range);
        EXPECT_EQ(layer.code, 1) << range;
        EXPECT_TRUE(Has(layer.err, "the slab has 4 layers, counted from 1 at the top")) << layer.err;
        // The slab document must be byte-for-byte unchanged after each refused selection.
        EXPECT_EQ(QzTest::ReadFile(P("slab.qsd")), before) << range;
    }
    // The full range 1 to 4 is accepted and selects 8 atoms.
    const Result inside = Run("surface --project p p/slab.qsd select-layer 1 4");
    EXPECT_EQ(inside.code, 0) << inside.err;
    EXPECT_TRUE(Has(inside.out, "Selection: 8 atoms")) << inside.out;
}

// Messages that name what to do: the command that writes a deck's side
// files, and a Surface task of a structure that is not a slab.
TEST_F(Newcomer, StartNamesTheCommandThatWritesTheSideFilesAndSurfaceNeedsASlab)
{
    std::filesystem::copy_file(examples + "rocksalt.lib", P("rocksalt.lib"));
    Step("state --project p ZelmLogic library rocksalt");
    // The deck writes the .gin file but, as the start message below shows, not the side files that
    // go with it.
    Step("deck p/rocksalt.qsd --task GeomOpt");
    const Result start = Run("start p/rocksalt.gin");
    EXPECT_EQ(start.code, 1);
    // Starting needs the trajectory side file; the message names it and the export command that
    // writes it.
    EXPECT_TRUE(Has(start.err, "rocksalt.trjaux\" cannot be uploaded")) << start.err;
    EXPECT_TRUE(Has(start.err, "written with it by: zelm-host export")) << start.err;

    const Result surface = Run("deck p/rocksalt.qsd --task Surface --out surface");
    EXPECT_EQ(surface.code, 1);
    EXPECT_TRUE(Has(surface.err, "A Surface run needs a slab")) << surface.err;
    // The refused Surface deck must not create its --out folder.
    EXPECT_FALSE(std::filesystem::exists(folder.File("surface"))) << "a refused deck made its folder";
    // Check answers per task: the same document can export for GeomOpt but not for Surface.
    EXPECT_TRUE(Has(Run("check p/rocksalt.qsd --task Surface").out, "can export files:           no"));
    EXPECT_TRUE(Has(Run("check p/rocksalt.qsd --task GeomOpt").out, "can export files:           yes"));
}

// A library whose species lines cannot be read stops `export` and `deck`;
// `check` answers as `export` does, and a refused deck leaves no folder
// (nor the folders above it that it would have made).
TEST_F(Newcomer, CheckAnswersAsExportDoesAndARefusedDeckMakesNoFolder)
{
    // The species line "Na core one" has a word where a number is expected, so the species lines
    // cannot be read.
    QzTest::WriteFile(P("rocksalt.lib"), "species\nNa core one\nCl core -1.0\n");
    Step("state --project p ZelmLogic library rocksalt");
    const Result exported = Run("export p/rocksalt.qsd --task GeomOpt");
    EXPECT_EQ(exported.code, 1);
    EXPECT_TRUE(Has(exported.err, "species lines that cannot be read")) << exported.err;
    EXPECT_TRUE(Has(Run("check p/rocksalt.qsd --task GeomOpt").out, "can export files:           no"));

    // A two-level output path: neither level may be created when the deck is refused.
    const Result deck = Run("deck p/rocksalt.qsd --task GeomOpt --out new/deeper");
    EXPECT_EQ(deck.code, 1);
    EXPECT_TRUE(Has(deck.err, "species lines that cannot be read")) << deck.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("new"))) << "a refused deck made its folder";
    // A folder that was there stays.
    std::filesystem::create_directory(folder.File("there"));
    // With the parent present, only the missing inner folder is at stake; the existing parent must
    // survive.
    EXPECT_EQ(Run("deck p/rocksalt.qsd --task GeomOpt --out there/deeper").code, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("there")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("there/deeper")));
}

// Listed settings show their names; a library outside the project is
// refused when it is chosen, as a deck would refuse it.
TEST_F(Newcomer, StateNamesListedValuesAndRefusesALibraryOutsideTheProject)
{
    // A listed setting shows its number together with its name in parentheses.
    EXPECT_TRUE(Has(Run("state --project p ZelmLogic").out, "Task = 1 (Energy)\n"));
    const Result task = Run("state --project p ZelmLogic Task 42");
    EXPECT_EQ(task.code, 1);
    EXPECT_TRUE(Has(task.err, "takes one of: 1 \"Energy\"")) << task.err;
    // A value that is not in the setting's list is refused.
    EXPECT_EQ(Run("state --project p ZelmLogic ChargeOption 'From the library'").code, 1);

    std::filesystem::copy_file(examples + "rocksalt.lib", folder.File("outside.lib"));
    // An absolute path to a library outside the project is refused when it is chosen.
    const Result outside = Run("state --project p ZelmLogic library " + folder.File("outside.lib"));
    EXPECT_EQ(outside.code, 1);
    EXPECT_TRUE(Has(outside.err, folder.File("outside.lib") + " is not in the current project")) << outside.err;
    // The refused choice leaves the stored library at the default.
    EXPECT_EQ(Run("state --project p ZelmLogic library").out, "dreiding\n");
}

// `check` says an export can be made exactly when `export` makes it, and
// gives the export's reason: each refusal of the export is the check's "no",
// and `deck` and `run` refuse the same, whatever refuses it.
TEST_F(Newcomer, CheckAnswersAsExportForEveryRefusal)
{
    Step("import " + examples + "methanol.xyz --project p");
    // The stub engine is selected before any run, so the run commands below do not need a real
    // engine.
    Step("engine --project p --stub");
    const std::string observables = "state --project p ObservableData ";
    // The rock salt under another name and identifier, somewhere else.
    const auto copyOfRockSalt = [&](const std::string& path, const std::string& name, bool withAtoms) {
        std::string text = QzTest::ReadFile(P("rocksalt.qsd"));
        text = std::regex_replace(text, std::regex("\\{[0-9A-F-]+\\}"), "{0D0C0B0A-0000-4000-8000-" + name.substr(0, 4) + "00000000}",
                                  std::regex_constants::format_first_only);
        text = std::regex_replace(text, std::regex("\"name\": \"rocksalt\""), "\"name\": \"" + name + "\"");
        if (!withAtoms)
            text = text.substr(0, text.find("\"atoms\": [")) + "\"atoms\": [],\n  " + text.substr(text.find("\"bonds\":"));
        QzTest::WriteFile(path, text);
    };
    // Returns the first braced identifier in the file, or an empty string when there is none.
    const auto idOf = [](const std::string& file) {
        std::smatch found;
        const std::string text = QzTest::ReadFile(file);
        return std::regex_search(text, found, std::regex("\\{[0-9A-F-]+\\}")) ? found.str() : std::string();
    };
    // Builds the state commands for a single fit observable: one entry per parallel array, holding
    // the structure identifier, the name "named", the given kind, index 0, value 1.0 and the flag
    // that marks it as used.
    const auto rows = [&](const std::string& id, int kind) {
        return std::vector<std::string>{
            observables + "StructureIDArray '[\"" + id + "\"]'", observables + "StructureNameArray '[\"named\"]'",
            observables + "ObservableArray '[" + std::to_string(kind) + "]'", observables + "FirstIndexArray '[0]'",
            observables + "SecondIndexArray '[0]'", observables + "ValueArray '[1.0]'",
            observables + "UseObservable '[true]'"};
    };
    // One row of the table: a label for traces, setup steps, the document and task to test,
    // whether export succeeds, the expected message fragment, and whether deck must refuse too.
    struct Case {
        std::string what;
        std::function<std::vector<std::string>()> steps;  // driver commands, after the files are set up
        std::string document;
        std::string task;
        bool exported;
        std::string refusal;  // a part of export's message
        bool deck = true;     // `deck` (which types no atoms and takes any folder) refuses it too
    };
    const std::string library = "state --project p ZelmLogic library rocksalt";
    const std::vector<Case> cases{
        {"the default library absent, atoms untyped", [] { return std::vector<std::string>{}; }, "p/methanol.qsd",
         "Energy", false, "Forcefield types have not been assigned", false},
        {"a typed library (uff) absent, atoms untyped",
         [] { return std::vector<std::string>{"state --project p ZelmLogic library uff"}; }, "p/rocksalt.qsd", "Energy",
         false, "Forcefield types have not been assigned", false},
        {"a typed library (dreiding) in the project, atoms untyped",
         [&] {
             // Overwrite so that the copy does not throw if a dreiding.lib is already in the
             // project.
             std::filesystem::copy_file(examples + "rocksalt.lib", P("dreiding.lib"),
                                        std::filesystem::copy_options::overwrite_existing);
             return std::vector<std::string>{"state --project p ZelmLogic library dreiding"};
         },
         "p/rocksalt.qsd", "GeomOpt", false, "Forcefield types have not been assigned", false},
        {"the project's library", [&] { return std::vector<std::string>{library}; }, "p/rocksalt.qsd", "GeomOpt", true, ""},
        {"the selected library deleted",
         [&] {
             // The loop has just copied rocksalt.lib in, so removing it leaves the selected
             // library pointing at a missing file.
             std::filesystem::remove(P("rocksalt.lib"));
             return std::vector<std::string>{library};
         },
         "p/rocksalt.qsd", "GeomOpt", false, "Unable to read ZELM library file."},
        {"the library path a folder",
         [&] {
             std::filesystem::remove(P("rocksalt.lib"));
             // A folder at the library's path; this is why the loop clears the path with
             // remove_all and not remove.
             std::filesystem::create_directory(P("rocksalt.lib"));
             return std::vector<std::string>{library};
         },
         "p/rocksalt.qsd", "GeomOpt", false, "Unable to read ZELM library file."},
        {"an empty library giving the charges",
         [&] {
             // An empty library, with charges taken from the library, so nothing can supply them.
             QzTest::WriteFile(P("rocksalt.lib"), "");
             return std::vector<std::string>{library, "state --project p ZelmLogic ChargeOption Library"};
         },
         "p/rocksalt.qsd", "GeomOpt", false, "This forcefield library contains no charges."},
        {"a document without atoms",
         [&] {
             copyOfRockSalt(P("bare.qsd"), "bare", false);
             return std::vector<std::string>{library};
         },
         "p/bare.qsd", "GeomOpt", false, "No atoms have been found in the input scope."},
        {"a document in a folder of the project that is a link leading outside",
         [&] {
             std::filesystem::create_directories(folder.File("outside"));
             // The project folder "linked" is a symbolic link to a folder outside the project, and
             // the copy is written through it. Deck is not expected to refuse, since it takes any
             // folder.
             std::filesystem::create_directory_symlink(folder.File("outside"), P("linked"));
             copyOfRockSalt(P("linked/far.qsd"), "far", true);
             return std::vector<std::string>{library};
         },
         "p/linked/far.qsd", "GeomOpt", false, "cannot be made in \"" + P("linked") + "\": it is a symbolic link", false},
        {"a fit observable naming a missing document",
         [&] {
             // "gone" matches no document's identifier, so the observable names a structure that
             // cannot be found.
             std::vector<std::string> steps = rows("gone", 2);
             steps.insert(steps.begin(), library);
             return steps;
         },
         "p/rocksalt.qsd", "Fit", false, "The observables name the structure \"named\""},
        {"a fit observable naming a chart document",
         [&] {
             std::filesystem::create_directories(P("res"));
             for (const char* name : {"rocksalt.gout", "rocksalt.arc", "rocksalt.geomopt"})
                 std::filesystem::copy_file(examples + "results/geomopt/" + name, P("res/") + name);
             // Reading the results with --charts makes a chart document at the project root, and
             // its identifier is then used as the observable's structure.
             Step("read p/res/rocksalt --project p --charts");
             std::vector<std::string> steps = rows(idOf(P("rocksalt Energy.qcd")), 2);
             steps.insert(steps.begin(), library);
             return steps;
         },
         "p/rocksalt.qsd", "Fit", false, "which is not a structure document"},
        {"a fit observable of kind 42",
         [&] {
             // The real rock salt identifier with kind 42, which lies outside the accepted kinds 1
             // to 11.
             std::vector<std::string> steps = rows(idOf(P("rocksalt.qsd")), 42);
             steps.insert(steps.begin(), library);
             return steps;
         },
         "p/rocksalt.qsd", "Fit", false, "has the kind 42, which is not one of 1 to 11"},
    };
    // Cases run in order in the same folder, so files made by earlier cases, such as links and
    // copies, remain for later ones.
    for (const Case& c : cases) {
        // Under the sanitizers every third case.
        if (!QzTest::RowRunsInThisBuild(&c - cases.data(), 3))
            continue;
        SCOPED_TRACE(c.what);
        // Before each case the library file and the charge option are reset, undoing what earlier
        // cases changed. A case that selects no library keeps whatever selection is stored.
        std::filesystem::remove_all(P("rocksalt.lib"));
        std::filesystem::copy_file(examples + "rocksalt.lib", P("rocksalt.lib"));
        Step("state --project p ZelmLogic ChargeOption 'Use current'");
        // The setup steps run only here, after the reset, so their side effects come after the
        // freshly copied library.
        for (const std::string& step : c.steps())
            Step(step);
        const Result check = Run("check " + c.document + " --task " + c.task);
        const std::size_t at = check.out.find("can export files:");
        // Takes the "can export files:" line without its newline; if the line is missing the
        // answer is empty and both checks below fail.
        const std::string answer = at == std::string::npos ? std::string() : check.out.substr(at, check.out.find("\n", at) - at);
        // rfind with start 0 tests the prefix: "yes" for an export, or "no (" followed by the
        // reason for a refusal.
        EXPECT_EQ(answer.rfind("can export files:           " + (c.exported ? std::string("yes") : "no ("), 0), 0u)
            << check.out << check.err;
        EXPECT_TRUE(Has(answer, c.refusal)) << check.out;
        // Export and run are always compared with check; deck only where the case says deck
        // refuses too.
        std::vector<std::string> commands{"export " + c.document, "run " + c.document};
        if (c.deck)
            commands.push_back("deck " + c.document + " --out d");
        for (const std::string& command : commands) {
            const Result result = Run(command + " --task " + c.task);
            // Success must give code 0 and refusal code 1; the refusal fragment must appear on
            // each command's error stream.
            EXPECT_EQ(result.code, c.exported ? 0 : 1) << command << "\n" << result.out << result.err;
            EXPECT_TRUE(Has(result.err, c.refusal)) << command << "\n" << result.err;
        }
    }
}

TEST_F(Newcomer, AnalysisSettingsTakeOnlyTheirListedValuesSetOrReceived)
{
    // The phonon results are copied into p/ph, which the analyse commands in the table read.
    std::filesystem::copy(examples + "results/phonons", P("ph"));
    std::filesystem::copy_file(examples + "rocksalt.lib", P("rocksalt.lib"));
    Step("state --project p ZelmLogic library rocksalt");
    // Phonons are switched on and requested, so the deck reads PhononType, which the last table
    // row breaks.
    Step("state --project p ZelmLogic Phonon true");
    Step("state --project p ZelmLogic RequestPhonons true");
    // The state text is kept so each row can plant one bad value in it and then restore it.
    const std::string state = QzTest::ReadFile(P("project-state.json"));
    // Each value refused by `state`, and the same value in a state received
    // with the project refused where it is read, naming the setting: no
    // chart is made without a graph, no deck asks for an unknown kind.
    const struct {
        const char* logic;
        const char* name;
        const char* value;
        const char* command;
        const char* refusal;
    } rows[] = {
        {"ZelmAnalysis", "OpticalFunction", "6", "analyse p/ph/rocksalt.gout optics", "takes one of: 1 \"Reflectivity\""},
        {"ZelmAnalysis", "OpticalFunction", "0", "analyse p/ph/rocksalt.gout optics", "takes one of: 1 \"Reflectivity\""},
        {"ZelmAnalysis", "SampleType", "7", "analyse p/ph/rocksalt.gout optics", "takes one of: 1 \"Single crystal\""},
        {"ZelmAnalysis", "OpticalDamping", "-5", "analyse p/ph/rocksalt.gout optics", "greater than 0, not -5"},
        {"ZelmAnalysis", "OpticalDamping", "0", "analyse p/ph/rocksalt.gout optics", "greater than 0, not 0"},
        {"ZelmLogic", "PhononType", "7", "deck p/rocksalt.qsd --out p/d", "takes one of: 1 \"Dispersion\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.value);
        // First the value is set through the state command, which must refuse it and name the
        // setting and its logic.
        const Result set = Run(std::string("state --project p ") + row.logic + " " + row.name + " " + row.value);
        EXPECT_EQ(set.code, 1) << set.out;
        EXPECT_TRUE(Has(set.err, "\"" + std::string(row.name) + "\" of the logic \"" + row.logic + "\"")) << set.err;
        EXPECT_TRUE(Has(set.err, row.refusal)) << set.err;

        // Matches the stored value up to the next comma or line end. The setting must be present
        // in the file, or nothing is replaced and the read command would not see the bad value.
        const std::regex stored("\"" + std::string(row.name) + "\": [^,\\n]*");
        QzTest::WriteFile(P("project-state.json"),
                          std::regex_replace(state, stored, "\"" + std::string(row.name) + "\": " + row.value));
        const Result read = Run(row.command);
        EXPECT_EQ(read.code, 1) << read.out;
        // The read command must stop before making a chart; nothing reporting "made" may appear.
        EXPECT_FALSE(Has(read.out, "made")) << read.out;
        EXPECT_TRUE(Has(read.err, row.refusal)) << read.err;
        // The refusal tells how to repair the setting, with PROJECT and VALUE as placeholders.
        EXPECT_TRUE(Has(read.err, std::string("set it with: zelm-host state --project PROJECT ") + row.logic + " " +
                                      row.name + " VALUE"))
            << read.err;
        // The refused deck must not leave a .gin file in p/d.
        EXPECT_FALSE(std::filesystem::exists(P("d/rocksalt.gin")));
        // Restoring the state keeps each row independent of the row before it.
        QzTest::WriteFile(P("project-state.json"), state);
    }
    // With the restored state the same analysis succeeds and names the chart it made, relative to
    // the project.
    const Result made = Run("analyse p/ph/rocksalt.gout optics");
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_TRUE(Has(made.out, "made: ph/rocksalt Optical Properties.qcd")) << made.out;
}
