/*
 * Conversions behind the select pane's controls. ParseValue reads a typed number with an optional
 * M or B multiplier. ValidVertical and ViewMaximum keep a vertical range within 32 bits. The two
 * step functions turn a zoom factor into the width or span the plot zooms to.
 */
#include "app/nav/NavRange.h"

#include <cmath>
#include <cstdlib>

double CNavRange::ParseValue(const std::string& input)
{
    const std::string text = input.substr(0, 30);
    // strtod stops at the first character that cannot belong to a number, so "2.5M" reads 2.5 and
    // the suffix is applied below; an infinite or NaN result becomes 0.
    double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value))
        value = 0.0;
    if (!text.empty()) {
        const char last = text.back();
        if (last == 'M' || last == 'm')
            value *= 1000000.0;
        else if (last == 'B' || last == 'b')
            value *= 1000000000.0;
    }
    return value;
}

bool CNavRange::ValidVertical(double minimum, double maximum)
{
    return minimum >= 0.0 && minimum <= 4294967295.0 && maximum >= 0.0 && maximum <= 4294967295.0 &&
           minimum < maximum;
}

std::uint32_t CNavRange::ViewMaximum(double maximum)
{
    const double m = std::floor(maximum) + 1.0;
    return m >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(m);
}

int CNavRange::HorizontalStep(int width, double factor)
{
    double w = width * factor;
    if (w > 16384.0)
        w = 16384.0;
    // The width is rounded to the nearest integer and then reduced by one: a width of 100 and a
    // factor of 0.5 give 50.5, then 50, then 49.
    return static_cast<int>(w + 0.5) - 1;
}

std::uint32_t CNavRange::VerticalStep(double span, double factor)
{
    double s = span * factor;
    if (s > 4294967295.0)
        s = 4294967295.0;
    const double r = std::trunc(s + 0.5) - 1.0;
    return r <= 0.0 ? 0u : r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

std::string CNavRange::ScaleName(int scaleType)
{
    switch (scaleType) {
    case 0:
        return "LIN Scale  ";
    case 1:
        return "LOG Scale  ";
    default:
        return "SQRT Scale ";
    }
}
