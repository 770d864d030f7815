// What the main window's message pane says after the operator stops an
// acquisition: the session's own text, which the start/stop menu item does
// not write over.
#include "tests/app/DeviceFixture.h"

using namespace apptest;

namespace {

class StopPane : public DeviceFrame {};

} // namespace

TEST_F(StopPane, AStopWhoseFinalSpectrumNeverCameSaysSoInThePane)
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

    Command(ID_MCA_START);
    ASSERT_EQ(State(), ACQ_ACQUIRING);
    ASSERT_TRUE(PumpUntil([&] { return Model().McaEnabled(); }, 15000));

    Command(ID_MCA_START);
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_EQ(Pane(0), CAcqSession::kFinalSpectrumMissingText);
    EXPECT_EQ(StartItemText(), "&Start Acquisition\tF3");
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_NE(m_prompter.shown[0].text.find("not the device's final one"), std::string::npos)
        << m_prompter.shown[0].text;
}
