#pragma once
// The main window's commands that open the preferences and the about box,
// with what they need of the running program: the settings profile, the
// plot, the panes, the library and the live spectrum (preferences), the
// device and its link (about box). The frame's handlers call these:
//   View/Preferences ...   -> RunPreferencesCommand(frame, 0)
//   Display/Plot Pane ...  -> RunPreferencesCommand(frame, 2)
//   Help/About             -> RunAboutCommand(frame)
#include "app/about/AboutInfo.h"
#include "app/prefs/PrefsLogic.h"

class CMainFrame;

// The preferences sheet on firstPage, then what its changes ask for
// (library, template, ROIs).
void RunPreferencesCommand(CMainFrame& frame, int firstPage);

// The about box.
void RunAboutCommand(CMainFrame& frame);

// The program's state as the about box lists it.
CAboutSnapshot TakeAboutSnapshot();
// The about box's information lines of the running program; the profile's
// remembered model name is updated as the first line chooses it.
std::vector<std::string> AboutLinesOfProgram();

// The follow-ups on the running program (the data hub and the main window).
class CFramePrefsTarget : public IPrefsFollowUpTarget {
public:
    explicit CFramePrefsTarget(CMainFrame& frame) : m_frame(frame) {}
    bool LoadLibrary() override;
    void ClearLibrary() override;
    bool LoadTemplate() override;
    void ClearLiveRoisAndCalibration() override;
    void RecalculateActiveRois() override;
    void SetStatusText(const std::string& text) override;

private:
    CMainFrame& m_frame;
};

// The about box's device: the data hub's diagnostics, asked for through the
// main window.
class CFrameAboutDevice : public IAboutDevice {
public:
    explicit CFrameAboutDevice(CMainFrame& frame) : m_frame(frame) {}
    bool IsConnected() override;
    void ClearDiagnostics() override;
    void RequestDiagnostics() override;
    bool DiagnosticsReady() override;
    std::string DiagnosticsText() override;
    void ReadDeviceNotes() override;
    void Wait(unsigned ms) override;

private:
    CMainFrame& m_frame;
};
