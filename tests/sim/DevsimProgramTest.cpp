// The pivlar-devsim program as other tools use it: options, the "ready"
// line, answering on the given address, clean stop on a signal.
#include "SimClients.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempDir.h"

#include "device/DppConstants.h"
#include "sim/DatagramEndpoint.h"
#include "sim/FaultPlan.h"
#include "sim/SimOptions.h"

#include <QProcess>
#include <QRegularExpression>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

using namespace simtest;

// These tests cover the simulator at two levels: the option and fault-spec parsers called
// directly, and the built program run as a child process. The parser tests feed argument lists to
// SimOptions::Parse and fault specs to FaultPlan::Parse, then check the parsed fields, the fault
// decisions and refusals, and that each bad input fails with a message. The process tests start
// the program, wait for its ready line and read its bound UDP port from standard error. They then
// talk to it over UDP and its serial link, stop it with SIGTERM and check its exit codes, link
// removal and log.
TEST(DevsimOptions, CommandLineIsParsedAndCheckedValueByValue)
{
    sim::SimOptions o;
    std::string error;
    // Repeated --udp values add to a list and repeated --fault values are joined with commas. The
    // equals form --channels=4096 is accepted alongside the two-word form.
    ASSERT_TRUE(sim::SimOptions::Parse({"--model", "orveld", "--serial", "77", "--firmware", "6.07",
                                        "--channels=4096", "--rate", "1500.5", "--seed", "9",
                                        "--time-scale", "20", "--udp", "127.0.0.2:5000", "--udp",
                                        "127.0.0.3", "--discovery", "127.0.0.2", "--pty", "/tmp/x",
                                        "--baud", "57600", "--pocket", "/tmp/y", "--log", "/tmp/l",
                                        "--fault", "drop=0.1", "--fault", "delay=5ms",
                                        "--preset-action", "clear"},
                                       o, error))
        << error;
    EXPECT_EQ(o.model, MODEL_ORVELD);
    EXPECT_EQ(o.serial, 77u);
    // The firmware text "6.07" becomes major 6 in the high nibble and minor 7 in the low nibble,
    // so 0x60 + 0x07 = 0x67.
    EXPECT_EQ(o.firmware, 0x67);
    EXPECT_EQ(o.channels, 4096);
    EXPECT_DOUBLE_EQ(o.rate, 1500.5);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_DOUBLE_EQ(o.timeScale, 20);
    EXPECT_EQ(o.udp, (std::vector<std::string>{"127.0.0.2:5000", "127.0.0.3"}));
    EXPECT_EQ(o.discovery, "127.0.0.2");
    EXPECT_EQ(o.baud, 57600);
    EXPECT_EQ(o.fault, "drop=0.1,delay=5ms");
    EXPECT_TRUE(o.presetClearsEnable);

    // Loopback by default.
    ASSERT_TRUE(sim::SimOptions::Parse({}, o, error));
    EXPECT_EQ(o.udp, std::vector<std::string>{"127.0.0.1:10001"});
    EXPECT_EQ(o.discovery, "127.0.0.1:3040");
    // Giving only a pty turns off the default UDP listener.
    ASSERT_TRUE(sim::SimOptions::Parse({"--pty", "/tmp/z"}, o, error));
    EXPECT_TRUE(o.udp.empty());

    // Each list must make Parse fail, and each failure must leave a message in error.
    const std::vector<std::vector<std::string>> bad = {
        {"--model", "TQ9"},       {"--channels", "1000"},   {"--channels", "16384"},
        {"--firmware", "6.16"},   {"--firmware", "608"},    {"--serial", "-1"},
        {"--serial", "3000000000"}, {"--rate", "-5"},       {"--time-scale", "0"},
        {"--baud", "0"},          {"--fault", "explode=1"}, {"--fault", "drop=1.5"},
        {"--fault", "delay=fast"}, {"--preset-action", "maybe"}, {"--udp"},
        {"--bogus"},
    };
    for (const auto& args : bad) {
        // The message is cleared first so that a non-empty error can only come from this run.
        error.clear();
        EXPECT_FALSE(sim::SimOptions::Parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(DevsimOptions, FaultSpecsSelectKindsAndCounts)
{
    sim::FaultPlan plan;
    std::string error;
    // Specs are comma-separated, with spaces around entries allowed. Each entry is kind, an
    // optional @selector, then =value. A selector is a request name with or without its REQ_
    // prefix, in any case, or a PID pair such as 03/05. "1s" becomes 1000 ms.
    ASSERT_TRUE(sim::FaultPlan::Parse("drop@REQ_STATUS=2, noreply=03/05 ,delay@readback=1s", plan, error)) << error;
    auto d = plan.Decide("REQ_STATUS", "01/01", 1);
    EXPECT_TRUE(d.drop);
    d = plan.Decide("REQ_DIAGNOSTIC_DATA", "03/05", 2);
    EXPECT_TRUE(d.noReply);
    d = plan.Decide("REQ_READBACK", "20/03", 3);
    EXPECT_EQ(d.delayMs, 1000);
    EXPECT_FALSE(d.drop);
    d = plan.Decide("REQ_STATUS", "01/01", 4);
    // drop=2 is a count of matching requests. The REQ_READBACK and diagnostic decisions between
    // the two status requests do not use it up.
    EXPECT_TRUE(d.drop);
    d = plan.Decide("REQ_STATUS", "01/01", 5);
    EXPECT_FALSE(d.Any()) << "the count of two is used up";
    // refuse takes count:reply. The word "unknown" gives DPP_ACK_UNRECOGNIZED_COMMAND, and the
    // test expects 5 to give DPP_ACK_BAD_PARAMETER.
    ASSERT_TRUE(sim::FaultPlan::Parse("refuse@READBACK=1:unknown, refuse@STATUS=1:5", plan, error)) << error;
    EXPECT_EQ(plan.RefusesRequest("REQ_READBACK", "20/03"), DPP_ACK_UNRECOGNIZED_COMMAND);
    // With a count of 1, the second matching request gets 0, meaning it is not refused.
    EXPECT_EQ(plan.RefusesRequest("REQ_READBACK", "20/03"), 0) << "refused once";
    EXPECT_EQ(plan.RefusesRequest("REQ_STATUS", "01/01"), DPP_ACK_BAD_PARAMETER);
    for (const char* badSpec : {"drop", "drop=", "disconnect=0.5", "noreply=", "drop@=1", "corrupt=-1", "refuse=1",
                                "refuse=1:nonsense", "refuse=1:0"}) {
        EXPECT_FALSE(sim::FaultPlan::Parse(badSpec, plan, error)) << badSpec;
    }
    // A kind that no request the simulator serves is named by would select
    // nothing: the plan is refused, naming it. (The read-backs share one
    // PID pair: the device knows them only as READBACK.)
    const struct {
        const char* spec;
        const char* named;
    } unknownKinds[] = {
        {"refuse@READBACK_FULL=1:checksum", "READBACK_FULL"}, {"drop@STATU=1", "STATU"},
        {"noreply=DIAGNOSTICS", "DIAGNOSTICS"},               {"delay@01/01/01=1s", "01/01/01"},
        {"lose@G1/01=1", "G1/01"},                            {"drop@1/100=1", "1/100"},
    };
    // The error must name the unmatched selector, so the message can be checked against the spec
    // that caused it.
    for (const auto& k : unknownKinds) {
        error.clear();
        EXPECT_FALSE(sim::FaultPlan::Parse(k.spec, plan, error)) << k.spec;
        EXPECT_NE(error.find(k.named), std::string::npos) << k.spec << ": " << error;
    }
    // What the transports serve outside the device's requests, and the
    // auxiliary output's requests by word, are kinds too.
    for (const char* spec : {"drop@NETFINDER_BROADCAST=1", "truncate@POCKET_BLOCK=1", "drop@AUX_NEXT_SAMPLE=1",
                             "lose@REQ_AUX_OUTPUT=1", "delay@f0/89=1s", "noreply=CONFIG_TEXT"})
        EXPECT_TRUE(sim::FaultPlan::Parse(spec, plan, error)) << spec << ": " << error;
}

namespace {

// This binds the helper to the program path DEVSIM_PATH, so each test passes only its arguments.
struct DevsimProcess : testsupport::DevsimProcess {
    explicit DevsimProcess(const QStringList& args) : testsupport::DevsimProcess(DEVSIM_PATH, args) {}
};

} // namespace

TEST(DevsimProgram, ServesAStatusRequestAndStopsCleanlyOnSigterm)
{
    testsupport::TempDir dir;
    const std::string link = dir.File("ttyDPP");
    const std::string log = dir.File("devsim.log");
    // The pty link and the log file live in a temporary directory, so each run starts with neither
    // of them present.
    DevsimProcess p({"--udp", "127.0.0.1:0", "--pty", QString::fromStdString(link), "--log",
                     QString::fromStdString(log), "--model", "WK5", "--serial", "4321"});
    // If the ready line never comes, the program's captured output is shown to explain why.
    ASSERT_TRUE(p.WaitReady()) << p.out.toStdString() << p.err.toStdString();
    // Port 0 picks a free port; the program names it on standard error.
    const auto m = QRegularExpression("udp 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(p.err));
    ASSERT_TRUE(m.hasMatch()) << p.err.toStdString();
    const auto port = static_cast<std::uint16_t>(m.captured(1).toUInt());

    UdpClient c;
    // 0x7F000001 is 127.0.0.1. Exactly one 72-byte reply to a single status request is expected.
    const auto replies = c.Exchange(0x7F000001, port, probe::Request(REQ_STATUS));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].size(), 72u);
    const auto r = probe::Parse(replies[0]);
    ASSERT_EQ(r.kind, RPL_STATUS);
    const auto s = probe::DecodeStatus(r.data.data());
    EXPECT_EQ(s.type, DPP_TYPE_WK5);
    EXPECT_EQ(s.serial, 4321u);
    // The serial link answers too.
    SerialClient serial(link);
    EXPECT_EQ(probe::Parse(serial.Exchange(probe::Request(REQ_STATUS))).kind, RPL_STATUS);

    ::kill(static_cast<pid_t>(p.proc.processId()), SIGTERM);
    ASSERT_TRUE(p.proc.waitForFinished(5000));
    EXPECT_EQ(p.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.proc.exitCode(), 0);
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link is removed at stop";
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("01/01 REQ_STATUS"), std::string::npos) << text;
    EXPECT_NE(text.find("pty "), std::string::npos);
}

TEST(DevsimProgram, RefusesBadOptionsAndBusyAddresses)
{
    // A rejected option exits with code 2, which is kept apart from code 1 for a failure to bind.
    DevsimProcess bad({"--channels", "999"});
    ASSERT_TRUE(bad.proc.waitForFinished(5000));
    EXPECT_EQ(bad.proc.exitCode(), 2);
    EXPECT_TRUE(bad.proc.readAllStandardError().contains("bad channel count"));

    // An address already taken by another socket is an error, not a silent share.
    DevsimProcess first({"--udp", "127.0.0.1:0"});
    ASSERT_TRUE(first.WaitReady());
    const auto m = QRegularExpression("udp (127\\.0\\.0\\.1:\\d+)").match(QString::fromUtf8(first.err));
    ASSERT_TRUE(m.hasMatch());
    DevsimProcess second({"--udp", m.captured(1)});
    ASSERT_TRUE(second.proc.waitForFinished(5000));
    EXPECT_EQ(second.proc.exitCode(), 1);
    EXPECT_TRUE(second.proc.readAllStandardError().contains("cannot bind"));
    EXPECT_TRUE(second.proc.readAllStandardOutput().isEmpty()) << "no ready line on failure";
}
