#pragma once
// The screen's size and the dialog base units, as the data hub records them
// when it is built. Code without windows (tests, tools) gets a fixed screen;
// the program installs a provider that asks the window system.
#include <functional>

namespace platform {

struct ScreenMetrics {
    int width = 0;        // pixels
    int height = 0;       // pixels
    int widthMm = 0;      // millimetres (0 when the screen does not say)
    int heightMm = 0;
    int dlgBaseUnitX = 0; // average character width of the dialog font
    int dlgBaseUnitY = 0; // character height of the dialog font
};

// A 1920 x 1080 screen at 96 dots per inch with 8 x 16 dialog units.
ScreenMetrics DefaultScreenMetrics();

// The metrics of the provider in use (the default one until another is
// installed). A provider that reports a width or height of 0 or less gets
// the default's size in its place, so that nothing downstream divides by 0.
ScreenMetrics QueryScreenMetrics();

// Installs fn; an empty function restores the default.
void SetScreenMetricsProvider(std::function<ScreenMetrics()> fn);

} // namespace platform
