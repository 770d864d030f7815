// The main window's work over a link that loses datagrams each way, as a
// busy network does, while the device answers every request that reaches
// it: the simulator in-process behind a relay on loopback UDP that loses a
// seeded random share of the datagrams each way. A repeat run goes to its
// last step.
#include "tests/app/ProceduresFixture.h"
#include "tests/support/HubDeviceState.h"

#include "tests/support/ReplyRelay.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>

using namespace apptest;

namespace {

class LossyLink : public Procedures {
protected:
    // The device whose time runs fast, a relay before it that loses nothing
    // yet, and the window connected to it through the relay as the connect
    // sequence leaves it.
    void StartConnectedThroughRelay()
    {
        sim::SimOptions o;
        o.timeScale = kDeviceTimeScale;
        StartDevice(o);
        m_relay = std::make_unique<testsupport::ReplyRelay>(Device().Udp(0)->Port());
        ASSERT_TRUE(m_relay->IsOpen());
        ASSERT_TRUE(Start());
        ConnectUdp(m_relay->Port());
        CheckConnectionOnceAStatusCame();
        Session().ResumeAfterConnect();
        Settle();
    }

    // Goes before the device.
    std::unique_ptr<testsupport::ReplyRelay> m_relay;
};

} // namespace

// A repeat run of three steps while 30% of the datagrams are lost each way:
// every step is measured and saved and logged, and the run ends by itself
// after its last one, the operator told nothing (a device found not
// responding would have ended it).
TEST_F(LossyLink, ARepeatRunGoesToItsLastStepWhile30PercentOfTheDatagramsAreLostEachWay)
{
    ASSERT_NO_FATAL_FAILURE(StartConnectedThroughRelay());
    Configure("PRET=20;");
    testsupport::TempDir out;
    SetUpRepeatRun(out.Path(), "rep", 3, 0.5);
    const CSProfile& p = *g_Data.pProfile;
    const std::size_t from = RequestLines().size();
    m_relay->LoseDatagrams(0.3, 48);
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil(
        [&] { return (!p.RepeatMeasEnable && !Frame().RunningProcedure()) || !m_prompter.shown.empty(); }, 240000))
        << RunState(from);
    m_relay->LoseDatagrams(0);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{}) << RunState(from);
    for (int step = 1; step <= 3; ++step)
        EXPECT_TRUE(Exists(out.File("rep" + std::to_string(step) + ".mca"))) << "step " << step;
    EXPECT_EQ(Lines(testsupport::ReadFile(out.File("RepeatSpectrumTest.csv"))).size(), 4u) << "a row a step";
    EXPECT_FALSE(Session().DeviceNotResponding());
}
