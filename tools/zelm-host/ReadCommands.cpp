/*
 * Implements the `read` command, which prints what the readers get from one engine run's output
 * files and, with `--charts`, writes chart documents into a project. ReadResults turns the
 * argument into the run's base path and refuses the command when no output file is there or a
 * present one is refused. It then hands one Reading to ShowOutput, ShowArchive, ShowIntermediates,
 * ShowDispersion and WriteCharts in that order. Each reader runs inside Reading::Step, so a
 * failing reader is reported on the error stream and marks the run failed while the later sections
 * are still printed. The exit code is 1 when any step failed.
 */
#include "ReadCommands.h"

#include "CommandLine.h"
#include "DriverSupport.h"
#include "HostCommands.h"
#include "ResultCommands.h"

#include <iostream>
#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "analysis/HistoryCharts.h"
#include "host/HostApplication.h"
#include "kelv/kelv.h"
#include "qorqm/DiskUtilities.h"
#include "qorqm/MessageText.h"
#include "qorqm/PathUtilities.h"
#include "readers/ArchiveFileReader.h"
#include "readers/TrajectoryArchive.h"
#include "readers/GeomOptReaders.h"
#include "readers/MolDynFileReader.h"
#include "readers/MolDynOutputFileReader.h"
#include "readers/OutputFileReader.h"
#include "readers/PhononFileReader.h"

namespace ZelmHost {
namespace {

namespace fs = std::filesystem;

// The suffixes a run's files may carry. ReadResults strips the first one that the argument ends
// in, tests whether any of them is there, and checks each present one before printing.
const char* const Extensions[] = {".gout", ".arc", ".geomopt", ".mdynam", ".pre",
                                  ".osc", ".dens", ".disp", ".kptaux"};

// Fixed-point text with `decimals` digits after the point. For example, Number(1.5) gives
// "1.500000" and Number(2.0, 4) gives "2.0000".
std::string Number(double value, int decimals = 6)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// Any value other than GeomOpt, Dynamics or Surface shows as "Energy". This includes the 1 that
// ShowOutput starts with before the scan.
std::string RunTypeName(int type)
{
    switch (type) {
    case COutputFileReader::RunGeomOpt:
        return "GeomOpt";
    case COutputFileReader::RunDynamics:
        return "Dynamics";
    case COutputFileReader::RunSurface:
        return "Surface";
    default:
        return "Energy";
    }
}

// Ensemble 2 shows as NVT and 3 as NPT; every other value shows as NVE.
std::string EnsembleName(int ensemble)
{
    return ensemble == 2 ? "NVT" : ensemble == 3 ? "NPT" : "NVE";
}

// "n values, first .. last" of a series.
std::string Series(const std::vector<double>& values, int offset = 0)
{
    // For example, {1.0, 2.5} with offset 3 gives "2 values, first 1.000000, last 2.500000, offset
    // 3". An empty series gives "0 values", and an offset of 0 is left out.
    std::string text = std::to_string(values.size()) + " values";
    if (!values.empty()) {
        text += ", first " + Number(values.front()) + ", last " + Number(values.back());
    }
    if (offset != 0) {
        text += ", offset " + std::to_string(offset);
    }
    return text;
}

void Matrix(std::ostream& out, const std::string& indent, const xxMatrix3x3& m)
{
    // The matrix is indexed from 1. Each of its three rows is printed on its own line after
    // `indent`.
    for (int row = 1; row <= 3; ++row) {
        out << indent << Number(m(row, 1)) << " " << Number(m(row, 2)) << " " << Number(m(row, 3)) << "\n";
    }
}

// The state shared by every section of one `read`: the run's base path, the output and error
// streams, and a failure flag. The flag only ever goes from false to true, so ReadResults's exit
// code reflects a failure in any step even though the later steps still run.
class Reading {
public:
    Reading(const std::string& base, std::ostream& out, std::ostream& err) : m_base(base), m_out(out), m_err(err) {}

    bool Has(const char* extension) const { return DiskUtilities::FileExists(m_base + extension); }
    std::string File(const char* extension) const { return m_base + extension; }

    // Runs one reader; its failure is reported and remembered.
    void Step(const std::string& what, const std::function<void()>& step)
    {
        // Any exception is caught, so one unreadable file never stops the sections after it.
        try {
            step();
        } catch (...) {
            std::ostringstream message;
            ReportFailure(message);
            std::string text = message.str();
            // The step's name goes in at the offset just past the length of "zelm-host: ". A
            // message that starts with that prefix therefore reads "zelm-host: <what>: <reason>".
            text.insert(std::string("zelm-host: ").size(), what + ": ");
            m_err << text;
            m_failed = true;
        }
    }
    // Reports a failure that still lets the rest be read.
    void Fail(const std::string& reason)
    {
        // Unlike Step, this throws nothing: it writes its own prefix and newline, and the caller
        // goes on printing.
        m_err << "zelm-host: " << reason << "\n";
        m_failed = true;
    }
    bool Failed() const { return m_failed; }
    std::ostream& Out() { return m_out; }

private:
    std::string m_base;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_failed = false;
};

void ShowOutput(Reading& run)
{
    std::ostream& out = run.Out();
    const std::string gout = run.File(".gout");
    // The value 1 shows as "Energy". If the first step throws before the run type is scanned,
    // neither the optimisation-history step nor the dynamics step below runs.
    int type = 1;
    // A dynamics run's reader reads the output's own part too: made once, it
    // serves both steps.
    std::unique_ptr<CMolDynOutputFileReader> dynamics;
    run.Step(gout, [&] {
        // A run stopped by an engine error fails the command; what it wrote
        // is still shown.
        const COutputFileReader::RunCheck check = COutputFileReader::ScanRun(gout);
        // An engine error and an unfinished output are each recorded with Fail but do not end the
        // step. The run type and the output's own values are still shown.
        if (check.engineError) {
            const std::string reason = MessageText::Excerpt(check.reason);
            out << "Engine error: " << reason << "\n";
            run.Fail("the engine run of \"" + gout + "\" failed: " + reason);
        } else if (!check.problem.empty()) {
            // Opened by the engine and never closed: stopped, or still running.
            out << "Unfinished run: the output ends without the engine's closing lines\n";
            run.Fail("\"" + gout + "\": " + check.problem);
        }
        // The scanned type chooses which later steps run: GeomOpt and Surface get the history from
        // the .gout, and Dynamics gets the dynamics step.
        type = COutputFileReader::ScanRunType(gout);
        out << "Run type: " << type << " (" << RunTypeName(type) << ")\n";
        if (type == COutputFileReader::RunDynamics) {
            try {
                // A failure here is swallowed. The dynamics step tries again to make the reader
                // and reports the failure under its own name.
                dynamics = std::make_unique<CMolDynOutputFileReader>(gout);
            } catch (...) {
                // The dynamics step reports it; the output's own part is read alone.
            }
        }
        std::unique_ptr<COutputFileReader> alone;
        if (!dynamics) {
            alone = std::make_unique<COutputFileReader>(gout);
        }
        // The dynamics reader stands in for the plain output reader, so a dynamics run's .gout is
        // not read by a second reader.
        const COutputFileReader& output = dynamics ? *dynamics : *alone;
        out << "Dimensionality: " << output.GetDimensionality() << "\n";
        out << "Cores: " << output.GetCoreCount() << "  shells: " << output.GetShellCount() << "\n";
        const std::vector<double>& modes = output.GetModeFrequencies();
        // The section is printed when modes were read or when an .osc file lies beside the run, so
        // an .osc the reader took nothing from still shows "0 modes".
        if (!modes.empty() || run.Has(".osc")) {
            out << "Oscillator strengths (.osc): " << modes.size() << " modes";
            if (!modes.empty()) {
                out << ", frequencies " << Number(modes.front(), 4) << " .. " << Number(modes.back(), 4);
            }
            out << "\n";
            std::string message;
            // Dropping the last 5 characters removes ".gout", so "results/rocksalt.gout" gives the
            // name "rocksalt". The text that the check fills into `message` is not printed; only
            // its yes/no answer and GetOscFailure are.
            const bool any = output.CheckOscillatorStrengths(PathUtilities::FileNameFromPath(gout.substr(0, gout.size() - 5)), message);
            out << "  non-zero oscillator strengths: " << (any ? "yes" : "no") << "\n";
            if (!output.GetOscFailure().empty()) {
                out << "  refused: " << output.GetOscFailure() << "\n";
            }
            out << "  high-frequency dielectric tensor:\n";
            Matrix(out, "    ", output.GetHighFrequencyDielectricTensor());
        }
        const std::vector<double>& dos = output.GetDosFrequencies();
        // As with the .osc section above: an existing .dens that gave no points still shows "0
        // points", together with the reader's refusal if it gave one.
        if (!dos.empty() || run.Has(".dens")) {
            out << "Density of states (.dens): " << dos.size() << " points";
            if (!dos.empty()) {
                out << ", " << Number(dos.front(), 4) << " .. " << Number(dos.back(), 4);
            }
            out << "\n";
            if (!output.GetDosFailure().empty()) {
                out << "  refused: " << output.GetDosFailure() << "\n";
            }
        }
    });
    // The optimisation history is read from the .gout itself, apart from any .geomopt that
    // ShowIntermediates reads.
    if (type == COutputFileReader::RunGeomOpt || type == COutputFileReader::RunSurface) {
        run.Step(gout + " (optimisation history)", [&] {
            CGeomOptOutputFileReader history(gout);
            out << "Optimisation history (.gout):\n";
            out << "  energy (eV): " << Series(history.GetSeries1(), history.GetSeries1Offset()) << "\n";
            out << "  energy change: " << Series(history.GetSeries2(), history.GetSeries2Offset()) << "\n";
            out << "  gradient norm: " << Series(history.GetSeries3(), history.GetSeries3Offset()) << "\n";
            out << "  tolerances: function " << history.GetTolerance1() << ", gradient " << history.GetTolerance2()
                << "\n";
            // The unreadable-value count line appears only when the reader met such values. When
            // the final energy was neither found nor unreadable, no final-energy line is printed.
            if (history.GetUnreadableValueCount() > 0) {
                out << "  values that could not be read (fields of stars): " << history.GetUnreadableValueCount()
                    << "\n";
            }
            if (history.HasFinalEnergy()) {
                out << "  final energy (eV): " << Number(history.GetFinalEnergy()) << "\n";
            } else if (history.FinalEnergyUnreadable()) {
                out << "  final energy: could not be read (a field of stars)\n";
            }
        });
    }
    if (type == COutputFileReader::RunDynamics) {
        run.Step(gout + " (dynamics)", [&] {
            // The reader made in the first step is reused. If making it failed there, this second
            // attempt throws, and Step reports it under the "(dynamics)" name.
            if (!dynamics) {
                dynamics = std::make_unique<CMolDynOutputFileReader>(gout);
            }
            const CMolDynOutputFileInfo& production = dynamics->GetOutputFileInfo();
            const CMolDynOutputFileCommonInfo& now = production.GetCommonInfo();
            out << "Dynamics (.gout): ensemble " << EnsembleName(dynamics->GetEnsemble()) << "\n";
            out << "  equilibration rows: " << dynamics->GetEquilibrationInfo().GetTime().size() << "\n";
            out << "  production time (ps): " << Series(production.GetTime()) << "\n";
            out << "  total energy (eV): " << Series(now.GetTotalEnergy()) << "\n";
            out << "  temperature (K): " << Series(now.GetTemperature()) << "\n";
            out << "  pressure (GPa): " << Series(now.GetPressure()) << "\n";
            out << "  configuration pressure (GPa): " << Number(production.GetScalarValue()) << "\n";
            if (run.Has(".pre")) {
                // The pressure file's series is flat, with six values per step. For example, 60
                // values print as "10 steps of 6 values".
                out << "  pressure file (.pre): " << now.GetPressureFileSeries().size() / 6 << " steps of 6 values\n";
            }
            // The parameters start at zero, so any that the reader does not set print as 0.
            double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
            CMolDynOutputFileReader::ReadCellParameters(a, b, c, alpha, beta, gamma, gout);
            out << "  cell: a=" << Number(a) << " b=" << Number(b) << " c=" << Number(c)
                << " alpha=" << Number(alpha, 4) << " beta=" << Number(beta, 4) << " gamma=" << Number(gamma, 4)
                << "\n";
        });
    }
}

void ShowArchive(Reading& run)
{
    std::ostream& out = run.Out();
    run.Step(run.File(".arc"), [&] {
        // Every frame is kept, and the expected atom count comes from RunAtomCount of the archive.
        CArchiveFileReader archive(run.File(".arc"), CAtomicIndexMap::Default, CArchiveFileReader::Keep::AllFrames,
                                   RunAtomCount(run.File(".arc")));
        const std::vector<CArchiveFrameInfo>& frames = archive.GetFrames();
        out << "Archive (.arc): " << frames.size() << " frames, "
            << (archive.Is3DPeriodic() ? "3D periodic" : archive.Is2DPeriodic() ? "2D periodic" : "not periodic")
            << "\n"
            << ZelmHost::CutFrameNote(run.File(".arc"), archive.IsLastFrameCut(), archive.DamagedFrame(),
                                      frames.size());
        // With no frame, only the header and the note are printed.
        if (frames.empty()) {
            return;
        }
        const CArchiveFrameInfo& last = frames.back();
        const CLatticeInfo& cell = last.GetLattice();
        out << "  final structure: time " << Number(last.GetTime(), 4) << " ps, energy " << Number(last.GetEnergy())
            << " eV\n";
        out << "  cell: a=" << Number(cell.get_Cell_A()) << " b=" << Number(cell.get_Cell_B())
            << " c=" << Number(cell.get_Cell_C()) << " alpha=" << Number(cell.get_Cell_Alpha(), 4)
            << " beta=" << Number(cell.get_Cell_Beta(), 4) << " gamma=" << Number(cell.get_Cell_Gamma(), 4) << "\n";
        const std::vector<xxPoint3d>& atoms = last.GetAtomPositions();
        out << "  atoms (" << atoms.size() << "):\n";
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            // Atoms are numbered from 1, right-aligned in a width of 4.
            out << "    " << std::setw(4) << i + 1 << "  " << Number(atoms[i].x) << " " << Number(atoms[i].y) << " "
                << Number(atoms[i].z) << "\n";
        }
    });
}

void ShowIntermediates(Reading& run)
{
    std::ostream& out = run.Out();
    // Each intermediate file is read only when it exists, so a run without them adds nothing here.
    if (run.Has(".geomopt")) {
        run.Step(run.File(".geomopt"), [&] {
            CGeomOptFileReader history(run.File(".geomopt"));
            out << "Optimisation steps (.geomopt):\n";
            out << "  energy (eV): " << Series(history.GetSeries1(), history.GetSeries1Offset()) << "\n";
            out << "  energy change: " << Series(history.GetSeries2(), history.GetSeries2Offset()) << "\n";
            out << "  gradient norm: " << Series(history.GetSeries3(), history.GetSeries3Offset()) << "\n";
            out << "  tolerances: energy " << history.GetTolerance1() << ", gradient " << history.GetTolerance2()
                << "\n";
        });
    }
    if (run.Has(".mdynam")) {
        run.Step(run.File(".mdynam"), [&] {
            CMolDynFileReader frames(run.File(".mdynam"));
            out << "Dynamics frames (.mdynam):\n";
            out << "  time (ps): " << Series(frames.GetTime()) << "\n";
            out << "  total energy (eV): " << Series(frames.GetTotalEnergy()) << "\n";
            out << "  temperature (K): " << Series(frames.GetTemperature()) << "\n";
            out << "  pressure: " << (frames.HasPressure() ? Series(frames.GetPressure()) : std::string("none"))
                << "\n";
        });
    }
}

void ShowDispersion(Reading& run, const std::string& base)
{
    std::ostream& out = run.Out();
    run.Step(run.File(".disp"), [&] {
        // The phonon data is set up from the base path, and its resultsPath is the file the reader
        // fills it from.
        CZelmPhononData data(base);
        CPhononFileReader().Read(data.resultsPath, data);
        out << "Phonon dispersion (.disp): " << data.kPoints.size() << " k-points, " << data.numberOfModes
            << " modes, lowest frequency " << Number(data.minimumFrequency, 4) << "\n";
        out << "  boundaries:";
        for (std::size_t i : CPhononFileReader::BoundaryPositions(data.boundaryTypes)) {
            // Boundary positions and label indices are counted from 0 and printed from 1. Each
            // boundary is printed with its type as an integer.
            out << " " << i + 1 << ":" << static_cast<int>(data.boundaryTypes[i]);
        }
        out << "\n  labels:";
        for (const auto& label : data.labels.Labelled()) {
            out << " " << label.first + 1 << "=" << label.second;
        }
        out << "\n  reciprocal lattice:\n";
        Matrix(out, "    ", data.reciprocalLattice);
    });
}

// The chart documents a `read --charts` made, removed again unless it
// ends whole: a failed write (a full disk) leaves no empty chart behind.
struct MadeCharts {
    // The paths are pushed by NewChart as each document is made.
    std::vector<std::string> files;
    bool kept = false;
    // When the step ends without `kept` set (any throw out of WriteCharts' step), every recorded
    // file is removed. A failed removal is ignored through `error`.
    ~MadeCharts()
    {
        std::error_code error;
        for (const std::string& file : files)
            if (!kept)
                std::filesystem::remove(file, error);
    }
};

// A new chart document "<name>.qcd" of the project, laid out by `build`.
KelvComPtr<ISDChart2dDocument> NewChart(QzHost::HostApplication& host, const std::string& name,
                                        void (*build)(ISDChart2dDocument*), std::ostream& out, MadeCharts& made)
{
    KelvComPtr<ISBDocumentRoot> document;
    // Every host call's result goes through KelvResult::Check. The chart is built as the host's
    // Chart2dDocument class under the given name.
    KelvResult::Check(host.Documents().NewProjectDocument(KelvBSTR("SDDocuments.Chart2dDocument").Get(),
                                                          KelvBSTR(name).Get(), 0, KelvVariant().Get(),
                                                          document.Receive()));
    KelvComPtr<ISDChart2dDocument> chart;
    KelvResult::Check(document->QueryInterface(IID_ISDChart2dDocument, reinterpret_cast<void**>(chart.Receive())));
    // A null `build` leaves the chart empty; the DOS chart passes null and sets up its plot
    // afterwards with PlotDos.
    if (build) {
        build(chart.get());
    }
    // The file the host made for it, under the name it was given (another
    // file of the wanted name makes it "<name>_2.qcd", ...).
    KelvBSTR url;
    KelvResult::Check(document->get_DocumentURL(url.Receive()));
    // The file is recorded as soon as it exists, so MadeCharts can remove it if a later chart or
    // the final save fails.
    made.files.push_back(url.ToTString());
    out << "  chart document: " << PathUtilities::FileNameFromPath(url.ToTString()) << "\n";
    return chart;
}

void WriteCharts(Reading& run, const ReadOptions& options, const std::string& seed)
{
    std::ostream& out = run.Out();
    run.Step("charts", [&] {
        // The charts use a host of their own over `--project`, separate from the run's folder.
        const QzHost::HostConfiguration configuration = ProjectConfiguration(options.project, true);
        QzHost::HostApplication host(configuration);
        // The DOS values are read by the .gout's reader, so a .dens counts only when a .gout
        // stands beside it.
        const bool fromOutput = run.Has(".dens") && run.Has(".gout");
        if (!run.Has(".geomopt") && !run.Has(".mdynam") && !fromOutput) {
            out << "Charts: none: --charts draws the optimisation history of a \".geomopt\", the dynamics history "
                   "of a \".mdynam\" and the phonon density of states of a \".dens\" beside the \".gout\", and "
                   "this run has none of them\n";
            // Without a .gout, the type is 1, which gives no hint.
            const int type = run.Has(".gout") ? COutputFileReader::ScanRunType(run.File(".gout")) : 1;
            if (type == COutputFileReader::RunGeomOpt || type == COutputFileReader::RunSurface ||
                type == COutputFileReader::RunDynamics) {
                out << "  the history charts of this run come from its main output: zelm-host analyse "
                    << ShellQuoted(run.File(".gout")) << " energy\n";
            }
            return;
        }
        out << "Charts:\n";
        // `made` is declared after `host`, so it is destroyed first. Charts left unkept are
        // removed when the lambda exits, normal return or throw.
        MadeCharts made;
        if (run.Has(".geomopt")) {
            CGeomOptFileReader history(run.File(".geomopt"));
            // Chart names are the seed plus a suffix. For example, seed "rocksalt" gives "rocksalt
            // Energy".
            auto energy = NewChart(host, seed + " Energy", CreateGeomOptEnergyChart, out, made);
            UpdateGeomOptEnergyChart(energy.get(), history.GetSeries1(), history.GetSeries1Offset());
            auto convergence = NewChart(host, seed + " Convergence", CreateOptimizationConvergenceChart, out, made);
            UpdateOptimizationConvergenceChart(convergence.get(), history.GetSeries2(), history.GetSeries2Offset(),
                                               history.GetSeries3(), history.GetSeries3Offset(), true,
                                               history.GetTolerance1(), history.GetTolerance2());
        }
        if (run.Has(".mdynam")) {
            CMolDynFileReader frames(run.File(".mdynam"));
            auto energy = NewChart(host, seed + " Dynamics Energy", CreateDynamicsEnergyChart, out, made);
            UpdateDynamicsHistoryCharts(energy.get(), frames.GetTime(), frames.GetTotalEnergy(),
                                        frames.GetTotalEnergyOffset(), frames.GetKineticEnergy(),
                                        frames.GetKineticEnergyOffset(), frames.GetPotentialEnergy(),
                                        frames.GetPotentialEnergyOffset());
            auto temperature = NewChart(host, seed + " Temperature", CreateDynamicsTemperatureChart, out, made);
            UpdateDynamicsChart(temperature.get(), frames.GetTime(), frames.GetTemperature(),
                                frames.GetTemperatureOffset());
            // The pressure chart is made only when the frames carry pressure. The other dynamics
            // charts are always made for a .mdynam.
            if (frames.HasPressure()) {
                auto pressure = NewChart(host, seed + " Pressure", CreateDynamicsPressureChart, out, made);
                UpdateDynamicsChart(pressure.get(), frames.GetTime(), frames.GetPressure(),
                                    frames.GetPressureOffset());
            }
            auto motion = NewChart(host, seed + " Constant of Motion", CreateDynamicsConstantOfMotionChart, out, made);
            UpdateDynamicsChart(motion.get(), frames.GetTime(), frames.GetH(), frames.GetHOffset());
        }
        if (fromOutput) {
            COutputFileReader output(run.File(".gout"));
            auto dos = NewChart(host, seed + " Phonon DOS", nullptr, out, made);
            COutputFileReader::PlotDos(dos.get(), u"ZELM Phonon Density of States", u"Frequency (cm-1)");
            COutputFileReader::FillDosChart(dos.get(), output.GetDosFrequencies(), output.GetDosValues());
        }
        // Only after the host's documents are synchronised are the chart files kept. A failure
        // here removes them all.
        KelvResult::Check(host.Documents().Synchronize());
        made.kept = true;
    });
}

} // namespace

void AddReadCommands(CommandLine& commandLine)
{
    // The options are shared with the callback so they outlive this function. CLI11 fills them
    // while parsing, before the callback reads them.
    auto options = std::make_shared<ReadOptions>();
    CLI::App* read = commandLine.Add(
        "read", "Read the output files of an engine run (folder and seed) and print what they hold",
        [options] { return ReadResults(*options, std::cout, std::cerr); });
    read->add_option("result", options->result, "The run's files without extension, e.g. results/rocksalt")
        ->required();
    read->add_option("--project", options->project, "The project that receives --charts (default: the current folder)");
    read->add_flag("--charts", options->charts, "Write the run's history and DOS charts as chart documents");
    // With fallthrough, options that `read` does not know are passed on to the parent command.
    read->fallthrough();
}

int ReadResults(const ReadOptions& options, std::ostream& out, std::ostream& err)
{
    std::string base = options.result;
    const std::string extension = PathUtilities::ExtensionFromPath(base);
    // A known extension on the argument is dropped: "results/rocksalt.gout" gives
    // "results/rocksalt". Any other extension stays part of the base, so "run.v2" looks for
    // "run.v2.gout" and the other run files.
    for (const char* known : Extensions) {
        if (!extension.empty() && PathUtilities::MatchesExtension(base, known)) {
            base = PathUtilities::ExtensionRemoved(base);
            break;
        }
    }
    Reading run(base, out, err);
    bool any = false;
    // Fails early only when none of the run's files exists at the base.
    for (const char* known : Extensions) {
        any = any || run.Has(known);
    }
    if (!any) {
        err << "zelm-host: no output file of a run at \"" << base << "\" (looked for " << base << ".gout, .arc, ...)\n";
        return 1;
    }
    // Every present file is checked before anything is printed. The first refused one ends the
    // command with 1, and nothing is written to `out`.
    for (const char* known : Extensions) {
        const std::string why = run.Has(known) ? NotAnInputFile(run.File(known)) : std::string();
        if (!why.empty()) {
            err << "zelm-host: the output file \"" << run.File(known) << "\" " << why << "\n";
            return 1;
        }
    }
    out << "Result: " << base << "\n";
    if (run.Has(".gout")) {
        ShowOutput(run);
    }
    if (run.Has(".arc")) {
        ShowArchive(run);
    }
    // ShowIntermediates tests for its own files, so it is called unconditionally.
    ShowIntermediates(run);
    if (run.Has(".disp")) {
        ShowDispersion(run, base);
    }
    if (options.charts) {
        // The chart names are seeded with the base's file name, without its folder.
        WriteCharts(run, options, PathUtilities::FileNameFromPath(base));
    }
    // Returns 1 if any Step or Fail along the way recorded a failure, and 0 otherwise.
    return run.Failed() ? 1 : 0;
}

}  // namespace ZelmHost
