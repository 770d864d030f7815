#pragma once
// What the main window's view, pane, window, capture and help commands
// work out before they touch a window: the centred view, the pane sizes of
// All Panes, the cascade of All Windows, where the capture file lives and
// which help page a help id stands for. Free of widgets, so that the
// arithmetic is tested on its own.
#include <string>

class CSProfile;

namespace framecmd {

// Center: the same span, centred on the cursor's plot position (the plot
// clamps what falls outside the plot space).
struct Span {
    int first = 0;
    int last = 0;
    bool operator==(const Span&) const = default;
};
Span CenteredView(double cursorPosition, int first, int last);

// Display/All Panes: the select and info panes get their usual room (7 and
// 18 dialog base units) and the plot the rest, less a margin when there is
// room for it.
struct PaneSizes {
    int leftWidth = 0;
    int plotHeight = 0;
    bool operator==(const PaneSizes&) const = default;
};
PaneSizes AllPanesSizes(int clientWidth, int clientHeight, int baseUnitX, int baseUnitY);

// Display/All Windows: the remembered corners of the tool windows become a
// cascade (the windows themselves are not moved).
void CascadeToolWindows(CSProfile& profile);

// The window capture: its file name, and the file it stands for, in the
// spectra folder of the profile (never the current folder).
constexpr const char* kCaptureFileName = "OVIK-tmp.bmp";
std::string CaptureFilePath(const CSProfile* profile);

} // namespace framecmd
