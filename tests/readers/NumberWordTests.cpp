// Every reader that makes a structure, a trajectory, a chart or a library
// from an engine file, over every kind of value the engine could not print
// or a damaged file holds: the value is never read as 0 or by its leading
// digits. An archive frame holding it is a damaged frame (the whole frames
// before it are taken); a chart file or a dump holding it is refused naming
// the file, the line and the word.

#include "forcefield/DumpToLibraryConverter.h"
#include "readers/ArchiveFileReader.h"
#include "readers/OutputFileReader.h"
#include "readers/PhononFileReader.h"
#include "readers/StructureUpdater.h"

#include "ReaderFiles.h"

#include "kelv/kelv.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using QzTest::ReaderFolder;

namespace {

const char* const Good = "2.814459800";

// Three frames of two atoms; `word` stands for one value of frame 2 (or of
// frame 1 with `first`): its time, energy, a cell length or angle, or a
// coordinate. An empty word is a field left empty.
std::string Archive(const std::string& where, const std::string& word, bool first = false)
{
    const auto value = [&](const char* what, const std::string& good, bool inFrame) {
        return inFrame && where == what ? word : good;
    };
    std::string text = "!KORVEX archive 3\nPBC=ON\n";
    for (int frame = 1; frame <= 3; ++frame) {
        const bool here = frame == (first ? 1 : 2);
        text += "   " + value("time", "1.5", here) + " ps   " + value("energy", "-735.8", here) + "\n";
        text += "!DATE Tue Dec  8 2026\n";
        text += "PBC    " + value("length", "5.6289", here) + "    5.6289    5.6289   " + value("angle", "90.0000", here) +
                "   90.0000   90.0000 (P1)\n";
        text += "Na1  0.000000000  0.000000000  0.000000000 CORE    1 Na Na  1.0000   1\n";
        text += "Cl1  " + value("coordinate", Good, here) + "  2.814459800  2.814459800 CORE    2 Cl Cl -1.0000   2\n";
        text += "end\nend\n";
    }
    return text;
}

std::string Disp(const std::string& word)
{
    return "# Section 1\n# Start k-point at : 0.000000 0.000000 0.000000\n"
           "# Final k-point at : 0.500000 0.000000 0.000000\n1 0.0000\n1 100.0000\n2 " + word + "\n2 110.0000\n";
}

std::string Osc(const std::string& word)
{
    std::string text = "# zone-centre modes\noscillator strengths and phonon frequencies 1\n1 100.0\n";
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            text += std::to_string(i) + " " + std::to_string(j) + " " + (i == 2 && j == 2 ? word : "0.5") + "\n";
    return text + "high frequency dielectric constant tensor\n 2.5 0.0 0.0\n 0.0 2.5 0.0\n 0.0 0.0 2.6\n";
}

// A dump with a species block, or (`atomLines`) one whose species and
// charges come from its atom lines.
std::string Dump(const std::string& value, const std::string& charge, bool atomLines = false)
{
    const std::string potential = "buck\nNa core Cl core " + value + " 0.3065 0.0 0.0 10.0 1 0\ndump x\n";
    if (atomLines)
        return "fit conp\nfractional\nNa core 0 0 0 " + charge + "\nCl core 0.5 0.5 0.5 -1.0\nend\n" + potential;
    return "fit conp\nspecies\nNa core " + charge + "\nCl core -1.0\n" + potential;
}

// What an archive gives: its whole frames and the damaged one, alike for
// every reading (all frames kept, the last frame's text alone, the
// structure update's last frame).
std::string ArchiveOutcome(const std::string& text)
{
    ReaderFolder folder("numbers-arc");
    const std::string path = folder.Write("run.arc", text);
    std::string outcome;
    for (const auto keep : {CArchiveFileReader::Keep::AllFrames, CArchiveFileReader::Keep::LastFrameText}) {
        const CArchiveFileReader reader(path, CAtomicIndexMap::Default, keep);
        const std::string said = std::to_string(reader.GetWholeFrameCount()) + " whole, damaged " +
                                 std::to_string(reader.DamagedFrame());
        if (outcome.empty())
            outcome = said;
        else if (said != outcome)
            return "the readings disagree: " + outcome + " / " + said;
    }
    const FinalArcFrame last = ReadFinalFrame(path, CAtomicIndexMap::Default);
    const std::string said = std::to_string(last.frames) + " whole, damaged " + std::to_string(last.damagedFrame);
    return said == outcome ? outcome : "the last frame's reading disagrees: " + said;
}

std::string Failure(const std::function<void()>& read)
{
    try {
        read();
    } catch (const KelvResult& error) {
        return error.GetMessage();
    }
    return "";
}

std::string DispOutcome(const std::string& text)
{
    std::istringstream stream(text);
    CZelmPhononData data("run");
    return Failure([&] { CPhononFileReader::ParseDispersionFile(stream, data, "run.disp"); });
}

std::string OscOutcome(const std::string& text)
{
    ReaderFolder folder("numbers-osc");
    folder.Write("run.osc", text);
    COutputFileReader reader(folder.Write("run.gout", "Dimensionality 3\n"));
    std::string message;
    return reader.CheckOscillatorStrengths("run", message) ? "" : message;
}

std::string DensOutcome(const std::string& text)
{
    ReaderFolder folder("numbers-dens");
    folder.Write("run.dens", text);
    COutputFileReader reader(folder.Write("run.gout", "Dimensionality 3\n"));
    return reader.GetDosFailure();
}

std::string DumpOutcome(const std::string& text)
{
    ReaderFolder folder("numbers-dump");
    const std::string dump = folder.Write("run.res", text);
    return Failure([&] { CDumpToLibraryConverter::CheckConvertible(dump, folder.Path("run.lib")); });
}

} // namespace

TEST(NumberWords, EveryReaderRefusesWhatIsNoNumber)
{
    // The words, each standing where a number should; "" is a field left empty.
    const char* const words[] = {"**********", "NaN", "nan", "inf", "1e400", "2,81", "2.81.44", "2.81abc", "0x10", ""};
    // A reader, the text it reads with the word in place, and what it says:
    // "%" in the expectation stands for the word.
    struct Reader {
        const char* what;
        std::function<std::string(const std::string&)> outcome;
        std::string expected;
    };
    const Reader readers[] = {
        {"archive time", [](const std::string& w) { return ArchiveOutcome(Archive("time", w)); }, "1 whole, damaged 2"},
        {"archive energy", [](const std::string& w) { return ArchiveOutcome(Archive("energy", w)); }, "1 whole, damaged 2"},
        {"archive cell length", [](const std::string& w) { return ArchiveOutcome(Archive("length", w)); },
         "1 whole, damaged 2"},
        {"archive cell angle", [](const std::string& w) { return ArchiveOutcome(Archive("angle", w)); },
         "1 whole, damaged 2"},
        {"archive coordinate", [](const std::string& w) { return ArchiveOutcome(Archive("coordinate", w)); },
         "1 whole, damaged 2"},
        {"archive coordinate, first frame",
         [](const std::string& w) { return ArchiveOutcome(Archive("coordinate", w, true)); }, "0 whole, damaged 1"},
        {"dispersion frequency", [](const std::string& w) { return DispOutcome(Disp(w)); },
         "The phonon dispersion file \"run.disp\" gives \"%\" on line 6, which is no number: there is no dispersion "
         "to chart."},
        {"oscillator strength", [](const std::string& w) { return OscOutcome(Osc(w)); },
         "run.osc\" gives \"%\" on line 8, which is no number: there are no oscillator strengths to chart."},
        {"density of states", [](const std::string& w) { return DensOutcome("0.0 0.1\n5.0 " + w + "\n"); },
         "run.dens\" gives \"%\" on line 2, which is no number: there is nothing to chart."},
        {"dump value", [](const std::string& w) { return DumpOutcome(Dump(w, "1.0")); },
         "run.res\" gives \"%\", which is no number, for a value of its potential \"Na core Cl core %"},
        {"dump species charge", [](const std::string& w) { return DumpOutcome(Dump("1228.5", w)); },
         "run.res\" gives \"%\", which is no number, for a value of its potential \"Na core %\""},
        {"dump atom line charge", [](const std::string& w) { return DumpOutcome(Dump("1228.5", w, true)); },
         "the charge \"%\" of the species \"Na core\" in its atom lines is no decimal number"},
    };
    // The good word passes every reader.
    EXPECT_EQ(ArchiveOutcome(Archive("coordinate", Good)), "3 whole, damaged 0");
    EXPECT_EQ(DispOutcome(Disp("30.0")), "");
    EXPECT_EQ(OscOutcome(Osc("0.25")), "");
    EXPECT_EQ(DensOutcome("0.0 0.1\n5.0 0.2\n"), "");
    EXPECT_EQ(DumpOutcome(Dump("1228.5", "1.0")), "");
    EXPECT_EQ(DumpOutcome(Dump("1228.5", "1.0", true)), "");
    for (const Reader& reader : readers) {
        for (const char* word : words) {
            SCOPED_TRACE(std::string(reader.what) + " \"" + word + "\"");
            // A dump's line is read by its words, as the engine reads it: a
            // word left out there is no field left empty.
            if (Contains(reader.what, "dump") && *word == '\0')
                continue;
            const std::string named = word;
            std::string expected = reader.expected;
            for (std::size_t at = expected.find('%'); at != std::string::npos; at = expected.find('%', at + named.size()))
                expected.replace(at, 1, named);
            const std::string said = reader.outcome(word);
            if (Contains(reader.what, "archive"))
                EXPECT_EQ(said, expected);
            else
                EXPECT_NE(said.find(expected), std::string::npos) << said;
        }
    }
}

TEST(NumberWords, ACellThatIsNoneDamagesItsFrame)
{
    // Read as numbers, but no cell: a zero or negative length, an angle of 0
    // or 180 degrees or more.
    const struct {
        const char* where;
        const char* word;
    } rows[] = {{"length", "0.0"}, {"length", "-5.6289"}, {"angle", "0"}, {"angle", "180.0"}, {"angle", "-90"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.where) + " " + row.word);
        EXPECT_EQ(ArchiveOutcome(Archive(row.where, row.word)), "1 whole, damaged 2");
        EXPECT_EQ(ArchiveOutcome(Archive(row.where, row.word, true)), "0 whole, damaged 1");
    }
    // A closing "end" written twice ends the frames as a damaged frame does
    // when more follows it; at the end of the file it is no frame at all.
    const std::string archive = Archive("coordinate", Good);
    const std::size_t second = archive.find("end\nend\n") + 8;
    EXPECT_EQ(ArchiveOutcome(archive.substr(0, second) + "end\n" + archive.substr(second)), "1 whole, damaged 2");
    EXPECT_EQ(ArchiveOutcome(archive + "end\n"), "3 whole, damaged 0");
    EXPECT_EQ(ArchiveOutcome(archive + "end\n  \n"), "3 whole, damaged 0");
}
