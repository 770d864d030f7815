/*
 * Runs the program's start-up and shutdown and answers the main window's questions about files
 * beside the program. InitInstance clears the discovery fields, checks the production files, picks
 * the settings key from the test-unit file, loads the profile, starts the display update thread
 * and only then creates the main window, opens the command-line file and starts a connection. Run
 * drives the Qt event loop, and ExitInstance removes the window, the thread and the profile in
 * that order. Every file lookup goes through FindProgramFile, which tolerates differences of case
 * in names.
 */
#include "app/start/OvikApp.h"
#include "app/frame/DeviceDoor.h"

#include "app/update/DisplayRelay.h"
#include "app/frame/MainFrame.h"
#include "app/update/UpdateThread.h"
#include "core/AppMessages.h"
#include "core/SProfile.h"
#include "external/ProductionFiles.h"
#include "hub/GlobalData.h"
#include "platform/MsgTarget.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "platform/UsbBackend.h"
#include "spectrum/SpectrumHooks.h"
#include "ui/help/HelpTopic.h"

#include <QApplication>
#include <QFileInfo>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>

namespace {

constexpr const char* kTestUnitIni = "PivlarTST.INI";
constexpr const char* kTestUnitSection = "VelmorTestUnit";
constexpr const char* kDesignatorIni = production::kDesignatorIniName;
constexpr const char* kPartNumberTable = production::kPartNumberTableCsvName;
constexpr const char* kTubeCtrlV2 = "Selka2.exe";
constexpr const char* kTubeCtrl = "SelkaCtrl.exe";
constexpr const char* kAnalysisProgram = "Qalix.Exe";
constexpr const char* kGammaWIni = "GammaW_Pivlar.ini";
constexpr const char* kGammaWName = "Gamma-W/Sodigam";

// False for an empty path, otherwise whether stat succeeds; a directory also counts as existing.
bool Exists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Non-empty and every character a decimal digit, so "" and "12a" are rejected.
bool IsDigitString(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

std::string ParseCommandLineFile(const std::vector<std::string>& args)
{
    // Paths start with '/', so only '-' marks a switch here.
    for (std::size_t i = 1; i < args.size(); ++i) {
        // args[0] is the program and empty arguments are skipped; for {prog, "-v", "/home/a.spc"}
        // the result is "/home/a.spc".
        if (!args[i].empty() && args[i][0] != '-')
            return args[i];
    }
    return {};
}

int ParseTestDeviceSerial(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Digits accumulate in a wider type and the range check runs before the sign is applied, so a
    // magnitude above INT_MAX gives 0 even when negative; "  +42abc" gives 42 and "-7" gives -7.
    long long value = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        digits = true;
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return 0; // beyond every serial number a device can have
    }
    if (!digits)
        return 0;
    return static_cast<int>(negative ? -value : value);
}

COvikApp::COvikApp() = default;

COvikApp::~COvikApp()
{
    // Window first, then the update thread, which is not a member, and the relay last because the
    // thread was given a pointer to it.
    m_pMainWnd.reset();
    DeleteUpdateThread();
    m_pDisplayRelay.reset();
}

std::string COvikApp::ProgramFolder()
{
    std::string folder = platform::ResourceFolder();
    // Trailing slashes are stripped but a lone "/" is kept: "/opt/app//" becomes "/opt/app".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string COvikApp::FindProgramFile(const std::string& name)
{
    const std::string folder = ProgramFolder();
    const std::string exact = folder + "/" + name;
    if (Exists(exact))
        return exact;
    // Names were written for a system that ignores case: "qalix.exe" is the
    // analysis program too. The first match in name order wins.
    std::string found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            // Keeps the smallest matching name in byte order: with "DATA.TXT" and "data.txt" both
            // present and no exact match, "DATA.TXT" is returned; an unreadable folder gives "".
            if (::strcasecmp(e->d_name, name.c_str()) == 0 && (found.empty() || found > e->d_name))
                found = e->d_name;
        }
        ::closedir(dir);
    }
    return found.empty() ? std::string() : folder + "/" + found;
}

BOOL COvikApp::InitInstance(const std::vector<std::string>& args)
{
    // The window's first rectangle, before the profile's placement.
    constexpr int left = 100, top = 100, right = 600, bottom = 600;
    // Common controls, sockets and the control container need no set-up
    // here: nothing can fail before the profile.

    m_bTestUnit = 0;
    // The discovery results are cleared at each start-up; the presence flags are set later by the
    // Check and Find methods.
    m_nTestDeviceSerial = 0;
    m_dwFpCapabilities = 0;
    m_wFpOption = 0;
    m_strTubeCtrlVersion.clear();
    m_strGammaWName.clear();
    m_strFpDllVersion.clear();
    m_strAnalysisProgramVersion.clear();

    CheckDesignatorIni();
    CheckPartNumberTable();

    std::string unit;
    // The test-unit file is read before the profile exists because a test unit's number becomes
    // part of the settings key, which is set before the profile is created and loaded.
    const BOOL testUnit = ReadTestUnitIni(unit);
    CSProfile::SetRegistryKey(CSProfile::MakeRegistryKey(CSProfile::kMakerKey, testUnit ? unit : std::string()));

    m_recentFiles.ReadList();

    // The hub holds the profile from here on; ExitInstance deletes it.
    auto* profile = new CSProfile();
    g_Data.pProfile = profile;
    profile->Load();

    DeviceConnection().ChooseLink(profile->CurrentInterface);
    g_Data.scaEnabled = profile->SCAEnabled;
    g_Data.scaConfig.SetDefaults(g_Data.scaSettings, 8192);

    profile->m_nRoiCalcNesting = 0;
    profile->m_bResolutionTest = 0;

    // With a device type set, the acquisition and preset fields start from fixed values,
    // overriding what Load read.
    if (profile->device_type > 0) {
        profile->m_nAcquireMode = 0;
        profile->m_nPresetMode = 3;
        profile->m_nSpTotalCts = 0;
        profile->m_nSpChanCts = 0;
        profile->m_nSpChanPosition = 0;
    }

    m_strFileName = ParseCommandLineFile(args);

    CreateUpdateThread();

    m_pMainWnd = std::make_unique<CMainFrame>(this);
    // On failure the window is dropped and FALSE returned; Run then skips the event loop because
    // there is no window.
    if (!m_pMainWnd->Create(CSProfile::kApplicationName, left, top, right, bottom)) {
        m_pMainWnd.reset();
        return FALSE;
    }
    CMainFrame& frame = *m_pMainWnd;
    frame.SetMenu(frame.BuildOwnerDrawMenu());
    frame.ShowMainWindow();
    // Outside programs find the window once it is there.
    frame.ListenForOutsidePrograms();

    g_Data.acq.m_acqStatus = ACQ_DISCONNECTED;
    DeviceConnection().BeginUnconnected();

    if (profile->device_type > 0)
        frame.ShowDppToolbarButtons(TRUE);
    frame.SetAcquireButtonState(FALSE);

    const HWND hwnd = frame.GetSafeHwnd();
    if (!m_strFileName.empty())
        ::SendMessage(hwnd, WM_OPEN_SPECTRUM_FILE, 0, reinterpret_cast<LPARAM>(m_strFileName.c_str()));
    ::PostMessageText(hwnd, WM_SET_STATUS_TEXT, 1, 0, std::string());
    m_printer.CopyDefaultPrinter();

    // A test unit never queues the automatic-connect message: it connects straight to the serial
    // number from the test-unit file.
    if (profile->start_dlg_show && !m_bTestUnit)
        ::PostMessage(hwnd, WM_START_AUTO_CONNECT, 0, 0);
    if (m_bTestUnit)
        DeviceConnection().ConnectUsbBySerial(m_nTestDeviceSerial);
    return TRUE;
}

int COvikApp::Run()
{
    // With no window, after a failed start-up, the loop is skipped and the program goes straight
    // to ExitInstance.
    if (m_pMainWnd)
        QApplication::exec();
    // The window is gone before the application ends, as it would be after
    // its last message.
    m_pMainWnd.reset();
    return ExitInstance();
}

int COvikApp::ExitInstance()
{
    m_pMainWnd.reset();
    DeleteUpdateThread();
    if (CGlobalData::Exists()) {
        delete g_Data.pProfile;
        // Nothing may reach the profile after this.
        g_Data.pProfile = nullptr;
    }
    return 0;
}

void COvikApp::CreateUpdateThread()
{
    // Nothing is started without the hub or when a thread already exists, so a second call does
    // nothing.
    if (!CGlobalData::Exists() || g_Data.pUpdateThread)
        return;
    // The relay is made once and reused by any later thread.
    if (!m_pDisplayRelay)
        m_pDisplayRelay = std::make_unique<CDisplayRelay>();
    // Cleared before the new thread is built, so a flag left set by an earlier stop does not carry
    // over.
    g_Data.bStopUpdateThread.store(0);
    auto* thread = new CUpdateThread(m_pDisplayRelay.get());
    g_Data.pUpdateThread = thread;
    CSingleLock<CCriticalLock> lock(g_Data.spectraList.m_lock);
    SpectrumHooks().signalUpdate = [thread] { thread->Signal(); };
}

void COvikApp::DeleteUpdateThread()
{
    // The main window stops the thread when it goes; this is for a start-up
    // that ended before there was one.
    DeleteHubUpdateThread();
}

void COvikApp::OnAppAbout()
{
    if (m_pMainWnd)
        m_pMainWnd->OnAppAbout();
}

void COvikApp::NoteRecentFile(const std::string& path)
{
    // Added, then written and read back, so the list the menu reads matches the stored one.
    AddToRecentFileList(path);
    SyncRecentFileList();
}

void COvikApp::FindOutsidePrograms()
{
    FindTubeController();
    FindAnalysisProgram();
    FindGammaW();
}

CFrameOutsidePrograms COvikApp::OutsidePrograms() const
{
    // A snapshot: the integer and byte flags become bools and the strings are copied, so later
    // Find calls do not change it.
    CFrameOutsidePrograms found;
    found.tubeCtrl = m_bTubeCtrlPresent != 0;
    found.tubeCtrlV2 = m_bTubeCtrlV2 != 0;
    found.tubeCtrlVersion = m_strTubeCtrlVersion;
    found.analysisProgram = m_bAnalysisProgramPresent != 0;
    found.analysisProgramVersion = m_strAnalysisProgramVersion;
    found.fpDllVersion = m_strFpDllVersion;
    found.gammaW = m_bGammaWPresent != 0;
    found.designatorIni = m_bDesignatorIniPresent != 0;
    found.partNumberTable = m_bPartNumberTablePresent != 0;
    found.partNumberTablePath = m_strPartNumberTablePath;
    return found;
}

void COvikApp::SetFpCapabilities(int word, const std::string& text)
{
    m_dwFpCapabilities = word;
    m_strFpCapabilities = text;
}

void COvikApp::CheckDesignatorIni()
{
    m_bDesignatorIniPresent = !FindProgramFile(kDesignatorIni).empty();
}

void COvikApp::CheckPartNumberTable()
{
    m_strPartNumberTablePath = FindProgramFile(kPartNumberTable);
    m_bPartNumberTablePresent = m_strPartNumberTablePath.empty() ? 0 : 1;
}

BOOL COvikApp::ReadTestUnitIni(std::string& unitNumber)
{
    m_bTestUnit = 0;
    // Sets the help file path as a side effect whenever the hub exists, even when no test-unit
    // file is found.
    if (CGlobalData::Exists())
        g_Data.strHelpFilePath = HelpPagePath(-1);
    const std::string ini = FindProgramFile(kTestUnitIni);
    // m_bTestUnit was reset above, so each early return leaves the program an ordinary unit.
    if (ini.empty())
        return FALSE;
    const std::string unit = platform::GetPrivateProfileString(kTestUnitSection, "UnitNumber", "", 256, ini);
    // The unit number becomes part of the settings key: digits only, so
    // that it can never name another key or folder.
    if (!IsDigitString(unit))
        return FALSE;
    // unitNumber may be filled even when the serial check then fails; InitInstance uses it only on
    // TRUE.
    unitNumber = unit;
    const std::string serial =
        platform::GetPrivateProfileString(kTestUnitSection, "TestDeviceSerialNumber", "", 256, ini);
    // The parsed serial is stored even when the check below rejects it; "0", "-3" and "abc" all
    // fail as below 1.
    m_nTestDeviceSerial = ParseTestDeviceSerial(serial);
    if (serial.empty() || m_nTestDeviceSerial < 1)
        return FALSE;
    m_bTestUnit = 1;
    return TRUE;
}

WORD COvikApp::FindTubeController()
{
    // Reset on each call; the second-version program is looked for first and, when found, the
    // older name is not searched.
    m_bTubeCtrlV2 = 0;
    std::string found = FindProgramFile(kTubeCtrlV2);
    if (!found.empty()) {
        m_bTubeCtrlV2 = 1;
        m_bTubeCtrlPresent = 1;
    } else {
        m_bTubeCtrlPresent = 0;
        found = FindProgramFile(kTubeCtrl);
        if (!found.empty())
            m_bTubeCtrlPresent = 1;
    }
    // The version comes from whichever of the two files was found.
    m_strTubeCtrlVersion = found.empty() ? std::string() : GetFileVersionText(found);
    return static_cast<WORD>(m_bTubeCtrlPresent);
}

WORD COvikApp::FindAnalysisProgram()
{
    const std::string found = FindProgramFile(kAnalysisProgram);
    m_bAnalysisProgramPresent = found.empty() ? 0 : 1;
    m_strAnalysisProgramVersion = found.empty() ? std::string() : GetFileVersionText(found);
    return static_cast<WORD>(m_bAnalysisProgramPresent);
}

WORD COvikApp::FindGammaW()
{
    // Presence is judged by the settings file alone, not by any program file.
    m_bGammaWPresent = FindProgramFile(kGammaWIni).empty() ? 0 : 1;
    m_strGammaWName = m_bGammaWPresent ? kGammaWName : "";
    return static_cast<WORD>(m_bGammaWPresent);
}

std::string COvikApp::GetFileVersionText(const std::string&)
{
    // Programs on this system carry no version resource: whether the file
    // exists or not, there is no product version to read.
    return "Unknown";
}

bool COvikApp::IsWinUsbInstalled()
{
    return platform::UsbLibraryAvailable();
}

void COvikApp::SyncRecentFileList()
{
    m_recentFiles.WriteList();
    m_recentFiles.ReadList();
}

void COvikApp::AddToRecentFileList(const std::string& path)
{
    m_recentFiles.Add(path);
}
