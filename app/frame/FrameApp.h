#pragma once
// What the main window needs of the application object: the recent-file
// list, and what start-up found of the outside programs and production files
// beside the program, with what the analysis program reports about itself,
// and the other files kept there.
// The application implements it and hands it to the window when it makes
// it; the window never reaches for the application otherwise. A window made
// without one (a test's) has no recent files and no outside programs.
//
// UI thread only.
#include "platform/WinTypes.h"

#include <string>

// The outside programs and production files beside the program.
struct CFrameOutsidePrograms {
    bool tubeCtrl = false;
    bool tubeCtrlV2 = false;
    std::string tubeCtrlVersion;
    bool analysisProgram = false;
    std::string analysisProgramVersion;
    std::string fpDllVersion;
    bool gammaW = false;
    bool designatorIni = false;
    bool partNumberTable = false;
    std::string partNumberTablePath;
};

class IFrameApp {
public:
    virtual ~IFrameApp() = default;

    // ---- The recent-file list (0 = newest) ----

    virtual int RecentFileCount() const = 0;
    // The entry's path, "" past the end.
    virtual std::string RecentFile(int index) const = 0;
    // The entry as the File menu shows it.
    virtual std::string RecentFileMenuText(int index) const = 0;
    // Puts path first and writes the list to the settings store.
    virtual void NoteRecentFile(const std::string& path) = 0;

    // ---- The outside programs ----

    // Looks again for the tube controller, the analysis program and
    // Gamma-W/Sodigam beside the program.
    virtual void FindOutsidePrograms() = 0;
    virtual CFrameOutsidePrograms OutsidePrograms() const = 0;
    // What the analysis program reports about itself.
    virtual void SetFpDllVersion(const std::string& version) = 0;
    virtual void SetFpCapabilities(int word, const std::string& text) = 0;
    virtual void SetFpOption(WORD option) = 0;

    // ---- The files kept beside the program ----

    // The path of the file of that name, matched without regard to case;
    // "" when there is none.
    virtual std::string ProgramFile(const std::string& name) const = 0;
};

// What start-up found; nothing without an application.
inline CFrameOutsidePrograms OutsideProgramsOf(const IFrameApp* app)
{
    return app ? app->OutsidePrograms() : CFrameOutsidePrograms{};
}
