// Optical settings: units, the frequency grid, the direction checks and the
// chart texts.
#include "analysis/OpticalSettings.h"

#include "common/HostFakes.h"
#include "common/KelvResults.h"
#include "qorqm/QMPhysicalConstants.h"
#include "qorvira/StateHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using QzTest::MessageOf;

// A state holding the defaults of the analysis logic, changed as needed.
struct OpticalState {
    // The fake state whose values map is what the settings reader sees; every key set below lands
    // in it.
    KelvComPtr<FakeState> state = Make<FakeState>();

    // The defaults give a valid state: both directions along z, so the direction checks pass, and
    // a range of 0 to 1000 in code 1, so a test changes only the keys it is about.
    OpticalState()
    {
        Set("OpticalFunction", LONG(1));
        Set("SampleType", LONG(1));
        SetDirection("incoming", 0, 0, 1);
        SetDirection("outgoing", 0, 0, 1);
        Set("FrequencyUnits", LONG(1));
        Set("InitialFrequency", 0.0);
        Set("FinalFrequency", 1000.0);
        Set("OpticalDamping", 10.0);
    }
    template <class T>
    void Set(const std::string& key, T value)
    {
        // Setting a key again replaces its value, so a test's own Set after construction overrides
        // the default.
        state->values[key] = KelvVariant(value);
    }
    // A direction is stored as three keys, the prefix followed by "_x", "_y" and "_z".
    void SetDirection(const std::string& prefix, double x, double y, double z)
    {
        Set(prefix + "_x", x);
        Set(prefix + "_y", y);
        Set(prefix + "_z", z);
    }
    // The same fake is passed as both of the helper's arguments.
    CStateHelper Helper() const { return CStateHelper(state.get(), state.get()); }
};

TEST(OpticalUnits, ConversionsAndLabelsByCode)
{
    // One terahertz in wavenumbers: 1e12 Hz divided by the speed of light in cm/s (m/s times 100),
    // about 33.36.
    const double perTHz = 1e12 / (QMPhysicalConstants::speed_light_si * 100.0);
    struct Case {
        LONG code;
        double wavenumbersOfOne;
        const char* label;
    } cases[] = {{1, 1.0, "(1/cm)"},
                 {4, 1.0, "(1/cm)"},
                 {5, 1.0, "(1/cm)"},
                 {0, 1.0, "(1/cm)"},
                 {2, QMPhysicalConstants::EV_TO_CM_1, "(eV)"},
                 {3, perTHz, "(THz)"}};
    // Codes 0, 4 and 5 are read as wavenumbers with the "(1/cm)" label, like code 1; for every
    // code, In of the code it was made with gives back the value it was made from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Frequency f(c.code, 1.0);
        EXPECT_DOUBLE_EQ(f.Wavenumbers(), c.wavenumbersOfOne);
        EXPECT_DOUBLE_EQ(f.In(c.code), 1.0);
        EXPECT_EQ(FrequencyUnitLabel(c.code), c.label);
    }
    // 806.5544 wavenumbers must come out as exactly 0.1 eV, which ties the conversion to
    // EV_TO_CM_1.
    const Frequency f(1, 806.5544);
    EXPECT_DOUBLE_EQ(f.Electronvolts(), 0.1);
    EXPECT_DOUBLE_EQ(Frequency(3, 2.5).Terahertz(), 2.5);
    // A default-made Frequency is zero.
    EXPECT_EQ(Frequency().Wavenumbers(), 0.0);
}

TEST(OpticalGrid, ReversedRangeGivesTheSameGridWithBothEnds)
{
    COpticalProperties forward;
    COpticalProperties reversed;
    // The reversed call must give the same ends and the same grid, so SetRange orders its two
    // ends.
    forward.SetRange(1, 100.0, 500.0);
    reversed.SetRange(1, 500.0, 100.0);
    ASSERT_TRUE(forward.BuildOpticalFrequencyGrid());
    ASSERT_TRUE(reversed.BuildOpticalFrequencyGrid());
    const std::vector<double> grid = forward.GetOpticalFrequencyGrid();
    EXPECT_EQ(grid, reversed.GetOpticalFrequencyGrid());
    // The step is (500 - 100) / 2000 = 0.2, so 2000 steps plus both ends make 2001 points.
    ASSERT_EQ(grid.size(), 2001u);
    EXPECT_EQ(grid.front(), 100.0);
    EXPECT_DOUBLE_EQ(grid[1], 100.2);
    // The last point is built by repeated steps, so it is checked within a tolerance.
    EXPECT_NEAR(grid.back(), 500.0, 1e-9);
    EXPECT_EQ(forward.StartFrequency().Wavenumbers(), 100.0);
    EXPECT_EQ(forward.EndFrequency().Wavenumbers(), 500.0);
}

TEST(OpticalGrid, ElectronvoltGridKeepsItsRangeInWavenumbers)
{
    COpticalProperties optics;
    // In eV the step stays in eV, 0.1 / 2000 = 0.00005, while the ends are kept in wavenumbers.
    optics.SetRange(2, 0.0, 0.1);
    EXPECT_DOUBLE_EQ(optics.Step(), 0.00005);
    EXPECT_DOUBLE_EQ(optics.EndFrequency().Wavenumbers(), 0.1 * QMPhysicalConstants::EV_TO_CM_1);
    EXPECT_EQ(optics.StartFrequency().Wavenumbers(), 0.0);
    ASSERT_TRUE(optics.BuildOpticalFrequencyGrid());
    const std::vector<double> grid = optics.GetOpticalFrequencyGrid();
    // Rounding in the eV steps may leave out the last point, so either 2000 or 2001 points pass;
    // the grid values are in eV, as grid[2] = 0.0001 shows.
    EXPECT_GE(grid.size(), 2000u);
    EXPECT_LE(grid.size(), 2001u);
    EXPECT_DOUBLE_EQ(grid[2], 0.0001);
}

TEST(OpticalGrid, UnusableRangesAreRefusedAndHugeValuesEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Equal ends, a NaN end and an infinite end are each refused, and the grid is left empty.
    for (const auto& range : {std::pair<double, double>{300.0, 300.0}, {nan, 100.0}, {0.0, inf}}) {
        COpticalProperties optics;
        optics.SetRange(1, range.first, range.second);
        EXPECT_FALSE(optics.BuildOpticalFrequencyGrid()) << range.first << " " << range.second;
        EXPECT_TRUE(optics.GetOpticalFrequencyGrid().empty());
    }
    // A step below half the spacing of doubles at the start: the running
    // value never grows, and the grid stops there.
    COpticalProperties huge;
    // The step is 1000 / 2000 = 0.5, while doubles near 1e16 are 2 apart, so adding it rounds back
    // to 1e16.
    huge.SetRange(1, 1e16, 1e16 + 1000.0);
    ASSERT_TRUE(huge.BuildOpticalFrequencyGrid());
    EXPECT_EQ(huge.GetOpticalFrequencyGrid(), std::vector<double>{1e16});
    // A step that grows the value only every so often never makes more
    // than 2001 points.
    COpticalProperties coarse;
    coarse.SetRange(1, 1e15, 1e15 + 1000.0);
    ASSERT_TRUE(coarse.BuildOpticalFrequencyGrid());
    // MaximumGridPoints bounds the grid whatever the rounding does.
    EXPECT_LE(coarse.GetOpticalFrequencyGrid().size(), COpticalProperties::MaximumGridPoints);
}

TEST(OpticalSettingsRead, ReadsEveryKeyAndOrdersTheRange)
{
    OpticalState s;
    s.Set("OpticalFunction", LONG(5));
    s.Set("SampleType", LONG(2));
    s.SetDirection("incoming", 1, 2, 3);
    s.SetDirection("outgoing", 4, 5, 6);
    s.Set("FrequencyUnits", LONG(3));
    s.Set("InitialFrequency", 20.0);
    // The initial frequency is above the final one, so reading must swap them: the start is 2 THz
    // and the end 20 THz, giving a step of 18 / 2000.
    s.Set("FinalFrequency", 2.0);
    s.Set("OpticalDamping", 4.5);
    COpticalProperties optics;
    optics.ReadOpticalSettings(s.Helper());
    EXPECT_EQ(optics.OpticalFunction(), 5);
    EXPECT_EQ(optics.SampleType(), 2);
    EXPECT_EQ(optics.IncidentDirection()[2], 3.0);
    EXPECT_EQ(optics.ReflectedDirection()[0], 4.0);
    EXPECT_EQ(optics.FrequencyUnit(), 3);
    EXPECT_DOUBLE_EQ(optics.StartFrequency().Terahertz(), 2.0);
    EXPECT_DOUBLE_EQ(optics.EndFrequency().Terahertz(), 20.0);
    EXPECT_DOUBLE_EQ(optics.Step(), 18.0 / 2000.0);
    EXPECT_EQ(optics.Damping(), 4.5);

    // An invalid state reader reads nothing.
    COpticalProperties untouched;
    // A helper made with no state leaves every setting at its default, here function 1 and damping
    // 10.
    untouched.ReadOpticalSettings(CStateHelper());
    EXPECT_EQ(untouched.OpticalFunction(), 1);
    EXPECT_EQ(untouched.Damping(), 10.0);
}

TEST(OpticalSettingsRead, DirectionsMustBeLongerThanTheTolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* prefix;
        double x;
        const char* message; // "" when accepted
    } cases[] = {{"incoming", 1e-8, "Incident direction is ill defined."},
                 {"incoming", 2e-8, ""},
                 {"incoming", nan, "Incident direction is ill defined."},
                 {"incoming", 0.0, "Incident direction is ill defined."},
                 {"outgoing", 1e-8, "Reflected direction is ill defined."},
                 {"outgoing", nan, "Reflected direction is ill defined."},
                 {"outgoing", 2e-8, ""}};
    // The tolerance lies between 1e-8 and 2e-8: a length of 1e-8 is refused, 2e-8 is accepted, and
    // 0 and NaN are refused. Only the direction under test is changed; the other keeps its
    // default.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + std::to_string(c.x));
        OpticalState s;
        s.Set("SampleType", LONG(2)); // checked whatever the sample type
        s.SetDirection(c.prefix, c.x, 0, 0);
        COpticalProperties optics;
        // An empty message marks a case that must read without throwing.
        if (*c.message == '\0') {
            EXPECT_NO_THROW(optics.ReadOpticalSettings(s.Helper()));
        } else {
            std::string message;
            // CodeOf runs the call and gives back its error code, with the error's text written
            // into message.
            EXPECT_EQ(QzTest::CodeOf([&] { optics.ReadOpticalSettings(s.Helper()); }, message), E_UNEXPECTED);
            EXPECT_EQ(message, c.message);
        }
    }
}

// The function must be 1 to 5. Function 4 is accepted with sample 7 while 1 and 5 are refused with
// 7 or 0, so the sample type is not checked for function 4. A refusal gives E_INVALIDARG.
TEST(OpticalSettingsRead, AFunctionOrSampleWithoutAGraphIsRefusedByName)
{
    // Settings read from a state that does not hold them to their values.
    const struct {
        LONG function;
        LONG sample;
        const char* message; // "" when accepted
    } cases[] = {
        {6, 1, "The optical properties chart would have no graph: OpticalFunction 6 is none of 1 to 5"},
        {0, 2, "The optical properties chart would have no graph: OpticalFunction 0 is none of 1 to 5"},
        {1, 7, "The optical properties chart would have no graph: SampleType 7 is neither 1"},
        {5, 0, "The optical properties chart would have no graph: SampleType 0 is neither 1"},
        {4, 7, ""},  // the tensor's elements whatever the sample
        {5, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.function) + " " + std::to_string(c.sample));
        OpticalState s;
        s.Set("OpticalFunction", c.function);
        s.Set("SampleType", c.sample);
        COpticalProperties optics;
        if (*c.message == '\0') {
            EXPECT_NO_THROW(optics.ReadOpticalSettings(s.Helper()));
        } else {
            std::string message;
            EXPECT_EQ(QzTest::CodeOf([&] { optics.ReadOpticalSettings(s.Helper()); }, message), E_INVALIDARG);
            // rfind from position 0 makes this a prefix check, since the full message goes on past
            // the expected text.
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        }
    }
}

TEST(OpticalTexts, TitlesAndDescriptionsBySampleType)
{
    COpticalProperties optics;
    const double incident[3] = {1, 0, 0};
    const double reflected[3] = {0, 0.5, 0};
    // In the title each component is followed by a space, so (1, 0, 0) prints as "(1 0 0 )".
    optics.SetDirections(incident, reflected);
    optics.SetDamping(5);
    // With sample type 1 the title holds both directions; with 2 it holds "Polycrystal averaging"
    // instead, and with 0 neither.
    optics.SetFunction(1, 1);
    EXPECT_EQ(optics.MakeOpticalChartTitle("NaCl"),
              "Reflectivity for NaCl\nIncident direction: (1 0 0 ) Reflected direction: (0 0.5 0 )"
              "\nOscillator damping constant: 5  (1/cm)");
    optics.SetFunction(2, 2);
    EXPECT_EQ(optics.MakeOpticalChartTitle("NaCl"),
              "Refractive index for NaCl\nPolycrystal averaging\nOscillator damping constant: 5  (1/cm)");
    optics.SetFunction(3, 0);
    // The frequency unit moves to eV, yet the damping line still shows "(1/cm)".
    optics.SetRange(2, 0, 1); // the damping stays in 1/cm
    EXPECT_EQ(optics.MakeOpticalChartTitle("NaCl"), "Dielectric constant for NaCl\nOscillator damping constant: 5  (1/cm)");
    optics.SetFunction(5, 0);
    EXPECT_EQ(optics.MakeOpticalChartTitle("a"), "Absorption coefficient for a\nOscillator damping constant: 5  (1/cm)");
    // Functions 4, 6 and 0 give no optical chart title, only the name passed in.
    for (const LONG function : {4, 6, 0}) {
        optics.SetFunction(function, 1);
        EXPECT_EQ(optics.MakeOpticalChartTitle("NaCl"), "NaCl");
    }
    EXPECT_EQ(MakeDiagonalTensorTitle("NaCl"), "Diagonal elements of dielectric constant tensor for NaCl");
    EXPECT_EQ(MakeOffDiagonalTensorTitle("NaCl"), "Off-diagonal elements of dielectric constant tensor for NaCl");
}

} // namespace
