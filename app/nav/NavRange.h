#pragma once
// The select pane's numbers: a typed range value ("2M" is two million), the
// check of a typed vertical range, the zoom buttons' steps and the scale's
// name. No widgets.
#include <cstdint>
#include <string>

class CNavRange {
public:
    // The text's leading number (0 when it has none), times 1,000,000 when
    // the text ends in M or m and 1,000,000,000 when it ends in B or b. At
    // most 30 characters are read.
    static double ParseValue(const std::string& text);
    // A vertical range the pane accepts: both in 0..4294967295 and the
    // minimum below the maximum.
    static bool ValidVertical(double minimum, double maximum);
    // The view maximum for a typed vertical "to" value: one above it, at
    // most 4294967295.
    static std::uint32_t ViewMaximum(double maximum);

    // The width ZoomToWidth is given for a horizontal step of factor over a
    // view of width positions (last - first + 1).
    static int HorizontalStep(int width, double factor);
    // The span ZoomVertical is given for a vertical step of factor over a
    // span of counts (maximum - minimum + 1).
    static std::uint32_t VerticalStep(double span, double factor);

    // "LIN Scale  ", "LOG Scale  " or "SQRT Scale " by scale type.
    static std::string ScaleName(int scaleType);
};
