// The logic object's questions about a structure (IZelm) and the job
// control's questions about a scope (ISBManagedJobFiles).
#include "setup/Zelm.h"

#include "common/BstrSafeArray.h"
#include "setup/DeckSpecies.h"
#include "setup/ZelmFileWriter.h"
#include "setup/ZelmMessages.h"
#include "setup/ZelmRunInfo.h"

#include "appfw/AppUtilsContainer.h"
#include "appfw/AppUtilsDocument.h"
#include "qorqm/DMUtilities.h"

#include <functional>
#include <set>

namespace {

// Processor names given to the scope manager. kSymmetryParent followed by kAtoms yields the
// symmetry-parent atoms, and both AllAtomicChargesInLibrary2 and StructureAtomCount apply them in
// that order.
const char* const kSymmetryParent = "Normalization:Model3d!SymmetryParent";
const char* const kAtoms = "Filter:Model3d!Atom";
const char* const kPiSystems = "Filter:Model3d!PiSystem";
const char* const kModelOfDocument = "DocumentRootCoercion:AtomisticSimpleModel3d";

// A host call: any code but S_OK is recorded, a failure raised.
void Check(HRESULT hr)
{
    KelvResult::Check(hr);
}

// Runs one named processor over the scope. A failing code throws through Check. The result can be
// null, so callers either check it or count it through CountObjects.
KelvComPtr<ISBScope> Process(ISBScope* scope, const char* processor, ISBScopeManager* manager)
{
    KelvComPtr<ISBScope> result;
    Check(manager->ProcessScope(scope, KelvBSTR(processor).Get(), result.Receive()));
    return result;
}

// A null scope counts as 0, so a chain of Process calls that ends in no scope reads as "nothing
// there" rather than failing.
LONG CountObjects(ISBScope* scope)
{
    if (!scope)
        return 0;
    KelvComPtr<ISBScopeObjects> objects;
    Check(scope->get_Objects(objects.Receive()));
    Kelv::CheckNullDereference(objects.get());
    LONG count = 0;
    Check(objects->get_Count(&count));
    return count;
}

// Drops the error information a call left behind whose failure the caller
// does not pass on.
void DiscardErrorInfo() noexcept
{
    // GetErrorInfo hands over the thread's error object and clears it. Releasing that object drops
    // it, so a later answer carries no stale message from a failure that was swallowed.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info)
        info->Release();
}

} // namespace

// The out value is set to VARIANT_FALSE before the scope and components are checked. A caller
// therefore reads false even when the request is refused.
void CZelm::OpenCheck(ISBScope* scope, VARIANT_BOOL* retval) const
{
    if (!retval)
        throw KelvResult(E_POINTER, ZelmMessages::NoOutput);
    *retval = VARIANT_FALSE;
    if (!scope)
        throw KelvResult(E_INVALIDARG, ZelmMessages::NoDocument);
    CheckComponentsSetUp();
}

// ---------------------------------------------------------------------------
// IZelm

HRESULT CZelm::AllAtomicChargesInLibrary(ISBScope* pScope, VARIANT_BOOL* retval)
{
    return Request([&] {
        OpenCheck(pScope, retval);
        SAFEARRAY* missing = nullptr;
        // The answer is what the inner call left in retval (0 after a
        // failure); its own result is not passed on, and the list is not
        // wanted here.
        const HRESULT hr = static_cast<IZelm*>(this)->AllAtomicChargesInLibrary2(pScope, &missing, retval);
        if (missing)
            SafeArrayDestroy(missing);
        if (FAILED(hr))
            DiscardErrorInfo();
    });
}

HRESULT CZelm::IsP1(ISBScope* pScope, VARIANT_BOOL* retval)
{
    return Request([&] {
        OpenCheck(pScope, retval);
        Check(m_scopeUtility->IsP1(pScope, retval));
    });
}

HRESULT CZelm::MakeP1(ISBScope* pScope)
{
    return Request([&] {
        if (!pScope)
            throw KelvResult(E_INVALIDARG, ZelmMessages::NoDocument);
        CheckComponentsSetUp();
        Check(m_scopeUtility->MakeP1(pScope));
    });
}

HRESULT CZelm::IsPeriodic(ISBScope* pScope, VARIANT_BOOL* retval)
{
    return Request([&] {
        OpenCheck(pScope, retval);
        // Periodicity is asked of the object the scope utility finds for the scope. When there is
        // none, retval keeps the VARIANT_FALSE that OpenCheck set.
        KelvComPtr<ISBScope> object;
        Check(m_scopeUtility->GetScopeObject(pScope, object.Receive()));
        // A scope of a document without a structure is not periodic.
        if (!object)
            return;
        Check(m_scopeUtility->IsPeriodic(object.get(), retval));
    });
}

// Each out pointer that is present is cleared before the other checks run. A caller passing a null
// array pointer but a valid retval still reads false.
HRESULT CZelm::AllAtomicChargesInLibrary2(ISBScope* pScope, SAFEARRAY** pMissingAtomArr, VARIANT_BOOL* retval)
{
    return Request([&] {
        if (retval)
            *retval = VARIANT_FALSE;
        if (!pMissingAtomArr)
            throw KelvResult(E_POINTER, ZelmMessages::NoOutput);
        *pMissingAtomArr = nullptr;
        if (!retval)
            throw KelvResult(E_POINTER, ZelmMessages::NoOutput);
        if (!pScope)
            throw KelvResult(E_INVALIDARG, ZelmMessages::NoDocument);
        CheckComponentsSetUp();

        // The atoms are counted after reduction to symmetry parents. A scope with no such atoms
        // (count 0) is refused with NoAtoms before any library is read.
        const KelvComPtr<ISBScopeManager> manager = ObtainScopeManager();
        Kelv::CheckNullDereference(manager.get());
        const KelvComPtr<ISBScope> parents = Process(pScope, kSymmetryParent, manager.get());
        const KelvComPtr<ISBScope> atoms = Process(parents.get(), kAtoms, manager.get());
        Kelv::CheckNullDereference(atoms.get());
        KelvComPtr<ISBScopeObjects> objects;
        Check(atoms->get_Objects(objects.Receive()));
        Kelv::CheckNullDereference(objects.get());
        LONG count = 0;
        Check(objects->get_Count(&count));
        if (count < 1)
            throw KelvResult(E_UNEXPECTED, ZelmMessages::NoAtoms);

        // The answer stays 0 until every atom was looked up: a library that
        // cannot be read, or a failing host call, must not leave "all found".
        const std::unique_ptr<CZelmRunInfo> runInfo = BuildRunInfo(pScope);
        const std::unique_ptr<CDeckSpecies> library = CDeckSpecies::ForRun(*runInfo);
        std::set<std::string> missing;
        bool allFound = true;
        // Scope items are numbered from 1, so the loop runs from 1 to count inclusive.
        for (LONG i = 1; i <= count; ++i) {
            KelvComPtr<IUnknown> item;
            Check(objects->Item(i, item.Receive()));
            const KelvComPtr<ISDObject> atom = item.QueryInterface<ISDObject>();
            const std::string element = DMUtilities::BasicUtilities::GetValue(atom, u"ElementSymbol").String();
            // Missing atoms are collected by element symbol in a std::set. For example, two O
            // atoms and one Si without a species give the sorted, duplicate-free list {"O", "Si"}.
            if (!library->HasSpecies(atom)) {
                allFound = false;
                missing.insert(element);
            }
        }
        if (allFound) {
            *retval = VARIANT_TRUE;
            return;
        }
        if (missing.empty())
            return;
        std::vector<BSTR> names;
        names.reserve(missing.size());
        // Until the BSTRs are handed to the array builder, only this vector holds them. If a
        // bstrdup throws midway, the strings already made are freed before the exception goes on.
        try {
            for (const std::string& element : missing)
                names.push_back(Kelv::bstrdup(element));
        } catch (...) {
            for (BSTR name : names)
                SysFreeString(name);
            throw;
        }
        ZelmArrays::BstrArrayFromBstrs(names).StoreIn(pMissingAtomArr);
    });
}

HRESULT CZelm::HasPiSystems(ISBScope* pScope, VARIANT_BOOL* retval)
{
    return Request([&] {
        OpenCheck(pScope, retval);
        // The question is asked of the document's complete model, not just the request's scope.
        // That model is reduced to symmetry parents, then filtered to pi systems, and an empty
        // result answers 0.
        const KelvComPtr<ISBContainerRoot> root = ContainerRoot(true);
        const KelvComPtr<ISBScope> contents = AppUtils::Document::CompleteModelScope(pScope, root.get());
        const KelvComPtr<ISBScope> parents = AppUtils::Document::ProcessScope(contents.get(), kSymmetryParent, root.get());
        const KelvComPtr<ISBScope> piSystems = AppUtils::Document::ProcessScope(parents.get(), kPiSystems, root.get());
        // This answer is 1, not VARIANT_TRUE: callers test it for non-zero.
        *retval = AppUtils::Document::ScopeIsEmpty(piSystems.get()) ? 0 : 1;
    });
}

HRESULT CZelm::get_LibrariesToExclude(BSTR* Exclusions)
{
    // The answer is the fixed comma-separated list "uff,sauer". The out value is nulled first, so
    // a throwing bstrdup leaves it null.
    return Request([&] {
        if (!Exclusions)
            throw KelvResult(E_POINTER, ZelmMessages::NoOutput);
        *Exclusions = nullptr;
        *Exclusions = Kelv::bstrdup("uff,sauer");
    });
}

HRESULT CZelm::CanDoPhononNonGamma(ISBScope* pScope, VARIANT_BOOL* retval)
{
    return Request([&] {
        if (!retval)
            throw KelvResult(E_POINTER, ZelmMessages::NoOutput);
        *retval = VARIANT_FALSE;
        // The answer depends on the library alone: no scope is needed.
        CheckComponentsSetUp();
        const std::unique_ptr<CZelmRunInfo> runInfo = BuildRunInfo(pScope);
        *retval = runInfo->CanDoPhononNonGamma() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// ---------------------------------------------------------------------------
// ISBManagedJobFiles queries

HRESULT CZelm::CanStartFiles(ISBScope* pScope, VARIANT_BOOL* canStart)
{
    return Request([&] {
        OpenCheck(pScope, canStart);
        KelvComPtr<ISBDocumentRoot> document;
        // A scope is startable when its document's URL has the run settings' input-file extension,
        // meaning the document is a saved deck. A scope without a document leaves the answer
        // false.
        Check(m_scopeUtility->GetDocumentRoot(pScope, document.Receive()));
        if (!document)
            return;
        KelvBSTR url;
        Check(document->get_DocumentURL(url.Receive()));
        const KelvComPtr<ISBContainerRoot> root = ContainerRoot(true);
        KelvComPtr<ISBDiskManager> disk;
        Check(root->get_DiskManager(disk.Receive()));
        Kelv::CheckNullDereference(disk.get());
        KelvBSTR drive, directory, name, extension;
        Check(disk->SplitPath(url.Get(), drive.Receive(), directory.Receive(), name.Receive(), extension.Receive()));
        *canStart = extension.ToTString() == CZelmRunInfo::InputFileExtension() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

LONG CZelm::StructureAtomCount(ISBScope* scope) const
{
    // The scope is first coerced to a document's 3D model. A deck or chart scope yields no model
    // objects and gives 0 before the scope utility is asked for its object.
    const KelvComPtr<ISBScopeManager> manager = ObtainScopeManager();
    Kelv::CheckNullDereference(manager.get());
    if (CountObjects(Process(scope, kModelOfDocument, manager.get()).get()) <= 0)
        return 0;
    KelvComPtr<ISBScope> object;
    Check(m_scopeUtility->GetScopeObject(scope, object.Receive()));
    if (!object)
        return 0;
    const KelvComPtr<ISBScope> parents = Process(object.get(), kSymmetryParent, manager.get());
    const KelvComPtr<ISBScope> atoms = Process(parents.get(), kAtoms, manager.get());
    return CountObjects(atoms.get());
}

void CZelm::RefuseDeck(ISBScope* scope, CZelmRunInfo& runInfo) const
{
    // Task codes are as TaskDisplayName names them: 4 is Fit and 5 is Surface. Every other code
    // goes through the general structure-text check at the end.
    const long task = runInfo.GetTask();
    // A Fit deck holds the structures its observables name, with their
    // rows, and not the request's own; any other deck holds the request's.
    if (task != 4 && StructureAtomCount(scope) <= 0)
        throw KelvResult(E_UNEXPECTED, ZelmMessages::NoAtoms);
    // The library is checked before the Surface requirements. A deck that fails both is refused
    // with the library's reason.
    RefuseUnreadSpeciesLines(runInfo);
    if (task == 5) {
        // The surface calculator is looked up by name among the logics of this extension. Without
        // it, a Surface deck is refused before the slab test.
        if (!AppUtils::Container::GetLogic("SurfaceCalculator", Extension()))
            throw KelvResult(E_UNEXPECTED, ZelmMessages::SurfaceNeedsCalculator);
        // A Surface run cuts a slab into its two regions: of any other
        // structure the deck would hold a part and no symmetry.
        if (!IsSlab(scope))
            throw KelvResult(E_UNEXPECTED, ZelmMessages::SurfaceNeedsSlab);
    }
    // A Fit deck checks the structures its observables name, found through the container root
    // rather than the scope. A Surface deck skips the text check. Every other task checks the text
    // of the scope's document.
    if (task == 4) {
        CZelmFileWriter::RefuseFitStructures(ContainerRoot(true), m_scopeUtility.get());
    } else if (task != 5) {
        KelvComPtr<ISBDocumentRoot> document;
        Check(m_scopeUtility->GetDocumentRoot(scope, document.Receive()));
        CZelmFileWriter::RefuseStructureText(m_scopeUtility.get(), document.get());
    }
}

// Refusal failures are reported under IID_IZelmExportCheck. Only a KelvResult from `refuse`
// becomes a reason, and one without a message falls back to its HRESULT's description. Any other
// exception escapes and fails the method itself. An empty reason means nothing refused.
HRESULT CZelm::Refusal(ISBScope* pScope, BSTR* pReason, const std::function<void()>& refuse)
{
    return Kelv::ComMethod(QorZelm::CLSID_ZelmLogic, IID_IZelmExportCheck, [&] {
        if (!pReason)
            throw KelvResult(E_POINTER, ZelmMessages::NoOutput);
        *pReason = nullptr;
        if (!pScope)
            throw KelvResult(E_INVALIDARG, ZelmMessages::NoDocument);
        CheckComponentsSetUp();
        std::string reason;
        try {
            refuse();
        } catch (const KelvResult& refused) {
            // The refused call's error information is discarded, so the successful answer carrying
            // the reason holds none of it.
            reason = refused.GetMessage().empty() ? HResultDescription(refused.GetHRESULT()) : refused.GetMessage();
            DiscardErrorInfo();
        }
        *pReason = Kelv::bstrdup(reason);
    });
}

HRESULT CZelm::ExportRefusal(ISBScope* pScope, BSTR* pReason)
{
    return Refusal(pScope, pReason, [&] {
        const std::unique_ptr<CZelmRunInfo> runInfo = BuildRunInfo(pScope);
        RefuseInputFiles(pScope, *runInfo);
    });
}

HRESULT CZelm::StartRefusal(ISBScope* pScope, BSTR* pReason)
{
    return Refusal(pScope, pReason, [&] { RefuseStart(pScope); });
}

HRESULT CZelm::CanExportFiles(ISBScope* pScope, VARIANT_BOOL* canExport)
{
    return Request([&] {
        OpenCheck(pScope, canExport);
        // The export's own preparation, nothing written: it goes exactly
        // when the export would.
        KelvBSTR reason;
        // ExportRefusal is called as a COM method, so its own argument or setup failures come back
        // as codes and Check rethrows them. Only an empty reason answers yes.
        Check(ExportRefusal(pScope, reason.Receive()));
        *canExport = reason.ToTString().empty() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Once the outputs, scope and components pass, the answer is always yes with an empty reason. Both
// outputs are cleared before the checks, so a null one still leaves the other set.
HRESULT CZelm::ShouldStartFiles(ISBScope* pScope, BSTR* reason, VARIANT_BOOL* shouldStart)
{
    return Request([&] {
        if (shouldStart)
            *shouldStart = VARIANT_FALSE;
        if (reason)
            *reason = nullptr;
        if (!reason || !shouldStart)
            throw KelvResult(E_POINTER, ZelmMessages::NoOutput);
        if (!pScope)
            throw KelvResult(E_INVALIDARG, ZelmMessages::NoDocument);
        CheckComponentsSetUp();
        *reason = Kelv::bstrdup("");
        *shouldStart = VARIANT_TRUE;
    });
}
