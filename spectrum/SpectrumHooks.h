#pragma once
// What the spectrum model calls in the windows that show it, and in the
// device session above it. The model holds no widgets: the main window, the
// plot, the panes, the spectra-list window and the display update thread
// install these functions when they are created and clear them when they
// go. An empty function does nothing, so the model works (and is tested)
// without any window.
//
// Threads: signalUpdate is called under CSpectraList::SignalLock() (not
// under the list lock unless the caller holds that itself), from the UI
// thread or the display update thread, and is replaced under the same lock.
// Every other hook is called from the UI thread; a window that is repainted
// from the update thread's results queues that work to the UI thread itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

class CRoi;

// The plot's view as the model reads it.
struct CPlotView {
    int width = 0;   // client width in pixels (W)
    int height = 0;  // client height in pixels (H)
    int first = 0;   // first and last view position in the 16,384-position
    int last = 16383; // plot space
    std::uint32_t vmin = 0; // vertical range in counts (unsigned 32-bit)
    std::uint32_t vmax = 0;
    double cursor = 0.0; // cursor position in plot space
};

// What a file of the live spectrum stores after its data: the device's
// configuration and status, and the serial number and channel count of the
// device record they were made from (0: not known). A file names one device
// and one channel count: its data must be of the same.
struct CDeviceFileBlock {
    std::string text;
    int serialNumber = 0;
    int channelCount = 0;
};

// Takes the block a file of the live spectrum stores (none: the device is
// not connected or did not answer), and the configuration text of a
// printout.
using CDeviceFileWrite = std::function<void(std::optional<CDeviceFileBlock> device)>;
using CDevicePrintDone = std::function<void(std::optional<std::string> configuration)>;

// Thrown by CSpectrum::Store when the live spectrum's data are not of the
// device and channel count its configuration and status block names (no
// spectrum of the device has come yet, or another unit's data are shown):
// such a file is never written. The text tells the operator why.
class CSpectrumSaveRefused : public std::runtime_error {
public:
    explicit CSpectrumSaveRefused(const std::string& why) : std::runtime_error(why) {}
};

struct CSpectrumHooks {
    // CUpdateThread::Signal: wake the display update thread.
    std::function<void()> signalUpdate;
    // CPlot::InvalidatePlot: repaint the whole plot later.
    std::function<void()> invalidatePlot;
    // CPlot::InvalidateChannels: repaint the strip between two plot positions
    // now.
    std::function<void(int first, int end)> invalidateChannels;
    // CPlot fields: fills the view and returns true while a plot exists.
    std::function<bool(CPlotView& view)> getPlotView;
    // CPlot::SetView(0, 16383, current vertical range) followed by
    // CPlot::AutoScaleVertical: show a newly opened spectrum whole.
    std::function<void()> showFullRange;
    // CInfo::RefreshInfo: redraw the info pane's values now.
    std::function<void()> refreshInfo;
    // CInfo::InvalidateInfo: repaint the info pane later.
    std::function<void()> invalidateInfo;
    // CPlot::AutoScaleVertical: the vertical range to the active spectrum's
    // largest count between the select pane's range.
    std::function<void()> autoScaleVertical;
    // CNavWin::UpdateAll: refresh the select pane.
    std::function<void()> updateNav;
    // CNavWin::DrawCursorValues and CNavWin::DrawUnitLabel: the select
    // pane's cursor position and counts, and its x-unit label.
    std::function<void()> drawCursorValues;
    std::function<void()> drawUnitLabel;
    // CSpectraListDisplay::Rebuild, when that window exists.
    std::function<void()> rebuildSpectraList;
    // The main window's title text.
    std::function<void(const std::string& title)> setMainTitle;
    // CWinApp::AddToRecentFileList followed by COvikApp::SyncRecentFileList.
    std::function<void(const std::string& path)> addRecentFile;
    // The device's configuration read back now. For a spectrum file: the
    // block the file stores after its data (configuration and status), with
    // what it says of the device, handed to `write` the moment it is made,
    // before anything asked of the device after it can change the live
    // spectrum or the device record; `write` writes the file and returns,
    // and never waits or opens a window (it may run inside the device's own
    // step). For a printout: the configuration text, handed to `done` from
    // the program's message loop. Nothing when not connected or the device
    // did not answer.
    std::function<void(CDeviceFileWrite write)> readDeviceConfigurationForFile;
    std::function<void(CDevicePrintDone done)> readDeviceConfigurationForPrint;
    // The live spectrum has been written to a file, whole.
    std::function<void()> liveSpectrumSaved;
    // CPlot's peak-marker list: the regions the plot marks as found peaks
    // (null: none). The peak search sets it after a search and clears it
    // before the next and when its dialog ends; the list stays valid until
    // it is cleared. Does not repaint by itself.
    std::function<void(const CRoi* peaks)> setPeakMarkers;
};

// The one set of hooks of the process.
CSpectrumHooks& SpectrumHooks();

// Calls a hook that takes nothing, when it is installed.
inline void CallHook(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// The info pane shows the selected region's statistics: they follow a new
// region list.
inline void RefreshInfoPane()
{
    CallHook(SpectrumHooks().refreshInfo);
}

// The plot's view, or a default view (no plot) when there is none.
bool GetPlotView(CPlotView& view);
