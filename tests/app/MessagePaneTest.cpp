// What the main window's message pane says of the device session: after a
// stop, the session's own text, which the start/stop menu item does not
// write over; a refused configuration, until the device takes a later one;
// and an operator's message, which the state said again does not replace
// and which is whole in the pane's tooltip where the pane cuts it short.
#include "tests/app/DeviceFixture.h"

#include "tests/support/TempDir.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

using namespace apptest;

namespace {

class MessagePane : public DeviceFrame {};

} // namespace

TEST_F(MessagePane, AStopWhoseFinalSpectrumNeverCameSaysSoInThePane)
{
    // A long data period: the final spectrum's requests, not the watchdog,
    // decide what the pane says.
    SetStored("data_refresh", 20000);
    sim::SimOptions o;
    o.timeScale = 20;
    o.fault = "drop@SPECTRUM_STATUS=100%";
    StartDevice(o);
    ASSERT_TRUE(Start());
    ConnectUdp();

    CommandDone(ID_MCA_START);
    ASSERT_EQ(State(), ACQ_ACQUIRING);
    ASSERT_TRUE(Model().McaEnabled());

    // The final spectrum is asked for again and again, each time waiting
    // for its reply window.
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 60000)) << "the stop was not carried out";
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_EQ(Pane(0), "Acquisition stopped: the device's final spectrum did not come");
    EXPECT_EQ(StartItemText(), "&Start Acquisition\tF3");
    ASSERT_TRUE(PumpUntil([&] { return m_prompter.shown.size() == 1; }, 5000));
    EXPECT_NE(m_prompter.shown[0].text.find("not the device's final one"), std::string::npos)
        << m_prompter.shown[0].text;
}

// The refusal reaches the sender too, and a part the device takes is
// answered with no refusal.
TEST_F(MessagePane, ARefusedConfigurationShowsUntilTheDeviceTakesALaterOne)
{
    StartDevice({});
    ASSERT_TRUE(Start());
    ConnectUdp();
    std::vector<std::string> answers;
    const ConfigPartAnswer answered = [&](const std::string& refusal) { answers.push_back(refusal); };

    Session().EnqueueConfiguration({{"THSL=ABC;", false}}, answered);
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 1; }, 15000));
    EXPECT_EQ(answers[0], "DPP error: Bad Parameter");
    EXPECT_EQ(Pane(0), "DPP error: Bad Parameter");

    Session().EnqueueConfiguration({{"THSL=2.5;", false}}, answered);
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 2; }, 15000));
    EXPECT_EQ(answers[1], "");
    EXPECT_EQ(Pane(0), "Ready");
}

// The operator's own message stays while the acquisition says where it
// stands with every spectrum; a change of state, or a message of the
// device, takes its place.
TEST_F(MessagePane, AnOperatorsMessageStaysUntilThereIsNews)
{
    StartDevice({});
    ASSERT_TRUE(Start());
    testsupport::TempDir spectra;
    g_Data.pProfile->spectra_directory = spectra.Path();
    ConnectUdp();
    CommandDone(ID_MCA_START);
    ASSERT_EQ(State(), ACQ_ACQUIRING);
    ASSERT_EQ(Pane(0), "Acquisition started...");

    const auto spectraTaken = [&](int more) {
        const int polls = Requests("REQ_SPECTRUM_STATUS");
        return PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + more && Session().QueueIdle(); },
                         15000);
    };
    // The acquisition has said where it stands with a spectrum taken, so
    // what follows the capture is that state again.
    ASSERT_TRUE(spectraTaken(2));
    const std::string captured = "Window capture successful... saved as " + spectra.File("OVIK-tmp.bmp");
    Command(ID_FILE_CAPTURE_PLOT);
    EXPECT_EQ(Pane(0), captured);
    ASSERT_TRUE(spectraTaken(3));
    EXPECT_EQ(Pane(0), captured) << "the same state again is no news";

    // The acquisition stops: news.
    CommandDone(ID_MCA_START);
    ASSERT_NE(State(), ACQ_ACQUIRING);
    EXPECT_EQ(Pane(0), Session().AcqStatusText());
    EXPECT_NE(Pane(0), captured);

    // The device refuses a setting: news as well.
    Command(ID_FILE_CAPTURE_PLOT);
    ASSERT_EQ(Pane(0), captured);
    std::vector<std::string> answers;
    Session().EnqueueConfiguration({{"THSL=ABC;", false}},
                                   [&](const std::string& refusal) { answers.push_back(refusal); });
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 1; }, 15000));
    EXPECT_EQ(Pane(0), "DPP error: Bad Parameter");
}

// A message the pane cuts short (a path in a narrow window) is whole in the
// pane's tooltip; one it shows whole has none.
TEST_F(MessagePane, AMessageCutShortIsWholeInThePanesTooltip)
{
    ASSERT_TRUE(Start());
    testsupport::TempDir spectra;
    const std::string folder = spectra.Path() + std::string(120, 'd') + "/";
    g_Data.pProfile->spectra_directory = folder;
    Frame().resize(Frame().minimumWidth(), Frame().height());
    platform::PumpWait(20);
    CStatusBarEx& bar = Frame().StatusBar();
    const auto tipOver = [&bar](int pane) {
        QToolTip::hideText();
        EXPECT_TRUE(PumpUntil([] { return !QToolTip::isVisible(); }, 5000));
        const QPoint at = bar.GetItemRect(pane).center();
        QHelpEvent hover(QEvent::ToolTip, at, bar.mapToGlobal(at));
        QApplication::sendEvent(&bar, &hover);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };

    Command(ID_FILE_CAPTURE_PLOT);
    const std::string said = "Window capture successful... saved as " + folder + "OVIK-tmp.bmp";
    ASSERT_EQ(Pane(0), said);
    ASSERT_GT(bar.fontMetrics().horizontalAdvance(bar.GetPaneText(0)), bar.GetItemRect(0).width())
        << "the pane shows it whole";
    EXPECT_EQ(tipOver(0), said);

    Frame().SetStatusText(0, "Ready");
    EXPECT_EQ(tipOver(0), "") << "a text shown whole";
}
