/*
 * Decides whether a structure document holds a run's atoms, and reads element symbols from archive
 * atom lines. A sorted table of the 118 element symbols backs a case-sensitive binary search. That
 * search both reads an atom line's element and judges the document's element symbols.
 * CheckDocumentMatchesRun reaches the document's atoms through two chained scope processors and
 * compares their count with the run's. It then compares elements atom by atom, through the index
 * map when that fits, and throws E_INVALIDARG at the first difference. Host turns each failing
 * host HRESULT into a thrown KelvResult.
 */
#include "readers/RunMatch.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "qorqm/DMUtilities.h"
#include "qorqm/MessageText.h"
#include "qorvira/ScopeUtilityHelper.h"

namespace {

const char* const WrongAtomCount = "Model has been modified and cannot be used for analysis: wrong number of atoms.";

// The element symbols, sorted for a binary search.
const std::array<std::string_view, 118>& Symbols()
{
    static const std::array<std::string_view, 118> symbols = [] {
        std::array<std::string_view, 118> s = {
            "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
            "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
            "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
            "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
            "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
            "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No",
            "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};
        // Sorted once, at first use, so that std::binary_search can search the table; the
        // comparison is case-sensitive, so "NA" is not found.
        std::sort(s.begin(), s.end());
        return s;
    }();
    return symbols;
}

std::string Capital(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

void Host(HRESULT hr)
{
    // FAILED passes success codes such as S_FALSE, so only failure codes throw.
    if (FAILED(hr)) {
        KelvResult::SetLastError(hr);
        throw KelvResult::LastErrorCheckNotS_OK();
    }
}

}  // namespace

bool IsElementSymbol(std::string_view symbol)
{
    return std::binary_search(Symbols().begin(), Symbols().end(), symbol);
}

std::string ArchiveAtomElement(std::string_view label, std::string_view elementWord)
{
    // An element word that is already a symbol wins over the label.
    if (IsElementSymbol(elementWord))
        return std::string(elementWord);
    // The label's capital and the small letter after it, else the capital alone.
    if (label.empty() || !std::isupper(static_cast<unsigned char>(label[0])))
        return std::string();
    // "Na1": 'N' is a capital, 'a' is small and "Na" is a symbol, so the result is "Na".
    if (label.size() > 1 && std::islower(static_cast<unsigned char>(label[1])) && IsElementSymbol(label.substr(0, 2)))
        return std::string(label.substr(0, 2));
    // "CA" tells no element: calcium, or a carbon's name.
    if (label.size() > 1 && std::isalpha(static_cast<unsigned char>(label[1])))
        return std::string();
    // Reached only when the second character is absent or not a letter: "O_shel" gives "O", and
    // "X1" gives "" because "X" is no symbol. A small letter that makes no symbol, as in "Cx1",
    // already gave "" above.
    return IsElementSymbol(label.substr(0, 1)) ? std::string(label.substr(0, 1)) : std::string();
}

void CheckDocumentMatchesRun(const KelvComPtr<ISBContainerRoot>& root, const KelvComPtr<ISBDocumentRoot>& document,
                             const RunAtoms& run, const CAtomicIndexMap& map)
{
    Kelv::CheckNullDereference(root.get());
    Kelv::CheckNullDereference(document.get());
    KelvComPtr<ISBScope> model;
    Host(document->get_ContentsAsScope(model.Receive()));
    Kelv::CheckNullDereference(model.get());
    CScopeUtilityHelper scopes(root.get());
    const auto process = [&](const KelvComPtr<ISBScope>& scope, const char* processor) {
        KelvComPtr<ISBScope> result;
        Host(scopes->ApplyScopeProcessor(scope.get(), KelvBSTR(processor).Get(), result.Receive()));
        Kelv::CheckNullDereference(result.get());
        return result;
    };
    // The inner call normalises to the periodic parent, and its result is then filtered to atoms.
    const KelvComPtr<ISBScope> atoms =
        process(process(model, "Normalization:Model3d!PeriodicParent"), "Filter:Model3d!Atom");
    KelvComPtr<ISBScopeObjects> objects;
    Host(atoms->get_Objects(objects.Receive()));
    Kelv::CheckNullDereference(objects.get());
    LONG count = 0;
    Host(objects->get_Count(&count));
    // The document by the name the project shows.
    KelvBSTR name;
    // A failed or empty name falls back to "the document" rather than throwing.
    const std::string shown =
        SUCCEEDED(document->get_DocumentName(name.Receive())) && !name.ToTString().empty()
            ? "the document \"" + MessageText::Excerpt(name.ToTString()) + "\""
            : std::string("the document");
    // The negative test comes first, so the cast to size_t never sees a negative count.
    if (count < 0 || static_cast<std::size_t>(count) != run.count)
        throw KelvResult(E_INVALIDARG, std::string(WrongAtomCount) + " " + Capital(shown) + " has " +
                                           std::to_string(count) + " atoms, the run " + std::to_string(run.count) +
                                           ".");
    // Elements are compared only when the run names one per atom; a run whose frames name none
    // passes on the count alone.
    if (run.elements.size() != run.count)
        return;
    // A map whose size differs from the document's count is ignored, and atoms are paired by
    // position.
    const bool mapped = map.IsInForce() && map.GetSize() == static_cast<ULONG>(count);
    for (LONG k = 1; k <= count; ++k) {
        // The mapped index is taken as 1-based; a mapped 0 wraps to the largest size_t and is
        // skipped by the bound test below.
        const std::size_t at = mapped ? static_cast<std::size_t>(map.MapDoc2Zelm(static_cast<ULONG>(k))) - 1
                                      : static_cast<std::size_t>(k - 1);
        if (at >= run.elements.size() || run.elements[at].empty())
            continue;
        KelvComPtr<IUnknown> item;
        Host(objects->Item(k, item.Receive()));
        const std::string element =
            DMUtilities::BasicUtilities::GetValue(item.QueryInterface<ISDObject>(), u"ElementSymbol").String();
        // A document atom whose element is not a recognised symbol is not compared.
        if (!IsElementSymbol(element) || element == run.elements[at])
            continue;
        throw KelvResult(E_INVALIDARG, "Model has been modified and cannot be used for analysis: wrong elements. "
                                       "Atom " + std::to_string(k) + " is " + element + " in " + shown + " but " +
                                           run.elements[at] + " in the run.");
    }
}
