/*
 * Tests CCalibrate's fit of channel-to-energy points and its conversions both ways. The WithPoints
 * helper calls Add for each pair and raises m_nPoints after it, so the count and the stored points
 * stay in step unless a test changes the count on purpose. Each test calls Fit with the quadratic
 * flag. It then checks m_dA, m_dB, m_dC and m_bValid, and what ChannelToEnergy, WidthToEnergy and
 * EnergyToChannel give. Fits that fail are checked by the single message the ScriptedPrompter
 * records.
 */
#include "spectrum/Calibrate.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CCalibrate WithPoints(std::initializer_list<std::pair<double, double>> points)
{
    CCalibrate c;
    for (auto [x, e] : points) {
        c.Add(x, e);
        // The count is kept apart from the stored points; the over-count case relies on that by
        // setting m_nPoints to 3 with only two stored.
        ++c.m_nPoints;
    }
    return c;
}

} // namespace

// Reset brings back the "Channel" label, no points, zero coefficients and m_bValid 0, so both
// conversions pass values through: 12.4 plus 0.5 truncates to 12.
TEST(Calibrate, StartsAndResetsAsAnInvalidChannelScale)
{
    CCalibrate c = WithPoints({{10, 1}, {20, 2}});
    c.m_strLabel = "keV";
    ASSERT_EQ(c.Fit(1), 1);
    c.Reset();
    EXPECT_EQ(c.m_strLabel, "Channel");
    EXPECT_EQ(c.m_nPoints, 0);
    EXPECT_EQ(c.GetSize(), 0);
    EXPECT_EQ(c.m_bValid, 0);
    EXPECT_EQ(c.m_dA, 0.0);
    EXPECT_EQ(c.m_dB, 0.0);
    EXPECT_EQ(c.ChannelToEnergy(12.5), 12.5);
    EXPECT_EQ(c.EnergyToChannel(12.4), 12);
}

// With one point Fit still returns 1 but leaves m_bValid at 0, so every conversion is the
// identity, as after Reset.
TEST(Calibrate, OnePointLeavesEveryConversionTheIdentity)
{
    CCalibrate c = WithPoints({{100, 5.9}});
    EXPECT_EQ(c.Fit(1), 1);
    EXPECT_EQ(c.m_bValid, 0);
    EXPECT_EQ(c.ChannelToEnergy(250), 250);
    EXPECT_EQ(c.WidthToEnergy(3.5), 3.5);
    EXPECT_EQ(c.EnergyToChannel(250.2), 250);
}

TEST(Calibrate, LinearLeastSquaresAndTwoPointsAlwaysGiveALine)
{
    CCalibrate two = WithPoints({{100, 1.0}, {300, 3.0}});
    ASSERT_EQ(two.Fit(1), 1) << "quadratic asked, but two points make a line";
    EXPECT_EQ(two.m_bValid, 1);
    // Slope (3.0 - 1.0) / (300 - 100) = 0.01, and intercept 1.0 - 0.01 * 100 = 0.
    EXPECT_DOUBLE_EQ(two.m_dB, 0.01);
    EXPECT_NEAR(two.m_dA, 0.0, 1e-12);
    EXPECT_EQ(two.m_dC, 0.0);
    EXPECT_DOUBLE_EQ(two.ChannelToEnergy(200), 2.0);
    // For a line the width conversion is B * w: 0.01 * 10 = 0.1.
    EXPECT_DOUBLE_EQ(two.WidthToEnergy(10), 0.1);

    // Three points off a line: the least-squares line y = 1 + 2x (residuals
    // +1, -2, +1 sum to zero and are orthogonal to x).
    CCalibrate three = WithPoints({{0, 2}, {1, 1}, {2, 6}});
    // Means are x = 1 and y = 3. The slope is ((-1)(-1) + 0 + (1)(3)) / ((-1)^2 + 1^2) = 4 / 2 =
    // 2, and the intercept is 3 - 2 * 1 = 1.
    ASSERT_EQ(three.Fit(0), 1);
    EXPECT_DOUBLE_EQ(three.m_dB, 2.0);
    EXPECT_DOUBLE_EQ(three.m_dA, 1.0);
    EXPECT_EQ(three.m_dC, 0.0);
}

TEST(Calibrate, QuadraticThroughThreePointsReproducesThem)
{
    // e = 0.5 + 0.01 x + 2e-6 x^2
    auto f = [](double x) { return 0.5 + 0.01 * x + 2e-6 * x * x; };
    CCalibrate c = WithPoints({{100, f(100)}, {1000, f(1000)}, {3000, f(3000)}});
    ASSERT_EQ(c.Fit(1), 1);
    // Every tolerance is relative: one part in a billion of the expected value.
    EXPECT_NEAR(c.m_dA, 0.5, 1e-9 * 0.5);
    EXPECT_NEAR(c.m_dB, 0.01, 1e-9 * 0.01);
    EXPECT_NEAR(c.m_dC, 2e-6, 1e-9 * 2e-6);
    for (double x : {100.0, 1000.0, 3000.0}) {
        EXPECT_NEAR(c.ChannelToEnergy(x), f(x), 1e-9 * f(x));
        EXPECT_EQ(c.EnergyToChannel(f(x)), static_cast<int>(x));
    }
    // The expected width is B * w + C * w^2 = 0.1 + 0.0002.
    EXPECT_NEAR(c.WidthToEnergy(10), 0.01 * 10 + 2e-6 * 100, 1e-12);
}

TEST(Calibrate, EnergyToChannelRoundsByTruncationAndTakesTheVertexBelowTheCurve)
{
    CCalibrate line = WithPoints({{0, 0}, {10, 10}});
    ASSERT_EQ(line.Fit(0), 1);
    // The expected values match adding 0.5, then truncating toward zero: -0.4 gives 0.1, so 0;
    // -1.6 gives -1.1, so -1; 2.5 gives 3.0, so 3.
    EXPECT_EQ(line.EnergyToChannel(-0.4), 0);
    EXPECT_EQ(line.EnergyToChannel(-1.6), -1);
    EXPECT_EQ(line.EnergyToChannel(2.5), 3);

    // Downward parabola e = 10x - x^2, vertex at x = 5 (e = 25): an energy
    // above its reach gives the vertex.
    CCalibrate par = WithPoints({{0, 0}, {5, 25}, {10, 0}});
    ASSERT_EQ(par.Fit(1), 1);
    // With A = 0, B = 10 and C = -1, energy 100 gives a negative discriminant 100 - 400. The
    // result is the vertex -B / (2C) = 5.
    EXPECT_EQ(par.EnergyToChannel(100), 5);
    // (-10 + sqrt(100 - 36)) / (2 * -1) = (-10 + 8) / -2 = 1; the other root, 9, is not taken.
    EXPECT_EQ(par.EnergyToChannel(9), 1) << "the root with +sqrt";

    CCalibrate flat;
    flat.m_bValid = 1;
    flat.m_dA = 4;
    EXPECT_EQ(flat.EnergyToChannel(7), 0) << "B = C = 0 has no inverse";
    flat.m_dB = 1e-300;
    // (7 - 4) / 1e-300 = 3e300, far past the int range, comes back as INT_MAX.
    EXPECT_EQ(flat.EnergyToChannel(7), 2147483647) << "huge results are clamped, not undefined";
}

// m_bValid is set to 1 before each fit to show that a failing Fit clears it. The single message
// names the fit kind and the label.
TEST(Calibrate, FitsThatCannotBeMadeFailAndStayInvalid)
{
    testsupport::ScriptedPrompter prompter;
    struct Case {
        const char* what;
        CCalibrate cal;
        int quadratic;
        const char* message;
    };
    CCalibrate oneChannel = WithPoints({{50, 1}, {50, 2}});
    oneChannel.m_strLabel = "keV";
    CCalibrate twoChannels = WithPoints({{50, 1}, {50, 2}, {70, 3}});
    twoChannels.m_strLabel = "keV";
    CCalibrate overCount = WithPoints({{1, 1}, {2, 2}});
    overCount.m_nPoints = 3;
    overCount.m_strLabel = "mV";
    Case cases[] = {
        {"two points on one channel", oneChannel, 1, "Invalid linear calibration keV"},
        {"a parabola through two channels", twoChannels, 1, "Invalid quadratic calibration keV"},
        {"more points counted than stored", overCount, 1, "Invalid quadratic calibration mV"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the recorded prompts lets each case count only its own message.
        prompter.shown.clear();
        c.cal.m_bValid = 1;
        EXPECT_EQ(c.cal.Fit(c.quadratic), 0);
        EXPECT_EQ(c.cal.m_bValid, 0);
        ASSERT_EQ(prompter.Texts().size(), 1u);
        EXPECT_EQ(prompter.Texts()[0], c.message);
        EXPECT_EQ(c.cal.EnergyToChannel(33.3), 33) << "an invalid calibration converts nothing";
    }
}

// InsertAt returns the new count, and an index past the end (99) appends. RemoveAt with an index
// past the end (5) leaves all three points.
TEST(Calibrate, InsertAndRemoveKeepThePointCount)
{
    CCalibrate c;
    EXPECT_EQ(c.InsertAt(0, {20, 2}), 1);
    EXPECT_EQ(c.InsertAt(0, {10, 1}), 2);
    EXPECT_EQ(c.InsertAt(99, {30, 3}), 3);
    EXPECT_EQ(c.GetAt(0).m_dChannel, 10);
    EXPECT_EQ(c.GetAt(2).m_dChannel, 30);
    c.RemoveAt(5);
    EXPECT_EQ(c.m_nPoints, 3);
    c.RemoveAt(1);
    EXPECT_EQ(c.m_nPoints, 2);
    EXPECT_EQ(c.GetAt(1).m_dChannel, 30);

    CCalibrate copy;
    // Copy carries the count along with the points.
    copy.Copy(c);
    EXPECT_EQ(copy.m_nPoints, 2);
    EXPECT_EQ(copy.GetAt(1).m_dEnergy, 3);
}
