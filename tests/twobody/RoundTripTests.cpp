// Libraries with core-shell and two-body interactions read, written and read
// again through the forcefield.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>

#include "common/TempFolder.h"
#include "forcefield/ZelmForcefield.h"
#include "forcefield/ZelmServerDescription.h"
#include "kelv/kelv.h"

using QzTest::ReadFile;
using QzTest::TempFolder;

namespace {

// A one-byte literal joined by string-literal concatenation into the expected unit text of buck's
// third parameter, so that unit is compared byte for byte.
#define AA "\xC5"

// The path is built from the QZ_TEST_DATA macro, which must be defined when this file is built.
// For example, DataFile("oxide.lib") gives QZ_TEST_DATA followed by /twobody/oxide.lib.
std::string DataFile(const std::string& name)
{
    return std::string(QZ_TEST_DATA) + "/twobody/" + name;
}

// Each test makes one description and hands the same one to every forcefield it reads, whether on
// the first read or on a reread.
ServerDescriptionPtr Server()
{
    return boost::make_shared<CZelmServerDescription>();
}

// Captures WriteLibrary's output in memory, so a test can compare the exact text or write it to a
// temporary file and read it back.
std::string Written(const CZelmForcefield& forcefield)
{
    std::ostringstream text;
    forcefield.WriteLibrary(text);
    return text.str();
}

// Returns the first entry, in entry order, whose keyword matches, so for a keyword held twice,
// such as botw, only the first is found. A missing keyword throws, which gtest reports as a
// failure of the test.
const CInteraction& Find(const CForcefield& forcefield, const std::string& keyword)
{
    for (const CForcefield::InteractionEntry& entry : forcefield.GetInteractionEntries()) {
        if (entry.interaction->GetFunctionalFormKeyword() == keyword)
            return *entry.interaction;
    }
    throw std::runtime_error("no interaction of " + keyword);
}

// The rows below call it only for options their form has, such as kcal and intra of buck.
unsigned BooleanIndex(const CInteraction& interaction, const std::string& option)
{
    return static_cast<unsigned>(interaction.GetFunctionalForm()->IndexOfBooleanOption(option));
}

// An option the form does not have reads as off, so the expectation fails instead of stopping the
// test.
bool On(const CInteraction& interaction, const std::string& option)
{
    const int index = interaction.GetFunctionalForm()->IndexOfBooleanOption(option);
    return index >= 0 && interaction.GetBooleanOptionValue(static_cast<unsigned>(index));
}

// Values, units, fit states and options of every interaction, one line each,
// in text order.
std::string Model(const CForcefield& forcefield)
{
    // A multiset sorts the lines and keeps duplicates. Two forcefields therefore compare equal
    // when they hold the same interactions in any entry order, and two identical entries are still
    // counted twice.
    std::multiset<std::string> lines;
    for (const CForcefield::InteractionEntry& entry : forcefield.GetInteractionEntries()) {
        std::ostringstream text;
        // Seventeen significant digits print any double so that it reads back as the same value,
        // so a value changed only in its last bit makes two models differ.
        text.precision(17);
        const CInteraction& interaction = *entry.interaction;
        text << interaction.GetFunctionalFormKeyword();
        for (const AtomTypePtr& atomType : entry.atomTypes)
            text << " [" << atomType->GetName() << "]";
        for (const CParameter& parameter : interaction.GetParameters())
            text << " " << parameter.GetName() << "=" << parameter.GetValue() << parameter.GetUnit()
                 << (parameter.IsToBeFitted() ? "*" : "");
        for (const CBooleanOption& option : interaction.GetBooleanOptions())
            text << (option.GetValue() ? " +" + option.GetName() : "");
        for (const CIntegerOption& option : interaction.GetIntegerOptions())
            text << " " << option.GetName() << "=" << option.GetValue();
        // Integer and double options are printed whatever their value, but a double option's
        // enabled state is not printed.
        for (const CDoubleOption& option : interaction.GetDoubleOptions())
            text << " " << option.GetName() << "=" << option.GetValue();
        lines.insert(text.str());
    }
    std::string model;
    for (const std::string& line : lines)
        model += line + "\n";
    return model;
}

}  // namespace

TEST(TwoBodyRoundTrip, EveryFormReadsWritesAndReadsBackTheSame)
{
    const ServerDescriptionPtr server = Server();
    const CZelmForcefield first(DataFile("every-form.lib"), *server);

    std::set<std::string> keywords;
    for (const CForcefield::InteractionEntry& entry : first.GetInteractionEntries())
        keywords.insert(entry.interaction->GetFunctionalFormKeyword());
    EXPECT_EQ(first.GetInteractionEntries().size(), 32u);
    // There are thirty-two entries over 31 keywords. botw is held twice, as the next test counts,
    // so every other form appears exactly once.
    EXPECT_EQ(keywords.size(), 31u);

    const std::string text = Written(first);
    TempFolder files("twobody");
    // Write returns the path of the file it made, and the reader is given that path.
    const std::string written = files.Write("written.lib", text);
    const CZelmForcefield second(written, *server);
    EXPECT_EQ(Model(second), Model(first));
    // Writing the reread library must give the first text again, so writing is stable after one
    // pass and not merely equal in model.
    EXPECT_EQ(Written(second), text);
    // Both reads must keep the same lines aside, so the written text carries them into the second
    // read.
    EXPECT_EQ(second.GetKeptLines(), first.GetKeptLines());
}

TEST(TwoBodyRoundTrip, ValuesOptionsAndFlagsAsWritten)
{
    const ServerDescriptionPtr server = Server();
    const CZelmForcefield library(DataFile("every-form.lib"), *server);

    // A polynomial in kJ/mol keeps its unit and its values.
    const CInteraction& poly = Find(library, "poly");
    EXPECT_TRUE(On(poly, "kjmol"));
    EXPECT_TRUE(On(poly, "harmonic"));
    // Integer option 0 of poly is its order, 3 here. With harmonic on, this poly has the seven
    // parameters checked next, of which index 4 is r0.
    EXPECT_EQ(poly.GetIntegerOptionValue(0), 3);
    ASSERT_EQ(poly.GetParameters().size(), 7u);
    EXPECT_EQ(poly.GetParameter(0).GetValue(), 96.0);
    EXPECT_EQ(poly.GetParameter(0).GetUnit(), "kJ/mol");
    EXPECT_EQ(poly.GetParameter(4).GetName(), "r0");
    EXPECT_EQ(poly.GetParameter(4).GetValue(), 2.0);
    EXPECT_EQ(poly.GetParameter(6).GetValue(), 6.0);
    EXPECT_TRUE(poly.GetParameter(4).IsToBeFitted());
    EXPECT_FALSE(poly.GetParameter(2).IsToBeFitted());

    const CInteraction& glue = Find(library, "srgl");
    ASSERT_EQ(glue.GetParameters().size(), 15u);
    EXPECT_EQ(glue.GetParameter(0).GetValue(), 4.0);
    EXPECT_EQ(glue.GetParameter(2).GetValue(), 6.0);
    EXPECT_EQ(glue.GetParameter(14).GetValue(), 12.0);

    const CInteraction& ljbuf = Find(library, "ljbuf");
    // The option indices run m then n, while the written form line names 9 before 12, as the next
    // test requires.
    EXPECT_EQ(ljbuf.GetIntegerOptionValue(1), 9);   // n
    EXPECT_EQ(ljbuf.GetIntegerOptionValue(0), 12);  // m
    EXPECT_EQ(ljbuf.GetDoubleOptionValue(0), 0.5);
    EXPECT_TRUE(On(ljbuf, "intra"));
    EXPECT_TRUE(On(ljbuf, "bond"));
    EXPECT_TRUE(ljbuf.GetParameter(2).IsToBeFitted());

    const CInteraction& buck = Find(library, "buck");
    EXPECT_TRUE(On(buck, "kjmol"));
    EXPECT_EQ(buck.GetParameter(0).GetValue(), 96485.0);
    EXPECT_EQ(buck.GetParameter(0).GetUnit(), "kJ/mol");
    // kjmol also reaches composite units: this unit begins with kJ/mol* and ends with the spliced
    // byte and ^6.
    EXPECT_EQ(buck.GetParameter(2).GetUnit(), "kJ/mol*" AA "^6");

    const CInteraction& bsm = Find(library, "bsm");
    EXPECT_TRUE(On(bsm, "kjmol"));
    EXPECT_TRUE(On(bsm, "exponential"));
    EXPECT_EQ(bsm.GetParameter(0).GetValue(), 1000.0);
    EXPECT_EQ(bsm.GetParameter(0).GetUnit(), "kJ/mol");
    EXPECT_EQ(bsm.GetParameter(1).GetName(), "rho");

    const CInteraction& lenn = Find(library, "lenn");
    EXPECT_EQ(lenn.GetParameter(0).GetName(), "epsilon");
    EXPECT_EQ(lenn.GetParameter(1).GetValue(), 3.4);

    const CInteraction& harm = Find(library, "harm");
    EXPECT_EQ(harm.GetParameter(1).GetName(), "k3");
    EXPECT_EQ(harm.GetParameter(1).GetValue(), -5.0);
    EXPECT_EQ(harm.GetParameter(2).GetName(), "k4");

    const CInteraction& bore = Find(library, "bore");
    ASSERT_EQ(bore.GetParameters().size(), 7u);
    EXPECT_EQ(bore.GetParameter(6).GetValue(), 7.0);
    EXPECT_TRUE(bore.GetParameter(4).IsToBeFitted());  // "c"
    EXPECT_FALSE(bore.GetParameter(5).IsToBeFitted());

    const CInteraction& cosh = Find(library, "cosh");
    EXPECT_TRUE(On(cosh, "kcal"));
    EXPECT_EQ(cosh.GetParameter(1).GetValue(), 0.1);

    const CInteraction& damp = Find(library, "damp");
    EXPECT_EQ(damp.GetParameter(4).GetValue(), 0.25);  // b8
    EXPECT_EQ(damp.GetParameter(7).GetValue(), 8.0);

    EXPECT_EQ(Find(library, "gener").GetIntegerOptionValue(0), 10);
    EXPECT_EQ(Find(library, "coul").GetDoubleOptionValue(0), 0.5);

    // The two botw entries differ in shape: the one with combine has two parameters and the other
    // has six. Each is checked by its own branch, and the count proves both were seen.
    int bondOrder = 0;
    for (const CForcefield::InteractionEntry& entry : library.GetInteractionEntries()) {
        const CInteraction& botw = *entry.interaction;
        if (botw.GetFunctionalFormKeyword() != "botw")
            continue;
        ++bondOrder;
        if (On(botw, "combine")) {
            EXPECT_TRUE(On(botw, "kjmol"));
            ASSERT_EQ(botw.GetParameters().size(), 2u);
            EXPECT_EQ(botw.GetParameter(0).GetName(), "chiR");
            EXPECT_EQ(botw.GetParameter(1).GetValue(), 2.5);
            EXPECT_TRUE(botw.GetParameter(0).IsToBeFitted());
        } else {
            ASSERT_EQ(botw.GetParameters().size(), 6u);
            EXPECT_EQ(botw.GetParameter(3).GetValue(), 4.0);
            EXPECT_TRUE(botw.GetParameter(1).IsToBeFitted());
            EXPECT_FALSE(botw.GetParameter(2).IsToBeFitted());
        }
    }
    EXPECT_EQ(bondOrder, 2);
}

TEST(TwoBodyRoundTrip, WrittenFormLinesOfEveryForm)
{
    const ServerDescriptionPtr server = Server();
    const CZelmForcefield library(DataFile("every-form.lib"), *server);
    const std::string text = Written(library);
    // Each snippet begins and ends with a newline, so it must match whole lines. The srgl values
    // keep ten decimals and a trailing space. The poly line's five flags after its seven values
    // match the fit states checked above: the third flag is 0 and the fifth, r0's, is 1.
    for (const char* line : {"\nsrgl\nMg core Na core 4.0000000000 0.0000000000 6.0000000000 \n",
                             "\nljbuf 9 12 intra bond 0.5\n", "\npoly harmonic kjmol\n3\nCa core Mg core 96.0 -48.0 12.0 1.5 2.0 0.0 6.0 1 1 0 0 1\n",
                             "\nbotw kjmol combine\n", "\nbsm exponential kjmol\nO shel 1000.0 2.0 0.3 1 0 1\n",
                             "\nlenn epsilon 12 6\n", "\nharm k3 k4 bond\n", "\ngener ener 10 6\n",
                             "\ncoul o14 0.5\n", "\ncosh kcal\nMg core 100.0 0.1 1 0\n", "\nboch staper\n"}) {
        // On a miss, the snippet and the whole written text are printed, so the difference can be
        // seen.
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
}

TEST(TwoBodyRoundTrip, CoreShellOxideLibraryIsWrittenAsRead)
{
    const ServerDescriptionPtr server = Server();
    const std::string original = ReadFile(DataFile("oxide.lib"));
    const CZelmForcefield library(DataFile("oxide.lib"), *server);
    // The names are compared as a list, so their order is part of what is expected.
    EXPECT_EQ(library.GetAtomTypeNames(), (std::list<std::string>{"Mg core", "O core", "O shel"}));
    EXPECT_EQ(library.GetInteractionEntries().size(), 5u);
    // The written text must equal the file byte for byte, spacing included, and not merely read
    // back alike.
    EXPECT_EQ(Written(library), original);

    const CInteraction& buck = Find(library, "buck");
    EXPECT_TRUE(buck.GetParameter(0).IsToBeFitted());
    EXPECT_TRUE(buck.GetParameter(1).IsToBeFitted());
    EXPECT_FALSE(buck.GetParameter(2).IsToBeFitted());
    const CInteraction& lenn = Find(library, "lenn");
    EXPECT_EQ(lenn.GetParameter(0).GetUnit(), "kJ/mol");
    EXPECT_EQ(lenn.GetParameter(0).GetValue(), 0.25);
}

TEST(TwoBodyRoundTrip, EditedInteractionsAreSavedWithTheirNewShape)
{
    const ServerDescriptionPtr server = Server();
    CZelmForcefield library(DataFile("oxide.lib"), *server);
    // Index 0 selects the first buck between these two atom types; the reread below checks the
    // kcal set here.
    CInteraction& buck = library.GetInteraction("Two-body", "buck", {"Mg core", "O shel"}, 0);
    buck.SetBooleanOptionValue(static_cast<unsigned>(buck.GetFunctionalForm()->IndexOfBooleanOption("kcal")), true);
    CInteraction& poly = library.AddInteraction("Two-body", "poly", {"O shel", "Mg core"});
    // With order 2 and harmonic not set, the reread expects five parameters, against the seven of
    // the order-3 harmonic poly in every-form.lib.
    poly.SetIntegerOptionValue(0, 2);
    poly.SetBooleanOptionValue(static_cast<unsigned>(poly.GetFunctionalForm()->IndexOfBooleanOption("kjmol")), true);
    poly.GetParameter(1).SetValue(-3.5);

    const std::string text = Written(library);
    TempFolder files("twobody");
    const std::string written = files.Write("written.lib", text);
    const CZelmForcefield again(written, *server);
    // Comparing models covers every interaction, not only the two that were edited.
    EXPECT_EQ(Model(again), Model(library));
    const CInteraction& polyAgain = Find(again, "poly");
    EXPECT_EQ(polyAgain.GetParameters().size(), 5u);
    EXPECT_EQ(polyAgain.GetParameter(1).GetValue(), -3.5);
    EXPECT_EQ(polyAgain.GetParameter(1).GetUnit(), "kJ/mol");
    // The atom types are given in the reverse of the order used above, yet the same buck is
    // expected, so the test relies on the lookup accepting either order.
    const CInteraction& buckAgain = again.GetInteraction("Two-body", "buck", {"O shel", "Mg core"}, 0);
    // The expected value is 1428.5 divided by 0.043393453. It is compared within 1e-6 because it
    // passes through a division and through text.
    EXPECT_NEAR(buckAgain.GetParameter(0).GetValue(), 1428.5 / 0.043393453, 1e-6);
    EXPECT_EQ(buckAgain.GetParameter(0).GetUnit(), "kcal");
}

TEST(TwoBodyRoundTrip, AnEditOfOneInteractionOfABlockLeavesTheOthersAsRead)
{
    // Every block holds two interactions read with the same options; each
    // row changes the first one's options by one road and expects the
    // second, the library written and the library read back to show only
    // that change.
    const std::string library = "species\nMg core 2.0\nO core 0.86902\nO shel -2.86902\nNa core 1.0\n"
                                "buck\nMg core O shel 1428.5 0.2945 0.0 0.0 10.0 1 1 0\n"
                                "O shel O shel 22764.0 0.149 27.879 0.0 12.0 0 0 1\n"
                                "polynomial kjmol\n3\nMg core O shel 96.0 -48.0 12.0 1.5 0.0 6.0\n"
                                "O shel O shel 90.0 -40.0 10.0 1.0 0.0 6.0\n"
                                "ljbuffered 9 12 intra 0.5\nNa core Mg core 10.0 20.0 1.0 0.0 9.0 1 0 1\n"
                                "Na core O shel 11.0 21.0 1.0 0.0 9.0 1 0 1\n"
                                "coulomb o14 0.5\nNa core Na core 0.5 0.0 10.0 1\nMg core Mg core 0.6 0.0 10.0 1\n";
    using Edit = void (*)(CInteraction&);
    // Lambdas without captures convert to the plain function pointer Edit, which lets each row sit
    // in a const array of aggregates.
    const struct {
        const char* keyword;
        Edit edit;
        // What the row changes; null: the state of an option, not written.
        const char* change;
    } rows[] = {
        {"buck", [](CInteraction& i) { i.SetBooleanOptionValue(BooleanIndex(i, "kcal"), true); },
         "kcal through the setter"},
        {"buck", [](CInteraction& i) { i.GetBooleanOptions()[BooleanIndex(i, "intra")].SetValue(true); },
         "intra in place"},
        {"poly", [](CInteraction& i) { i.SetIntegerOptionValue(0, 2); }, "order through the setter"},
        {"ljbuf", [](CInteraction& i) { i.GetIntegerOptions()[0].SetValue(10); }, "m in place"},
        {"ljbuf", [](CInteraction& i) { i.SetDoubleOptionValue(0, 0.25); }, "scale14 through the setter"},
        {"coul", [](CInteraction& i) { i.GetDoubleOptions()[0].SetValue(0.75); }, "scale14 in place"},
        {"coul", [](CInteraction& i) { i.GetDoubleOptions()[0].SetEnabled(false); }, nullptr},
    };
    const ServerDescriptionPtr server = Server();
    TempFolder files("twobody");
    const std::string path = files.Write("blocks.lib", library);
    for (const auto& row : rows) {
        // The trace names the row in any failure; a row with a null change is shown as the
        // enabled-state row.
        SCOPED_TRACE(std::string(row.keyword) + ": " + (row.change ? row.change : "enabled state"));
        // Each row reads the file afresh, so the edits of earlier rows never carry into later
        // ones.
        CZelmForcefield forcefield(path, *server);
        std::vector<CInteraction*> block;
        for (const CForcefield::InteractionEntry& entry : forcefield.GetInteractionEntries()) {
            // The text spells polynomial, ljbuffered and coulomb in full, yet entries are matched
            // by the short keywords poly, ljbuf and coul, which is what the reader gives back.
            if (entry.interaction->GetFunctionalFormKeyword() == row.keyword)
                block.push_back(entry.interaction.get());
        }
        // Each keyword heads one block of two lines in the text, so exactly two entries must be
        // found. The first entry is edited and the second serves as the witness.
        ASSERT_EQ(block.size(), 2u);
        const CInteraction& other = *block[1];
        // Both lines of the second entry are taken before the edit, to show afterwards that the
        // edit did not reach it through shared options.
        const std::string formLine = other.WriteFunctionalFormLine();
        const std::string otherLine = other.WriteInteractionLine();
        // The copy is made before the edit and must not share options with its source, so it keeps
        // the old form line after the edit.
        const CInteraction copy(*block[0]);
        EXPECT_FALSE(copy.SharesOptionsWith(*block[0]));

        row.edit(*block[0]);
        EXPECT_EQ(other.WriteFunctionalFormLine(), formLine);
        EXPECT_EQ(other.WriteInteractionLine(), otherLine);
        EXPECT_EQ(copy.WriteFunctionalFormLine(), formLine);
        EXPECT_FALSE(block[0]->SharesOptionsWith(other));
        // Disabling a double option is not written in the form line, so this row checks only the
        // enabled states and skips writing and rereading.
        if (row.change == nullptr) {
            EXPECT_FALSE(block[0]->GetDoubleOptionEnabled(0));
            EXPECT_TRUE(other.GetDoubleOptionEnabled(0));
            continue;
        }
        // The edited entry now needs a form line of its own, so the written text must hold both
        // the new line and the old one, which the second entry keeps.
        EXPECT_NE(block[0]->WriteFunctionalFormLine(), formLine);
        const std::string text = Written(forcefield);
        EXPECT_NE(text.find(block[0]->WriteFunctionalFormLine()), std::string::npos) << text;
        EXPECT_NE(text.find(formLine), std::string::npos) << text;
        // Reading the written text must reproduce the edited model exactly, showing that the split
        // block was read back as two interactions.
        const CZelmForcefield again(files.Write("again.lib", text), *server);
        EXPECT_EQ(Model(again), Model(forcefield));
    }
}
