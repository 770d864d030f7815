// What a fault-free run puts on the wire, in order: connect, start, ten
// clears each followed by a save, stop, over UDP and over the serial line.
// The polls between them come as the data timer and the replies' pace
// allow; every other request is the commands' own and comes in this order
// whatever the pace. PIVLAR_WIRE_LOG=<file> keeps the whole sequence, polls
// included, for comparing runs by hand.
#include "tests/device/SessionRig.h"

#include <fstream>
#include <string>
#include <vector>

using namespace sessiontest;

namespace {

struct WireCase {
    const char* name;
    int baud;
};

class AFaultFreeRun : public SavingSessionTest, public ::testing::WithParamInterface<WireCase> {
protected:
    testsupport::TempDir m_dir;
};

// The request kinds of the simulator's log lines, in order.
std::vector<std::string> Kinds(const std::vector<std::string>& lines)
{
    std::vector<std::string> kinds;
    for (const std::string& line : lines)
        kinds.push_back(line.substr(0, line.find(' ')));
    return kinds;
}

} // namespace

TEST_P(AFaultFreeRun, PutsTheCommandsRequestsOnTheWireInTheirOrder)
{
    sim::SimOptions o;
    o.serial = 21001;
    o.serialGiven = true;
    o.timeScale = 20;
    if (GetParam().baud > 0) {
        o.pty = m_dir.File("ttyDPP");
        o.baud = GetParam().baud;
    }
    StartDevice(o);
    ASSERT_NO_FATAL_FAILURE(ConnectChosen(GetParam().baud > 0 ? LINK_RS232 : LINK_ETHERNET));
    Settle();
    const int polls = Requests("REQ_SPECTRUM_STATUS");
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + 2 && Settled(); }, 30000));
    for (int i = 0; i < 10; ++i) {
        const int clears = Requests("REQ_SPECTRUM_STATUS_CLEAR");
        Session().OperatorClear();
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS_CLEAR") > clears && Settled(); }, 30000));
        EXPECT_TRUE(SaveDeviceSpectrumNow(m_dir.File("run" + std::to_string(i) + ".mca")));
        Settle();
    }
    Session().OperatorStartStop();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_STOPPED && !Model().McaEnabled() && Settled(); }, 30000));
    EXPECT_TRUE(Windows().announcements.empty()) << Windows().Announced(0);

    const std::vector<std::string> all = Kinds(RequestLines());
    if (const char* path = std::getenv("PIVLAR_WIRE_LOG"); path && *path) {
        std::ofstream out(std::string(path) + "-" + GetParam().name + ".txt");
        for (const std::string& kind : all)
            out << kind << "\n";
    }
    // Polls aside.
    std::vector<std::string> commands;
    for (const std::string& kind : all)
        if (kind != "REQ_SPECTRUM_STATUS" && kind != "REQ_STATUS")
            commands.push_back(kind);
    // The start; each clear and the read-back of the configuration its
    // save keeps; the stop (its final spectrum is a poll's kind).
    std::vector<std::string> expected = {"REQ_ENABLE_MCA"};
    for (int i = 0; i < 10; ++i) {
        expected.push_back("REQ_SPECTRUM_STATUS_CLEAR");
        expected.push_back("REQ_READBACK");
    }
    expected.push_back("REQ_DISABLE_MCA");
    EXPECT_EQ(commands, expected);
}

INSTANTIATE_TEST_SUITE_P(ConnectStartTenClearsWithSavesStop, AFaultFreeRun,
                         ::testing::Values(WireCase{"OverUdp", 0}, WireCase{"OverTheSerialLine", 115200}),
                         [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });
