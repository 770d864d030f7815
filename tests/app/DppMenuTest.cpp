// The DPP menu of the main window against the pivlar-devsim program over UDP
// on loopback, read from the program's request log: configuration texts
// sent and read back with their exact texts, a long text split into parts
// that each wait for the answer to the one before, the gain steps in both
// directions and at the ends of the range, Display Settings with its
// configuration box, and DPP Setup's configuration window showing the
// device's configuration and sending an edit, or refusing to send one that
// was not read.
#include "tests/app/DeviceFixture.h"
#include "tests/support/HubDeviceState.h"

#include "app/info/Info.h"
#include "app/info/InfoRows.h"
#include "core/Format.h"
#include "dppconfig/ConfigWindowState.h"
#include "dppconfig/pages/MsgBox.h"
#include "dppconfig/pages/TQ4CfgWnd.h"
#include "platform/CodePage.h"
#include "tests/support/DialogAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <iterator>

using namespace apptest;

namespace {

// One request line of the simulator's log: its kind and its data (the
// text without its quotes).
struct LoggedRequest {
    std::string kind;
    std::string data;
    // When the device received it, milliseconds into the day of its log.
    long long ms = 0;
};

// The time of day a log line begins with ("2026-12-16 01:21:45.167 ..."),
// in milliseconds.
long long LineMs(const std::string& line)
{
    int h = 0, m = 0, sec = 0, milli = 0;
    if (line.size() < 23 || std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &sec, &milli) != 4)
        return -1;
    return ((h * 60LL + m) * 60 + sec) * 1000 + milli;
}

class DppMenuFrame : public DeviceFrame {
protected:
    void TearDown() override
    {
        DeviceFrame::TearDown();
        m_devsim.reset();
    }

    // pivlar-devsim of a model on a loopback UDP port, and the program
    // connected to it (the model taken from the device's status).
    void StartConnected(const QString& model, const QString& fault = {})
    {
        QStringList args{"--model", model, "--udp", "127.0.0.1:0", "--log", QString::fromStdString(DevsimLog())};
        if (!fault.isEmpty())
            args << "--fault" << fault;
        m_devsim = std::make_unique<DevsimProgram>(args);
        ASSERT_TRUE(m_devsim->WaitReady()) << m_devsim->Errors();
        ASSERT_TRUE(Start());
        ConnectUdp(static_cast<std::uint16_t>(m_devsim->Port("udp")));
        // The model's read-back list follows the device's status (its options).
        CheckConnectionUntilAStatusCame();
    }
    std::string DevsimLog() const { return m_log->File("devsim.log"); }

    // The requests the device received, in order (faults it injected left
    // out).
    std::vector<LoggedRequest> Logged() const
    {
        std::vector<LoggedRequest> out;
        std::istringstream in(testsupport::ReadFile(DevsimLog()));
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find(" REQ_");
            if (at == std::string::npos || line.find(" fault") != std::string::npos)
                continue;
            const std::size_t end = line.find(' ', at + 1);
            LoggedRequest r{line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1), {},
                            LineMs(line)};
            if (end != std::string::npos) {
                r.data = line.substr(end + 1);
                if (r.data.size() >= 2 && r.data.front() == '"' && r.data.back() == '"')
                    r.data = r.data.substr(1, r.data.size() - 2);
            }
            out.push_back(r);
        }
        return out;
    }
    std::vector<std::string> Texts(const std::string& kind) const
    {
        std::vector<std::string> texts;
        for (const LoggedRequest& r : Logged())
            if (r.kind == kind)
                texts.push_back(r.data);
        return texts;
    }
    std::vector<std::string> ConfigTexts() const { return Texts("REQ_CONFIG_TEXT"); }
    // Waits until the device has received count configuration texts and the
    // standard read-back after the last one has come back.
    bool WaitForConfigTexts(std::size_t count)
    {
        return PumpUntil([&] { return ConfigTexts().size() >= count && Settled(); }, 15000);
    }
    // Nothing was asked of the device: what the window queued for the
    // session has been handled, and nothing waits to go.
    bool NothingAsked()
    {
        platform::PumpPending();
        return Settled();
    }
    // A configuration handed to the session as the senders hand it: queued
    // on its handle.
    void Post(const std::string& text, bool full) { Session().PostConfiguration(text, full); }

    std::unique_ptr<DevsimProgram> m_devsim;
};

std::string ComboText(const QComboBox* combo)
{
    return combo ? platform::ToCodePage(combo->currentText()) : std::string("(none)");
}

void Choose(QComboBox* combo, const std::string& text)
{
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(platform::FromCodePage(text), Qt::MatchExactly);
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void ShowPage(CTQ4CfgWnd& window, int page)
{
    window.OnPageCommand(CCfgPropSheet::kPageCommands[static_cast<std::size_t>(page)]);
}

void Press(ui::CControlMap& controls, int id)
{
    auto* button = controls.Get<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Saved as a picture when PIVLAR_GRAB_DIR names a folder.
void Grab(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("PIVLAR_GRAB_DIR");
    if (!dir.isEmpty())
        widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

TEST_F(DppMenuFrame, ReadBackAndSendCarryTheirExactTextsAndEachSendIsReadBack)
{
    StartConnected("TQ4");
    testsupport::HubDevice().strReadbackText.clear();
    Session().ReadBackConfiguration();
    ASSERT_TRUE(PumpUntil([] { return !testsupport::HubDevice().strReadbackText.empty(); }, 15000));
    const std::vector<std::string> asked = Texts("REQ_READBACK");
    ASSERT_EQ(asked.size(), 1u);
    // The full list of the connected model: a TQ4 with the KB7 board and
    // the extended gains on board configuration A asks for the high
    // voltage, the cooler and the pole-zero settings too, and for none of
    // the keys of other models.
    EXPECT_EQ(asked[0],
              "RESC=?;CLCK=?;TPEA=?;GAIF=?;GAIN=?;RESL=?;TFLA=?;TPFA=?;PURE=?;RTDE=?;MCAS=?;MCAC=?;SOFF=?;"
              "AINP=?;INOF=?;GAIA=?;CUSP=?;PURS=?;PDMD=?;THSL=?;TLLD=?;THFA=?;DACO=?;DACF=?;RTDS=?;RTDT=?;"
              "BLRM=?;BLRD=?;BLRU=?;GATE=?;AUO1=?;PRET=?;PRER=?;PREC=?;PRCL=?;PRCH=?;HVSE=?;TECS=?;PAPZ=?;"
              "PAPS=?;SCOE=?;SCOT=?;SCOG=?;MCSL=?;MCSH=?;MCST=?;AUO2=?;TPMO=?;GPED=?;GPIN=?;GPME=?;GPGA=?;"
              "GPMC=?;MCAE=?;BOOT=?;");
    EXPECT_EQ(asked[0].rfind("RESC=?;", 0), 0u) << asked[0];
    EXPECT_NE(testsupport::HubDevice().strReadbackText.find("MCAC="), std::string::npos) << testsupport::HubDevice().strReadbackText;

    const struct {
        const char* text;
        bool full;
        const char* sent;
    } cases[] = {
        // A whole configuration is upper-cased and loses what the model
        // does not take (the TQ4 sends its total gain, not the coarse one).
        {"mcac=2048;GAIA=2;TPEA=9.6;", true, "MCAC=2048;TPEA=9.6;"},
        // A part of one goes as it is.
        {"GAIA=2;", false, "GAIA=2;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t before = ConfigTexts().size();
        const std::size_t readbacks = Texts("REQ_READBACK").size();
        Post(c.text, c.full);
        ASSERT_TRUE(WaitForConfigTexts(before + 1));
        const std::vector<std::string> texts = ConfigTexts();
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back(), c.sent);
        // The standard settings are read back after it.
        const std::vector<std::string> after = Texts("REQ_READBACK");
        ASSERT_EQ(after.size(), readbacks + 1);
        EXPECT_EQ(after.back().rfind("CLCK=?;TPEA=?;GAIN=?;", 0), 0u) << after.back();
    }
    EXPECT_EQ(testsupport::HubDevice().deviceData.nChannelCount, 2048) << "the read-back after the send shows the device's new value";
}

// The info pane shows what the read-back after a send brought (the channel
// count here) without waiting for an acquisition to redraw it.
TEST_F(DppMenuFrame, TheInfoPaneIsRedrawnWithTheValuesReadBackAfterASend)
{
    StartConnected("TQ4");
    ASSERT_NE(g_Data.pInfoPane, nullptr);
    ASSERT_NE(testsupport::HubDevice().deviceData.nChannelCount, 4096);
    // Paints of the pane from the moment the read-back has been taken.
    int paints = 0;
    class PaintCount : public QObject {
    public:
        explicit PaintCount(int& count) : m_count(count) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && testsupport::HubDevice().deviceData.nChannelCount == 4096)
                ++m_count;
            return false;
        }
        int& m_count;
    } watch(paints);
    g_Data.pInfoPane->installEventFilter(&watch);
    Post("MCAC=4096;", false);
    ASSERT_TRUE(WaitForConfigTexts(1));
    EXPECT_EQ(testsupport::HubDevice().deviceData.nChannelCount, 4096);
    EXPECT_TRUE(PumpUntil([&] { return paints > 0; }, 15000));
    g_Data.pInfoPane->removeEventFilter(&watch);
}

// A read-back of a few settings (the configuration window's Read COMMAND
// Setting, the sample changer's AU34) changes what it read and nothing
// else: the info pane keeps the gain, the thresholds, the peaking time and
// the presets the device told before.
TEST_F(DppMenuFrame, APartialReadBackLeavesWhatItDidNotRead)
{
    StartConnected("TQ4");
    Post("THFA=10.25;THSL=1.25;TPEA=4.8;GAIN=12.5;PRET=60;", false);
    ASSERT_TRUE(WaitForConfigTexts(1));
    const auto valueOf = [](const char* label) {
        const std::vector<CInfoItem> rows = CInfoRows::Build(CInfoRows::Gather(g_Data.acqSession));
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const CInfoItem& i) {
            return i.column == InfoColumn::Label && i.text == label;
        });
        std::string value;
        for (const CInfoItem& i : rows)
            if (at != rows.end() && i.row == at->row && i.column == InfoColumn::Value)
                value = i.text;
        return value;
    };
    const char* const labels[] = {"LLD Thresh", "Fast Thresh", "Peak Time", "Gain", "Preset Mode", "Preset      "};
    std::vector<std::string> before;
    for (const char* label : labels)
        before.push_back(valueOf(label));
    EXPECT_EQ(before, (std::vector<std::string>{"1.25% FS", "10.25", "4.8uS", "12.500x", "Acq", "60.0"}));

    // The device's answer to each, as the session hands it on.
    const auto readBack = [this](const std::string& queries) {
        Session().ClearPendingConfiguration();
        Session().PostReadBackSetting(queries);
        std::string answer;
        EXPECT_TRUE(PumpUntil([&] { return Session().TakeReadback(answer); }, 15000)) << queries;
        return answer;
    };
    EXPECT_EQ(readBack("THSL=?;TPEA=?;"), "THSL=1.250;\r\nTPEA=4.800;\r\n");
    EXPECT_EQ(readBack("AU34=?;"), "") << "the TQ4 has no sample changer to answer for";
    for (std::size_t i = 0; i < std::size(labels); ++i)
        EXPECT_EQ(valueOf(labels[i]), before[i]) << labels[i];

    // What it read, it shows.
    testsupport::HubDevice().deviceData.dSlowThreshold = 9.0;
    testsupport::HubDevice().deviceData.dFastThreshold = 9.5;
    EXPECT_EQ(readBack("THSL=?;"), "THSL=1.250;\r\n");
    EXPECT_EQ(valueOf("LLD Thresh"), "1.25% FS");
    EXPECT_EQ(valueOf("Fast Thresh"), "9.50");
}

// A text longer than one request goes out in parts at command boundaries,
// in order, the next only after the device has answered the one before (or
// its time-out has passed), with the standard read-back between them.
TEST_F(DppMenuFrame, ALongTextGoesOutInPartsEachAfterTheAnswerToTheOneBefore)
{
    // The first part is never answered.
    StartConnected("TQ4", "noreply@CONFIG_TEXT=1");
    std::string text;
    for (int i = 1; i <= 150; ++i)
        text += CStringFormatter::Format("PRET=%d;", i);
    ASSERT_GT(text.size(), 2 * DPP_MAX_REQUEST_DATA);

    Post(text, false);
    ASSERT_TRUE(WaitForConfigTexts(3));

    const std::vector<std::string> parts = ConfigTexts();
    ASSERT_EQ(parts.size(), 3u);
    std::string joined;
    for (const std::string& part : parts) {
        EXPECT_LE(part.size(), DPP_MAX_REQUEST_DATA);
        EXPECT_EQ(part.back(), ';');
        joined += part;
    }
    EXPECT_EQ(joined, text) << "nothing lost, nothing out of order";
    EXPECT_GT(parts[0].size(), DPP_MAX_REQUEST_DATA - 10) << "each part as full as whole commands let it be";

    // Configuration, read-back, configuration, read-back, ...
    std::vector<std::string> kinds;
    for (const LoggedRequest& r : Logged())
        if (r.kind == "REQ_CONFIG_TEXT" || r.kind == "REQ_READBACK")
            kinds.push_back(r.kind);
    const std::vector<std::string> expected = {"REQ_CONFIG_TEXT", "REQ_READBACK",    "REQ_CONFIG_TEXT",
                                               "REQ_READBACK",    "REQ_CONFIG_TEXT", "REQ_READBACK"};
    EXPECT_EQ(kinds, expected);
    // The unanswered first part held back what followed it: on the wire,
    // nothing went until its reply could no longer come, and no reply is
    // given up sooner than 300 ms.
    const std::vector<LoggedRequest> logged = Logged();
    const auto first = std::find_if(logged.begin(), logged.end(),
                                    [](const LoggedRequest& r) { return r.kind == "REQ_CONFIG_TEXT"; });
    ASSERT_NE(first, logged.end());
    ASSERT_NE(std::next(first), logged.end());
    EXPECT_GE(std::next(first)->ms - first->ms, 300) << std::next(first)->kind << " went too soon";
    EXPECT_EQ(testsupport::HubDevice().deviceData.dPresetTime, 150) << "the last part is the device's last word";
}

TEST_F(DppMenuFrame, GainStepsInBothDirectionsStayInTheRangeAndShowWhatWasSent)
{
    StartConnected("TQ4");
    // This TQ4 has the extended gain range, 0.75 to 250.
    ASSERT_NE(testsupport::HubDevice().dppStatus.ExtendedGainTQ4, 0);
    const struct {
        const char* gain;
        double delta;
        UINT command;
        const char* shown;
        const char* sent;
        bool toolbar; // the toolbar's button, else the menu command
        double held;  // the total the device then holds (its steps make 0.75 to 212.979)
    } cases[] = {
        {"12.50x", 1.0, ID_DPP_INCREMENT_GAIN, "13.50x", "GAIN=13.500;", false, 13.5},
        {"12.50x", 0.1, ID_DPP_DECREMENT_GAIN, "12.40x", "GAIN=12.400;", true, 12.4},
        // The top and the bottom of the range.
        {"249.50x", 1.0, ID_DPP_INCREMENT_GAIN, "250.00x", "GAIN=250.000;", true, 212.979},
        {"250.00x", 1.0, ID_DPP_INCREMENT_GAIN, "250.00x", "GAIN=250.000;", false, 212.979},
        {"1.00x", 1.0, ID_DPP_DECREMENT_GAIN, "0.75x", "GAIN=0.750;", false, 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gain) + (c.command == ID_DPP_INCREMENT_GAIN ? " up" : " down"));
        testsupport::HubDevice().deviceData.strGainA = c.gain;
        testsupport::HubDevice().deviceData.dGainStep = c.delta;
        const std::size_t before = ConfigTexts().size();
        if (c.toolbar) {
            CToolBar& bar = Frame().ToolBar();
            Frame().OnIdleUpdateCmdUI();
            ASSERT_TRUE(bar.IsButtonEnabled(c.command));
            bar.GetButtonAction(bar.CommandToIndex(c.command))->trigger();
        } else {
            Command(c.command);
        }
        EXPECT_EQ(testsupport::HubDevice().deviceData.strGainA, c.shown);
        ASSERT_TRUE(WaitForConfigTexts(before + 1));
        EXPECT_EQ(ConfigTexts().back(), c.sent);
        // The read-back after the step shows the gain the device took: at the
        // top of the range, the most its steps make.
        EXPECT_EQ(std::strtod(testsupport::HubDevice().deviceData.strGainA.c_str(), nullptr), c.held);
    }

    // A whole configuration left pending by someone else does not take the
    // step's place, and the step goes as a part (unfiltered).
    testsupport::HubDevice().strPendingConfig = "MCAC=512;";
    testsupport::HubDevice().bPendingConfigFull = 1;
    testsupport::HubDevice().deviceData.strGainA = "10.00x";
    // The delta commands set the step of the next gain command.
    testsupport::HubDevice().deviceData.dGainStep = 1.0;
    Command(ID_DPP_MULTIPLY_DELTA);
    EXPECT_EQ(testsupport::HubDevice().deviceData.dGainStep, 10.0);
    const std::size_t before = ConfigTexts().size();
    Command(ID_DPP_INCREMENT_GAIN);
    ASSERT_TRUE(WaitForConfigTexts(before + 1));
    EXPECT_EQ(ConfigTexts().back(), "GAIN=20.000;");
    EXPECT_EQ(ConfigTexts().size(), before + 1);
    Command(ID_DPP_DIVIDE_DELTA);
    Command(ID_DPP_DIVIDE_DELTA);
    EXPECT_DOUBLE_EQ(testsupport::HubDevice().deviceData.dGainStep, 0.1);
}

TEST_F(DppMenuFrame, TheOrvelDStepsBetweenItsTwoInputRanges)
{
    StartConnected("OrvelD");
    ASSERT_EQ(g_Data.pProfile->device_type, MODEL_ORVELD);
    testsupport::HubDevice().deviceData.strGainA = "1V";
    Command(ID_DPP_INCREMENT_GAIN);
    EXPECT_EQ(testsupport::HubDevice().deviceData.strGainA, "10V");
    ASSERT_TRUE(WaitForConfigTexts(1));
    EXPECT_EQ(ConfigTexts().back(), "GAIA=2;");
    EXPECT_EQ(testsupport::HubDevice().deviceData.strGainA, "10V") << "read back from the device";

    // At the top a second step does nothing.
    Command(ID_DPP_INCREMENT_GAIN);
    EXPECT_TRUE(NothingAsked());
    EXPECT_EQ(ConfigTexts().size(), 1u);

    Command(ID_DPP_DECREMENT_GAIN);
    EXPECT_EQ(testsupport::HubDevice().deviceData.strGainA, "1V");
    ASSERT_TRUE(WaitForConfigTexts(2));
    EXPECT_EQ(ConfigTexts().back(), "GAIA=1;");
    // The OrvelD's delta is always 1.
    Command(ID_DPP_MULTIPLY_DELTA);
    EXPECT_EQ(testsupport::HubDevice().deviceData.dGainStep, 1.0);
}

TEST_F(DppMenuFrame, GainCommandsNeedAConnectionAndAGain)
{
    StartConnected("TQ4");
    // Shown enabled only when they can act, on the toolbar and in the menu.
    const auto enabled = [this](UINT id) {
        Frame().OnIdleUpdateCmdUI();
        HMENU dpp = GetSubMenu(Frame().GetMenu(), 5);
        Frame().OnInitMenuPopup(dpp, 5, FALSE);
        const bool inMenu = !(GetMenuState(dpp, id, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_EQ(Frame().ToolBar().IsButtonEnabled(id), inMenu) << id;
        return inMenu;
    };
    testsupport::HubDevice().deviceData.strGainA = "12.50x";
    EXPECT_TRUE(enabled(ID_DPP_INCREMENT_GAIN));
    EXPECT_TRUE(enabled(ID_DPP_DECREMENT_GAIN));

    testsupport::HubDevice().deviceData.strGainA.clear();
    EXPECT_FALSE(enabled(ID_DPP_INCREMENT_GAIN));
    EXPECT_FALSE(enabled(ID_DPP_DECREMENT_GAIN));
    Command(ID_DPP_INCREMENT_GAIN);
    EXPECT_TRUE(testsupport::HubDevice().deviceData.strGainA.empty());

    testsupport::HubDevice().bConnected = 0;
    testsupport::HubDevice().deviceData.strGainA = "12.50x";
    EXPECT_FALSE(enabled(ID_DPP_INCREMENT_GAIN));
    EXPECT_FALSE(enabled(ID_DPP_DECREMENT_GAIN));
    // The delta and the configuration window need no device.
    EXPECT_TRUE(enabled(ID_DPP_MULTIPLY_DELTA));
    EXPECT_TRUE(enabled(ID_DPP_SETUP));
    Command(ID_DPP_INCREMENT_GAIN);
    Command(ID_DPP_DECREMENT_GAIN);
    EXPECT_TRUE(NothingAsked());
    EXPECT_EQ(testsupport::HubDevice().deviceData.strGainA, "12.50x");
    EXPECT_TRUE(ConfigTexts().empty());
}

// Display Settings: the live spectrum shows the connected device's
// configuration read back now; a stored spectrum its own.
TEST_F(DppMenuFrame, DisplaySettingsShowsTheDevicesOrTheStoredConfiguration)
{
    StartConnected("TQ4");
    struct Seen {
        std::string title, first, second;
        std::vector<bool> buttons;
    };
    std::vector<Seen> seen;
    testsupport::DialogAnswerer<CMsgBox> answer([&seen](CMsgBox& box) {
        Seen s{platform::ToCodePage(box.windowTitle()), box.FirstText(), box.SecondText(), {}};
        for (int id : {IDC_COPY_CONFIG_FILE, IDC_COPY_CONFIG_COMMANDS, IDC_COPY_CONFIG_DESCRIPTION})
            s.buttons.push_back(box.Controls().IsShown(id));
        seen.push_back(s);
        if (seen.size() == 1) {
            EXPECT_NE(box.m_strCommandsText.find("MCAC="), std::string::npos) << box.m_strCommandsText;
            Press(box.Controls(), IDC_COPY_CONFIG_COMMANDS);
            EXPECT_EQ(platform::ToCodePage(QApplication::clipboard()->text()), box.m_strCommandsText);
            Press(box.Controls(), IDC_COPY_CONFIG_FILE);
            EXPECT_EQ(platform::ToCodePage(QApplication::clipboard()->text()),
                      "[TQ4 Configuration File]\r\n" + box.m_strFileText + "\r\n\r\n");
            // The description's lines end in CR LF as the file's do, also
            // where a key gave way to its description.
            Press(box.Controls(), IDC_COPY_CONFIG_DESCRIPTION);
            const std::string description = platform::ToCodePage(QApplication::clipboard()->text());
            EXPECT_NE(description.find(";\r\n"), std::string::npos) << description;
            for (std::size_t at = description.find('\r'); at != std::string::npos; at = description.find('\r', at + 1))
                EXPECT_EQ(description.compare(at, 2, "\r\n"), 0) << "a bare CR at " << at;
            Grab(box, QStringLiteral("dpp-configuration-box"));
        }
        box.accept();
    });

    Command(ID_DPP_DISPLAY_SETTINGS);
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 1; }, 15000));
    EXPECT_EQ(Texts("REQ_READBACK").size(), 1u);
    EXPECT_EQ(seen[0].title, "DPP Configuration");
    EXPECT_EQ(seen[0].buttons, std::vector<bool>({true, true, true}));
    EXPECT_FALSE(seen[0].first.empty());
    EXPECT_FALSE(seen[0].second.empty()) << "a long configuration fills both fields";

    // A stored spectrum of a VN2: its own text, split at the line of the
    // first "=" after the middle; only the description can be copied.
    std::string stored;
    for (int i = 0; i < 12; ++i)
        stored += CStringFormatter::Format("K%03d=%03d;\r\n", i, i);
    auto* vn2 = new CSpectrum();
    vn2->m_header.m_strTag = "S1";
    vn2->m_nDeviceClass = MODEL_VN2;
    vn2->m_strDeviceText[0] = stored;
    ASSERT_TRUE(g_Data.spectraList.AddSpectrum(vn2, TRUE));
    Command(ID_DPP_DISPLAY_SETTINGS);
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }, 15000));
    EXPECT_EQ(seen[1].title, "VN2 Configuration");
    EXPECT_EQ(seen[1].buttons, std::vector<bool>({false, false, true}));
    EXPECT_EQ(seen[1].first, stored.substr(0, 6 * 11 - 1)) << "six lines, the last without its line feed";
    EXPECT_EQ(seen[1].second, stored.substr(6 * 11));

    // An older processor's spectrum: a plain box.
    auto* older = new CSpectrum();
    older->m_header.m_strTag = "S2";
    older->m_nDeviceClass = 2;
    older->m_strDeviceText[0] = "Rise = 6.4\r\n";
    ASSERT_TRUE(g_Data.spectraList.AddSpectrum(older, TRUE));
    Command(ID_DPP_DISPLAY_SETTINGS);
    ASSERT_FALSE(m_prompter.shown.empty());
    EXPECT_EQ(m_prompter.shown.back().caption, "S2 Spectrum Information");
    EXPECT_EQ(m_prompter.shown.back().text, "Rise = 6.4\r\n");

    // The live spectrum without a connection: nothing at all.
    g_Data.spectraList.SetActive(0);
    testsupport::HubDevice().bConnected = 0;
    const std::size_t boxes = m_prompter.shown.size();
    Command(ID_DPP_DISPLAY_SETTINGS);
    EXPECT_TRUE(NothingAsked());
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(m_prompter.shown.size(), boxes);
    EXPECT_EQ(Texts("REQ_READBACK").size(), 1u);
}

// DPP Setup opens the configuration window, which reads the device's
// configuration: every page shows it; an edit made there reaches the
// device, and Acquisition Setup opens the window again with the edit.
TEST_F(DppMenuFrame, DppSetupShowsTheDevicesConfigurationOnEveryPageAndSendsAnEdit)
{
    StartConnected("TQ4");
    // Values of the test's own choice, so that each page has one to show.
    Post("MCAC=2048;TPEA=9.6;AINP=NEG;HVSE=-150;DACO=INPUT;", false);
    ASSERT_TRUE(WaitForConfigTexts(1));
    const std::size_t sent = ConfigTexts().size();

    bool checked = false;
    {
        testsupport::DialogAnswerer<CTQ4CfgWnd> edit([&](CTQ4CfgWnd& w) {
            ASSERT_TRUE(PumpUntil([] { return g_Data.configLoaded != 0; }, 10000));
            EXPECT_EQ(w.m_filePage.Controls().GetText(IDC_FILE_CONFIG_NAME), "Hardware Configuration");
            Grab(w, QStringLiteral("dpp-setup-page0"));
            ShowPage(w, PAGE_MCA);
            EXPECT_EQ(ComboText(w.m_mcaPage.Combo("MCAC")), "2048");
            Grab(w, QStringLiteral("dpp-setup-page1"));
            ShowPage(w, PAGE_SHAPING);
            EXPECT_EQ(std::strtod(platform::ToCodePage(w.m_shapingPage.Edit("TPEA")->text()).c_str(), nullptr), 9.6);
            Grab(w, QStringLiteral("dpp-setup-page2"));
            ShowPage(w, PAGE_GAINPZ);
            EXPECT_EQ(ComboText(w.m_gainPzPage.Combo("AINP")), "NEG");
            Grab(w, QStringLiteral("dpp-setup-page3"));
            ShowPage(w, PAGE_POWER);
            EXPECT_EQ(platform::ToCodePage(w.m_powerPage.Edit("HVSE")->text()), "150");
            EXPECT_TRUE(w.m_powerPage.Controls().Get<QRadioButton>(IDC_POWER_HV_NEGATIVE)->isChecked());
            Grab(w, QStringLiteral("dpp-setup-page4"));
            ShowPage(w, PAGE_MISC);
            EXPECT_EQ(ComboText(w.m_miscPage.Combo("DACO")), "INPUT");
            Grab(w, QStringLiteral("dpp-setup-page5"));

            ShowPage(w, PAGE_MCA);
            Choose(w.m_mcaPage.Combo("MCAC"), "4096");
            checked = true;
            Press(w.Controls(), IDOK);
        });
        Command(ID_DPP_SETUP);
        EXPECT_EQ(edit.Answered(), 1);
    }
    ASSERT_TRUE(checked);
    ASSERT_TRUE(WaitForConfigTexts(sent + 1));
    std::string whole;
    for (std::size_t i = sent; i < ConfigTexts().size(); ++i)
        whole += ConfigTexts()[i];
    EXPECT_NE(whole.find("MCAC=4096;"), std::string::npos) << whole;
    EXPECT_NE(whole.find("DACO=INPUT;"), std::string::npos) << "the whole configuration goes";
    EXPECT_EQ(testsupport::HubDevice().deviceData.nChannelCount, 4096);

    // Acquisition Setup (its key F9) is the same window; Cancel sends
    // nothing.
    std::string shown;
    testsupport::DialogAnswerer<CTQ4CfgWnd> look([&](CTQ4CfgWnd& w) {
        ASSERT_TRUE(PumpUntil([] { return g_Data.configLoaded != 0; }, 10000));
        ShowPage(w, PAGE_MCA);
        shown = ComboText(w.m_mcaPage.Combo("MCAC"));
        Press(w.Controls(), IDCANCEL);
    });
    const std::size_t before = ConfigTexts().size();
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    QTest::keyClick(&Frame(), Qt::Key_F9);
    EXPECT_EQ(look.Answered(), 1);
    EXPECT_EQ(shown, "4096");
    EXPECT_TRUE(NothingAsked());
    EXPECT_EQ(ConfigTexts().size(), before);
}

// Read COMMAND Setting on the window's file page, over a device that
// answers at once and over one whose every read-back answer comes 1.5 s
// late: it waits for its own request's answer and shows it; an empty answer
// is said to be one, with the form a read-back takes for names typed without
// "=?".
struct ReadDevice {
    const char* name;
    const char* fault;
};

void PrintTo(const ReadDevice& device, std::ostream* out)
{
    *out << device.name;
}

class ReadCommandSetting : public DppMenuFrame, public ::testing::WithParamInterface<ReadDevice> {};

TEST_P(ReadCommandSetting, ShowsItsOwnAnswerOrSaysThatItWasEmptyAndTheFormToAsk)
{
    StartConnected("TQ4", QString::fromLatin1(GetParam().fault));
    struct Read {
        const char* typed;
        bool shown;   // the answer box
        std::string answer;
        std::vector<std::string> toldParts; // of the one message, when one is told
    };
    const std::vector<Read> reads = {
        {"TPEA=?;", true, "TPEA=", {}},
        {"tpea;gain;", false, "", {"TPEA;GAIN; with nothing", "=?; as in TPEA=?;GAIN=?;"}},
        // A read-back the device has none of the settings of.
        {"XQZW=?;", false, "", {"XQZW=?; with nothing", "none of these settings"}},
    };
    struct Seen {
        bool shown = false;
        std::string answer;
        std::vector<std::string> told;
    };
    std::vector<Seen> seen;
    testsupport::DialogAnswerer<CTQ4CfgWnd> read([&](CTQ4CfgWnd& w) {
        ASSERT_TRUE(PumpUntil([] { return g_Data.configLoaded != 0; }, 20000));
        ui::CControlMap& file = w.m_filePage.Controls();
        for (const Read& r : reads) {
            m_prompter.shown.clear();
            file.Get<QPlainTextEdit>(IDC_FILE_COMMAND_EDIT)->setPlainText(QString::fromLatin1(r.typed));
            Press(file, IDC_FILE_READ_COMMAND);
            // The button is off until its request has ended.
            ASSERT_TRUE(PumpUntil([&] { return file.IsEnabled(IDC_FILE_READ_COMMAND); }, 20000)) << r.typed;
            seen.push_back({file.IsShown(IDC_FILE_COMMAND_ANSWER), file.GetText(IDC_FILE_COMMAND_ANSWER),
                            m_prompter.Texts()});
        }
        m_prompter.shown.clear();
        Press(w.Controls(), IDCANCEL);
    });
    Command(ID_DPP_SETUP);
    ASSERT_EQ(read.Answered(), 1);
    ASSERT_EQ(seen.size(), reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(reads[i].typed);
        EXPECT_EQ(seen[i].shown, reads[i].shown);
        if (reads[i].shown) {
            EXPECT_EQ(seen[i].answer.rfind(reads[i].answer, 0), 0u) << seen[i].answer;
        }
        if (reads[i].toldParts.empty()) {
            EXPECT_TRUE(seen[i].told.empty()) << seen[i].told[0];
            continue;
        }
        ASSERT_EQ(seen[i].told.size(), 1u);
        for (const std::string& part : reads[i].toldParts)
            EXPECT_NE(seen[i].told[0].find(part), std::string::npos) << seen[i].told[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ReadCommandSetting,
                         ::testing::Values(ReadDevice{"Prompt", ""}, ReadDevice{"Slow", "delay@READBACK=1500ms"}),
                         [](const ::testing::TestParamInfo<ReadDevice>& info) { return std::string(info.param.name); });

TEST_F(DppMenuFrame, OkBeforeTheConfigurationWasReadSendsNothingAndSaysWhy)
{
    StartConnected("VN2");
    testsupport::DialogAnswerer<CTQ4CfgWnd> ok([](CTQ4CfgWnd& w) { Press(w.Controls(), IDOK); });
    Command(ID_DPP_SETUP);
    EXPECT_EQ(ok.Answered(), 1);
    ASSERT_FALSE(m_prompter.shown.empty());
    EXPECT_EQ(m_prompter.shown.back().text, CConfigWindowState::kNotReadMessage);
    // The window's own read may still be on its way as it closes: what
    // counts is that, once it has come, nothing was sent.
    Settle();
    EXPECT_TRUE(ConfigTexts().empty());
    EXPECT_EQ(g_Data.configLoaded, 0);
}
