/*
 * Reads engine files line by line and parses their words and numbers. CEngineLineReader::ReadLine
 * takes a line straight from the stream buffer's held characters when its line break is there, and
 * otherwise uses getline into a fixed buffer of BufferSize characters; both paths drop a final CR,
 * cut the text at a NUL and add the bytes taken to m_offset. CKeptEngineFile::Open reads an
 * unchanged, small regular file once and keeps its text process-wide under a mutex, so later opens
 * of the same file share that text instead of reading it again. CountLines, TokenizeLine and the
 * Parse and MeantAsNumber helpers work on lines and words of any source.
 */
#include "readers/EngineLines.h"

#include "qorqm/MessageText.h"
#include "qorqm/ParseUtilities.h"
#include "qorqm/PathUtilities.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <streambuf>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

namespace {

// The read position and the end of the characters a stream buffer holds, and
// taking characters from it: what getline itself goes through, for a line
// that lies whole in the buffer.
struct HeldCharacters : std::streambuf {
    // Pointers to the protected members, taken through a derived class, reach any streambuf: Next
    // is its read position, End the end of its held characters, and Take moves the read position
    // forward by count.
    static char* Next(std::streambuf& buffer) { return (buffer.*&HeldCharacters::gptr)(); }
    static char* End(std::streambuf& buffer) { return (buffer.*&HeldCharacters::egptr)(); }
    static void Take(std::streambuf& buffer, int count) { (buffer.*&HeldCharacters::gbump)(count); }
};

} // namespace

// Returns true with m_view set to the line. With copy false, m_view points into the stream's
// buffer rather than m_line, and m_inPlace says so. Once m_done is set, every later call returns
// false.
bool CEngineLineReader::ReadLine(bool copy)
{
    if (m_done) {
        return false;
    }
    // Under this rule the previous getline has already returned the last line without its break,
    // so nothing is left to read.
    if (m_rule == LastLineRule::UsedWithoutLineBreak && m_stream.eof()) {
        m_done = true;
        return false;
    }
    // A line whose break lies within the buffer's characters is taken from
    // there as getline would take it (at most BufferSize - 1 characters
    // before the break); any other line goes through getline below.
    if (std::streambuf* buffer = m_stream.rdbuf(); buffer != nullptr && m_stream.good()) {
        const char* start = HeldCharacters::Next(*buffer);
        const char* end = HeldCharacters::End(*buffer);
        if (start != nullptr && start < end) {
            // The search is limited to BufferSize characters, so a held line longer than getline
            // would accept falls through to getline and fails there as too long.
            const std::size_t window = std::min<std::size_t>(static_cast<std::size_t>(end - start), BufferSize);
            if (const void* found = std::memchr(start, '\n', window)) {
                // stored counts the characters before the '\n'. For "ab\r\n", stored is 3, length
                // becomes 2 after the CR is dropped, and the buffer and m_offset both advance by
                // 4.
                const std::size_t stored = static_cast<std::size_t>(static_cast<const char*>(found) - start);
                // A NUL character ends the text, then its final carriage
                // return is not part of it.
                const void* nul = std::memchr(start, '\0', stored);
                std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start)
                                                    : stored;
                if (length > 0 && start[length - 1] == '\r') {
                    --length;
                }
                if (copy) {
                    m_line.assign(start, length);
                    m_view = m_line;
                } else {
                    m_view = std::string_view(start, length);
                    m_inPlace = true;
                }
                // stored + 1 is at most BufferSize, so it fits the int that gbump takes.
                HeldCharacters::Take(*buffer, static_cast<int>(stored + 1));
                m_offset += stored + 1;
                return true;
            }
        }
    }
    // This keeps strlen meaningful when getline extracts nothing.
    m_buffer[0] = '\0';
    m_stream.getline(m_buffer, BufferSize);
    // getline fails both at the end of the data and when it fills BufferSize - 1 characters
    // without finding a break.
    if (m_stream.fail()) {
        if (FullLineBeforeCarriageReturn()) {
            m_line.assign(m_buffer, std::strlen(m_buffer));  // a NUL ends the text, as below
            m_view = m_line;
            return true;
        }
        // Without the end of the file a failed read is a line that does not
        // fit the buffer; with it, nothing was left to read.
        m_tooLong = !m_stream.eof() && !m_stream.bad();
        m_done = true;
        return false;
    }
    // Under NeedsLineBreak, a line closed by the end of the file is never returned.
    // m_endedInsideLine is true only if it holds a character other than space, tab or CR, so "
    // \r" at the very end does not count as a cut line.
    if (m_rule == LastLineRule::NeedsLineBreak && m_stream.eof()) {
        m_endedInsideLine = std::strspn(m_buffer, " \t\r") < std::strlen(m_buffer);
        m_done = true;
        return false;
    }
    // gcount includes the '\n' that getline extracts, so the offset covers both the text and its
    // break.
    m_offset += static_cast<std::uint64_t>(m_stream.gcount());
    std::size_t length = std::strlen(m_buffer);
    if (length > 0 && m_buffer[length - 1] == '\r') {
        --length;
    }
    m_line.assign(m_buffer, length);
    m_view = m_line;
    return true;
}

// Gives the characters held beyond the read position, or an empty view when the reader is done,
// the stream is not good or nothing is held.
std::string_view CEngineLineReader::Held() const
{
    std::streambuf* buffer = m_stream.rdbuf();
    if (m_done || buffer == nullptr || !m_stream.good()) {
        return std::string_view();
    }
    const char* start = HeldCharacters::Next(*buffer);
    const char* end = HeldCharacters::End(*buffer);
    if (start == nullptr || start >= end) {
        return std::string_view();
    }
    return std::string_view(start, static_cast<std::size_t>(end - start));
}

// Expects a line break right after length characters of Held(). It consumes length + 1 characters
// and leaves m_view pointing into the buffer.
void CEngineLineReader::TakeHeld(std::size_t length)
{
    std::streambuf& buffer = *m_stream.rdbuf();
    m_view = std::string_view(HeldCharacters::Next(buffer), length);
    m_inPlace = true;
    HeldCharacters::Take(buffer, static_cast<int>(length + 1));
    m_offset += length + 1;
}

bool CEngineLineReader::FullLineBeforeCarriageReturn()
{
    // The buffer is full and the line goes on: when all that follows is the
    // carriage return of a CR LF break, the line has 1023 characters and fits.
    if (m_stream.bad() || m_stream.eof() || m_stream.gcount() != BufferSize - 1) {
        return false;
    }
    // The state is cleared so that peek and get can work after the failbit getline set.
    m_stream.clear();
    if (m_stream.peek() != '\r') {
        // Setting failbit again makes ReadLine treat this as a line too long for the buffer.
        m_stream.setstate(std::ios::failbit);
        return false;
    }
    m_stream.get();
    const int next = m_stream.peek();
    if (next == '\n') {
        m_stream.get();
        // For example, with BufferSize - 1 text characters the offset grows by BufferSize + 1.
        m_offset += static_cast<std::uint64_t>(BufferSize - 1) + 2;  // the text, CR and LF
        return true;
    }
    if (next == std::char_traits<char>::eof() && !m_stream.bad()) {
        // A last line without its line feed, under the reader's rule.
        if (m_rule == LastLineRule::UsedWithoutLineBreak) {
            m_offset += static_cast<std::uint64_t>(BufferSize - 1) + 1;  // the text and CR
            return true;
        }
        m_endedInsideLine = true;
        m_stream.setstate(std::ios::failbit);  // the end of the data, not a long line
        return false;
    }
    m_stream.setstate(std::ios::failbit);
    return false;
}

// Counts the lines from the current position to the end, then seeks back to where it started. A
// final line without a break still counts: "a\nb" gives 2 lines, and an empty rest gives 0 because
// last stays '\n'.
std::size_t CountLines(std::istream& stream)
{
    if (!stream.good()) {
        return 0;  // nothing more is read from it
    }
    const std::istream::pos_type start = stream.tellg();
    // tellg fails on a stream that cannot seek.
    if (start == std::istream::pos_type(-1)) {
        stream.clear();  // no position to come back to: no count
        return 0;
    }
    std::size_t lines = 0;
    char last = '\n';
    static constexpr std::streamsize Chunk = 1 << 16;
    std::vector<char> buffer(static_cast<std::size_t>(Chunk));
    while (stream) {
        stream.read(buffer.data(), Chunk);
        const std::size_t got = static_cast<std::size_t>(stream.gcount());
        if (got == 0) {
            break;
        }
        const char* p = buffer.data();
        const char* const end = p + got;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
        last = end[-1];
    }
    if (last != '\n') {
        ++lines;
    }
    // The failbit set by the final short read must be cleared, or seekg would fail.
    stream.clear();
    stream.seekg(start);
    return lines;
}

// Shrinks only when the spare capacity exceeds the size. Size 100 with capacity 256 (156 spare)
// shrinks; size 100 with capacity 180 is kept as it is.
void ReleaseSpareRoom(std::vector<double>& series)
{
    if (series.capacity() - series.size() > series.size()) {
        series.shrink_to_fit();
    }
}

bool OpenEngineFile(RegularFile::InputFile& stream, const std::string& path)
{
    return stream.Open(PathUtilities::ToNative(path));
}

namespace {

// The identity of a file from its status.
FileIdentity IdentityOfStatus(const struct stat& file)
{
    // Turns a timespec into whole nanoseconds, so two times that differ only in tv_nsec compare as
    // different.
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
    };
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(file.st_dev);
    identity.number = static_cast<std::uint64_t>(file.st_ino);
    identity.size = static_cast<std::int64_t>(file.st_size);
    identity.changed = nanoseconds(file.st_mtim);
    identity.statusChanged = nanoseconds(file.st_ctim);
    return identity;
}

// Holds at most one file's identity and its text. Each newly read file that qualifies replaces it.
struct KeptText {
    FileIdentity state;
    std::shared_ptr<const std::string> text;
};

// A function-local static is created on its first use.
std::mutex& KeptGuard()
{
    static std::mutex guard;
    return guard;
}

std::unique_ptr<KeptText>& Kept()
{
    static std::unique_ptr<KeptText> kept;
    return kept;
}

// The whole file from the descriptor; false when a read fails.
bool ReadRest(int fd, std::string& text, std::size_t expected)
{
    text.reserve(expected);
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(block, static_cast<std::size_t>(got));
    }
}

} // namespace

// The kept text as a stream's characters, shared, never written.
class CKeptEngineFile::Text : public std::streambuf
{
public:
    // setg needs char*, hence the const_cast. The shared_ptr keeps the text alive while Kept() or
    // other streams still hold it.
    explicit Text(std::shared_ptr<const std::string> text) : m_text(std::move(text))
    {
        char* begin = const_cast<char*>(m_text->data());
        setg(begin, begin, begin + m_text->size());
    }

protected:
    // Only input positions can be sought, counted from the start, the current position or the end.
    // With a 10-byte text, seekoff(-3, end) gives 7; a target below 0 or beyond 10 returns -1 and
    // leaves the position unchanged.
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override
    {
        if ((which & std::ios_base::in) == 0)
            return pos_type(off_type(-1));
        const off_type from = way == std::ios_base::beg   ? 0
                              : way == std::ios_base::cur ? gptr() - eback()
                                                          : egptr() - eback();
        const off_type at = from + offset;
        if (at < 0 || at > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + at, egptr());
        return pos_type(at);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    std::shared_ptr<const std::string> m_text;
};

// Returns false when stat fails or the path is not a regular file.
bool FileIdentity::Of(const std::string& path, FileIdentity& identity)
{
    struct stat file {};
    if (::stat(PathUtilities::ToNative(path).c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    identity = IdentityOfStatus(file);
    return true;
}

// All five fields must match, so a rewrite that keeps the size but changes either time counts as a
// different file.
bool FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && number == other.number && size == other.size && changed == other.changed &&
           statusChanged == other.statusChanged;
}

// The stream has no buffer and reads nothing until Open succeeds.
CKeptEngineFile::CKeptEngineFile() : std::istream(nullptr) {}

CKeptEngineFile::~CKeptEngineFile() = default;

// When the open fails, m_why holds the reason for Failure and failbit is set.
bool CKeptEngineFile::Open(const std::string& path)
{
    rdbuf(nullptr);
    m_buffer.reset();
    m_path = PathUtilities::ToNative(path);
    const int fd = RegularFile::Open(m_path, m_why);
    if (fd < 0) {
        setstate(std::ios::failbit);
        return false;
    }
    // Read from the descriptor as any engine file is read; the buffer
    // closes it.
    const auto stream = [&] {
        // The stdio_filebuf takes ownership of fd.
        m_buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary);
        rdbuf(m_buffer.get());  // also clears the state
        return true;
    };
    struct stat file {};
    // If fstat fails or the file is larger than KeptBytes, it is read through the descriptor and
    // never kept.
    if (::fstat(fd, &file) != 0 || static_cast<std::uint64_t>(file.st_size) > KeptBytes) {
        return stream();
    }
    const FileIdentity state = IdentityOfStatus(file);
    std::shared_ptr<const std::string> text;
    {
        const std::lock_guard<std::mutex> lock(KeptGuard());
        // The text is copied under the lock, so it stays valid even after another open replaces
        // Kept().
        if (Kept() && Kept()->state == state)
            text = Kept()->text;
    }
    if (!text) {
        // A change up to this far before the reading may share its time with
        // a change after it: such a file is read as it stands, not kept.
        constexpr time_t Resolution = 2;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // With Resolution 2 and a change at second 100, an open at second 102 streams the file,
        // while one at second 103 reads it whole and may keep it.
        if (file.st_mtim.tv_sec + Resolution >= now.tv_sec || file.st_ctim.tv_sec + Resolution >= now.tv_sec) {
            return stream();
        }
        auto read = std::make_shared<std::string>();
        // The text is kept only when the read succeeded and produced exactly st_size bytes.
        const bool whole = ReadRest(fd, *read, static_cast<std::size_t>(file.st_size));
        text = std::move(read);
        const std::lock_guard<std::mutex> lock(KeptGuard());
        if (whole && text->size() == static_cast<std::size_t>(file.st_size))
            Kept() = std::make_unique<KeptText>(KeptText{state, text});
    }
    ::close(fd);
    // From here on, the stream's characters come from the shared text rather than the descriptor.
    m_buffer = std::make_unique<Text>(std::move(text));
    rdbuf(m_buffer.get());  // also clears the state
    return true;
}

std::string CKeptEngineFile::Failure(const std::string& message) const
{
    return RegularFile::Failure(message, m_path, m_why);
}

// Splits only on spaces, so tabs stay inside words: "  a\tb  c " gives "a\tb" and "c". The views
// point into text, which must outlive the tokens.
void TokenizeLine(std::string_view text, LineTokens& tokens)
{
    tokens.clear();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && text[i] == ' ') {
            ++i;
        }
        if (i == n) {
            return;
        }
        const std::size_t start = i;
        while (i < n && text[i] != ' ') {
            ++i;
        }
        tokens.push_back(text.substr(start, i - start));
    }
}

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    // These are the characters that isspace accepts in the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The C library's conversion under the classic locale, for the rare values
// beyond the range of a double; text holds only the grammar above.
double ConvertOutOfRange(std::string_view text)
{
    // The locale is created once, so the decimal point is '.' whatever the process locale is.
    static locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, classic);
}

} // namespace

// Reads an optional sign, digits with at most one '.', and an exponent that counts only when
// digits follow it: "2e+3x" gives 2000 and "1.5e" gives 1.5. Text with no mantissa digit, such as
// "-." or "abc", gives 0.0, and so does any other parse error.
double ParseLeadingDecimal(std::string_view text) noexcept
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    const std::size_t signAt = i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Parsing starts after the sign because from_chars rejects a leading '+'; the sign is applied
    // at the end.
    const std::size_t mantissa = i;
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    std::size_t end = i;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j])) {
                ++j;
            }
            end = j;
        }
    }
    double value = 0.0;
    // chars_format::general accepts both fixed and scientific forms.
    const auto result = std::from_chars(text.data() + mantissa, text.data() + end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        try {
            // The sign is included here, so strtod_l returns the signed value directly.
            return ConvertOutOfRange(text.substr(signAt, end - signAt));
        } catch (...) {
            return 0.0;
        }
    }
    if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

bool ParseWholeDecimal(std::string_view text, double& value) noexcept
{
    return ParseUtilities::ParseWholeDecimal(text, value);
}

// True when the first character is a digit, '+', '-', '.' or '*', or when the word begins with
// "nan" or "inf" in any case. "Infinity" is true, while "in" and "x1" are false.
bool MeantAsNumber(std::string_view word) noexcept
{
    if (word.empty())
        return false;
    const char first = word[0];
    if (IsDigit(first) || first == '+' || first == '-' || first == '.' || first == '*')
        return true;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (word.size() < 3)
        return false;
    const char opening[3] = {lower(word[0]), lower(word[1]), lower(word[2])};
    return std::string_view(opening, 3) == "nan" || std::string_view(opening, 3) == "inf";
}

std::string NotANumberReason(const std::string& kind, const std::string& path, std::size_t line,
                             std::string_view word)
{
    // The word is cut to ExcerptLength + 1 characters before MessageText::Excerpt sees it.
    return "The " + kind + " file \"" + MessageText::Excerpt(path) + "\" gives \"" +
           MessageText::Excerpt(std::string(word.substr(0, MessageText::ExcerptLength + 1))) + "\" on line " +
           std::to_string(line) + ", which is no number";
}

// Reads optional blanks, a sign and digits, and gives 0 when there are no digits. It stops
// accumulating once the value passes INT_MAX + 1, so long long cannot overflow, then clamps to the
// int range: "99999999999" gives INT_MAX and "-2147483648" gives INT_MIN exactly.
long ParseLeadingInteger(std::string_view text) noexcept
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    while (i < n && IsDigit(text[i])) {
        if (value <= static_cast<long long>(INT_MAX) + 1) {
            value = value * 10 + (text[i] - '0');
        }
        ++i;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        value = INT_MAX;
    }
    if (value < INT_MIN) {
        value = INT_MIN;
    }
    return static_cast<long>(value);
}
