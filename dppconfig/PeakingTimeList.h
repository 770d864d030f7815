#pragma once
// The peaking times a processor offers for its FPGA clock (20 MHz or
// 80 MHz) and, for a chosen peaking time, the flat tops that go with it:
// the Shaping page's two quick picks, kept here as lists with their
// selections so that the page only mirrors them. The repeat run's
// peaking-time sweep uses the same lists.
//
// Peaking times fall into five bands by their value at 20 MHz (0.8 us steps
// up to 6.4 us, then 1.6, 3.2, 6.4 and 12.8 us steps up to 102.4 us); each
// band has its own 22 flat tops, a quarter as long at 80 MHz.
#include <string>
#include <vector>

class CPeakingTimeList {
public:
    static constexpr int kTextCount = 26;

    CPeakingTimeList() = default;

    // 80 MHz: clock factor 0.25; else 1.0.
    void SetClock(bool clock80MHz);
    bool Is80MHz() const { return m_b80MHz != 0; }

    // Refills the peaking-time list for the clock (24 items at 20 MHz, 26 at
    // 80 MHz), selects its first item and fills the flat tops for it.
    void FillPeakingTimes();
    // Selects a peaking time (ignored outside the list) and refills the flat
    // tops for it.
    void SelectPeakingTime(int index);
    // Refills the flat tops for the selected peaking time and selects the
    // first; sets the band and multiplier of that peaking time.
    void FillFlatTops();
    // The flat-top selection; -1 or an index outside the list counts as 0.
    void StoreFlatTopSelection(int index);

    // The peaking time of list position index ("%.3f"), "" outside 0..25.
    // force20MHz gives the value the position has in the 20 MHz reckoning.
    std::string GetPeakingTimeText(int index, bool force20MHz) const;
    // The flat top the repeat run uses with a peaking time: the first flat
    // top of its band when that is at least requested, else the largest one
    // that does not exceed it.
    std::string GetFlatTopText(int peakingIndex, double requested) const;
    // Microseconds as whole nanoseconds, truncated: "%lu.%03lu".
    static std::string FormatMicroseconds(double microseconds);

    // When the fast channel's peaking time (TPFA text, nanoseconds) exceeds
    // the selected flat top, selects the first flat top above it (the last
    // when none is); true when the selection changed.
    bool RaiseFlatTopForFastPeaking(const std::string& fastPeakingText);

    const std::vector<std::string>& PeakingTimes() const { return m_peakingTimes; }
    const std::vector<std::string>& FlatTops() const { return m_flatTops; }
    int PeakingIndex() const { return m_nPeakingIndex; }
    int FlatTopIndex() const { return m_nFlatTopIndex; }
    std::string SelectedFlatTop() const;
    int Band() const { return m_nBand; }
    int Multiplier() const { return m_nMultiplier; }

private:
    // The band and multiplier of a 20 MHz peaking time; false (both left
    // alone) for a time outside every band.
    static bool BandOf(double peakingTime, int& band, int& multiplier);
    std::vector<std::string> FlatTopsOfBand(int band) const;

    // The lists of a clock, made once: a page shows them at every load.
    struct ClockLists;
    static const ClockLists& ListsOf(bool clock80MHz);

    std::vector<std::string> m_peakingTimes;
    std::vector<std::string> m_flatTops;
    int m_nPeakingIndex = 0;
    int m_nMultiplier = 0;
    int m_nBand = 1;
    int m_nFlatTopIndex = 0;
    double m_dClockFactor = 1.0;
    int m_b80MHz = 0;
};
