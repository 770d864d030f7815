/*
 * Builds the peaking-time and flat-top lists of the two FPGA clocks and keeps their selections.
 * ListsOf makes each clock's lists once, and every later fill copies from that cache. Callers set
 * the clock, then call FillPeakingTimes, then change the selections. Each peaking-time change runs
 * FillFlatTops, which places the time's 20 MHz value in a band through BandOf and loads that
 * band's flat tops. Flat-top comparisons use whole nanoseconds, so rounding in the decimal texts
 * cannot tip them.
 */
#include "dppconfig/PeakingTimeList.h"

#include "core/Format.h"
#include "core/StringUtil.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// Slack for the band edges and for the multiplier's division: a 12.8 held a hair low still lands
// in band 2 with multiplier 8.
constexpr double kTolerance = 0.0001;

struct BandSpan {
    double low;
    double high;
    double unit;
};

// By the peaking time at 20 MHz.
constexpr BandSpan kBands[] = {
    {0.0, 6.4, 0.8}, {8.0, 12.8, 1.6}, {16.0, 25.6, 3.2}, {32.0, 51.2, 6.4}, {64.0, 102.4, 12.8},
};

// Whole nanoseconds of a time in microseconds, truncated. The small
// allowance keeps a value such as 50.4 us, which binary arithmetic holds a
// hair below, at 50400 ns.
unsigned long Nanoseconds(double microseconds)
{
    if (!(microseconds > 0.0))
        return 0;
    return static_cast<unsigned long>(std::floor(microseconds * 1000.0 + 1e-6));
}

} // namespace

void CPeakingTimeList::SetClock(bool clock80MHz)
{
    // Only the clock changes here; the lists keep their old items until FillPeakingTimes runs.
    m_b80MHz = clock80MHz ? 1 : 0;
    m_dClockFactor = clock80MHz ? 0.25 : 1.0;
}

std::string CPeakingTimeList::GetPeakingTimeText(int index, bool force20MHz) const
{
    if (index < 0 || index >= kTextCount)
        return {};
    const double factor = (m_b80MHz && !force20MHz) ? 0.25 : 1.0;
    // The list in order: at 80 MHz two short times first; eight steps of
    // 0.8; four octaves of steps 5..8; at 20 MHz the longest time twice.
    double time = 0;
    int i = index;
    // At 80 MHz, positions 0 and 1 are 0.2 and 0.4 times 0.25 (0.050 and 0.100 us). In the 20 MHz
    // reckoning both count as 0.800, so they fall in band 1.
    if (m_b80MHz && i < 2) {
        time = force20MHz ? 0.8 * factor : (i == 0 ? 0.2 : 0.4) * factor;
    } else {
        if (m_b80MHz)
            i -= 2;
        // At 80 MHz, position 5 becomes step 3: 0.8 * 4 * 0.25 = 0.800, or 3.200 with force20MHz.
        // Step 13 at 20 MHz is 0.8 * ((5 % 4) + 5) * 2^(5 / 4 + 1) = 0.8 * 6 * 4 = 19.2.
        if (i < 8)
            time = 0.8 * (i + 1) * factor;
        else if (i < 24)
            time = std::ldexp(0.8 * ((i - 8) % 4 + 5) * factor, (i - 8) / 4 + 1);
        else
            time = 16 * 6.4 * factor;
    }
    return CStringFormatter::Format("%.3f", time);
}

struct CPeakingTimeList::ClockLists {
    std::vector<std::string> peakingTimes;
    std::array<std::string, kTextCount> peakingTimes20MHz; // GetPeakingTimeText(i, true)
    std::array<std::vector<std::string>, std::size(kBands)> flatTops; // of bands 1..5
};

const CPeakingTimeList::ClockLists& CPeakingTimeList::ListsOf(bool clock80MHz)
{
    auto make = [](bool clock) {
        CPeakingTimeList list;
        list.SetClock(clock);
        ClockLists lists;
        // At 20 MHz, positions 24 and 25 both repeat 102.4 and are left out, giving 24 items; at
        // 80 MHz all 26 differ.
        const int count = clock ? kTextCount : kTextCount - 2;
        for (int i = 0; i < count; ++i)
            lists.peakingTimes.push_back(list.GetPeakingTimeText(i, false));
        for (int i = 0; i < kTextCount; ++i)
            lists.peakingTimes20MHz[static_cast<std::size_t>(i)] = list.GetPeakingTimeText(i, true);
        for (std::size_t b = 0; b < lists.flatTops.size(); ++b)
            lists.flatTops[b] = list.FlatTopsOfBand(static_cast<int>(b) + 1);
        return lists;
    };
    // Function-local statics: each clock's lists are built on first use, once, and shared by every
    // instance.
    static const ClockLists at20MHz = make(false);
    static const ClockLists at80MHz = make(true);
    return clock80MHz ? at80MHz : at20MHz;
}

void CPeakingTimeList::FillPeakingTimes()
{
    m_peakingTimes = ListsOf(m_b80MHz != 0).peakingTimes;
    m_nBand = 1;
    m_nPeakingIndex = 0;
    m_nFlatTopIndex = 0;
    FillFlatTops();
}

void CPeakingTimeList::SelectPeakingTime(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_peakingTimes.size())
        return;
    m_nPeakingIndex = index;
    FillFlatTops();
}

bool CPeakingTimeList::BandOf(double peakingTime, int& band, int& multiplier)
{
    for (int b = 0; b < static_cast<int>(std::size(kBands)); ++b) {
        const BandSpan& r = kBands[b];
        if (peakingTime >= r.low - kTolerance && peakingTime <= r.high + kTolerance) {
            band = b + 1;
            // Truncated: 19.2 in band 3 (unit 3.2) gives (19.2001 / 3.2) rounded down = 6.
            multiplier = static_cast<int>((peakingTime + kTolerance) / r.unit);
            return true;
        }
    }
    return false;
}

std::vector<std::string> CPeakingTimeList::FlatTopsOfBand(int band) const
{
    // The base doubles per band and is quartered at 80 MHz. So band 3 at 80 MHz (4 * 0.25 = 1)
    // gives the same 22 items as band 1 at 20 MHz: 0.050 to 0.400 by 0.050, 0.600 to 3.000 by
    // 0.200, then 3.150.
    const double base = std::ldexp(1.0, band - 1) * m_dClockFactor;
    std::vector<std::string> items;
    for (int k = 1; k <= 8; ++k)
        items.push_back(FormatMicroseconds(0.05 * k * base));
    for (int k = 12; k <= 60; k += 4)
        items.push_back(FormatMicroseconds(0.05 * k * base));
    items.push_back(FormatMicroseconds(3.15 * base));
    return items;
}

void CPeakingTimeList::FillFlatTops()
{
    // The selected peaking time in the 20 MHz reckoning, as the single
    // precision value the bands were laid out for.
    const ClockLists& lists = ListsOf(m_b80MHz != 0);
    const bool listed = m_nPeakingIndex >= 0 && m_nPeakingIndex < kTextCount;
    const float peaking = static_cast<float>(
        LeadingValue(listed ? lists.peakingTimes20MHz[static_cast<std::size_t>(m_nPeakingIndex)] : std::string()));
    // When the time lies in no band, BandOf leaves m_nBand and m_nMultiplier as they were, so the
    // previous band's flat tops are loaded again.
    BandOf(peaking, m_nBand, m_nMultiplier);
    if (m_nBand >= 1 && static_cast<std::size_t>(m_nBand) <= lists.flatTops.size())
        m_flatTops = lists.flatTops[static_cast<std::size_t>(m_nBand - 1)];
    else
        m_flatTops = FlatTopsOfBand(m_nBand);
    m_nFlatTopIndex = 0;
}

void CPeakingTimeList::StoreFlatTopSelection(int index)
{
    m_nFlatTopIndex = (index >= 0 && static_cast<std::size_t>(index) < m_flatTops.size()) ? index : 0;
}

std::string CPeakingTimeList::SelectedFlatTop() const
{
    if (static_cast<std::size_t>(m_nFlatTopIndex) >= m_flatTops.size())
        return {};
    return m_flatTops[static_cast<std::size_t>(m_nFlatTopIndex)];
}

std::string CPeakingTimeList::GetFlatTopText(int peakingIndex, double requested) const
{
    // Works on copies, so this const call never moves the stored band. When the 20 MHz value lies
    // in no band, the current band stands in.
    int band = m_nBand;
    int multiplier = m_nMultiplier;
    BandOf(static_cast<float>(LeadingValue(GetPeakingTimeText(peakingIndex, true))), band, multiplier);
    const std::vector<std::string> candidates = FlatTopsOfBand(band);
    const unsigned long want = Nanoseconds(requested);
    // With band 1 at 20 MHz, a request of 0.03 gives 0.050, 1.1 gives 1.000 and 5.0 gives 3.150.
    if (Nanoseconds(LeadingValue(candidates.front())) >= want)
        return candidates.front();
    std::string best = candidates.front();
    for (const std::string& c : candidates) {
        if (Nanoseconds(LeadingValue(c)) > want)
            break;
        best = c;
    }
    return best;
}

std::string CPeakingTimeList::FormatMicroseconds(double microseconds)
{
    const unsigned long ns = Nanoseconds(microseconds);
    return CStringFormatter::Format("%lu.%03lu", ns / 1000, ns % 1000);
}

bool CPeakingTimeList::RaiseFlatTopForFastPeaking(const std::string& fastPeakingText)
{
    if (m_flatTops.empty())
        return false;
    const double flatTop = LeadingValue(SelectedFlatTop());
    const double fast = LeadingValue(fastPeakingText) / 1000.0;
    if (!(fast > flatTop))
        return false;
    int pick = static_cast<int>(m_flatTops.size()) - 1;
    for (std::size_t i = 0; i < m_flatTops.size(); ++i) {
        // In band 1 at 20 MHz with 0.050 selected, a TPFA of 200 picks 0.250 (index 4), the first
        // item strictly above 200 ns. A TPFA of 4000 exceeds 3.150 and keeps the last item.
        if (Nanoseconds(LeadingValue(m_flatTops[i])) > Nanoseconds(fast)) {
            pick = static_cast<int>(i);
            break;
        }
    }
    const bool changed = pick != m_nFlatTopIndex;
    m_nFlatTopIndex = pick;
    return changed;
}
