#pragma once
// The oscilloscope view's geometry, apart from any painting: a 2048-sample
// trace in a 256 x 256 unit space (eight samples share one x position), an
// 8 x 8 grid and a dashed trigger marker, each scaled by the display's
// resolution and truncated to whole pixels.
#include <cstdint>
#include <vector>

struct ScopePoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScopePoint& other) const { return x == other.x && y == other.y; }
};

struct ScopeSegment {
    ScopePoint from;
    ScopePoint to;
};

// Scale factors dpi / 96. A resolution outside 50..200 dpi is taken as 96
// (measured false); the view draws either way.
struct ScopeScale {
    double sx = 1.0;
    double sy = 1.0;
    bool measured = true;
};
ScopeScale ScopeScaleFor(int dpiX, int dpiY);

constexpr int kScopeTraceSamples = 2048;

// The trace's polyline: its start, then two points per sample step.
// bottom is the bottom of the view in pixels.
std::vector<ScopePoint> ScopeTracePolyline(const std::uint8_t* trace, const ScopeScale& scale, int bottom);
// The seven horizontal and seven vertical grid lines.
std::vector<ScopeSegment> ScopeGridLines(const ScopeScale& scale);
// The marker's x in units for a trigger position index (0, 1, 2 for 87 %,
// 50 %, 12 %); -1 for none (-1 or the "-25" position, index 3).
int ScopeTriggerMarkerX(int mode);
// The marker's dashes (drawn in the marker colour) and gaps (in the
// panel's colour); empty without a marker.
struct ScopeMarker {
    std::vector<ScopeSegment> dashes;
    std::vector<ScopeSegment> gaps;
};
ScopeMarker ScopeTriggerMarker(int mode, const ScopeScale& scale);
