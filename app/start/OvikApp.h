#pragma once
// The application object. Its start-up brings the program up in a fixed
// order: the production files beside the program, the settings key (with a
// test unit's number), the settings profile, the main window with its
// owner-drawn menu, the file named on the command line and the automatic
// connection. It also records which outside programs lie beside the program,
// keeps what the analysis program reports about itself, and holds the
// recent-file list; the main window is given these as IFrameApp.
//
// One object exists while the program runs; main() builds it
// after the data hub and destroys it before the hub.
#include "app/frame/FrameApp.h"
#include "app/start/RecentFileList.h"
#include "platform/WinTypes.h"
#include "ui/print/PrinterSettings.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CDisplayRelay;

class COvikApp : public IFrameApp {
public:
    static constexpr int kRecentFiles = 4;

    COvikApp();
    ~COvikApp() override;
    COvikApp(const COvikApp&) = delete;
    COvikApp& operator=(const COvikApp&) = delete;

    // The start-up; args is the command line with the program first. FALSE
    // when the main window could not be created.
    virtual BOOL InitInstance(const std::vector<std::string>& args);
    // The message loop until the main window is closed; then the window is
    // destroyed and ExitInstance runs. Returns ExitInstance's code.
    int Run();
    // Deletes the settings profile.
    virtual int ExitInstance();
    // Help/About.
    void OnAppAbout();

    // The outside programs and production files beside the program; each
    // sets its flags and returns the presence flag.
    WORD FindTubeController();
    WORD FindAnalysisProgram();
    WORD FindGammaW();
    void CheckDesignatorIni();
    void CheckPartNumberTable();
    // The test-unit file "PivlarTST.INI": TRUE (and unitNumber) for a test
    // unit with a unit number of digits only and a device serial number of
    // at least 1.
    BOOL ReadTestUnitIni(std::string& unitNumber);

    // The product version of a file, or "Unknown".
    static std::string GetFileVersionText(const std::string& path);
    // Whether the USB library can be used; asks no object.
    static bool IsWinUsbInstalled();

    // The recent-file list: written to the settings store and read back.
    void SyncRecentFileList();
    void AddToRecentFileList(const std::string& path);
    CRecentFileList& RecentFiles() { return m_recentFiles; }

    // ---- What the main window is given ----
    int RecentFileCount() const override { return m_recentFiles.GetCount(); }
    std::string RecentFile(int index) const override { return m_recentFiles[index]; }
    std::string RecentFileMenuText(int index) const override { return m_recentFiles.GetMenuText(index); }
    void NoteRecentFile(const std::string& path) override;
    void FindOutsidePrograms() override;
    CFrameOutsidePrograms OutsidePrograms() const override;
    void SetFpDllVersion(const std::string& version) override { m_strFpDllVersion = version; }
    void SetFpCapabilities(int word, const std::string& text) override;
    void SetFpOption(WORD option) override { m_wFpOption = option; }
    std::string ProgramFile(const std::string& name) const override { return FindProgramFile(name); }

    // The folder of the files kept beside the program, without a trailing
    // '/'.
    static std::string ProgramFolder();
    // The path of a file of that folder, matched without regard to case as
    // the names were given on the original system; "" when there is none.
    static std::string FindProgramFile(const std::string& name);

    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }

    // ---- members in declaration order ----
    int m_bTubeCtrlPresent = 0;
    BYTE m_bTubeCtrlV2 = 0;
    std::string m_strTubeCtrlVersion;
    int m_bGammaWPresent = 0;
    std::string m_strGammaWName;
    int m_bAnalysisProgramPresent = 0;
    int m_dwFpCapabilities = 0;
    std::string m_strFpCapabilities;
    WORD m_wFpOption = 0;
    std::string m_strFpDllVersion;
    std::string m_strAnalysisProgramVersion;
    BYTE m_bTestUnit = 0;
    int m_nTestDeviceSerial = 0;
    int m_bDesignatorIniPresent = 0;
    BYTE m_bPartNumberTablePresent = 0;
    std::string m_strPartNumberTablePath;
    // The printer selection of printouts: a copy of the default printer.
    CPrinterSettings m_printer;

private:
    // Starts the display update thread with its link to the windows.
    void CreateUpdateThread();
    void DeleteUpdateThread();

    // Outlives the main window and the update thread.
    std::unique_ptr<CDisplayRelay> m_pDisplayRelay;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    CRecentFileList m_recentFiles{kRecentFiles};
    std::string m_strFileName;
};

// The command line's file: the first argument after the program that is not
// a switch ("-x"); "" when there is none.
std::string ParseCommandLineFile(const std::vector<std::string>& args);

// A device serial number as the test-unit file gives it: leading blanks, an
// optional sign and decimal digits, anything after the digits ignored; 0 for
// a text without digits or a number beyond the int range.
int ParseTestDeviceSerial(const std::string& text);
