// The configuration window against simulated devices over UDP on loopback:
// the automatic read-back when it opens, an edit on each page sent by OK and
// read back when the window is opened again, Cancel and the refusal to send
// a configuration that was not read, Apply Now, typed commands, the GAIA
// that two pages edit, and the pivlar-devsim program.
#include "CfgWindowFixture.h"
#include "tests/support/HubDeviceState.h"

#include "dppconfig/ConfigFile.h"
#include "sim/FaultPlan.h"
#include "tests/support/DevsimProcess.h"
#include "ui/controls/Label.h"

#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

using namespace cfgpagestest;

namespace {

// The items of a command text, key to value, in order.
std::vector<std::pair<std::string, std::string>> CommandItems(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> items;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t semi = text.find(';', at);
        const std::string item = text.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos)
            items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        if (semi == std::string::npos)
            break;
        at = semi + 1;
    }
    return items;
}

class WindowDeviceTest : public CfgWindowTest {
protected:
    // The device's value of every key the model has.
    std::map<std::string, std::string> DeviceValues()
    {
        std::map<std::string, std::string> values;
        for (int i = 0; i < DPP_PARAM_COUNT; ++i) {
            const std::string key = kDppParamRows[static_cast<std::size_t>(i)].key;
            values[key] = Device().Config(key);
        }
        return values;
    }
    std::string Answer() { return Window().m_filePage.Controls().GetText(IDC_FILE_COMMAND_ANSWER); }
    void TypeCommand(const std::string& text)
    {
        Window().m_filePage.Controls().Get<QPlainTextEdit>(IDC_FILE_COMMAND_EDIT)->setPlainText(
            QString::fromStdString(text));
    }
    // A typed command's button, pressed, and waited for until it is back:
    // what it asked of the device has ended (its read-back included).
    bool RunCommand(int button)
    {
        ui::CControlMap& file = Window().m_filePage.Controls();
        if (!file.IsEnabled(button))
            return false;
        file.Get<QAbstractButton>(button)->click();
        return PumpUntil([&] { return file.IsEnabled(button) && file.IsEnabled(IDC_FILE_COMMAND_EDIT); }, 20000);
    }
};

} // namespace

TEST_F(WindowDeviceTest, OpeningWhileConnectedReadsBackAndOnlyThenEnablesThePageButtons)
{
    const struct {
        int model;
        int enabledButtons;
    } cases[] = {{MODEL_TQ4, 6}, {MODEL_ORVELD, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_TRUE(Connect(c.model));
        // What an earlier window left does not count.
        g_Data.configLoaded = 1;
        Open();
        for (int page = 0; page < 6; ++page)
            EXPECT_FALSE(ButtonEnabled(page)) << page;
        ui::CControlMap& file = Window().m_filePage.Controls();
        EXPECT_FALSE(file.IsEnabled(IDC_FILE_TYPE_TQ4)) << "the connected device decides the type";
        EXPECT_FALSE(file.IsEnabled(IDC_FILE_OPEN));
        EXPECT_TRUE(file.IsShown(IDC_FILE_SEND_COMMAND));

        ASSERT_TRUE(PumpUntil([] { return g_Data.configLoaded != 0; }, 10000));
        EXPECT_EQ(Requests("REQ_READBACK"), 1);
        int enabled = 0;
        for (int page = 0; page < 6; ++page)
            enabled += ButtonEnabled(page) ? 1 : 0;
        EXPECT_EQ(enabled, c.enabledButtons);
        EXPECT_EQ(file.GetText(IDC_FILE_CONFIG_NAME), "Hardware Configuration");
        EXPECT_TRUE(file.IsEnabled(IDC_FILE_OPEN));
        EXPECT_FALSE(file.IsEnabled(IDC_FILE_TYPE_TQ4));
        const std::string radio = c.model == MODEL_ORVELD ? "OrvelD" : "TQ4";
        for (int id : {IDC_FILE_TYPE_TQ4, IDC_FILE_TYPE_ORVELD})
            EXPECT_EQ(file.Get<QRadioButton>(id)->isChecked(), file.GetText(id) == radio);
        EXPECT_EQ(Entry("MCAC").strValue, Device().Config("MCAC"));
        EXPECT_EQ(platform::ToCodePage(Window().m_mcaPage.Combo("MCAC")->currentText()), Device().Config("MCAC"));
        m_window.reset();
        m_link->Disconnect();
    }
}

// An edit on each parameter page, OK: the device receives the whole
// configuration with the edit and nothing else changed, and the window
// opened again shows the edit read back from the device.
TEST_F(WindowDeviceTest, AnEditOnEachPageSentByOkIsReadBackWhenTheWindowOpensAgain)
{
    ASSERT_TRUE(Connect(MODEL_TQ4));
    const struct {
        int page;
        const char* key;
        const char* value;
        std::function<void(CTQ4CfgWnd&)> edit;
        std::function<std::string(CTQ4CfgWnd&)> shown;
    } cases[] = {
        {PAGE_MCA, "MCAC", "4096", [](CTQ4CfgWnd& w) { Choose(w.m_mcaPage.Combo("MCAC"), "4096"); },
         [](CTQ4CfgWnd& w) { return platform::ToCodePage(w.m_mcaPage.Combo("MCAC")->currentText()); }},
        {PAGE_SHAPING, "TPFA", "800", [](CTQ4CfgWnd& w) { Choose(w.m_shapingPage.Combo("TPFA"), "800"); },
         [](CTQ4CfgWnd& w) { return platform::ToCodePage(w.m_shapingPage.Combo("TPFA")->currentText()); }},
        {PAGE_GAINPZ, "AINP", "NEG", [](CTQ4CfgWnd& w) { Choose(w.m_gainPzPage.Combo("AINP"), "NEG"); },
         [](CTQ4CfgWnd& w) { return platform::ToCodePage(w.m_gainPzPage.Combo("AINP")->currentText()); }},
        {PAGE_POWER, "HVSE", "-600",
         [](CTQ4CfgWnd& w) {
             Choose(w.m_powerPage.Combo("HVSE"), "+-####");
             Type(w.m_powerPage.Edit("HVSE"), "-600");
         },
         [](CTQ4CfgWnd& w) {
             const bool negative =
                 w.m_powerPage.Controls().Get<QRadioButton>(IDC_POWER_HV_NEGATIVE)->isChecked();
             return (negative ? "-" : "") + platform::ToCodePage(w.m_powerPage.Edit("HVSE")->text());
         }},
        {PAGE_MISC, "DACO", "INPUT", [](CTQ4CfgWnd& w) { Choose(w.m_miscPage.Combo("DACO"), "INPUT"); },
         [](CTQ4CfgWnd& w) { return platform::ToCodePage(w.m_miscPage.Combo("DACO")->currentText()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(OpenAndLoad());
        ASSERT_NE(Device().Config(c.key), c.value);
        const std::map<std::string, std::string> before = DeviceValues();
        const std::size_t logged = ConfigTexts().size();
        ShowPage(c.page);
        c.edit(Window());
        Click(Window().Controls(), IDOK);
        EXPECT_FALSE(Window().isVisible());
        ASSERT_TRUE(SettleSends());

        // The whole configuration, in as many requests as the window handed
        // over, holds the edit once; everything else it holds the device
        // already had.
        const std::vector<std::string> texts = ConfigTexts();
        ASSERT_EQ(m_link->handedOver.size(), 1u);
        ASSERT_EQ(texts.size() - logged, m_link->handedOver.back().size());
        std::string sent;
        for (std::size_t i = logged; i < texts.size(); ++i)
            sent += texts[i];
        int edited = 0;
        for (const auto& [key, value] : CommandItems(sent)) {
            if (key == c.key) {
                ++edited;
                EXPECT_EQ(value, c.value);
            }
        }
        EXPECT_EQ(edited, 1) << sent;
        EXPECT_GT(CommandItems(sent).size(), 30u) << "the whole configuration";
        std::map<std::string, std::string> after = DeviceValues();
        EXPECT_EQ(after[c.key], c.value);
        after[c.key] = before.at(c.key);
        EXPECT_EQ(after, before);

        ASSERT_TRUE(OpenAndLoad());
        ShowPage(c.page);
        EXPECT_EQ(c.shown(Window()), c.value);
        m_window.reset();
        m_link->handedOver.clear();
    }
}

TEST_F(WindowDeviceTest, CancelSendsNothingAndOkBeforeTheReadBackRefusesToSend)
{
    ASSERT_TRUE(Connect(MODEL_VN2));
    ASSERT_TRUE(OpenAndLoad());
    const std::string channels = Device().Config("MCAC");
    Choose(Window().m_mcaPage.Combo("MCAC"), channels == "8192" ? "256" : "8192");
    Click(Window().Controls(), IDCANCEL);
    EXPECT_FALSE(Window().isVisible());
    platform::PumpWait(300);
    EXPECT_TRUE(ConfigTexts().empty());
    EXPECT_TRUE(m_link->handedOver.empty());
    EXPECT_EQ(Device().Config("MCAC"), channels);

    // OK before the device was read: nothing is sent, the operator is told
    // why, and the read-back that was due stops at its first look.
    const int readbacks = Requests("REQ_READBACK");
    Open();
    Click(Window().Controls(), IDOK);
    ASSERT_FALSE(m_prompter.shown.empty());
    EXPECT_EQ(m_prompter.shown.back().text, CConfigWindowState::kNotReadMessage);
    platform::PumpWait(2000);
    EXPECT_TRUE(ConfigTexts().empty());
    EXPECT_EQ(Requests("REQ_READBACK"), readbacks + 1);
    EXPECT_EQ(g_Data.configLoaded, 0);
}

TEST_F(WindowDeviceTest, ApplyNowSendsAndLaterReadBacksStillWork)
{
    ASSERT_TRUE(Connect(MODEL_TQ4));
    ASSERT_TRUE(OpenAndLoad());
    Choose(Window().m_mcaPage.Combo("MCAC"), "2048");
    EXPECT_TRUE(Window().Controls().IsEnabled(ID_APPLY_NOW));
    Click(Window().Controls(), ID_APPLY_NOW);
    EXPECT_TRUE(Window().isVisible());
    EXPECT_FALSE(Window().Controls().IsEnabled(ID_APPLY_NOW));
    ASSERT_TRUE(SettleSends());
    EXPECT_EQ(Device().Config("MCAC"), "2048");

    // A typed command after Apply Now still reads the device back.
    g_Data.configLoaded = 0;
    TypeCommand("mcac=512;");
    ASSERT_TRUE(RunCommand(IDC_FILE_SEND_COMMAND));
    EXPECT_EQ(g_Data.configLoaded, 1);
    EXPECT_EQ(Entry("MCAC").strValue, "512");
    EXPECT_EQ(platform::ToCodePage(Window().m_mcaPage.Combo("MCAC")->currentText()), "512");
}

TEST_F(WindowDeviceTest, LettersTypedIntoTheSlowThresholdNeverReachTheDevice)
{
    ASSERT_TRUE(Connect(MODEL_TQ4));
    ASSERT_TRUE(OpenAndLoad());
    ShowPage(PAGE_MCA);
    QLineEdit* slow = Window().m_mcaPage.Edit("THSL");
    slow->clear();
    QTest::keyClicks(slow, QStringLiteral("abc2.5"));
    EXPECT_EQ(slow->text(), QStringLiteral("2.5"));
    Click(Window().Controls(), ID_APPLY_NOW);
    ASSERT_TRUE(SettleSends());
    for (const std::string& text : ConfigTexts())
        EXPECT_EQ(text.find("THSL=A"), std::string::npos) << text;
    EXPECT_EQ(Device().Config("THSL"), "2.500");
}

TEST_F(WindowDeviceTest, TypedCommandsAreSentUpperCasedAndSettingsReadBack)
{
    ASSERT_TRUE(Connect(MODEL_TQ4));
    ASSERT_TRUE(OpenAndLoad());
    const int readbacks = Requests("REQ_READBACK");
    // Enter in the command box sends it; the button and the box are off
    // until the device has been read back after it.
    TypeCommand("  tpea=3.2;mcac=2048;  ");
    ui::CControlMap& file = Window().m_filePage.Controls();
    QTest::keyClick(file.Get<QPlainTextEdit>(IDC_FILE_COMMAND_EDIT), Qt::Key_Return);
    EXPECT_EQ(file.GetText(IDC_FILE_COMMAND_EDIT), "TPEA=3.2;MCAC=2048;");
    EXPECT_FALSE(file.IsEnabled(IDC_FILE_SEND_COMMAND));
    EXPECT_FALSE(file.IsEnabled(IDC_FILE_COMMAND_EDIT));
    ASSERT_TRUE(PumpUntil([&] { return file.IsEnabled(IDC_FILE_SEND_COMMAND); }, 20000));
    ASSERT_FALSE(ConfigTexts().empty());
    EXPECT_EQ(ConfigTexts().back(), "TPEA=3.2;MCAC=2048;");
    EXPECT_EQ(Entry("TPEA").strValue, "3.200") << "read back after the command";
    EXPECT_EQ(Window().m_filePage.Controls().GetText(IDC_FILE_CONFIG_NAME), "Hardware Configuration");
    EXPECT_GT(Requests("REQ_READBACK"), readbacks);

    // Nothing typed: nothing sent, the device still read back.
    const std::size_t sent = ConfigTexts().size();
    const int before = Requests("REQ_READBACK");
    TypeCommand("   ");
    ASSERT_TRUE(RunCommand(IDC_FILE_SEND_COMMAND));
    EXPECT_EQ(ConfigTexts().size(), sent);
    EXPECT_GT(Requests("REQ_READBACK"), before);

    TypeCommand("mcac=?;tpea=?;");
    ASSERT_TRUE(RunCommand(IDC_FILE_READ_COMMAND));
    EXPECT_TRUE(Window().m_filePage.Controls().IsShown(IDC_FILE_COMMAND_ANSWER));
    EXPECT_EQ(Answer(), "MCAC=2048;\nTPEA=3.200;\n") << "one item a line";

    // Nothing typed: nothing is asked, the operator is told so, and the
    // answer to the last read is no longer shown.
    const int asked = Requests("REQ_READBACK");
    m_prompter.shown.clear();
    TypeCommand("  ");
    ASSERT_TRUE(RunCommand(IDC_FILE_READ_COMMAND));
    EXPECT_FALSE(Window().m_filePage.Controls().IsShown(IDC_FILE_COMMAND_ANSWER));
    EXPECT_EQ(Answer(), "");
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"Nothing was read back: no setting is typed in the command box (as in TPEA=?;)."});
    // The next read asks once: the empty one asked nothing before it.
    TypeCommand("tpea=?;");
    ASSERT_TRUE(RunCommand(IDC_FILE_READ_COMMAND));
    EXPECT_EQ(Requests("REQ_READBACK"), asked + 1);

    // No answer comes: the operator is told, and no old answer stays shown.
    sim::FaultPlan silent;
    std::string error;
    ASSERT_TRUE(sim::FaultPlan::Parse("noreply@READBACK=100%", silent, error)) << error;
    m_device->Faults() = silent;
    m_prompter.shown.clear();
    TypeCommand("tpea=?;");
    ASSERT_TRUE(RunCommand(IDC_FILE_READ_COMMAND));
    EXPECT_FALSE(Window().m_filePage.Controls().IsShown(IDC_FILE_COMMAND_ANSWER));
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text, "The device did not answer the read-back of TPEA=?;.");
    m_prompter.shown.clear();
}

// Read COMMAND Setting shows the device's answer whenever it comes within
// the request's window; the button and the box wait for it.
TEST_F(WindowDeviceTest, ReadCommandSettingShowsAnAnswerThatComesLate)
{
    ASSERT_TRUE(Connect(MODEL_TQ4, "delay@READBACK=600ms"));
    ASSERT_TRUE(OpenAndLoad());
    ui::CControlMap& file = Window().m_filePage.Controls();
    TypeCommand("mcac=?;");
    file.Get<QAbstractButton>(IDC_FILE_READ_COMMAND)->click();
    EXPECT_FALSE(file.IsEnabled(IDC_FILE_READ_COMMAND)) << "off while the answer is on its way";
    EXPECT_FALSE(file.IsEnabled(IDC_FILE_COMMAND_EDIT));
    ASSERT_TRUE(PumpUntil([&] { return file.IsEnabled(IDC_FILE_READ_COMMAND); }, 20000));
    EXPECT_TRUE(file.IsShown(IDC_FILE_COMMAND_ANSWER));
    EXPECT_EQ(Answer(), "MCAC=" + Device().Config("MCAC") + ";\n");
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
}

// The window closed while its requests are on their way: their answers
// reach nothing of it, and nothing is told.
TEST_F(WindowDeviceTest, AnswersThatComeAfterTheWindowClosedReachNothing)
{
    ASSERT_TRUE(Connect(MODEL_TQ4, "delay@READBACK=300ms"));
    ASSERT_TRUE(OpenAndLoad());
    const int readbacks = Requests("REQ_READBACK");
    TypeCommand("tpea=?;");
    Click(Window().m_filePage.Controls(), IDC_FILE_READ_COMMAND);
    Window().m_filePage.OnReadHardwareConfiguration();
    TypeCommand("mcac=1024;");
    Click(Window().m_filePage.Controls(), IDC_FILE_SEND_COMMAND);
    Entry("MCAC").strValue = "kept";
    m_window.reset();
    auto carriedOut = std::make_shared<bool>(false);
    m_link->WhenCarriedOut([carriedOut] { *carriedOut = true; });
    ASSERT_TRUE(PumpUntil([&] { return *carriedOut; }, 20000)) << "every answer came or was given up";
    EXPECT_EQ(Entry("MCAC").strValue, "kept") << "nothing was loaded for a window that has gone";
    // The setting, the configuration, and the standard read-back after the
    // command's part: the read-back that was to follow the command is not
    // asked for a window that has gone.
    EXPECT_EQ(Requests("REQ_READBACK"), readbacks + 3);
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
}

// GAIA is the OrvelD's input range on the MCA page and its coarse gain on
// the Gain/PZ page: an edit on either is what the other shows after a
// reload, from a file or from the device.
TEST_F(WindowDeviceTest, TheCoarseGainEditedOnEitherPageIsWhatTheOtherShows)
{
    ASSERT_TRUE(Connect(MODEL_ORVELD));
    ASSERT_TRUE(OpenAndLoad());
    auto* range = Window().m_mcaPage.Controls().Get<QComboBox>(IDC_MCA_INPUT_RANGE);
    const std::string other = Device().Config("GAIA") == "2" ? "1V" : "10V";
    const std::string otherGaia = other == "10V" ? "2" : "1";
    Choose(range, other);

    const std::string file = m_home.File("orveld.txt");
    m_prompter.fileAnswers.push_back({file});
    Click(Window().m_filePage.Controls(), IDC_FILE_SAVE);
    m_prompter.fileAnswers.push_back({file});
    Click(Window().m_filePage.Controls(), IDC_FILE_OPEN);
    EXPECT_EQ(platform::ToCodePage(Window().m_gainPzPage.Combo("GAIA")->currentText()), otherGaia);
    EXPECT_EQ(platform::ToCodePage(range->currentText()), other);

    // The other way: the Gain/PZ page's choice, sent and read back.
    const std::string back = otherGaia == "2" ? "1" : "2";
    Choose(Window().m_gainPzPage.Combo("GAIA"), back);
    Click(Window().Controls(), IDOK);
    ASSERT_TRUE(SettleSends());
    EXPECT_EQ(Device().Config("GAIA"), back);
    ASSERT_TRUE(OpenAndLoad());
    EXPECT_EQ(platform::ToCodePage(Window().m_mcaPage.Controls().Get<QComboBox>(IDC_MCA_INPUT_RANGE)->currentText()),
              back == "2" ? "10V" : "1V");
}

// The read-back of a device that answers at once, timed for the record (the
// log line); what it asserts is only that it loads the table: a value the
// device took after the window's first read-back, over a table entry that
// holds something else.
TEST_F(WindowDeviceTest, AReadBackOfADeviceThatAnswersAtOnceLoadsTheTable)
{
    ASSERT_TRUE(Connect(MODEL_TQ4));
    ASSERT_TRUE(OpenAndLoad());
    const std::string channels = Device().Config("MCAC") == "4096" ? "2048" : "4096";
    m_link->SendConfiguration({ConfigPart{"MCAC=" + channels + ";", false}});
    ASSERT_TRUE(SettleSends());
    ASSERT_EQ(Device().Config("MCAC"), channels);
    Entry("MCAC").strValue = "not read";
    g_Data.configLoaded = 0;
    const auto started = std::chrono::steady_clock::now();
    Window().m_filePage.OnReadHardwareConfiguration();
    ASSERT_TRUE(PumpUntil([] { return g_Data.configLoaded != 0; }, 10000));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("[ timing   ] DPP Configuration read-back, immediate reply: %lld ms\n",
                static_cast<long long>(took.count()));
    RecordProperty("readback_ms", static_cast<int>(took.count()));
    EXPECT_EQ(Entry("MCAC").strValue, channels);
    EXPECT_EQ(platform::ToCodePage(Window().m_mcaPage.Combo("MCAC")->currentText()), channels) << "the pages reloaded";
}

TEST_F(WindowDeviceTest, CancelStopsAReadBackThatGetsNoReply)
{
    ASSERT_TRUE(Connect(MODEL_TQ4, "noreply=READBACK"));
    Open();
    // Cancel while the read-back waits (it runs inside this test's wait).
    QTimer::singleShot(1200, &Window(), [this] { Click(Window().Controls(), IDCANCEL); });
    const auto started = std::chrono::steady_clock::now();
    platform::PumpWait(2500);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(g_Data.configLoaded, 0);
    EXPECT_EQ(Requests("REQ_READBACK"), 1) << "not asked again after Cancel";
    // Without Cancel the read-back would have asked twice more and waited
    // five seconds.
    EXPECT_LT(elapsed, std::chrono::milliseconds(4000));
}

// A TQ4 with its KB7 board, positive input and positive high voltage: both
// pages warn; the polarity buttons and the input choice take the warning
// away or bring it back at once.
TEST_F(WindowDeviceTest, ThePolarityWarningFollowsTheHighVoltageAndTheInput)
{
    ASSERT_TRUE(Connect(MODEL_TQ4));
    ASSERT_EQ(Device().Config("AINP"), "POS");
    ASSERT_GT(std::stoi(Device().Config("HVSE")), 0);
    ASSERT_TRUE(OpenAndLoad());
    ShowPage(PAGE_POWER);
    CPowerPage& power = Window().m_powerPage;
    auto* powerWarning = power.Controls().Get<CLabel>(IDC_HV_WARNINGS);
    EXPECT_FALSE(powerWarning->isHidden());
    EXPECT_NE(powerWarning->GetText().find("BOTH + (POS)"), std::string::npos);

    power.Controls().Get<QRadioButton>(IDC_POWER_HV_NEGATIVE)->click();
    EXPECT_TRUE(powerWarning->isHidden());
    Type(power.Edit("HVSE"), "250");
    EXPECT_TRUE(powerWarning->isHidden()) << "raising it keeps the sign shown";
    EXPECT_EQ(Entry("HVSE").strEditText, "-250");

    ShowPage(PAGE_GAINPZ);
    CGainPzPage& gain = Window().m_gainPzPage;
    auto* gainWarning = gain.Controls().Get<CLabel>(IDC_HV_WARNINGS);
    EXPECT_TRUE(gainWarning->isHidden());
    Choose(gain.Combo("AINP"), "NEG");
    EXPECT_FALSE(gainWarning->isHidden());
    EXPECT_NE(gainWarning->GetText().find("BOTH - (NEG)"), std::string::npos);

    Click(Window().Controls(), IDOK);
    ASSERT_TRUE(SettleSends());
    EXPECT_EQ(Device().Config("HVSE"), "-250") << "the signed value shown is the one sent";
}

// The same against the pivlar-devsim program, whose log file is read.
TEST_F(WindowDeviceTest, AnEditReachesThePivlarDevsimProgram)
{
    const std::string log = m_home.File("devsim.log");
    m_address = testsupport::OwnLoopback(24);
    testsupport::DevsimProcess devsim(QStringLiteral(PIVLAR_DEVSIM_PATH),
                                      {"--model", "VN2", "--udp", QString::fromStdString(
                                                                       platform::UdpAddressText(m_address) + ":0"),
                                       "--log", QString::fromStdString(log)});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ASSERT_TRUE(m_link->Connect(m_address, static_cast<WORD>(devsim.Port("udp"))));
    ASSERT_TRUE(OpenAndLoad());
    ShowPage(PAGE_MISC);
    Choose(Window().m_miscPage.Combo("TPMO"), "+DBL");
    Click(Window().Controls(), IDOK);
    ASSERT_TRUE(SettleSends());

    std::istringstream lines(testsupport::ReadFile(log));
    int configs = 0;
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("REQ_CONFIG_TEXT \"") == std::string::npos)
            continue;
        ++configs;
        found = found || line.find("TPMO=+DBL;") != std::string::npos;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(configs, static_cast<int>(m_link->handedOver.back().size()));
    ASSERT_TRUE(OpenAndLoad());
    EXPECT_EQ(platform::ToCodePage(Window().m_miscPage.Combo("TPMO")->currentText()), "+DBL");
}

// A refusal of what the window sent shows in the window itself (not only
// behind it in the main window), and goes once the device takes a later send.
TEST_F(WindowDeviceTest, ARefusalOfATypedCommandShowsInTheWindowUntilAGoodSend)
{
    m_address = testsupport::OwnLoopback(25);
    testsupport::DevsimProcess devsim(QStringLiteral(PIVLAR_DEVSIM_PATH),
                                      {"--model", "TQ4", "--udp",
                                       QString::fromStdString(platform::UdpAddressText(m_address) + ":0")});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ASSERT_TRUE(m_link->Connect(m_address, static_cast<WORD>(devsim.Port("udp"))));
    ASSERT_TRUE(OpenAndLoad());
    EXPECT_EQ(Window().StatusText(), "Ready");

    TypeCommand("THSL=ABC;");
    ASSERT_TRUE(RunCommand(IDC_FILE_SEND_COMMAND));
    EXPECT_EQ(Window().StatusText(), "DPP error: Bad Parameter");
    // A prompt passing over the bar gives way to the refusal, not to "Ready".
    Window().SetStatusPrompt(IDS_IDLE_MESSAGE);
    EXPECT_EQ(Window().StatusText(), "DPP error: Bad Parameter");
    if (const char* dir = std::getenv("PIVLAR_GRAB_DIR"))
        Window().grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/config-refusal.png"));

    TypeCommand("THSL=2.5;");
    ASSERT_TRUE(RunCommand(IDC_FILE_SEND_COMMAND));
    EXPECT_EQ(Window().StatusText(), "Ready");
}

// Pile-Up Rejection chosen with the mouse at its item for a number, with no
// number typed beside it: neither Apply Now nor OK sends a configuration
// without the pile-up setting; the operator is told which setting waits for
// its number, and the window stays open. Typed, the number goes.
TEST_F(WindowDeviceTest, ASettingAtItsNumberItemWithoutANumberIsNeverSentEmpty)
{
    ASSERT_TRUE(Connect(MODEL_TQ4));
    ASSERT_TRUE(OpenAndLoad());
    const std::string pileUp = Device().Config("PURE");
    ASSERT_FALSE(pileUp.empty());
    ShowPage(PAGE_SHAPING);
    QComboBox* pure = Window().m_shapingPage.Combo("PURE");
    ASSERT_NE(pure, nullptr);
    const int number = pure->findText(QStringLiteral("###.###"));
    ASSERT_GE(number, 0);
    // Opened with a click, the item clicked in its list.
    QTest::mouseClick(pure, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return pure->view()->isVisible(); }, 5000));
    const QRect item = pure->view()->visualRect(pure->model()->index(number, 0));
    QTest::mouseMove(pure->view()->viewport(), item.center());
    QTest::mouseClick(pure->view()->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_TRUE(PumpUntil([&] { return !pure->view()->isVisible(); }, 5000));
    ASSERT_EQ(pure->currentIndex(), number);
    QLineEdit* interval = Window().m_shapingPage.Edit("PURE");
    ASSERT_TRUE(interval->isVisible());
    ASSERT_TRUE(interval->text().isEmpty());

    const std::size_t sent = ConfigTexts().size();
    const std::string told =
        "Nothing was sent: these settings stand at the item for a number, and no number is typed beside it:\r\n"
        "PURE (PUR Interval On/Off)\r\nType a number beside each, or choose another item.";
    for (int button : {ID_APPLY_NOW, IDOK}) {
        SCOPED_TRACE(button);
        m_prompter.shown.clear();
        QTest::mouseClick(Window().Controls().Get<QAbstractButton>(button), Qt::LeftButton);
        EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{told});
        EXPECT_TRUE(Window().isVisible());
        EXPECT_TRUE(m_link->handedOver.empty());
    }
    EXPECT_EQ(ConfigTexts().size(), sent);
    EXPECT_EQ(Device().Config("PURE"), pileUp);

    m_prompter.shown.clear();
    QTest::mouseClick(interval, Qt::LeftButton);
    QTest::keyClicks(interval, QStringLiteral("1.5"));
    QTest::mouseClick(Window().Controls().Get<QAbstractButton>(ID_APPLY_NOW), Qt::LeftButton);
    ASSERT_TRUE(SettleSends());
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
    ASSERT_EQ(m_link->handedOver.size(), 1u);
    EXPECT_DOUBLE_EQ(std::strtod(Device().Config("PURE").c_str(), nullptr), 1.5);
}

// A TQ4-X with its gain option: its steps times its fine gains make 2.40 to
// 112.12 of the page's range of 3.00 to 150. A total asked beyond them is
// set by the device to what they make; a total they cannot make (from a
// file) is said to be so on the Gain page, with the nearest product the
// steps make.
TEST_F(WindowDeviceTest, TheGainPageSaysWhenTheStepsCannotMakeTheTotal)
{
    ASSERT_TRUE(Connect(MODEL_TQ4X));
    m_link->SendConfiguration({ConfigPart{"GAIN=120;", false}});
    ASSERT_TRUE(SettleSends());
    EXPECT_EQ(Device().Config("GAIA"), "6");
    EXPECT_EQ(Device().Config("GAIF"), "1.400");
    EXPECT_EQ(Device().Config("GAIN"), "112.123") << "the device holds a total its steps make";

    ASSERT_TRUE(OpenAndLoad());
    ShowPage(PAGE_GAINPZ);
    CGainPzPage& gain = Window().m_gainPzPage;
    auto* warning = gain.Controls().Get<CLabel>(IDC_GAIN_RANGE_WARNING);
    EXPECT_EQ(gain.Controls().GetText(IDC_GAIN_LIMITS), "3.00 to 150");
    EXPECT_EQ(platform::ToCodePage(gain.Edit("GAIN")->text()), "112.123");
    EXPECT_TRUE(warning->isHidden()) << warning->GetText();

    const std::string file = m_home.File("gain.txt");
    testsupport::WriteFile(file, "[TQ4 Configuration File]\nGAIA=6;\nGAIF=1.400;\nGAIN=120.000;\n");
    m_prompter.fileAnswers.push_back({file});
    Click(Window().m_filePage.Controls(), IDC_FILE_OPEN);
    ASSERT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
    ShowPage(PAGE_GAINPZ);
    EXPECT_EQ(platform::ToCodePage(gain.Edit("GAIN")->text()), "120.000");
    EXPECT_EQ(gain.Controls().GetText(IDC_GAIN_COMPUTED_TOTAL), "112.123x");
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->GetText(), "Total Gain 120.000 cannot be made from the coarse steps and fine gain: the nearest "
                                  "they make is 112.123x (step 6 = 80.088 x fine 1.400)");
    if (const char* dir = std::getenv("PIVLAR_GRAB_DIR"))
        Window().grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/gain-unmade-total.png"));
}
