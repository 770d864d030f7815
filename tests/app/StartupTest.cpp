// The application's start-up against fixture files beside the program and
// stored profiles.
#include "tests/app/AppFixture.h"
#include "tests/support/HubDeviceState.h"

#include "app/start/RecentFileList.h"
#include "device/LinkTypes.h"
#include "device/dialogs/SelectTQ4.h"
#include "res/resource.h"
#include "tests/support/DialogAnswerer.h"
#include "ui/menu/Menu.h"

#include <QMenuBar>

using namespace apptest;

namespace {

// Builds the test-unit INI text with CRLF line ends. An empty unit or serial keeps its key with an
// empty value, which several cases below depend on.
std::string TestUnitIni(const std::string& unit, const std::string& serial)
{
    return "[VelmorTestUnit]\r\nUnitNumber=" + unit + "\r\nTestDeviceSerialNumber=" + serial + "\r\n";
}

} // namespace

TEST(TestUnitSerial, ParsedLikeTheCLibraryWithoutOverflow)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"1234", 1234},     {"  42abc", 42},    {"+7", 7},         {"-3", -3},         {"", 0},
        {"abc", 0},         {"2147483647", 2147483647},            {"2147483648", 0}, {"99999999999999999999", 0},
        {"0x10", 0},
    };
    // Leading spaces, a sign and trailing junk are handled the way atoi handles them, so "  42abc"
    // gives 42. Anything past 2147483647 gives 0 instead of wrapping. "0x10" stops at the x and
    // gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(ParseTestDeviceSerial(c.text), c.value) << c.text;
}

TEST(CommandLine, TheFirstArgumentThatIsNotASwitchIsTheFile)
{
    // argv[0] is never the file. With no further argument the result is empty.
    EXPECT_EQ(ParseCommandLineFile({"pivlar"}), "");
    EXPECT_EQ(ParseCommandLineFile({"pivlar", "/data/run.mca"}), "/data/run.mca");
    // "-x" is skipped as a switch, "run.mca" is taken, and the later "other.mca" is ignored.
    EXPECT_EQ(ParseCommandLineFile({"pivlar", "-x", "run.mca", "other.mca"}), "run.mca");
    EXPECT_EQ(ParseCommandLineFile({"pivlar", "-x", ""}), "");
}

// The settings key, the test-unit state and what start-up arms, for the
// test-unit files a production bench may hold.
TEST_F(AppFixture, TestUnitFileChoosesTheSettingsKeyAndTheConnection)
{
    const struct {
        const char* fileName;
        std::string content;
        const char* key;
        bool testUnit;
        int serial;
    } cases[] = {
        {nullptr, "", "Velmor", false, 0},
        {"PivlarTST.INI", TestUnitIni("7", "1234"), "Velmor_7", true, 1234},
        {"pivlartst.ini", TestUnitIni("12", "5"), "Velmor_12", true, 5},
        {"PivlarTST.INI", TestUnitIni("7", "0"), "Velmor", false, 0},
        {"PivlarTST.INI", TestUnitIni("7", ""), "Velmor", false, 0},
        {"PivlarTST.INI", TestUnitIni("7", "99999999999"), "Velmor", false, 0},
        {"PivlarTST.INI", TestUnitIni("", "1234"), "Velmor", false, 0},
        {"PivlarTST.INI", TestUnitIni("../x", "1234"), "Velmor", false, 0},
        {"PivlarTST.INI", TestUnitIni("7a", "1234"), "Velmor", false, 0},
    };
    // A valid file gives the key as the default name plus "_" and the unit number, whatever the
    // case of the file name. A serial of 0, an empty serial or an overflowing serial falls back to
    // the default key with no test unit. So does a unit that is empty, holds "../", or has
    // trailing letters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        TearDown();
        // TearDown and then SetUp give each case a fresh fixture, so nothing carries over from the
        // case before.
        SetUp();
        if (c.fileName)
            PutProgramFile(c.fileName, c.content);
        // Automatic connection is asked for under both keys; a test unit
        // connects to its own device instead.
        SetStored("start_dlg_show", 1, "Velmor");
        // Both settings are written under both keys, so the expectations do not depend on which
        // key start-up ends up reading.
        SetStored("start_dlg_show", 1, c.key);
        // The link chosen last is not USB: a test unit is looked for there.
        SetStored("CurrentInterface", LINK_ETHERNET, "Velmor");
        SetStored("CurrentInterface", LINK_ETHERNET, c.key);
        ASSERT_TRUE(Start());
        EXPECT_EQ(CSProfile::GetRegistryKey(), c.key);
        EXPECT_EQ(App().m_bTestUnit != 0, c.testUnit);
        platform::PumpWait(20);
        // A test unit switches the link to USB even though Ethernet was stored last.
        EXPECT_EQ(Session().LinkType() == LINK_USB, c.testUnit);
        // No device answers to any of the serials, so even a test unit stays unconnected.
        EXPECT_FALSE(Session().IsConnected()) << "no unit has serial number " << c.serial;
        EXPECT_EQ(Logged("OnStartAutoConnect"), !c.testUnit);
        // An ordinary start-up logs OnStartAutoConnect and arms the timer. A test unit does
        // neither.
        EXPECT_EQ(Frame().m_timerAutoConnect.running != 0, !c.testUnit);
    }
}

TEST_F(AppFixture, AutomaticConnectionRunsOnceWhenTheProfileAsks)
{
    SetStored("start_dlg_show", 1);
    // The connection dialog of the automatic connect is left unconnected.
    testsupport::DialogAnswerer<CSelectTQ4> cancel([](CSelectTQ4& dialog) { dialog.reject(); });
    ASSERT_TRUE(Start());
    platform::PumpWait(20);
    ASSERT_TRUE(Frame().m_timerAutoConnect.running);
    // One second after start-up the connection dialog comes up, once.
    ASSERT_TRUE(PumpUntil([&] { return cancel.Answered() == 1; }, 15000));
    // After firing once, the timer has stopped.
    EXPECT_EQ(Frame().m_timerAutoConnect.running, 0u) << "one shot";
    // The extra messages below are sent only once the cancelled connection has finished.
    ASSERT_TRUE(PumpUntil([&] { return !Frame().m_bConnecting; }, 15000));
    // A stray tick with the timer stopped must not connect. The next message arms the timer again.
    Frame().SendMessage(WM_TIMER, TIMER_AUTO_CONNECT, 0);
    Frame().SendMessage(WM_START_AUTO_CONNECT, 0, 0);
    EXPECT_NE(Frame().m_timerAutoConnect.running, 0u);
    platform::PumpWait(1300);
    // The rearmed timer stops again within 1300 ms. The counts below show that it brought no
    // second connection and no second dialog.
    EXPECT_EQ(Frame().m_timerAutoConnect.running, 0u);
    EXPECT_EQ(CountLogged("OnConnect auto"), 1);
    EXPECT_EQ(cancel.Answered(), 1);
    EXPECT_EQ(testsupport::HubDevice().bConnected, 0);
}

TEST_F(AppFixture, NoAutomaticConnectionWhenTheProfileSaysNo)
{
    ASSERT_TRUE(Start());
    platform::PumpWait(20);
    EXPECT_FALSE(Logged("OnStartAutoConnect"));
    EXPECT_EQ(Frame().m_timerAutoConnect.running, 0u);
    // The connection pane shows the state from the start.
    EXPECT_TRUE(Logged("OnSetStatusText 1 "));
    // The connection pane is set at start-up even though no device is connected.
    EXPECT_EQ(Frame().m_strConnText, "No Dpp communications");

    // The profile can change its mind before the tick.
    g_Data.pProfile->start_dlg_show = 1;
    Frame().SendMessage(WM_START_AUTO_CONNECT, 0, 0);
    // The setting is read when the timer ticks, not when it is armed. Turning it off between the
    // two stops the connection.
    g_Data.pProfile->start_dlg_show = 0;
    Frame().SendMessage(WM_TIMER, TIMER_AUTO_CONNECT, 0);
    EXPECT_FALSE(Logged("OnConnect auto"));
}

TEST_F(AppFixture, ADeviceTypeResetsThePresetsAndShowsTheDppButtons)
{
    // Type 0, type 1 (the one that hides the delta buttons) and type 5 cover the cases.
    for (int type : {0, 1, 5}) {
        SCOPED_TRACE(type);
        TearDown();
        SetUp();
        SetStored("device_type", type);
        SetStored("m_nAcquireMode", 2);
        SetStored("m_nPresetMode", 1);
        SetStored("m_nSpTotalCts", 500);
        SetStored("m_nSpChanCts", 40);
        SetStored("m_nSpChanPosition", 7);
        ASSERT_TRUE(Start());
        const CSProfile& p = *g_Data.pProfile;
        // With a nonzero type (1 or 5 here), the acquire mode is reset to 0, the preset mode to 3,
        // and the three preset counts to 0. Type 0 keeps the stored values.
        if (type > 0) {
            EXPECT_EQ(p.m_nAcquireMode, 0);
            EXPECT_EQ(p.m_nPresetMode, 3);
            EXPECT_EQ(p.m_nSpTotalCts, 0);
            EXPECT_EQ(p.m_nSpChanCts, 0);
            EXPECT_EQ(p.m_nSpChanPosition, 0);
        } else {
            EXPECT_EQ(p.m_nAcquireMode, 2);
            EXPECT_EQ(p.m_nPresetMode, 1);
            EXPECT_EQ(p.m_nSpTotalCts, 500);
            EXPECT_EQ(p.m_nSpChanCts, 40);
            EXPECT_EQ(p.m_nSpChanPosition, 7);
        }
        // The oscilloscope button shows for every type tried. The multiply and divide delta
        // buttons are hidden only for type 1.
        CToolBar& bar = Frame().ToolBar();
        EXPECT_FALSE(bar.IsButtonHidden(ID_DPP_OSCILLOSCOPE));
        EXPECT_EQ(bar.IsButtonHidden(ID_DPP_MULTIPLY_DELTA) != 0, type == 1);
        EXPECT_EQ(bar.IsButtonHidden(ID_DPP_DIVIDE_DELTA) != 0, type == 1);
    }
}

TEST_F(AppFixture, StartUpLeavesTheRunStateClearAndTheHubDisconnected)
{
    ASSERT_TRUE(Start());
    const CSProfile& p = *g_Data.pProfile;
    EXPECT_EQ(p.m_bResolutionTest, 0);
    EXPECT_EQ(Frame().RunningProcedure(), nullptr);
    EXPECT_EQ(g_Data.acq.m_acqStatus, ACQ_DISCONNECTED);
    EXPECT_EQ(testsupport::HubDevice().bConnected, 0);
    EXPECT_EQ(testsupport::HubDevice().deviceData.StatMcaEnabled, 0);
    // The hub's link type follows the profile's CurrentInterface even though nothing is connected.
    EXPECT_EQ(testsupport::HubDevice().nLinkType, p.CurrentInterface);
    EXPECT_EQ(g_Data.scaEnabled, p.SCAEnabled);
    EXPECT_EQ(g_Data.pMainFrame, &Frame());
    EXPECT_EQ(g_Data.hMainWnd, Frame().GetSafeHwnd());
    EXPECT_TRUE(Frame().isVisible());
    // The listening window is found by name; the closing test expects it to be gone after close.
    EXPECT_TRUE(platform::FindWindow("OvikWindow"));
}

TEST_F(AppFixture, OutsideProgramsAndProductionFilesBesideTheProgram)
{
    // None: the three commands have neither buttons nor menu items, and the
    // Analyze menu ends with its separator.
    ASSERT_TRUE(Start());
    EXPECT_FALSE(App().m_bTubeCtrlPresent);
    EXPECT_FALSE(App().m_bAnalysisProgramPresent);
    EXPECT_FALSE(App().m_bGammaWPresent);
    EXPECT_FALSE(App().m_bDesignatorIniPresent);
    EXPECT_FALSE(App().m_bPartNumberTablePresent);
    for (UINT id : {UINT(ID_ANALYZE_FP), UINT(ID_ANALYZE_SELKA), UINT(ID_ANALYZE_GAMMAW)}) {
        EXPECT_EQ(Frame().ToolBar().CommandToIndex(id), -1) << id;
        EXPECT_EQ(FindMenuItem(Frame().GetMenu(), id, MF_BYCOMMAND), nullptr) << id;
    }
    HMENU analyze = GetSubMenu(Frame().GetMenu(), 4);
    ASSERT_NE(analyze, nullptr);
    // Once the three items are gone, the Analyze menu ends on a separator.
    const int last = GetMenuItemCount(analyze) - 1;
    EXPECT_TRUE(GetMenuState(analyze, static_cast<UINT>(last), MF_BYPOSITION) & MF_SEPARATOR);

    // All of them: both tube controllers give the second generation; names
    // match without regard to case.
    TearDown();
    SetUp();
    // From here on each name is only placed beside the program; none of these files has a version
    // that can be read, so each version string reads "Unknown".
    PutProgramFile("Selka2.exe");
    PutProgramFile("SelkaCtrl.exe");
    PutProgramFile("qalix.exe");
    PutProgramFile("GammaW_Pivlar.ini");
    PutProgramFile("DetPnd_PIVLAR.ini");
    PutProgramFile("M1PartNumberTable.csv");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(App().m_bTubeCtrlPresent);
    EXPECT_TRUE(App().m_bTubeCtrlV2);
    EXPECT_EQ(App().m_strTubeCtrlVersion, "Unknown");
    EXPECT_TRUE(App().m_bAnalysisProgramPresent);
    EXPECT_EQ(App().m_strAnalysisProgramVersion, "Unknown");
    EXPECT_TRUE(App().m_bGammaWPresent);
    EXPECT_EQ(App().m_strGammaWName, "Gamma-W/Sodigam");
    EXPECT_TRUE(App().m_bDesignatorIniPresent);
    EXPECT_TRUE(App().m_bPartNumberTablePresent);
    // The stored path is the full path beside the program.
    EXPECT_EQ(App().m_strPartNumberTablePath, HomeFile("M1PartNumberTable.csv"));
    for (UINT id : {UINT(ID_ANALYZE_FP), UINT(ID_ANALYZE_SELKA), UINT(ID_ANALYZE_GAMMAW)}) {
        EXPECT_GE(Frame().ToolBar().CommandToIndex(id), 0) << id;
        EXPECT_NE(FindMenuItem(Frame().GetMenu(), id, MF_BYCOMMAND), nullptr) << id;
    }

    // The first generation alone.
    TearDown();
    SetUp();
    // The first controller file alone makes the controller present but not second generation.
    PutProgramFile("SelkaCtrl.exe");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(App().m_bTubeCtrlPresent);
    EXPECT_FALSE(App().m_bTubeCtrlV2);
}

// Outside programs cannot reach a window whose runtime folder is unusable;
// the user is told once, in the status bar and on standard error.
class UnusableRuntimeFolder : public AppFixture {
protected:
    // Captures standard error across Start and a short pump. It then checks that the endpoint is
    // not listening, that pane 0 shows the message, and that the prefixed line appears on standard
    // error.
    void ExpectScriptingUnavailable(const std::string& reason)
    {
        const std::string text = "Scripting is not available: " + reason + ".";
        ::testing::internal::CaptureStderr();
        const bool started = Start();
        platform::PumpWait(20);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // This check comes after GetCapturedStderr, so a failed start still ends the capture.
        ASSERT_TRUE(started);
        EXPECT_FALSE(Frame().Endpoint()->IsListening());
        EXPECT_EQ(Frame().StatusBar().GetPaneText(0).toStdString(), text);
        const std::string line = "pivlar: " + text + "\n";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        // The first and last positions of the line are equal only when it occurs once.
        EXPECT_EQ(err.find(line), err.rfind(line)) << "said once";
    }
};

TEST_F(UnusableRuntimeFolder, AMissingOneIsReportedOnceWithItsReason)
{
    const std::string folder = m_runtime->Path() + "gone/pivlar";
    // The runtime folder points at a parent that does not exist, so creating the subfolder fails
    // and the error text becomes part of the reason.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_runtime->Path() + "gone"));
    ExpectScriptingUnavailable("the folder " + folder + " cannot be created (No such file or directory)");
}

TEST_F(UnusableRuntimeFolder, AnotherUsersIsReportedOnceWithItsReason)
{
    // Only root can hand a folder to another user, so any other user skips this test.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    const std::string folder = m_runtime->Path() + "pivlar";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The folder is well formed, but it belongs to a different owner id than the test's.
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    ExpectScriptingUnavailable("the folder " + folder + " belongs to another user");
}

TEST_F(AppFixture, ClosingSavesTheProfileWhenAskedAndExitDeletesIt)
{
    SetStored("save_on_exit", 1);
    SetStored("scale_type", 0);
    ASSERT_TRUE(Start());
    g_Data.pProfile->scale_type = 2;
    Frame().close();
    // With save_on_exit set to 1, closing the window stored the changed scale_type. The second
    // half shows that 0 keeps the stored 0.
    EXPECT_EQ(GetStored("scale_type", -1), 2);
    EXPECT_TRUE(Logged("CloseAllLinks"));
    EXPECT_FALSE(platform::FindWindow("OvikWindow")) << "the window stops listening when it closes";
    App().ExitInstance();
    // ExitInstance frees the profile and clears both pointers to the main window.
    EXPECT_EQ(g_Data.pProfile, nullptr);
    EXPECT_EQ(App().GetMainWnd(), nullptr);
    EXPECT_EQ(g_Data.pMainFrame, nullptr);

    TearDown();
    SetUp();
    SetStored("save_on_exit", 0);
    SetStored("scale_type", 0);
    ASSERT_TRUE(Start());
    g_Data.pProfile->scale_type = 2;
    Frame().close();
    EXPECT_EQ(GetStored("scale_type", -1), 0);
}

TEST_F(AppFixture, RecentFilesComeFromTheStoreAndFillTheFileMenu)
{
    {
        CRecentFileList list(COvikApp::kRecentFiles);
        for (const char* f : {"/d/a.mca", "/d/b.mca", "/d/c.mca", "/d/a.mca", "/d/e.mca", "/d/f.mca", ""})
            list.Add(f);
        // The adds go a, b, c, a (moved to the front), e, f, and then the empty path, which is not
        // added. That leaves f, e, a, c, and b has dropped off the end.
        ASSERT_EQ(list.GetCount(), 4);
        EXPECT_EQ(list[0], "/d/f.mca");
        EXPECT_EQ(list[3], "/d/c.mca") << "a moved up instead of appearing twice";
        // The list is written out and destroyed before Start, so the application has to read it
        // back from the store.
        list.WriteList();
    }
    ASSERT_TRUE(Start());
    ASSERT_EQ(App().RecentFiles().GetCount(), 4);
    EXPECT_EQ(App().RecentFiles()[1], "/d/e.mca");

    HMENU file = GetSubMenu(Frame().GetMenu(), 0);
    Frame().OnInitMenuPopup(file, 0, FALSE);
    QString text;
    // The fourth MRU entry exists because four files are stored.
    ASSERT_NE(FindMenuItem(file, ID_FILE_MRU_FILE1 + 3, MF_BYCOMMAND), nullptr);
    auto* od = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(file));
    ASSERT_NE(od, nullptr);
    std::string label;
    ASSERT_TRUE(od->GetMenuText(ID_FILE_MRU_FILE1, label, MF_BYCOMMAND));
    // Each entry is labelled with its number as an accelerator, followed by the path.
    EXPECT_EQ(label, "&1 /d/f.mca");

    // A newly opened file is listed first after the list is synchronised.
    App().AddToRecentFileList("/d/new.mca");
    App().SyncRecentFileList();
    Frame().OnInitMenuPopup(file, 0, FALSE);
    ASSERT_TRUE(od->GetMenuText(ID_FILE_MRU_FILE1, label, MF_BYCOMMAND));
    EXPECT_EQ(label, "&1 /d/new.mca");
    // Adding new.mca pushes c.mca out, so the list stays at four entries and no fifth item
    // appears.
    EXPECT_EQ(FindMenuItem(file, ID_FILE_MRU_FILE1 + 4, MF_BYCOMMAND), nullptr);
    // A new list is empty until ReadList. The stored list starting with new.mca shows that
    // SyncRecentFileList wrote the store.
    EXPECT_EQ(CRecentFileList(4).GetCount(), 0);
    CRecentFileList stored(4);
    stored.ReadList();
    EXPECT_EQ(stored[0], "/d/new.mca");

    // Long paths are shortened in the middle; '&' stays a character.
    CRecentFileList names(2);
    names.Add("/home/someone/spectra/2024/march/samples/R&D run.mca");
    // The path keeps its first folder and its file name with "..." between them, and "&" is
    // doubled so the menu shows it as a character instead of an accelerator mark.
    EXPECT_EQ(names.GetMenuText(0), "&1 /home/.../R&&D run.mca");
}
