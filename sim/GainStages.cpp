/*
 * Picks a device model's amplifier table and converts between a total gain and the coarse step and
 * fine gain the firmware would hold. ForModel wraps a static step table with the model's total and
 * fine ranges. ForTotal tries every step for the best fine gain, and FromParts checks a given pair
 * and brings its product into the total range. Steps are numbered from 1, so table index i is step
 * i+1.
 */
#include "sim/GainStages.h"

#include "device/DppConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace sim {

namespace {

// The amplifiers' coarse steps, as each model's firmware lists them.
constexpr double kTq4[] = {1.122,  2.491,  3.778,  5.278,  6.556,  8.387,  10.091, 11.322,
                           14.554, 17.772, 22.402, 30.839, 38.124, 47.468, 66.157, 101.828};
constexpr double kTq4Extended[] = {1.0,    1.25,   1.563,  1.952,  2.433,  3.04,   3.801,   4.749,
                                   5.975,  7.466,  9.337,  11.666, 14.605, 18.25,  22.822,  28.515,
                                   35.53,  44.395, 55.518, 69.368, 87.269, 109.043, 136.364, 170.383};
constexpr double kVn2[] = {1.0,    1.25,    1.56,    1.95,    2.433,   3.041,   3.797,   4.746,   5.975,   7.472,
                           9.34,   11.656,  14.57,   18.179,  22.724,  28.371,  35.464,  44.645,  55.831,  69.788,
                           87.096, 108.622, 135.836, 169.795, 211.989, 264.987, 330.704, 413.379};
constexpr double kTq4g[] = {1.571, 2.556, 4.091, 6.769};
constexpr double kInputRanges[] = {1, 10};
constexpr double kTq4x[] = {4.008, 8.016, 13.987, 27.974, 55.948, 111.896};
constexpr double kTq4xExtended[] = {4.008, 7.969, 12.024, 23.907, 40.28, 80.088};

// N comes from the array, so `count` always matches the table; `steps` points at static data, so
// copies of the result stay valid.
template <std::size_t N>
GainStages Stages(const double (&steps)[N], double totalMin, double totalMax, double fineMin = 0.75,
                  double fineMax = 1.25)
{
    GainStages g;
    g.steps = steps;
    g.count = static_cast<int>(N);
    g.totalMin = totalMin;
    g.totalMax = totalMax;
    g.fineMin = fineMin;
    g.fineMax = fineMax;
    return g;
}

std::string GainText(const char* format, double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

GainStages GainStages::ForModel(int model, bool extendedGain)
{
    switch (model) {
    case MODEL_VN2: return Stages(kVn2, 0.75, 500);
    case MODEL_TQ4G:
    case MODEL_WK5: return Stages(kTq4g, 1.0, 10);
    // Only an input-range choice; with totalAndFine false, FromParts does not clamp to the total's
    // range.
    case MODEL_ORVELD: {
        GainStages g = Stages(kInputRanges, 1, 10);
        g.totalAndFine = false;
        return g;
    }
    case MODEL_TQ4X:
        return extendedGain ? Stages(kTq4xExtended, 3.0, 150, 0.6, 1.4) : Stages(kTq4x, 3.0, 150, 0.6, 1.4);
    // Any model not listed above gets the TQ4 tables.
    default: return extendedGain ? Stages(kTq4Extended, 0.75, 250) : Stages(kTq4, 0.75, 150);
    }
}

// With kTq4 and total 10, steps 6, 7 and 8 all reach it (fine 1.192, 0.991 and 0.883). The miss
// ties at 0, and step 7 wins with its fine gain nearest 1. On a full tie the earlier step stays,
// since the comparisons are strict.
GainStages::Setting GainStages::ForTotal(double total) const
{
    Setting best;
    double bestMiss = INFINITY;
    double bestFineOff = INFINITY;
    for (int i = 0; i < count; ++i) {
        const double fine = std::clamp(total / steps[i], fineMin, fineMax);
        // Rounded to what the device reports, so that a reached total ties.
        const double miss = std::round(std::fabs(steps[i] * fine - total) * 1000.0);
        const double fineOff = std::fabs(fine - 1.0);
        if (miss < bestMiss || (miss == bestMiss && fineOff < bestFineOff)) {
            bestMiss = miss;
            bestFineOff = fineOff;
            best.step = i + 1;
            best.fine = fine;
        }
    }
    // A total reached is kept as asked for, to its last digit.
    best.total = bestMiss == 0 ? total : steps[best.step - 1] * best.fine;
    return best;
}

bool GainStages::FromParts(int step, double fine, Setting& out) const
{
    // The negated test also rejects a NaN fine gain.
    if (step < 1 || step > count || !(fine >= fineMin && fine <= fineMax))
        return false;
    const double coarse = steps[step - 1];
    if (totalAndFine) {
        // The total stays within its range: the fine gain gives way.
        fine = std::clamp(fine, totalMin / coarse, totalMax / coarse);
        // Fails when the total's range leaves no fine gain inside the fine range.
        if (!(fine >= fineMin && fine <= fineMax))
            return false;
    }
    out.step = step;
    out.fine = fine;
    out.total = coarse * fine;
    return true;
}

std::string GainStages::StepText(const Setting& s)
{
    return std::to_string(s.step);
}

std::string GainStages::FineText(const Setting& s)
{
    return GainText("%.3f", s.fine);
}

std::string GainStages::TotalText(const Setting& s)
{
    return GainText("%.3f", s.total);
}

} // namespace sim
