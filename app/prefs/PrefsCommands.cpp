#include "app/prefs/PrefsCommands.h"

#include "app/about/AboutDlg.h"
#include "app/info/Info.h"
#include "app/frame/MainFrame.h"
#include "app/nav/NavWin.h"
#include "app/start/OvikApp.h"
#include "app/plot/Plot.h"
#include "app/prefs/PrefsSheet.h"
#include "core/AppMessages.h"
#include "hub/GlobalData.h"
#include "core/SProfile.h"
#include "device/DppConstants.h"
#include "platform/MsgTarget.h"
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

void InvalidateInfoPane()
{
    if (g_Data.pInfoPane)
        g_Data.pInfoPane->InvalidateInfo();
}

} // namespace

// ---------------------------------------------------------------------------
// Preferences

void RunPreferencesCommand(CMainFrame& frame, int firstPage)
{
    if (!g_Data.pProfile)
        return;
    CHubPlotTools plot;
    CPrefsContext context;
    context.profile = g_Data.pProfile;
    context.styles = g_spectrumStyles;
    context.plot = &plot;
    const HWND hwnd = frame.GetSafeHwnd();
    context.postStatusText = [hwnd](const std::string& text) {
        ::PostMessageText(hwnd, WM_SET_STATUS_TEXT, 0, 0, text);
    };
    context.repaintPanes = [] {
        if (g_Data.pNavWin)
            g_Data.pNavWin->update();
        InvalidateInfoPane();
        if (g_Data.pPlot)
            g_Data.pPlot->InvalidatePlot();
    };
    context.deviceOptionCode = g_Data.dppStatus.OptionCode;

    const CPrefsOutcome outcome = RunPreferences(&frame, context, firstPage);
    CFramePrefsTarget target(frame);
    RunPrefsFollowUps(outcome.FollowUps(g_Data.lib.m_nLines > 0), target);
}

bool CFramePrefsTarget::LoadLibrary()
{
    const bool loaded = m_frame.LoadLibraryFromProfile() != FALSE;
    InvalidateInfoPane();
    return loaded;
}

void CFramePrefsTarget::ClearLibrary()
{
    g_Data.lib.Clear();
    g_Data.lib.m_strFileName.clear();
    InvalidateInfoPane();
}

bool CFramePrefsTarget::LoadTemplate()
{
    return m_frame.LoadSpectrumTemplate() != FALSE;
}

void CFramePrefsTarget::ClearLiveRoisAndCalibration()
{
    CSpectraList& list = g_Data.spectraList;
    CSpectrum* live = list.m_nCount > 0 ? list.m_apSpectra[0] : nullptr;
    if (!live)
        return;
    {
        CSingleLock<CCriticalLock> lock(live->m_lock);
        live->m_roi.RemoveAll();
        live->m_calibrate.Reset();
    }
    live->RefreshViews();
    InvalidateInfoPane();
}

void CFramePrefsTarget::RecalculateActiveRois()
{
    CSpectraList& list = g_Data.spectraList;
    CSpectrum* active = list.m_pActive;
    if (!active)
        return;
    {
        CSingleLock<CCriticalLock> lock(active->m_lock);
        if (active->m_roi.m_nCount <= 0)
            return;
    }
    active->CalculateRois();
    active->RefreshViews();
    if (list.m_nActive == 0 && g_Data.pInfoPane)
        g_Data.pInfoPane->RefreshInfo();
}

void CFramePrefsTarget::SetStatusText(const std::string& text)
{
    m_frame.SetStatusText(0, text);
}

// ---------------------------------------------------------------------------
// About box

CAboutSnapshot TakeAboutSnapshot()
{
    CAboutSnapshot s;
    const CSpectraList& list = g_Data.spectraList;
    s.activeIndex = list.m_nActive;
    if (const CSpectrum* active = list.m_pActive) {
        CSingleLock<CCriticalLock> lock(active->m_lock);
        s.activeDeviceClass = active->m_nDeviceClass;
        s.activeDeviceName = active->m_strDeviceText[kDeviceNameText];
        s.activeDeviceSerial = active->m_strDeviceText[kDeviceSerialText];
    }
    if (const CSProfile* p = g_Data.pProfile) {
        s.deviceType = p->device_type;
        s.rememberedModelName = p->strDeviceModelName;
    }
    s.modelName = CGlobalData::GetDeviceModelName(static_cast<unsigned>(s.deviceType));
    const CDeviceDataRecord& d = g_Data.deviceData;
    s.deviceSerial = d.nSerialNumber;
    s.firmwareVersion = d.nFirmwareVersion;
    s.firmwareBuild = d.nFirmwareBuild;
    s.fpgaVersion = d.nFpgaVersion;
    s.boardTempText = d.strBoardTemp;
    s.optionCode = g_Data.dppStatus.OptionCode;
    if (const COvikApp* app = AfxGetApp()) {
        s.analysisProgramPresent = app->m_bAnalysisProgramPresent != 0;
        s.fpDllVersion = app->m_strFpDllVersion;
        s.analysisProgramVersion = app->m_strAnalysisProgramVersion;
        s.tubeCtrlPresent = app->m_bTubeCtrlPresent != 0;
        s.tubeCtrlVersion = app->m_strTubeCtrlVersion;
        s.gammaWPresent = app->m_bGammaWPresent != 0;
    }
    s.connected = g_Data.g_bConnected != 0;
    s.linkType = g_Data.g_nLinkType;
    return s;
}

std::vector<std::string> AboutLinesOfProgram()
{
    CDppUsb& usb = g_Data.usbLink;
    const CAboutLines about = CAboutInfo::BuildLines(TakeAboutSnapshot(), [&usb](BYTE selector) {
        return usb.GetDriverInfo(nullptr, DPP_USB_SETUP_CLASS_GUID, usb.m_nSelectedDevice - 1, 0, selector);
    });
    if (g_Data.pProfile)
        g_Data.pProfile->strDeviceModelName = about.rememberedModelName;
    return about.lines;
}

void RunAboutCommand(CMainFrame& frame)
{
    CFrameAboutDevice device(frame);
    CAboutDlg dlg(device, AboutLinesOfProgram(), &frame);
    dlg.DoModal();
}

bool CFrameAboutDevice::IsConnected()
{
    return g_Data.g_bConnected != 0;
}

void CFrameAboutDevice::ClearDiagnostics()
{
    g_Data.bDiagnosticsReady = 0;
    g_Data.strDiagnosticsText.clear();
}

void CFrameAboutDevice::RequestDiagnostics()
{
    m_frame.SendMessage(WM_REQUEST_DIAGNOSTICS);
}

bool CFrameAboutDevice::DiagnosticsReady()
{
    return g_Data.bDiagnosticsReady != 0;
}

std::string CFrameAboutDevice::DiagnosticsText()
{
    return g_Data.strDiagnosticsText;
}

void CFrameAboutDevice::ReadDeviceNotes()
{
    m_frame.PostMessage(WM_READ_DEVICE_NOTES);
}

void CFrameAboutDevice::Wait(unsigned ms)
{
    platform::PumpWait(ms);
}
