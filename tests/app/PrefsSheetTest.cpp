// The preferences sheet with its General and Analysis pages: page choice by
// Alt and a letter, Defaults per page, the checks of folders and files
// before OK, the actions that reach the profile at once, the typed values
// the pages refuse, and what the program does after the sheet closed.
#include "tests/app/PrefsFixture.h"

#include "app/prefs/PrefsAnalysisPage.h"
#include "app/prefs/PrefsGeneralPage.h"
#include "app/prefs/PrefsPlotPage.h"
#include "res/resource.h"
#include "tests/support/GrabWindow.h"
#include "tests/support/HomeFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

using namespace prefstest;

namespace {

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // The names are sorted, so comparisons do not depend on the order the directory listing
    // returns.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(PrefsFixture, AltAndAPageLetterBringsThatPageToTheFront)
{
    auto sheet = Open(CProperties::kGeneralPage);
    // Alt shortcuts reach the sheet only once it is the active window, so the test waits for that
    // first.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    // Each Alt + letter must bring its page to the front and rename the Defaults button after that
    // page.
    const struct {
        Qt::Key key;
        int page;
        const char* defaults;
    } cases[] = {
        {Qt::Key_A, CProperties::kAnalysisPage, "Defaults - Analysis"},
        {Qt::Key_P, CProperties::kPlotPage, "Defaults - Plot"},
        {Qt::Key_G, CProperties::kGeneralPage, "Defaults - General"},
    };
    for (const auto& c : cases) {
        QTest::keyClick(sheet.get(), c.key, Qt::AltModifier);
        EXPECT_EQ(sheet->GetActiveIndex(), c.page) << c.defaults;
        EXPECT_EQ(sheet->DefaultsButton()->text().toStdString(), c.defaults);
    }
}

TEST_F(PrefsFixture, TheSheetOpensOnTheAskedPageWhereItWasLeftLastTime)
{
    // The stored position is where the sheet opens. After the move, Cancel writes the new position
    // back and posts one empty status text.
    m_profile->user_prefs_dlg_hpos = 40;
    m_profile->user_prefs_dlg_vpos = 30;
    auto sheet = Open(CProperties::kPlotPage);
    EXPECT_EQ(sheet->GetActiveIndex(), CProperties::kPlotPage);
    EXPECT_EQ(sheet->windowTitle().toStdString(), "Review or Modify Preferences");
    EXPECT_EQ(sheet->pos(), QPoint(40, 30));
    sheet->move(70, 50);
    sheet->OnCancel();
    EXPECT_EQ(m_profile->user_prefs_dlg_hpos, 70);
    EXPECT_EQ(m_profile->user_prefs_dlg_vpos, 50);
    EXPECT_EQ(m_status, std::vector<std::string>{""}) << "Cancel clears the message pane";
}

// Each page's Defaults sets that page's values only; OK then stores them.
TEST_F(PrefsFixture, DefaultsResetThePageInFrontOnly)
{
    // Gives every page a value that differs from its defaults. It runs again before each case,
    // because OK stores each case's defaults.
    const auto setNonDefaults = [](CSProfile& p) {
        p.m_strProfileName = "Lab";
        p.save_on_exit = 1;
        p.start_dlg_show = 1;
        p.use_orveld_pa_cal = 0;
        p.load_calibration = 1;
        p.load_roi = 1;
        p.m_strSpectrumTemplateFile = "t.mca";
        p.good_peak_level = 7;
        p.peak_search_sens = 2.5;
        p.background_channels = 9;
        p.peak_width = 5;
        p.library_autoload = 1;
        p.library_file = "x.lib";
        p.library_sens = 10.0;
        p.m_nFWHMCalcMethod = 3;
        p.ShowGpCounter = 1;
        p.smooth_kind = 1;
        p.plot_grid_style = 0;
        p.plot_horz_cells = 8;
        p.plot_vert_cells = 6;
        p.plot_grid_color = static_cast<int>(RGB(0, 64, 128));
        p.plot_ticks_enable = 0;
    };
    const struct {
        int page;
        const char* status;
        std::function<void(const CSProfile&)> check;
    } cases[] = {
        {CProperties::kGeneralPage, "Defaults applied for General Setup...",
         [](const CSProfile& p) {
             EXPECT_EQ(p.m_strProfileName, "Standard");
             EXPECT_EQ(p.save_on_exit, 0);
             EXPECT_EQ(p.start_dlg_show, 0);
             EXPECT_EQ(p.use_orveld_pa_cal, 1);
             EXPECT_EQ(p.load_calibration, 0);
             EXPECT_EQ(p.load_roi, 0);
             EXPECT_EQ(p.m_strSpectrumTemplateFile, "*.mca");
             EXPECT_EQ(p.good_peak_level, 7) << "the Analysis page keeps its values";
             EXPECT_EQ(p.plot_horz_cells, 8) << "the Plot page keeps its values";
         }},
        {CProperties::kAnalysisPage, "Defaults applied for Analysis Setup...",
         [](const CSProfile& p) {
             EXPECT_EQ(p.good_peak_level, 100);
             EXPECT_EQ(p.peak_search_sens, 5.0);
             EXPECT_EQ(p.background_channels, 1);
             EXPECT_EQ(p.peak_width, 20);
             EXPECT_EQ(p.library_autoload, 0);
             EXPECT_EQ(p.library_directory, "");
             EXPECT_EQ(p.library_file, "*.lib");
             EXPECT_EQ(p.library_sens, 5.0);
             EXPECT_EQ(p.m_nFWHMCalcMethod, 0);
             EXPECT_EQ(p.ShowGpCounter, 0);
             // Smoothing is not among the Analysis defaults, so it keeps its non-default 1.
             EXPECT_EQ(p.smooth_kind, 1) << "smoothing stays as it was";
             EXPECT_EQ(p.save_on_exit, 1) << "the General page keeps its values";
         }},
        {CProperties::kPlotPage, "Defaults applied for Plot Setup...",
         [](const CSProfile& p) {
             EXPECT_EQ(p.plot_grid_style, 2);
             EXPECT_EQ(p.plot_horz_cells, 10);
             EXPECT_EQ(p.plot_vert_cells, 8);
             EXPECT_EQ(p.plot_grid_color, static_cast<int>(RGB(0, 0, 0)));
             EXPECT_EQ(p.plot_ticks_enable, 1);
             EXPECT_EQ(p.plot_roi_select_color, static_cast<int>(RGB(0, 255, 255)));
             EXPECT_EQ(p.peak_width, 5) << "the Analysis page keeps its values";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        setNonDefaults(*m_profile);
        m_status.clear();
        auto sheet = Open(c.page);
        sheet->ApplyDefaults();
        // Exactly one status text, naming the page whose defaults were applied.
        EXPECT_EQ(m_status, std::vector<std::string>{c.status});
        // Defaults mark the page modified, so OK applies the values.
        EXPECT_TRUE(sheet->Page(c.page).IsModified());
        sheet->OnOK();
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
        c.check(*m_profile);
    }
}

// Right after Defaults, OK takes the values unchecked; any edit after it,
// on any page, brings the checks back.
TEST_F(PrefsFixture, AnEditAfterDefaultsIsCheckedAgain)
{
    // Never created. It stands for a stored folder that no longer exists.
    const std::string missing = m_files.Path() + "no-such-folder/";
    const struct {
        const char* name;
        bool editAfterDefaults;
        bool accepted;
    } cases[] = {
        {"Defaults, then OK", false, true},
        {"Defaults, an edit on another page, then OK", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompter.shown.clear();
        // A folder that went away since it was stored.
        m_profile->spectra_directory = missing;
        auto sheet = Open(CProperties::kAnalysisPage);
        // Defaults are applied on the Analysis page. The missing spectra folder belongs to the
        // General page and is left untouched.
        sheet->ApplyDefaults();
        if (c.editAfterDefaults) {
            ASSERT_TRUE(sheet->SetActivePage(CProperties::kGeneralPage));
            // Any edit, even a click on another page, ends the just-applied state. OK then checks
            // the folders again and refuses the missing one.
            Click(sheet->GeneralPage(), IDC_GEN_SAVE_ON_EXIT);
        }
        EXPECT_EQ(sheet->DefaultsJustApplied(), !c.editAfterDefaults);
        sheet->OnOK();
        EXPECT_EQ(sheet->result() == QDialog::Accepted, c.accepted);
        // Accepted means no prompt. Refused means exactly the spectra-folder message.
        const std::vector<std::string> shown =
            c.accepted ? std::vector<std::string>{} : std::vector<std::string>{"Invalid pathname - spectra files."};
        EXPECT_EQ(m_prompter.Texts(), shown);
    }
}

TEST_F(PrefsFixture, OkChecksTheLibraryThenTheSpectraFoldersAndFiles)
{
    const std::string lib = Folder("lib");
    const std::string spectra = Folder("spectra");
    File(lib, "lines.lib");
    File(spectra, "template.mca");
    // Never created, for the missing-folder cases.
    const std::string gone = m_files.Path() + "gone/";
    const struct {
        const char* name;
        std::string libraryFolder, libraryFile, spectraFolder, templateFile;
        std::string message; // "" = accepted
    } cases[] = {
        {"all there", lib, "lines.lib", spectra, "template.mca", ""},
        {"patterns need no file", lib, "*.lib", spectra, "*.mca", ""},
        {"empty folders are not checked", "", "none.lib", "", "none.mca", ""},
        {"no library folder", gone, "lines.lib", spectra, "template.mca", "Invalid pathname - library files."},
        {"no library file", lib, "other.lib", spectra, "template.mca", "Invalid filename - " + lib + "other.lib."},
        {"no spectra folder", lib, "lines.lib", gone, "template.mca", "Invalid pathname - spectra files."},
        {"no template", lib, "lines.lib", spectra, "other.mca", "Invalid filename - " + spectra + "other.mca."},
        {"the library is checked first", gone, "lines.lib", gone, "template.mca",
         "Invalid pathname - library files."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompter.shown.clear();
        auto sheet = Open(CProperties::kGeneralPage);
        // Typed on the General page first. The switch to the Analysis page must succeed, since no
        // refused value is pending.
        Type(sheet->GeneralPage(), IDC_GEN_SPECTRA_DIR, c.spectraFolder);
        Type(sheet->GeneralPage(), IDC_GEN_TEMPLATE, c.templateFile);
        ASSERT_TRUE(sheet->SetActivePage(CProperties::kAnalysisPage));
        Type(sheet->AnalysisPage(), IDC_ANA_LIBRARY_DIR, c.libraryFolder);
        Type(sheet->AnalysisPage(), IDC_ANA_LIBRARY_FILE, c.libraryFile);
        sheet->OnOK();
        if (c.message.empty()) {
            EXPECT_EQ(sheet->result(), QDialog::Accepted);
            EXPECT_TRUE(m_prompter.Texts().empty());
            // The stored folder is compared with CPrefsPaths::Folder applied to the typed text, so
            // both sides get the same normalisation, including for an empty folder.
            EXPECT_EQ(m_profile->library_directory, CPrefsPaths::Folder(c.libraryFolder));
            EXPECT_EQ(m_profile->m_strSpectrumTemplateFile, c.templateFile);
        } else {
            // On refusal the sheet stays open with one message. The last case shows that the
            // library folder is checked before the spectra folder.
            EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open";
            EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{c.message});
            EXPECT_FALSE(sheet->Applied());
        }
    }
}

// The folder probe creates a file of its own, and only removes that one.
TEST_F(PrefsFixture, FolderChecksLeaveTheFoldersFilesAsTheyWere)
{
    const std::string spectra = Folder("spectra");
    const std::string own = spectra + CPrefsPaths::kProbeName;
    // A user's file with the same name the folder probe uses.
    ASSERT_TRUE(testsupport::WriteFile(own, "the user's file"));
    const std::vector<std::string> before = FilesIn(spectra);
    auto sheet = Open(CProperties::kGeneralPage);
    Type(sheet->GeneralPage(), IDC_GEN_SPECTRA_DIR, spectra);
    Type(sheet->GeneralPage(), IDC_GEN_TEMPLATE, "*.mca");
    // Leaving the edit runs the folder check once, and OK runs it again.
    Leave(sheet->GeneralPage(), IDC_GEN_SPECTRA_DIR);
    sheet->OnOK();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // The file names and the user's content are unchanged, so the probe neither overwrote nor
    // removed a file it had not made.
    EXPECT_EQ(FilesIn(spectra), before);
    EXPECT_EQ(testsupport::ReadFile(own), "the user's file");
}

// Leaving a folder edit: a usable folder reaches the profile at once, an
// unusable one is replaced by the last good one.
TEST_F(PrefsFixture, LeavingAFolderEditKeepsOnlyAUsableFolder)
{
    const std::string good = Folder("good");
    const std::string bad = m_files.Path() + "missing/";
    const struct {
        const char* name;
        int page;
        int edit;
        // Member pointers let one loop handle the spectra folder on one page and the library
        // folder on the other.
        std::string CSProfile::*member;
        const char* message;
    } pages[] = {
        {"spectra", CProperties::kGeneralPage, IDC_GEN_SPECTRA_DIR, &CSProfile::spectra_directory,
         "Invalid pathname - spectra files."},
        {"library", CProperties::kAnalysisPage, IDC_ANA_LIBRARY_DIR, &CSProfile::library_directory,
         "Invalid pathname - library files."},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.name);
        m_prompter.shown.clear();
        auto sheet = Open(c.page);
        CPrefsPage& page = sheet->Page(c.page);
        Type(page, c.edit, good);
        Leave(page, c.edit);
        // Leaving the edit with a usable folder writes it to the profile before OK.
        EXPECT_EQ((*m_profile).*c.member, good) << "at once, before OK";
        Type(page, c.edit, bad);
        Leave(page, c.edit);
        // A missing folder is replaced in the edit by the last good one, with a single message,
        // and the profile keeps the good folder.
        EXPECT_EQ(page.Controls().GetText(c.edit), good);
        EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ((*m_profile).*c.member, good);
        sheet->OnCancel();
        EXPECT_EQ((*m_profile).*c.member, good) << "Cancel does not take it back";
    }
}

// A blank spectra folder setting shows the folder the files go to, which
// need not exist yet; left as shown, the setting stays blank, while a folder
// typed in its place is taken and checked as any other.
TEST_F(PrefsFixture, TheSpectraDirectoryShowsTheFolderInUse)
{
    testsupport::HomeFolder home;
    // The folder the page shows for a blank setting, under the home that HomeFolder supplies.
    const std::string inUse = home.Path() + "Spectra/";
    const std::string other = Folder("other");
    ASSERT_EQ(m_profile->spectra_directory, "");
    struct Case {
        const char* name;
        std::string setting;
        std::string shown;
        std::string typed; // "" keeps what is shown
        std::string stored;
    };
    const Case cases[] = {
        {"blank, left as shown", "", inUse, "", ""},
        {"a folder of its own, left as shown", other, other, "", other},
        {"blank, another folder typed", "", inUse, other, other},
        {"a folder of its own, the one in use typed for it", other, other, inUse, inUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case, so the blank case shows a folder that does not exist yet and
        // OK still passes. It is created only when typed, because a typed folder is checked like
        // any other.
        QDir(QString::fromStdString(inUse)).removeRecursively();
        if (c.typed == inUse) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(inUse)));
        }
        m_prompter.shown.clear();
        m_profile->spectra_directory = c.setting;
        auto sheet = Open(CProperties::kGeneralPage);
        CPrefsPage& page = sheet->GeneralPage();
        // A blank setting shows the folder in use, while a set folder shows itself.
        EXPECT_EQ(page.Controls().GetText(IDC_GEN_SPECTRA_DIR), c.shown);
        if (c.setting.empty() && c.typed.empty())
            testsupport::GrabWindow(*sheet, "preferences-spectra-folder-in-use");
        if (!c.typed.empty())
            Type(page, IDC_GEN_SPECTRA_DIR, c.typed);
        Leave(page, IDC_GEN_SPECTRA_DIR);
        Click(page, IDC_GEN_SAVE_ON_EXIT); // something to apply
        sheet->OnOK();
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
        EXPECT_TRUE(m_prompter.Texts().empty());
        // Leaving the shown folder as it is keeps a blank setting blank. Typing the folder in use
        // stores it explicitly.
        EXPECT_EQ(m_profile->spectra_directory, c.stored);
    }
    // Defaults show the folder in use too, and keep the setting blank.
    m_profile->spectra_directory = other;
    // After Defaults the edit shows the folder in use, and OK stores a blank setting again.
    auto sheet = Open(CProperties::kGeneralPage);
    sheet->ApplyDefaults();
    EXPECT_EQ(sheet->GeneralPage().Controls().GetText(IDC_GEN_SPECTRA_DIR), inUse);
    sheet->OnOK();
    EXPECT_EQ(m_profile->spectra_directory, "");
}

TEST_F(PrefsFixture, LeavingTheFileEditsPutsBackThePatternForAMissingFile)
{
    const std::string spectra = Folder("spectra");
    const std::string lib = Folder("lib");
    File(spectra, "here.mca");
    File(lib, "here.lib");
    m_profile->spectra_directory = spectra;
    m_profile->library_directory = lib;
    const struct {
        int page;
        int edit;
        const char* typed;
        const char* after;
        // A missing template reverts to "*.mca" with one message. A missing library file reverts
        // to "*.lib" with no message. Existing files stay as typed.
        size_t messages;
    } cases[] = {
        {CProperties::kGeneralPage, IDC_GEN_TEMPLATE, "here.mca", "here.mca", 0},
        {CProperties::kGeneralPage, IDC_GEN_TEMPLATE, "gone.mca", "*.mca", 1},
        {CProperties::kAnalysisPage, IDC_ANA_LIBRARY_FILE, "here.lib", "here.lib", 0},
        {CProperties::kAnalysisPage, IDC_ANA_LIBRARY_FILE, "gone.lib", "*.lib", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_prompter.shown.clear();
        auto sheet = Open(c.page);
        CPrefsPage& page = sheet->Page(c.page);
        Type(page, c.edit, c.typed);
        Leave(page, c.edit);
        EXPECT_EQ(page.Controls().GetText(c.edit), c.after);
        EXPECT_EQ(m_prompter.Texts().size(), c.messages);
    }
}

TEST_F(PrefsFixture, TheLoadChecksFollowTheTemplate)
{
    const std::string spectra = Folder("spectra");
    File(spectra, "t.mca");
    m_profile->spectra_directory = spectra;
    // With no template, the load boxes are disabled. Typing an existing template and leaving the
    // edit enables both.
    m_profile->m_strSpectrumTemplateFile = "";
    auto sheet = Open(CProperties::kGeneralPage);
    CPropGen& page = sheet->GeneralPage();
    EXPECT_FALSE(page.Controls().IsEnabled(IDC_GEN_LOAD_CALIBRATION)) << "no template";
    Type(page, IDC_GEN_TEMPLATE, "t.mca");
    Leave(page, IDC_GEN_TEMPLATE);
    EXPECT_TRUE(page.Controls().IsEnabled(IDC_GEN_LOAD_CALIBRATION));
    EXPECT_TRUE(page.Controls().IsEnabled(IDC_GEN_LOAD_ROI));
}

// Browsing changes the profile at once: a new folder that lacks the named
// file sets the file back to the pattern; a file from another folder brings
// its folder along.
TEST_F(PrefsFixture, BrowsingForFoldersAndFilesActsAtOnce)
{
    const struct {
        const char* name;
        int page;
        int folderEdit, fileEdit, browseFolder, browseFile;
        std::string CSProfile::*folderMember;
        std::string CSProfile::*fileMember;
        const char* file;
        const char* pattern;
    } pages[] = {
        {"spectra", CProperties::kGeneralPage, IDC_GEN_SPECTRA_DIR, IDC_GEN_TEMPLATE, IDC_GEN_BROWSE_SPECTRA_DIR,
         IDC_GEN_BROWSE_TEMPLATE, &CSProfile::spectra_directory, &CSProfile::m_strSpectrumTemplateFile, "t.mca",
         "*.mca"},
        {"library", CProperties::kAnalysisPage, IDC_ANA_LIBRARY_DIR, IDC_ANA_LIBRARY_FILE,
         IDC_ANA_BROWSE_LIBRARY_DIR, IDC_ANA_BROWSE_LIBRARY_FILE, &CSProfile::library_directory,
         &CSProfile::library_file, "l.lib", "*.lib"},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.name);
        const std::string first = Folder(std::string(c.name) + "1");
        const std::string second = Folder(std::string(c.name) + "2");
        File(first, c.file);
        (*m_profile).*c.folderMember = first;
        (*m_profile).*c.fileMember = c.file;
        auto sheet = Open(c.page);
        CPrefsPage& page = sheet->Page(c.page);

        // A folder without the file: the file becomes the pattern.
        m_prompter.folderAnswers.push_back(second.substr(0, second.size() - 1));
        // The folder dialog answers without the trailing '/'. The profile is expected to get it
        // with the '/' added, and the file switches to the pattern because the new folder lacks
        // it.
        Click(page, c.browseFolder);
        EXPECT_EQ((*m_profile).*c.folderMember, second) << "with its trailing '/'";
        EXPECT_EQ((*m_profile).*c.fileMember, c.pattern);
        EXPECT_EQ(page.Controls().GetText(c.fileEdit), c.pattern);
        EXPECT_TRUE(page.IsModified());

        // A file from the first folder brings that folder back.
        m_prompter.fileAnswers.push_back({first + c.file});
        // A file chosen from the first folder brings that folder back into the profile and the
        // edit. The file dialog started in the folder current at that moment, the second one.
        Click(page, c.browseFile);
        EXPECT_EQ((*m_profile).*c.fileMember, c.file);
        EXPECT_EQ((*m_profile).*c.folderMember, first);
        EXPECT_EQ(page.Controls().GetText(c.folderEdit), first);
        EXPECT_EQ(m_prompter.fileRequests.back().initialFolder, second);
        sheet->OnCancel();
        // Browsing wrote to the profile at once, so Cancel keeps what was chosen.
        EXPECT_EQ((*m_profile).*c.fileMember, c.file) << "Cancel does not take it back";
    }
}

TEST_F(PrefsFixture, ASpectraFolderWithoutTheTemplateClearsTheLoadChecks)
{
    const std::string spectra = Folder("spectra");
    File(spectra, "t.mca");
    const std::string other = Folder("other");
    m_profile->spectra_directory = spectra;
    m_profile->m_strSpectrumTemplateFile = "t.mca";
    m_profile->load_calibration = 1;
    m_profile->load_roi = 1;
    auto sheet = Open(CProperties::kGeneralPage);
    CPropGen& page = sheet->GeneralPage();
    m_prompter.folderAnswers.push_back(other);
    // The new folder lacks t.mca, so both load boxes are unticked and disabled. OK then stores 0
    // for both flags and the pattern as the template.
    Click(page, IDC_GEN_BROWSE_SPECTRA_DIR);
    for (const int id : {IDC_GEN_LOAD_CALIBRATION, IDC_GEN_LOAD_ROI}) {
        EXPECT_FALSE(page.Controls().Get<QCheckBox>(id)->isChecked()) << id;
        EXPECT_FALSE(page.Controls().IsEnabled(id)) << id;
    }
    sheet->OnOK();
    EXPECT_EQ(m_profile->load_calibration, 0);
    EXPECT_EQ(m_profile->load_roi, 0);
    EXPECT_EQ(m_profile->m_strSpectrumTemplateFile, "*.mca");
}

TEST_F(PrefsFixture, TheAnalysisPageRefusesValuesItCannotTake)
{
    // Background channels must be an integer from 1 to 1024. Surrounding spaces are accepted ("
    // 250 "), while 2.5, an empty text and trailing letters are refused.
    const struct {
        int id;
        const char* text;
        const char* message; // nullptr: taken
    } cases[] = {
        {IDC_ANA_BACKGROUND_CHANNELS, "1", nullptr},
        {IDC_ANA_BACKGROUND_CHANNELS, "1024", nullptr},
        {IDC_ANA_BACKGROUND_CHANNELS, "0", "Please enter an integer between 1 and 1024."},
        {IDC_ANA_BACKGROUND_CHANNELS, "1025", "Please enter an integer between 1 and 1024."},
        {IDC_ANA_BACKGROUND_CHANNELS, "12x", "Please enter an integer between 1 and 1024."},
        {IDC_ANA_GOOD_PEAK, " 250 ", nullptr},
        {IDC_ANA_GOOD_PEAK, "2.5", "Please enter an integer."},
        {IDC_ANA_PEAK_WIDTH, "", "Please enter an integer."},
        {IDC_ANA_LIBRARY_SENS, "0.75", nullptr},
        {IDC_ANA_PEAK_SEARCH_SENS, "five", "Please enter a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
        m_prompter.shown.clear();
        auto sheet = Open(CProperties::kAnalysisPage);
        Type(sheet->AnalysisPage(), c.id, c.text);
        // Leaving the page runs the same check as OK.
        const bool left = sheet->SetActivePage(CProperties::kPlotPage);
        // SetActivePage returns false when a value is refused. The sheet then stays on the
        // Analysis page, and OK also keeps it open.
        EXPECT_EQ(left, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{c.message});
            EXPECT_EQ(sheet->GetActiveIndex(), CProperties::kAnalysisPage);
            sheet->OnOK();
            EXPECT_TRUE(sheet->isVisible());
        } else {
            sheet->OnOK();
            EXPECT_EQ(sheet->result(), QDialog::Accepted);
        }
    }
    // The only library-sensitivity case was accepted, so its 0.75 is the value left in the
    // profile.
    EXPECT_EQ(m_profile->library_sens, 0.75);
}

TEST_F(PrefsFixture, AProfileNameThatCannotNameASectionIsRefused)
{
    // Empty names and names with '/' or '\' are refused with one message, and the profile keeps
    // its default name.
    for (const char* name : {"", "a/b", "a\\b"}) {
        SCOPED_TRACE(name);
        m_prompter.shown.clear();
        auto sheet = Open(CProperties::kGeneralPage);
        Type(sheet->GeneralPage(), IDC_GEN_PROFILE_NAME, name);
        sheet->OnOK();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(m_prompter.Texts().size(), 1u);
        EXPECT_EQ(m_profile->m_strProfileName, "Standard");
    }
}

TEST_F(PrefsFixture, TheNumberOfSmoothsCountsOnlyForTheSmoothingMethod)
{
    m_profile->m_nFWHMCalcMethod = 0;
    auto sheet = Open(CProperties::kAnalysisPage);
    CPropAnalysis& page = sheet->AnalysisPage();
    auto* method = page.Controls().Get<QComboBox>(IDC_ANA_FWHM_METHOD);
    // Six methods. Only index 1, the smoothing method, enables the number-of-smooths box.
    ASSERT_EQ(method->count(), 6);
    EXPECT_EQ(method->itemText(1).toStdString(), "Smoothing (SM)");
    for (int m = 0; m < method->count(); ++m) {
        page.OnFwhmMethodChanged(m);
        EXPECT_EQ(page.Controls().IsEnabled(IDC_ANA_FWHM_SMOOTHS), m == 1) << m;
    }
}

// Every setting changed alone reaches the profile with OK.
TEST_F(PrefsFixture, EachSettingChangedAloneIsStoredByOk)
{
    const struct {
        const char* name;
        int page;
        std::function<void(CPrefsPage&)> change;
        std::function<bool(const CSProfile&)> stored;
    } cases[] = {
        {"centroid method", CProperties::kAnalysisPage,
         [](CPrefsPage& p) { emit p.Controls().Get<QComboBox>(IDC_ANA_CENTROID_METHOD)->activated(2); },
         [](const CSProfile& p) { return p.m_nCentroidCalcMethod == 2; }},
        {"number of smooths", CProperties::kAnalysisPage,
         [](CPrefsPage& p) { emit p.Controls().Get<QComboBox>(IDC_ANA_FWHM_SMOOTHS)->activated(1); },
         [](const CSProfile& p) { return p.m_nFWHMNoSmooths == 1; }},
        {"five-point smoothing", CProperties::kAnalysisPage,
         [](CPrefsPage& p) { Click(p, IDC_ANA_SMOOTH_FIVE); },
         [](const CSProfile& p) { return p.smooth_kind == 1; }},
        {"save on exit", CProperties::kGeneralPage, [](CPrefsPage& p) { Click(p, IDC_GEN_SAVE_ON_EXIT); },
         [](const CSProfile& p) { return p.save_on_exit == 1; }},
        {"PA calibration", CProperties::kGeneralPage, [](CPrefsPage& p) { Click(p, IDC_GEN_PA_CAL); },
         [](const CSProfile& p) { return p.use_orveld_pa_cal == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults are reloaded for every case. The device type and option code make the PA
        // calibration box shown, so clicking it has an effect.
        m_profile->LoadDefaults();
        m_profile->save_on_exit = 0;
        m_profile->smooth_kind = 0;
        m_profile->use_orveld_pa_cal = 1;
        m_profile->device_type = CPropGen::kOrvelDModel;
        m_context.deviceOptionCode = 1;
        auto sheet = Open(c.page);
        c.change(sheet->Page(c.page));
        EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
        sheet->OnOK();
        EXPECT_TRUE(c.stored(*m_profile));
    }
}

TEST_F(PrefsFixture, ThePaCalibrationChoiceShowsOnlyForAnOrvelDWithThatOption)
{
    const struct {
        int deviceType;
        int optionCode;
        // Only device_type 8 combined with option code 1 shows the box.
        bool shown;
    } cases[] = {{8, 1, true}, {8, 0, false}, {5, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        m_profile->device_type = c.deviceType;
        m_context.deviceOptionCode = c.optionCode;
        auto sheet = Open(CProperties::kGeneralPage);
        EXPECT_EQ(sheet->GeneralPage().Controls().IsShown(IDC_GEN_PA_CAL), c.shown)
            << c.deviceType << " option " << c.optionCode;
    }
}

TEST_F(PrefsFixture, ApplyStoresAndKeepsTheSheetOpen)
{
    auto sheet = Open(CProperties::kAnalysisPage);
    // Apply is disabled until an edit. After OnApplyNow the value is stored, Applied is set, the
    // sheet stays open and Apply is disabled again.
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
    Type(sheet->AnalysisPage(), IDC_ANA_GOOD_PEAK, "321");
    EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
    sheet->OnApplyNow();
    EXPECT_EQ(m_profile->good_peak_level, 321);
    EXPECT_TRUE(sheet->Applied());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
}

TEST_F(PrefsFixture, DefaultColorsRepaintThePanesAtOnce)
{
    m_profile->plot_background_color = static_cast<int>(RGB(1, 2, 3));
    m_profile->infoFont.m_crBackground = RGB(4, 5, 6);
    m_profile->selectFont.m_crBackground = RGB(7, 8, 9);
    auto sheet = Open(CProperties::kGeneralPage);
    Click(sheet->GeneralPage(), IDC_GEN_DEFAULT_COLORS);
    // The button writes to the profile at once and repaints once. Cancel does not undo it.
    EXPECT_EQ(m_profile->plot_background_color, static_cast<int>(RGB(255, 255, 255)));
    EXPECT_EQ(m_profile->infoFont.m_crBackground, RGB(236, 233, 216));
    EXPECT_EQ(m_profile->selectFont.m_crBackground, RGB(236, 233, 216));
    EXPECT_EQ(m_repaints, 1);
    sheet->OnCancel();
    EXPECT_EQ(m_profile->plot_background_color, static_cast<int>(RGB(255, 255, 255)));
}

// ---------------------------------------------------------------------------
// After the sheet

// The live spectrum loses ROIs and calibration only when the template's
// effects are withdrawn: a load flag that was set before is now cleared.
TEST(PrefsFollowUps, TheTemplateIsWithdrawnOnlyWhenItsFlagsWereSetAndAreNowCleared)
{
    const struct {
        int calBefore, roiBefore, calAfter, roiAfter;
        bool applied;
        bool load, withdraw;
    } cases[] = {
        {0, 0, 0, 0, true, false, false},  // nothing to do with the template
        {0, 0, 0, 0, false, false, false},
        {1, 0, 0, 0, true, false, true},
        {0, 1, 0, 0, true, false, true},
        {1, 1, 0, 0, true, false, true},
        {1, 1, 0, 0, false, false, false}, // cancelled: nothing was written
        {0, 0, 1, 0, true, true, false},
        {0, 0, 0, 1, true, true, false},
        {1, 0, 0, 1, true, true, false},   // the template is loaded again
        {1, 1, 1, 1, true, false, false},  // unchanged: nothing reloaded
    };
    for (const auto& c : cases) {
        CPrefsSnapshot before, after;
        before.templateFile = after.templateFile = "t.mca";
        before.loadCalibration = c.calBefore;
        before.loadRoi = c.roiBefore;
        after.loadCalibration = c.calAfter;
        after.loadRoi = c.roiAfter;
        // Withdraws only when the sheet was applied and a flag that was set is now cleared. Loads
        // when a flag is newly set, so case 1,0 to 0,1 loads and does not withdraw. Unapplied
        // sheets plan nothing.
        const CPrefsFollowUps f = CPrefsFollowUps::Plan(before, after, c.applied, false);
        SCOPED_TRACE(testing::Message() << c.calBefore << c.roiBefore << " -> " << c.calAfter << c.roiAfter
                                        << (c.applied ? " applied" : " not applied"));
        EXPECT_EQ(f.loadTemplate, c.load);
        EXPECT_EQ(f.clearLiveTemplate, c.withdraw);
    }
}

TEST(PrefsFollowUps, TheTemplateAndLibraryReloadWhenWhatNamesThemChanged)
{
    // Both flags are taken from this base. Each case changes one field of a copy and compares the
    // whole plan.
    CPrefsSnapshot base;
    base.loadRoi = 1;
    base.libraryAutoload = 1;
    base.spectraDirectory = "/s/";
    base.templateFile = "t.mca";
    base.libraryDirectory = "/l/";
    base.libraryFile = "a.lib";
    const struct {
        const char* name;
        std::function<void(CPrefsSnapshot&)> change;
        CPrefsFollowUps expected;
    } cases[] = {
        {"nothing", [](CPrefsSnapshot&) {}, {}},
        {"spectra folder", [](CPrefsSnapshot& s) { s.spectraDirectory = "/t/"; }, {.loadTemplate = true}},
        {"template", [](CPrefsSnapshot& s) { s.templateFile = "u.mca"; }, {.loadTemplate = true}},
        {"library folder", [](CPrefsSnapshot& s) { s.libraryDirectory = "/m/"; }, {.loadLibrary = true}},
        {"library file", [](CPrefsSnapshot& s) { s.libraryFile = "b.lib"; }, {.loadLibrary = true}},
        {"library off", [](CPrefsSnapshot& s) { s.libraryAutoload = 0; }, {.clearLibrary = true}},
        {"background channels", [](CPrefsSnapshot& s) { s.backgroundChannels = 4; }, {.recalculateRois = true}},
        {"centroid method", [](CPrefsSnapshot& s) { s.centroidCalcMethod = 2; }, {.recalculateRois = true}},
        {"FWHM method", [](CPrefsSnapshot& s) { s.fwhmCalcMethod = 1; }, {.recalculateRois = true}},
        {"smooths", [](CPrefsSnapshot& s) { s.fwhmNoSmooths = 1; }, {.recalculateRois = true}},
        // A pattern names no template: there is nothing to load.
        {"template now a pattern", [](CPrefsSnapshot& s) { s.templateFile = "*.mca"; }, {}},
        {"template now empty", [](CPrefsSnapshot& s) { s.templateFile.clear(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPrefsSnapshot after = base;
        c.change(after);
        // Equal snapshots give an empty plan. A pattern or an empty template name never plans a
        // template load.
        EXPECT_EQ(CPrefsFollowUps::Plan(base, after, true, true), c.expected);
    }
    // The spectra folder or a flag changed under the pattern of a new
    // profile: nothing to load either.
    CPrefsSnapshot fresh = base;
    fresh.templateFile = "*.mca";
    // Under a pattern template, neither a new spectra folder nor a newly set flag plans a load.
    for (const auto& change : std::vector<std::function<void(CPrefsSnapshot&)>>{
             [](CPrefsSnapshot& s) { s.spectraDirectory = "/t/"; }, [](CPrefsSnapshot& s) { s.loadCalibration = 1; }}) {
        CPrefsSnapshot after = fresh;
        change(after);
        EXPECT_FALSE(CPrefsFollowUps::Plan(fresh, after, true, true).loadTemplate);
    }

    // A library loaded by hand stays when the settings never loaded one.
    CPrefsSnapshot manual = base;
    manual.libraryAutoload = 0;
    // Autoload off on both sides plans no clear, so a library loaded by hand stays. Turning
    // autoload on plans a load.
    EXPECT_FALSE(CPrefsFollowUps::Plan(manual, manual, true, true).clearLibrary);
    // Turning autoload on loads it.
    EXPECT_TRUE(CPrefsFollowUps::Plan(manual, base, true, false).loadLibrary);
}

namespace {

// Records each call by name, in order. The two load methods return the configured success.
class RecordingTarget : public IPrefsFollowUpTarget {
public:
    bool LoadLibrary() override { return Call("load library", libraryLoads); }
    void ClearLibrary() override { calls.push_back("clear library"); }
    bool LoadTemplate() override { return Call("load template", templateLoads); }
    void ClearLiveRoisAndCalibration() override { calls.push_back("withdraw template"); }
    void RecalculateActiveRois() override { calls.push_back("recalculate"); }
    void SetStatusText(const std::string& text) override { calls.push_back("status: " + text); }

    bool Call(const char* what, bool result)
    {
        calls.push_back(what);
        return result;
    }
    bool libraryLoads = true;
    bool templateLoads = true;
    std::vector<std::string> calls;
};

} // namespace

TEST(PrefsFollowUps, TheWorkRunsInOrderAndTellsHowTheLoadsWent)
{
    RecordingTarget ok;
    // Runs in order: library load, its status, template load, its status, then the recalculation.
    RunPrefsFollowUps({.loadLibrary = true, .loadTemplate = true, .recalculateRois = true}, ok);
    EXPECT_EQ(ok.calls, (std::vector<std::string>{"load library", "status: Library Load Successful...",
                                                  "load template", "status: Spectrum Template Load Successful...",
                                                  "recalculate"}));
    RecordingTarget failing;
    failing.libraryLoads = false;
    failing.templateLoads = false;
    RunPrefsFollowUps({.loadLibrary = true, .loadTemplate = true}, failing);
    // Failed loads post the failure texts. No recalculation runs because none was requested.
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"load library", "status: Library Load Failed...",
                                                       "load template", "status: Spectrum Template Load Failed..."}));
    RecordingTarget clearing;
    RunPrefsFollowUps({.clearLibrary = true, .clearLiveTemplate = true}, clearing);
    // Clearing posts no status text. The library is cleared before the template is withdrawn.
    EXPECT_EQ(clearing.calls, (std::vector<std::string>{"clear library", "withdraw template"}));
}
