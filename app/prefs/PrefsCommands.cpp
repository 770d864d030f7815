/*
 * Carries out the preferences and about-box commands against the program's global data hub g_Data.
 * The preferences path builds a CPrefsContext from the profile, the spectrum styles, a plot-tools
 * adapter and repaint callbacks, runs the sheet, and then hands the outcome's follow-ups to
 * CFramePrefsTarget. That target loads or clears the library and template and touches the live and
 * active spectra. The about path snapshots the active spectrum, the profile and the device into a
 * CAboutSnapshot, turns it into lines, and opens CAboutDlg on an adapter that forwards diagnostics
 * and notes requests to the session.
 */
#include "app/prefs/PrefsCommands.h"

#include "app/about/AboutDlg.h"
#include "app/about/AboutInfo.h"
#include "app/info/Info.h"
#include "app/nav/NavWin.h"
#include "app/plot/Plot.h"
#include "app/prefs/PrefsLogic.h"
#include "app/prefs/PrefsSheet.h"
#include "hub/GlobalData.h"
#include "core/SProfile.h"
#include "device/DppConstants.h"
#include "device/DppStatus.h"
#include "device/IDeviceSession.h"
#include "platform/Wait.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumStyle.h"

namespace {

// The stored device texts of a file spectrum that name its device.
constexpr int kDeviceNameText = 3;
constexpr int kDeviceSerialText = 4;

// The plot's tools through the data hub's plot.
class CHubPlotTools : public IPlotTools {
public:
    // Each method forwards to the hub's plot when one exists, so a null g_Data.pPlot turns every
    // call into a no-op.
    void CreateGridPen() override
    {
        if (g_Data.pPlot)
            g_Data.pPlot->CreateGridPen();
    }
    void CreateRoiBrush() override
    {
        if (g_Data.pPlot)
            g_Data.pPlot->CreateRoiBrush();
    }
    void CreateSelectedRoiBrush() override
    {
        if (g_Data.pPlot)
            g_Data.pPlot->CreateSelectedRoiBrush();
    }
    void CreateFillBrush() override
    {
        if (g_Data.pPlot)
            g_Data.pPlot->CreateFillBrush();
    }
    void InvalidatePlot() override
    {
        if (g_Data.pPlot)
            g_Data.pPlot->InvalidatePlot();
    }
};

// Marks the info pane for repaint when one exists; used after each change to the library or the
// live spectrum below.
void InvalidateInfoPane()
{
    if (g_Data.pInfoPane)
        g_Data.pInfoPane->InvalidateInfo();
}

// The follow-ups on the running program (the data hub and the window).
class CFramePrefsTarget : public IPrefsFollowUpTarget {
public:
    // Keeps a reference, so the window description must outlive the target; RunPreferencesCommand
    // uses both within one call.
    explicit CFramePrefsTarget(const CPrefsWindow& window) : m_window(window) {}
    bool LoadLibrary() override
    {
        // An unset callback counts as not loaded; the info pane is invalidated either way.
        const bool loaded = m_window.loadLibrary && m_window.loadLibrary();
        InvalidateInfoPane();
        return loaded;
    }

    void ClearLibrary() override
    {
        // The file name is cleared as well as the lines, so the hub holds no library name after a
        // clear.
        g_Data.lib.Clear();
        g_Data.lib.m_strFileName.clear();
        InvalidateInfoPane();
    }

    bool LoadTemplate() override
    {
        return m_window.loadTemplate && m_window.loadTemplate();
    }

    void ClearLiveRoisAndCalibration() override
    {
        CSpectraList& list = g_Data.spectraList;
        // The live spectrum is slot 0 of the list; with an empty list there is nothing to clear.
        CSpectrum* live = list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr;
        if (!live)
            return;
        {
            // The lock covers only the ROI and calibration reset; RefreshViews runs after it is
            // released.
            CSingleLock<CCriticalLock> lock(live->m_lock);
            live->m_roi.RemoveAll();
            live->m_calibrate.Reset();
        }
        live->RefreshViews();
        InvalidateInfoPane();
    }

    void RecalculateActiveRois() override
    {
        CSpectraList& list = g_Data.spectraList;
        CSpectrum* active = list.m_pActive;
        if (!active)
            return;
        {
            // The lock covers only the ROI count check: a spectrum with no ROIs returns early, and
            // recalculation runs with the lock released.
            CSingleLock<CCriticalLock> lock(active->m_lock);
            if (active->m_roi.m_nCount <= 0)
                return;
        }
        active->CalculateRois();
        active->RefreshViews();
        // The info pane is refreshed only when the active spectrum is slot 0, the live one.
        if (list.m_nActive == 0 && g_Data.pInfoPane)
            g_Data.pInfoPane->RefreshInfo();
    }

    void SetStatusText(const std::string& text) override
    {
        if (m_window.setStatusText)
            m_window.setStatusText(text);
    }

private:
    const CPrefsWindow& m_window;
};

// The about box's device: the acquisition session's diagnostics and notes.
class CSessionAboutDevice : public IAboutDevice {
public:
    explicit CSessionAboutDevice(IDeviceNotes& session) : m_session(session) {}
    bool IsConnected() override
    {
        return m_session.IsConnected();
    }

    void ClearDiagnostics() override
    {
        m_session.ClearDiagnostics();
    }

    void RequestDiagnostics(DiagnosticsDone done) override
    {
        m_session.RequestDiagnostics(std::move(done));
    }

    void ReadDeviceNotes() override
    {
        m_session.PostReadDeviceNotes();
    }


private:
    IDeviceNotes& m_session;
};

// The program's state as the about box lists it.
CAboutSnapshot TakeAboutSnapshot(const IDeviceState& device, const AboutProgramsFn& programs)
{
    CAboutSnapshot s;
    const CSpectraList& list = g_Data.spectraList;
    s.activeIndex = list.m_nActive;
    if (const CSpectrum* active = list.m_pActive) {
        // Device class, name and serial are read under the active spectrum's lock.
        CSingleLock<CCriticalLock> lock(active->m_lock);
        s.activeDeviceClass = active->m_nDeviceClass;
        s.activeDeviceName = active->m_strDeviceText[kDeviceNameText];
        s.activeDeviceSerial = active->m_strDeviceText[kDeviceSerialText];
    }
    if (const CSProfile* p = g_Data.pProfile) {
        s.deviceType = p->device_type;
        s.rememberedModelName = p->strDeviceModelName;
    }
    // The model name follows s.deviceType, which keeps the snapshot's initial value when there is
    // no profile.
    s.modelName = CGlobalData::GetDeviceModelName(static_cast<unsigned>(s.deviceType));
    const CDeviceDataRecord& d = device.DeviceData();
    s.deviceSerial = d.nSerialNumber;
    s.firmwareVersion = d.nFirmwareVersion;
    s.firmwareBuild = d.nFirmwareBuild;
    s.fpgaVersion = d.nFpgaVersion;
    s.boardTempText = d.strBoardTemp;
    s.optionCode = device.Status().OptionCode;
    // The programs callback runs before connected and linkType are set, so those two always come
    // from the device.
    if (programs)
        programs(s);
    s.connected = device.IsConnected();
    s.linkType = device.LinkType();
    return s;
}

// The about box's information lines of the running program; the profile's
// remembered model name is updated as the first line chooses it.
std::vector<std::string> AboutLinesOfProgram(IDeviceNotes& session, const AboutProgramsFn& programs)
{
    // BuildLines is given a callback that asks the session for USB driver information by selector.
    const CAboutLines about = CAboutInfo::BuildLines(TakeAboutSnapshot(session, programs), [&session](BYTE selector) {
        return session.UsbDriverInfo(selector);
    });
    if (g_Data.pProfile)
        g_Data.pProfile->strDeviceModelName = about.rememberedModelName;
    return about.lines;
}

} // namespace

// ---------------------------------------------------------------------------
// Preferences

void RunPreferencesCommand(const CPrefsWindow& window, const IDeviceState& device, int firstPage)
{
    // Without a profile there is nothing to edit, and the command does nothing.
    if (!g_Data.pProfile)
        return;
    // The plot adapter lives in this call's frame; context.plot points at it only while the sheet
    // runs.
    CHubPlotTools plot;
    CPrefsContext context;
    context.profile = g_Data.pProfile;
    context.styles = g_spectrumStyles;
    context.plot = &plot;
    context.postStatusText = window.postStatusText;
    context.repaintPanes = [] {
        if (g_Data.pNavWin)
            g_Data.pNavWin->update();
        InvalidateInfoPane();
        if (g_Data.pPlot)
            g_Data.pPlot->InvalidatePlot();
    };
    context.deviceOptionCode = device.Status().OptionCode;

    const CPrefsOutcome outcome = RunPreferences(window.parent, context, firstPage);
    CFramePrefsTarget target(window);
    // Follow-ups run after the sheet has returned. FollowUps is told whether the hub's library
    // currently has any lines.
    RunPrefsFollowUps(outcome.FollowUps(g_Data.lib.m_nLines > 0), target);
}

// ---------------------------------------------------------------------------
// About box

void RunAboutCommand(QWidget* parent, IDeviceNotes& session, const AboutProgramsFn& programs)
{
    CSessionAboutDevice device(session);
    // The lines are built, and the profile's model name updated, before the modal dialog opens.
    CAboutDlg dlg(device, AboutLinesOfProgram(session, programs), parent);
    dlg.DoModal();
}
