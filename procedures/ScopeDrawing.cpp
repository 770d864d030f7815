/*
 * Turns the trace, the grid and the trigger marker into pixel points and segments, converting the
 * view's units through one ScopeScale made from the display's resolution.
 */
#include "procedures/ScopeDrawing.h"

namespace {

// Truncates toward zero, e.g. 101 units at 1.25 give 126 (126.25 cut).
int Scaled(double units, double factor)
{
    return static_cast<int>(units * factor);
}

} // namespace

ScopeScale ScopeScaleFor(int dpiX, int dpiY)
{
    ScopeScale scale;
    // Either axis out of range resets both, so both factors become 1.0.
    if (dpiX < 50 || dpiX > 200 || dpiY < 50 || dpiY > 200) {
        dpiX = dpiY = 96;
        scale.measured = false;
    }
    scale.sx = dpiX / 96.0;
    scale.sy = dpiY / 96.0;
    return scale;
}

std::vector<ScopePoint> ScopeTracePolyline(const std::uint8_t* trace, const ScopeScale& scale, int bottom)
{
    std::vector<ScopePoint> points;
    // The start point plus two points for each of the 2047 steps: 4095 points.
    points.reserve(2 * kScopeTraceSamples - 1);
    const auto y = [&](int i) { return bottom - Scaled(trace[i], scale.sy); };
    points.push_back({0, y(0)});
    for (int i = 0; i + 1 < kScopeTraceSamples; ++i) {
        // Integer division puts samples 0..7 at x 0 and 8..15 at x 1, so steps within a group are
        // vertical strokes and step 7 to 8 moves one unit right.
        points.push_back({Scaled(i / 8, scale.sx), y(i)});
        points.push_back({Scaled((i + 1) / 8, scale.sx), y(i + 1)});
    }
    return points;
}

std::vector<ScopeSegment> ScopeGridLines(const ScopeScale& scale)
{
    std::vector<ScopeSegment> lines;
    for (int a = 1; a <= 7; ++a) {
        const int y = Scaled(32 * a, scale.sy);
        lines.push_back({{0, y}, {Scaled(1024, scale.sx), y}});
        const int x = Scaled(32 * a, scale.sx);
        lines.push_back({{x, 0}, {x, Scaled(2048, scale.sy)}});
    }
    return lines;
}

int ScopeTriggerMarkerX(int mode)
{
    switch (mode) {
    case 0: return 224;
    case 1: return 128;
    case 2: return 32;
    default: return -1;
    }
}

ScopeMarker ScopeTriggerMarker(int mode, const ScopeScale& scale)
{
    ScopeMarker marker;
    const int units = ScopeTriggerMarkerX(mode);
    if (units < 0)
        return marker;
    const int x = Scaled(units, scale.sx);
    // Sixteen periods of 16 units from 0 to 240, each a dash over 0..8 then a gap over 9..15.
    for (int y = 0; y <= 240; y += 16) {
        marker.dashes.push_back({{x, Scaled(y, scale.sy)}, {x, Scaled(y + 8, scale.sy)}});
        marker.gaps.push_back({{x, Scaled(y + 9, scale.sy)}, {x, Scaled(y + 15, scale.sy)}});
    }
    return marker;
}
