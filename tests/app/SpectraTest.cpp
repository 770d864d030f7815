// The main window's spectra: the live spectrum, the file named on the
// command line, and the Gamma-W runner's two messages.
#include "tests/app/AppFixture.h"

#include "res/resource.h"
#include "spectrum/PrintHeader.h"
#include "spectrum/Spectrum.h"

#include <memory>

using namespace apptest;

// With no file named on the command line, start-up leaves exactly one spectrum, the live one. The
// test checks its gain and channel count, checks that it is active, and checks that ExitInstance
// empties the list.
TEST_F(AppFixture, TheLiveSpectrumIsSlotZeroAndActive)
{
    ASSERT_TRUE(Start());
    CSpectraList& list = g_Data.spectraList;
    ASSERT_EQ(list.m_nCount, 1);
    CSpectrum* live = list.m_apSpectra[0];
    EXPECT_EQ(live->m_header.m_nGain, 6);
    EXPECT_EQ(live->m_nChannels, 16384);
    EXPECT_EQ(list.m_nActive, 0);
    // The index and the pointer both describe the active spectrum, so both must name slot 0.
    EXPECT_EQ(list.m_pActive, live);
    // It holds no file's counts.
    EXPECT_EQ(Frame().windowTitle().toStdString(),
              std::string("Velmor Pivlar     ") + kUnsavedFileName + "     " + live->m_header.m_strDescription);

    // The window's spectra go with the window.
    App().ExitInstance();
    // The list is a global, so it can still be read here, and its count of 0 shows that the
    // window's exit took every spectrum with it.
    EXPECT_EQ(list.m_nCount, 0);
}

TEST_F(AppFixture, TheCommandLineFileOpensAfterTheWindowIsShown)
{
    // The checks below expect this file to read back with 1024 channels and the description
    // "fixture".
    WriteSpectrumFile(HomeFile("run.mca"));
    ASSERT_TRUE(Start({"pivlar", HomeFile("run.mca")}));
    CSpectraList& list = g_Data.spectraList;
    // The live spectrum keeps slot 0, and the opened file goes to slot 1, which becomes active.
    ASSERT_EQ(list.m_nCount, 2);
    EXPECT_EQ(list.m_nActive, 1);
    EXPECT_EQ(list.m_pActive->m_header.m_strDescription, "fixture");
    EXPECT_EQ(list.m_pActive->m_nChannels, 1024);
    EXPECT_EQ(App().RecentFiles()[0], HomeFile("run.mca"));
    EXPECT_NE(Frame().windowTitle().toStdString().find("run.mca"), std::string::npos);
    // An empty m_prompter.shown means that no message was put to the user.
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(AppFixture, AMissingCommandLineFileIsPassedOverSilently)
{
    // The missing file is still tried, as the log line with its path shows, but it fails without a
    // message and the live spectrum stays active.
    ASSERT_TRUE(Start({"pivlar", HomeFile("gone.mca")}));
    EXPECT_EQ(g_Data.spectraList.m_nCount, 1);
    EXPECT_EQ(g_Data.spectraList.m_nActive, 0);
    EXPECT_TRUE(m_prompter.shown.empty());
    EXPECT_TRUE(Logged("OnOpenSpectrumFile " + HomeFile("gone.mca")));
    // A folder is no file either.
    Frame().SendMessage(WM_OPEN_SPECTRUM_FILE, 0, reinterpret_cast<LPARAM>(HomeFile("").c_str()));
    Frame().SendMessage(WM_OPEN_SPECTRUM_FILE, 0, reinterpret_cast<LPARAM>(""));
    // The folder path and the empty string both leave the count at 1 and raise no prompt.
    EXPECT_EQ(g_Data.spectraList.m_nCount, 1);
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(AppFixture, TheDeviceSpectrumTakesItsTextsAndIsSavedUnderThem)
{
    ASSERT_TRUE(Start());
    CSpectrumHeader& h = g_Data.spectraList.m_apSpectra[0]->m_header;
    const std::string path = HomeFile("device.mca");
    // Each case pairs a selector with the header member it should write, through a
    // pointer-to-member, so one loop covers selectors 0 to 5.
    const struct {
        WPARAM selector;
        std::string text;
        std::string CSpectrumHeader::*field;
    } cases[] = {
        {0, "GW1", &CSpectrumHeader::m_strTag},         {1, path, &CSpectrumHeader::m_strPath},
        {2, "sample 4", &CSpectrumHeader::m_strDescription}, {3, "general", &CSpectrumHeader::m_strGenNotes},
        {4, "system", &CSpectrumHeader::m_strSysNotes}, {5, "notes", &CSpectrumHeader::m_strNotes},
    };
    for (const auto& c : cases) {
        // The text travels as a C string in LPARAM, and c.text outlives this synchronous
        // SendMessage. h refers to the live header, so the change is visible at once.
        Frame().SendMessage(WM_SET_DEVICE_SPECTRUM_TEXT, c.selector, reinterpret_cast<LPARAM>(c.text.c_str()));
        EXPECT_EQ(h.*c.field, c.text) << c.selector;
    }
    // An empty text or an unknown selector changes nothing.
    const std::string before = h.m_strDescription;
    Frame().SendMessage(WM_SET_DEVICE_SPECTRUM_TEXT, 2, reinterpret_cast<LPARAM>(""));
    // Selector 6 is one past the last case. The checks after it show that no field moved,
    // including the earlier tag and notes.
    Frame().SendMessage(WM_SET_DEVICE_SPECTRUM_TEXT, 6, reinterpret_cast<LPARAM>("other"));
    EXPECT_EQ(h.m_strDescription, before);
    EXPECT_EQ(h.m_strTag, "GW1");
    EXPECT_EQ(h.m_strNotes, "notes");

    // The callback holds its own copy of the shared_ptr, so the flag stays valid for as long as
    // the callback runs after this call returns.
    auto written = std::make_shared<bool>(false);
    Session().SaveDeviceSpectrum(std::string(), [written](bool w) { *written = w; });
    // Events are pumped for up to 30000 ms until the callback reports a written file at the path
    // set by selector 1.
    ASSERT_TRUE(PumpUntil([&] { return *written; }, 30000)) << "the save is written";
    const std::string saved = testsupport::ReadFile(path);
    EXPECT_NE(saved.find("sample 4"), std::string::npos);
    EXPECT_TRUE(m_prompter.shown.empty()) << "saved without asking";
}

TEST_F(AppFixture, ShowLibraryIsGreyedWhileNoLibraryIsLoaded)
{
    ASSERT_TRUE(Start());
    HMENU analyze = GetSubMenu(Frame().GetMenu(), 4);
    // A line count of 3 counts as a loaded library, and 0 counts as none. Setting the count
    // directly avoids loading a file.
    g_Data.lib.m_nLines = 3;
    Frame().OnInitMenuPopup(analyze, 4, FALSE);
    // Loaded: the rule leaves the item to its command, which is enabled.
    const UINT withLibrary = GetMenuState(analyze, ID_ANALYZE_SHOW_LIBRARY, MF_BYCOMMAND);
    g_Data.lib.m_nLines = 0;
    Frame().OnInitMenuPopup(analyze, 4, FALSE);
    EXPECT_TRUE(GetMenuState(analyze, ID_ANALYZE_SHOW_LIBRARY, MF_BYCOMMAND) & MF_GRAYED);
    // The greyed bit was captured before the second OnInitMenuPopup call rewrote the item's state.
    EXPECT_EQ(withLibrary & MF_GRAYED, 0u);
}
