// The main window and the outside programs: the analysis program's queries
// and commands (WM_FP_QUERY, WM_COPYDATA) handed to its interface, what that
// interface asks of this window, and the commands that raise or start the
// analysis program and the tube controller and run Gamma-W/Sodigam.
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/runs/GammaWProcedureList.h"
#include "app/frame/HubSeams.h"
#include "app/frame/FrameApp.h"
#include "external/OutsidePrograms.h"
#include "external/WindowDirectory.h"
#include "external/dialogs/GammaWDlg.h"
#include "hub/GlobalData.h"
#include "res/resource.h"
#include "ui/dialogs/FileBrowseDlg.h"

namespace {

// What the analysis program's interface asks of the main window and the
// application.
class CFrameFpHost : public IFpHost {
public:
    CFrameFpHost(CMainFrame& frame, IFrameApp* app) : m_frame(frame), m_app(app) {}

    void SetStatusText(const std::string& text) override { m_frame.SetStatusText(0, text); }
    void ShowDisconnected() override
    {
        m_frame.SetStatusText(1, std::string());
        m_frame.SetConnectButtonState(FALSE);
    }
    bool IsConnected() const override { return Device().IsConnected(); }
    void BringMainWindowToTop() override
    {
        // A minimised window is shown as it is, not restored: the analysis
        // program only asks to have it on top.
        m_frame.show();
        m_frame.raise();
        m_frame.activateWindow();
    }
    void OpenSpectrumFile(const std::string& path) override
    {
        m_frame.SendMessage(WM_OPEN_SPECTRUM_FILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
    }
    void PostRefreshSpectraList() override { m_frame.PostMessage(WM_REFRESH_SPECTRA_LIST, 0, 0); }
    void SetFpDllVersion(const std::string& version) override
    {
        if (m_app)
            m_app->SetFpDllVersion(version);
    }
    void SetFpCapabilities(int word, const std::string& text) override
    {
        if (m_app)
            m_app->SetFpCapabilities(word, text);
    }
    void SetFpOption(WORD option) override
    {
        if (m_app)
            m_app->SetFpOption(option);
    }

private:
    CMainFrame& m_frame;
    IFrameApp* m_app;
};

// The location dialog of the launchers: the system's reason as the message,
// the program's name in the title; the operator's path, one program even
// with blanks in it.
LocationPrompt FileBrowsePrompt(QWidget* parent)
{
    return [parent](const std::string& message, const std::string& title, std::string& path) {
        CFileBrowseDlg dlg(parent);
        dlg.m_strMessage = message;
        dlg.m_strTitle = title;
        if (dlg.DoModal() != IDOK || dlg.m_strPath.empty())
            return false;
        path = dlg.m_strPath;
        return true;
    };
}

} // namespace

CFPCmdInterface* CMainFrame::FpInterface()
{
    if (!m_fpInterface && CGlobalData::Exists() && g_Data.pProfile) {
        m_fpHost = std::make_unique<CFrameFpHost>(*this, m_pApp);
        m_fpInterface = std::make_unique<CFPCmdInterface>(FpModelOf(g_Data), *m_fpHost);
        m_fpInterface->SetLocationPrompt(FileBrowsePrompt(this));
    }
    return m_fpInterface.get();
}

LRESULT CMainFrame::OnFpQuery(WPARAM query, LPARAM option)
{
    CFPCmdInterface* fp = FpInterface();
    return fp ? fp->OnFpQuery(query, option) : 0;
}

LRESULT CMainFrame::OnCopyData(WPARAM, const COPYDATASTRUCT* data)
{
    CFPCmdInterface* fp = FpInterface();
    return fp ? fp->OnCopyData(data) : FALSE;
}

void CMainFrame::OnFundamentalParameters()
{
    CFPCmdInterface* fp = FpInterface();
    if (!OutsideProgramsOf(m_pApp).analysisProgram || !fp)
        return;
    ShowAnalysisProgram(*fp, CWindowDirectory{});
}

void CMainFrame::OnSelkaController()
{
    const CFrameOutsidePrograms found = OutsideProgramsOf(m_pApp);
    if (!found.tubeCtrl)
        return;
    m_tubeCtrl.SetLocationPrompt(FileBrowsePrompt(this));
    ShowTubeController(m_tubeCtrl, found.tubeCtrlV2);
}

void CMainFrame::OnGammaW()
{
    if (!OutsideProgramsOf(m_pApp).gammaW)
        return;
    CGammaWProcedureList procedures;
    CGammaWDlg dlg(this, &procedures, CGammaWRun::SeamsFor(&Device()));
    dlg.DoModal();
}

void CMainFrame::OnUpdateOutsideProgram(CCmdUI& cmdUI)
{
    const CFrameOutsidePrograms found = OutsideProgramsOf(m_pApp);
    bool present = false;
    switch (cmdUI.m_nID) {
    case ID_ANALYZE_FP:
        present = found.analysisProgram;
        break;
    case ID_ANALYZE_SELKA:
        present = found.tubeCtrl;
        break;
    case ID_ANALYZE_GAMMAW:
        present = found.gammaW;
        break;
    default:
        break;
    }
    cmdUI.Enable(present ? TRUE : FALSE);
}
