/*
 * Supplies the run-output services the providers call; each service defaults to a reader function
 * or to an adapter over a kept output reader. One installed set, held in a function-local static,
 * can be swapped through SetRunOutputServices. RunOutput copies that set and fills each empty slot
 * with its default, so an installed set may override only some services. The adapters hold the
 * reader through a shared pointer, so the reading lives as long as the adapter.
 */
#include "readers/RunOutput.h"

#include <utility>

#include "readers/GeomOptReaders.h"
#include "readers/MolDynOutputFileReader.h"

namespace {

// The optimisation provider's view of the optimisation output reader.
class OptimisationOutput : public IRunOutput {
public:
    explicit OptimisationOutput(const std::string& path) : m_kept(CGeomOptOutputFileReader::Kept(path)) {}
    int GetDimensionality() const override { return m_kept->GetDimensionality(); }
    int GetCoreCount() const override { return m_kept->GetCoreCount(); }

private:
    // The reading shared with the other answers and actions of the command.
    std::shared_ptr<const CGeomOptOutputFileReader> m_kept;
};

// The dynamics provider's view of the dynamics output reader: the
// production stage's instantaneous series.
class DynamicsOutput : public IDynamicsRunOutput {
public:
    // m_kept is declared before m_reader, so it is initialised first and the reference binds to
    // the reader it keeps alive; swapping the declarations would dereference an empty pointer.
    explicit DynamicsOutput(const std::string& path)
        : m_kept(CMolDynOutputFileReader::Kept(path)), m_reader(*m_kept)
    {
    }
    int GetDimensionality() const override { return m_reader.GetDimensionality(); }
    int GetCoreCount() const override { return m_reader.GetCoreCount(); }
    int GetShellCount() const override { return m_reader.GetShellCount(); }
    int GetIrreducibleCount() const override { return m_reader.GetIrreducibleCount(); }
    int GetTotalCount() const override { return m_reader.GetTotalCount(); }
    int GetEnsemble() const override { return m_reader.GetEnsemble(); }
    const std::vector<double>& GetCellVolumes() const override { return Instant().GetCellVolume(); }
    const std::vector<double>& GetPressures() const override { return Instant().GetPressure(); }
    const std::vector<double>& GetPressureFileValues() const override { return Instant().GetPressureFileSeries(); }
    // Taken from the output info's scalar value, not from the instantaneous series.
    double GetConfigurationPressure() const override { return m_reader.GetOutputFileInfo().GetScalarValue(); }

private:
    // Each series getter returns a reference into the kept reader, valid while this adapter lives.
    const CMolDynOutputFileCommonInfo& Instant() const { return m_reader.GetOutputFileInfo().GetCommonInfo(); }
    // The reading shared with the other answers and actions of the command.
    std::shared_ptr<const CMolDynOutputFileReader> m_kept;
    const CMolDynOutputFileReader& m_reader;
};

RunOutputServices& Installed()
{
    static RunOutputServices services;
    return services;
}

}  // namespace

RunOutputServices RunOutput()
{
    // A copy, so the defaults filled in here never change the installed set.
    RunOutputServices services = Installed();
    if (!services.scanRunType)
        services.scanRunType = &COutputFileReader::ScanRunType;
    if (!services.readPressure)
        services.readPressure = &CMolDynOutputFileReader::ReadPressure;
    if (!services.openOptimisationOutput)
        services.openOptimisationOutput = [](const std::string& path) -> std::unique_ptr<IRunOutput> {
            return std::make_unique<OptimisationOutput>(path);
        };
    if (!services.openDynamicsOutput)
        services.openDynamicsOutput = [](const std::string& path) -> std::unique_ptr<IDynamicsRunOutput> {
            return std::make_unique<DynamicsOutput>(path);
        };
    if (!services.readCellParameters)
        services.readCellParameters = &CMolDynOutputFileReader::ReadCellParameters;
    if (!services.readSurfaceCellParameters)
        services.readSurfaceCellParameters = &CMolDynOutputFileReader::ReadSurfaceCellParameters;
    return services;
}

RunOutputServices SetRunOutputServices(RunOutputServices services)
{
    // Returns the previous set so that a caller can restore it; installing an all-empty set brings
    // back every default.
    return std::exchange(Installed(), std::move(services));
}
