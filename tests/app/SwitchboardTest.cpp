// Every message and command reaches its handler; what outside programs may
// send, through a real second process.
#include "tests/app/AppFixture.h"

#include "device/dialogs/SelectTQ4.h"
#include "res/resource.h"
#include "spectrum/Spectrum.h"
#include "ui/dialogs/KeyboardMapDlg.h"
#include "ui/menu/Menu.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/RunProgram.h"

#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTest>

#include <unistd.h>

using namespace apptest;

namespace {

struct Route {
    UINT msg;
    WPARAM wParam;
    const char* handler;
    // Sent to the acquisition session's own handle: it owns the links and
    // takes the device requests.
    bool session = false;
};

// The internal and standard messages of the main window and of the
// acquisition session.
const Route kMessages[] = {
    {WM_TIMER, TIMER_DATA, "OnTimer"},
    {WM_COPYDATA, 0, "OnCopyData"},
    {WM_DEVICECHANGE, 0x8000, "OnDeviceChange", true},
    {WM_TIME_QUEUE_DUE, 7, "OnTimeQueueDue"},
    {WM_FP_QUERY, 3, "OnFpQuery"},
    {WM_OPEN_SPECTRUM_FILE, 0, "OnOpenSpectrumFile"},
    {WM_SET_STATUS_TEXT, 2, "OnSetStatusText"},
    {WM_SET_BUTTON_STATE, 5, "OnSetButtonState"},
    {WM_REFRESH_SPECTRA_LIST, 0, "OnRefreshSpectraList"},
    {WM_SEND_CONFIGURATION, 0, "OnSendConfiguration", true},
    {WM_READBACK_CONFIGURATION, 0, "OnReadbackConfiguration", true},
    {WM_START_AUTO_CONNECT, 0, "OnStartAutoConnect"},
    {WM_READBACK_SCA, 0, "OnReadbackSca", true},
    {WM_REQUEST_DIAGNOSTICS, 0, "OnRequestDiagnostics", true},
    {WM_READBACK_SETTING, 0, "OnReadbackSetting", true},
    {WM_SAVE_DEVICE_SPECTRUM, 0, "OnSaveDeviceSpectrum", true},
    {WM_SET_DEVICE_SPECTRUM_TEXT, 9, "OnSetDeviceSpectrumText"},
    {WM_WRITE_DEVICE_NOTES, 0, "OnWriteDeviceNotes", true},
    {WM_READ_DEVICE_NOTES, 0, "OnReadDeviceNotes", true},
    {WM_SERIAL_DATA, 0, "OnSerialData", true},
    {WM_SOCKET_DATA, 0, "OnSocketData", true},
    {WM_ARM_SCOPE_TRIGGER, 0, "OnArmScopeTrigger", true},
    {WM_SCOPE_POLL, 0, "OnScopePoll", true},
    {WM_EXT_DELETE_DATA, 0, "OnDeleteDataResetTime"},
    {WM_EXT_START_STOP, 0, "OnStartAcquisition"},
};

struct CommandRoute {
    UINT id;
    const char* handler;
};

// The command ids of the menus, the toolbar, the accelerators and the
// context menus, with the handler each reaches.
const CommandRoute kCommands[] = {
    {57601, "OnFileOpen"},
    {33054, "OnFileCloseAll"},
    {33059, "OnFileModify"},
    {57603, "OnFileSave"},
    {57604, "OnFileSaveAs"},
    {33105, "OnFilePrintSpectrum"},
    {33039, "OnFileCopySpectrum"},
    {33152, "OnCapture"},
    {33031, "OnCapture"},
    {33030, "OnCapturePreview"},
    {57616, "OnOpenRecentFile"},
    {57623, "OnOpenRecentFile"},
    {57665, "OnAppExit"},
    {59392, "OnBarCheck"},
    {59393, "OnBarCheck"},
    {33124, "OnViewSpectraList"},
    {33146, "OnPreferences"},
    {33080, "OnAcquisitionSetup"},
    {33081, "OnStartAcquisition"},
    {33093, "OnUpdateDataFromMca"},
    {33090, "OnRepeatMeasureTest"},
    {33045, "OnDeleteDataResetTime"},
    {33087, "OnConnect"},
    {33144, "OnInfoPaneFont"},
    {33143, "OnInfoPaneBackground"},
    {33150, "OnSelectPaneFont"},
    {33149, "OnSelectPaneBackground"},
    {33145, "OnPlotPane"},
    {33141, "OnAllPanes"},
    {33154, "OnAllWindows"},
    {33115, "OnScale"},
    {33116, "OnScale"},
    {33117, "OnScale"},
    {33029, "OnDisplayCalibration"},
    {33027, "OnAnalyzeCalibrate"},
    {33096, "OnPeakSearch"},
    {33053, "OnExpression"},
    {33121, "OnSmooth"},
    {33077, "OnLoadLibrary"},
    {33078, "OnShowLibrary"},
    {33109, "OnDefineRoi"},
    {33043, "OnDefineRoi"},
    {33110, "OnRoiDetails"},
    {33066, "OnFundamentalParameters"},
    {33094, "OnSelkaController"},
    {33153, "OnGammaW"},
    {33036, "OnOpenStartDialog"},
    {33050, "OnDppSetup"},
    {33049, "OnDigitalOscilloscope"},
    {33051, "OnTuneThresholds"},
    {33155, "OnAdvancedTuneThresholds"},
    {33048, "OnDeltaMode"},
    {33142, "OnDisplaySettings"},
    {33072, "OnMultiplyDelta"},
    {33071, "OnDivideDelta"},
    {33075, "OnIncrementGain"},
    {33042, "OnDecrementGain"},
    {57667, "OnHelpFinder"},
    {57671, "OnHelpFinder"},
    {57669, "OnContextHelp"},
    {33024, "OnKeyboardMap"},
    {57664, "OnAppAbout"},
    {33101, "OnContextHelp"},
    {33032, "OnCenter"},
    {33067, "OnFullHorizontalRange"},
    {33068, "OnAutoscaleVertical"},
    {33147, "OnPreviousView"},
    {33119, "OnSelectView"},
    {33052, "OnEditRoi"},
    {33111, "OnNextRoi"},
    {33112, "OnPreviousRoi"},
    {33113, "OnShowRoi"},
    {33114, "OnShowAllRoi"},
    {33033, "OnClearAllRois"},
    {33034, "OnClearCursorRoi"},
    {33106, "OnRoiPrint"},
    {33040, "OnRoiCopy"},
    {33107, "OnPrintRoi"},
    {33041, "OnCopyRoi"},
    {33125, "OnSlistHide"},
    {33139, "OnSlistSave"},
    {33140, "OnSlistSaveAs"},
    {33123, "OnSlistModify"},
    {33122, "OnSlistClose"},
    {33138, "OnSlistRevert"},
};

// Runs pivlar-msg while this thread keeps serving the main window.
testsupport::ProgramResult RunMsg(const QStringList& args)
{
    return testsupport::RunProgram(QStringLiteral(PIVLAR_MSG_PATH), args);
}

} // namespace

TEST_F(AppFixture, EveryMessageReachesItsHandler)
{
    ASSERT_TRUE(Start());
    // Saving the device spectrum writes into the test's own folder.
    g_Data.spectraList.m_apSpectra[0]->m_header.m_strPath = HomeFile("live.mca");
    for (const Route& r : kMessages) {
        Frame().SendMessage(WM_NULL, 0, 0);
        const std::string before = Frame().LastHandler();
        if (r.msg == WM_COPYDATA) {
            COPYDATASTRUCT cds;
            Frame().SendMessage(r.msg, r.wParam, reinterpret_cast<LPARAM>(&cds));
        } else if (r.session) {
            // The window's trace shows them handled.
            ::SendMessage(Session().GetSafeHwnd(), r.msg, r.wParam, 0);
        } else {
            Frame().SendMessage(r.msg, r.wParam, 0);
        }
        EXPECT_EQ(Frame().LastHandler(), r.handler) << "message 0x" << std::hex << r.msg;
    }
    // The same through the queue.
    Frame().PostMessage(WM_EXT_DELETE_DATA, 0, 0);
    platform::PumpWait(10);
    EXPECT_EQ(Frame().LastHandler(), "OnDeleteDataResetTime");
}

TEST_F(AppFixture, EveryCommandReachesItsHandler)
{
    SetStored("save_on_exit", 0);
    ASSERT_TRUE(Start());
    // Save writes the live spectrum into the test's own folder.
    g_Data.spectraList.m_apSpectra[0]->m_header.m_strPath = HomeFile("live.mca");
    // Connect opens the connection dialog: nobody connects here.
    testsupport::DialogAnswerer<CSelectTQ4> noConnection([](CSelectTQ4& dialog) { dialog.reject(); });
    testsupport::DialogAnswerer<CKeyboardMapDlg> closeKeyMap([](CKeyboardMapDlg& dialog) { dialog.reject(); });
    // The modal windows that commands open are closed at once.
    testsupport::DialogAnswerer<QDialog> closeModal([](QDialog& dialog) {
        if (dialog.isModal())
            dialog.reject();
    });
    // The first handler a command reaches (a handler that waits lets
    // further messages in).
    std::vector<std::string> traced;
    Frame().SetTraceSink([&traced](const std::string& line) { traced.push_back(line); });
    auto firstHandler = [&traced] { return traced.empty() ? std::string() : traced[0].substr(0, traced[0].find(' ')); };
    for (const CommandRoute& c : kCommands) {
        if (c.id == ID_APP_EXIT)
            continue;
        traced.clear();
        Frame().SendMessage(WM_COMMAND, c.id, 0);
        EXPECT_EQ(firstHandler(), c.handler) << c.id;
        EXPECT_TRUE(Frame().HasCommandHandler(c.id)) << c.id;
        // The accelerator form carries 1 in the high word.
        traced.clear();
        Frame().SendMessage(WM_COMMAND, (1u << 16) | c.id, 0);
        EXPECT_EQ(firstHandler(), c.handler) << c.id;
    }
    Frame().SetTraceSink({});
    HMENU file = GetSubMenu(Frame().GetMenu(), 0);
    Frame().OnInitMenuPopup(file, 0, FALSE);
    EXPECT_FALSE(GetMenuState(file, ID_APP_EXIT, MF_BYCOMMAND) & MF_GRAYED);
    // A command that no handler serves does nothing.
    EXPECT_FALSE(Frame().HasCommandHandler(ID_VIEW_SPECTRA));
    const std::string last = Frame().LastHandler();
    Frame().SendMessage(WM_COMMAND, ID_VIEW_SPECTRA, 0);
    EXPECT_EQ(Frame().LastHandler(), last);

    Frame().SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
    EXPECT_TRUE(Logged("OnAppExit 57665"));
    EXPECT_FALSE(Frame().isVisible());
}

// F4 (Update Data From MCA) is disabled while no device is connected: its
// key is not ignored as a disabled item is, but the command is refused with
// a word that says how to connect.
TEST_F(AppFixture, TheKeyOfADeviceCommandWhileNotConnectedSaysWhyNothingHappens)
{
    ASSERT_TRUE(Start());
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    Frame().SendMessage(WM_NULL, 0, 0);
    const size_t before = Log().size();
    QTest::keyClick(&Frame(), Qt::Key_F4);
    EXPECT_TRUE(PumpUntil([&] { return CountLogged("OnUpdateDataFromMca " + std::to_string(ID_MCA_UPDATE)) >= 1; }, 5000));
    EXPECT_EQ(CountLogged("OnUpdateDataFromMca " + std::to_string(ID_MCA_UPDATE)), 1);
    EXPECT_EQ(Log().size(), before + 1);
    EXPECT_EQ(Frame().StatusBar().GetPaneText(0).toStdString(),
              "Not connected: use MCA/Connect (F2). Update Data From MCA was not carried out.");
}

TEST_F(AppFixture, TextMessagesCarryTheirTextByValue)
{
    ASSERT_TRUE(Start());
    {
        std::string text = "Acquisition started...";
        Frame().PostMessageText(WM_SET_STATUS_TEXT, 0, 0, text);
        text = "changed before it was handled";
    }
    platform::PumpWait(10);
    EXPECT_EQ(Frame().StatusBar().GetPaneText(0), "Acquisition started...");
    // Sent within the program, the sender's text is read while it waits.
    const std::string sent = "Window capture successful...";
    Frame().SendMessage(WM_SET_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(sent.c_str()));
    EXPECT_EQ(Frame().StatusBar().GetPaneText(0), "Window capture successful...");
    // Any other selector changes nothing.
    Frame().PostMessageText(WM_SET_STATUS_TEXT, 2, 0, "ignored");
    platform::PumpWait(10);
    EXPECT_EQ(Frame().StatusBar().GetPaneText(0), "Window capture successful...");
}

TEST_F(AppFixture, TheTimeQueueNeverReachesAnObjectThroughTheWindow)
{
    ASSERT_TRUE(Start());
    // A number that would be an object's address elsewhere is only a
    // number here.
    Frame().PostMessage(WM_TIME_QUEUE_DUE, 1, static_cast<LPARAM>(0x7fff12345678));
    Frame().PostMessage(WM_TIME_QUEUE_DUE, 1, 0);
    platform::PumpWait(10);
    EXPECT_EQ(Frame().LastHandler(), "OnTimeQueueDue");

    // A request the window queued itself comes back to it, once.
    g_Data.timeQueue.Add(&Frame(), g_Data.clock.ElapsedMicroseconds(), 42, 5);
    ASSERT_TRUE(PumpUntil([&] { return Logged("OnTimeQueueDue 42 5"); }, 15000));
    platform::PumpWait(450);
    EXPECT_EQ(CountLogged("OnTimeQueueDue 42 5"), 1);
}

TEST(OutsideFilter, OnlyTheMessagesOutsideProgramsMaySend)
{
    const struct {
        UINT msg;
        WPARAM w;
        bool accepted;
    } cases[] = {
        {WM_FP_QUERY, 1, true},
        {WM_COPYDATA, 0, true},
        {WM_EXT_START_STOP, 0, true},
        {WM_EXT_DELETE_DATA, 0, true},
        {WM_COMMAND, ID_MCA_START, true},
        {WM_COMMAND, ID_MCA_DELETE_RESET, true},
        {WM_COMMAND, ID_APP_EXIT, false},
        {WM_COMMAND, ID_MCA_CONNECT, false},
        {WM_COMMAND, (1u << 16) | ID_MCA_START, false},
        {WM_SET_STATUS_TEXT, 0, false},
        {WM_OPEN_SPECTRUM_FILE, 0, false},
        {WM_SET_DEVICE_SPECTRUM_TEXT, 0, false},
        {WM_WRITE_DEVICE_NOTES, 0, false},
        {WM_TIME_QUEUE_DUE, 0, false},
        {WM_SERIAL_DATA, 0, false},
        {WM_TIMER, TIMER_DATA, false},
        {WM_DESTROY, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMainFrame::AcceptFromOutside(c.msg, c.w), c.accepted) << std::hex << c.msg << " " << c.w;
}

TEST_F(AppFixture, AnotherProgramTalksToTheWindowThroughTheEndpoint)
{
    SetStored("save_on_exit", 0);
    ASSERT_TRUE(Start());
    EXPECT_EQ(RunMsg({"find", "OvikWindow"}).exitCode, 0);

    testsupport::ProgramResult r = RunMsg({"send", "OvikWindow", "WM_USER+256", "3", "4"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "result 0\n");
    EXPECT_TRUE(Logged("OnFpQuery 3 4"));

    r = RunMsg({"post", "OvikWindow", "WM_COMMAND", "33081"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_TRUE(PumpUntil([&] { return Logged("OnStartAcquisition 33081"); }, 15000));
    r = RunMsg({"post", "OvikWindow", "0x8115"});
    ASSERT_TRUE(PumpUntil([&] { return Logged("OnDeleteDataResetTime"); }, 15000));

    // Refused: a text pointer from another process, and a command outside
    // programs may not run.
    const int refused = Frame().Endpoint()->RefusedMessages();
    r = RunMsg({"send", "OvikWindow", "WM_USER+301", "0", "140737488355328"});
    EXPECT_EQ(r.out, "result 0\n");
    RunMsg({"post", "OvikWindow", "WM_COMMAND", "57665"});
    platform::PumpWait(50);
    EXPECT_EQ(Frame().Endpoint()->RefusedMessages(), refused + 2);
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_FALSE(Logged("OnAppExit 57665"));
    EXPECT_FALSE(Logged("OnSetStatusText 0 "));

    // A peer under another account is refused before it can send anything.
    std::vector<uid_t> asked;
    Frame().Endpoint()->SetPeerCheck([&](uid_t uid) {
        asked.push_back(uid);
        return uid != getuid();
    });
    r = RunMsg({"send", "OvikWindow", "WM_USER+256", "8", "9"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(Logged("OnFpQuery 8 9"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], getuid());
    EXPECT_EQ(Frame().Endpoint()->RefusedPeers(), 1);
}

TEST_F(AppFixture, ChoosingAMenuItemSendsItsCommand)
{
    SetStored("save_on_exit", 0);
    ASSERT_TRUE(Start());
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    // View/Status Bar by its mnemonic, through the menu bar.
    QMenuBar* bar = Frame().menuBar();
    HMENU view = GetSubMenu(Frame().GetMenu(), 1);
    bar->setActiveAction(view->menuAction());
    ASSERT_TRUE(PumpUntil([&] { return view->isVisible(); }, 15000));
    QTest::keyClick(view, Qt::Key_S);
    ASSERT_TRUE(PumpUntil([&] { return Logged("OnBarCheck 59393"); }, 15000)) << Frame().LastHandler();
    EXPECT_FALSE(Frame().StatusBarHost()->isVisible());
    EXPECT_FALSE(view->isVisible());
}
