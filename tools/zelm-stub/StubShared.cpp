#include "StubShared.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ZelmStub {

namespace {

constexpr double Pi = 3.14159265358979323846;

} // namespace

std::string Join(const std::string& folder, const std::string& name)
{
    // An empty or "." folder gives the bare name, with no "./" prefix.
    return folder.empty() || folder == "." ? name : folder + "/" + name;
}

std::vector<std::string> Tokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    return tokens;
}

std::string Lower(std::string word)
{
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

bool IsNumber(const std::string& text, double& value)
{
    // Without this check an empty text would parse as zero, since strtod would stop at its
    // terminator.
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // All of the text must be consumed, so "1.5x" is not a number.
    return end && *end == '\0';
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Checked after writing, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("the file \"" + path + "\" cannot be written");
}

std::array<std::array<double, 3>, 3> CellVectors(const std::array<double, 6>& cell)
{
    const double al = cell[3] * Pi / 180, be = cell[4] * Pi / 180, ga = cell[5] * Pi / 180;
    const double cx = std::cos(be);
    const double cy = (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga);
    // Clamped at zero so rounding never takes the root of a negative; a cubic cell (90, 90, 90)
    // gives cx = cy = 0 and cz = 1, putting c along z.
    const double cz = std::sqrt(std::max(0.0, 1 - cx * cx - cy * cy));
    return {{{cell[0], 0, 0},
             {cell[1] * std::cos(ga), cell[1] * std::sin(ga), 0},
             {cell[2] * cx, cell[2] * cy, cell[2] * cz}}};
}

} // namespace ZelmStub
