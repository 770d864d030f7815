#pragma once
// The measurement procedures as the main window holds them: the host the
// procedures are given (the acquisition session itself, the adapters over
// the hub and this window, the clock), which procedure runs (the owner of
// the procedures hears the session's news for as long as this object
// lives), the threshold tuning, the repeat run, the repeat-measure window,
// and the hub's oscilloscope window, made on first use and gone with the
// main window (it works on objects held here).
//
// UI thread only.
#include "app/runs/ProcedureAdapters.h"
#include "dppconfig/ReadbackHandler.h"
#include "procedures/ProgramClock.h"
#include "procedures/RepeatRun.h"
#include "procedures/ThresholdTuner.h"

#include <memory>

class COscilloscopeDlg;
class CRepeatMeasureDlg;
class QWidget;

class CFrameProcedures {
public:
    CFrameProcedures(CProcedureWindow window, CSProfile& profile, IDeviceRuns& device);
    ~CFrameProcedures();
    CFrameProcedures(const CFrameProcedures&) = delete;
    CFrameProcedures& operator=(const CFrameProcedures&) = delete;

    const CProcedureHost& Host() const { return m_host; }
    // Which procedure runs, and what waits for none to run.
    CRunningProcedures& RunningProcedures() { return m_runningProcedures; }
    CRepeatRun& RepeatRun() { return m_repeatRun; }
    CThresholdTuner& Tuner() { return m_tuner; }
    CRepeatMeasureDlg& RepeatMeasureDlg() { return *m_repeatDlg; }
    // The hub's oscilloscope window; the main window's shortcuts work in it.
    COscilloscopeDlg& Oscilloscope();
    // The main window's shortcuts work in a window of a procedure too (the
    // sample changer's, modal, shuts the main window's own off); F1 stays
    // that window's own help.
    void LendMainWindowsKeys(QWidget& to) const;

private:
    const CProcedureWindow m_window;
    IDeviceRuns& m_device;
    CHubProcedureSpectra m_spectra;
    CFrameProcedureDisplay m_display;
    CProgramClock m_clock;
    CDesktopBeeper m_beeper;
    CConfigPeakingTimes m_peakingTimes;
    CRunningProcedures m_runningProcedures;
    CHubScopeFrame m_scopeFrame;
    CProcedureHost m_host;
    CRepeatRun m_repeatRun;
    CThresholdTuner m_tuner;
    std::unique_ptr<CRepeatMeasureDlg> m_repeatDlg;
};
