#pragma once
// The files a deck makes the engine read or write ("output <kind> FILE",
// "dump [every N] FILE", "library [nodump] FILE", "mdarchive FILE") are
// named by plain names in the deck's own folder: a received deck that names
// a path elsewhere ("output trajectory ../../outside/x.trg") would make the
// engine write or read outside the job's folder.
//
// The deck is read as the engine reads its keyword lines: a keyword in any
// case and abbreviated to its leading letters ("OUTP", "Dump", "libr"); the
// option words of a line ("nodump", "every N", the kind of an output) and a
// comment ("#" to the end of the line) name no file; the lines of a text
// block ("title", "observables") up to its "end" (in any case) are text,
// while a block never closed hides nothing after it; "library" alone takes
// its name from the next line; a leading UTF-8 byte-order mark is no part
// of the first line.

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace ZelmDeckFiles {

// One file a deck names.
struct DeckFile {
    std::string keyword;  // "output", "dump", "library" or "mdarchive"
    std::string written;  // the keyword as the line writes it ("OUTP")
    std::string file;     // the file word; several words joined by one blank
    std::size_t line = 0; // the line the file word stands on, from 1
    bool cut = false;     // the line is longer than the reading looks at
    // A name in the deck's own folder: not empty, ".", "..", no "/" or
    // "\\", at most 255 bytes, one word.
    bool Plain() const;
};

// What one line says as a keyword line (no text block around it): the
// keyword that names a file (canonical, or empty when the line names
// none), and the file word (empty when the line names none, or, for
// "library" alone, when the name stands on the next line: `nameFollows`).
struct LineFile {
    std::string keyword;
    std::string written;
    std::string file;
    bool nameFollows = false;
};
LineFile FileOfLine(const std::string& line);

// The file word of the line that follows "library" alone.
std::string LibraryNameLine(const std::string& line);

// The deck's first line without a leading UTF-8 byte-order mark.
void DropByteOrderMark(std::string& firstLine);

// Every file the deck names, in the order of its lines.
std::vector<DeckFile> NamedFiles(std::istream& deck);
std::vector<DeckFile> NamedFiles(const std::string& text);

// The first file of the deck text that is no plain name, with its keyword:
// {keyword as written, name}; both empty when every one is plain.
struct Named {
    std::string keyword;
    std::string name;
    bool Plain() const { return keyword.empty(); }
};
Named FirstNotPlain(const std::string& text);

// Reads the deck at path and throws (E_ACCESSDENIED) naming the deck, the
// keyword and the file when a name is no plain one; nothing when the deck
// cannot be read (its own reader says why).
void RequirePlainFileNames(const std::string& deckPath);

}  // namespace ZelmDeckFiles
