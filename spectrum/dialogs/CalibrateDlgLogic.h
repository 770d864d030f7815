#pragma once
// The calibration editor without its window: a copy of a spectrum's energy
// calibration, the checks and messages of its point edits, the fitted
// coefficients and each point's deviation from the curve as the window
// lists them, and the state of the equation controls. The "Calibrate"
// window binds its controls to these fields and calls the handlers for its
// buttons; nothing reaches a spectrum before Apply.
#include "platform/WinTypes.h"
#include "spectrum/Calibrate.h"

#include <string>
#include <vector>

class CSpectrum;

class CCalibrateDlgLogic {
public:
    enum { EQUATION_LINEAR = 0, EQUATION_QUADRATIC = 1 };
    enum { AUTOCAL_CENTROID = 0, AUTOCAL_CURSOR = 1, AUTOCAL_TWO_PEAKS = 2 };
    // The edits hand over at most this many characters.
    static constexpr int kTextLimit = 29;
    static constexpr double kValueLimit = 1e100;

    // Starts on a copy of calibration with the profile's equation type; with
    // fewer than two points the equation is linear and cannot be changed.
    void Begin(const CCalibrate& calibration, int equationType);

    // Fits the copy with the chosen equation and rebuilds the point lines,
    // the coefficient text and whether the curve can be plotted. Fewer than
    // two points leave it unfitted and unselected; a fit that fails shows
    // "Calibration failed!".
    void Refresh();

    // Add: the channel must be a number in 0..channels-1 ("Invalid
    // channel!"), the value one within +-1e100 ("Invalid value!"); a second
    // point on a channel is refused. The point goes in channel order and
    // becomes the selection. TRUE when added.
    BOOL Add(const std::string& channelText, const std::string& valueText, int channels);
    // Remove: the selected point ("There is no channel selected!" without
    // one). At most one point left makes the equation linear again.
    BOOL Remove();
    void RemoveAll();
    // Replace: the selected point by the typed one. The typed point is
    // checked as Add checks it (a channel held by another point is
    // refused) before the selected point goes, so a refused edit keeps it.
    BOOL Replace(const std::string& channelText, const std::string& valueText, int channels);

    void Select(int index) { m_nSelected = index >= 0 && index < m_copy.m_nPoints ? index : -1; }
    // The channel and value texts of list line index (its first two
    // tab-separated fields), for the Channel and Value edits.
    void LineFields(int index, std::string& channel, std::string& value) const;

    // The equation choice (0 linear, 1 quadratic); refits.
    void SetEquation(int equation);
    // The C term of the equation is shown for the quadratic only.
    bool CTermShown() const { return m_nEquation == EQUATION_QUADRATIC; }
    // The Peak 2 label and edit are for the two-peak AutoCal method only.
    static bool PeakTwoEnabled(int autoCalMethod) { return autoCalMethod == AUTOCAL_TWO_PEAKS; }

    // OK: the copy, labelled units, replaces target's calibration as it is
    // (no further fit), and the windows showing it are refreshed.
    void Apply(CSpectrum& target, const std::string& units) const;

    // A channel as the Channel edit shows it.
    static std::string ChannelText(double channel);
    // The Centroid button's channel: the centroid of s's selected region;
    // false without one.
    static bool CentroidChannel(const CSpectrum& s, double& channel);
    // The Cursor button's channel: the channel of s under plot position
    // cursor.
    static int CursorChannel(const CSpectrum& s, double cursor);

    CCalibrate m_copy;
    int m_nSelected = -1;
    int m_nEquation = EQUATION_QUADRATIC;
    bool m_bEquationEnabled = true;
    // What the window shows, as of the last Refresh.
    std::vector<std::string> m_lines;
    std::string m_strCoefficients;
    bool m_bPlotEnabled = false;

private:
    // The typed point, checked; false after the message. exclude: a point
    // whose channel may be taken (the one being replaced), -1 none.
    bool ParsePoint(const std::string& channelText, const std::string& valueText, int channels, int exclude,
                    double& channel, double& value) const;
    void InsertPoint(double channel, double value);
    void RemoveSelected();
    void ForceLinear();
};
