/*
 * Reads the last whole frame of a run's archive and writes it into a structure document as the
 * cell and atom positions. UpdateStructureFromOutput runs PrepareStructureUpdate, which reads the
 * archive through ReadFinalFrame and checks the document and the working copy's place while
 * changing nothing. It then runs CompleteStructureUpdate, which writes the working copy, opens a
 * host operation and picks the 3-D, 2-D or non-periodic write-back by the model's periodicity.
 * After that it deletes the copy and synchronises the documents. The helpers in the first
 * namespace wrap host calls so that any failing HRESULT or null result throws.
 */
#include "readers/StructureUpdater.h"

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "com/regularfile.h"
#include "dravix/dravix.h"
#include "common/RoundToNearest.h"
#include "qorqm/CAutoFileDelete.h"
#include "qorqm/DMUtilities.h"
#include "qorqm/DiskUtilities.h"
#include "qorqm/LatticeUtilities.h"
#include "qorqm/MessageText.h"
#include "qorqm/PathUtilities.h"
#include "qorqm/ReplaceFile.h"
#include "qorvira/QorViraUtilities.h"
#include "qorvira/ScopeUtilityHelper.h"
#include "readers/ArchiveFileReader.h"
#include "readers/EngineLines.h"
#include "readers/TrajectoryArchive.h"
#include "common/ExtractUnknownFromVariant.h"
#include "common/ProjectPaths.h"
#include "setup/ZelmRunInfo.h"

namespace {

// The one message every atom-count mismatch below throws, so each mismatch reads the same to the
// user.
const char* const WrongAtomCount = "Model has been modified and cannot be used for analysis: wrong number of atoms.";

// A host call: a failing HRESULT is recorded and thrown with the host's text.
void Host(HRESULT hr)
{
    if (FAILED(hr)) {
        KelvResult::SetLastError(hr);
        throw KelvResult::LastErrorCheckNotS_OK();
    }
}

// The document's contents as a scope. A host failure throws through Host, and a null scope throws
// through CheckNullDereference.
KelvComPtr<ISBScope> Model(KelvComPtr<ISBDocumentRoot>& document)
{
    KelvComPtr<ISBScope> model;
    Host(document->get_ContentsAsScope(model.Receive()));
    Kelv::CheckNullDereference(model.get());
    return model;
}

// Applies the named scope processor to `scope` and returns the processed scope, refusing a null
// result.
KelvComPtr<ISBScope> Process(CScopeUtilityHelper& scopes, const KelvComPtr<ISBScope>& scope, const char* processor)
{
    KelvComPtr<ISBScope> result;
    Host(scopes->ApplyScopeProcessor(scope.get(), KelvBSTR(processor).Get(), result.Receive()));
    Kelv::CheckNullDereference(result.get());
    return result;
}

// The model's atoms after a normalisation, 1-based through Item.
KelvComPtr<ISBScopeObjects> Atoms(CScopeUtilityHelper& scopes, const KelvComPtr<ISBScope>& model,
                                  const char* normalisation, LONG& count)
{
    // The normalisation runs first and the atom filter second, so `count` is the atom count under
    // that normalisation. SymmetryParent and PeriodicParent counts are both compared with the
    // frame below.
    KelvComPtr<ISBScope> atoms = Process(scopes, Process(scopes, model, normalisation), "Filter:Model3d!Atom");
    KelvComPtr<ISBScopeObjects> objects;
    Host(atoms->get_Objects(objects.Receive()));
    Kelv::CheckNullDereference(objects.get());
    Host(objects->get_Count(&count));
    return objects;
}

// `k` counts from 1, as the host's Item expects. The item is queried for ISDObject before it is
// returned.
KelvComPtr<ISDObject> AtomAt(const KelvComPtr<ISBScopeObjects>& atoms, LONG k)
{
    KelvComPtr<IUnknown> item;
    Host(atoms->Item(k, item.Receive()));
    return item.QueryInterface<ISDObject>();
}

// The host receives `hint` by pointer. Callers start it at -100 and pass the same variable on to
// WritePoint, so the read and the write of one atom share it.
KelvVariant ReadProperty(const KelvComPtr<ISDObject>& atom, const char* name, LONG& hint)
{
    KelvVariant value;
    Host(atom->get_PropertyValue(KelvBSTR(name).Get(), &hint, value.Receive()));
    return value;
}

// Sets the point held by `value` to p and writes it back as `name`.
void WritePoint(const KelvComPtr<ISDObject>& atom, const char* name, KelvVariant& value, const xxPoint3d& p,
                LONG& hint, ISDPointConverter* converter = nullptr)
{
    // The point object taken from the value just read is changed in place and then written back as
    // the property.
    KelvComPtr<ISDPoint3d> point = ExtractUnknownFromVariant(value.Get()).QueryInterface<ISDPoint3d>();
    Host(point->SetXYZ(p.x, p.y, p.z));
    KelvComPtr<ISDPoint3d> written = point;
    if (converter != nullptr) {
        // With a converter (the 3-D lattice frame's), the cartesian point is converted first and
        // the converter's output is written instead.
        Host(converter->ConvertPoint(point.get(), written.Receive()));
        Kelv::CheckNullDereference(written.get());
    }
    Host(atom->put_PropertyValue(KelvBSTR(name).Get(), &hint, KelvVariant(static_cast<IUnknown*>(written.get())).Get()));
}

// The frame's size is compared with an int count, so a frame with more than INT32_MAX positions is
// reported as a wrong atom count.
int PositionCount(const TrajectoryArchiveFrame& frame)
{
    if (frame.positions.size() > static_cast<std::size_t>(INT32_MAX))
        throw KelvResult(E_INVALIDARG, WrongAtomCount);
    return static_cast<int>(frame.positions.size());
}

// Turns a fractional cell offset into a whole number of cells for RoundToNearest, refusing values
// an int cannot hold.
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

// The working copy of the last frame could not be made: the message, the
// copy's name, the system's reason and what the user can do about it.
std::string WorkingCopyFailure(const std::string& message, const std::string& target, int error)
{
    // The advice used for any errno the cases below do not name.
    const char* advice = "the archive's folder and its disk must allow the file to be written";
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        advice = "make room on the disk that holds the archive's folder and try again";
        break;
    case EFBIG:
        advice = "the file-size limit of this session is too small for it";
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        advice = "the archive's folder must be writable";
        break;
    default:
        break;
    }
    std::string text = message;
    // A closing period is dropped so the sentence can continue with ": "name" cannot be written
    // (system text): advice."
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + ": \"" + MessageText::Excerpt(target) + "\" cannot be written (" + std::strerror(error) + "): " +
           advice + ".";
}

}  // namespace

namespace {

// Writes the working copy whole through its folder held beneath `hold`.
void WriteWorkingCopy(const std::string& text, const std::string& target, const std::string& hold)
{
    // CReplaceFile writes the target through its folder held beneath `hold`. errno is read
    // straight after the failed open, before later calls can change it.
    CReplaceFile out(target, hold);
    if (!out.IsOpen()) {
        const int error = errno;
        // Refused access maps to E_ACCESSDENIED and every other failure to E_UNEXPECTED.
        throw KelvResult(error == EACCES ? E_ACCESSDENIED : E_UNEXPECTED,
                         "Unable to open ZELM intermediate arc file: \"" + MessageText::Excerpt(target) +
                             "\" cannot be written: " + out.Error() + ".");
    }
    // The whole text goes out in one write. Write errors are not checked here; they surface when
    // Commit fails.
    out.Stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.Commit()) {
        // No half copy stays behind: the new file is dropped, the name untouched.
        const int error = errno != 0 ? errno : EIO;
        throw KelvResult(E_UNEXPECTED, WorkingCopyFailure("Unable to write ZELM intermediate arc file.", target,
                                                          error));
    }
}

}  // namespace

namespace {

// The archive's last whole frame found as the archive reader finds it, every
// frame judged but none kept, through one open that serves the working
// copy's text too; the frame is the copy's, read by the same reader.
FinalArcFrame ReadLastFrameOnly(const std::string& source)
{
    // The native path is opened as a regular file. On failure `why` holds the reason put into the
    // thrown message.
    const std::string native = PathUtilities::ToNative(source);
    std::string why;
    const int fd = RegularFile::Open(native, why);
    if (fd < 0)
        throw KelvResult(E_UNEXPECTED, RegularFile::Failure("Unable to open ZELM arc file.", native, why));
    // Reads of 64 KiB; the buffer closes the descriptor.
    __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in | std::ios::binary, std::size_t{1} << 16);
    std::istream in(&buffer);
    // The run's atom count from the output file beside the archive. RunAtomCount returns 0 when
    // that file is missing, unreadable or lists shells.
    const std::size_t atoms = RunAtomCount(source);
    // The first pass judges every frame but keeps only the last whole frame's text extent, not the
    // frames themselves.
    const CArchiveFileReader archive(in, CAtomicIndexMap(), CArchiveFileReader::Keep::LastFrameText, atoms);
    FinalArcFrame last;
    last.frames = archive.GetWholeFrameCount();
    last.lastFrameCut = archive.IsLastFrameCut();
    last.damagedFrame = archive.DamagedFrame();
    last.periodic2D = archive.Is2DPeriodic();
    last.periodic3D = archive.Is3DPeriodic();
    // With no whole frame the extent is default-built, so ArchiveCopyText copies the archive's
    // first three lines and no frame.
    const CArchiveFileReader::TextExtent extent =
        last.frames == 0 ? CArchiveFileReader::TextExtent() : archive.GetLastFrameText();
    // The same stream is reused after the first pass has read to its end. ArchiveCopyText clears
    // the stream state and seeks back to 0 itself.
    last.copy = ArchiveCopyText(in, extent.begin, extent.end);
    // No whole frame: the result goes back with hasFrame false, the copy holding only the header
    // lines.
    if (last.frames == 0)
        return last;
    // The second pass reads the copy's own text with every frame kept, so the frame written back
    // is the one the working copy holds. hasFrame is set only when exactly one frame comes out.
    std::istringstream copy(last.copy);
    const CArchiveFileReader frame(copy, CAtomicIndexMap(), CArchiveFileReader::Keep::AllFrames, atoms);
    last.hasFrame = frame.GetFrames().size() == 1;
    if (last.hasFrame) {
        last.frame = TrajectoryFrameOf(frame.GetFrames().front());
        last.elements = frame.GetElements();
    }
    return last;
}

} // namespace

FinalArcFrame ReadFinalFrame(const std::string& source, const CAtomicIndexMap& map)
{
    // A test's frames stand for the reader's, read with the map as they are
    // given; else the reader's last whole frame, in file order.
    const bool installed = TrajectoryArchiveOpenerInstalled();
    FinalArcFrame last;
    if (installed) {
        // An installed opener applies `map` itself. The last frame sits at index frames - 1.
        const std::unique_ptr<ITrajectoryArchive> archive = OpenTrajectoryArchive(source, map);
        last.frames = archive->GetFrameCount();
        last.lastFrameCut = archive->IsLastFrameCut();
        last.damagedFrame = archive->DamagedFrame();
        last.periodic2D = archive->Is2DPeriodic();
        last.periodic3D = archive->Is3DPeriodic();
        last.copy = archive->WorkingCopyText();
        // Any frame counts here, whereas the reader path needs the copy to give exactly one.
        last.hasFrame = last.frames != 0;
        if (last.hasFrame) {
            last.frame = archive->GetFrame(last.frames - 1);
            last.elements = archive->Elements();
        }
    } else {
        last = ReadLastFrameOnly(source);
    }
    if (!last.hasFrame)
        return last;
    // `mapped` stays a plain copy of `frame` when an opener is installed (its frames are already
    // mapped) or when the map is not in force.
    last.mapped = last.frame;
    if (!installed && map.IsInForce()) {
        // In document order, as the reader puts a frame read with the map.
        std::vector<xxPoint3d> positions, mapped;
        positions.reserve(last.frame.positions.size());
        for (const std::array<double, 3>& p : last.frame.positions)
            positions.emplace_back(p[0], p[1], p[2]);
        // ApplyMap puts the file-order positions into document order. Only the positions are
        // replaced; lattice, time and energy stay those of `frame`.
        CArchiveFileReader::ApplyMap(mapped, positions, map);
        last.mapped.positions.clear();
        for (const xxPoint3d& p : mapped)
            last.mapped.positions.push_back({p.x, p.y, p.z});
    }
    return last;
}

RunAtoms RunAtomsOf(const FinalArcFrame& last)
{
    RunAtoms atoms;
    // The count is taken from the frame in file order, as the archive wrote it.
    atoms.count = last.frame.positions.size();
    atoms.elements = last.elements;
    return atoms;
}

StructureUpdatePlan PrepareStructureUpdate(const std::string& archive, const CAtomicIndexMap& map,
                                           const std::string& project, const KelvComPtr<ISBContainerRoot>& root,
                                           const KelvComPtr<ISBDocumentRoot>& document)
{
    StructureUpdatePlan plan;
    plan.archive = archive;
    // The archive's path without its extension, then "_TDE_", then the archive extension:
    // "run/out.arc" gives the copy beside it in the same folder.
    plan.workingCopy = PathUtilities::ExtensionRemoved(archive) + "_TDE_" + CZelmRunInfo::ArchiveFileExtension();
    // The working copy belongs to the run's folder, wherever the run is kept.
    plan.hold = RunFileHold(plan.workingCopy, project);
    // The plan keeps its own copy of the map.
    plan.map.Copy(map);
    plan.last = ReadFinalFrame(archive, map);
    // An archive with no whole frame skips both the document check and the copy-place check.
    // CompleteStructureUpdate then does nothing for this plan.
    if (plan.last.frames == 0)
        return plan;
    if (document && plan.last.hasFrame)
        CheckDocumentMatchesRun(root, document, RunAtomsOf(plan.last), map);
    // Where the copy goes, asked of its writer: what stands there and the
    // way to it, and whether its folder takes a new file.
    const std::string why = CReplaceFile::WhyRefused(plan.workingCopy, plan.hold);
    if (!why.empty())
        throw WorkingCopyRefusal(errno == EACCES ? E_ACCESSDENIED : E_UNEXPECTED,
                         "Unable to open ZELM intermediate arc file: \"" + MessageText::Excerpt(plan.workingCopy) +
                             "\" cannot be written: " + why + ".");
    return plan;
}

void CompleteStructureUpdate(KelvComPtr<ISBContainerRoot>& root, KelvComPtr<ISBDocumentRoot>& document,
                             const StructureUpdatePlan& plan)
{
    // Matches the early return in PrepareStructureUpdate: no frame, nothing written.
    if (plan.last.frames == 0)
        return;
    // The copy is written before the document is touched, so a write failure throws with the
    // document unchanged.
    WriteWorkingCopy(plan.last.copy, plan.workingCopy, plan.hold);
    CAutoFileDelete deleteCopy(plan.workingCopy);

    Kelv::CheckNullDereference(root.get());
    Kelv::CheckNullDereference(document.get());
    KelvComPtr<ISBOperationManager> operations;
    Host(root->get_OperationManager(operations.Receive()));
    Kelv::CheckNullDereference(operations.get());
    KelvComPtr<ISBOperation> operation;
    const KelvBSTR name("Update structure");
    Host(operations->CreateOperation(name.Get(), name.Get(), 3, operation.Receive()));

    KelvComPtr<ISBScope> model = Model(document);
    VARIANT_BOOL periodic = VARIANT_FALSE;
    VARIANT_BOOL surface = VARIANT_FALSE;
    {
        // The helper lives only for the two periodicity queries; each write-back builds its own.
        CScopeUtilityHelper scopes(root.get());
        Host(scopes->IsPeriodic(model.get(), &periodic));
        Host(scopes->Is2DPeriodic(model.get(), &surface));
    }
    // 3-D is tested first, so a model reported both periodic and 2-D periodic takes the 3-D
    // write-back.
    if (periodic != VARIANT_FALSE)
        WriteBackPeriodic3D(root, document, plan.last);
    else if (surface != VARIANT_FALSE)
        WriteBackPeriodic2D(root, document, plan.last);
    else
        WriteBackNonPeriodic(root, document, plan.last);

    KelvComPtr<ISBDiskManager> disk;
    Host(root->get_DiskManager(disk.Receive()));
    Kelv::CheckNullDereference(disk.get());
    // The copy is deleted through the host's disk manager. This is reached only when the
    // write-back has not thrown.
    Host(disk->DeleteFile(KelvBSTR(plan.workingCopy).Get(), 0));
    KelvComPtr<ISBDocumentManager> documents;
    Host(root->get_DocumentManager(documents.Receive()));
    Kelv::CheckNullDereference(documents.get());
    // The project's documents are synchronised as the last step, after the copy is gone.
    Host(documents->Synchronize());
}

void UpdateStructureFromOutput(KelvComPtr<ISBContainerRoot>& root, KelvComPtr<ISBDocumentRoot>& document,
                               const std::string& outputPath, CAtomicIndexMap& map)
{
    const std::string arc = CZelmRunInfo::ArchiveFileExtension();
    // Anything but an existing file with the archive extension returns silently, with no host call
    // made.
    if (!PathUtilities::MatchesExtension(outputPath, arc) || !DiskUtilities::FileExists(outputPath))
        return;
    // The project folder for writes, from the root, is the candidate hold for the working copy.
    const StructureUpdatePlan plan = PrepareStructureUpdate(outputPath, map, ProjectFolderForWrites(root), root, document);
    CompleteStructureUpdate(root, document, plan);
}

void UpdateStructureFromOutputWithMap(KelvComPtr<ISBContainerRoot>& root, KelvComPtr<ISBDocumentRoot>& document,
                                      const std::string& outputPath)
{
    // A default-built map; whether it is in force is for CAtomicIndexMap to say.
    CAtomicIndexMap map;
    UpdateStructureFromOutput(root, document, outputPath, map);
}

void ReadFinalArcFrame(const std::string& source, const std::string& target, const std::string& project)
{
    // The structure update's own reading of the archive, then its copy
    // written whole through a descriptor of its folder held beneath
    // `project`: a link or a hard link in its place is never written through.
    WriteWorkingCopy(ReadFinalFrame(source, CAtomicIndexMap()).copy, target, project);
}

std::string RunFileHold(const std::string& file, const std::string& project)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The absolute, normalised folder of `file`. Failures land in `error` rather than throwing.
    fs::path folder = fs::absolute(PathUtilities::ToNative(file), error).parent_path().lexically_normal();
    if (!project.empty()) {
        const fs::path named = fs::absolute(PathUtilities::ToNative(project), error).lexically_normal();
        // The check compares whole path components, so "/a/proj" does not contain "/a/projX". The
        // second clause accepts an outer path whose last element is empty from a trailing
        // separator, such as "/a/proj/" against "/a/proj/run".
        const auto within = [](const fs::path& outer, const fs::path& inner) {
            const auto [end, at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
            return end == outer.end() || (std::next(end) == outer.end() && end->empty());
        };
        // Either the paths as named or the paths with links followed may show the folder inside
        // the project.
        if (within(named, folder) || within(fs::weakly_canonical(named, error), fs::weakly_canonical(folder, error)))
            return project;
    }
    // Outside the project, or with no project given, the copy is held to its own folder.
    return folder.string();
}

void CheckModelMatchesOutput(KelvComPtr<ISBContainerRoot>& root, KelvComPtr<ISBScope>& model, int& expected)
{
    CScopeUtilityHelper scopes(root.get());
    LONG count = 0;
    // The PeriodicParent atom count must equal `expected`; `expected` is only read.
    Atoms(scopes, model, "Normalization:Model3d!PeriodicParent", count);
    if (count != expected)
        throw KelvResult(E_INVALIDARG, WrongAtomCount);
}

void WriteBackPeriodic3D(KelvComPtr<ISBContainerRoot>& root, KelvComPtr<ISBDocumentRoot>& document,
                         const FinalArcFrame& last)
{
    KelvComPtr<ISBScope> model = Model(document);
    // The model is fetched and null-checked even when the frame makes this write-back return
    // early.
    if (!last.hasFrame || !last.periodic3D)
        return;
    const TrajectoryArchiveFrame& frame = last.frame;
    const CLatticeInfo& lattice = frame.lattice;
    const double degrees = QorViraUtilities::DegreesPerRadian();
    // The cell angles arrive in degrees and are turned into radians by dividing by
    // degrees-per-radian.
    const double alpha = lattice.get_Cell_Alpha() / degrees;
    const double beta = lattice.get_Cell_Beta() / degrees;
    const double gamma = lattice.get_Cell_Gamma() / degrees;
    double u1[3] = {}, u2[3] = {}, u3[3] = {};
    LatticeUtilities::Zelm3DParamToCell(lattice.get_Cell_A(), lattice.get_Cell_B(), lattice.get_Cell_C(), alpha, beta,
                                        gamma, u1, u2, u3);
    // f = M^-1 P with the cell vectors as the columns of M.
    xxMatrix3x3 toFractional(u1[0], u2[0], u3[0], u1[1], u2[1], u3[1], u1[2], u2[2], u3[2]);
    try {
        // A cell without volume makes the matrix singular, and Invert's domain_error is rethrown
        // as the host error below.
        toFractional.Invert();
    } catch (const std::domain_error&) {
        throw KelvResult(E_UNEXPECTED, "ZELM arc file gives a cell without volume.");
    }

    CScopeUtilityHelper scopes(root.get());
    LONG count = 0;
    KelvComPtr<ISBScopeObjects> atoms = Atoms(scopes, model, "Normalization:Model3d!SymmetryParent", count);
    // Counted from `frame` in file order, not from `mapped`.
    int positions = PositionCount(frame);
    CheckModelMatchesOutput(root, model, positions);

    // Each parent takes the frame position at the running index, which grows
    // by its multiplicity: all of them are checked before anything changes.
    std::vector<KelvComPtr<ISDObject>> parents;
    std::vector<std::size_t> index;
    std::size_t p = 0;
    for (LONG k = 1; k <= count; ++k) {
        KelvComPtr<ISDObject> atom = AtomAt(atoms, k);
        // `p` is checked before this atom's multiplicity is used. Multiplicities 2, 1 and 4 give
        // indexes 0, 2 and 3 and leave p at 7, so a frame of 3 positions fails at the third
        // parent.
        if (p >= frame.positions.size())
            throw KelvResult(E_INVALIDARG, WrongAtomCount);
        LONG hint = -100;
        const LONG multiplicity = ReadProperty(atom, "SymmetryMultiplicity", hint).Long();
        // A multiplicity below 1 would let `p` stall or move backwards, so it is refused.
        if (multiplicity < 1)
            throw KelvResult(E_INVALIDARG, WrongAtomCount);
        parents.push_back(atom);
        index.push_back(p);
        p += static_cast<std::size_t>(multiplicity);
    }

    KelvComPtr<IUnknown> latticeObject;
    // The cell is set only after every parent has passed, so a throw above leaves the document
    // untouched.
    Host(scopes->GetLattice(model.get(), latticeObject.Receive()));
    Host(latticeObject.QueryInterface<ISDLattice3D>()->SetCellParameters(lattice.get_Cell_A(), lattice.get_Cell_B(),
                                                                          lattice.get_Cell_C(), alpha, beta, gamma));
    KelvComPtr<IUnknown> frameObject;
    Host(scopes->GetLatticeFrame(model.get(), frameObject.Receive()));
    KelvComPtr<ISDPointConverter> converter;
    // The converter, asked for with 3, converts each cartesian point before it is written to XYZ.
    Host(frameObject.QueryInterface<ISDLatticeFrame>()->GetPointConverter(converter.Receive(), 3));
    Kelv::CheckNullDereference(converter.get());

    for (std::size_t k = 0; k < parents.size(); ++k) {
        const KelvComPtr<ISDObject>& atom = parents[k];
        LONG hint = -100;
        KelvVariant value = ReadProperty(atom, "XYZ", hint);
        const std::array<double, 3>& at = frame.positions[index[k]];
        const xxPoint3d position(at[0], at[1], at[2]);
        const xxPoint3d f = toFractional * position;
        const xxPoint3d o = DMUtilities::AtomUtilities::AtomFracCoord(atom);
        // With n = round(o - f), the frame position moves by whole cells into the image nearest
        // the atom's current place. o.x = 0.1 and f.x = 1.05 give -0.95, so n1 = -1 and the moved
        // point sits at fractional 0.05.
        const int n1 = Nearest(o.x - f.x), n2 = Nearest(o.y - f.y), n3 = Nearest(o.z - f.z);
        const xxPoint3d moved(at[0] + n1 * u1[0] + n2 * u2[0] + n3 * u3[0], at[1] + n1 * u1[1] + n2 * u2[1] + n3 * u3[1],
                              at[2] + n1 * u1[2] + n2 * u2[2] + n3 * u3[2]);
        WritePoint(atom, "XYZ", value, moved, hint, converter.get());
    }
}

void WriteBackPeriodic2D(KelvComPtr<ISBContainerRoot>& root, KelvComPtr<ISBDocumentRoot>& document,
                         const FinalArcFrame& last)
{
    KelvComPtr<ISBScope> model = Model(document);
    if (!last.hasFrame || !last.periodic2D)
        return;
    // Only this write-back reads the positions in document order, through `mapped`.
    const TrajectoryArchiveFrame& frame = last.mapped;
    const CLatticeInfo& lattice = frame.lattice;
    const double alpha = lattice.get_Cell_Alpha() / QorViraUtilities::DegreesPerRadian();
    double u1[2] = {}, u2[2] = {};
    // Surface vectors that make no cell end the write-back before any check or change.
    if (!LatticeUtilities::Zelm2DParamToCell(lattice.get_Cell_A(), lattice.get_Cell_B(), alpha, u1, u2))
        return;

    CScopeUtilityHelper scopes(root.get());
    LONG count = 0;
    KelvComPtr<ISBScopeObjects> atoms = Atoms(scopes, model, "Normalization:Model3d!SymmetryParent", count);
    int positions = PositionCount(frame);
    CheckModelMatchesOutput(root, model, positions);
    // Guards the k - 1 index below: more symmetry parents than positions would read past the
    // frame.
    if (count > positions)
        throw KelvResult(E_INVALIDARG, WrongAtomCount);

    KelvComPtr<IUnknown> latticeObject;
    Host(scopes->GetLattice(model.get(), latticeObject.Receive()));
    Host(latticeObject.QueryInterface<ISDLattice2D>()->SetCellParameters(lattice.get_Cell_A(), lattice.get_Cell_B(),
                                                                          alpha));
    for (LONG k = 1; k <= count; ++k) {
        KelvComPtr<ISDObject> atom = AtomAt(atoms, k);
        LONG hint = -100;
        KelvVariant value = ReadProperty(atom, "FractionalXYZ", hint);
        // The host's 1-based item index becomes the frame's 0-based position.
        const std::array<double, 3>& at = frame.positions[static_cast<std::size_t>(k - 1)];
        double f[3] = {};
        // Cartesian to fractional through u1 and u2. The result is written to FractionalXYZ, so no
        // converter is needed.
        LatticeUtilities::Transform2DCartToFracArc(u1, u2, at.data(), f);
        WritePoint(atom, "FractionalXYZ", value, xxPoint3d(f[0], f[1], f[2]), hint);
    }
}

void WriteBackNonPeriodic(KelvComPtr<ISBContainerRoot>& root, KelvComPtr<ISBDocumentRoot>& document,
                          const FinalArcFrame& last)
{
    KelvComPtr<ISBScope> model = Model(document);
    if (!last.hasFrame)
        return;
    // The frame is taken in file order. Each position is written as given, with no cell shift and
    // no conversion.
    const TrajectoryArchiveFrame& frame = last.frame;
    CScopeUtilityHelper scopes(root.get());
    LONG count = 0;
    KelvComPtr<ISBScopeObjects> atoms = Atoms(scopes, model, "Normalization:Model3d!SymmetryParent", count);
    int positions = PositionCount(frame);
    CheckModelMatchesOutput(root, model, positions);
    // As in the 2-D write-back, this keeps k - 1 inside the frame's positions.
    if (count > positions)
        throw KelvResult(E_INVALIDARG, WrongAtomCount);
    for (LONG k = 1; k <= count; ++k) {
        KelvComPtr<ISDObject> atom = AtomAt(atoms, k);
        LONG hint = -100;
        KelvVariant value = ReadProperty(atom, "XYZ", hint);
        const std::array<double, 3>& at = frame.positions[static_cast<std::size_t>(k - 1)];
        // The cartesian point goes into XYZ directly, with no converter passed.
        WritePoint(atom, "XYZ", value, xxPoint3d(at[0], at[1], at[2]), hint);
    }
}
