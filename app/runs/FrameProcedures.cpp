#include "app/runs/FrameProcedures.h"
#include "app/frame/DeviceDoor.h"

#include "app/frame/MainFrame.h"
#include "hub/GlobalData.h"
#include "procedures/dialogs/OscilloscopeDlg.h"
#include "procedures/dialogs/RepeatMeasureDlg.h"

#include <QAction>

CFrameProcedures::CFrameProcedures(CMainFrame& frame, CSProfile& profile)
    : m_frame(frame),
      m_display(frame),
      m_host{profile, Device().DeviceData(), Device().Status(), g_Data.configLoaded, Device(),
             m_spectra, m_display, m_clock, m_beeper},
      m_repeatRun(m_host, m_peakingTimes),
      m_repeatDlg(std::make_unique<CRepeatMeasureDlg>(
          profile, [] { return Device().DeviceData().bClock80MHz != 0; }, &frame))
{
    m_repeatDlg->SetHelpHandler([&frame](int) { frame.OnHelpFinder(); });
    Device().SetRepeatRunListener(this);
}

CFrameProcedures::~CFrameProcedures()
{
    Device().SetRepeatRunListener(nullptr);
    // The oscilloscope works on the objects held here.
    Device().SetScopeNoiseRunStarted(nullptr);
    g_Data.scopeDlg.reset();
    m_repeatDlg.reset();
}

COscilloscopeDlg& CFrameProcedures::Oscilloscope()
{
    if (!g_Data.scopeDlg) {
        auto dlg = std::make_shared<COscilloscopeDlg>(m_host, m_scopeFrame, Device(), &m_frame);
        // The main window's accelerators reach it from this window too; F1
        // stays this window's own help.
        for (QAction* action : m_frame.actions())
            if (!action->shortcut().isEmpty() && action->shortcut() != QKeySequence(Qt::Key_F1))
                dlg->addAction(action);
        COscilloscopeDlg* window = dlg.get();
        Device().SetScopeNoiseRunStarted([window] { return window->NoiseRunStarted(); });
        g_Data.scopeDlg = std::move(dlg);
    }
    return *g_Data.scopeDlg;
}

void CFrameProcedures::RepeatRunStarted()
{
    m_repeatRun.StartRepeatRun();
}

void CFrameProcedures::RepeatAcquisitionEnded()
{
    m_repeatRun.OnAcquisitionComplete();
}
