// The one rule by which a structure document is taken as the structure of a
// run: the structure update, the trajectory build, the structure import and
// their answers all ask it before anything is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hostapi/hostapi.h"
#include "kelv/kelv.h"
#include "qorvira/AtomicIndexMap.h"

// The atoms a run's frames give: how many, and, where the frames name them
// (an archive's atom lines), the element of each in the engine's order ("" for
// an atom whose element its line does not tell). No elements when the frames
// name none (a dynamics trajectory).
struct RunAtoms {
    std::size_t count = 0;
    std::vector<std::string> elements;
};

// The element an archive atom line names: its element word (the eighth word)
// when that is an element symbol, else its label's (the first word's) capital
// and the small letter after it, or the capital alone before no other letter,
// when they are one ("Na1", "O_shel"); "" when neither tells one ("CA", "X1").
std::string ArchiveAtomElement(std::string_view label, std::string_view elementWord);

// Whether `symbol` is an element symbol as a structure document writes it
// ("Na", "O"; not "NA", "Xx").
bool IsElementSymbol(std::string_view symbol);

// Refuses (E_INVALIDARG) a document whose atoms are not the run's: the
// periodic-parent atoms (every atom of the cell, in document order) must be
// `run.count` in number ("Model has been modified and cannot be used for
// analysis: wrong number of atoms."), and where the run names an atom's
// element and the document's atom has one, the two must be the same, atom
// for atom, the document's atom i taking the run's atom `map`(i) when the map
// is in force. The message names the first atom that differs and both
// elements. Nothing is changed.
void CheckDocumentMatchesRun(const KelvComPtr<ISBContainerRoot>& root, const KelvComPtr<ISBDocumentRoot>& document,
                             const RunAtoms& run, const CAtomicIndexMap& map);
