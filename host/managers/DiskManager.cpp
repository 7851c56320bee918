/*
 * Carries out the host's file and folder requests: renaming, deleting, copying and searching, path
 * splitting, safe file names, existence checks and per-path hidden marks. DiskManager and
 * FolderManager share a HostContext, which holds the documents folder, the core folder and the set
 * of hidden paths guarded by its mutex. Each interface method runs its body inside HostCall with
 * its interface id, narrows the BSTR arguments, logs the call and reports errors through Fail with
 * an HRESULT and a message. After a successful move or delete, hidden marks are moved or dropped
 * so the set follows the files on disk. PathService offers path splitting alone, and FolderManager
 * swaps the documents folder for its variable in both directions.
 */
#include "host/managers/DiskManager.h"

#include "host/managers/HostCall.h"

#include "qorqm/ClaimName.h"
#include "qorqm/DiskUtilities.h"
#include "qorqm/MessageText.h"
#include "qorqm/PathUtilities.h"
#include "qorqm/ReplaceFile.h"
#include "qorqm/SafeName.h"

#include <cerrno>
#include <filesystem>

namespace QzHost {

namespace fs = std::filesystem;

namespace {

// Returned when the source file or folder of a request is not on disk.
inline constexpr HRESULT HostFileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
// Returned when a target already stands and may not be replaced, or is of the wrong kind for an
// overwrite.
inline constexpr HRESULT HostAlreadyExists = HRESULT_FROM_WIN32(183); // ERROR_ALREADY_EXISTS

// The error_code overloads are used so that a failing status check gives false instead of
// throwing. IsFolder below works the same way.
bool IsFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool IsFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// symlink_status looks at a link itself, so a link counts as existing even when it points nowhere.
// A status that cannot be read gives false.
bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

// Out parameters passed through here are optional: a null pointer simply receives nothing.
void StoreOptional(BSTR* out, const std::string& text)
{
    if (out)
        *out = Kelv::bstrdup(text);
}

// The enumeration handed out by FindFiles.
class FileEnumerator final : public CKelvUnknown, public ISBFileEnumerator {
public:
    // Takes the whole list of found paths. The read position m_next starts at the first entry.
    explicit FileEnumerator(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

    KELV_DELEGATE_IUNKNOWN
    HRESULT DelegatedQueryInterface(REFIID iid, void** out) override
    {
        // Only the enumerator interface is answered here; every other id goes to the base class.
        if (iid == IID_ISBFileEnumerator)
            return FinishQI(static_cast<ISBFileEnumerator*>(this), out);
        return CKelvUnknown::DelegatedQueryInterface(iid, out);
    }

    // Copies up to count paths from the read position into fresh BSTRs and advances the position.
    // For example, with 5 paths, the position at 3 and count 4, two strings are fetched, the
    // position ends at 5 and the result is S_FALSE.
    HRESULT Next(ULONG count, BSTR* entries, ULONG* pFetched) override
    {
        return HostCall(IID_ISBFileEnumerator, [&]() -> HRESULT {
            if (pFetched)
                *pFetched = 0;
            // Fail does not return here, so the loop below never writes through a null array.
            if (count > 0 && !entries)
                Fail(E_POINTER, "No array supplied for the entries.");
            ULONG fetched = 0;
            try {
                while (fetched < count && m_next < m_paths.size()) {
                    entries[fetched] = Kelv::bstrdup(m_paths[m_next]);
                    ++fetched;
                    ++m_next;
                }
            } catch (...) {
                for (ULONG i = 0; i < fetched; ++i) {
                    SysFreeString(entries[i]);
                    entries[i] = nullptr;
                }
                throw;
            }
            if (pFetched)
                *pFetched = fetched;
            return fetched == count ? S_OK : S_FALSE;
        });
    }
    // Runs outside HostCall. Skipping past the end stops at the end: with 5 paths and the position
    // at 4, Skip(3) sets the position to 5 and returns S_FALSE.
    HRESULT Skip(ULONG count) override
    {
        const std::size_t left = m_paths.size() - m_next;
        if (count > left) {
            m_next = m_paths.size();
            return S_FALSE;
        }
        m_next += count;
        return S_OK;
    }
    // Rewinds only the position; the list of paths stays as it was found.
    HRESULT Reset() override
    {
        m_next = 0;
        return S_OK;
    }

private:
    std::vector<std::string> m_paths;
    // Index of the next path that Next hands out; it always lies between 0 and m_paths.size().
    std::size_t m_next = 0;
};

} // namespace

// The drive is always empty. The name is the file part with the extension cut off its end: if
// ExtensionFromPath gives ".txt" for "report.txt", the name is "report".
void SplitPathParts(const std::string& path, std::string& drive, std::string& directory, std::string& name,
                    std::string& extension)
{
    drive.clear();
    std::string file;
    PathUtilities::FolderAndFileNameFromPath(path, directory, file);
    extension = PathUtilities::ExtensionFromPath(file);
    name = file.substr(0, file.size() - extension.size());
}

// ------------------------------------------------------------- disk manager

KelvComPtr<DiskManager> DiskManager::Create(std::shared_ptr<HostContext> context)
{
    return KelvComPtr<DiskManager>::Adopt(new DiskManager(std::move(context)));
}

// Holds the context shared with the other managers, so hidden marks and folder notes live in one
// place.
DiskManager::DiskManager(std::shared_ptr<HostContext> context) : m_context(std::move(context)) {}

// One object answers both the disk manager and the file search interfaces.
HRESULT DiskManager::DelegatedQueryInterface(REFIID iid, void** out)
{
    if (iid == IID_ISBDiskManager)
        return FinishQI(static_cast<ISBDiskManager*>(this), out);
    if (iid == IID_ISBFileSearch)
        return FinishQI(static_cast<ISBFileSearch*>(this), out);
    return CKelvUnknown::DelegatedQueryInterface(iid, out);
}

// Asks ClaimNameFor for a free name derived from target for the item already made at `made`. The
// claimed path is what callers report as the new name. EEXIST maps to HostAlreadyExists and any
// other failure to E_ACCESSDENIED.
std::string DiskManager::TakeUniqueName(const std::string& made, const std::string& target, bool folder) const
{
    const DiskUtilities::ClaimedName claim = DiskUtilities::ClaimNameFor(
        made, target, folder ? DiskUtilities::ClaimKind::Folder : DiskUtilities::ClaimKind::File);
    if (!claim)
        Fail(claim.error == EEXIST ? HostAlreadyExists : E_ACCESSDENIED,
             "\"" + MessageText::Excerpt(target) + "\" cannot be made: " + DiskUtilities::ClaimFailure(claim) + ".");
    return claim.path;
}

// A target that is absent is returned as it stands. A present target is accepted only with
// SBDiskOverwrite and only if it is of the same kind: for example, copying a file onto an existing
// folder fails with "exists and is not a file".
std::string DiskManager::ResolveTarget(const std::string& target, LONG flags, bool folder) const
{
    if (!Exists(target))
        return target;
    if (flags & SBDiskOverwrite) {
        if (folder ? !IsFolder(target) : !IsFile(target))
            Fail(HostAlreadyExists, "\"" + target + "\" exists and is not a " + (folder ? "folder" : "file") + ".");
        return target;
    }
    Fail(HostAlreadyExists, "\"" + target + "\" exists already.");
}

// Rewrites every mark that IsInside places within `from` to the same tail under `to`: with from
// "/p/a" and to "/p/b", "/p/a/x.txt" becomes "/p/b/x.txt". New marks are gathered apart and
// inserted after the loop, so the erasing walk never meets them.
void DiskManager::MoveHiddenMark(const std::string& from, const std::string& to)
{
    std::lock_guard<std::mutex> lock(m_context->mutex);
    std::set<std::string> moved;
    for (auto it = m_context->hiddenFiles.begin(); it != m_context->hiddenFiles.end();) {
        if (HostPaths::IsInside(from, *it)) {
            moved.insert(to + it->substr(from.size()));
            it = m_context->hiddenFiles.erase(it);
        } else {
            ++it;
        }
    }
    m_context->hiddenFiles.insert(moved.begin(), moved.end());
}

// Removes, under the context mutex, every mark lying within the given file or folder.
void DiskManager::DropHiddenMarks(const std::string& pathOrFolder)
{
    std::lock_guard<std::mutex> lock(m_context->mutex);
    for (auto it = m_context->hiddenFiles.begin(); it != m_context->hiddenFiles.end();) {
        if (HostPaths::IsInside(pathOrFolder, *it))
            it = m_context->hiddenFiles.erase(it);
        else
            ++it;
    }
}

// Marks are stored in HostPaths::Normal form, as put_Hidden stores them, so the query is
// normalized the same way before the lookup.
bool DiskManager::IsHidden(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_context->mutex);
    return m_context->hiddenFiles.count(HostPaths::Normal(path)) > 0;
}

// Returns a copy taken under the lock, so callers can walk it without holding the mutex.
std::vector<std::string> DiskManager::HiddenFiles() const
{
    std::lock_guard<std::mutex> lock(m_context->mutex);
    return std::vector<std::string>(m_context->hiddenFiles.begin(), m_context->hiddenFiles.end());
}

HRESULT DiskManager::RenameFolder(BSTR oldName, BSTR newName, LONG flags, BSTR* pActualName)
{
    return HostCall(IID_ISBDiskManager, [&] {
        // The out string is nulled first, so a failed call leaves it null.
        RequireOut(pActualName);
        *pActualName = nullptr;
        const std::string oldText = Narrow(oldName);
        const std::string newText = Narrow(newName);
        Log("DiskManager", "RenameFolder", {Quote(oldText), Quote(newText), Hex(flags)});
        const std::string from = HostPaths::Normal(oldText);
        if (from.empty() || !IsFolder(from))
            Fail(HostFileNotFound, "The folder \"" + oldText + "\" does not exist.");
        std::string to;
        // A new name without a separator is taken as a sibling in the old folder's parent:
        // "/p/docs/old" with "new" becomes "/p/docs/new". Any other name is used as a full path.
        if (newText.find_first_of("/\\") == std::string::npos)
            to = HostPaths::Normal(PathUtilities::Join(fs::path(from).parent_path().string(), newText));
        else
            to = HostPaths::Normal(newText);
        if (to.empty())
            Fail(E_INVALIDARG, "A folder cannot be renamed to an empty name.");
        // Renaming to the same path changes nothing on disk and just returns the name.
        if (to != from) {
            if (HostPaths::IsInside(from, to))
                Fail(E_INVALIDARG, "The folder \"" + oldText + "\" cannot be moved into itself.");
            // Refuses any target that holds the documents folder, so that folder can be neither
            // moved onto nor replaced.
            if (HostPaths::IsInside(to, m_context->documentsFolder))
                Fail(E_ACCESSDENIED, "The folder \"" + to + "\" may not be replaced.");
            // With SBDiskMakeUnique the name comes from the claim. ResolveTarget and the rename
            // below are not used in this branch.
            if (flags & SBDiskMakeUnique) {
                to = TakeUniqueName(from, to, true);
            } else {
                // A target that passed ResolveTarget with the overwrite flag is removed before the
                // rename; ENOENT means it is already gone and is not an error.
                to = ResolveTarget(to, flags, true);
                std::error_code error;
                if (Exists(to)) {
                    if (const int removed = DiskUtilities::RemoveFolder(to); removed != 0 && removed != ENOENT)
                        error = std::error_code(removed, std::generic_category());
                }
                if (!error)
                    fs::rename(from, to, error);
                // The error value, either an errno from RemoveFolder or the rename's code, is
                // passed to HRESULT_FROM_WIN32 as it is.
                if (error)
                    Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(error.value())),
                         "The folder \"" + oldText + "\" cannot be renamed to \"" + to + "\": " + error.message());
            }
            // Marks and the context are updated only once the folder stands at its new path.
            MoveHiddenMark(from, to);
            m_context->NoteFolderMoved(from, to);
        }
        *pActualName = Kelv::bstrdup(to);
    });
}

HRESULT DiskManager::DeleteFolder(BSTR name, LONG flags)
{
    return HostCall(IID_ISBDiskManager, [&]() -> HRESULT {
        const std::string text = Narrow(name);
        Log("DiskManager", "DeleteFolder", {Quote(text), Hex(flags)});
        const std::string folder = HostPaths::Normal(text);
        // Refuses an empty path, the root, and any folder holding the documents folder.
        if (folder.empty() || folder == "/" || HostPaths::IsInside(folder, m_context->documentsFolder))
            Fail(E_ACCESSDENIED, "The folder \"" + text + "\" may not be deleted.");
        // A folder that is already absent is not an error; the caller gets S_FALSE.
        if (!Exists(folder))
            return S_FALSE;
        if (!IsFolder(folder))
            Fail(E_INVALIDARG, "\"" + text + "\" is not a folder.");
        std::error_code error;
        if (flags & SBDiskRecursive) {
            // Whole: under a temporary name first, then emptied through
            // descriptors (a link swapped in on the way removes nothing).
            if (const int removed = DiskUtilities::RemoveFolder(folder); removed != 0 && removed != ENOENT)
                error = std::error_code(removed, std::generic_category());
        } else
            fs::remove(folder, error);
        if (error)
            Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(error.value())),
                 "The folder \"" + text + "\" cannot be deleted: " + error.message());
        // Marks inside the folder go with it, and the context is told the folder is gone.
        DropHiddenMarks(folder);
        m_context->NoteFolderGone(folder);
        return S_OK;
    });
}

HRESULT DiskManager::SplitPath(BSTR path, BSTR* pDrive, BSTR* pDirectory, BSTR* pFileName, BSTR* pExtension)
{
    return HostCall(IID_ISBDiskManager, [&] {
        const std::string text = Narrow(path);
        Log("DiskManager", "SplitPath", {Quote(text)});
        std::string drive, directory, name, extension;
        // Each of the four outputs is optional; only the ones supplied are filled.
        SplitPathParts(text, drive, directory, name, extension);
        StoreOptional(pDrive, drive);
        StoreOptional(pDirectory, directory);
        StoreOptional(pFileName, name);
        StoreOptional(pExtension, extension);
    });
}

HRESULT DiskManager::MakeSafeFileName(BSTR name, VARIANT_BOOL windowsSafeOnly, VARIANT_BOOL allowWildCharacters,
                                      BSTR* pSafeName)
{
    return HostCall(IID_ISBDiskManager, [&] {
        RequireOut(pSafeName);
        *pSafeName = nullptr;
        const std::string text = Narrow(name);
        Log("DiskManager", "MakeSafeFileName",
            {Quote(text), BoolText(windowsSafeOnly != VARIANT_FALSE), BoolText(allowWildCharacters != VARIANT_FALSE)});
        // Any nonzero VARIANT_BOOL counts as true for both options.
        StoreString(pSafeName, QorQMUtilities::MakeSafeFileName(text, windowsSafeOnly != VARIANT_FALSE,
                                                              allowWildCharacters != VARIANT_FALSE));
    });
}

HRESULT DiskManager::get_Hidden(BSTR path, VARIANT_BOOL* pHidden)
{
    return HostCall(IID_ISBDiskManager, [&] {
        RequireOut(pHidden);
        *pHidden = IsHidden(Narrow(path)) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT DiskManager::put_Hidden(BSTR path, VARIANT_BOOL hidden)
{
    return HostCall(IID_ISBDiskManager, [&] {
        const std::string text = Narrow(path);
        Log("DiskManager", "put_Hidden", {Quote(text), BoolText(hidden != VARIANT_FALSE)});
        const std::string file = HostPaths::Normal(text);
        // Only an existing path can be marked, and folders pass this check too. Since the marks
        // form a set, hiding twice or unhiding an unmarked path changes nothing.
        if (file.empty() || !Exists(file))
            Fail(HostFileNotFound, "The file \"" + text + "\" does not exist.");
        std::lock_guard<std::mutex> lock(m_context->mutex);
        if (hidden != VARIANT_FALSE)
            m_context->hiddenFiles.insert(file);
        else
            m_context->hiddenFiles.erase(file);
    });
}

HRESULT DiskManager::IsExisting(BSTR path, VARIANT_BOOL* pExists)
{
    return HostCall(IID_ISBDiskManager, [&] {
        RequireOut(pExists);
        const std::string text = Narrow(path);
        Log("DiskManager", "IsExisting", {Quote(text)});
        // A path that normalizes to empty reads as not existing.
        const std::string file = HostPaths::Normal(text);
        *pExists = !file.empty() && Exists(file) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

void DiskManager::RequireStaysInProject(const std::string& source, const std::string& target) const
{
    // A nonempty text from LinkLeavingProject is the reason the place is refused, and it is quoted
    // in the ERROR_CANTWRITE message.
    const std::string leaving = LinkLeavingProject(target, m_context->documentsFolder);
    if (!leaving.empty())
        Fail(HRESULT_FROM_WIN32(ERROR_CANTWRITE), "The file \"" + MessageText::Excerpt(source) +
                                                      "\" cannot be copied to \"" + MessageText::Excerpt(target) +
                                                      "\": " + leaving + ".");
}

void DiskManager::CopyWithin(const std::string& source, const std::string& from, const std::string& to) const
{
    std::string why;
    // CopyFileContents is given the documents folder, and on failure its reason text `why` ends
    // the message.
    if (!CopyFileContents(from, to, &why, m_context->documentsFolder))
        Fail(HRESULT_FROM_WIN32(ERROR_CANTWRITE), "The file \"" + MessageText::Excerpt(source) +
                                                      "\" cannot be copied to \"" + MessageText::Excerpt(to) +
                                                      "\": " + why + ".");
}

std::string DiskManager::Copy(const std::string& source, const std::string& target, LONG flags)
{
    const std::string from = HostPaths::Normal(source);
    // The source must be a regular file, and the target must be neither empty nor the source
    // itself.
    if (from.empty() || !IsFile(from))
        Fail(HostFileNotFound, "The file \"" + source + "\" does not exist.");
    std::string to = HostPaths::Normal(target);
    if (to.empty())
        Fail(E_INVALIDARG, "No target was given for copying \"" + source + "\".");
    if (to == from)
        Fail(E_INVALIDARG, "The file \"" + source + "\" cannot be copied onto itself.");
    if (flags & SBDiskMakeUnique) // the place first: nothing is claimed through a link leaving the project
        RequireStaysInProject(source, fs::path(to).parent_path().string());
    // Without SBDiskMakeUnique the target is resolved against the overwrite flag and written
    // directly under its own name.
    if (!(flags & SBDiskMakeUnique)) {
        to = ResolveTarget(to, flags, false);
        CopyWithin(source, from, to);
        return to;
    }
    // The copy is made whole beside its series, then takes its name.
    const std::string temporary = TemporaryNameOf(to);
    std::string why;
    if (!CopyFileContents(from, temporary, &why, m_context->documentsFolder)) {
        std::remove(temporary.c_str());
        Fail(HRESULT_FROM_WIN32(ERROR_CANTWRITE), "The file \"" + MessageText::Excerpt(source) +
                                                      "\" cannot be copied to \"" + MessageText::Excerpt(to) +
                                                      "\": " + why + ".");
    }
    try {
        return TakeUniqueName(temporary, to, false);
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
}

HRESULT DiskManager::CopyFile(BSTR source, BSTR target, LONG flags, BSTR* pNewName)
{
    return HostCall(IID_ISBDiskManager, [&] {
        // The new name is optional. It is nulled first and is filled only when the copy succeeds.
        if (pNewName)
            *pNewName = nullptr;
        const std::string from = Narrow(source);
        const std::string to = Narrow(target);
        Log("DiskManager", "CopyFile", {Quote(from), Quote(to), Hex(flags), pNewName ? "out" : "null"});
        StoreOptional(pNewName, Copy(from, to, flags));
    });
}

HRESULT DiskManager::DeleteFile(BSTR path, LONG flags)
{
    return HostCall(IID_ISBDiskManager, [&]() -> HRESULT {
        const std::string text = Narrow(path);
        Log("DiskManager", "DeleteFile", {Quote(text), Hex(flags)});
        const std::string file = HostPaths::Normal(text);
        // A missing file is not an error; the caller gets S_FALSE.
        if (file.empty() || !Exists(file))
            return S_FALSE;
        if (IsFolder(file))
            Fail(E_INVALIDARG, "\"" + text + "\" is a folder, not a file.");
        std::error_code error;
        // ENOENT from RemoveFile means the file went away between the check and the removal, and
        // counts as success.
        if (const int removed = DiskUtilities::RemoveFile(file); removed != 0 && removed != ENOENT)
            error = std::error_code(removed, std::generic_category());
        if (error)
            Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(error.value())),
                 "The file \"" + text + "\" cannot be deleted: " + error.message());
        // Only marks within the deleted path are dropped; the context gets no note for files.
        DropHiddenMarks(file);
        return S_OK;
    });
}

HRESULT DiskManager::RenameFile(BSTR source, BSTR target, LONG flags, BSTR* pNewName)
{
    return HostCall(IID_ISBDiskManager, [&] {
        if (pNewName)
            *pNewName = nullptr;
        const std::string sourceText = Narrow(source);
        const std::string targetText = Narrow(target);
        Log("DiskManager", "RenameFile", {Quote(sourceText), Quote(targetText), Hex(flags), pNewName ? "out" : "null"});
        const std::string from = HostPaths::Normal(sourceText);
        if (from.empty() || !IsFile(from))
            Fail(HostFileNotFound, "The file \"" + sourceText + "\" does not exist.");
        std::string to = HostPaths::Normal(targetText);
        if (to.empty())
            Fail(E_INVALIDARG, "No new name was given for \"" + sourceText + "\".");
        if (to != from) {
            std::error_code error;
            // The claim takes the next free name for the file. EXDEV means the target lies on
            // another file system, so a unique copy is made there and the source is then removed.
            if (flags & SBDiskMakeUnique) {
                // The file itself takes the next free name; from another
                // file system, a whole copy of it does.
                const DiskUtilities::ClaimedName moved =
                    DiskUtilities::ClaimNameFor(from, to, DiskUtilities::ClaimKind::File);
                if (moved) {
                    to = moved.path;
                } else if (moved.error == EXDEV) {
                    to = Copy(sourceText, to, SBDiskMakeUnique);
                    fs::remove(from, error);
                } else {
                    Fail(moved.error == EEXIST ? HostAlreadyExists : E_ACCESSDENIED,
                         "\"" + MessageText::Excerpt(to) + "\" cannot be made: " + DiskUtilities::ClaimFailure(moved) +
                             ".");
                }
            } else {
                // A plain rename first; across file systems it becomes a copy to the resolved
                // target followed by removing the source.
                to = ResolveTarget(to, flags, false);
                fs::rename(from, to, error);
                if (error == std::errc::cross_device_link) {
                    error.clear();
                    CopyWithin(sourceText, from, to);
                    fs::remove(from, error);
                }
            }
            // error holds either the rename's failure or the failure to remove the source after a
            // copy.
            if (error)
                Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(error.value())),
                     "The file \"" + sourceText + "\" cannot be renamed to \"" + to + "\": " + error.message());
            // The target's old marks are dropped before the source's marks are carried over, so a
            // replaced file's mark does not outlive it.
            DropHiddenMarks(to);
            MoveHiddenMark(from, to);
        }
        StoreOptional(pNewName, to);
    });
}

HRESULT DiskManager::FindFiles(BSTR pattern, ISBFileEnumerator** ppFiles)
{
    return HostCall(IID_ISBFileSearch, [&] {
        RequireOut(ppFiles);
        *ppFiles = nullptr;
        const std::string text = Narrow(pattern);
        Log("DiskManager", "FindFiles", {Quote(text)});
        std::string folder;
        std::string namePattern;
        // The pattern is split into a folder and a file pattern, and wildcards are accepted only
        // in the file pattern.
        PathUtilities::FolderAndFileNameFromPath(text, folder, namePattern);
        if (folder.find_first_of("*?") != std::string::npos)
            Fail(E_INVALIDARG, "Wild characters may stand only in the file name of \"" + text + "\".");
        if (namePattern.empty())
            Fail(E_INVALIDARG, "The search \"" + text + "\" names no file pattern.");
        std::vector<std::string> paths;
        // An empty folder part searches the current folder. The enumerator takes the found list as
        // a whole, so a later Next reads a fixed snapshot of the search.
        DiskUtilities::AddItemsFromFolder(folder.empty() ? std::string(".") : folder, namePattern, paths);
        *ppFiles = new FileEnumerator(std::move(paths));
    });
}

// ------------------------------------------------------------- path service

KelvComPtr<PathService> PathService::Create()
{
    // Holds no context: path splitting needs no shared state.
    return KelvComPtr<PathService>::Adopt(new PathService());
}

HRESULT PathService::DelegatedQueryInterface(REFIID iid, void** out)
{
    if (iid == IID_ISBPathService)
        return FinishQI(static_cast<ISBPathService*>(this), out);
    return CKelvUnknown::DelegatedQueryInterface(iid, out);
}

// The same split as DiskManager::SplitPath, logged and reported under the path service interface.
HRESULT PathService::SplitPath(BSTR path, BSTR* pDrive, BSTR* pDirectory, BSTR* pFileName, BSTR* pExtension)
{
    return HostCall(IID_ISBPathService, [&] {
        const std::string text = Narrow(path);
        Log("PathService", "SplitPath", {Quote(text)});
        std::string drive, directory, name, extension;
        SplitPathParts(text, drive, directory, name, extension);
        StoreOptional(pDrive, drive);
        StoreOptional(pDirectory, directory);
        StoreOptional(pFileName, name);
        StoreOptional(pExtension, extension);
    });
}

// ----------------------------------------------------------- folder manager

KelvComPtr<FolderManager> FolderManager::Create(std::shared_ptr<HostContext> context)
{
    return KelvComPtr<FolderManager>::Adopt(new FolderManager(std::move(context)));
}

// Shares the context to read the documents and core folders.
FolderManager::FolderManager(std::shared_ptr<HostContext> context) : m_context(std::move(context)) {}

HRESULT FolderManager::DelegatedQueryInterface(REFIID iid, void** out)
{
    if (iid == IID_ISBFolderManager)
        return FinishQI(static_cast<ISBFolderManager*>(this), out);
    return CKelvUnknown::DelegatedQueryInterface(iid, out);
}

// Replaces every occurrence of the variable with the documents folder. The search resumes in the
// input after each match, so inserted folder text is never scanned again.
std::string FolderManager::Expand(const std::string& path) const
{
    const std::string variable = ProjectDocumentsFolderVariable;
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = path.find(variable); at != std::string::npos; at = path.find(variable, start)) {
        result += path.substr(start, at - start) + m_context->documentsFolder;
        start = at + variable.size();
    }
    return result + path.substr(start);
}

// Only normalized paths within the documents folder are compacted; any other path comes back
// exactly as given, not normalized. With documents folder "/home/p", "/home/p/a.txt" becomes the
// variable followed by "/a.txt". When the folder is "/", nothing is cut, so the leading slash is
// kept.
std::string FolderManager::Compact(const std::string& path) const
{
    const std::string normal = HostPaths::Normal(path);
    const std::string& folder = m_context->documentsFolder;
    if (normal.empty() || !HostPaths::IsInside(folder, normal))
        return path;
    return ProjectDocumentsFolderVariable + normal.substr(folder == "/" ? 0 : folder.size());
}

HRESULT FolderManager::ExpandPath(BSTR path, BSTR* pExpanded)
{
    return HostCall(IID_ISBFolderManager, [&] {
        RequireOut(pExpanded);
        *pExpanded = nullptr;
        const std::string text = Narrow(path);
        Log("FolderManager", "ExpandPath", {Quote(text)});
        // The path is expanded as text, and nothing on disk is checked.
        StoreString(pExpanded, Expand(text));
    });
}

HRESULT FolderManager::CompactPath(BSTR path, BSTR* pCompacted)
{
    return HostCall(IID_ISBFolderManager, [&] {
        RequireOut(pCompacted);
        *pCompacted = nullptr;
        const std::string text = Narrow(path);
        Log("FolderManager", "CompactPath", {Quote(text)});
        // As with ExpandPath, only text is compared, and nothing on disk is checked.
        StoreString(pCompacted, Compact(text));
    });
}

HRESULT FolderManager::get_CoreFolder(BSTR* pFolder)
{
    // Neither logged nor checked; the core folder is returned as the context holds it.
    return HostCall(IID_ISBFolderManager, [&] { StoreString(pFolder, m_context->coreFolder); });
}

} // namespace QzHost
