/*
 * Tests how run information is read back from an input deck: the task from keyword words, the
 * library from the first library line, and the note file "selectedLibrary.libaux" beside the deck.
 * CZelmRunInfo is built over a fake root on a temporary folder and reads the deck through
 * ZelmDeck::ReadDeckSettings. A note already present overrides the deck. When a deck names a
 * library and no note exists, a standard note is written and hidden, so a second reading sees the
 * first reading's note. ReadLibraryNote and StandardLibraryNoteText are tested alone on string
 * streams.
 */
#include "FakeRoot.h"

#include "setup/RunInfoFromDeck.h"
#include "setup/ZelmRunInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using QzTest::ReadFile;
using QzTest::WriteFile;

namespace {

// The standard libraries' folder of a host whose core folder is "/core".
const std::string kStandardFolder = "/core/" + CZelmStandardLibraries::DefaultRelativeFolder();

// Parses deck text held in memory, with no path, so no file and no note take part.
ZelmDeck::DeckSettings Read(const std::string& text)
{
    std::istringstream deck(text);
    return ZelmDeck::ReadDeckSettings(deck);
}

} // namespace

TEST(DeckReadBack, HandWrittenDecksOfAllTasks)
{
    struct Case
    {
        const char* file;
        long task;
        const char* library;
    };
    const Case cases[] = {
        {"energy.gin", 1, "mylib"},   {"geomopt.gin", 2, "marvik"}, {"dynamics.gin", 3, "dreiding"},
        {"fit.gin", 4, "myfit"},      {"surface.gin", 5, "surflib"}, {"surface_nolibrary.gin", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempFolder folder(std::string("deck-") + c.file);
        fs::copy_file(std::string(QZ_TEST_DATA) + "/runinfo/" + c.file, folder.Slash() + c.file);
        FakeDiskManager* disk = nullptr;
        // The fake root hands back its disk manager so that the test can see which files were
        // hidden.
        const auto root = FakeRoot::Make(folder.Path(), &disk);
        CZelmRunInfo info(root, folder.Slash(), c.file, KelvComPtr<ISBScope>());
        EXPECT_EQ(info.GetTask(), c.task);
        EXPECT_EQ(info.GetLibraryName(), c.library);
        // A deck without a library still counts as a standard library.
        EXPECT_TRUE(info.IsStandardLibrary());
        const std::string note = folder.Slash() + "selectedLibrary.libaux";
        if (*c.library) {
            EXPECT_EQ(info.GetLibraryPath(), kStandardFolder + c.library + ".lib");
            // The missing note is written as a standard note and hidden.
            EXPECT_EQ(ReadFile(note), std::string(c.library) + "\nStandardLibrary\n");
            // The note is recorded as hidden exactly once.
            EXPECT_EQ(disk->hidden.count(note), 1u);
        } else {
            // A deck without a library has no library and nothing to note.
            EXPECT_EQ(info.GetLibraryPath(), "");
            EXPECT_FALSE(fs::exists(note));
        }
        // Read back again, with the note of the first reading.
        CZelmRunInfo again(root, folder.Slash(), c.file, KelvComPtr<ISBScope>());
        EXPECT_EQ(again.GetTask(), c.task);
        EXPECT_EQ(again.GetLibraryName(), c.library);
        EXPECT_EQ(again.GetLibraryPath(), info.GetLibraryPath());
        EXPECT_TRUE(again.IsStandardLibrary());
    }
}

TEST(DeckReadBack, AStandardNoteWithoutANameNamesNoLibrary)
{
    // Such notes were written beside decks without a library line.
    const struct {
        const char* deck;
        const char* library;
    } cases[] = {
        {"grad conv\n", ""},
        {"grad conv\nlibrary mylib\n", "mylib"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deck);
        TempFolder folder("empty-note");
        WriteFile(folder.Slash() + "job.gin", c.deck);
        // The note's first line, the name, is empty while it says standard. The library then comes
        // from the deck's own library line, if it has one.
        WriteFile(folder.Slash() + "selectedLibrary.libaux", "\nStandardLibrary\n");
        const auto root = FakeRoot::Make(folder.Path());
        CZelmRunInfo info(root, folder.Slash(), "job.gin", KelvComPtr<ISBScope>());
        EXPECT_EQ(info.GetLibraryName(), c.library);
        // A standard library's path is the standard folder plus the name and ".lib"; with no name
        // the path is empty.
        EXPECT_EQ(info.GetLibraryPath(), *c.library ? kStandardFolder + c.library + ".lib" : std::string());
        EXPECT_TRUE(info.IsStandardLibrary());
    }
}

TEST(DeckReadBack, FirstWordDecidesTaskByContainment)
{
    EXPECT_EQ(Read("md conv\nlibrary x\n").task, 3);
    // The first line's first word decides. "fit libff libd conp rela opti" gives fit (4) although
    // "opti" appears later on the line.
    EXPECT_EQ(Read("fit libff libd conp rela opti\nlibrary x\n").task, 4);
    EXPECT_EQ(Read("optimise conv\n").task, 2);
    // Matching ignores case and leading blanks, and "grad" falls through to energy (1).
    EXPECT_EQ(Read("  GRAD conv\n").task, 1);
    // "md" is tested before "opti" within one word.
    EXPECT_EQ(Read("optimd\n").task, 3);
    // No task word at all: Energy.
    EXPECT_EQ(Read("single point\n").task, 1);
    EXPECT_EQ(Read("").task, 1);
}

TEST(DeckReadBack, LibraryLineVariants)
{
    // Library names are lowercased and ".lib" is dropped: "LIBRARY MyLib" gives "mylib".
    EXPECT_EQ(Read("grad\nLIBRARY MyLib\n").libraryName, "mylib");
    EXPECT_EQ(Read("grad\nlibrary mylib.lib extra\n").libraryName, "mylib");
    // A library word with no name moves the name to the next line, whose leading blanks are
    // skipped.
    EXPECT_EQ(Read("grad\nlib\n  other.lib  more\n").libraryName, "other");
    // Option words and a comment are no name.
    EXPECT_EQ(Read("grad\nlibrary nodump MyLib\n").libraryName, "mylib");
    EXPECT_EQ(Read("grad\nLibr MyLib.lib # ours\n").libraryName, "mylib");
    // A comment after the library word also moves the name to the next line.
    EXPECT_EQ(Read("grad\nlibrary # the name follows\nMyLib\n").libraryName, "mylib");
    // A name on the first line does not count as the library line.
    EXPECT_EQ(Read("library first\ngrad\n").libraryName, "");
    // A library word with an empty next line names no library.
    const auto empty = Read("grad\nlibrary\n\nlibrary late\n");
    // The line is still seen as a library line. The later "library late" is not read because only
    // the first library line counts.
    EXPECT_TRUE(empty.hasLibraryLine);
    EXPECT_EQ(empty.libraryName, "");
    // Only the first library line counts; words after it are not read.
    const auto first = Read("opti\nregion 1\nlibrary a\nscell\nlibrary b\n");
    EXPECT_EQ(first.libraryName, "a");
    EXPECT_EQ(first.task, 2);
}

TEST(DeckReadBack, SurfaceFlagsOnLibraryLineAndAtEndOfFile)
{
    // Surface (5) needs a "region" line followed by "svector" or "scell", either alone or on the
    // library line. "scell" without a region, or a region alone, stays an optimisation (2).
    EXPECT_EQ(Read("opti conv nomod qok\nregion 1\nlibrary lib svector\n").task, 5);
    EXPECT_EQ(Read("opti conv nomod qok\nregion 1\nsvector\n").task, 5);
    EXPECT_EQ(Read("opti conv nomod qok\nscell\n").task, 2);
    EXPECT_EQ(Read("opti conv nomod qok\nregion 1\n").task, 2);
    // Words on the first line are the keywords, not sections.
    EXPECT_EQ(Read("opti region scell\nlibrary x\n").task, 2);
}

TEST(DeckReadBack, CarriageReturnLineEnds)
{
    // Carriage returns are dropped, so "scell" matches and the name on the line after "library"
    // becomes "mylib". A dynamics deck with region and scell reads as surface (5).
    const auto settings = Read("md conv\r\nregion 1\r\nscell\r\nlibrary\r\nMyLib.lib\r\n");
    EXPECT_EQ(settings.task, 5);
    EXPECT_EQ(settings.libraryName, "mylib");
}

// A deck begins with its keyword line: a first word that is no keyword is
// refused (the deck named); a line is read to the engine's line length, as
// the engine reads it, so words past it count for nothing.
TEST(DeckReadBack, AFirstLineOfNoKeywordsIsRefusedAndLinesAreReadToTheEnginesLength)
{
    // 1100 characters is past the engine's line length, so a "scell" placed after them is not
    // read. One placed before them is read.
    const std::string past(1100, 'x');
    const struct {
        const char* what;
        std::string deck;
        const char* refusal; // nullptr: read; then its task
        long task;
    } rows[] = {
        {"zeros", std::string(5000, '\0') + "\nopti\n", "its first word is '\\x00\\x00", 0},
        {"a number", "12 opti\n", "its first word is '12'", 0},
        {"binary", "\x89PNG\r\n", "its first word is '\\x89png'", 0},
        {"a comment first", "# made by hand\nopti\n", nullptr, 1},
        {"a byte-order mark", "\xEF\xBB\xBFopti conv\n", nullptr, 2},
        {"a byte-order mark alone", "\xEF\xBB\xBF\nopti\n", nullptr, 1},
        {"a byte-order mark before binary", "\xEF\xBB\xBF\x89PNG\n", "its first word is '\\x89png'", 0},
        {"blanks before the keywords", "   opti conv\n", nullptr, 2},
        {"an empty first line", "\nopti\n", nullptr, 1},
        {"a keyword past the line length", "opti\nregion 1\n" + past + " scell\n", nullptr, 2},
        {"a keyword within the line length", "opti\nregion 1\nscell " + past + "\n", nullptr, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::istringstream deck(row.deck);
        if (row.refusal == nullptr) {
            // The path is only used in a refusal message.
            EXPECT_EQ(ZelmDeck::ReadDeckSettings(deck, "/p/x.gin").task, row.task);
            continue;
        }
        try {
            ZelmDeck::ReadDeckSettings(deck, "/p/x.gin");
            ADD_FAILURE() << "read";
        } catch (const KelvResult& refused) {
            // rfind with position 0 checks that the message begins with this text.
            EXPECT_EQ(refused.GetMessage().rfind("The ZELM input file '/p/x.gin' is not a deck: it does not begin "
                                                 "with a line of keywords",
                                                 0),
                      0u)
                << refused.GetMessage();
            EXPECT_NE(refused.GetMessage().find(row.refusal), std::string::npos) << refused.GetMessage();
            // Even 5000 zero bytes keep the message under 400 characters, so a long first word is
            // cut when quoted.
            EXPECT_LT(refused.GetMessage().size(), 400u);
        }
    }
}

TEST(DeckReadBack, UnopenableDeckNamesItsPath)
{
    TempFolder folder("missing-deck");
    const auto root = FakeRoot::Make(folder.Path());
    try {
        CZelmRunInfo info(root, folder.Slash(), "absent.gin", KelvComPtr<ISBScope>());
        ADD_FAILURE() << "a missing deck was accepted";
    } catch (const KelvResult& error) {
        EXPECT_EQ(error.GetHRESULT(), E_UNEXPECTED);
        // Opening failure throws E_UNEXPECTED and names the full path of the deck.
        EXPECT_EQ(error.GetMessage(), "Unable to open ZELM input file '" + folder.Slash() + "absent.gin'.");
    }
    // Nothing was written beside the missing deck.
    EXPECT_FALSE(fs::exists(folder.Slash() + "selectedLibrary.libaux"));
}

TEST(DeckReadBack, NoteOverridesDeck)
{
    TempFolder folder("note-overrides");
    fs::copy_file(std::string(QZ_TEST_DATA) + "/runinfo/energy.gin", folder.Slash() + "job.gin");
    const auto root = FakeRoot::Make(folder.Path());

    // A non-standard note has three lines: the name, "NotStandardLibrary", and a path taken under
    // the root folder. "/libs/Custom.lib" becomes the folder plus "/libs/Custom.lib", and the name
    // keeps its case.
    WriteFile(folder.Slash() + "selectedLibrary.libaux", "Custom\nNotStandardLibrary\n/libs/Custom.lib\n");
    CZelmRunInfo user(root, folder.Slash(), "job.gin", KelvComPtr<ISBScope>());
    EXPECT_EQ(user.GetTask(), 1);
    EXPECT_FALSE(user.IsStandardLibrary());
    EXPECT_EQ(user.GetLibraryName(), "Custom");
    EXPECT_EQ(user.GetLibraryPath(), folder.Path() + "/libs/Custom.lib");

    // Carriage-return line ends are accepted in a note as well.
    WriteFile(folder.Slash() + "selectedLibrary.libaux", "marvik\r\nStandardLibrary\r\n");
    CZelmRunInfo standard(root, folder.Slash(), "job.gin", KelvComPtr<ISBScope>());
    EXPECT_TRUE(standard.IsStandardLibrary());
    EXPECT_EQ(standard.GetLibraryName(), "marvik");
    EXPECT_EQ(standard.GetLibraryPath(), kStandardFolder + "marvik.lib");
}

TEST(LibraryNote, IncompleteNonStandardNotesFail)
{
    // These cases are an empty note, a name alone, a non-standard note without a path or with an
    // empty one, and a marker with a trailing blank, which matches neither marker. Each fails with
    // E_UNEXPECTED and names the note's path.
    for (const char* text : {"", "Custom\n", "Custom\nNotStandardLibrary\n", "Custom\nNotStandardLibrary\n\n",
                             "Custom\nStandardLibrary \n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        std::istringstream note(text);
        try {
            ZelmDeck::ReadLibraryNote(note, "/p/selectedLibrary.libaux");
            ADD_FAILURE() << "an incomplete note was accepted";
        } catch (const KelvResult& error) {
            EXPECT_EQ(error.GetHRESULT(), E_UNEXPECTED);
            EXPECT_NE(error.GetMessage().find("/p/selectedLibrary.libaux"), std::string::npos);
        }
    }
}

TEST(LibraryNote, LinesAreKeptWhole)
{
    std::istringstream note("My Lib \nNotStandardLibrary\n/sub dir/My Lib .lib\n");
    const auto content = ZelmDeck::ReadLibraryNote(note, "note");
    // Lines are not trimmed: trailing and inner blanks stay in both the name and the path.
    EXPECT_EQ(content.name, "My Lib ");
    EXPECT_FALSE(content.standard);
    EXPECT_EQ(content.relativePath, "/sub dir/My Lib .lib");

    // A last line without a line break is read, and non-ASCII names are kept as they are.
    std::istringstream standard("Å-lib\nStandardLibrary");
    const auto latin = ZelmDeck::ReadLibraryNote(standard, "note");
    EXPECT_TRUE(latin.standard);
    EXPECT_EQ(latin.name, "Å-lib");
}

TEST(LibraryNote, StandardNoteReadsBack)
{
    // The text written for a standard library reads back as that name and as standard.
    std::istringstream note(ZelmDeck::StandardLibraryNoteText("uff"));
    const auto content = ZelmDeck::ReadLibraryNote(note, "note");
    EXPECT_EQ(content.name, "uff");
    EXPECT_TRUE(content.standard);
}
