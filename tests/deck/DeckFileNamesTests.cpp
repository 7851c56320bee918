// The files a deck names for the engine are plain names in its own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "common/DeckFileNameRows.h"
#include "common/TempFolder.h"
#include "kelv/KelvResult.h"
#include "qorqm/MessageText.h"
#include "qorqm/PathUtilities.h"
#include "setup/DeckFileNames.h"
#include "setup/RunInfoFromDeck.h"

namespace {

namespace fs = std::filesystem;

// Each row read as `start` reads the deck (the text and the file), as the
// list of named files gives it, and, for a library line, as the run
// settings read the library back.
TEST(DeckFileNames, OnlyPlainNamesInTheDecksFolderPass)
{
    std::vector<QzTest::DeckNameRow> rows = QzTest::DeckFileNameRows("rocksalt");
    const std::vector<QzTest::DeckNameRow> more = {
        {"output trajectory rocksalt.trg\n", "", "rocksalt.trg"},
        {"output movie arc rocksalt\ndump rocksalt.res\nlibrary rocksalt\n", "", "rocksalt"},
        {"output trajectory ../../../outside/pwn.trg\n", "output", "../../../outside/pwn.trg"},
        {"output phonon sub\\x\n", "output", "sub\\x"},
        {"dump every 1 ..\n", "dump", ".."},
        {"dump .\n", "dump", "."},
        {"library ../lib/halides.lib\n", "library", "../lib/halides.lib"},
        {"  output   pressure   a/b.pre   # a comment\n", "output", "a/b.pre"},
        {"title\noutput trajectory ../a/title/line\nend\noutput arc ok\n", "", "ok"},
        {"observables\ndump ../x\nend\n", "", ""},
        {"title\nend\ndump ../after.res\n", "dump", "../after.res"},
        {"output\noutput arc\noutput movie arc\n", "", ""},  // no file named
        {"library\n", "", ""},                              // the name never comes
    };
    rows.insert(rows.end(), more.begin(), more.end());
    QzTest::TempFolder folder{"deck-name-rows"};
    for (const QzTest::DeckNameRow& row : rows) {
        SCOPED_TRACE(row.text + (row.bom ? " (after a byte-order mark)" : ""));
        const std::string deck = (row.bom ? "\xEF\xBB\xBF" : "") + std::string("opti conp\n") + row.text;
        const ZelmDeckFiles::Named named = ZelmDeckFiles::FirstNotPlain(deck);
        EXPECT_EQ(row.keyword, named.keyword);
        EXPECT_EQ(row.keyword.empty() ? "" : row.file, named.name);
        const std::string path = folder.Write("rows.gin", deck);
        if (row.keyword.empty()) {
            EXPECT_NO_THROW(ZelmDeckFiles::RequirePlainFileNames(path));
            const std::vector<ZelmDeckFiles::DeckFile> files = ZelmDeckFiles::NamedFiles(deck);
            EXPECT_EQ(row.file, files.empty() ? "" : files.back().file);
        } else {
            try {
                ZelmDeckFiles::RequirePlainFileNames(path);
                ADD_FAILURE() << "started";
            } catch (const KelvResult& refused) {
                EXPECT_NE(refused.GetMessage().find("its \"" + row.keyword + "\" line (line "), std::string::npos)
                    << refused.GetMessage();
                EXPECT_NE(refused.GetMessage().find("names the file \"" + MessageText::Excerpt(row.file) + "\""), std::string::npos)
                    << refused.GetMessage();
            }
        }
        // The run settings read the same library name, and a byte-order
        // mark leaves the keyword line a keyword line.
        std::istringstream in(deck);
        const ZelmDeck::DeckSettings settings = ZelmDeck::ReadDeckSettings(in, path);
        EXPECT_EQ(2, settings.task);
        const bool libraryRow = row.text.rfind("lib", 0) == 0 || row.text.rfind("LIB", 0) == 0;
        if (libraryRow && row.keyword.empty()) {
            EXPECT_EQ(PathUtilities::ExtensionRemoved(row.file), settings.libraryName);
        }
    }
}

// Where each file is named: the keyword as the engine knows it, the word as
// written, the file and its line.
TEST(DeckFileNames, TheListOfNamedFilesGivesKeywordFileAndLine)
{
    const std::vector<ZelmDeckFiles::DeckFile> files = ZelmDeckFiles::NamedFiles(
        "\xEF\xBB\xBFmd conp\ntitle\n dump of runs\nend\nOUTP movie arc run\nlibrary\n  halides # ours\n"
        "Dump every 2 run.res\nmdar run.arc\ntitle\noutput trajectory run.trg\n");
    const struct {
        const char* keyword;
        const char* written;
        const char* file;
        std::size_t line;
    } expected[] = {
        {"output", "OUTP", "run", 5},   {"library", "library", "halides", 7}, {"dump", "Dump", "run.res", 8},
        {"mdarchive", "mdar", "run.arc", 9}, {"output", "output", "run.trg", 11},  // the title never ends
    };
    ASSERT_EQ(std::size(expected), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(expected[i].file);
        EXPECT_EQ(expected[i].keyword, files[i].keyword);
        EXPECT_EQ(expected[i].written, files[i].written);
        EXPECT_EQ(expected[i].file, files[i].file);
        EXPECT_EQ(expected[i].line, files[i].line);
        EXPECT_TRUE(files[i].Plain());
    }
}

// Every deck of the examples and the test data passes as it is, read from
// its file as `start` reads it.
TEST(DeckFileNames, EveryShippedDeckPasses)
{
    int decks = 0;
    for (const char* top : {"/", "/../../examples"}) {
        for (const auto& entry : fs::recursive_directory_iterator(std::string(QZ_TEST_DATA) + top)) {
            if (entry.path().extension() != ".gin" || !entry.is_regular_file())
                continue;
            SCOPED_TRACE(entry.path().string());
            EXPECT_NO_THROW(ZelmDeckFiles::RequirePlainFileNames(entry.path().string()));
            ++decks;
        }
    }
    EXPECT_GT(decks, 10);
    // And a deck naming a file outside is refused, by the deck's name.
    QzTest::TempFolder folder{"deck-names"};
    const std::string deck = folder.Write("pwn.gin", "opti conp\noutput trajectory ../pwn.trg\n");
    try {
        ZelmDeckFiles::RequirePlainFileNames(deck);
        ADD_FAILURE() << "not refused";
    } catch (const KelvResult& refused) {
        EXPECT_NE(refused.GetMessage().find("pwn.gin"), std::string::npos) << refused.GetMessage();
        EXPECT_NE(refused.GetMessage().find("\"../pwn.trg\""), std::string::npos) << refused.GetMessage();
    }
}

}  // namespace
