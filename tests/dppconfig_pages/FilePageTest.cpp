// The File page while disconnected: opening and saving configuration files
// through the file dialogs, the detector configurations beside the program,
// the device type and the TQ4's options; the main window's link of the
// window; the modal run.
#include "CfgWindowFixture.h"
#include "tests/support/HubDeviceState.h"

#include "core/AppMessages.h"
#include "dppconfig/ConfigFile.h"
#include "dppconfig/FileFilterSet.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTimer>

using namespace cfgpagestest;

namespace {

// Every test here starts from a TQ4. The device type decides which detector-configuration section
// is listed and whether the KB7 and extended-gain check boxes show.
class FilePageTest : public CfgWindowTest {
protected:
    void SetUp() override
    {
        CfgWindowTest::SetUp();
        m_profile->device_type = MODEL_TQ4;
    }
    // A configuration file with these values (the rest empty).
    void WriteConfig(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values)
    {
        // A fresh parameter table, so every key that is not given stays at its initial value in
        // the written file.
        std::array<CDppParamInfo, DPP_PARAM_SLOTS> table;
        InitDppParamTable(table);
        for (const auto& [key, value] : values) {
            // The same text goes into the value, the combo text and the edit text, so the entry
            // reads the same whichever of them Save takes.
            CDppParamInfo& e = table[static_cast<std::size_t>(FindDppParamIndex(key))];
            e.strValue = value;
            e.strComboText = value;
            e.strEditText = value;
        }
        std::string error;
        // Save takes nullptr as its third argument in every call here.
        ASSERT_TRUE(CConfigFile::Save(path, table, nullptr, error)) << error;
    }
    ui::CControlMap& File() { return Window().m_filePage.Controls(); }
    // What the MCA page's MCAC combo shows, converted back to the code page the tests compare in.
    std::string ShownMcac() { return platform::ToCodePage(Window().m_mcaPage.Combo("MCAC")->currentText()); }
};

} // namespace

TEST_F(FilePageTest, OpenAndSaveGoThroughTheFileDialogsAndReloadEveryPage)
{
    const std::string first = m_home.File("first.txt");
    WriteConfig(first, {{"MCAC", "4096"}, {"TPEA", "3.2uS"}, {"CLCK", "80"}});
    // With nothing loaded the page buttons stay disabled. Opening a file is expected to set
    // configLoaded to 1 and so enable them.
    g_Data.configLoaded = 0;
    Open();
    EXPECT_EQ(File().GetText(IDC_FILE_CONFIG_NAME), "Edit Configuration");

    // Queuing an answer before the click lets the scripted prompter reply to the file dialog that
    // the click opens.
    m_prompter.fileAnswers.push_back({first});
    Click(File(), IDC_FILE_OPEN);
    ASSERT_EQ(m_prompter.fileRequests.size(), 1u);
    const platform::FileDialogRequest& open = m_prompter.fileRequests.back();
    EXPECT_FALSE(open.save);
    EXPECT_EQ(open.title, "Open Configuration");
    EXPECT_EQ(open.filter, CFileFilterSet().cfgFilter);
    EXPECT_EQ(open.defaultExtension, "txt");
    // The name shown is the file's bare name, without its folder.
    EXPECT_EQ(File().GetText(IDC_FILE_CONFIG_NAME), "first.txt") << "the name, with no made-up folder";
    EXPECT_EQ(g_Data.configLoaded, 1);
    EXPECT_TRUE(ButtonEnabled(PAGE_MISC));
    EXPECT_EQ(ShownMcac(), "4096");
    // A CLCK of 80 in the file switches the clock used for setup, so the peaking-time lists follow
    // the file.
    EXPECT_EQ(testsupport::HubDevice().deviceData.bClock80MHzForSetup, 1);
    EXPECT_EQ(platform::ToCodePage(Window().m_shapingPage.Edit("TPEA")->text()), "3.2") << "the unit is cut off";
    // A configuration opened from a file counts as a change, while the sheet stays on the File
    // page at index 0.
    EXPECT_TRUE(Window().m_filePage.IsModified());
    EXPECT_EQ(Window().GetActiveIndex(), 0);

    // An edit saved through the save icon; the next dialog starts there.
    Choose(Window().m_mcaPage.Combo("MCAC"), "8192");
    const std::string second = m_home.File("second.txt");
    m_prompter.fileAnswers.push_back({second});
    Click(File(), IDC_FILE_SAVE_ICON);
    const platform::FileDialogRequest& save = m_prompter.fileRequests.back();
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.title, "Save Configuration");
    // The first save has no earlier file of its own to start from, so the initial name is empty.
    EXPECT_EQ(save.initialName, "");
    std::array<CDppParamInfo, DPP_PARAM_SLOTS> saved;
    int clock = 0;
    // Load fills the table and reports the clock separately; the file is read back to see what the
    // window wrote.
    ASSERT_EQ(CConfigFile::Load(second, saved, clock, nullptr), CConfigFile::LoadResult::Loaded);
    EXPECT_EQ(saved[static_cast<std::size_t>(FindDppParamIndex("MCAC"))].strValue, "8192");
    EXPECT_EQ(saved[static_cast<std::size_t>(FindDppParamIndex("TPEA"))].strValue, "3.2") << "unit cut again on reading";
    // Saving leaves the name of the opened configuration as it was.
    EXPECT_EQ(File().GetText(IDC_FILE_CONFIG_NAME), "first.txt") << "saving names nothing";

    m_prompter.fileAnswers.push_back({});
    Click(File(), IDC_FILE_SAVE);
    // Save and open remember their own paths: the next save starts at the last saved file, the
    // next open at the last opened one.
    EXPECT_EQ(m_prompter.fileRequests.back().initialName, second);
    m_prompter.fileAnswers.push_back({});
    Click(File(), IDC_FILE_OPEN_ICON);
    EXPECT_EQ(m_prompter.fileRequests.back().initialName, first);
}

TEST_F(FilePageTest, ACancelledOpenOrAFileWithoutTheSectionChangesNothingAndSaysWhy)
{
    const std::string good = m_home.File("good.txt");
    WriteConfig(good, {{"MCAC", "4096"}});
    Open();
    m_prompter.fileAnswers.push_back({good});
    Click(File(), IDC_FILE_OPEN);
    ASSERT_EQ(Entry("MCAC").strValue, "4096");
    // Message boxes shown so far, so that only the ones from the later opens are counted.
    const std::size_t boxes = m_prompter.shown.size();

    m_prompter.fileAnswers.push_back({});
    Click(File(), IDC_FILE_OPEN);
    EXPECT_EQ(Entry("MCAC").strValue, "4096");
    EXPECT_EQ(m_prompter.shown.size(), boxes) << "a cancel needs no explanation";

    const std::string other = m_home.File("other.txt");
    // A file whose only section is [Other] has no configuration section to load.
    ASSERT_TRUE(testsupport::WriteFile(other, "[Other]\r\nMCAC=512;\r\n"));
    m_prompter.fileAnswers.push_back({other});
    Click(File(), IDC_FILE_OPEN);
    EXPECT_EQ(Entry("MCAC").strValue, "4096");
    EXPECT_EQ(ShownMcac(), "4096");
    EXPECT_EQ(File().GetText(IDC_FILE_CONFIG_NAME), "good.txt");
    ASSERT_EQ(m_prompter.shown.size(), boxes + 1);
    EXPECT_EQ(m_prompter.shown.back().text, CConfigFile::LoadMessage(CConfigFile::LoadResult::NoSection, other));
}

TEST_F(FilePageTest, DetectorConfigurationsListTheModelsFilesAndOpenOnlyBareNames)
{
    // The detector-configurations file lies beside the program, in PIVLAR_HOME. Each model has its
    // own section, mapping a label to a file name.
    ASSERT_TRUE(testsupport::WriteFile(m_home.File(CFilePage::kDetectorConfigFile),
                                       "[Velmor Detector Configurations TQ4]\r\n"
                                       "SDD 25mm=sdd25.txt\r\n"
                                       "Evil=../evil.txt\r\n"
                                       "[Velmor Detector Configurations OrvelD]\r\n"
                                       "Pocket=pocket.txt\r\n"));
    WriteConfig(m_home.File("sdd25.txt"), {{"MCAC", "2048"}});
    Open();
    auto* list = File().Get<QComboBox>(IDC_FILE_DETECTOR_CONFIG);
    EXPECT_FALSE(list->isHidden());
    // The list is expected to read Evil before SDD 25mm, although the file names them the other
    // way round.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Evil", "SDD 25mm"}));

    Choose(list, "SDD 25mm");
    EXPECT_EQ(Entry("MCAC").strValue, "2048");
    // After a detector configuration is loaded, the configuration name shows its label, not its
    // file name.
    EXPECT_EQ(File().GetText(IDC_FILE_CONFIG_NAME), "SDD 25mm");
    // ../evil.txt points outside the program's folder. Choosing it shows a message naming the path
    // and loads nothing, so MCAC and the name stay as they were.
    Choose(list, "Evil");
    ASSERT_FALSE(m_prompter.shown.empty());
    EXPECT_NE(m_prompter.shown.back().text.find("../evil.txt"), std::string::npos);
    EXPECT_EQ(Entry("MCAC").strValue, "2048");
    EXPECT_EQ(File().GetText(IDC_FILE_CONFIG_NAME), "SDD 25mm");

    Click(File(), IDC_FILE_TYPE_ORVELD);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Pocket"}));
    // A VN2 has no section in the file, so the list hides. Switching back to a TQ4 shows it again.
    Click(File(), IDC_FILE_TYPE_VN2);
    EXPECT_TRUE(list->isHidden()) << "no list for a model without one";
    Click(File(), IDC_FILE_TYPE_TQ4);
    EXPECT_FALSE(list->isHidden());
}

TEST_F(FilePageTest, WhileDisconnectedTheOperatorStatesTheModelAndTheTq4Options)
{
    // Set before the window opens, so the check boxes start from the hub's status.
    testsupport::HubDevice().dppStatus.KB7Present = 1;
    testsupport::HubDevice().dppStatus.ExtendedGainTQ4 = 0;
    Open();
    auto* kb7 = File().Get<QCheckBox>(IDC_FILE_KB7_PRESENT);
    auto* gains = File().Get<QCheckBox>(IDC_FILE_EXTENDED_GAINS);
    EXPECT_FALSE(kb7->isHidden());
    EXPECT_FALSE(gains->isHidden());
    EXPECT_TRUE(kb7->isChecked());
    EXPECT_FALSE(gains->isChecked());
    EXPECT_TRUE(File().IsEnabled(IDC_FILE_TYPE_TQ4X));
    // The typed-command and advanced-reset controls are expected to be hidden while disconnected.
    for (int id : {IDC_FILE_SEND_COMMAND, IDC_FILE_READ_COMMAND, IDC_FILE_COMMAND_EDIT, IDC_FILE_ADVANCED_RESET})
        EXPECT_FALSE(File().IsShown(id)) << id;

    kb7->click();
    gains->click();
    // Each check-box click writes straight into the hub's device status, flipping 1 to 0 and 0 to
    // 1.
    EXPECT_EQ(testsupport::HubDevice().dppStatus.KB7Present, 0);
    EXPECT_EQ(testsupport::HubDevice().dppStatus.ExtendedGainTQ4, 1);

    Click(File(), IDC_FILE_TYPE_TQ4X);
    EXPECT_EQ(m_profile->device_type, MODEL_TQ4X);
    EXPECT_EQ(m_profile->strDeviceModelName, "TQ4-X");
    EXPECT_EQ(testsupport::HubDevice().deviceData.nModelCode, MODEL_TQ4X);
    // Choosing a TQ4-X sets the profile's type and model name and the hub's model code, and sets
    // KB7Present to 1. Both TQ4 check boxes then hide.
    EXPECT_EQ(testsupport::HubDevice().dppStatus.KB7Present, 1) << "a TQ4-X has its board";
    EXPECT_TRUE(kb7->isHidden());
    EXPECT_TRUE(gains->isHidden());

    // A model code outside the family edits a TQ4.
    m_profile->device_type = 3;
    Open();
    EXPECT_EQ(m_profile->device_type, MODEL_TQ4);
    EXPECT_TRUE(File().Get<QRadioButton>(IDC_FILE_TYPE_TQ4)->isChecked());
}

TEST_F(FilePageTest, TheSessionLinkCallsTheSessionItself)
{
    // A session built as the program's is, with the calls the link makes
    // recorded (and answered at once) in place of going to a device.
    class Session : public CAcqSession {
    public:
        Session() : CAcqSession(g_Data.acq, g_Data.spectraList, g_Data.pProfile) {}
        void AskReadback(int kind, bool takeValues, ReadbackDone done) override
        {
            calls.push_back("readback " + std::to_string(kind) + (takeValues ? " with values" : ""));
            done(CReadbackAnswer::Came("MCAC=1024;"));
        }
        void AskReadbackOf(const std::string& queries, bool takeValues, ReadbackDone done) override
        {
            calls.push_back("readback of " + queries + (takeValues ? " with values" : ""));
            done(CReadbackAnswer::NoneCame());
        }
        void WhenCarriedOut(std::function<void()> then) override
        {
            calls.push_back("carried out");
            then();
        }
        void EnqueueConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered) override
        {
            queued.push_back(parts);
            if (answered)
                answered("DPP error: Bad Parameter");
        }
        std::vector<std::string> calls;
        std::vector<std::vector<ConfigPart>> queued;
    } session;
    CSessionCfgLink link(session);

    std::vector<std::string> heard;
    const auto hear = [&heard](const CReadbackAnswer& answer) {
        heard.push_back((answer.Answered() ? "answered " : "lost ") + answer.raw);
    };
    // Whole read-backs and the SCA read-back go through AskReadback with their request kinds, and
    // only the whole one keeps values. AskSettings passes its queries to AskReadbackOf with values
    // kept.
    link.AskConfiguration(hear);
    link.AskScaSettings(hear);
    link.AskSettings("MCAC=?;", hear);
    link.WhenCarriedOut([&heard] { heard.push_back("carried out"); });
    EXPECT_EQ(session.calls, (std::vector<std::string>{"readback " + std::to_string(REQ_READBACK_FULL) + " with values",
                                                       "readback " + std::to_string(REQ_READBACK_SCA),
                                                       "readback of MCAC=?; with values", "carried out"}))
        << "the record's values follow what the window reads, but not the SCA settings";
    // NoneCame is heard as lost with an empty raw text; the other read-backs are heard with the
    // session's answer.
    EXPECT_EQ(heard, (std::vector<std::string>{"answered MCAC=1024;", "answered MCAC=1024;", "lost ", "carried out"}));

    std::string refusal;
    // An empty configuration is dropped before it reaches the session, so exactly one queue entry
    // is expected.
    link.SendConfiguration({});
    // The second call sends two parts with different flags, and the session's refusal text reaches
    // the callback given here.
    link.SendConfiguration({{"MCAC=1024;", true}, {"SCAW=100;", false}},
                           [&](const std::string& text) { refusal = text; });
    ASSERT_EQ(session.queued.size(), 1u) << "nothing to send is not queued";
    EXPECT_EQ(session.queued[0].size(), 2u);
    EXPECT_EQ(refusal, "DPP error: Bad Parameter") << "the answer reaches the sender";
}

TEST_F(FilePageTest, TheModalRunEndsWithOkOrCancel)
{
    for (int answer : {IDOK, IDCANCEL}) {
        // Built without a cursor argument, unlike the fixture's Open.
        CTQ4CfgWnd window(IDS_DPP_CONFIGURATION, *m_link);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("DPP Configuration"));
        // The single shot fires after DoModal has started its event loop. OK is answered by a
        // button click, Cancel by an Escape key press sent to the window.
        QTimer::singleShot(100, &window, [&window, answer] {
            if (answer == IDOK) {
                window.Controls().Get<QAbstractButton>(IDOK)->click();
            } else {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&window, &esc);
            }
        });
        EXPECT_EQ(window.DoModal(), answer);
        // Both ways of closing put the File page's window state into Closing.
        EXPECT_TRUE(window.m_filePage.WindowState().Closing()) << "OK and Cancel both stop read-backs";
    }
}
