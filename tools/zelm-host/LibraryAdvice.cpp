/*
 * Works out which forcefield library file the "library" value of the "ZelmLogic" state names, and
 * turns a missing or unreadable one into advice. LibraryCandidates yields one path for a selection
 * containing a slash or backslash, else the standard folder and then the project folder.
 * RefuseLibraryThatIsNoFile stops on a special file early. LibraryAdvice lists each candidate with
 * why it cannot be read. WithLibraryAdvice adds that advice only to module messages about library
 * files or the options dialog. The missing-element helpers name elements that the library gives no
 * species.
 */
#include "LibraryAdvice.h"

#include "com/regularfile.h"

#include "DriverSupport.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

#include "PrintableOutput.h"
#include "common/ZelmInterfaces.h"
#include "host/HostApplication.h"
#include "kelv/KelvSafeArray.h"
#include "kelv/kelv.h"
#include "qorqm/MessageText.h"
#include "qorqm/PathUtilities.h"
#include "qorvira/ZelmForcefieldLocator.h"
#include "qorvira/ZelmStandardLibraries.h"

namespace ZelmHost {
namespace {

namespace fs = std::filesystem;

std::string SelectedName(QzHost::HostApplication& host)
{
    // With no "ZelmLogic" state, the result is empty, which later reads as "no library is
    // selected".
    const KelvComPtr<QzHost::HostState> state = host.State("ZelmLogic");
    return state ? state->ValueText("library") : std::string();
}

std::string Lower(std::string text)
{
    // Each char is cast to unsigned char first, because std::tolower is undefined for negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Why a file cannot be read as a library, or "" when it can.
std::string Unreadable(const std::string& path)
{
    std::string why;
    const int fd = RegularFile::Open(path, why);
    if (fd >= 0) {
        ::close(fd);
        return std::string();
    }
    if (why == RegularFile::NotThere) {
        return "not there";
    }
    // A leading "is " is dropped so the reason reads inside parentheses, for example "(a
    // directory)" from "is a directory".
    return why.compare(0, 3, "is ") == 0 ? why.substr(3) : why;
}

// Whether the selected name makes a file name longer than a folder takes
// (its ".lib" file can then be neither found nor made).
bool NameTooLong(const std::string& name)
{
    const std::string file = fs::path(name).filename().string();
    // The 4 counts the ".lib" added to a bare name; 255 bytes is the usual limit for one name on a
    // filesystem, so a 252-character name gives 256 and is too long.
    return file.size() + 4 > 255;
}

}  // namespace

std::vector<std::string> LibraryCandidates(QzHost::HostApplication& host)
{
    const std::string name = SelectedName(host);
    if (name.empty()) {
        return {};
    }
    // A name with a slash or backslash is a path, resolved by the locator into a single candidate.
    if (name.find_first_of("/\\") != std::string::npos) {
        const KelvComPtr<QzHost::HostState> state = host.State("ZelmLogic");
        return {CZelmForcefieldLocator(static_cast<ISBState*>(state.get()), host.Root()).GetSelectedPath()};
    }
    std::string bare = name;
    // The ".lib" ending is stripped whatever its case, so "Water.LIB" becomes "Water"; a name that
    // is only ".lib" is kept whole.
    if (bare.size() > 4 && Lower(bare.substr(bare.size() - 4)) == ".lib") {
        bare.erase(bare.size() - 4);
    }
    const std::string standard = CZelmStandardLibraries(host.Root()).GetStandardLibrariesFolder();
    // The standard folder comes first; LibraryAdvice stops at the first readable candidate, so it
    // takes precedence over the project's copy.
    return {PathUtilities::Join(standard, bare + ".lib"), PathUtilities::Join(host.DocumentsFolder(), bare + ".lib")};
}

void RefuseLibraryThatIsNoFile(QzHost::HostApplication& host)
{
    for (const std::string& path : LibraryCandidates(host)) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        // Missing paths and directories pass here; only an existing special file is handed to
        // RequireInputFile.
        if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
            RequireInputFile(path, "the library");
        }
    }
}

std::string LibraryAdvice(QzHost::HostApplication& host)
{
    const std::string project = host.DocumentsFolder();
    const std::string how = "select one with: zelm-host state --project " + ShellQuoted(project) +
                            " ZelmLogic library NAME\n"
                            "  (NAME: a .lib file in the project, named with or without \".lib\", or the path of a "
                            ".lib file; examples/*.lib are example libraries to copy into the project)";
    const std::vector<std::string> candidates = LibraryCandidates(host);
    if (candidates.empty()) {
        return "no forcefield library is selected; " + how;
    }
    // A name too long for a file gets its own advice, because listing the candidates could not
    // help.
    if (NameTooLong(SelectedName(host))) {
        // No file can have that name: copying a library under it cannot work.
        return "the forcefield library's name \"" + MessageText::Excerpt(SelectedName(host)) +
               "\" is too long for a file name; select a library of a shorter name with: zelm-host state --project " +
               project + " ZelmLogic library NAME (NAME: a .lib file in the project, named with or without \".lib\")";
    }
    std::string looked;
    for (const std::string& path : candidates) {
        const std::string why = Unreadable(path);
        // One readable candidate is enough: no advice is given.
        if (why.empty()) {
            return std::string();
        }
        looked += "\n  " + MessageText::Excerpt(path) + " (" + why + ")";
    }
    return "the forcefield library \"" + MessageText::Excerpt(SelectedName(host)) + "\" was looked for as:" + looked + "\n" + how;
}

std::string WithLibraryAdvice(QzHost::HostApplication& host, const std::string& message, const std::string& document)
{
    // A message naming the options dialog gets the `types` command instead, because this host has
    // no dialog.
    if (message.find("Preparations Options dialog") != std::string::npos) {
        // This host's options dialog is a command.
        return message + "\nhere: assign forcefield types with: zelm-host types " +
               (document.empty() ? std::string("DOC.qsd") : ShellQuoted(document)) +
               " (each atom takes its element's symbol; --type ELEMENT=TYPE gives another)";
    }
    if (message.find("ZELM library file") == std::string::npos &&
        message.find("Problem reading library file") == std::string::npos && !NameTooLong(SelectedName(host))) {
        return message;
    }
    std::string advice;
    try {
        advice = LibraryAdvice(host);
    } catch (...) {
        // The advice is a help only: the module's message stands alone.
    }
    return advice.empty() ? message : message + "\n" + advice;
}

std::vector<std::string> MissingElements(IZelm* zelm, ISBScope* scope)
{
    VARIANT_BOOL all = VARIANT_FALSE;
    SAFEARRAY* missing = nullptr;
    // This is the same query that `check` shows; if it fails, the list is empty, so no warning is
    // printed.
    const HRESULT hr = zelm->AllAtomicChargesInLibrary2(scope, &missing, &all);
    const KelvSafeArray elements(missing);
    std::vector<std::string> names;
    if (FAILED(hr))
        return names;
    for (ULONG i = 0; i < elements.Count(); ++i)
        names.push_back(elements.GetString(static_cast<LONG>(i)));
    return names;
}

std::string MissingElementsText(QzHost::HostApplication& host, const std::vector<std::string>& elements)
{
    std::string text = "missing elements:";
    for (const std::string& element : elements)
        text += " " + ShownName(element);
    const std::string library = SelectedName(host);
    // The text says no library is selected, or names the selected one, and states that these
    // elements get charge 0 in the deck.
    return text + " (" + (library.empty() ? std::string("no library is selected") :
                                            "the library \"" + ShownName(library) + "\" gives them no species") +
           ": their charge in the deck is 0)";
}

void WarnOfMissingElements(QzHost::HostApplication& host, IZelm* zelm, ISBScope* scope)
{
    const std::vector<std::string> missing = MissingElements(zelm, scope);
    // The warning goes to standard error, so the command's normal output is unchanged.
    if (!missing.empty())
        std::cerr << "zelm-host: warning: " << MissingElementsText(host, missing) << "\n";
}

}  // namespace ZelmHost
