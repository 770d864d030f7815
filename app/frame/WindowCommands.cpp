/*
 * Works out, without touching any widget, the numbers behind the main window's commands: a view
 * span recentred on the cursor, the pane sizes for All Panes, a cascade of remembered tool-window
 * corners, and the capture file's path. The functions share no state, and only CascadeToolWindows
 * writes anything, namely the profile it is given.
 */
#include "app/frame/WindowCommands.h"

#include "core/SProfile.h"
#include "ui/print/WindowCapture.h"

namespace framecmd {

Span CenteredView(double cursorPosition, int first, int last)
{
    const int span = last - first;
    Span view;
    // The cursor is rounded to the nearest point and keeps the span's width; for example, cursor
    // 10.4 with first 0 and last 9 gives span 9 and a view of 6 to 15.
    view.first = static_cast<int>(cursorPosition + 0.5) - span / 2;
    view.last = view.first + span;
    return view;
}

PaneSizes AllPanesSizes(int clientWidth, int clientHeight, int baseUnitX, int baseUnitY)
{
    PaneSizes s;
    s.leftWidth = clientWidth - 18 * baseUnitX;
    // Under 5 pixels left after the info pane's base units, the client is split in half instead.
    if (s.leftWidth < 5)
        s.leftWidth = clientWidth / 2;
    s.plotHeight = clientHeight - 7 * baseUnitY;
    if (s.plotHeight < 5)
        s.plotHeight = clientHeight / 2;
    // The 40 by 30 margin comes off only when both sizes keep at least 61 and 31 after it.
    if (s.leftWidth >= 101 && s.plotHeight >= 61) {
        s.leftWidth -= 40;
        s.plotHeight -= 30;
    }
    return s;
}

void CascadeToolWindows(CSProfile& p)
{
    const struct {
        int CSProfile::*vpos;
        int CSProfile::*hpos;
        int at;
    } kCascade[] = {
        {&CSProfile::spectra_list_vpos, &CSProfile::spectra_list_hpos, 30},
        {&CSProfile::roi_list_vpos, &CSProfile::roi_list_hpos, 40},
        {&CSProfile::roi_dlg_vpos, &CSProfile::roi_dlg_hpos, 50},
        {&CSProfile::calibrate_dlg_vpos, &CSProfile::calibrate_dlg_hpos, 60},
        {&CSProfile::acq_setup_dlg_vpos, &CSProfile::acq_setup_dlg_hpos, 70},
        {&CSProfile::com_dlg_vpos, &CSProfile::com_dlg_hpos, 80},
        {&CSProfile::lib_list_vpos, &CSProfile::lib_list_hpos, 90},
        {&CSProfile::expression_dlg_vpos, &CSProfile::expression_dlg_hpos, 100},
        {&CSProfile::peak_search_dlg_vpos, &CSProfile::peak_search_dlg_hpos, 110},
        {&CSProfile::notes_dlg_vpos, &CSProfile::notes_dlg_hpos, 120},
        {&CSProfile::view_spectra_dlg_vpos, &CSProfile::view_spectra_dlg_hpos, 130},
        {&CSProfile::user_prefs_dlg_vpos, &CSProfile::user_prefs_dlg_hpos, 140},
    };
    for (const auto& w : kCascade) {
        // Vertical and horizontal get the same value, so each window sits 10 further along a
        // diagonal.
        p.*w.vpos = w.at;
        p.*w.hpos = w.at;
    }
}

std::string CaptureFilePath(const CSProfile* profile)
{
    // Without a profile, CapturePathIn gets an empty folder.
    return CWindowCapture::CapturePathIn(profile ? profile->spectra_directory : std::string(), kCaptureFileName);
}

} // namespace framecmd
