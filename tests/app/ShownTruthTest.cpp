// What the main window shows is so, with pivlar-devsim on loopback as the
// device and pivlar-msg as the outside program: the title names a file only
// while the live counts are that file's; a file's info rows give its own
// presets, never the device's; the info pane follows a tag the analysis
// program sets; and a question over the live counts, once answered, acts on
// the counts there are then.
#include "tests/app/DeviceFixture.h"
#include "tests/app/PaintWatch.h"

#include "app/info/Info.h"
#include "app/plot/Plot.h"
#include "app/runs/FrameProcedures.h"
#include "core/SProfile.h"
#include "platform/Messages.h"
#include "procedures/dialogs/OscilloscopeDlg.h"
#include "spectrum/PrintHeader.h"
#include "spectrum/SpectrumOpen.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/support/HubDeviceState.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace apptest;

namespace {

// Answers message boxes as the scripted prompter does, but each with the
// answer the test gives while the box is "up": what the test does then
// happens while the question waits, as anything the program handles meanwhile
// does. Boxes are numbered in the order they were asked (one asked while
// another is up counts after it).
class QuestionPrompter : public testsupport::ScriptedPrompter {
public:
    std::function<int(int n, const std::string& text)> whileUp;
    std::vector<std::string> asked;

    int MessageBox(const std::string& text, const std::string& caption, UINT style) override
    {
        asked.push_back(text);
        const int answer = whileUp ? whileUp(static_cast<int>(asked.size()), text) : IDOK;
        messageAnswers.push_front(answer);
        return ScriptedPrompter::MessageBox(text, caption, style);
    }
};

// A spectrum file of a TQ4-X as the program writes one: 256 channels, the
// header's preset time, and the configuration lines given.
std::string DeviceFile(int presetTime, const std::string& configuration)
{
    std::string t = "<<OVIK SPECTRUM>>\r\nTAG - F\r\nDESCRIPTION - presets\r\nGAIN - 0\r\nTHRESHOLD - 0\r\n"
                    "LIVE_MODE - 0\r\nPRESET_TIME - " +
                    std::to_string(presetTime) +
                    "\r\nLIVE_TIME - 2.000000\r\nREAL_TIME - 2.000000\r\n"
                    "START_TIME - 01/02/2024 10:11:12\r\nSERIAL_NUMBER - 8105\r\n<<DATA>>\r\n";
    for (int i = 0; i < 256; ++i)
        t += std::to_string(i % 7) + "\r\n";
    return t + "<<END>>\r\n<<TQ4 CONFIGURATION>>\r\n" + configuration +
           "<<TQ4 CONFIGURATION END>>\r\n<<DPP STATUS>>\r\nDevice Type: TQ4-X\r\nSerial Number: 8105\r\n"
           "<<DPP STATUS END>>\r\n";
}

class ShownTruth : public DeviceFrame {
protected:
    // pivlar-devsim on a loopback port, its time running 20 times as fast;
    // the window started with a spectra folder of the test's own and
    // connected to the device as the connect sequence leaves it.
    void StartConnected()
    {
        m_devsim = std::make_unique<DevsimProgram>(
            QStringList{"--udp", "127.0.0.1:0", "--serial", "8105", "--time-scale", "20"});
        ASSERT_TRUE(m_devsim->WaitReady()) << m_devsim->Errors();
        ASSERT_TRUE(Start());
        g_Data.pProfile->spectra_directory = m_files.Path();
        ConnectUdp(static_cast<std::uint16_t>(m_devsim->Port("udp")));
        CheckConnectionUntilAStatusCame();
        Session().ResumeAfterConnect();
        Settle();
    }
    std::string FilePath(const std::string& name) const { return m_files.File(name); }

    // An acquisition from start to its preset.
    void AcquireToPreset()
    {
        Command(ID_MCA_START);
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && LiveTotal() > 0; }, 15000));
    }
    // Counts of an acquisition started and stopped by the operator, not
    // saved.
    void AcquireUnsavedCounts()
    {
        CommandDone(ID_MCA_START);
        ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000));
        CommandDone(ID_MCA_START);
        ASSERT_EQ(State(), ACQ_STOPPED);
        ASSERT_TRUE(HoldsUnsavedCounts(*Live()));
    }

    // The next Start begins a repeat run of two acquisitions into folder.
    static void EnableRepeatRun(const std::string& folder, const std::string& name)
    {
        CSProfile& p = *g_Data.pProfile;
        p.RepeatMeasDirectory = folder;
        p.RepeatMeasFilename = name;
        p.RepeatMeasLoops = 2;
        p.RepeatMeasDelay = 0;
        p.RepeatMeasEnable = 1;
    }

    // What an outside program sends the window through the endpoint.
    static void PostFromOutside(const QStringList& message)
    {
        const testsupport::ProgramResult r =
            testsupport::RunProgram(QStringLiteral(PIVLAR_MSG_PATH), QStringList{"post", "OvikWindow"} + message);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    std::string Title() { return Frame().windowTitle().toStdString(); }
    // The title names that file (or "(not saved)").
    bool TitleNames(const std::string& file) { return Title().find("     " + file + "     ") != std::string::npos; }

    testsupport::TempDir m_files;
    std::unique_ptr<DevsimProgram> m_devsim;
};

// The value beside a label (trailing blanks left off) of the info pane as
// it draws it now.
std::string InfoValue(const std::string& label)
{
    int row = -1;
    const std::vector<CInfo::PlacedText> placed = g_Data.pInfoPane->PlacedTexts();
    for (const CInfo::PlacedText& p : placed) {
        std::string text = p.item.text;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (p.item.column == InfoColumn::Label && text == label)
            row = p.item.row;
    }
    for (const CInfo::PlacedText& p : placed)
        if (p.item.row == row && p.item.column == InfoColumn::Value)
            return p.item.text;
    return {};
}

// The preset rows: mode and value.
std::pair<std::string, std::string> PresetRows()
{
    return {InfoValue("Preset Mode"), InfoValue("Preset")};
}

// The strip of the info pane its tag row stands in.
QRect TagRow()
{
    const CInfo* info = g_Data.pInfoPane;
    return QRect(0, info->m_nTopMargin + info->m_nLineHeight, info->width(), info->m_nLineHeight);
}

// Until the info pane has drawn its tag row since watch began, and the tag
// is what it draws there.
bool TagRowRepaintedWith(const PaintWatch& watch, const std::string& tag)
{
    return PumpUntil([&] { return watch.region.intersects(TagRow()); }, 15000) && InfoValue("Tag:") == tag;
}

} // namespace

// After Save As, a Delete Data and a new acquisition the title does not
// name the file saved before, which holds other counts (as Print
// Spectrum's header does not); after repeat runs into two folders it names
// the last run's file of the folder the run wrote, while the live spectrum
// holds its counts.
TEST_F(ShownTruth, TheTitleNamesAFileOnlyWhileTheLiveCountsAreThatFiles)
{
    StartConnected();
    ConfigureAndSettle("PRET=1;");
    AcquireToPreset();
    EXPECT_TRUE(PumpUntil([&] { return TitleNames(kUnsavedFileName); }, 15000)) << Title();

    m_prompter.fileAnswers.push_back({FilePath("first.mca")});
    SaveCommand(ID_FILE_SAVE_AS);
    ASSERT_EQ(Live()->m_header.m_strPath, "first.mca");
    EXPECT_TRUE(TitleNames("first.mca")) << Title();
    EXPECT_EQ(PrintedFileName(*Live()), "first.mca");

    Command(ID_MCA_DELETE_RESET);
    EXPECT_TRUE(PumpUntil([&] { return TitleNames(kUnsavedFileName); }, 15000)) << Title();
    AcquireToPreset();
    ASSERT_TRUE(PumpUntil([&] { return LiveTotal() > 0; }, 15000));
    EXPECT_TRUE(PumpUntil([&] { return TitleNames(kUnsavedFileName); }, 15000)) << Title();
    EXPECT_EQ(Title().find("first.mca"), std::string::npos) << Title();
    EXPECT_EQ(PrintedFileName(*Live()), kUnsavedFileName);

    // Repeat runs of two acquisitions, into one folder and then another.
    testsupport::TempDir first, second;
    CSProfile& p = *g_Data.pProfile;
    for (const testsupport::TempDir* folder : {&first, &second}) {
        EnableRepeatRun(folder->Path(), "rep");
        Command(ID_MCA_START);
        ASSERT_TRUE(PumpUntil([&] { return !p.RepeatMeasEnable && State() == ACQ_STOPPED; }, 30000));
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(folder->File("rep2.mca"))));
        EXPECT_TRUE(PumpUntil([&] { return TitleNames(folder->File("rep2.mca")); }, 15000)) << Title();
    }
    EXPECT_EQ(Title().find(first.Path()), std::string::npos) << Title();

    // The next acquisition's counts are no file's: with the preset raised,
    // it acquires on from the run's last counts.
    ConfigureAndSettle("PRET=2;");
    AcquireToPreset();
    EXPECT_TRUE(PumpUntil([&] { return TitleNames(kUnsavedFileName); }, 15000)) << Title();
}

// Beside an opened file's counts the info pane gives the presets the file
// holds (its configuration's, else its header's preset time; nothing when
// it holds none), whatever the device's presets are or become; beside the
// live counts, the device's.
TEST_F(ShownTruth, AFileShowsItsOwnPresetsNeverTheDevices)
{
    StartConnected();
    ConfigureAndSettle("PRER=3;");
    const CDeviceDataRecord& device = Session().DeviceData();
    ASSERT_EQ(device.strPresetLabels, "Real");
    EXPECT_EQ(PresetRows(), std::make_pair(device.strPresetLabels, device.strPresetValues));

    const struct {
        const char* name;
        int presetTime;
        std::string configuration;
        std::pair<std::string, std::string> shown;
    } files[] = {
        {"real-off.mca", 0, "PRER=OFF;\r\n", {"None", ""}},
        {"acq.mca", 5, "PRET=5;    Preset Time\r\nPRER=OFF;\r\nPREL=OFF;\r\nPREC=OFF;\r\n", {"Acq", "5"}},
        {"live-counts.mca", 0, "PREL=2.5;\r\nPREC=100000;\r\nTPEA=3.2;\r\n", {"Cnt/Live", "100000/2.5"}},
        {"header-only.mca", 12, "TPEA=3.2;\r\n", {"Acq", "12"}},
        {"none.mca", 0, "TPEA=3.2;\r\n", {"", ""}},
    };
    std::vector<int> opened;
    for (const auto& f : files) {
        ASSERT_TRUE(testsupport::WriteFile(FilePath(f.name), DeviceFile(f.presetTime, f.configuration)));
        ASSERT_EQ(LoadSpectrumFile(FilePath(f.name)), 0) << f.name;
        opened.push_back(g_Data.spectraList.m_nActive);
        EXPECT_EQ(PresetRows(), f.shown) << f.name;
    }
    grabtest::Keep(grabtest::Grab(Frame()), "file-presets.png");

    // Another preset on the device: the files' rows stay; the live
    // spectrum's follow it.
    ConfigureAndSettle("PRER=7;");
    ASSERT_EQ(device.strPresetLabels, "Real");
    for (std::size_t i = 0; i < opened.size(); ++i) {
        g_Data.spectraList.SetActive(opened[i]);
        EXPECT_EQ(PresetRows(), files[i].shown) << files[i].name;
    }
    g_Data.spectraList.SetActive(0);
    EXPECT_EQ(PresetRows(), std::make_pair(device.strPresetLabels, device.strPresetValues));
}

// The analysis program's command 29 names group 1's spectrum, shown in the
// info pane: the pane shows the new tag at once, as the spectra list does.
// So does the Gamma-W runner's text of the device spectrum, and the title
// its description.
TEST_F(ShownTruth, TheInfoPaneFollowsATagSetFromOutside)
{
    ASSERT_TRUE(Start());
    WriteSpectrumFile(FilePath("tagged.mca"), "OLD");
    {
        PaintWatch opened(g_Data.pInfoPane);
        ASSERT_EQ(LoadSpectrumFile(FilePath("tagged.mca")), 0);
        ASSERT_EQ(g_Data.spectraList.m_nActive, 1);
        ASSERT_TRUE(TagRowRepaintedWith(opened, "OLD"));
    }

    PaintWatch tagged(g_Data.pInfoPane);
    const testsupport::ProgramResult r = testsupport::RunProgram(
        QStringLiteral(PIVLAR_MSG_PATH), {"copydata", "OvikWindow", "29", "NEWTAG"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(g_Data.spectraList.m_apSpectra[1]->m_header.m_strTag, "NEWTAG");
    EXPECT_TRUE(TagRowRepaintedWith(tagged, "NEWTAG"));

    {
        PaintWatch shown(g_Data.pInfoPane);
        g_Data.spectraList.SetActive(0);
        ASSERT_TRUE(TagRowRepaintedWith(shown, g_Data.spectraList.m_apSpectra[0]->m_header.m_strTag));
    }
    PaintWatch named(g_Data.pInfoPane);
    Frame().SendMessage(WM_SET_DEVICE_SPECTRUM_TEXT, 0, reinterpret_cast<LPARAM>("GW1"));
    Frame().SendMessage(WM_SET_DEVICE_SPECTRUM_TEXT, 2, reinterpret_cast<LPARAM>("sample 4"));
    EXPECT_TRUE(TagRowRepaintedWith(named, "GW1"));
    EXPECT_EQ(Title(), std::string("Velmor Pivlar     ") + kUnsavedFileName + "     sample 4");
}

// A question over unsaved live counts stays up while an outside program's
// Delete Data removes them. Answered, it acts on what is there then: with
// nothing left to lose the step goes on without another question; when an
// acquisition brought other counts meanwhile, those are asked about before
// anything deletes them (Cancel keeps them).
TEST_F(ShownTruth, AQuestionOverTheLiveCountsActsOnWhatIsThereWhenAnswered)
{
    StartConnected();
    const struct {
        const char* step;
        std::function<void()> take;
        const char* ask;
    } steps[] = {
        {"Ctrl+T", [] { QTest::keyClick(g_Data.pPlot, Qt::Key_T, Qt::ControlModifier); }, "Start the noise test anyway?"},
        {"Tune Thresholds", [this] { Command(ID_DPP_TUNE_THRESHOLDS); }, "Tune the thresholds anyway?"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        AcquireUnsavedCounts();
        QuestionPrompter prompter;
        prompter.whileUp = [&](int n, const std::string&) {
            if (n == 1) {
                PostFromOutside({"0x8115"});
                EXPECT_TRUE(PumpUntil([&] { return LiveTotal() == 0; }, 15000)) << "the outside Delete Data";
                PostFromOutside({"0x8139"});
                EXPECT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && LiveTotal() > 0; }, 15000))
                    << "the outside Start";
                return IDOK;
            }
            return IDCANCEL;
        };
        step.take();
        ASSERT_EQ(prompter.asked.size(), 2u) << "the counts that came since are asked about";
        EXPECT_NE(prompter.asked[0].find(step.ask), std::string::npos) << prompter.asked[0];
        EXPECT_NE(prompter.asked[1].find("An acquisition is running."), std::string::npos) << prompter.asked[1];
        EXPECT_EQ(testsupport::HubDevice().bNoiseTestActive, 0);
        EXPECT_EQ(State(), ACQ_ACQUIRING) << "nothing was done on the first answer";
        const double kept = LiveTotal();
        EXPECT_GT(kept, 0);
        Command(ID_MCA_START);
        ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED; }, 15000));
        EXPECT_GE(LiveTotal(), kept) << "Cancel kept the counts";
    }

    // The counts asked about gone and none come since: the noise test
    // starts on the one answer.
    AcquireUnsavedCounts();
    QuestionPrompter prompter;
    prompter.whileUp = [&](int, const std::string&) {
        PostFromOutside({"0x8115"});
        EXPECT_TRUE(PumpUntil([&] { return LiveTotal() == 0; }, 15000));
        return IDOK;
    };
    QTest::keyClick(g_Data.pPlot, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(prompter.asked.size(), 1u);
    // The test starts once the device has answered its read-backs.
    EXPECT_TRUE(PumpUntil([&] { return g_Data.scopeDlg && g_Data.scopeDlg->IsWindowOpen(); }, 15000));
    EXPECT_EQ(testsupport::HubDevice().bNoiseTestActive, 1);
    ASSERT_NE(g_Data.scopeDlg, nullptr);
    g_Data.scopeDlg->Controls().Get<QAbstractButton>(IDC_SCOPE_CLOSE)->click();
}

// Start asked before a repeat run deletes unsaved counts; while the question
// is up an outside program's Start begins the run (asked and answered OK
// on its own). OK on the first question then stops nothing: the run the
// outside program began goes on.
TEST_F(ShownTruth, AStartAnsweredAfterAnOutsideStartStopsNothing)
{
    StartConnected();
    ConfigureAndSettle("PRET=1000;");
    AcquireUnsavedCounts();
    EnableRepeatRun(m_files.Path(), "run");

    QuestionPrompter prompter;
    prompter.whileUp = [&](int n, const std::string&) {
        if (n == 1) {
            PostFromOutside({"0x8139"});
            EXPECT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING; }, 15000)) << "the outside Start";
        }
        return IDOK;
    };
    Command(ID_MCA_START);
    // Asked once the device has said what it holds now.
    ASSERT_TRUE(PumpUntil([&] { return prompter.asked.size() >= 2u; }, 15000));
    // The run begins once the device has answered the start's read-back.
    EXPECT_TRUE(PumpUntil([&] { return Frame().Procedures().RepeatRun().UnderWay(); }, 15000)) << "the run goes on";
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Session().IsPolling());

    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED; }, 15000));
}

