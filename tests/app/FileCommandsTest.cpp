// The main window's file commands as the operator uses them: open from the
// menu and from the recent files, save and save as (the live spectrum after
// an acquisition too), close all, copy as text, smooth, load library, the
// spectrum template and the library named in the profile, and revert.
#include "tests/app/DeviceFixture.h"

#include "app/info/InfoRows.h"
#include "res/resource.h"
#include "platform/FileReplace.h"
#include "spectrum/PrintHeader.h"
#include "spectrum/SpectrumOpen.h"
#include "spectrum/TextClipboard.h"
#include "tests/support/WorkingFolder.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

using namespace apptest;

namespace {

class FileCommands : public DeviceFrame {
protected:
    // The window started with the spectra folder of the test.
    void StartWithSpectraFolder()
    {
        ASSERT_TRUE(Start());
        g_Data.pProfile->spectra_directory = Dir();
    }
    std::string Dir() const { return m_files.Path(); }
    std::string FilePath(const std::string& name) const { return m_files.File(name); }

    CSpectraList& List() { return g_Data.spectraList; }
    CSpectrum* Active() { return List().m_pActive; }
    CSpectrum* Slot(int i) { return List().m_apSpectra[i]; }
    // Opens path through File/Open.
    void OpenFromMenu(const std::string& path)
    {
        m_prompter.fileAnswers.push_back({path});
        Command(ID_FILE_OPEN);
    }
    UINT FileMenuState(UINT id)
    {
        HMENU file = GetSubMenu(Frame().GetMenu(), 0);
        Frame().OnInitMenuPopup(file, 0, FALSE);
        return GetMenuState(file, id, MF_BYCOMMAND);
    }
    std::string FileMenuText(UINT id)
    {
        HMENU file = GetSubMenu(Frame().GetMenu(), 0);
        Frame().OnInitMenuPopup(file, 0, FALSE);
        auto* od = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(file));
        std::string text;
        if (od)
            od->GetMenuText(id, text);
        return text;
    }

    testsupport::TempDir m_files;
};

// Reads a file the program wrote.
std::unique_ptr<CSpectrum> ReadBack(const std::string& path)
{
    auto s = std::make_unique<CSpectrum>();
    EXPECT_EQ(ReadSpectrumFile(path, s.get()), 0) << path;
    return s;
}

class RecordingClipboard : public ITextClipboard {
public:
    RecordingClipboard() { SetTextClipboard(this); }
    ~RecordingClipboard() override { SetTextClipboard(nullptr); }
    bool SetText(const std::string& t) override
    {
        text = t;
        return true;
    }
    std::string text;
};

} // namespace

TEST_F(FileCommands, OpenFromTheMenuAndFromTheRecentFiles)
{
    WriteSpectrumFile(FilePath("a.mca"), "A");
    WriteSpectrumFile(FilePath("b.mca"), "B");
    StartWithSpectraFolder();
    // No recent files: the placeholder is greyed.
    EXPECT_TRUE(FileMenuState(ID_FILE_MRU_FILE1) & MF_GRAYED);
    EXPECT_EQ(FileMenuText(ID_FILE_MRU_FILE1), "Recent File");

    OpenFromMenu(FilePath("a.mca"));
    ASSERT_EQ(m_prompter.fileRequests.size(), 1u);
    const platform::FileDialogRequest& request = m_prompter.fileRequests[0];
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.initialFolder, Dir());
    EXPECT_EQ(request.defaultExtension, "mca");
    ASSERT_EQ(List().m_nCount, 2);
    EXPECT_EQ(Active()->m_header.m_strTag, "A");
    EXPECT_EQ(Active()->m_header.m_strPath, "a.mca") << "a file of the spectra folder keeps its bare name";

    // A file of another type is refused and the dialog asked again.
    m_prompter.fileAnswers.push_back({FilePath("b.txt")});
    OpenFromMenu(FilePath("b.mca"));
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Invalid file extension; must be .mca, .mcs!"});
    ASSERT_EQ(List().m_nCount, 3);
    EXPECT_EQ(Active()->m_header.m_strTag, "B");

    // The newest first, in the menu as in the store.
    ASSERT_EQ(App().RecentFiles().GetCount(), 2);
    EXPECT_EQ(App().RecentFiles()[0], FilePath("b.mca"));
    EXPECT_EQ(platform::ProfileStore("Velmor", "Pivlar").GetString("Recent File List", "File2", ""), FilePath("a.mca"));
    EXPECT_FALSE(FileMenuState(ID_FILE_MRU_FILE1 + 1) & MF_GRAYED);
    EXPECT_EQ(FileMenuState(ID_FILE_MRU_FILE1 + 2), 0xFFFFFFFFu) << "no third entry";

    // The second entry opens a.mca again, which moves to the top.
    Command(ID_FILE_MRU_FILE1 + 1);
    ASSERT_EQ(List().m_nCount, 4);
    EXPECT_EQ(Active()->m_header.m_strDescription, "fixture");
    EXPECT_EQ(Active()->m_header.m_strTag, "A_1");
    EXPECT_EQ(App().RecentFiles()[0], FilePath("a.mca"));
    // An entry past the list opens nothing.
    Command(ID_FILE_MRU_LAST);
    EXPECT_EQ(List().m_nCount, 4);

    // An entry whose file has gone is told and changes nothing.
    m_prompter.shown.clear();
    ASSERT_EQ(std::remove(FilePath("b.mca").c_str()), 0);
    Command(ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(List().m_nCount, 4);
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text.rfind("Can not open the file " + FilePath("b.mca") + ". ", 0), 0u);

    // Cancelled: nothing.
    Command(ID_FILE_OPEN);
    EXPECT_EQ(List().m_nCount, 4);
}

TEST_F(FileCommands, TheLiveSpectrumIsSavedAfterAnAcquisitionAndReadsBackAsTheDevicesOwn)
{
    sim::SimOptions options;
    options.timeScale = 20;
    StartDevice(options);
    StartWithSpectraFolder();
    ConnectUdp();
    // A current device: the file gets the configuration read back for it.
    g_Data.pProfile->device_type = 5;
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000));
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return LiveEqualsDevice(); }, 15000));
    const std::vector<std::uint32_t> counts = Model().Spectrum();

    // File/Save: the live spectrum's own name in the spectra folder.
    const int readbacks = Requests("REQ_READBACK");
    SaveCommand(ID_FILE_SAVE);
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
    EXPECT_TRUE(m_prompter.fileRequests.empty()) << "saved without asking";
    EXPECT_GT(Requests("REQ_READBACK"), readbacks);
    {
        auto saved = ReadBack(FilePath("live_data.mca"));
        ASSERT_EQ(saved->m_nChannels, static_cast<int>(counts.size()));
        for (std::size_t i = 0; i < counts.size(); ++i)
            ASSERT_EQ(saved->m_pData[i], static_cast<double>(counts[i])) << i;
        EXPECT_STREQ(saved->m_szStartTime, Live()->m_szStartTime);
        EXPECT_FALSE(saved->m_strDeviceText[0].empty()) << "the device's configuration";
    }
    EXPECT_NE(Frame().windowTitle().toStdString().find("live_data.mca"), std::string::npos);

    // File/Save As: a new name, which the spectrum keeps.
    m_prompter.fileAnswers.push_back({FilePath("run2.mca")});
    SaveCommand(ID_FILE_SAVE_AS);
    ASSERT_EQ(m_prompter.fileRequests.size(), 1u);
    EXPECT_TRUE(m_prompter.fileRequests[0].save);
    EXPECT_TRUE(m_prompter.fileRequests[0].overwritePrompt);
    EXPECT_EQ(m_prompter.fileRequests[0].initialName, Dir() + "live_data.mca");
    EXPECT_EQ(ReadBack(FilePath("run2.mca"))->m_nChannels, static_cast<int>(counts.size()));
    EXPECT_EQ(Live()->m_header.m_strPath, "run2.mca");
    EXPECT_NE(Frame().windowTitle().toStdString().find("run2.mca"), std::string::npos);

    // Cancelled: nothing is written; no temporary file stays behind.
    SaveCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(Live()->m_header.m_strPath, "run2.mca");
    EXPECT_EQ(QDir(QString::fromStdString(Dir())).entryList(QDir::Files | QDir::Hidden),
              QStringList({"live_data.mca", "run2.mca"}));
}

TEST_F(FileCommands, WithNoFoldersSetFilesGoToTheSpectraFolderNeverTheWorkingFolder)
{
    // Started from a folder of its own, as scripts/run starts it from the
    // source tree; the profile names no folder.
    testsupport::TempDir cwd;
    testsupport::WorkingFolder here(cwd.Path());
    ASSERT_TRUE(here.Entered());
    ASSERT_TRUE(Start());
    CSProfile& p = *g_Data.pProfile;
    ASSERT_EQ(p.spectra_directory, "");
    ASSERT_EQ(p.library_directory, "");
    const std::string spectra = HomeFile("Spectra/");
    const std::string bare = Live()->m_header.m_strPath;
    ASSERT_EQ(bare.find('/'), std::string::npos) << bare;

    // Save As, Open and Load Library start in the spectra folder.
    Command(ID_FILE_SAVE_AS);
    Command(ID_FILE_OPEN);
    Command(ID_ANALYZE_LOAD_LIBRARY);
    ASSERT_EQ(m_prompter.fileRequests.size(), 3u);
    for (const platform::FileDialogRequest& r : m_prompter.fileRequests)
        EXPECT_EQ(r.initialFolder, spectra) << r.title;
    EXPECT_EQ(m_prompter.fileRequests[0].initialName, spectra + bare);
    EXPECT_EQ(m_prompter.fileRequests[1].initialName, spectra + "*.mca");
    EXPECT_EQ(m_prompter.fileRequests[2].initialName, spectra + "*.lib");

    // Save writes the live spectrum there, the folder made when needed.
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts().front();
    EXPECT_EQ(ReadBack(spectra + bare)->m_nChannels, Live()->m_nChannels);

    // Revert finds a bare name where saving put it.
    WriteSpectrumFile(spectra + "kept.mca", "K");
    ASSERT_EQ(LoadSpectrumFile(spectra + "kept.mca"), 0);
    CSpectrum* kept = Active();
    kept->m_header.m_strPath = "kept.mca";
    kept->m_pData[3] = 1000;
    Frame().m_spectraListHighlight = [] { return 1; };
    Command(ID_SLIST_REVERT);
    Frame().m_spectraListHighlight = nullptr;
    EXPECT_EQ(kept->m_pData[3], 3.0);

    EXPECT_EQ(here.Contents(), QStringList()) << "nothing was written to the working folder";
}

TEST_F(FileCommands, CloseAllAsksAndStopsAtTheFirstRefusal)
{
    WriteSpectrumFile(FilePath("a.mca"), "A");
    WriteSpectrumFile(FilePath("b.mca"), "B");
    StartWithSpectraFolder();
    // Only the live spectrum: nothing is asked.
    Command(ID_FILE_CLOSE_ALL);
    EXPECT_TRUE(m_prompter.shown.empty());

    ASSERT_EQ(LoadSpectrumFile(FilePath("a.mca")), 0);
    ASSERT_EQ(LoadSpectrumFile(FilePath("b.mca")), 0);
    // No: all stay.
    m_prompter.messageAnswers = {IDNO};
    Command(ID_FILE_CLOSE_ALL);
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text, "This action will close all spectrum files.  Any derived or\n modified spectrum "
                                        "should be saved prior to this action.\n\nClose all spectrum files? ");
    EXPECT_EQ(m_prompter.shown[0].style & (MB_YESNO | MB_ICONQUESTION | MB_TOPMOST),
              UINT(MB_YESNO | MB_ICONQUESTION | MB_TOPMOST));
    EXPECT_EQ(List().m_nCount, 3);

    // A spectrum redefined over a later one (as the expression dialog may)
    // makes the later one ask; cancelling that ends the command.
    auto e = std::make_unique<CSpectrum>();
    ASSERT_TRUE(e->SetExpression("A"));
    e->m_header.m_bExpression = 1;
    ASSERT_TRUE(List().AddSpectrum(e.get(), TRUE));
    CSpectrum* expr = e.release();
    WriteSpectrumFile(FilePath("c.mca"), "C");
    ASSERT_EQ(LoadSpectrumFile(FilePath("c.mca")), 0);
    ASSERT_TRUE(expr->SetExpression("C*2"));
    ASSERT_EQ(List().m_nCount, 5);
    m_prompter.shown.clear();
    m_prompter.messageAnswers = {IDYES, IDCANCEL};
    Command(ID_FILE_CLOSE_ALL);
    EXPECT_EQ(m_prompter.Texts().back(), "Expressions that depend on C will be closed. Do you want to save them?");
    EXPECT_EQ(List().m_nCount, 5);
    EXPECT_EQ(List().m_nActive, 0);

    // Yes: all but the live spectrum go.
    m_prompter.messageAnswers = {IDYES, IDNO};
    Command(ID_FILE_CLOSE_ALL);
    EXPECT_EQ(List().m_nCount, 1);
    EXPECT_EQ(Active(), Live());
}

TEST_F(FileCommands, AfterCloseAllTheTitleNamesTheLiveSpectrum)
{
    WriteSpectrumFile(FilePath("first.mca"), "A");
    WriteSpectrumFile(FilePath("second.mca"), "B");
    StartWithSpectraFolder();
    const auto title = [&] { return Frame().windowTitle().toStdString(); };
    const auto names = [&](const std::string& name) { return title().find(name) != std::string::npos; };
    // The live spectrum was never saved: its title names no file.
    const std::string live = kUnsavedFileName;

    // The file shown last was active.
    ASSERT_EQ(LoadSpectrumFile(FilePath("first.mca")), 0);
    EXPECT_TRUE(names("first.mca")) << title();
    m_prompter.messageAnswers = {IDYES};
    Command(ID_FILE_CLOSE_ALL);
    ASSERT_EQ(List().m_nCount, 1);
    EXPECT_TRUE(names(live)) << title();
    EXPECT_FALSE(names("first.mca")) << title();

    // The live spectrum active all along, a file saved beside it from the
    // spectra list's row menu: the title keeps naming the live spectrum,
    // which File/Save writes, before and after Close All.
    ASSERT_EQ(LoadSpectrumFile(FilePath("second.mca")), 0);
    CSpectrum* b = Active();
    List().SetActive(0);
    b->m_header.m_strPath = FilePath("second2.mca");
    ASSERT_TRUE(b->SaveAs(FALSE));
    EXPECT_TRUE(names(live)) << title();
    EXPECT_FALSE(names("second2.mca")) << title();
    m_prompter.messageAnswers = {IDYES, IDNO};
    Command(ID_FILE_CLOSE_ALL);
    ASSERT_EQ(List().m_nCount, 1);
    EXPECT_TRUE(names(live)) << title();
    EXPECT_FALSE(names("second2.mca")) << title();
}

// File/Save of the live spectrum writes its file without a word only while
// that file is the one it saved of the counts it holds; a file of other
// counts (there before, changed since, or saved before a clear) is not
// replaced without asking: Save As is proposed with that name.
TEST_F(FileCommands, SavingTheLiveSpectrumAsksBeforeReplacingAFileOfOtherCounts)
{
    StartWithSpectraFolder();
    const std::string path = FilePath("live_data.mca");
    ASSERT_EQ(Live()->m_header.m_strPath, "live_data.mca");
    // What File/Save (or Slist/Save on the live row) did: "asked" when it
    // proposed Save As with the file's own name, "saved" when it wrote.
    const auto save = [&](UINT command, bool answer) {
        m_prompter.fileRequests.clear();
        m_prompter.fileAnswers.clear();
        if (answer)
            m_prompter.fileAnswers.push_back({path});
        platform::FileStamp before;
        platform::StampOfFile(path, before);
        Command(command);
        if (!m_prompter.fileRequests.empty()) {
            const platform::FileDialogRequest& r = m_prompter.fileRequests[0];
            EXPECT_TRUE(r.save && r.overwritePrompt);
            EXPECT_EQ(r.initialName, path);
            EXPECT_EQ(Pane(0), "live_data.mca holds another acquisition: choose where to save the live spectrum.");
            return std::string("asked");
        }
        // Every save makes a new file.
        platform::FileStamp after;
        platform::StampOfFile(path, after);
        return after == before ? std::string("nothing") : std::string("saved");
    };
    const auto tagOfFile = [&] { return ReadBack(path)->m_header.m_strTag; };

    // A file of that name from before (another session's): asked; the
    // operator cancels and the file stays, or keeps the name and it is
    // replaced.
    WriteSpectrumFile(path, "EARLIER");
    EXPECT_EQ(save(ID_FILE_SAVE, false), "asked");
    EXPECT_EQ(tagOfFile(), "EARLIER");
    EXPECT_EQ(save(ID_FILE_SAVE, true), "asked");
    EXPECT_EQ(tagOfFile(), "live_data");
    // Its own file of the same counts: saved again without a word.
    Live()->m_pData[5] = 7;
    EXPECT_EQ(save(ID_FILE_SAVE, false), "saved");
    EXPECT_EQ(ReadBack(path)->m_pData[5], 7.0);

    // Written over by someone else: asked.
    WriteSpectrumFile(path, "OTHER");
    EXPECT_EQ(save(ID_FILE_SAVE, false), "asked");
    EXPECT_EQ(tagOfFile(), "OTHER");
    EXPECT_EQ(save(ID_FILE_SAVE, true), "asked");
    EXPECT_EQ(save(ID_FILE_SAVE, false), "saved");

    // The counts deleted (as MCA/Delete Data deletes them; with no device
    // connected the command itself is refused): the file holds those before.
    g_Data.acq.ClearData();
    EXPECT_EQ(save(ID_FILE_SAVE, false), "asked");
    // From the spectra list's row menu alike.
    Frame().m_spectraListHighlight = [] { return 0; };
    EXPECT_EQ(save(ID_SLIST_SAVE, false), "asked");
    EXPECT_EQ(save(ID_SLIST_SAVE, true), "asked");
    EXPECT_EQ(save(ID_SLIST_SAVE, false), "saved");
    Frame().m_spectraListHighlight = nullptr;

    // Another spectrum's File/Save writes its file as before.
    WriteSpectrumFile(FilePath("other.mca"), "O");
    ASSERT_EQ(LoadSpectrumFile(FilePath("other.mca")), 0);
    WriteSpectrumFile(FilePath("other.mca"), "CHANGED");
    m_prompter.fileRequests.clear();
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(m_prompter.fileRequests.empty());
    EXPECT_EQ(ReadBack(FilePath("other.mca"))->m_header.m_strTag, "O");
}

// After File/Save As run1.mca, File/Open run1.mca and a repeat run, the
// title names the run's last file, which File/Save would write, also once
// the opened file is closed; File/Save of a later acquisition does not
// write it over that file, nor over one saved before a new start.
TEST_F(FileCommands, AfterARepeatRunTheTitleNamesItsLastFileAndSaveAsksBeforeReplacingIt)
{
    sim::SimOptions options;
    options.timeScale = 20;
    StartDevice(options);
    StartWithSpectraFolder();
    ConnectUdp();
    CheckConnectionOnceAStatusCame();
    Session().ResumeAfterConnect();
    // A preset of one device second ends each acquisition.
    Configure("PRET=1;");
    const auto title = [&] { return Frame().windowTitle().toStdString(); };
    const auto names = [&](const std::string& name) { return title().find("     " + name + "     ") != std::string::npos; };
    // A start carried out, and ended by the preset; the data are deleted
    // first, as the preset the last acquisition reached would leave the
    // start nothing to count.
    const auto acquire = [&] {
        CommandDone(ID_MCA_DELETE_RESET);
        const int starts = Requests("REQ_ENABLE_MCA");
        Command(ID_MCA_START);
        ASSERT_TRUE(PumpUntil(
            [&] { return Requests("REQ_ENABLE_MCA") > starts && State() == ACQ_STOPPED && LiveTotal() > 0 && Settled(); },
            15000));
    };

    acquire();
    m_prompter.fileAnswers.push_back({FilePath("run1.mca")});
    SaveCommand(ID_FILE_SAVE_AS);
    EXPECT_TRUE(names("run1.mca")) << title();
    ASSERT_EQ(LoadSpectrumFile(FilePath("run1.mca")), 0);
    EXPECT_TRUE(names("run1.mca")) << title();

    CSProfile& p = *g_Data.pProfile;
    p.RepeatMeasDirectory = Dir();
    p.RepeatMeasFilename = "repB";
    p.RepeatMeasLoops = 2;
    p.RepeatMeasDelay = 0;
    p.RepeatMeasEnable = 1;
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable && State() == ACQ_STOPPED; }, 30000));
    ASSERT_EQ(Active(), Live());
    ASSERT_EQ(Live()->m_header.m_strPath, "repB2.mca");
    EXPECT_TRUE(names("repB2.mca")) << title();

    Frame().m_spectraListHighlight = [] { return 1; };
    Command(ID_SLIST_CLOSE);
    Frame().m_spectraListHighlight = nullptr;
    ASSERT_EQ(List().m_nCount, 1);
    EXPECT_TRUE(names("repB2.mca")) << title();
    EXPECT_FALSE(names("run1.mca")) << title();

    // A later acquisition: File/Save proposes Save As with the run's file,
    // and cancelled, leaves that file as the run wrote it.
    const std::string runFile = testsupport::ReadFile(FilePath("repB2.mca"));
    acquire();
    SaveCommand(ID_FILE_SAVE);
    ASSERT_EQ(m_prompter.fileRequests.size(), 2u) << "the Save As before, then this";
    EXPECT_EQ(m_prompter.fileRequests.back().initialName, FilePath("repB2.mca"));
    EXPECT_EQ(testsupport::ReadFile(FilePath("repB2.mca")), runFile);

    // Saved under a name of its own, it is saved there again without a word
    // until the next start, even on top of the counts it holds.
    m_prompter.fileAnswers.push_back({FilePath("run3.mca")});
    SaveCommand(ID_FILE_SAVE_AS);
    EXPECT_TRUE(names("run3.mca")) << title();
    const std::size_t asked = m_prompter.fileRequests.size();
    SaveCommand(ID_FILE_SAVE);
    EXPECT_EQ(m_prompter.fileRequests.size(), asked);
    const std::string saved = testsupport::ReadFile(FilePath("run3.mca"));
    acquire();
    SaveCommand(ID_FILE_SAVE);
    ASSERT_EQ(m_prompter.fileRequests.size(), asked + 1);
    EXPECT_EQ(m_prompter.fileRequests.back().initialName, FilePath("run3.mca"));
    EXPECT_EQ(testsupport::ReadFile(FilePath("run3.mca")), saved);
}

TEST_F(FileCommands, CopySpectrumDataTellsWhetherTheClipboardTookIt)
{
    StartWithSpectraFolder();
    Command(ID_FILE_COPY_SPECTRUM);
    EXPECT_EQ(Pane(0), "Copying of Spectrum information to clipboard failed.");
    RecordingClipboard clipboard;
    Command(ID_FILE_COPY_SPECTRUM);
    EXPECT_EQ(Pane(0), "Copying of Spectrum information to clipboard was successful.");
    EXPECT_NE(clipboard.text.find("live_data"), std::string::npos);
}

TEST_F(FileCommands, SmoothMakesASmoothedSpectrumOrSmoothsAnExpression)
{
    WriteSpectrumFile(FilePath("run.mca"), "S1", [](CSpectrum& s) {
        s.m_calibrate.Add(10, 1.0);
        s.m_calibrate.Add(100, 10.0);
        s.m_calibrate.m_nPoints = 2;
        s.m_roi.Add(20, 40);
    });
    StartWithSpectraFolder();
    // Kept with its folder: the spectra folder is another one.
    g_Data.pProfile->spectra_directory = HomeFile("");
    for (int kind : {0, 1}) {
        ASSERT_EQ(LoadSpectrumFile(FilePath("run.mca")), 0);
        CSpectrum* source = Active();
        ASSERT_EQ(source->m_header.m_strPath, FilePath("run.mca"));
        g_Data.pProfile->smooth_kind = kind;
        const std::string fn = kind ? "SM5" : "SM3";
        Command(ID_ANALYZE_SMOOTH);
        CSpectrum* smoothed = Active();
        ASSERT_NE(smoothed, source);
        EXPECT_EQ(smoothed->m_header.m_strTag, fn + "_" + source->m_header.m_strTag);
        EXPECT_EQ(smoothed->m_header.m_strPath, FilePath("run_" + fn + ".mca"));
        EXPECT_EQ(smoothed->m_header.m_strExpression, fn + "(" + source->m_header.m_strTag + ")");
        EXPECT_EQ(smoothed->m_header.m_bExpression, 1);
        EXPECT_EQ(source->m_bHidden, 1);
        EXPECT_EQ(smoothed->m_nChannels, 1024);
        EXPECT_EQ(smoothed->m_calibrate.m_nPoints, 2);
        EXPECT_EQ(smoothed->m_roi.m_nCount, 1);
        ASSERT_TRUE(PumpUntil([&] { CSingleLock<CCriticalLock> l(smoothed->m_lock); return smoothed->m_bDataValid != 0; }, 15000));
    }
    EXPECT_TRUE(m_prompter.shown.empty());
    const int count = List().m_nCount;

    // An expression spectrum wraps its own expression; nothing new.
    auto e = std::make_unique<CSpectrum>();
    ASSERT_TRUE(e->SetExpression("S1*2"));
    e->m_header.m_bExpression = 1;
    ASSERT_TRUE(List().AddSpectrum(e.get(), TRUE));
    CSpectrum* expr = e.release();
    g_Data.pProfile->smooth_kind = 0;
    Command(ID_ANALYZE_SMOOTH);
    EXPECT_EQ(List().m_nCount, count + 1);
    EXPECT_EQ(Active(), expr);
    EXPECT_EQ(expr->m_header.m_strExpression, "SM3(S1*2)");
    EXPECT_EQ(expr->m_bHidden, 0);

    // A tag that no expression can name (it starts with a digit): told,
    // and nothing changes.
    WriteSpectrumFile(FilePath("odd.mca"), "1st");
    ASSERT_EQ(LoadSpectrumFile(FilePath("odd.mca")), 0);
    CSpectrum* odd = Active();
    Command(ID_ANALYZE_SMOOTH);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Invalid expression! Syntax error at \"st\" (character 6)."});
    EXPECT_EQ(List().m_nCount, count + 2);
    EXPECT_EQ(Active(), odd);
    EXPECT_EQ(odd->m_bHidden, 0);
    EXPECT_EQ(odd->m_links.m_nCount, 0);
}

TEST_F(FileCommands, ASmoothedSpectrumShowsItsSourcesDeviceInTheInfoPane)
{
    WriteSpectrumFile(FilePath("run.mca"), "S1");
    StartWithSpectraFolder();
    ASSERT_EQ(LoadSpectrumFile(FilePath("run.mca")), 0);
    CSpectrum* source = Active();
    // As read from a file with the sections of a VN2.
    source->m_nDeviceClass = 6;
    source->m_bDeviceSections = 1;
    source->m_nSerialNumber = 4321;
    source->m_strDeviceText[0] = "PRET=20.0;\r\n";
    source->m_strDeviceText[3] = "VN2";
    source->m_strDeviceText[4] = "4321";
    source->m_strDeviceText[22] = "25.00x";
    const std::vector<CInfoItem> before = CInfoRows::Build(CInfoRows::Gather(g_Data.acqSession));

    Command(ID_ANALYZE_SMOOTH);
    CSpectrum* smoothed = Active();
    ASSERT_NE(smoothed, source);
    EXPECT_EQ(smoothed->m_nSerialNumber, 4321);
    const std::vector<CInfoItem> after = CInfoRows::Build(CInfoRows::Gather(g_Data.acqSession));
    // The same device's rows: the device line, every label and the stored
    // gain (the counts differ by the smoothing).
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i].column == InfoColumn::Label || after[i].row == 7) {
            EXPECT_EQ(after[i].text, before[i].text) << "row " << after[i].row;
        }
    }
    const auto deviceLine = [](const std::vector<CInfoItem>& rows) {
        for (const CInfoItem& item : rows)
            if (item.row == 0 && item.column == InfoColumn::Label)
                return item.text;
        return std::string();
    };
    EXPECT_EQ(deviceLine(after), "VN2 (s/n    4321)          ");

    // An expression of the live spectrum: the connected device's rows, as
    // for the live spectrum itself.
    List().SetActive(0);
    const std::vector<CInfoItem> live = CInfoRows::Build(CInfoRows::Gather(g_Data.acqSession));
    Command(ID_ANALYZE_SMOOTH);
    ASSERT_NE(Active(), Live());
    const std::vector<CInfoItem> ofLive = CInfoRows::Build(CInfoRows::Gather(g_Data.acqSession));
    EXPECT_EQ(deviceLine(ofLive), deviceLine(live));
    EXPECT_EQ(ofLive.size(), live.size());
}

TEST_F(FileCommands, LoadLibraryReadsTheChosenFileOrSaysWhyItCannot)
{
    ASSERT_TRUE(testsupport::WriteFile(FilePath("lines.lib"), "; test lines\r\n6.40,Fe Ka\r\n5.90,Mn Ka\r\n"));
    ASSERT_TRUE(Start());
    g_Data.pProfile->library_directory = Dir();
    HMENU analyze = GetSubMenu(Frame().GetMenu(), 4);

    m_prompter.fileAnswers.push_back({FilePath("lines.lib")});
    Command(ID_ANALYZE_LOAD_LIBRARY);
    ASSERT_EQ(m_prompter.fileRequests.size(), 1u);
    const platform::FileDialogRequest& request = m_prompter.fileRequests[0];
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.initialName, Dir() + "*.lib");
    EXPECT_EQ(request.defaultExtension, "lib");
    EXPECT_EQ(request.filter, "Spectra Library Files (*.lib)|*.lib|All Files (*.*)|*.*||");
    CLib& lib = g_Data.lib;
    EXPECT_EQ(lib.m_nLines, 2);
    EXPECT_EQ(lib.m_texts[0], "Mn Ka");
    EXPECT_EQ(lib.m_strFileName, "lines.lib");
    EXPECT_TRUE(m_prompter.shown.empty());
    Frame().OnInitMenuPopup(analyze, 4, FALSE);
    EXPECT_FALSE(GetMenuState(analyze, ID_ANALYZE_LOAD_LIBRARY, MF_BYCOMMAND) & MF_GRAYED);

    // Cancelled: the library stays.
    Command(ID_ANALYZE_LOAD_LIBRARY);
    EXPECT_EQ(lib.m_nLines, 2);

    // Unreadable: told, and the library is empty.
    m_prompter.fileAnswers.push_back({Dir()});
    Command(ID_ANALYZE_LOAD_LIBRARY);
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"Can not read the file " + Dir() + ". " + std::strerror(EISDIR)});
    EXPECT_EQ(lib.m_nLines, 0);
    EXPECT_EQ(lib.m_strFileName, "");
}

TEST_F(FileCommands, TheTemplateAndTheLibraryOfTheProfileAtStartAndTheirRefusals)
{
    WriteSpectrumFile(FilePath("tmpl.mca"), "T", [](CSpectrum& s) {
        s.m_calibrate.m_strLabel = "keV";
        s.m_calibrate.Add(10, 1.0);
        s.m_calibrate.Add(100, 10.0);
        s.m_calibrate.m_nPoints = 2;
        s.m_roi.Add(20, 40);
        s.m_roi.Add(60, 80);
    });
    ASSERT_TRUE(testsupport::WriteFile(FilePath("lines.lib"), "6.40,Fe Ka\r\n"));
    {
        platform::ProfileStore store("Velmor", "Pivlar");
        store.WriteString("Standard", "spectra_directory", Dir());
        store.WriteString("Standard", "m_strSpectrumTemplateFile", "tmpl.mca");
        store.WriteString("Standard", "library_directory", Dir());
        store.WriteString("Standard", "library_file", "lines.lib");
        store.WriteInt("Standard", "library_autoload", 1);
        store.Sync();
    }
    ASSERT_TRUE(Start());
    // The live spectrum took the template's calibration and regions, with
    // figures of its own (empty) counts.
    EXPECT_EQ(Live()->m_calibrate.m_nPoints, 2);
    EXPECT_EQ(Live()->m_calibrate.m_strLabel, "keV");
    ASSERT_EQ(Live()->m_roi.m_nCount, 2);
    EXPECT_EQ(Live()->m_roi.ElementAt(1).m_nStart, 60);
    EXPECT_EQ(Live()->m_roi.ElementAt(0).m_dGross, 0.0);
    EXPECT_EQ(g_Data.lib.m_nLines, 1);
    EXPECT_EQ(g_Data.lib.m_strFileName, "lines.lib");
    EXPECT_TRUE(m_prompter.shown.empty());

    // Only the regions when only they are asked for.
    CSProfile& p = *g_Data.pProfile;
    Live()->m_calibrate.Reset();
    Live()->m_roi.RemoveAll();
    p.load_calibration = 0;
    EXPECT_TRUE(Frame().LoadSpectrumTemplate());
    EXPECT_EQ(Live()->m_calibrate.m_nPoints, 0);
    EXPECT_EQ(Live()->m_roi.m_nCount, 2);

    ASSERT_EQ(::mkdir(FilePath("folder.lib").c_str(), 0700), 0);
    using Loader = BOOL (CMainFrame::*)();
    const Loader tmpl = &CMainFrame::LoadSpectrumTemplate;
    const Loader library = &CMainFrame::LoadLibraryFromProfile;
    const struct {
        Loader load;
        std::string CSProfile::*name;
        std::string file;
        BOOL result;
        std::string message; // the last one shown; "" none at all
    } cases[] = {
        {tmpl, &CSProfile::m_strSpectrumTemplateFile, "*.mca", FALSE, ""},
        {tmpl, &CSProfile::m_strSpectrumTemplateFile, "", FALSE, ""},
        {tmpl, &CSProfile::m_strSpectrumTemplateFile, "gone.mca", FALSE,
         "Invalid Spectrum Template path or file - " + Dir() + "gone.mca."},
        {tmpl, &CSProfile::m_strSpectrumTemplateFile, "lines.lib", FALSE,
         "Spectrum template internal load error - " + Dir() + "lines.lib."},
        {tmpl, &CSProfile::m_strSpectrumTemplateFile, "tmpl.mca", TRUE, ""},
        {library, &CSProfile::library_file, "*.lib", FALSE, ""},
        {library, &CSProfile::library_file, "gone.lib", FALSE, "Invalid Library path or file - " + Dir() + "gone.lib."},
        {library, &CSProfile::library_file, "folder.lib", FALSE,
         "Library internal load error - " + Dir() + "folder.lib."},
        {library, &CSProfile::library_file, "lines.lib", TRUE, ""},
    };
    for (const auto& c : cases) {
        m_prompter.shown.clear();
        p.*c.name = c.file;
        EXPECT_EQ((Frame().*c.load)(), c.result) << c.file;
        if (c.message.empty())
            EXPECT_TRUE(m_prompter.shown.empty()) << c.file;
        else
            EXPECT_EQ(m_prompter.Texts().back(), c.message) << c.file;
    }
    p.load_roi = 0;
    EXPECT_FALSE(Frame().LoadSpectrumTemplate()) << "neither asked for";
    EXPECT_EQ(g_Data.lib.m_nLines, 1);
    p.library_autoload = 0;
    EXPECT_FALSE(Frame().LoadLibraryFromProfile());
}

TEST_F(FileCommands, RevertReadsTheSelectedSpectrumsFileAgain)
{
    WriteSpectrumFile(FilePath("run.mca"), "S1", [](CSpectrum& s) { s.m_roi.Add(20, 40); });
    StartWithSpectraFolder();
    ASSERT_EQ(LoadSpectrumFile(FilePath("run.mca")), 0);
    CSpectrum* s = Active();
    ASSERT_EQ(s->m_header.m_strPath, "run.mca") << "a bare name: the spectra folder";
    // The row commands follow the spectra-list window's highlighted row.
    int row = 1;
    Frame().m_spectraListHighlight = [&row] { return row; };

    s->m_pData[5] = 1000;
    s->m_header.m_strDescription = "changed";
    s->m_roi.RemoveAll();
    // The spectra folder without its final slash is mended in the profile.
    g_Data.pProfile->spectra_directory = Dir().substr(0, Dir().size() - 1);
    Command(ID_SLIST_REVERT);
    EXPECT_EQ(g_Data.pProfile->spectra_directory, Dir());
    EXPECT_EQ(s->m_pData[5], 5.0);
    EXPECT_EQ(s->m_header.m_strDescription, "fixture");
    ASSERT_EQ(s->m_roi.m_nCount, 1);
    EXPECT_GT(s->m_roi.ElementAt(0).m_dGross, 0.0) << "regions figured on the data read";
    EXPECT_TRUE(m_prompter.shown.empty());

    // The file gone: said in the message pane, the spectrum as it is.
    ASSERT_EQ(std::remove(FilePath("run.mca").c_str()), 0);
    s->m_pData[5] = 1000;
    Command(ID_SLIST_REVERT);
    EXPECT_EQ(Pane(0), "Unable to Revert - unable to locate original spectrum file.");
    EXPECT_EQ(s->m_pData[5], 1000.0);

    // No highlighted row: nothing.
    row = -1;
    Command(ID_SLIST_CLOSE);
    EXPECT_EQ(List().m_nCount, 2);
    row = 1;
    Command(ID_SLIST_CLOSE);
    EXPECT_EQ(List().m_nCount, 1);
    EXPECT_EQ(List().m_nActive, 0);
    Frame().m_spectraListHighlight = nullptr;
}
