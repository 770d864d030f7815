// The main window's side of the spectra: the live spectrum it creates, what
// the spectrum model asks of the window, and the messages that open a
// spectrum file, refresh the spectra-list window and save or rename the
// device spectrum.
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/nav/NavWin.h"
#include "app/frame/FrameApp.h"
#include "core/DeviceDataRecord.h"
#include "hub/GlobalData.h"
#include "platform/CodePage.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/SpectrumOpen.h"

#include <sys/stat.h>

void CMainFrame::InstallSpectrumHooks()
{
    CSpectrumHooks& hooks = SpectrumHooks();
    // The model says when the active spectrum's name or description
    // changed; the window names a file only while it holds what is shown.
    hooks.setMainTitle = [this](const std::string&) { UpdateTitle(); };
    hooks.addRecentFile = [app = m_pApp](const std::string& path) {
        if (app)
            app->NoteRecentFile(path);
    };
    hooks.updateNav = [this] {
        if (m_pNavWin)
            m_pNavWin->UpdateAll();
    };
    hooks.readDeviceConfigurationForFile = [](CDeviceFileWrite write) {
        Device().ReadConfigurationForFile(std::move(write));
    };
    hooks.readDeviceConfigurationForPrint = [](CDevicePrintDone done) {
        Device().ReadConfigurationForPrint(std::move(done));
    };
    hooks.liveSpectrumSaved = [] { Device().OnLiveSpectrumSaved(); };
    InstallPaneHooks();
}

void CMainFrame::RemoveSpectrumHooks()
{
    CSpectrumHooks& hooks = SpectrumHooks();
    hooks.setMainTitle = nullptr;
    hooks.addRecentFile = nullptr;
    hooks.updateNav = nullptr;
    hooks.readDeviceConfigurationForFile = nullptr;
    hooks.readDeviceConfigurationForPrint = nullptr;
    hooks.liveSpectrumSaved = nullptr;
    RemovePaneHooks();
}

void CMainFrame::CreateLiveSpectrum()
{
    auto* live = new CSpectrum();
    live->m_header.m_nGain = 6; // 16,384 channels, the most a device sends
    if (!g_Data.spectraList.AddSpectrum(live, FALSE)) {
        // Told already; the list did not take it.
        delete live;
        return;
    }
    g_Data.spectraList.SetActive(0);
}

LRESULT CMainFrame::OnOpenSpectrumFile(const std::string& path)
{
    // A file that is not there is passed over without a word.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    LoadSpectrumFile(path);
    return 0;
}

LRESULT CMainFrame::OnRefreshSpectraList(WPARAM, LPARAM)
{
    // Once up, the window follows the list by itself.
    ShowSpectraList();
    return 0;
}

LRESULT CMainFrame::OnSetDeviceSpectrumText(WPARAM selector, const std::string& text)
{
    CSpectraList& list = g_Data.spectraList;
    if (text.empty() || list.m_nCount < 1 || !list.m_apSpectra[0])
        return 0;
    CSpectrumHeader& h = list.m_apSpectra[0]->m_header;
    switch (selector) {
    case 0:
        h.m_strTag = text;
        break;
    case 1:
        h.m_strPath = text;
        break;
    case 2:
        h.m_strDescription = text;
        break;
    case 3:
        h.m_strGenNotes = text;
        break;
    case 4:
        h.m_strSysNotes = text;
        break;
    case 5:
        h.m_strNotes = text;
        break;
    default:
        return 0;
    }
    // What shows the texts follows at once: the title (file and
    // description), the info pane (tag) and the spectra list.
    UpdateTitle();
    CallHook(SpectrumHooks().refreshInfo);
    CallHook(SpectrumHooks().rebuildSpectraList);
    return 0;
}
