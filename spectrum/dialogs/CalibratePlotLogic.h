#pragma once
// The picture of the "Calibration Plot" window without the window: the
// fitted curve over a spectrum's channels and the calibration points, in a
// logical space of x 0..510 across and y 0..16382 upwards that the window
// stretches over its drawing area.
#include "spectrum/Calibrate.h"

#include <string>
#include <vector>

struct CCalibratePlotPoint {
    double x = 0.0;
    double y = 0.0;
};

class CCalibratePlotLogic {
public:
    static constexpr int kCurvePoints = 512;
    static constexpr double kWidth = 510.0;
    static constexpr double kHeight = 16382.0;
    // Half sizes of a point's cross, in logical units.
    static constexpr double kCrossX = 5.0;
    static constexpr double kCrossY = 256.0;
    // Where the extremes are written: x, and y of the "min" and "max" texts.
    static constexpr double kTextX = 5.0;
    static constexpr double kMinTextY = 16383.0 - 1280.0;
    static constexpr double kMaxTextY = 16383.0 - 512.0;

    // Lays out calibration's curve over channels 0..channels-1 and its
    // points. The vertical range runs from the smallest to the largest of
    // the curve's values and the points' values; a curve without rise (one
    // value everywhere) gets a range around that value, so that every value
    // has a place.
    void Build(const CCalibrate& calibration, int channels);

    // The logical y of a value.
    double Y(double value) const { return (value - m_dLow) * m_dScale; }

    double m_dMin = 0.0;   // the extremes found
    double m_dMax = 0.0;
    double m_dScale = 0.0; // logical y per unit of value
    double m_dStep = 0.0;  // channels per logical x
    bool m_bZeroLine = false; // the range holds 0 inside it: a line marks it
    std::vector<CCalibratePlotPoint> m_curve; // kCurvePoints points
    std::vector<CCalibratePlotPoint> m_points; // the centres of the crosses
    std::string m_strMin; // "min  <value>"
    std::string m_strMax; // "max  <value>"

private:
    double m_dLow = 0.0; // the range the scale maps
};
