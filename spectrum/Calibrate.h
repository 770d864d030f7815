#pragma once
// The energy calibration of one spectrum: calibration points (channel,
// energy), the units label and the coefficients of the fitted polynomial
// energy = A + B*x + C*x*x. A spectrum owns one by value; dialogs edit a
// copy and copy it back.
//
// m_nPoints is held beside the points: InsertAt and RemoveAt keep it, while a
// caller of Add raises it itself (the spectrum reader does). The fits use
// m_nPoints points.
#include <string>
#include <vector>

struct CCalibrateEntry {
    double m_dChannel = 0.0;
    double m_dEnergy = 0.0;
};

class CCalibrate {
public:
    static constexpr const char* kDefaultLabel = "Channel";

    CCalibrate();
    virtual ~CCalibrate();
    CCalibrate(const CCalibrate& other) = default;
    CCalibrate& operator=(const CCalibrate& other) = default;

    void Copy(const CCalibrate& from);
    // No points, invalid, label "Channel", A = B = C = 0.
    void Reset();
    // Appends a point; returns its index. m_nPoints is the caller's.
    int Add(double channel, double energy);
    // Inserts a point (the index is kept within 0..size) and raises
    // m_nPoints; returns the new count.
    int InsertAt(int index, const CCalibrateEntry& entry);
    // Removes a point and lowers m_nPoints; an index out of range is ignored.
    void RemoveAt(int index);

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    const CCalibrateEntry& GetAt(int index) const { return m_entries.at(static_cast<std::size_t>(index)); }
    CCalibrateEntry& ElementAt(int index) { return m_entries.at(static_cast<std::size_t>(index)); }

    // Fits the coefficients: fewer than 2 points leaves the calibration
    // invalid (result 1); two points, or quadratic 0, give a straight line;
    // otherwise a parabola. A fit that cannot be made (a point count above
    // the stored points, a singular system, coefficients that are not
    // finite) shows "Invalid quadratic calibration %s" or "Invalid linear
    // calibration %s" with the label, leaves the calibration invalid and
    // returns 0. Success: valid, result 1.
    int Fit(int quadratic);

    // A + x*(B + C*x) when valid and apply, else x.
    double ChannelToEnergy(double x, int apply = 1) const;
    // x*(B + C*x) (no offset, for widths) when valid and apply, else x.
    double WidthToEnergy(double x, int apply = 1) const;
    // The channel of an energy: the inverse of the polynomial (the root with
    // +sqrt; below the curve's reach its vertex), rounded by adding 0.5 and
    // truncating toward zero. Not valid or not applying: e itself, rounded.
    int EnergyToChannel(double e, int apply = 1) const;

    std::vector<CCalibrateEntry> m_entries;
    std::string m_strLabel;
    int m_nPoints = 0;
    int m_bValid = 0;
    double m_dA = 0.0;
    double m_dB = 0.0;
    double m_dC = 0.0;

private:
    int Fail(bool quadratic);
};
