// Sending: the command text of the table, the split into request-sized parts,
// the send queue, the pending-configuration rules, the window's "filled here"
// state and the hardware read-back procedure.
#include "ConfigFixture.h"

#include "tests/support/ConfigSendQueue.h"
#include "device/PendingConfig.h"
#include "dppconfig/CfgStrUtil.h"
#include "dppconfig/ConfigSend.h"
#include "dppconfig/ConfigWindowState.h"
#include "dppconfig/HardwareReadback.h"
#include "dppconfig/ScaConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace cfgtest;

namespace {

// n commands "Kxxx=value;" of the given length each.
std::string Commands(int n, std::size_t length)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        std::string item = "K" + std::string(3, static_cast<char>('A' + i % 26)) + "=";
        item += std::string(length - item.size() - 1, '7') + ";";
        text += item;
    }
    return text;
}

bool EndsAtCommand(const std::string& part)
{
    return !part.empty() && part.back() == ';';
}

} // namespace

TEST(ConfigSend, TheTableBecomesOneCommandText)
{
    Table t = FreshTable();
    At(t, "RESC").strComboText = "OFF";
    At(t, "TPEA").strEditText = "3.2";
    At(t, "TPEA").bUnitStripped = 1;
    At(t, "PURE").strComboText = ";";
    At(t, "HVSE").strComboText = "+-####";
    At(t, "HVSE").strEditText = "-500";
    EXPECT_EQ(ConfigSend::BuildConfigString(t), "RESC=OFF;TPEA=3.2uS;HVSE=-500;");
}

// Texts longer than one request are split at command boundaries into as many
// parts as they need, in order; a command too long for any request is left
// out and reported.
TEST(ConfigSend, LongTextsAreSplitAtCommandBoundaries)
{
    const struct {
        std::string text;
        std::size_t parts;
        std::size_t dropped;
    } cases[] = {
        {Commands(32, 16), 1, 0},                          // exactly 512
        {Commands(32, 16) + "ABCD=1;", 2, 0},              // 519
        {Commands(200, 16), 7, 0},                         // 3200: more than two
        {Commands(3, 16) + std::string(600, 'X') + ";" + Commands(2, 16), 2, 1},
        {std::string(700, 'X'), 0, 1},                     // no command end at all
        {"TPEA=3.2;GAIN", 1, 0},                           // short: goes as it is
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> dropped;
        const std::vector<std::string> parts = ConfigSend::SplitConfigText(c.text, dropped);
        EXPECT_EQ(parts.size(), c.parts) << c.text.size();
        EXPECT_EQ(dropped.size(), c.dropped) << c.text.size();
        std::string joined;
        for (const std::string& p : parts) {
            EXPECT_LE(p.size(), 512u);
            if (parts.size() > 1) {
                EXPECT_TRUE(EndsAtCommand(p));
            }
            joined += p;
        }
        for (const std::string& d : dropped)
            joined += d;
        if (c.dropped == 0) {
            EXPECT_EQ(joined, c.text) << "nothing lost, nothing reordered";
        }
    }
    std::vector<std::string> dropped = {std::string(600, 'X') + ";"};
    EXPECT_NE(ConfigSend::DroppedMessage(dropped).find("XXXX..."), std::string::npos);
    EXPECT_EQ(ConfigSend::DroppedMessage({}), "");
}

TEST(ConfigSend, ThePlanFiltersShortensSplitsAndEndsWithTheScas)
{
    CScaSettings sca;
    CScaConfig().SetDefaults(sca, 1024);
    SendContext ctx;
    ctx.nModel = MODEL_TQ4;

    // A TQ4 without its board loses HVSE; PAPZ stays only for the extended
    // gain board of configuration A or B.
    Table t = FreshTable();
    At(t, "HVSE").strComboText = "OFF";
    At(t, "PAPZ").strComboText = "OFF";
    At(t, "MCAC").strComboText = "1024";
    std::vector<std::string> dropped;
    std::vector<ConfigPart> plan = ConfigSend::PlanConfigurationSend(t, sca, ctx, dropped);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0], (ConfigPart{"MCAC=1024;", true}));
    ctx.bExtendedGainOption = true;
    ctx.byBoardConfig = 0x3A;
    plan = ConfigSend::PlanConfigurationSend(t, sca, ctx, dropped);
    EXPECT_EQ(plan[0].text, "MCAC=1024;PAPZ=OFF;");

    // Long values: shortened when that is enough, split when it is not; the
    // SCA commands follow as a part of a configuration.
    Table big = FreshTable();
    for (int i = 0; i < DPP_PARAM_COUNT; ++i) {
        CDppParamInfo& e = big[static_cast<std::size_t>(i)];
        if (e.nControlKind == PARAM_EDIT)
            e.strEditText = "0.5";
        else
            e.strComboText = i % 2 ? "RISING" : "OFF";
    }
    ctx = SendContext{};
    ctx.nModel = MODEL_VN2;
    ctx.bScaEnabled = true;
    plan = ConfigSend::PlanConfigurationSend(big, sca, ctx, dropped);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_TRUE(plan[0].bFull);
    EXPECT_LE(plan[0].text.size(), 512u);
    EXPECT_NE(plan[0].text.find("=OF;"), std::string::npos);
    EXPECT_NE(plan[0].text.find("=RI;"), std::string::npos);
    EXPECT_EQ(plan[1], (ConfigPart{CScaConfig().BuildCommands(sca), false}));

    for (int i = 0; i < DPP_PARAM_COUNT; ++i)
        big[static_cast<std::size_t>(i)].strEditText = big[static_cast<std::size_t>(i)].strComboText = "#" + std::string(9, '9');
    for (int i = 0; i < DPP_PARAM_COUNT; ++i)
        if (big[static_cast<std::size_t>(i)].nControlKind == PARAM_COMBO)
            big[static_cast<std::size_t>(i)].strComboText = std::string(10, 'Z');
    Table copy = big;
    const std::string whole = CCfgStrUtil().RemoveUnsupportedCommands(ConfigSend::BuildConfigString(copy), FALSE,
                                                                      MODEL_VN2);
    ASSERT_GT(whole.size(), 512u);
    plan = ConfigSend::PlanConfigurationSend(big, sca, ctx, dropped);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_TRUE(plan[0].bFull && plan[1].bFull && !plan[2].bFull);
    EXPECT_TRUE(EndsAtCommand(plan[0].text));
    EXPECT_EQ(plan[0].text + plan[1].text, whole) << "the VN2's commands in two parts, in order";
    EXPECT_TRUE(dropped.empty());

    EXPECT_EQ(ConfigSend::ShortenConfigText("TPEA=3.2US;PURE=OFF;SCOE=RISING;GPED=FALLING;"),
              "TPEA=3.2;PURE=OF;SCOE=RI;GPED=FA;");
    EXPECT_EQ(ConfigSend::PlanTypedCommand(Commands(40, 16), dropped).size(), 2u);
}

namespace {

// A link that records what the queue does.
struct RecordingLink : IConfigPartLink {
    std::vector<ConfigPart> sent;
    std::vector<std::string> events;
    bool connected = true;
    std::function<void()> onSend; // an acknowledge arriving during the send
    std::function<void(const ConfigPart&)> onDone;

    bool SendConfigPart(const ConfigPart& part) override
    {
        if (!connected)
            return false;
        sent.push_back(part);
        events.push_back("send " + part.text);
        if (onSend)
            onSend();
        return true;
    }
    void SetAckTimeout(int ms) override { events.push_back("timer " + std::to_string(ms)); }
    void ConfigPartDone(const ConfigPart& part, bool acknowledged) override
    {
        events.push_back(std::string(acknowledged ? "acked " : "timed out ") + part.text);
        if (onDone)
            onDone(part);
    }
};

} // namespace

TEST(ConfigSendQueue, PartsLeaveOneAfterTheOthersAnswer)
{
    RecordingLink link;
    CConfigSendQueue q(link, 700);
    EXPECT_TRUE(q.Enqueue({{"A=1;", true}, {"B=2;", true}}));
    EXPECT_TRUE(q.Enqueue(ConfigPart{"C=3;", false}));
    EXPECT_TRUE(q.Busy());
    EXPECT_EQ(link.sent.size(), 1u) << "one in flight";
    q.OnAcknowledge(0);
    q.OnTimeout();
    q.OnAcknowledge(0x0B); // an error code still answers the part
    EXPECT_FALSE(q.Busy());
    q.OnAcknowledge(0); // nothing in flight: ignored
    q.OnTimeout();
    EXPECT_EQ(link.events, (std::vector<std::string>{"timer 700", "send A=1;", "timer 0", "acked A=1;", "timer 700",
                                                     "send B=2;", "timer 0", "timed out B=2;", "timer 700",
                                                     "send C=3;", "timer 0", "acked C=3;"}));
    EXPECT_EQ(q.Acknowledged(), 2);
    EXPECT_EQ(q.TimedOut(), 1);
    EXPECT_FALSE(link.sent[2].bFull);
    EXPECT_TRUE(q.Enqueue(ConfigPart{"", true})) << "an empty part is no part";
    EXPECT_FALSE(q.Busy());
}

TEST(ConfigSendQueue, AnswersDuringTheSendAndFromTheDoneHandler)
{
    // Over USB the acknowledge arrives while the part is being sent.
    RecordingLink link;
    CConfigSendQueue q(link);
    link.onSend = [&] { q.OnAcknowledge(0); };
    EXPECT_TRUE(q.Enqueue({{"A=1;", true}, {"B=2;", true}, {"C=3;", true}}));
    EXPECT_FALSE(q.Busy());
    EXPECT_EQ(q.Acknowledged(), 3);
    const auto lastTimer = std::find_if(link.events.rbegin(), link.events.rend(),
                                        [](const std::string& e) { return e.rfind("timer", 0) == 0; });
    EXPECT_EQ(*lastTimer, "timer 0") << "no time-out left running";

    // The done handler may queue more, or drop everything.
    RecordingLink second;
    CConfigSendQueue r(second);
    second.onDone = [&](const ConfigPart& p) {
        if (p.text == "A=1;")
            r.Enqueue(ConfigPart{"X=9;", true});
    };
    r.Enqueue({{"A=1;", true}, {"B=2;", true}});
    r.OnAcknowledge(0);
    r.OnAcknowledge(0);
    r.OnAcknowledge(0);
    ASSERT_EQ(second.sent.size(), 3u);
    EXPECT_EQ(second.sent[1].text, "B=2;") << "first in, first out";
    EXPECT_EQ(second.sent[2].text, "X=9;");

    // A link that cannot send empties the queue; clearing stops the timer.
    RecordingLink down;
    down.connected = false;
    CConfigSendQueue d(down);
    EXPECT_FALSE(d.Enqueue({{"A=1;", true}, {"B=2;", true}}));
    EXPECT_EQ(d.Waiting(), 0u);
    EXPECT_FALSE(d.Busy());
    RecordingLink up;
    CConfigSendQueue u(up);
    u.Enqueue({{"A=1;", true}, {"B=2;", true}});
    u.Clear();
    EXPECT_EQ(up.events.back(), "timer 0");
    u.OnAcknowledge(0);
    EXPECT_EQ(up.sent.size(), 1u);
}

// A gain step after a whole configuration left pending is sent as the part
// it is, never as a stale whole configuration.
TEST(PendingConfig, ASenderClearsBothFlagsBeforeSettingItsOwn)
{
    std::string text = "TPEA=?;";
    int full = 1;
    int partial = 0;
    CPendingConfig pending(text, full, partial);
    pending.SetPartial("GAIN=13.500;");
    EXPECT_EQ(full, 0);
    EXPECT_EQ(partial, 1);
    EXPECT_EQ(pending.Take(), (ConfigPart{"GAIN=13.500;", false}));
    EXPECT_EQ(pending.Take(), std::nullopt);

    pending.SetPartial("A=1;");
    pending.SetFull("B=2;");
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(pending.Take(), (ConfigPart{"B=2;", true}));
    EXPECT_EQ(pending.Take(), std::nullopt);

    pending.SetFull("C=3;");
    pending.ClearFlags();
    EXPECT_EQ(text, "C=3;");
    EXPECT_EQ(pending.Take(), std::nullopt);
    pending.Clear();
    EXPECT_EQ(text, "");
}

TEST(ConfigWindowState, SendsOnlyATableFilledInThisWindow)
{
    int configLoaded = 1;
    CConfigWindowState w(configLoaded);
    std::string message;

    w.Open(true);
    EXPECT_EQ(configLoaded, 0) << "the page buttons wait for the read-back";
    EXPECT_FALSE(w.ApplyNow(true, message));
    EXPECT_EQ(message, CConfigWindowState::kNotReadMessage);
    EXPECT_FALSE(w.Closing()) << "Apply Now leaves later read-backs alone";
    EXPECT_FALSE(w.Ok(false, message)) << "nothing to send without a connection";
    EXPECT_EQ(message, "");
    EXPECT_TRUE(w.Closing());

    w.Open(true);
    w.TableFilled();
    EXPECT_EQ(configLoaded, 1);
    EXPECT_TRUE(w.ApplyNow(true, message));
    EXPECT_FALSE(w.Closing());
    EXPECT_TRUE(w.Ok(true, message));
    EXPECT_TRUE(w.Closing());

    configLoaded = 1;
    w.Open(false);
    EXPECT_EQ(configLoaded, 1) << "opened offline, the table stays usable";
    EXPECT_FALSE(w.FilledHere());
    w.Cancel();
    EXPECT_TRUE(w.Closing());
}

namespace {

// A host whose device answers after a given number of requests, with a
// clock counting the waits.
struct ScriptedHost : IReadbackHost {
    std::string& text;
    int& full;
    int answerOnRequest = 1; // 0: never
    int scaAnswerOnRequest = 1;
    std::function<void(int)> onWait;
    int requests = 0;
    int scaRequests = 0;
    int waitedMs = 0;
    std::vector<std::string> busy;
    std::string reply;

    ScriptedHost(std::string& t, int& f) : text(t), full(f) {}
    void RequestReadback() override
    {
        if (++requests == answerOnRequest) {
            text = reply;
            full = 1;
        }
    }
    void RequestScaReadback() override
    {
        if (++scaRequests == scaAnswerOnRequest)
            full = 1;
    }
    void Wait(int ms) override
    {
        waitedMs += ms;
        if (onWait)
            onWait(waitedMs);
    }
    int ReplyWindowMs() override { return replyWindowMs; }
    int replyWindowMs = 300;
    void ClearReadback() override { full = 0; }
    bool TakeReadback(std::string& t) override
    {
        if (full)
            t = text;
        return full != 0;
    }
    void ShowBusy(const std::string& t) override { busy.push_back(t); }
    void HideBusy() override {}
};

struct ReadbackRun {
    Table table = FreshTable();
    int taken = 0;
    std::string readbackText;
    int clock = 1;
    CScaSettings sca;
    int configLoaded = 0;
    CConfigWindowState window{configLoaded};
    ScriptedHost host{readbackText, taken};

    HardwareReadback::Result Run(bool scas)
    {
        ReadbackTargets t{table, [this](bool on) { clock = on ? 1 : 0; }, scas, sca, window};
        return HardwareReadback::Read(host, t);
    }
};

} // namespace

TEST(HardwareReadback, WaitsInPassesAndAsksAgainAfterTheThirdAndSixth)
{
    const struct {
        int answerOn;
        HardwareReadback::Result result;
        int requests;
        int waitedMs;
    } cases[] = {
        {1, HardwareReadback::Result::Loaded, 1, 1000},    // a reply in the first wait: done after pass 0
        {2, HardwareReadback::Result::Loaded, 2, 3000},    // asked again after pass 2, seen after pass 3
        {3, HardwareReadback::Result::Loaded, 3, 5000},
        {0, HardwareReadback::Result::NoReply, 3, 5000},   // 500 + 7 x 500 + 2 x 500
    };
    // A fast link's passes last the least; a slow one's as long as its
    // replies take.
    for (const int window : {300, 1200}) {
        ReadbackRun r;
        r.host.answerOnRequest = 0;
        r.host.replyWindowMs = window;
        EXPECT_EQ(r.Run(false), HardwareReadback::Result::NoReply);
        EXPECT_EQ(r.host.waitedMs, 10 * std::max(window, HardwareReadback::kWaitMs)) << window;
    }
    for (const auto& c : cases) {
        ReadbackRun r;
        r.host.answerOnRequest = c.answerOn;
        r.host.reply = "RESC=OFF;\r\nCLCK=20;\r\nTPEA=3.2uS;\r\n";
        At(r.table, "MCAC").strValue = "kept until a reply";
        EXPECT_EQ(r.Run(false), c.result) << c.answerOn;
        EXPECT_EQ(r.host.requests, c.requests) << c.answerOn;
        EXPECT_EQ(r.host.waitedMs, c.waitedMs) << c.answerOn;
        if (c.result == HardwareReadback::Result::Loaded) {
            EXPECT_EQ(At(r.table, "TPEA").strValue, "3.2");
            EXPECT_EQ(At(r.table, "MCAC").strValue, "");
            EXPECT_EQ(r.clock, 0) << "CLCK 20";
        } else {
            EXPECT_EQ(At(r.table, "MCAC").strValue, "kept until a reply");
            EXPECT_EQ(r.clock, 1);
            EXPECT_EQ(r.host.busy.back(), "Reading...please wait 6 |");
        }
    }
}

TEST(HardwareReadback, OkOrCancelStopIt)
{
    ReadbackRun r;
    r.host.answerOnRequest = 0;
    r.host.onWait = [&](int ms) {
        if (ms == 1500) {
            std::string message;
            r.window.Ok(true, message);
        }
    };
    At(r.table, "MCAC").strValue = "kept";
    EXPECT_EQ(r.Run(false), HardwareReadback::Result::Closed);
    EXPECT_EQ(r.host.waitedMs, 1500);
    EXPECT_EQ(At(r.table, "MCAC").strValue, "kept");

    // Apply Now does not stop it.
    ReadbackRun a;
    a.host.answerOnRequest = 2;
    a.host.reply = "MCAC=2048;";
    a.host.onWait = [&](int ms) {
        std::string message;
        if (ms == 1000)
            a.window.ApplyNow(true, message);
    };
    EXPECT_EQ(a.Run(false), HardwareReadback::Result::Loaded);
    EXPECT_EQ(At(a.table, "MCAC").strValue, "2048");
}

TEST(HardwareReadback, TheScaSettingsAreReadBackTwiceAtMost)
{
    const struct {
        int answerOn;
        HardwareReadback::Result result;
        int scaRequests;
    } cases[] = {
        {1, HardwareReadback::Result::Loaded, 1},
        {2, HardwareReadback::Result::Loaded, 2},
        {0, HardwareReadback::Result::NoScaReply, 2},
    };
    for (const auto& c : cases) {
        ReadbackRun r;
        r.host.reply = "CLCK=80;MCAC=4096;";
        r.host.scaAnswerOnRequest = c.answerOn;
        EXPECT_EQ(r.Run(true), c.result);
        EXPECT_EQ(r.host.scaRequests, c.scaRequests);
        EXPECT_EQ(r.sca.bReadBack, c.result == HardwareReadback::Result::Loaded ? 1 : 0);
        EXPECT_EQ(At(r.table, "MCAC").strValue, "4096") << "the table holds the reply either way";
        EXPECT_EQ(r.clock, 1);
    }
}
