#include "setup/DeckFileNames.h"

#include "com/regularfile.h"
#include "kelv/KelvResult.h"
#include "qorqm/MessageText.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <sstream>

namespace ZelmDeckFiles {

namespace {

// The longest line looked at whole; a longer one naming a file is no plain
// name of any file system.
const std::size_t LongestLine = 64 * 1024;

// A keyword and the leading letters by which the engine knows it. The
// library line is known by "lib", as the run settings read it back.
struct Keyword {
    const char* name;
    const char* leading;
};
const Keyword FileKeywords[] = {{"output", "outp"}, {"dump", "dump"}, {"library", "lib"}, {"mdarchive", "mdar"}};
const Keyword TextBlocks[] = {{"title", "titl"}, {"observables", "obse"}};

std::string Lower(std::string word)
{
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// The words of a line before its comment.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

const Keyword* KeywordOf(const std::string& word, const Keyword* begin, const Keyword* end)
{
    const std::string lower = Lower(word);
    for (const Keyword* k = begin; k != end; ++k)
        if (lower.compare(0, std::strlen(k->leading), k->leading) == 0)
            return k;
    return nullptr;
}

bool OpensTextBlock(const std::vector<std::string>& words)
{
    return !words.empty() && KeywordOf(words.front(), std::begin(TextBlocks), std::end(TextBlocks));
}

bool EndsTextBlock(const std::vector<std::string>& words)
{
    return !words.empty() && Lower(words.front()) == "end";
}

bool IsWholeNumber(const std::string& word)
{
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

std::string Joined(const std::vector<std::string>& words, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i)
        text += (text.empty() ? "" : " ") + words[i];
    return text;
}

// The file word of a keyword line: the words after the keyword less its
// option words.
std::string FileWords(const std::string& keyword, const std::vector<std::string>& words)
{
    std::vector<std::string> rest;
    std::size_t i = 1;
    if (keyword == "output") {
        while (i < words.size() && Lower(words[i]) == "movie")
            ++i;
        ++i;  // the kind of output
    }
    for (; i < words.size(); ++i) {
        const std::string lower = Lower(words[i]);
        if (keyword == "library" && lower == "nodump")
            continue;
        if (keyword == "dump" && lower == "every") {
            if (i + 1 < words.size() && IsWholeNumber(words[i + 1]))
                ++i;
            continue;
        }
        rest.push_back(words[i]);
    }
    return Joined(rest, 0);
}

// Reads the lines of a deck in order and hands `take` each file named,
// until it answers false. The files named by the lines of a text block
// are held until the block ends (they were text) or the deck ends with the
// block still open (they were keyword lines): all of them, or, with
// `firstNotPlain`, only the first that is no plain name (all that is asked
// of a block that turns out to be none).
class Reader {
public:
    Reader(std::function<bool(const DeckFile&)> take, bool firstNotPlain)
        : take_(std::move(take)), firstNotPlain_(firstNotPlain)
    {
    }

    // One line; false when `take` wants no more.
    bool Line(std::string line, bool cut)
    {
        ++number_;
        if (number_ == 1)
            DropByteOrderMark(line);
        const std::vector<std::string> words = Words(line);
        if (inBlock_ && EndsTextBlock(words)) {
            inBlock_ = false;
            held_.clear();
            heldAwaits_ = Awaiting{};
            return true;
        }
        if (inBlock_) {
            Read(line, cut, heldAwaits_, [this](const DeckFile& file) {
                if (!firstNotPlain_ || (held_.empty() && !file.Plain()))
                    held_.push_back(file);
                return true;
            });
            return true;
        }
        if (!awaits_.open && OpensTextBlock(words)) {
            inBlock_ = true;
            return true;
        }
        return Read(line, cut, awaits_, take_);
    }

    // The deck's end: a block still open was no block.
    void End()
    {
        if (!inBlock_)
            return;
        for (const DeckFile& file : held_)
            if (!take_(file))
                return;
    }

private:
    // "library" alone, waiting for its name.
    struct Awaiting {
        bool open = false;
        DeckFile file;
    };

    bool Read(const std::string& line, bool cut, Awaiting& awaits, const std::function<bool(const DeckFile&)>& to)
    {
        if (awaits.open) {
            awaits.open = false;
            DeckFile file = awaits.file;
            file.file = LibraryNameLine(line);
            file.line = number_;
            file.cut = cut;
            return file.file.empty() || to(file);
        }
        const LineFile named = FileOfLine(line);
        if (named.keyword.empty())
            return true;
        DeckFile file{named.keyword, named.written, named.file, number_, cut};
        if (named.nameFollows) {
            awaits.open = true;
            awaits.file = file;
            return true;
        }
        return (file.file.empty() && !cut) || to(file);
    }

    std::function<bool(const DeckFile&)> take_;
    bool firstNotPlain_;
    std::size_t number_ = 0;
    bool inBlock_ = false;
    Awaiting awaits_;
    Awaiting heldAwaits_;
    std::vector<DeckFile> held_;
};

void ReadLines(std::istream& deck, Reader& reader)
{
    std::streambuf* buffer = deck.rdbuf();
    if (!buffer)
        return;
    std::string line;
    for (;;) {
        line.clear();
        bool cut = false;
        int c;
        while ((c = buffer->sbumpc()) != std::char_traits<char>::eof() && c != '\n') {
            if (line.size() < LongestLine)
                line.push_back(static_cast<char>(c));
            else
                cut = true;
        }
        if (c == std::char_traits<char>::eof() && line.empty())
            break;
        if (!reader.Line(line, cut))
            return;
        if (c == std::char_traits<char>::eof())
            break;
    }
    reader.End();
}

} // namespace

bool DeckFile::Plain() const
{
    return !cut && !file.empty() && file != "." && file != ".." && file.find_first_of("/\\ ") == std::string::npos &&
           file.size() <= 255;
}

LineFile FileOfLine(const std::string& line)
{
    const std::vector<std::string> words = Words(line);
    if (words.empty())
        return {};
    const Keyword* keyword = KeywordOf(words.front(), std::begin(FileKeywords), std::end(FileKeywords));
    if (!keyword)
        return {};
    LineFile named{keyword->name, words.front(), FileWords(keyword->name, words), false};
    named.nameFollows = named.keyword == "library" && named.file.empty();
    return named;
}

std::string LibraryNameLine(const std::string& line)
{
    return Joined(Words(line), 0);
}

void DropByteOrderMark(std::string& firstLine)
{
    if (firstLine.compare(0, 3, "\xEF\xBB\xBF") == 0)
        firstLine.erase(0, 3);
}

std::vector<DeckFile> NamedFiles(std::istream& deck)
{
    std::vector<DeckFile> files;
    Reader reader(
        [&files](const DeckFile& file) {
            files.push_back(file);
            return true;
        },
        false);
    ReadLines(deck, reader);
    return files;
}

std::vector<DeckFile> NamedFiles(const std::string& text)
{
    std::istringstream in(text);
    return NamedFiles(in);
}

namespace {

// The first file of the deck that is no plain name; its keyword empty
// when there is none.
DeckFile FirstNotPlainIn(std::istream& deck)
{
    DeckFile first;
    Reader reader(
        [&first](const DeckFile& file) {
            if (file.Plain())
                return true;
            first = file;
            return false;
        },
        true);
    ReadLines(deck, reader);
    return first;
}

} // namespace

Named FirstNotPlain(const std::string& text)
{
    std::istringstream in(text);
    const DeckFile first = FirstNotPlainIn(in);
    if (first.keyword.empty())
        return {};
    return {first.written, first.file};
}

void RequirePlainFileNames(const std::string& deckPath)
{
    RegularFile::InputFile in(deckPath, RegularFile::Bound::Deck);
    if (!in.IsOpen())
        return;
    const DeckFile first = FirstNotPlainIn(in);
    if (first.keyword.empty())
        return;
    throw KelvResult(E_ACCESSDENIED,
                     "The deck \"" + MessageText::Excerpt(deckPath) + "\" cannot be started: its \"" +
                         MessageText::Excerpt(first.written) + "\" line (line " + std::to_string(first.line) +
                         ") names the file \"" + MessageText::Excerpt(first.file) + (first.cut ? " ..." : "") +
                         "\", which is not a plain name in the deck's folder; the engine reads and writes "
                         "a job's files in its own folder only.");
}

} // namespace ZelmDeckFiles
