/*
 * Turns arbitrary bytes into text fit for a message: well-formed UTF-8 that is printable passes
 * unchanged, and every other byte becomes "\xNN". CharacterAt reads one character: it checks the
 * lead and continuation bytes against the well-formed UTF-8 ranges, then looks the code point up
 * in a sorted table of non-printable ranges. AppendPrintable and Excerpt copy plain ASCII in runs
 * and call CharacterAt only where a run stops. Excerpt also doubles backslashes, never writes past
 * its byte limit, and appends how much of the whole length it left out. ShellQuoted leaves a word
 * of safe characters as it is and single-quotes any other.
 */
#include "com/messagetext.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace MessageText {

namespace {

// The code points of two bytes and more that are not printable: the C1
// controls, the format characters and the two separators, as ranges in
// ascending order.
struct Range {
    unsigned long first;
    unsigned long last;
};
constexpr Range NotPrintable[] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool IsPrintable(unsigned long code)
{
    const Range* end = std::end(NotPrintable);
    // lower_bound needs the ranges sorted and disjoint: it finds the first range ending at or
    // after code. For 0x00A0 that is {0x00AD, 0x00AD}, and 0xA0 lies below its first, so the
    // character is printable. For 0x200D it is {0x200B, 0x200F}, which holds it, so it is not.
    const Range* range =
        std::lower_bound(std::begin(NotPrintable), end, code, [](const Range& r, unsigned long c) { return r.last < c; });
    return range == end || code < range->first;
}

void AppendEscaped(std::string& out, unsigned char c)
{
    // The high nibble comes first, in lowercase, so byte 0xC3 becomes "\xc3".
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0x0f];
}

}  // namespace

// Requires i < size and never reads at or past size. A lead byte whose continuation runs past size
// comes back as length 1, not printable, with cut set.
Character CharacterAt(const char* text, std::size_t size, std::size_t i)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes below 0x20, tab and newline included, and DEL count as not printable; callers that
    // keep tab and newline do so before calling.
    if (c < 0x80)
        return {1, c >= 0x20 && c != 0x7f, false};
    // A malformed character takes one byte, so the caller escapes that byte alone and reads on
    // from the next one.
    const Character malformed{1, false, false};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    unsigned long code = 0;
    // 0xC0 and 0xC1 are left out because they could only encode ASCII overlong.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
        if (c == 0xE0)
            low = 0xA0;  // below: overlong
        else if (c == 0xED)
            high = 0x9F;  // above: surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
        if (c == 0xF0)
            low = 0x90;  // below: overlong
        else if (c == 0xF4)
            high = 0x8F;  // above: beyond U+10FFFF
    } else {
        return malformed;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= size)
            return {1, false, true};
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        // Only the second byte has a narrowed range; the later ones just need the 10xxxxxx form.
        // Example: E2 80 8B gives 0x02, then 0x80, then 0x200B, which the table marks not
        // printable.
        if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80)
            return malformed;
        code = (code << 6) | (next & 0x3F);
    }
    return {length, IsPrintable(code), false};
}

// Returns the bytes consumed. With whole false, a character cut by the end is left out, so the
// caller can hand it in again with the bytes that follow. With whole true its lead byte is
// escaped.
std::size_t AppendPrintable(std::string& out, const char* text, std::size_t size, bool whole)
{
    std::size_t i = 0;
    while (i < size) {
        // Plain text goes in runs.
        std::size_t run = i;
        while (run < size) {
            const unsigned char c = static_cast<unsigned char>(text[run]);
            // Tab and newline stay in the run here, so they come out unescaped even though
            // CharacterAt calls them not printable.
            if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7f)
                break;
            ++run;
        }
        out.append(text + i, run - i);
        i = run;
        if (i == size)
            break;
        const Character character = CharacterAt(text, size, i);
        if (character.cut && !whole)
            break;
        if (character.printable)
            out.append(text + i, character.length);
        else
            for (std::size_t k = 0; k < character.length; ++k)
                AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
        i += character.length;
    }
    return i;
}

std::string Excerpt(const std::string& text, std::size_t limit)
{
    // The whole text is given, so nothing counts as cut off at a head.
    return Excerpt(text, limit, text.size());
}

std::string Excerpt(const std::string& text, std::size_t limit, std::size_t wholeLength)
{
    // A whole length below the text's own size is raised to it. head is true only when the text is
    // the start of something longer.
    if (wholeLength < text.size())
        wholeLength = text.size();
    const bool head = wholeLength > text.size();
    std::string result;
    // The 40 extra bytes leave room for the "more characters" suffix, which is not counted against
    // the limit.
    result.reserve((text.size() < limit ? text.size() : limit) + 40);
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain bytes (printable ASCII but the backslash) go in runs, as far
        // as the room left: no character to tell apart, nothing escaped.
        const std::size_t room = limit > result.size() ? limit - result.size() : 0;
        // The run stops where the room runs out, so plain bytes alone can never pass the limit.
        const std::size_t end = i + std::min(room, text.size() - i);
        std::size_t run = i;
        while (run < end && text[run] >= 0x20 && text[run] < 0x7f && text[run] != '\\')
            ++run;
        result.append(text, i, run - i);
        i = run;
        if (i == text.size())
            break;
        const Character character = CharacterAt(text.data(), text.size(), i);
        // A character that the end of a text's head cuts in two belongs to
        // the part left out.
        if (character.cut && head)
            break;
        const bool backslash = text[i] == '\\';
        // What this step writes: a printable character as it stands, a
        // backslash doubled, any other byte by byte as "\xNN".
        const std::size_t written = backslash ? 2 : character.printable ? character.length : 4 * character.length;
        // A step that does not fit whole ends the excerpt, so no escape is ever half written.
        // Example: with limit 10 and 8 bytes written, a 2-byte non-printable character needs 8
        // more and stops it.
        if (result.size() + written > limit)
            break;
        if (backslash) {
            result += "\\\\";
        } else if (character.printable) {
            result.append(text, i, character.length);
        } else {
            for (std::size_t k = 0; k < character.length; ++k)
                AppendEscaped(result, static_cast<unsigned char>(text[i + k]));
        }
        i += character.length;
    }
    // The count is in bytes of wholeLength. Example: a text of 100 bytes, whole length 300,
    // stopped at 40, gets "... (260 more characters)".
    if (i < wholeLength)
        result += "... (" + std::to_string(wholeLength - i) + " more characters)";
    return result;
}

std::string ShellQuoted(const std::string& word)
{
    // An empty word is never plain, so it comes out as ''.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return true;
        // strchr would match the terminating NUL, so '\0' is excluded first.
        return c != '\0' && std::strchr("_-./+,:@%=", c) != nullptr;
    });
    if (plain)
        return word;
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace MessageText
