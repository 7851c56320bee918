// Deck lines in the engine's own spellings and the file each names: the
// rows every command that reads a user's deck is driven through.
#pragma once

#include <string>
#include <vector>

namespace QzTest {

struct DeckNameRow {
    std::string text;     // lines added at the deck's end
    std::string keyword;  // the keyword (as written) of the file refused; "" when the deck starts
    std::string file;     // the file refused; when it starts, the last file the text names ("" none)
    bool bom = false;     // the deck begins with a UTF-8 byte-order mark
};

// `name`: a plain name in the deck's folder (the deck's seed, so that a
// started deck's outputs are the job's own).
inline std::vector<DeckNameRow> DeckFileNameRows(const std::string& name)
{
    const struct {
        const char* before;
        const char* extension;  // of the plain name
        const char* after;
    } spellings[] = {
        {"output cif ", ".cif", ""},
        {"output xr ", "", ""},
        {"output marvin ", ".mvn", ""},
        {"output trajectory ", ".trg", ""},
        {"output arc ", ".arc", ""},
        {"output frc ", ".frc", ""},
        {"output movie arc ", "", ""},
        {"dump every 1 ", ".grs", ""},
        {"dump every   2 ", "", ""},
        {"dump every ", ".res", ""},
        {"dump ", ".res", ""},
        {"library nodump ", "", ""},
        {"library ", "", " # comment"},
        {"mdarchive ", ".arc", ""},
        {"Output trajectory ", ".trg", ""},
        {"OUTP arc ", ".arc", ""},
        {"outp trajectory ", ".trg", ""},
        {"DUMP ", ".res", ""},
        {"Dump Every 3 ", ".res", "  #  every 3 steps"},
        {"libr ", "", ""},
        {"LIBRARY NODUMP ", "", ""},
        {"MDAR ", ".arc", ""},
    };
    std::vector<DeckNameRow> rows;
    for (const auto& s : spellings) {
        const std::string keyword = std::string(s.before).substr(0, std::string(s.before).find(' '));
        const std::string plain = name + s.extension;
        rows.push_back({s.before + plain + s.after + "\n", "", plain});
        for (const char* path : {"../x", "/abs/x", "sub/x"})
            rows.push_back({s.before + std::string(path) + s.after + "\n", keyword, path});
    }
    const std::vector<DeckNameRow> blocks = {
        // A text block is text up to its "end", in any case.
        {"title\n  Rock salt, second try\ndump of NaCl/KCl runs\nend\n", "", ""},
        {"TITLE\ndump of NaCl/KCl runs\nEND\n", "", ""},
        {"observables\nlibrary ../x\nEnd\n", "", ""},
        {"title\nwords\nEND\ndump ../x\n", "dump", "../x"},
        // A block never closed is none: the lines after it are read.
        {"title\ndump of NaCl/KCl runs\n", "dump", "of NaCl/KCl runs"},
        {"observables\noutput arc ../x\n", "output", "../x"},
        {"titl\nfirst\nTitle\nlibrary /abs/x\n", "library", "/abs/x"},
        // "library" alone takes its name from the next line.
        {"library\n" + name + "\n", "", name},
        {"library\n../x\n", "library", "../x"},
        {"Library nodump # the name follows\nsub/x\n", "Library", "sub/x"},
        // A comment names nothing; a second word is no part of a plain name.
        {"output arc " + name + " # ../not/a/name\n", "", name},
        {"library two words\n", "library", "two words"},
        // A byte-order mark before the keyword line.
        {"output arc " + name + "\n", "", name, true},
        {"dump ../x\n", "dump", "../x", true},
    };
    rows.insert(rows.end(), blocks.begin(), blocks.end());
    return rows;
}

}  // namespace QzTest
