// The main window's DPP menu: Display Settings, the gain step and its
// delta, the configuration box that a read-back opens, and DPP Setup's
// configuration window (also Acquisition Setup).
#include "app/info/Info.h"
#include "app/frame/DeviceDoor.h"
#include "app/frame/MainFrame.h"
#include "app/plot/Plot.h"

#include "core/SProfile.h"
#include "device/DeviceModelName.h"
#include "dppconfig/DppMenu.h"
#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/MsgBox.h"
#include "dppconfig/pages/TQ4CfgWnd.h"
#include "hub/GlobalData.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "spectrum/Spectrum.h"

namespace {

// Assigns the texts through the box's CConfigBoxTexts base, so only the fields of that base are
// set on the box; the box then runs modally over parent and nothing is returned.
void ShowConfigBox(const CConfigBoxTexts& texts, QWidget* parent)
{
    CMsgBox box(parent);
    static_cast<CConfigBoxTexts&>(box) = texts;
    box.DoModal();
}

} // namespace

void CMainFrame::InstallDppMenu()
{
    // The handler captures this window, and RemoveDppMenu clears it again with an empty handler;
    // the configuration-window runner is set only when none was set before, so a runner installed
    // earlier is kept.
    SetConfigBoxHandler([this](const CConfigBoxTexts& texts) { ShowConfigBox(texts, this); });
    if (!m_runDppConfigWindow)
        m_runDppConfigWindow = [this] { RunDppConfigWindow(); };
}

void CMainFrame::RemoveDppMenu()
{
    SetConfigBoxHandler({});
}

void CMainFrame::OnDisplaySettings()
{
    CGlobalData& hub = g_Data;
    CSpectraList& list = hub.spectraList;
    const CSpectrum* s = list.m_pActive;
    // With no active spectrum, the index -1, device class 0 and an empty tag and stored text are
    // passed on; ChooseDisplaySettings picks the action, and this switch only carries it out.
    const int active = s ? list.m_nActive : -1;
    const int deviceClass = s ? s->m_nDeviceClass : 0;
    const std::string tag = s ? s->m_header.m_strTag : std::string();
    const std::string stored = s ? s->m_strDeviceText[0] : std::string();
    const DppMenu::DisplaySettings d = DppMenu::ChooseDisplaySettings(
        active, deviceClass, tag, stored, DeviceModelName(static_cast<unsigned>(deviceClass)), cfghub::DeviceType(),
        Device().IsConnected());
    switch (d.action) {
    case DppMenu::DisplayAction::SpectrumInformation:
        // The stored text shown here is the active spectrum's first device text, which is empty
        // when there is no active spectrum.
        platform::GetPrompter().MessageBox(stored, d.strCaption, MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        break;
    case DppMenu::DisplayAction::ConfigurationBox:
        ShowConfigBox(d.box, this);
        break;
    case DppMenu::DisplayAction::ReadBack:
        Device().ShowConfigurationReadBack();
        break;
    case DppMenu::DisplayAction::None:
        break;
    }
}

void CMainFrame::OnMultiplyDelta()
{
    IDeviceSession& session = Device();
    session.SetGainStep(DppMenu::MultiplyDelta(session.DeviceData().dGainStep, cfghub::DeviceType()));
    // The pane's Gain Delta is the step the next gain command takes.
    if (m_pInfo)
        m_pInfo->RefreshInfo();
}

void CMainFrame::OnDivideDelta()
{
    IDeviceSession& session = Device();
    session.SetGainStep(DppMenu::DivideDelta(session.DeviceData().dGainStep, cfghub::DeviceType()));
    if (m_pInfo)
        m_pInfo->RefreshInfo();
}

void CMainFrame::OnIncrementGain()
{
    StepGain(true);
}

void CMainFrame::OnDecrementGain()
{
    StepGain(false);
}

void CMainFrame::OnUpdateGainStep(CCmdUI& cmdUI)
{
    // Stepping needs a connected device, a gain text to step from, and no running procedure that
    // refuses device commands.
    cmdUI.Enable(Device().IsConnected() && !Device().DeviceData().strGainA.empty() && !ProcedureRefusesDeviceCommands());
}

void CMainFrame::StepGain(bool increment)
{
    // A running procedure that refuses the named command ends the step here, before anything in
    // the session changes.
    if (ProcedureRefuses(increment ? "Increment Gain By Delta" : "Decrement Gain By Delta"))
        return;
    IDeviceSession& session = Device();
    const CDeviceDataRecord& d = session.DeviceData();
    // StepGain derives both the new gain text and the device command from the current gain text
    // and step; when bActed is false, nothing is set or posted.
    const DppMenu::GainStep step = DppMenu::StepGain(d.strGainA, d.dGainStep, increment, cfghub::Facts());
    if (!step.bActed)
        return;
    // The session's gain text is set before the command is posted, and the info pane is then
    // invalidated so that it redraws with the new text.
    session.SetGainText(step.strGainText);
    // Queued behind what other windows queued before; the step goes as a
    // part, never as whatever configuration was left pending.
    session.PostConfiguration(step.strCommand, false);
    if (m_pInfo)
        m_pInfo->InvalidateInfo();
}

void CMainFrame::RunDppConfigWindow()
{
    // The link and the cursor callback live on this stack frame, so they last exactly as long as
    // the modal window that uses them.
    CSessionCfgLink link(Device());
    // Gives the configuration window the plot's cursor position, or false when there is no plot,
    // in which case position is left untouched.
    const CfgPlotCursor cursor = [](double& position) {
        if (!g_Data.pPlot)
            return false;
        position = g_Data.pPlot->CursorPosition();
        return true;
    };
    CTQ4CfgWnd window(IDS_DPP_CONFIGURATION, link, cursor, this);
    window.DoModal();
}

void CMainFrame::OnAcquisitionSetup()
{
    if (ProcedureRefuses("Acquisition Setup"))
        return;
    // Acquisition Setup is DPP Setup behind the procedure check, followed by a refresh of the info
    // pane.
    OnDppSetup();
    if (m_pInfo)
        m_pInfo->RefreshInfo();
}
