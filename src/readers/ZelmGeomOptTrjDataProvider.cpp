/*
 * Builds the trajectory of a finished optimisation or surface run by reading every archive frame
 * into the base class's per-frame series (time, two energy terms, nine cell values, x/y/z
 * positions), then taking pressure and dimensionality from the run's main output. Construction
 * goes through LoadFromArchive: base load, Reset, name restored, frames read, output read, atom
 * ids padded. The order matters because Reset drops the name, the output and the offsets. With
 * symmetry, GetSymmetryImages gives one stride per symmetry parent so each frame takes only each
 * parent's first archive image. In a 3-D cell, GetPositionOffsets runs once on the first frame and
 * fixes the whole-cell shifts that every frame then applies.
 */
#include "readers/ZelmGeomOptTrjDataProvider.h"

#include <cmath>

#include "dravix/dravix.h"
#include "common/RoundToNearest.h"
#include "kelv/KelvErrors.h"
#include "qorqm/DMUtilities.h"
#include "qorqm/DiskUtilities.h"
#include "qorqm/LatticeUtilities.h"
#include "qorqm/MessageText.h"
#include "qorvira/QorViraUtilities.h"
#include "qorvira/ScopeUtilityHelper.h"
#include "readers/RunMatch.h"
#include "setup/SurfaceRunInfo.h"
#include "setup/ZelmRunInfo.h"

namespace {

// Thrown for every mismatch between frame sizes, strides and offsets, and also for counts too
// large for a 32-bit int.
const char* const Inconsistent = "Inconsistent number of atoms in frames of ZELM arc file.";

// Runs the body through Kelv::ComMethod with null GUIDs. The HRESULT it returns is what the
// HRESULT overrides give back, and Check turns a failing one back into a throw where exceptions
// are needed.
template <class F>
HRESULT Guarded(F&& body)
{
    return Kelv::ComMethod(GUID_NULL, GUID_NULL, std::forward<F>(body));
}

// A failing HRESULT is stored as the last error and thrown as the KelvResult built from it;
// success codes pass unchanged.
void Host(HRESULT hr)
{
    if (FAILED(hr)) {
        KelvResult::SetLastError(hr);
        throw KelvResult::LastErrorCheckNotS_OK();
    }
}

// A slot's failing result thrown with the text recorded for it.
void Check(HRESULT hr)
{
    Host(hr);
}

// A failure to get the model document is thrown through Host. The model is then queried for
// ISBScope.
KelvComPtr<ISBScope> ModelOf(KelvComPtr<ISBDocumentRoot>& document)
{
    KelvComPtr<IUnknown> model;
    Host(document->get_ModelDocument(model.Receive()));
    return model.QueryInterface<ISBScope>();
}

// The document's symmetry parents in document order.
KelvComPtr<ISBScopeObjects> Parents(CScopeUtilityHelper& scopes, const KelvComPtr<ISBScope>& model, LONG& count)
{
    // The first processor normalises the model to its symmetry parents, and the second keeps only
    // atoms. Each null result throws. The number of parents goes out through `count`, and ParentAt
    // fetches them from 1 to count.
    KelvComPtr<ISBScope> parents;
    Host(scopes->ApplyScopeProcessor(model.get(), KelvBSTR("Normalization:Model3d!SymmetryParent").Get(),
                                     parents.Receive()));
    Kelv::CheckNullDereference(parents.get());
    KelvComPtr<ISBScope> atoms;
    Host(scopes->ApplyScopeProcessor(parents.get(), KelvBSTR("Filter:Model3d!Atom").Get(), atoms.Receive()));
    Kelv::CheckNullDereference(atoms.get());
    KelvComPtr<ISBScopeObjects> objects;
    Host(atoms->get_Objects(objects.Receive()));
    Kelv::CheckNullDereference(objects.get());
    Host(objects->get_Count(&count));
    return objects;
}

// `k` is 1-based, as both loops over the parents pass it.
KelvComPtr<ISDObject> ParentAt(const KelvComPtr<ISBScopeObjects>& parents, LONG k)
{
    KelvComPtr<IUnknown> item;
    Host(parents->Item(k, item.Receive()));
    return item.QueryInterface<ISDObject>();
}

// A parent's number of images, itself included; below 1 the walk over the
// archive positions would stand still or go back.
int Multiplicity(const KelvComPtr<ISDObject>& parent)
{
    KelvVariant value;
    LONG hint = -100;
    Host(parent->get_PropertyValue(KelvBSTR("SymmetryMultiplicity").Get(), &hint, value.Receive()));
    // The property is read as a LONG; a multiplicity of 1 means the parent has no images but
    // itself.
    const LONG multiplicity = value.Long();
    if (multiplicity < 1)
        throw KelvResult(E_UNEXPECTED, "A symmetry parent of the document gives the symmetry multiplicity " +
                                           std::to_string(multiplicity) + ".");
    return static_cast<int>(multiplicity);
}

// `routine` names the caller in the thrown message.
void RequireRoots(KelvComPtr<ISBContainerRoot>& root, KelvComPtr<ISBDocumentRoot>& document, const char* routine)
{
    if (!root)
        throw KelvResult(E_INVALIDARG, std::string("No value for ContainerRoot passed to ") + routine);
    if (!document)
        throw KelvResult(E_INVALIDARG, std::string("No value for DocumentRoot passed to ") + routine);
}

// Gives the whole-cell count that GetPositionOffsets stores per axis. NaN and magnitudes above 1e9
// are rejected before rounding, so the result fits an int.
int Nearest(double x)
{
    if (std::isnan(x))
        throw KelvResult(E_UNEXPECTED, "ZELM arc file gives an atom position that is not a number.");
    // An infinite or huge position: more cells away than a count can hold.
    if (!(std::fabs(x) <= 1e9))
        throw KelvResult(E_UNEXPECTED, "ZELM arc file gives an atom position too large to place: "
                                       "more than 1e9 cells from the structure.");
    return QorZelm::RoundToNearest(&x);
}

}  // namespace

// For a surface run the atom map is copied from CSurfaceRunInfo before loading, so the document
// check in ReadArchiveFrames uses it. A failing load is thrown through Check.
CZelmGeomOptTrjDataProvider::CZelmGeomOptTrjDataProvider(const std::string& name, KelvComPtr<ISBContainerRoot>& root,
                                                         KelvComPtr<ISBDocumentRoot>& document, bool surface,
                                                         bool checkOnly)
    : m_checkOnly(checkOnly)
{
    m_name = name;
    if (surface) {
        CSurfaceRunInfo info(root, document);
        m_atomIndexMap.Copy(info.m_atomIndexMap);
    }
    Check(LoadFromArchive(name, root, document));
}

CZelmGeomOptTrjDataProvider::~CZelmGeomOptTrjDataProvider() = default;

// 3-D gives the absolute triple product of the cell vectors. 2-D gives the length of the cross
// product of a and b with their z parts zeroed. Any other periodicity, or cell vectors that cannot
// be had, gives 0.
double CZelmGeomOptTrjDataProvider::GetCellVolume()
{
    double a[3], b[3], c[3];
    const int periodicity = GetPeriodicity();
    if ((periodicity != 3 && periodicity != 2) || !GetCellVectors(a, b, c))
        return 0.0;
    if (periodicity == 3)
        return std::fabs(LatticeUtilities::VecTripleProduct(a, b, c));
    const xxPoint3d u(a[0], a[1], 0.0), v(b[0], b[1], 0.0);
    return u.Cross(v, true).Length();
}

double CZelmGeomOptTrjDataProvider::GetVolumeFactor()
{
    return 0.0;
}

double CZelmGeomOptTrjDataProvider::GetPressure()
{
    return m_pressure;
}

const std::vector<double>& CZelmGeomOptTrjDataProvider::GetSecondAtomVectors()
{
    return CZelmTrjDataProvider::GetSecondAtomVectors();
}

// Periodicity comes only from the main output opened in LoadOutputInfo. It is 0 before that and
// after Reset, and so also while the frames are read.
int CZelmGeomOptTrjDataProvider::GetPeriodicity()
{
    return m_output ? m_output->GetDimensionality() : 0;
}

int CZelmGeomOptTrjDataProvider::QueryOptionA()
{
    return 0;
}

int CZelmGeomOptTrjDataProvider::QueryOptionB()
{
    return 0;
}

// Only the frame cursor is rewound; the loaded series stay.
HRESULT CZelmGeomOptTrjDataProvider::BeforeRestart()
{
    m_currentFrame = 0;
    return S_OK;
}

// Also drops the output, the pressure and the offsets. GetPositionOffsets appends, so without this
// a second load would stack new offsets after the old ones.
HRESULT CZelmGeomOptTrjDataProvider::Reset()
{
    return Guarded([&] {
        Check(CZelmTrjDataProvider::Reset());
        m_output.reset();
        m_pressure = 0.0;
        m_offsetsA.clear();
        m_offsetsB.clear();
        m_offsetsC.clear();
    });
}

// Pads the ids with consecutive indices up to m_atomCount. For example, 2 ids from the base and 5
// atoms give ids 2, 3 and 4 appended. A negative atom count is treated as zero.
HRESULT CZelmGeomOptTrjDataProvider::ReadAtomIds()
{
    return Guarded([&] {
        Check(CZelmTrjDataProvider::ReadAtomIds());
        m_atomIds.reserve(static_cast<std::size_t>(std::max(m_atomCount, 0)));
        while (m_atomIds.size() < static_cast<std::size_t>(std::max(m_atomCount, 0)))
            m_atomIds.push_back(static_cast<std::int32_t>(m_atomIds.size()));
    });
}

HRESULT CZelmGeomOptTrjDataProvider::LoadFromArchive(const std::string& name, KelvComPtr<ISBContainerRoot>& root,
                                                     KelvComPtr<ISBDocumentRoot>& document)
{
    return Guarded([&] {
        const std::string runName = name;  // Reset empties the provider's own name
        Check(Load(runName));
        Check(Reset());
        m_name = runName;
        // The frames are read before the output, so GetPeriodicity is 0 here; the frames use the
        // archive's own periodicity flags instead.
        ReadArchiveFrames(runName, root, document);
        LoadOutputInfo(runName);
        // Runs last because it pads up to the m_atomCount that ReadArchiveFrames set.
        Check(ReadAtomIds());
    });
}

// Without symmetry each position of the first frame gets stride 1; no archive or no frames gives 0
// and empty strides. With symmetry, stride k-1 is parent k's multiplicity, summed in 64 bits and
// rejected above INT32_MAX. For example, multiplicities 4, 2 and 1 give strides {4,2,1} and 7.
int CZelmGeomOptTrjDataProvider::GetSymmetryImages(KelvComPtr<ISBContainerRoot>& root,
                                                   KelvComPtr<ISBDocumentRoot>& document, std::vector<int>& strides)
{
    RequireRoots(root, document, "GetSymmetryImages");
    CScopeUtilityHelper scopes(root.get());
    KelvComPtr<ISBScope> model = ModelOf(document);
    VARIANT_BOOL symmetry = VARIANT_FALSE;
    Host(scopes->HasSymmetry(model.get(), &symmetry));
    strides.clear();
    if (symmetry == VARIANT_FALSE) {
        const ITrajectoryArchive* archive = GetArchive();
        if (archive == nullptr || archive->GetFrameCount() == 0)
            return 0;
        const std::size_t n = archive->GetFrame(0).positions.size();
        if (n > static_cast<std::size_t>(INT32_MAX))
            throw KelvResult(E_UNEXPECTED, Inconsistent);
        strides.assign(n, 1);
        return static_cast<int>(n);
    }
    LONG count = 0;
    KelvComPtr<ISBScopeObjects> parents = Parents(scopes, model, count);
    // Filled with -1; the loop overwrites every entry.
    strides.assign(static_cast<std::size_t>(std::max<LONG>(count, 0)), -1);
    std::int64_t n = 0;
    for (LONG k = 1; k <= count; ++k) {
        strides[static_cast<std::size_t>(k - 1)] = Multiplicity(ParentAt(parents, k));
        n += strides[static_cast<std::size_t>(k - 1)];
    }
    if (n > INT32_MAX)
        throw KelvResult(E_UNEXPECTED, Inconsistent);
    return static_cast<int>(n);
}

// Turns positions into fractional coordinates with the inverse cell and compares each parent's
// document fraction with that of its first archive image. The rounded difference per axis is
// appended to the three offset lists. `index` advances by the multiplicity, so a parent's images
// must lie in one consecutive block. For example, document x 0.1 and archive x 1.1 give offset -1.
// A cell that cannot be inverted throws.
void CZelmGeomOptTrjDataProvider::GetPositionOffsets(KelvComPtr<ISBContainerRoot>& root,
                                                     KelvComPtr<ISBDocumentRoot>& document,
                                                     const std::vector<std::array<double, 3>>& positions,
                                                     const xxMatrix3x3& cell)
{
    RequireRoots(root, document, "GetPositionOffsets");
    CScopeUtilityHelper scopes(root.get());
    KelvComPtr<ISBScope> model = ModelOf(document);
    LONG count = 0;
    KelvComPtr<ISBScopeObjects> parents = Parents(scopes, model, count);
    xxMatrix3x3 toFractional = cell;
    try {
        toFractional.Invert();
    } catch (const std::domain_error&) {
        throw KelvResult(E_UNEXPECTED, "ZELM arc file gives a cell without volume.");
    }
    std::size_t index = 0;
    for (LONG k = 1; k <= count; ++k) {
        KelvComPtr<ISDObject> parent = ParentAt(parents, k);
        if (index >= positions.size())
            throw KelvResult(E_UNEXPECTED, Inconsistent);
        const std::array<double, 3>& p = positions[index];
        const xxPoint3d f = toFractional * xxPoint3d(p[0], p[1], p[2]);
        const xxPoint3d d = DMUtilities::AtomUtilities::AtomFracCoord(parent);
        m_offsetsA.push_back(Nearest(d.x - f.x));
        m_offsetsB.push_back(Nearest(d.y - f.y));
        m_offsetsC.push_back(Nearest(d.z - f.z));
        index += static_cast<std::size_t>(Multiplicity(parent));
    }
}

void CZelmGeomOptTrjDataProvider::ReadArchiveFrames(const std::string& name, KelvComPtr<ISBContainerRoot>& root,
                                                    KelvComPtr<ISBDocumentRoot>& document)
{
    // The run type scanned from the main output decides below how each frame's energy is split.
    const RunOutputServices output = RunOutput();
    const int runType = output.scanRunType(name + CZelmRunInfo::OutputFileExtension());
    std::vector<int> strides;
    // The strides and the served atom count are fixed before any frame is taken.
    const int n = GetSymmetryImages(root, document, strides);
    // The frames are taken only into the run's own structure.
    if (const ITrajectoryArchive* frames = GetArchive(); frames != nullptr && frames->GetFrameCount() != 0) {
        RunAtoms run;
        run.count = frames->GetFrame(0).positions.size();
        run.elements = frames->Elements();
        // The first frame's atom count and elements are checked against the document through the
        // atom map; this happens only when there are frames.
        CheckDocumentMatchesRun(root, document, run, m_atomIndexMap);
    }
    m_atomCount = n;
    const std::size_t atoms = static_cast<std::size_t>(n);
    const ITrajectoryArchive* archive = GetArchive();
    const std::size_t frames = archive ? archive->GetFrameCount() : 0;
    if (frames > static_cast<std::size_t>(INT32_MAX))
        throw KelvResult(E_UNEXPECTED, Inconsistent);
    if (n == 0 && frames != 0 && !archive->GetFrame(0).positions.empty()) {
        // The frames' atoms have no place in a document without atoms: that
        // is the document's fault, not the archive's.
        KelvBSTR documentName;
        Host(document->get_DocumentName(documentName.Receive()));
        throw KelvResult(E_UNEXPECTED, "The structure document \"" + MessageText::Excerpt(documentName.ToTString()) +
                                           "\" holds no atoms, so the run's frames have no place in it.");
    }
    const double degrees = QorViraUtilities::DegreesPerRadian();
    // Room for every frame at once: room made a frame at a time would move
    // all the frames before it each time. A check keeps the first frame.
    const std::size_t kept = m_checkOnly ? std::min<std::size_t>(frames, 1) : frames;
    m_x.reserve(m_x.size() + kept * atoms);
    m_y.reserve(m_y.size() + kept * atoms);
    m_z.reserve(m_z.size() + kept * atoms);
    for (std::size_t index = 0; index < frames; ++index) {
        if (index == 1 && m_checkOnly) {
            // The frames after the first are checked as they would be
            // taken, and dropped.
            CheckLaterFrames(*archive, atoms, strides);
            break;
        }
        const TrajectoryArchiveFrame frame = archive->GetFrame(index);
        const CLatticeInfo& lattice = frame.lattice;
        m_auxiliary.push_back(0.0);
        // Every frame needs exactly n positions. With symmetry this means the archive must list
        // all images, one block per parent in the document's order.
        if (frame.positions.size() != atoms)
            throw KelvResult(E_UNEXPECTED, Inconsistent);
        m_time.push_back(frame.time);
        // Run type 2 puts the whole energy in the second term. Any other type halves it, so -10 eV
        // becomes -5 and -5.
        if (runType == 2) {
            m_energyTerm1.push_back(0.0);
            m_energyTerm2.push_back(frame.energy);
        } else {
            m_energyTerm1.push_back(frame.energy * 0.5);
            m_energyTerm2.push_back(frame.energy * 0.5);
        }

        // Stays zero for a 2-D cell; it is used only in 3-D, where it holds the cell vectors as
        // rows.
        double u[3][3] = {};
        const bool bulk = archive->Is3DPeriodic();
        // When both flags hold the cell lines are three-dimensional.
        if (archive->Is2DPeriodic() && !bulk) {
            double a[2] = {}, b[2] = {};
            LatticeUtilities::Zelm2DParamToCell(lattice.get_Cell_A(), lattice.get_Cell_B(),
                                                lattice.get_Cell_Alpha() / degrees, a, b);
            // A 2-D cell is stored as a and b in the plane plus a unit z row, and it gets no
            // offsets. A frame with neither flag adds no cell values.
            m_cell.insert(m_cell.end(), {a[0], a[1], 0.0, b[0], b[1], 0.0, 0.0, 0.0, 1.0});
        }
        if (bulk) {
            LatticeUtilities::Zelm3DParamToCell(lattice.get_Cell_A(), lattice.get_Cell_B(), lattice.get_Cell_C(),
                                                lattice.get_Cell_Alpha() / degrees, lattice.get_Cell_Beta() / degrees,
                                                lattice.get_Cell_Gamma() / degrees, u[0], u[1], u[2]);
            for (const double* v : u)
                m_cell.insert(m_cell.end(), v, v + 3);
            // The offsets are taken from the first frame only and applied unchanged to all later
            // frames.
            if (index == 0) {
                // The rows of u become the matrix's columns, as GetPositionOffsets expects.
                const xxMatrix3x3 cell(u[0][0], u[1][0], u[2][0], u[0][1], u[1][1], u[2][1], u[0][2], u[1][2],
                                       u[2][2]);
                GetPositionOffsets(root, document, frame.positions, cell);
            }
        }
        // Take position 0, then after the k-th taken position move on by
        // strides[k].
        const std::size_t start = m_x.size();
        std::size_t k = 0;
        // With strides {4,2,1} positions 0, 4 and 6 are taken, and the step to 7 ends the loop.
        // Without symmetry every position is taken.
        for (std::size_t at = 0; at < frame.positions.size() && k < strides.size();
             at += static_cast<std::size_t>(strides[k++])) {
            std::array<double, 3> p = frame.positions[at];
            if (bulk) {
                // Inside the body `k` still indexes the current parent, since it is incremented
                // only after the body.
                if (k >= m_offsetsA.size())
                    throw KelvResult(E_UNEXPECTED, Inconsistent);
                const int o[3] = {m_offsetsA[k], m_offsetsB[k], m_offsetsC[k]};
                for (int axis = 0; axis < 3; ++axis)
                    p[axis] += o[0] * u[0][axis] + o[1] * u[1][axis] + o[2] * u[2][axis];
            }
            m_x.push_back(p[0]);
            m_y.push_back(p[1]);
            m_z.push_back(p[2]);
        }
        // The parents first, then zeros up to the frame's atom count.
        m_x.resize(start + atoms, 0.0);
        m_y.resize(start + atoms, 0.0);
        m_z.resize(start + atoms, 0.0);
    }
    // The frame count is checked against INT32_MAX above.
    m_frameCount = static_cast<std::int32_t>(frames);
    // The current-position buffer holds three zeroed values for each served atom.
    m_positions.assign(3 * atoms, 0.0);
}

// Repeats the frame-size and offset checks for frames 1 onward without storing anything. It relies
// on the offsets taken from frame 0.
void CZelmGeomOptTrjDataProvider::CheckLaterFrames(const ITrajectoryArchive& archive, std::size_t atoms,
                                                   const std::vector<int>& strides) const
{
    const bool bulk = archive.Is3DPeriodic();
    for (std::size_t index = 1; index < archive.GetFrameCount(); ++index) {
        const TrajectoryArchiveFrame frame = archive.GetFrame(index);
        if (frame.positions.size() != atoms)
            throw KelvResult(E_UNEXPECTED, Inconsistent);
        std::size_t k = 0;
        for (std::size_t at = 0; at < frame.positions.size() && k < strides.size();
             at += static_cast<std::size_t>(strides[k++])) {
            if (bulk && k >= m_offsetsA.size())
                throw KelvResult(E_UNEXPECTED, Inconsistent);
        }
    }
}

// Pressure and the output object both come from the run's main output file. m_output is what gives
// GetPeriodicity its value.
void CZelmGeomOptTrjDataProvider::LoadOutputInfo(const std::string& name)
{
    const RunOutputServices output = RunOutput();
    const std::string path = name + CZelmRunInfo::OutputFileExtension();
    m_pressure = output.readPressure(path);
    m_output = output.openOptimisationOutput(path);
}

// Returns null unless both the archive and the main output exist; the constructor may still throw
// on a run it cannot read. The caller owns the result.
CZelmGeomOptTrjDataProvider* CreateZelmGeomOptTrjDataProvider(const std::string& name,
                                                              KelvComPtr<ISBContainerRoot>& root,
                                                              KelvComPtr<ISBDocumentRoot>& document, bool surface,
                                                              bool checkOnly)
{
    if (!DiskUtilities::FileExists(name + CZelmRunInfo::ArchiveFileExtension()) ||
        !DiskUtilities::FileExists(name + CZelmRunInfo::OutputFileExtension()))
        return nullptr;
    return new CZelmGeomOptTrjDataProvider(name, root, document, surface, checkOnly);
}
