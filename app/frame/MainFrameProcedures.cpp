// The main window's measurement procedures: the decision before a Start
// that would begin a repeat run, Repeat Measure Test
// (the sample changer's window when the device reports one), the
// oscilloscope and the noise test, the two threshold tunings, and the rule
// the operator's commands follow while one of them runs (ProcedureRule.h).
#include "app/frame/MainFrame.h"
#include "app/frame/DeviceDoor.h"

#include "app/runs/FrameProcedures.h"
#include "device/AcqSessionSeam.h"
#include "hub/GlobalData.h"
#include "platform/Prompter.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "procedures/ProcedureRule.h"
#include "procedures/ThresholdTuner.h"
#include "procedures/dialogs/ASCDlg.h"
#include "procedures/dialogs/OscilloscopeDlg.h"
#include "procedures/dialogs/RepeatMeasureDlg.h"

void CMainFrame::ProceduresDeleter::operator()(CFrameProcedures* procedures) const
{
    delete procedures;
}

namespace {

// What the procedures ask of this window.
CProcedureWindow ProcedureWindowOf(CMainFrame& frame)
{
    CProcedureWindow window;
    window.window = &frame;
    window.help = [&frame] { frame.OnHelpFinder(); };
    window.fullHorizontalRange = [&frame] { frame.OnFullHorizontalRange(); };
    window.mayLoseLiveCounts = [](const std::string& loss, const std::string& ask) {
        return CMainFrame::MayLoseLiveCountsWhenAnswered(loss, ask);
    };
    // The busy indicator the procedures show is the one the session shows.
    window.showBusy = [](const std::string& text) {
        if (CAcqSessionSeam* windows = g_Data.acqSession.GetSeam())
            windows->WaitBegins(text);
    };
    window.closeBusy = [] {
        if (CAcqSessionSeam* windows = g_Data.acqSession.GetSeam())
            windows->WaitEnds();
    };
    return window;
}

// Which acquisition's counts the live spectrum holds: a clear and a start
// each begin another.
unsigned LiveAcquisition()
{
    const CSpectraList& list = g_Data.spectraList;
    if (list.m_nCount < 1 || !list.m_apSpectra[0])
        return 0;
    const CSpectrum& live = *list.m_apSpectra[0];
    CSingleLock<CCriticalLock> lock(live.m_lock);
    return live.m_nAcquisition;
}

} // namespace

bool CMainFrame::MayLoseLiveCountsWhenAnswered(const std::string& loss, const std::string& ask)
{
    for (;;) {
        const unsigned asked = LiveAcquisition();
        if (!MayLoseLiveCounts(loss, ask))
            return false;
        if (LiveAcquisition() == asked || LostCountsQuestion(loss, ask).empty())
            return true;
    }
}

CFrameProcedures& CMainFrame::Procedures()
{
    if (!m_procedures)
        m_procedures.reset(new CFrameProcedures(ProcedureWindowOf(*this), *g_Data.pProfile, Device()));
    return *m_procedures;
}

IRunningProcedure* CMainFrame::RunningProcedure() const
{
    return m_procedures ? m_procedures->RunningProcedures().Running() : nullptr;
}

bool CMainFrame::ProcedureRefuses(const std::string& command)
{
    return m_procedures && RefusedWhileAProcedureRuns(m_procedures->RunningProcedures(), command, ERuledCommand::Device);
}

bool CMainFrame::ProcedureRefusesAnother(const std::string& procedure)
{
    return m_procedures &&
           RefusedWhileAProcedureRuns(m_procedures->RunningProcedures(), procedure, ERuledCommand::Procedure);
}

bool CMainFrame::EndRunningProcedure()
{
    IRunningProcedure* running = RunningProcedure();
    if (!running)
        return false;
    running->EndByOperator();
    return true;
}

bool CMainFrame::ProcedureRefusesDeviceCommands() const
{
    return m_procedures && Refuses(m_procedures->RunningProcedures(), ERuledCommand::Device);
}

void CMainFrame::OnUpdateRuledCommand(CCmdUI& cmdUI)
{
    cmdUI.Enable(!ProcedureRefusesDeviceCommands());
}

void CMainFrame::OnUpdateRuledDeviceCommand(CCmdUI& cmdUI)
{
    cmdUI.Enable(Device().IsConnected() && !ProcedureRefusesDeviceCommands());
}

void CMainFrame::OnUpdateRuledProcedure(CCmdUI& cmdUI)
{
    cmdUI.Enable(!RunningProcedure());
}

void CMainFrame::DecideRepeatRunThen(std::function<void(bool begin)> then)
{
    if (!g_Data.pProfile)
        return then(true);
    Procedures().RepeatRun().DecideBeginThen(std::move(then));
}

void CMainFrame::OnRepeatMeasureTest()
{
    if (!g_Data.pProfile)
        return;
    // Its runs work with the device: refused with a word, as the session
    // refuses the acquisition's commands, while none is connected.
    if (!Device().IsConnected()) {
        ShowMessagePaneText(CAcqSession::NotConnectedText("Repeat Measure Test"));
        return;
    }
    if (Device().Status().AscPresent) {
        // The window asks the device about its changer as it opens.
        if (ProcedureRefusesAnother("Repeat Measure Test (the sample changer's window)"))
            return;
        CASCDlg dialog(Procedures().Host(), Procedures().RepeatRun(), this);
        // F3 ends a run in it as in the main window, and F2 too, told.
        Procedures().LendMainWindowsKeys(dialog);
        dialog.DoModal();
    } else {
        Procedures().RepeatMeasureDlg().ShowModeless();
    }
}

void CMainFrame::OnDigitalOscilloscope()
{
    if (g_Data.pProfile)
        Procedures().Oscilloscope().OpenWindow();
}

void CMainFrame::RunNoiseTest()
{
    if (!g_Data.pProfile)
        return;
    COscilloscopeDlg& scope = Procedures().Oscilloscope();
    if (!scope.NoiseTestCanStart()) {
        // A test that runs already is in its window: bring that back.
        if (Device().NoiseTestActive())
            scope.OpenWindow();
        return;
    }
    if (ProcedureRefusesAnother("The noise test (Ctrl+T)"))
        return;
    if (!MayLoseLiveCountsWhenAnswered(
            "when the noise test starts, which deletes the live counts and resets the time",
            "Start the noise test anyway?"))
        return;
    // The test starts only as things are now: it checks again that it can.
    scope.RunNoiseTest();
}

void CMainFrame::OnTuneThresholds()
{
    if (g_Data.pProfile)
        Procedures().Tuner().TuneThresholds();
}

void CMainFrame::OnAdvancedTuneThresholds()
{
    if (g_Data.pProfile)
        Procedures().Tuner().AdvancedTuneThresholds();
}
