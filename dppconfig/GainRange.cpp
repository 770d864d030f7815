/*
 * Maps each gain type to a fixed table of coarse-gain steps with its total-gain range and range
 * text, and answers range checks, clamping and step searches from those tables. Every lookup goes
 * through TypeOf, so an unknown type yields no steps and a default range instead of reading
 * outside the table. The combo item lists are built once per known type and copied out on each
 * request. NearestStep and NearestProduct turn a wanted total back into a step, either alone or
 * paired with a fine gain.
 */
#include "dppconfig/GainRange.h"

#include "core/Format.h"
#include "device/DppConstants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

constexpr double kTq4[] = {1.122,  2.491,  3.778,  5.278,  6.556,  8.387,  10.091, 11.322,
                           14.554, 17.772, 22.402, 30.839, 38.124, 47.468, 66.157, 101.828};
constexpr double kVn2[] = {1.0,    1.25,   1.56,    1.95,    2.433,   3.041,   3.797,   4.746,   5.975,   7.472,
                           9.34,   11.656, 14.57,   18.179,  22.724,  28.371,  35.464,  44.645,  55.831,  69.788,
                           87.096, 108.622, 135.836, 169.795, 211.989, 264.987, 330.704, 413.379};
constexpr double kTq4g[] = {1.571, 2.556, 4.091, 6.769};
constexpr double kOrvelD[] = {1, 10};
constexpr double kTq4x[] = {4.008, 8.016, 13.987, 27.974, 55.948, 111.896};
constexpr double kTq4Extended[] = {1.0,    1.25,   1.563,  1.952,  2.433,  3.04,   3.801,   4.749,
                                   5.975,  7.466,  9.337,  11.666, 14.605, 18.25,  22.822,  28.515,
                                   35.53,  44.395, 55.518, 69.368, 87.269, 109.043, 136.364, 170.383};
constexpr double kTq4xOption[] = {4.008, 7.969, 12.024, 23.907, 40.28, 80.088};

// steps points at count values; rangeText is only shown to the user, while min and max are the
// bounds actually checked.
struct GainType {
    const double* steps;
    int count;
    const char* rangeText;
    double min;
    double max;
};

// Indexed by gain type; entries 2 and 4 share one step table and one range.
constexpr GainType kTypes[CGainRange::kTypeCount] = {
    {kTq4, static_cast<int>(std::size(kTq4)), "0.75 to 150", 0.75, 150},
    {kVn2, static_cast<int>(std::size(kVn2)), "0.75 to 500", 0.75, 500},
    {kTq4g, static_cast<int>(std::size(kTq4g)), "1.0 to 10.0", 1.0, 10},
    {kOrvelD, static_cast<int>(std::size(kOrvelD)), "1x OR 10x", 1.0, 10},
    {kTq4g, static_cast<int>(std::size(kTq4g)), "1.0 to 10.0", 1.0, 10},
    {kTq4x, static_cast<int>(std::size(kTq4x)), "3.00 to 150", 3.0, 150},
    {kTq4Extended, static_cast<int>(std::size(kTq4Extended)), "0.75 to 250", 0.75, 250},
    {kTq4xOption, static_cast<int>(std::size(kTq4xOption)), "3.00 to 150", 3.0, 150},
};

// Used for any type outside the table: null steps and count 0, but a real range so that clamping
// still works.
constexpr GainType kNoType = {nullptr, 0, "", 0.75, 150};

const GainType& TypeOf(int type)
{
    return (type >= 0 && type < CGainRange::kTypeCount) ? kTypes[type] : kNoType;
}

} // namespace

int CGainRange::GainTypeFor(int deviceType, bool extendedGainOption, bool tq4xOption)
{
    if (deviceType == MODEL_TQ4 && extendedGainOption)
        return 6;
    if (deviceType == MODEL_TQ4X && tq4xOption)
        return 7;
    // Other models map by their offset from MODEL_TQ4; the options change only TQ4 and TQ4X.
    return deviceType - MODEL_TQ4;
}

int CGainRange::GetCoarseGainCount(int type)
{
    return TypeOf(type).count;
}

const double* CGainRange::GetCoarseGainTable(int type)
{
    return TypeOf(type).steps;
}

std::string CGainRange::GetGainRangeText(int type)
{
    return TypeOf(type).rangeText;
}

double CGainRange::GetMinGain(int type)
{
    return TypeOf(type).min;
}

double CGainRange::GetMaxGain(int type)
{
    return TypeOf(type).max;
}

bool CGainRange::IsGainInRange(const std::string& text, int type)
{
    // strtod reads the leading number, so "12.5 x" gives 12.5, and text without a number gives 0,
    // which is below every range.
    const double g = std::strtod(text.c_str(), nullptr);
    return g >= GetMinGain(type) && g <= GetMaxGain(type);
}

std::string CGainRange::ClampGainText(const std::string& text, int type)
{
    const double g = std::strtod(text.c_str(), nullptr);
    // Below the range gives the minimum with two decimals ("0.75"); above gives the maximum with
    // one ("150.0"); inside, the value rounds to one decimal, so 1.26 gives "1.3".
    if (g < GetMinGain(type))
        return CStringFormatter::Format("%.2f", GetMinGain(type));
    if (g > GetMaxGain(type))
        return CStringFormatter::Format("%.1f", GetMaxGain(type));
    return CStringFormatter::Format("%.1f", g);
}

double CGainRange::ClampGain(double gain, int type)
{
    // A gain that is no number at all is the bottom of the range.
    if (!(gain >= GetMinGain(type)))
        return GetMinGain(type);
    if (gain > GetMaxGain(type))
        return GetMaxGain(type);
    return gain;
}

namespace {

std::vector<std::string> MakeCoarseGainItems(int type)
{
    const GainType& t = TypeOf(type);
    std::vector<std::string> items;
    for (int i = 0; i < t.count; ++i)
        items.push_back(CStringFormatter::Format(type == 3 ? "%.0fV" : "%.3f", t.steps[i]));
    return items;
}

std::vector<std::string> MakeGainIndexItems(int type)
{
    std::vector<std::string> items;
    // Numbering starts at 1, so item k names step k-1.
    for (int i = 1; i <= CGainRange::GetCoarseGainCount(type); ++i)
        items.push_back(std::to_string(i));
    return items;
}

// Every type's lists, made once: a page shows them at every load.
struct TypeLists {
    std::array<std::vector<std::string>, CGainRange::kTypeCount> coarse;
    std::array<std::vector<std::string>, CGainRange::kTypeCount> index;
};

const TypeLists& ListsOfTypes()
{
    // The lambda runs once, on the first call; every later call reads the same lists.
    static const TypeLists lists = [] {
        TypeLists l;
        for (int type = 0; type < CGainRange::kTypeCount; ++type) {
            l.coarse[static_cast<std::size_t>(type)] = MakeCoarseGainItems(type);
            l.index[static_cast<std::size_t>(type)] = MakeGainIndexItems(type);
        }
        return l;
    }();
    return lists;
}

} // namespace

std::vector<std::string> CGainRange::CoarseGainItems(int type)
{
    // Unknown types are built on the spot, which for them gives an empty list.
    if (type < 0 || type >= kTypeCount)
        return MakeCoarseGainItems(type);
    return ListsOfTypes().coarse[static_cast<std::size_t>(type)];
}

std::vector<std::string> CGainRange::GainIndexItems(int type)
{
    if (type < 0 || type >= kTypeCount)
        return MakeGainIndexItems(type);
    return ListsOfTypes().index[static_cast<std::size_t>(type)];
}

int CGainRange::NearestStep(double total, int type)
{
    const GainType& t = TypeOf(type);
    if (t.count == 0)
        return -1;
    // Clamping first means a total above the range lands on the step nearest the maximum.
    total = ClampGain(total, type);
    int i = 0;
    // With ascending steps {1,10}, a total of 6 moves on (4 < 5) to step 1, while 5.5 ties (4.5
    // against 4.5) and keeps step 0, because the comparison is strict.
    while (i + 1 < t.count && std::fabs(t.steps[i + 1] - total) < std::fabs(t.steps[i] - total))
        ++i;
    return i;
}

CGainRange::Product CGainRange::NearestProduct(double total, int type, double fineMinimum, double fineMaximum)
{
    const GainType& t = TypeOf(type);
    Product best;
    double bestMiss = INFINITY;
    for (int i = 0; i < t.count; ++i) {
        // The fine gain that would hit the total exactly is clamped to its limits; the miss is
        // whatever remains after clamping. With steps {1,10}, fine 0.5..2 and total 25, step 0
        // misses by 23 and step 1 by 5 (10 × 2 = 20), so step 1 wins and bMade is false.
        const double fine = std::clamp(total / t.steps[i], fineMinimum, fineMaximum);
        const double miss = std::fabs(t.steps[i] * fine - total);
        // On an exact tie, the fine gain closer to 1 is preferred.
        if (miss < bestMiss || (miss == bestMiss && std::fabs(fine - 1.0) < std::fabs(best.dFine - 1.0))) {
            bestMiss = miss;
            best.nStep = i;
            best.dFine = fine;
            best.dTotal = t.steps[i] * fine;
        }
    }
    // With no steps, bestMiss stays infinite, so bMade is false and nStep stays -1.
    best.bMade = bestMiss < 0.0005;
    return best;
}
