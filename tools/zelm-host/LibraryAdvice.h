#pragma once
// What the driver adds when the module cannot read the selected forcefield
// library: the library's name, every file it was looked for as, and how to
// select one.

#include <string>
#include <vector>

struct IZelm;
struct ISBScope;

namespace QzHost {
class HostApplication;
}

namespace ZelmHost {

// The files the selected library ("library" of the "ZelmLogic" state) is
// looked for as, in the order looked at: a path as given (".lib" added when
// it has no extension); a name, with or without ".lib", in the standard
// libraries' folder, then in the project folder. Empty when none is selected.
std::vector<std::string> LibraryCandidates(QzHost::HostApplication& host);

// Fails, naming it, when a file the selected library is looked for as is
// there but is no regular file (a pipe or a device): reading it would wait
// or never end.
void RefuseLibraryThatIsNoFile(QzHost::HostApplication& host);

// "" when the selected library's file can be read; else the lines that
// name the library, each file looked at with why it was not taken, and how
// to select a library.
std::string LibraryAdvice(QzHost::HostApplication& host);

// The message, followed by LibraryAdvice when it is the module's message of
// a library file it could not read or open, or by the driver's typing
// command when it is the module's message of atoms without forcefield types.
std::string WithLibraryAdvice(QzHost::HostApplication& host, const std::string& message,
                              const std::string& document = std::string());

// The elements of the scope's atoms that the selected library gives no
// species (the module's answer); none when there are none or the question
// fails (the command then meets the failure itself).
std::vector<std::string> MissingElements(IZelm* zelm, ISBScope* scope);

// "missing elements: Ti (the library "NAME" gives them no species: their
// charge in the deck is 0)", each element and the library's name shown as
// the driver shows a project's names. `check` lists it; `deck`, `export`
// and `run` warn with it.
std::string MissingElementsText(QzHost::HostApplication& host, const std::vector<std::string>& elements);

// Where a deck is written: the warning on standard error ("zelm-host:
// warning: " and MissingElementsText) when the library lacks an element of
// the scope's atoms. The deck is written all the same.
void WarnOfMissingElements(QzHost::HostApplication& host, IZelm* zelm, ISBScope* scope);

}  // namespace ZelmHost
