// The production tools on the plot's keys in the running program: Ctrl+B
// (background test), Ctrl+W (part-number table to INI) and Z (the
// hardware-under-test wizard, whose notes reach pivlar-devsim's misc-data
// area), each only on a station whose files lay beside the program at
// start-up.
#include "tests/app/DeviceFixture.h"
#include "tests/support/HubDeviceState.h"

#include "app/info/Info.h"
#include "app/plot/Plot.h"
#include "external/dialogs/AddNoteDlg.h"
#include "spectrum/PrintHeader.h"
#include "spectrum/TextClipboard.h"
#include "spectrum/dialogs/QtTextClipboard.h"
#include "tests/external_dialogs/WizardDriver.h"
#include "tests/support/DialogAnswerer.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace apptest;

namespace {

class ProductionTools : public DeviceFrame {
protected:
    void Install(const std::string& fixture, const std::string& name)
    {
        PutProgramFile(name, testsupport::ReadFile(std::string(PIVLAR_EXTERNAL_FIXTURES) + fixture));
    }
    void InstallStation()
    {
        for (const char* name : {"DetPnd_PIVLAR.ini", "MyParts.ini", "M1PartNumberTable.csv"})
            Install(name, name);
    }
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(g_Data.pPlot, key, modifiers);
    }
    static std::string Expected(const std::string& fixture)
    {
        return testsupport::ReadFile(std::string(PIVLAR_EXTERNAL_FIXTURES) + fixture);
    }
};

// Counts the paints a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// What the window's backing store holds where w is.
QImage OnScreen(QWidget* w)
{
    QWidget* top = w->window();
    return top->screen()
        ->grabWindow(top->winId())
        .toImage()
        .copy(QRect(w->mapTo(top, QPoint(0, 0)), w->size()))
        .convertToFormat(QImage::Format_RGB32);
}

// The misc-data area the device keeps.
Bytes MiscDataOf(std::uint16_t port)
{
    const Bytes reply = RequestOverUdp(port, RequestPacket(REQ_MISC_DATA));
    sim::Packet packet;
    std::size_t total = 0;
    if (sim::PacketCodec::Decode(reply.data(), reply.size(), packet, total) != sim::PacketCodec::Result::Ok)
        return {};
    return packet.data;
}

} // namespace

TEST_F(ProductionTools, KeysDoNothingWithoutTheStationFilesAtStartUp)
{
    ASSERT_TRUE(Start());
    // Copied there after start-up: too late.
    InstallStation();
    testsupport::DialogAnswerer<CAddNoteDlg> wizard([](CAddNoteDlg& w) { w.reject(); });
    Key(Qt::Key_B, Qt::ControlModifier);
    Key(Qt::Key_W, Qt::ControlModifier);
    Key(Qt::Key_Z);
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(m_prompter.shown.empty());
    EXPECT_EQ(wizard.Answered(), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(HomeFile("M1PartNumberTable.ini"))));
}

TEST_F(ProductionTools, CtrlBOffersTheBackgroundReportForTheClipboard)
{
    InstallStation();
    ASSERT_TRUE(Start());
    // The program's clipboard, as it has it.
    QtTextClipboard qtClipboard;
    SetTextClipboard(&qtClipboard);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The live spectrum has no regions: that is the whole report.
    const std::string report = "No ROIs in spectrum.\r\n, Please calibrate before test.";

    m_prompter.messageAnswers = {IDNO};
    Key(Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text, report + "\r\n\r\nCopy to Clipboard?");
    EXPECT_EQ(m_prompter.shown[0].caption, "Background Test");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    m_prompter.messageAnswers = {IDYES};
    Key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Background Test\r\n\r\n" + report + "\r\n");
    SetTextClipboard(nullptr);
}

// The wizard's station without the table: the wizard says Ctrl+W makes it,
// and Ctrl+W does so from a table put beside the program after start-up,
// or says which file it misses.
TEST_F(ProductionTools, CtrlWMakesTheTableFromACsvCopiedAfterStartUpOrSaysWhatIsMissing)
{
    for (const char* name : {"DetPnd_PIVLAR.ini", "MyParts.ini"})
        Install(name, name);
    ASSERT_TRUE(Start());
    Key(Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_NE(m_prompter.shown[0].text.find("/M1PartNumberTable.csv is missing"), std::string::npos)
        << m_prompter.shown[0].text;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(HomeFile("M1PartNumberTable.ini"))));

    Install("M1PartNumberTable.csv", "M1PartNumberTable.csv");
    Key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(m_prompter.shown.size(), 1u) << m_prompter.shown.back().text;
    EXPECT_EQ(testsupport::ReadFile(HomeFile("M1PartNumberTable.ini")), Expected("M1PartNumberTable.expected.ini"));
    EXPECT_EQ(Pane(0), "Part-number table written to " + HomeFile("M1PartNumberTable.ini"));
}

TEST_F(ProductionTools, CtrlWThenZWritesTheNotesIntoTheDevice)
{
    DevsimProgram devsim({"--udp", "127.0.0.1:0", "--serial", "8104"});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    const auto port = static_cast<std::uint16_t>(devsim.Port("udp"));
    const Bytes before = MiscDataOf(port);
    ASSERT_EQ(before.size(), DPP_MISC_DATA_SIZE);

    InstallStation();
    SetStored("device_type", 10);
    ASSERT_TRUE(Start());
    // The part-number table the wizard reads, made from the CSV beside the
    // program.
    Key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(testsupport::ReadFile(HomeFile("M1PartNumberTable.ini")), Expected("M1PartNumberTable.expected.ini"));

    ConnectUdp(port);
    testsupport::HubDevice().deviceData.dPeakingTime = 0.8;
    testsupport::HubDevice().deviceData.strDetectorTemp = "230.0K";
    testsupport::HubDevice().deviceData.dHvSetting = -110.0;
    testsupport::TempDir spectra;
    int finished = 0;
    testsupport::DialogAnswerer<CAddNoteDlg> wizard([&](CAddNoteDlg& w) {
        wizardtest::FillHardware(w);
        wizardtest::FillSystem(w, m_prompter, spectra.Path().substr(0, spectra.Path().size() - 1));
        wizardtest::FillPerformance(w);
        finished = wizardtest::Nav(w, ID_WIZFINISH)->isEnabled();
        wizardtest::Nav(w, ID_WIZFINISH)->click();
    });
    ASSERT_NE(Live()->m_header.m_strTag, "Fe55");
    Key(Qt::Key_Z);
    ASSERT_EQ(wizard.Answered(), 1);
    // The live spectrum is named for the file it will be saved as, but no
    // file holds its counts yet: the title shows the new description at
    // once and names no file; the info pane repaints to show the new tag.
    EXPECT_EQ(Live()->m_header.m_strPath, spectra.Path() + "JQ 4711_7mm2_450uM_0.8uS_Fe55_Acme.mca");
    EXPECT_EQ(Frame().windowTitle().toStdString(), std::string("Velmor Pivlar     ") + kUnsavedFileName + "     Acme");
    CInfo* info = g_Data.pInfoPane;
    PaintCount infoPaints(info);
    ASSERT_TRUE(PumpUntil([&] { return infoPaints.paints > 0; }, 15000)) << "the info pane was not repainted";
    // Its tag row, on screen, is what the pane draws now.
    const QRect tagRow(0, info->m_nTextHeight + info->m_nLineHeight, info->width(), info->m_nLineHeight);
    EXPECT_EQ(OnScreen(info).copy(tagRow), info->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(tagRow));
    EXPECT_TRUE(finished);
    // No complaint about the table; the summary closes the run.
    ASSERT_FALSE(m_prompter.shown.empty());
    EXPECT_EQ(m_prompter.shown.back().text.substr(0, 14), "File: \n======\n");
    EXPECT_EQ(m_prompter.shown.size(), 1u) << m_prompter.shown.front().text;

    const CSpectrumHeader& live = g_Data.spectraList.m_apSpectra[0]->m_header;
    EXPECT_EQ(live.m_strTag, "Fe55");
    EXPECT_EQ(live.m_strPath, spectra.Path() + "JQ 4711_7mm2_450uM_0.8uS_Fe55_Acme.mca");
    EXPECT_EQ(live.m_strGenNotes, "VN2 S/N: 4711");

    // In the device: the title as it was, then the hardware line and the
    // temperature-first performance line cut after the high voltage.
    const std::string notes = "<gen>VN2 S/N: 4711\r\n"
                              "<not>T = 230.0 Degrees K, FWHM@0.000keV:0eV, HV Bias: -110.0 Volts, \r\n";
    Bytes expected(before.begin(), before.begin() + DPP_MISC_NOTES_OFFSET);
    expected.insert(expected.end(), notes.begin(), notes.end());
    expected.resize(DPP_MISC_DATA_SIZE, 0);
    Bytes after;
    EXPECT_TRUE(PumpUntil(
        [&] {
            after = MiscDataOf(port);
            return after == expected;
        },
        5000));
    EXPECT_EQ(std::string(after.begin() + DPP_MISC_NOTES_OFFSET, after.end()),
              std::string(expected.begin() + DPP_MISC_NOTES_OFFSET, expected.end()));
    EXPECT_TRUE(Logged("OnWriteDeviceNotes"));
}
