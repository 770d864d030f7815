#pragma once
// The main window's commands that open the preferences and the about box,
// with what they need of the running program: the settings profile, the
// plot, the panes, the library and the live spectrum (preferences), the
// device and its link (about box). The frame's handlers call these:
//   View/Preferences ...   -> RunPreferencesCommand(window, device, 0)
//   Display/Plot Pane ...  -> RunPreferencesCommand(window, device, 2)
//   Help/About             -> RunAboutCommand(parent, session, programs)
// The window is described by what it lends them, so that these commands
// never call back into the main window's own parts.
#include <functional>
#include <string>

struct CAboutSnapshot;
class IDeviceNotes;
class IDeviceState;
class QWidget;

// What the preferences ask of the window that runs them.
struct CPrefsWindow {
    // The sheet's parent.
    QWidget* parent = nullptr;
    // The line library the profile names, and the profile's spectrum
    // template into the active spectrum: false when not loaded (told).
    std::function<bool()> loadLibrary;
    std::function<bool()> loadTemplate;
    // The message pane's text, now, and once the caller has returned to the
    // message loop.
    std::function<void(const std::string&)> setStatusText;
    std::function<void(const std::string&)> postStatusText;
};

// The preferences sheet on firstPage, then what its changes ask for
// (library, template, ROIs); device: the options of the board they show.
void RunPreferencesCommand(const CPrefsWindow& window, const IDeviceState& device, int firstPage);

// Fills in the outside programs found beside the program (the window that
// runs the about box knows them).
using AboutProgramsFn = std::function<void(CAboutSnapshot&)>;

// The about box over parent, with the device's diagnostics and notes from
// the acquisition session.
void RunAboutCommand(QWidget* parent, IDeviceNotes& session, const AboutProgramsFn& programs);
