// The bundled rock-salt runs (examples/results) grown to a size: the tests
// of how often an answer reads a run's files and the benchmarks of `results`
// take runs of the engine's own layout, large where a run is large.
//   MainOutput: an optimisation whose main output holds the cycles (its
//               archive as bundled);
//   Archive:    an optimisation whose archive holds the frames (its main
//               output as bundled);
//   Dynamics:   a dynamics run whose main output holds the production steps,
//               with a pressure file of as many steps (its trajectory and
//               history files as bundled).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace QzTest {

enum class ScaledRun { MainOutput, Archive, Dynamics };

namespace ScaledRunDetail {

inline std::string Whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The text from the line holding `from` (its start) to the start of the
// line holding `to`, and what stands before and after.
struct Split {
    std::string before, middle, after;
};

inline Split SplitAt(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t a = text.find(from);
    const std::size_t b = a == std::string::npos ? a : text.find(to, a);
    if (b == std::string::npos)
        throw std::runtime_error("the bundled run has no \"" + from + "\" ... \"" + to + "\"");
    const std::size_t start = text.rfind('\n', a) + 1;
    const std::size_t end = text.rfind('\n', b) + 1;
    return {text.substr(0, start), text.substr(start, end - start), text.substr(end)};
}

template <class... Values>
std::string Formatted(const char* format, Values... values)
{
    char line[200];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

} // namespace ScaledRunDetail

// Writes the run "rocksalt" of the kind into `folder` (which exists) from the
// bundled results in `examples` (".../examples/results/"), its large file of
// at least `bytes`; the files written, by extension.
inline std::vector<std::string> WriteScaledRun(ScaledRun kind, const std::string& examples,
                                               const std::string& folder, std::uint64_t bytes)
{
    using namespace ScaledRunDetail;
    const std::string seed = folder + "/rocksalt";
    std::vector<std::string> written;
    const auto put = [&](const std::string& extension, const std::string& text) {
        Write(seed + extension, text);
        written.push_back(extension);
    };
    if (kind == ScaledRun::Dynamics) {
        const std::string bundled = examples + "dynamics/rocksalt";
        const Split gout = SplitAt(Whole(bundled + ".gout"), "** Time :", "Pressure of configuration");
        std::string steps, pressures;
        for (long step = 1; gout.before.size() + steps.size() + gout.after.size() < bytes; ++step) {
            const double t = 0.002 * static_cast<double>(step);
            const double kinetic = 0.31 + 1e-7 * static_cast<double>(step % 1000);
            steps += Formatted("  ** Time : %12.5f ps **\n", t) +
                     Formatted("  Kinetic energy    (eV) = %12.6f %12.6f\n", kinetic, 0.31) +
                     Formatted("  Potential energy  (eV) = %12.6f %12.6f\n", -32.17 - kinetic, -32.17) +
                     Formatted("  Total energy      (eV) = %12.6f %12.6f\n", -31.86, -31.86) +
                     Formatted("  Conserved quantity(eV) = %12.6f %12.6f\n", -31.64, -31.64) +
                     Formatted("  Temperature       (K) = %12.4f %12.4f\n", 300.0 + kinetic, 300.0) +
                     Formatted("  Pressure        (GPa) = %12.6f %12.6f\n\n", 0.12, 0.12);
            pressures += Formatted("Instant: %ld 0.120000 0.130000 0.140000 0.150000 0.160000 0.170000\n", step) +
                         Formatted("Average: %ld 0.120000 0.130000 0.140000 0.150000 0.160000 0.170000\n", step);
        }
        put(".gout", gout.before + steps + gout.after);
        put(".pre", pressures);
        put(".mdynam", Whole(bundled + ".mdynam"));
        put(".trg", Whole(bundled + ".trg"));
        return written;
    }
    const std::string bundled = examples + "geomopt/rocksalt";
    const std::string output = Whole(bundled + ".gout");
    const std::string archive = Whole(bundled + ".arc");
    if (kind == ScaledRun::MainOutput) {
        const Split gout = SplitAt(output, "Cycle:", "**** Optimisation achieved ****");
        std::string cycles;
        for (long cycle = 0; gout.before.size() + cycles.size() + gout.after.size() < bytes; ++cycle)
            cycles += Formatted("  Cycle: %6ld Energy: %16.6f  Gnorm: %13.6f  CPU:    0.010\n", cycle,
                                -31.86 - 1e-9 * static_cast<double>(cycle), 0.4128 / static_cast<double>(cycle + 1));
        cycles += "  **** Gtol satisfied in optimiser ****\n\n\n";
        put(".gout", gout.before + cycles + gout.after);
        put(".arc", archive);
    } else {
        // The archive's first frame (from its energy line to its closing
        // "end" lines) repeated before the bundled frames.
        const std::size_t first = archive.find('\n', archive.find("PBC=ON")) + 1;
        const std::size_t second = archive.find("end\nend\n", first) + 8;
        const std::string frame = archive.substr(first, second - first);
        std::string frames;
        while (archive.size() + frames.size() < bytes)
            frames += frame;
        put(".gout", output);
        put(".arc", archive.substr(0, first) + frames + archive.substr(first));
    }
    put(".geomopt", Whole(bundled + ".geomopt"));
    return written;
}

} // namespace QzTest
