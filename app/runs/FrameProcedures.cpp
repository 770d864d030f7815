/*
 * Wires the procedure host, its adapters and the procedure windows onto one device session,
 * registers the running-procedures owner for the session's news while this object lives, and
 * creates the hub's oscilloscope window on first request.
 */
#include "app/runs/FrameProcedures.h"

#include "hub/GlobalData.h"
#include "procedures/dialogs/OscilloscopeDlg.h"
#include "procedures/dialogs/RepeatMeasureDlg.h"

#include <QAction>
#include <QWidget>

#include <utility>

// Members initialise in declaration order, so the adapters bind to the moved-in window member and
// the host gets references only to members already built; the repeat dialog's lambda reads the
// device's clock flag anew at each call.
CFrameProcedures::CFrameProcedures(CProcedureWindow window, CSProfile& profile, IDeviceRuns& device)
    : m_window(std::move(window)),
      m_device(device),
      m_spectra(m_window),
      m_display(m_window),
      m_scopeFrame(device, device.DeviceData()),
      m_host{profile, device.DeviceData(), device.Status(), g_Data.configLoaded, device,
             m_spectra, m_display, m_clock, m_beeper, m_runningProcedures},
      m_repeatRun(m_host, m_peakingTimes),
      m_tuner(m_host),
      m_repeatDlg(std::make_unique<CRepeatMeasureDlg>(
          profile, [&device] { return device.DeviceData().bClock80MHz != 0; }, m_runningProcedures, m_window.window))
{
    m_repeatDlg->SetHelpHandler([this](int) {
        if (m_window.help)
            m_window.help();
    });
    m_device.SetNewsHearer(&m_runningProcedures);
}

CFrameProcedures::~CFrameProcedures()
{
    // Unhooked first, so the session sends no news to procedures that are being destroyed.
    m_device.SetNewsHearer(nullptr);
    // The oscilloscope works on the objects held here.
    g_Data.scopeDlg.reset();
    m_repeatDlg.reset();
}

COscilloscopeDlg& CFrameProcedures::Oscilloscope()
{
    if (!g_Data.scopeDlg) {
        auto dlg = std::make_shared<COscilloscopeDlg>(m_host, m_scopeFrame, m_device, m_window.window);
        LendMainWindowsKeys(*dlg);
        g_Data.scopeDlg = std::move(dlg);
    }
    return *g_Data.scopeDlg;
}

void CFrameProcedures::LendMainWindowsKeys(QWidget& to) const
{
    for (QAction* action : m_window.window ? m_window.window->actions() : QList<QAction*>())
        if (!action->shortcut().isEmpty() && action->shortcut() != QKeySequence(Qt::Key_F1))
            to.addAction(action);
}
