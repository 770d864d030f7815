#pragma once
// The regions of interest of one spectrum, each a channel range with the
// peak statistics computed from the spectrum's counts: gross and net area
// over a linear background, centroid, width at half maximum, uncertainty of
// the net area and a quality status. The width and centroid methods are
// chosen in the settings profile.
//
// The statistics read only the channels of the spectrum: a region that
// reaches outside them (from a file, or after the live channel count
// shrank) is clamped to them when it is calculated. A CRoi belongs to a
// spectrum, whose lock serialises its edits and calculations.
#include <string>
#include <vector>

constexpr int ROI_STATUS_NONE = 0;
constexpr int ROI_STATUS_BAD = 1;
constexpr int ROI_STATUS_MARGINAL = 2;
constexpr int ROI_STATUS_GOOD = 3;

// The most regions a spectrum holds, and the most channels they cover
// together (a channel under two regions counts twice). Every region is
// figured again at each update of its spectrum; these bound that work to
// well under a second, far above any set of regions an operator marks.
constexpr int ROI_COUNT_MAX = 16384;
constexpr long long ROI_CHANNELS_MAX = 64LL * 16384;

// The settings a calculation reads.
struct CRoiSettings {
    int background_channels = 1;
    int good_peak_level = 100;
    int m_nFWHMCalcMethod = 0;    // 0 N, 1 SM, 2 %, 3 G, 4 V, 5 N61
    int m_nFWHMNoSmooths = 0;     // 0 SM3, else SM5
    int m_nCentroidCalcMethod = 0; // 0 N, 1 M, 2 G

    // The profile's values (the defaults above without a profile).
    static CRoiSettings FromProfile();
};

class CRoiEntry {
public:
    CRoiEntry() = default;
    CRoiEntry(int start, int end) : m_nStart(start), m_nEnd(end) {}

    // Recalculates this region on the counts (channels values) with the
    // profile's settings, or with the given ones.
    void Calculate(const double* counts, int channels);
    void Calculate(const double* counts, int channels, const CRoiSettings& settings);

    // The smoothing kernels of the "Smoothing" width method, in place over
    // channels s..e of y (channels values), left to right. The three-point
    // kernel's last step takes the channel after the region, or the last
    // channel's own count when the region ends at the last channel.
    static void Smooth3(double* y, int channels, int s, int e);
    static void Smooth5(double* y, int channels, int s, int e);

    // 2.3548 * sqrt(sum((i - c)^2 * net_i) / net) over L net counts; 0 when
    // the sum is not positive.
    static double VarianceFwhm(const double* net, int count, double c, double netArea);

    // Text of a status for display.
    static std::string StatusText(int status);

    int m_nStart = 0;
    int m_nEnd = 0;
    double m_dGross = 0.0;
    double m_dNet = 0.0;
    double m_dCentroid = 0.0;
    double m_dUncertainty = 0.0;
    double m_dFWHM = 0.0;
    double m_dHalfMax = 0.0;
    double m_dLeftEdge = 0.0;
    double m_dRightEdge = 0.0;
    int m_nStatus = ROI_STATUS_NONE;

    bool operator==(const CRoiEntry&) const = default;
};

class CRoi {
public:
    CRoi() = default;
    virtual ~CRoi();
    CRoi(const CRoi&) = default;
    CRoi& operator=(const CRoi&) = default;

    // Inserts before the first region whose start is greater (equal starts
    // keep their order); -1 and nothing when start >= end, or when the new
    // region would go beyond ROI_COUNT_MAX or ROI_CHANNELS_MAX.
    int Add(int start, int end);
    // The channels the regions cover together, each region's own counted.
    long long CoveredChannels() const;
    // Appends without sorting.
    void Append(int start, int end);
    // Inserts a new region (index kept within 0..count); the selection stays
    // on its region.
    void InsertAt(int index, int start, int end);
    // Removes a region; the selection becomes -1 when it was this one and
    // follows its region otherwise. An index out of range is ignored.
    void RemoveAt(int index);
    void RemoveAll();
    // The first region with start <= channel <= end, -1 when none.
    int FindAt(int channel) const;
    // The first region from start to end exactly, -1 when none.
    int Find(int start, int end) const;
    // The region at index; std::invalid_argument outside 0..count-1.
    CRoiEntry& ElementAt(int index);
    const CRoiEntry& ElementAt(int index) const;
    int GetSize() const { return m_nCount; }

    // Recalculates every region in list order. With the "Smoothing" width
    // method each region is calculated on a working copy of the counts whose
    // channels of that region were smoothed first; the counts themselves are
    // never changed.
    void CalculateAll(const double* counts, int channels);
    void CalculateAll(const double* counts, int channels, const CRoiSettings& settings);

    std::vector<CRoiEntry> m_entries;
    int m_nCount = 0;
    int m_nSelected = -1;
};
