/*
 * Reads a run's phonon dispersion into CZelmPhononData in three stages. First, two counting passes
 * over the dispersion file find its sections, data lines and modes, and each pass rewinds the
 * stream for the next. The file is then parsed segment by segment into k-points, per-point
 * frequencies and segment boundary types, and the k-point path file's vertex labels are laid onto
 * those boundary points. Last, the output file's final Cartesian lattice vectors give the
 * reciprocal lattice. CPointFrequencies keeps all frequencies in one block with a start offset per
 * point, and CPointLabels holds only the labelled points, sorted by position.
 */
#include "readers/PhononFileReader.h"

#include "readers/EngineLines.h"

#include "kelv/kelv.h"
#include "qorqm/KPointPathFile.h"
#include "qorqm/LatticeUtilities.h"
#include "qorqm/PathUtilities.h"
#include "setup/ZelmRunInfo.h"

#include <algorithm>
#include <fstream>
#include <numeric>

CZelmPhononDataReaderBase::~CZelmPhononDataReaderBase() = default;

CPointFrequencies::List CPointFrequencies::operator[](std::size_t point) const
{
    const double* values = m_values.data();
    // A point's values end where the next point's begin, and the last point's end at the end of
    // the block: with starts {0, 3, 5} and seven values, point 1 is values 3 to 4 and point 2 is
    // values 5 to 6. The point must be below size().
    const std::size_t last = point + 1 < m_starts.size() ? m_starts[point + 1] : m_values.size();
    return List(values + m_starts[point], values + last);
}

void CPointFrequencies::clear()
{
    m_values.clear();
    m_starts.clear();
}

void CPointFrequencies::reserve(std::size_t points, std::size_t values)
{
    m_starts.reserve(points);
    m_values.reserve(values);
}

std::size_t CPointFrequencies::Bytes() const
{
    // Counts the reserved capacity, not only the values held, so it gives the memory the two
    // vectors occupy.
    return m_values.capacity() * sizeof(double) + m_starts.capacity() * sizeof(std::size_t);
}

void CPointLabels::Reset(std::size_t count)
{
    m_count = count;
    // Drops every label; a later Set refuses points at or beyond the new count.
    m_labels.clear();
}

const std::string& CPointLabels::operator[](std::size_t point) const
{
    // A function-local static, so the reference returned for a point without a label outlives the
    // call.
    static const std::string None;
    // m_labels is kept sorted by position (Set inserts in place), so a binary search finds the
    // point or the place it would go.
    const auto at = std::lower_bound(m_labels.begin(), m_labels.end(), point,
                                     [](const std::pair<std::size_t, std::string>& entry, std::size_t position) {
                                         return entry.first < position;
                                     });
    return at != m_labels.end() && at->first == point ? at->second : None;
}

void CPointLabels::Set(std::size_t point, const std::string& label)
{
    // Points beyond the count are ignored without a refusal, which keeps ToVector's indexing
    // inside its vector.
    if (point >= m_count) {
        return;
    }
    // Points are labelled in their order: the new one mostly goes last.
    auto at = m_labels.end();
    // A search is needed only when the new point is not past the last held one; otherwise end() is
    // already its sorted place.
    if (!m_labels.empty() && m_labels.back().first >= point) {
        at = std::lower_bound(m_labels.begin(), m_labels.end(), point,
                              [](const std::pair<std::size_t, std::string>& entry, std::size_t position) {
                                  return entry.first < position;
                              });
    }
    const bool held = at != m_labels.end() && at->first == point;
    // An empty label means unlabelled, so it erases the entry rather than storing "", and only
    // labelled points stay in the list.
    if (label.empty()) {
        if (held) {
            m_labels.erase(at);
        }
    } else if (held) {
        at->second = label;
    } else {
        m_labels.insert(at, {point, label});
    }
}

std::vector<std::string> CPointLabels::ToVector() const
{
    // Every point starts with an empty string; only held positions are filled, and Set's guard
    // keeps each of them below m_count.
    std::vector<std::string> labels(m_count);
    for (const auto& entry : m_labels) {
        labels[entry.first] = entry.second;
    }
    return labels;
}

// The lines of a dispersion file as its reading takes them: the file's
// name and the number of the line last read, which a refusal names.
struct DispersionLines {
    CEngineLineReader& reader;
    const std::string& fileName;
    // Counts the lines taken through Next; the reader starts at the stream's beginning, so this is
    // the current line's 1-based number for refusals.
    std::size_t number = 0;

    bool Next()
    {
        if (!reader.Next())
            return false;
        ++number;
        return true;
    }
    const std::string& Line() const { return reader.Line(); }
};

namespace {

void Rewind(std::istream& stream)
{
    // Clearing the state is needed first: a counting pass stops at end of file with eofbit and
    // failbit set, and a seek on a failed stream does nothing.
    stream.clear();
    stream.seekg(0, std::ios::beg);
}

// A value of the dispersion file: a number, else refused naming the line.
double DispersionValue(std::string_view word, const DispersionLines& lines)
{
    double value = 0.0;
    if (!ParseWholeDecimal(word, value))
        throw KelvResult(E_UNEXPECTED, NotANumberReason("phonon dispersion", lines.fileName, lines.number, word) +
                                           ": there is no dispersion to chart.");
    return value;
}

// Words 5 to 7 of a start or final line of a segment.
bool SegmentEnd(DispersionLines& lines, const char* word, LineTokens& tokens, xxPoint3d& point)
{
    if (!lines.Next()) {
        return false;
    }
    TokenizeLine(lines.Line(), tokens);
    // Exactly eight words and the given word are required, so a missing or malformed Start or
    // Final line fails the segment without throwing; only a coordinate that is no number throws.
    if (tokens.size() != 8 || !Contains(lines.Line(), word)) {
        return false;
    }
    point = xxPoint3d(DispersionValue(tokens[5], lines), DispersionValue(tokens[6], lines),
                      DispersionValue(tokens[7], lines));
    return true;
}

} // namespace

void CPhononFileReader::CountSectionsAndDataLines(std::istream& stream, long& sections, long& dataLines)
{
    sections = 0;
    dataLines = 0;
    std::string line;
    while (std::getline(stream, line)) {
        // Strips a trailing carriage return so that lines with CRLF endings count the same as LF
        // lines; a blank CRLF line then counts as empty.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (Contains(line, "Section")) {
            ++sections;
        }
        // Any non-empty line without '#' counts, a Section line included unless it also holds '#';
        // ParseDispersionFile divides this total by the mode count.
        if (!line.empty() && !Contains(line, "#")) {
            ++dataLines;
        }
    }
    Rewind(stream);
}

long CPhononFileReader::CountModes(std::istream& stream)
{
    CEngineLineReader lines(stream, LastLineRule::NeedsLineBreak);
    LineTokens tokens;
    long modes = 0;
    while (lines.Next()) {
        TokenizeLine(lines.Line(), tokens);
        // Counts the two-word lines whose first word is "1" up to the first two-word line whose
        // first word is "2": four "1" lines before a "2" line give 4 modes. A "2" line seen before
        // any "1" line is skipped.
        if (tokens.size() != 2) {
            continue;
        }
        if (tokens[0] == "1") {
            ++modes;
        } else if (tokens[0] == "2" && modes > 0) {
            break;
        }
    }
    Rewind(stream);
    return modes;
}

bool CPhononFileReader::ParseDispersionSegment(DispersionLines& lines, std::vector<xxPoint3d>& kPoints,
                                               CPointFrequencies& frequencies, long modes, long points,
                                               double& minimumFrequency)
{
    LineTokens tokens;
    xxPoint3d start;
    xxPoint3d final;
    // The first line taken is skipped unread; the next two must be the Start and Final lines that
    // give the segment's end k-points.
    if (!lines.Next() || !SegmentEnd(lines, "Start", tokens, start) ||
        !SegmentEnd(lines, "Final", tokens, final)) {
        return false;
    }
    // A segment of one point has no step.
    const xxPoint3d step = points > 1 ? (final - start) / static_cast<double>(points - 1) : xxPoint3d();
    xxPoint3d current = start;
    // The k-points are spaced evenly: start (0,0,0), final (0.5,0,0) and 6 points give a step of
    // 0.1 along x, and the sixth point lands on final.
    for (long point = 0; point < points; ++point) {
        // The k-point and the point's start offset are recorded before its mode lines are read, so
        // a segment cut short still leaves this point, possibly with fewer values than modes.
        kPoints.push_back(current);
        current += step;
        frequencies.StartPoint();
        for (long mode = 0; mode < modes; ++mode) {
            if (!lines.Next()) {
                return false;
            }
            TokenizeLine(lines.Line(), tokens);
            if (tokens.size() == 1) {
                // A mode without its frequency: a field left empty.
                DispersionValue(std::string_view(), lines);
            }
            // Lines with any other word count are consumed as a mode but add no value.
            if (tokens.size() == 2) {
                const double frequency = DispersionValue(tokens[1], lines);
                frequencies.Add(frequency);
                // The negated test also replaces the minimum when the comparison is unordered, as
                // it is with a NaN.
                if (!(minimumFrequency < frequency)) {
                    minimumFrequency = frequency;
                }
            }
        }
    }
    return true;
}

void CPhononFileReader::ParseDispersionFile(std::istream& stream, CZelmPhononData& data, const std::string& fileName)
{
    long sections = 0;
    long dataLines = 0;
    CountSectionsAndDataLines(stream, sections, dataLines);
    const long modes = CountModes(stream);
    data.numberOfModes = static_cast<std::int32_t>(modes);
    // Reset before parsing so that the minimum covers this file only.
    data.minimumFrequency = 10000.0;
    data.pointNumbers.clear();
    data.kPoints.clear();
    data.frequencies.clear();
    data.boundaryTypes.clear();

    // Integer division: 306 data lines and 3 modes give 102 points, and 2 sections give 51 per
    // section. Lines that do not fill a whole point or section are dropped from the count.
    const long count = modes > 0 ? dataLines / modes : 0;
    const long perSection = sections > 0 ? count / sections : 0;
    // This one test refuses a file with no modes, no sections, or fewer points than sections,
    // because each of these makes perSection zero.
    if (perSection < 1) {
        throw KelvResult(E_UNEXPECTED, "The ZELM dispersion file " + fileName + " holds no dispersion points.");
    }
    data.pointNumbers.resize(static_cast<std::size_t>(count));
    std::iota(data.pointNumbers.begin(), data.pointNumbers.end(), LONG(1));
    // boundaryTypes is sized by the counted points, which can exceed sections * perSection or the
    // k-points actually read.
    data.boundaryTypes.assign(static_cast<std::size_t>(count), SegmentBoundaryInside);
    data.boundaryTypes.front() = SegmentBoundaryStart;
    // The points the sections hold, each with a value a mode; no more values
    // than the file has lines of data.
    const std::size_t points = static_cast<std::size_t>(sections) * static_cast<std::size_t>(perSection);
    data.kPoints.reserve(points);
    data.frequencies.reserve(points, std::min(points * static_cast<std::size_t>(modes),
                                              static_cast<std::size_t>(dataLines)));
    data.boundaryTypes.back() = SegmentBoundaryEnd;

    CEngineLineReader reader(stream, LastLineRule::NeedsLineBreak);
    DispersionLines lines{reader, fileName};
    for (long section = 0; section < sections; ++section) {
        // A failed segment is not refused; the next section goes on from wherever the stream
        // stopped.
        ParseDispersionSegment(lines, data.kPoints, data.frequencies, modes, perSection, data.minimumFrequency);
        if (section == 0) {
            continue;
        }
        // Where one segment meets the next: a joint when both share the
        // k-point, else a break in the path. Points a failed segment left
        // unread count as a break.
        const std::size_t first = static_cast<std::size_t>(section * perSection);
        // The length test covers a section whose first point was never read. With 51 points per
        // section, section 1 compares k-points 50 and 51 with tolerance 1.0e-4.
        const bool joint = first < data.kPoints.size() &&
                           Compare(data.kPoints[first - 1], data.kPoints[first], 1.0e-4);
        data.boundaryTypes[first - 1] = joint ? SegmentBoundaryJoint : SegmentBoundaryEnd;
        data.boundaryTypes[first] = joint ? SegmentBoundaryJoint : SegmentBoundaryStart;
    }
}

void CPhononFileReader::ReadLatticeVectors(std::istream& stream, double a[3], double b[3], double c[3])
{
    CEngineLineReader lines(stream, LastLineRule::NeedsLineBreak);
    LineTokens tokens;
    double* vectors[3] = {a, b, c};
    while (lines.Next()) {
        TokenizeLine(lines.Line(), tokens);
        // Every matching header is taken, so a later block overwrites an earlier one.
        if (tokens.size() < 4 || tokens[0] != "Cartesian" || tokens[1] != "lattice" || tokens[2] != "vectors") {
            continue;
        }
        // One line after the header is skipped before the three vector lines; a file ending inside
        // the block leaves the remaining vectors as passed in.
        if (!lines.Next()) {
            return;
        }
        for (double* vector : vectors) {
            if (!lines.Next()) {
                return;
            }
            TokenizeLine(lines.Line(), tokens);
            if (tokens.size() >= 3) {
                for (std::size_t k = 0; k < 3; ++k) {
                    // Only the first three words are read, each by its leading decimal number.
                    vector[k] = ParseLeadingDecimal(tokens[k]);
                }
            }
        }
    }
}

std::vector<std::size_t> CPhononFileReader::BoundaryPositions(const std::vector<SegmentBoundaryTypeEnum>& types)
{
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i] != SegmentBoundaryInside) {
            positions.push_back(i);
        }
    }
    return positions;
}

void CPhononFileReader::Read(std::string path, CZelmPhononData& data)
{
    const std::string dispersionPath = PathUtilities::ExtensionReplaced(path, CZelmRunInfo::DispersionFileExtension());
    {
        // The stream lives only in this block, so the dispersion file is closed before the path
        // file and the output are read.
        RegularFile::InputFile stream;
        if (!OpenEngineFile(stream, dispersionPath)) {
            throw KelvResult(E_UNEXPECTED, stream.Failure("Failed to open ZELM dispersion file."));
        }
        ParseDispersionFile(stream, data, PathUtilities::FileNameFromPath(dispersionPath));
    }

    // Labels are sized by the k-points actually read, not by boundaryTypes, so the lambda's test
    // skips boundary positions beyond them.
    data.labels.Reset(data.kPoints.size());
    std::vector<LONG> numbers;
    std::vector<std::string> pathLabels;
    std::vector<SegmentBoundaryTypeEnum> pathTypes;
    KPointParseUtilities::ReadPathInfo(dispersionPath, numbers, pathLabels, pathTypes);

    // The path's first vertex labels the first point, its last the last
    // point. Inside the path, a joint labels both file points that meet there;
    // at a break (a segment's end vertex followed by the next one's start
    // vertex) the end vertex labels the file's segment end and the start
    // vertex the next segment's first point. Positions beyond either list are
    // left unlabelled.
    const std::vector<std::size_t> vertices = BoundaryPositions(pathTypes);
    const std::vector<std::size_t> ends = BoundaryPositions(data.boundaryTypes);
    CPointLabels& labels = data.labels;
    auto label = [&](std::size_t endIndex, std::size_t vertexIndex) {
        if (endIndex < ends.size() && ends[endIndex] < labels.size() && vertexIndex < vertices.size() &&
            vertices[vertexIndex] < pathLabels.size()) {
            labels.Set(ends[endIndex], pathLabels[vertices[vertexIndex]]);
        }
    };
    // With two joined segments of 51 points each, ends is {0, 50, 51, 101}. A path G, X, M with a
    // joint at X gives vertices {0, 1, 2}, so v = 1 labels ends[1] = 50 and ends[2] = 51 with X,
    // and the last point gets M.
    if (!labels.empty() && !pathLabels.empty()) {
        labels.Set(0, pathLabels.front());
        std::size_t end = 1;
        // end walks ends in pairs (a segment's end and the next segment's start), while v advances
        // one vertex per joint and two per break. A path of types Start, End, Start, End labelled
        // G, X, M, R gives X to ends[1] and M to ends[2].
        for (std::size_t v = 1; v + 1 < vertices.size(); ++v, end += 2) {
            const bool pathBreak = pathTypes[vertices[v]] == SegmentBoundaryEnd && v + 2 < vertices.size() &&
                                   pathTypes[vertices[v + 1]] == SegmentBoundaryStart;
            label(end, v);
            if (pathBreak) {
                ++v;
            }
            label(end + 1, v);
        }
        labels.Set(labels.size() - 1, pathLabels.back());
    }

    // Unit vectors by default, so an output without a lattice block leaves these as the cell.
    double a[3] = {1.0, 0.0, 0.0};
    double b[3] = {0.0, 1.0, 0.0};
    double c[3] = {0.0, 0.0, 1.0};
    {
        RegularFile::InputFile stream;
        if (!OpenEngineFile(stream, PathUtilities::ExtensionReplaced(path, CZelmRunInfo::OutputFileExtension()))) {
            throw KelvResult(E_UNEXPECTED, stream.Failure("Failed to open ZELM output file."));
        }
        ReadLatticeVectors(stream, a, b, c);
    }
    double r1[3];
    double r2[3];
    double r3[3];
    LatticeUtilities::GetReciprocalVectors(a, b, c, r1, r2, r3);
    // The nine arguments give the x components of r1, r2 and r3, then their y components, then
    // their z components.
    data.reciprocalLattice = xxMatrix3x3(r1[0], r2[0], r3[0], r1[1], r2[1], r3[1], r1[2], r2[2], r3[2]);
}
