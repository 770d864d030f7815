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
    // Builds n commands of exactly `length` characters each. The key "K" plus three letters plus
    // "=" takes five characters, the closing ';' one more, and the sevens fill the rest. For
    // length 16 that is "KAAA=" plus ten sevens plus ";". The callers here pass 16, so 32 commands
    // come to exactly one 512-character request.
    std::string text;
    for (int i = 0; i < n; ++i) {
        // The letter cycles with i % 26, so command 0 is KAAA, command 25 is KZZZ and command 26
        // is KAAA again. Repeated keys make no difference to splitting, which only looks at
        // lengths and ';'.
        std::string item = "K" + std::string(3, static_cast<char>('A' + i % 26)) + "=";
        item += std::string(length - item.size() - 1, '7') + ";";
        text += item;
    }
    return text;
}

bool EndsAtCommand(const std::string& part)
{
    // An empty part never counts as ending at a command, so an empty part in a multi-part split
    // fails the check below.
    return !part.empty() && part.back() == ';';
}

} // namespace

// The expected text shows which entries go out. A combo of ";" leaves PURE out altogether. A
// "+-####" combo sends the typed number in its place. bUnitStripped puts "uS" back after TPEA's
// edit text. Entries with no text do not appear.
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
    // The numbers work out as follows. 32×16 is 512 and fits one request; 7 more characters make
    // 519 and two parts. 200 commands of 16 make 3200 characters, and at 32 commands per part that
    // needs 7 parts. The 601-character command is dropped, and the commands before and after it
    // come out as two parts, not one.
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
    // Each case checks three things: every part fits in 512 characters, every part of a multi-part
    // split ends on ';', and the parts joined in order give back the text.
    for (const auto& c : cases) {
        std::vector<std::string> dropped;
        const std::vector<std::string> parts = ConfigSend::SplitConfigText(c.text, dropped);
        EXPECT_EQ(parts.size(), c.parts) << c.text.size();
        EXPECT_EQ(dropped.size(), c.dropped) << c.text.size();
        std::string joined;
        for (const std::string& p : parts) {
            EXPECT_LE(p.size(), 512u);
            // A text that goes as a single part may end without ';', as "TPEA=3.2;GAIN" does, so
            // only multi-part splits are held to it.
            if (parts.size() > 1) {
                EXPECT_TRUE(EndsAtCommand(p));
            }
            joined += p;
        }
        for (const std::string& d : dropped)
            joined += d;
        // Dropped commands are appended after all the parts, out of their place, so the exact
        // comparison holds only when nothing was dropped.
        if (c.dropped == 0) {
            EXPECT_EQ(joined, c.text) << "nothing lost, nothing reordered";
        }
    }
    // The message for a dropped command is expected to show its start cut short with "...", and an
    // empty list gives an empty message.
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
    // The TQ4 plan keeps only MCAC. HVSE and PAPZ are filtered out, and the single part is a whole
    // configuration (bFull true).
    At(t, "HVSE").strComboText = "OFF";
    At(t, "PAPZ").strComboText = "OFF";
    At(t, "MCAC").strComboText = "1024";
    std::vector<std::string> dropped;
    std::vector<ConfigPart> plan = ConfigSend::PlanConfigurationSend(t, sca, ctx, dropped);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0], (ConfigPart{"MCAC=1024;", true}));
    // With the extended gain option and this board configuration byte set, PAPZ survives and is
    // appended after MCAC.
    ctx.bExtendedGainOption = true;
    ctx.byBoardConfig = 0x3A;
    plan = ConfigSend::PlanConfigurationSend(t, sca, ctx, dropped);
    EXPECT_EQ(plan[0].text, "MCAC=1024;PAPZ=OFF;");

    // Long values: shortened when that is enough, split when it is not; the
    // SCA commands follow as a part of a configuration.
    Table big = FreshTable();
    // Every one of the DPP_PARAM_COUNT entries gets a value. Edit entries get "0.5"; combo entries
    // alternate between "RISING" and "OFF" by index parity. Together they overflow one request
    // unless shortened.
    for (int i = 0; i < DPP_PARAM_COUNT; ++i) {
        CDppParamInfo& e = big[static_cast<std::size_t>(i)];
        if (e.nControlKind == PARAM_EDIT)
            e.strEditText = "0.5";
        else
            e.strComboText = i % 2 ? "RISING" : "OFF";
    }
    // The context is reset first, so the extended gain settings from the TQ4 case do not carry
    // over into the VN2 case.
    ctx = SendContext{};
    ctx.nModel = MODEL_VN2;
    ctx.bScaEnabled = true;
    plan = ConfigSend::PlanConfigurationSend(big, sca, ctx, dropped);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_TRUE(plan[0].bFull);
    EXPECT_LE(plan[0].text.size(), 512u);
    // Shortening cuts list words to two letters, OFF to OF and RISING to RI. That alone brings
    // this table under 512, so it goes as one full part.
    EXPECT_NE(plan[0].text.find("=OF;"), std::string::npos);
    EXPECT_NE(plan[0].text.find("=RI;"), std::string::npos);
    // The SCA commands come last, as their own part with bFull false.
    EXPECT_EQ(plan[1], (ConfigPart{CScaConfig().BuildCommands(sca), false}));

    // Here every entry gets ten-character values, and the combos become ten Z's, so shortening
    // cannot bring the text under one request and the plan must split.
    for (int i = 0; i < DPP_PARAM_COUNT; ++i)
        big[static_cast<std::size_t>(i)].strEditText = big[static_cast<std::size_t>(i)].strComboText = "#" + std::string(9, '9');
    for (int i = 0; i < DPP_PARAM_COUNT; ++i)
        if (big[static_cast<std::size_t>(i)].nControlKind == PARAM_COMBO)
            big[static_cast<std::size_t>(i)].strComboText = std::string(10, 'Z');
    Table copy = big;
    // The expected text is the unshortened VN2 command text after unsupported commands are
    // removed. It is built from a copy, so `big` goes to the plan as it stands.
    const std::string whole = CCfgStrUtil().RemoveUnsupportedCommands(ConfigSend::BuildConfigString(copy), FALSE,
                                                                      MODEL_VN2);
    // This guards the case itself. If the text fitted in 512 characters, the split below would not
    // be exercised.
    ASSERT_GT(whole.size(), 512u);
    plan = ConfigSend::PlanConfigurationSend(big, sca, ctx, dropped);
    ASSERT_EQ(plan.size(), 3u);
    // Two full configuration parts come first, then the SCA part. Their joined text equals
    // `whole`, so a split plan sends the values unshortened.
    EXPECT_TRUE(plan[0].bFull && plan[1].bFull && !plan[2].bFull);
    EXPECT_TRUE(EndsAtCommand(plan[0].text));
    EXPECT_EQ(plan[0].text + plan[1].text, whole) << "the VN2's commands in two parts, in order";
    EXPECT_TRUE(dropped.empty());

    // A unit suffix ("3.2US" becomes "3.2") is removed and list words are cut to two letters;
    // numbers keep their digits.
    EXPECT_EQ(ConfigSend::ShortenConfigText("TPEA=3.2US;PURE=OFF;SCOE=RISING;GPED=FALLING;"),
              "TPEA=3.2;PURE=OF;SCOE=RI;GPED=FA;");
    // A typed command text of 40×16 = 640 characters is split into two parts.
    EXPECT_EQ(ConfigSend::PlanTypedCommand(Commands(40, 16), dropped).size(), 2u);
}

namespace {

// A link that records what the queue does.
struct RecordingLink : IConfigPartLink {
    // Every part the queue hands over, in order.
    std::vector<ConfigPart> sent;
    // Each timer setting, send and completion as one string, so the order of calls can be compared
    // as a whole.
    std::vector<std::string> events;
    // When false, SendConfigPart refuses and records nothing, standing for a lost connection.
    bool connected = true;
    std::function<void()> onSend; // an acknowledge arriving during the send
    std::function<void(const ConfigPart&)> onDone;

    bool SendConfigPart(const ConfigPart& part) override
    {
        // Returning false before recording anything lets a test see that the queue tried no
        // further sends.
        if (!connected)
            return false;
        sent.push_back(part);
        events.push_back("send " + part.text);
        // Called after the part is recorded, so an answer given here reaches the queue before
        // SendConfigPart returns to it.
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
    // 700 is the acknowledge timeout in milliseconds, seen as "timer 700" before each send.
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
    // The expected trace shows the order kept for each part. The timeout is armed before the send,
    // and stopped ("timer 0") before the done call. A timeout counts as a finished part, and the
    // next part goes at once.
    EXPECT_EQ(link.events, (std::vector<std::string>{"timer 700", "send A=1;", "timer 0", "acked A=1;", "timer 700",
                                                     "send B=2;", "timer 0", "timed out B=2;", "timer 700",
                                                     "send C=3;", "timer 0", "acked C=3;"}));
    // Two parts were answered (one with an error code) and one timed out, making three in all.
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
    // This uses the constructor's default timeout.
    CConfigSendQueue q(link);
    // The acknowledge arrives inside SendConfigPart, so the whole batch drains within Enqueue.
    link.onSend = [&] { q.OnAcknowledge(0); };
    EXPECT_TRUE(q.Enqueue({{"A=1;", true}, {"B=2;", true}, {"C=3;", true}}));
    EXPECT_FALSE(q.Busy());
    EXPECT_EQ(q.Acknowledged(), 3);
    // This finds the last timer event. It must be "timer 0": the timeout armed before each send
    // has to end up stopped, even though the answer came before the send returned.
    const auto lastTimer = std::find_if(link.events.rbegin(), link.events.rend(),
                                        [](const std::string& e) { return e.rfind("timer", 0) == 0; });
    EXPECT_EQ(*lastTimer, "timer 0") << "no time-out left running";

    // The done handler may queue more, or drop everything.
    RecordingLink second;
    CConfigSendQueue r(second);
    // Queuing from the done handler of A puts X behind B, which was already waiting, so the sends
    // go A, B, X.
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
    // A link that refuses the first send makes Enqueue return false. Nothing is left waiting and
    // the queue is not busy.
    down.connected = false;
    CConfigSendQueue d(down);
    EXPECT_FALSE(d.Enqueue({{"A=1;", true}, {"B=2;", true}}));
    EXPECT_EQ(d.Waiting(), 0u);
    EXPECT_FALSE(d.Busy());
    RecordingLink up;
    CConfigSendQueue u(up);
    u.Enqueue({{"A=1;", true}, {"B=2;", true}});
    // Clear stops the timeout, and a later acknowledge for the part that was in flight sends
    // nothing more: only A was ever sent.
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
    // The pending object writes straight into these three variables, so the test reads the flags
    // and text after each call.
    CPendingConfig pending(text, full, partial);
    // SetPartial clears the full flag set above before raising its own. Take then yields the
    // partial part once.
    pending.SetPartial("GAIN=13.500;");
    EXPECT_EQ(full, 0);
    EXPECT_EQ(partial, 1);
    EXPECT_EQ(pending.Take(), (ConfigPart{"GAIN=13.500;", false}));
    EXPECT_EQ(pending.Take(), std::nullopt);

    pending.SetPartial("A=1;");
    // SetFull after SetPartial clears the partial flag, so only the full configuration "B=2;" is
    // taken.
    pending.SetFull("B=2;");
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(pending.Take(), (ConfigPart{"B=2;", true}));
    EXPECT_EQ(pending.Take(), std::nullopt);

    pending.SetFull("C=3;");
    // ClearFlags leaves the text but Take finds nothing; Clear then empties the text itself.
    pending.ClearFlags();
    EXPECT_EQ(text, "C=3;");
    EXPECT_EQ(pending.Take(), std::nullopt);
    pending.Clear();
    EXPECT_EQ(text, "");
}

TEST(ConfigWindowState, SendsOnlyATableFilledInThisWindow)
{
    int configLoaded = 1;
    // The window state holds configLoaded by reference and changes it as it opens and fills.
    CConfigWindowState w(configLoaded);
    std::string message;

    // Opened while connected, the window clears configLoaded until TableFilled. Until then Apply
    // Now refuses with kNotReadMessage.
    w.Open(true);
    EXPECT_EQ(configLoaded, 0) << "the page buttons wait for the read-back";
    EXPECT_FALSE(w.ApplyNow(true, message));
    EXPECT_EQ(message, CConfigWindowState::kNotReadMessage);
    EXPECT_FALSE(w.Closing()) << "Apply Now leaves later read-backs alone";
    // OK without a connection sends nothing and gives no message, but still marks the window as
    // closing.
    EXPECT_FALSE(w.Ok(false, message)) << "nothing to send without a connection";
    EXPECT_EQ(message, "");
    EXPECT_TRUE(w.Closing());

    w.Open(true);
    // TableFilled restores configLoaded, after which both Apply Now and OK succeed.
    w.TableFilled();
    EXPECT_EQ(configLoaded, 1);
    EXPECT_TRUE(w.ApplyNow(true, message));
    EXPECT_FALSE(w.Closing());
    EXPECT_TRUE(w.Ok(true, message));
    EXPECT_TRUE(w.Closing());

    configLoaded = 1;
    // Opened offline, configLoaded is left at 1, but the table still does not count as filled
    // here.
    w.Open(false);
    EXPECT_EQ(configLoaded, 1) << "opened offline, the table stays usable";
    EXPECT_FALSE(w.FilledHere());
    w.Cancel();
    EXPECT_TRUE(w.Closing());
}

namespace {

// A host that keeps each read-back's answer for the test to give (or to
// give up) when it chooses, as the device's reply or its loss would.
struct ScriptedHost : IReadbackHost {
    // Each entry is the callback for one request. Tell answers the latest one, so the test decides
    // when each reply or loss happens.
    std::vector<Answer> asked;    // the configuration read-backs asked
    std::vector<Answer> scaAsked; // and the SCA read-backs
    std::vector<std::string> busy;
    // Counts HideBusy calls, so a test can check the indicator goes exactly once, at the end.
    int hidden = 0;

    void AskConfiguration(Answer answer) override { asked.push_back(std::move(answer)); }
    void AskScaSettings(Answer answer) override { scaAsked.push_back(std::move(answer)); }
    void ShowBusy(const std::string& t) override { busy.push_back(t); }
    void HideBusy() override { ++hidden; }

    // The last request's outcome.
    static void Tell(std::vector<Answer>& requests, const CReadbackAnswer& answer)
    {
        // An ASSERT inside this helper returns only from the helper; the failure is still recorded
        // against the calling test.
        ASSERT_FALSE(requests.empty());
        requests.back()(answer);
    }
    static void Tell(std::vector<Answer>& requests, bool answered, const std::string& raw = {})
    {
        // true answers with the raw reply text, and false stands for a request that got no answer.
        Tell(requests, answered ? CReadbackAnswer::Came(raw) : CReadbackAnswer::NoneCame());
    }
};

struct ReadbackRun {
    Table table = FreshTable();
    // The clock starts at 1, so a CLCK=20 reply visibly turns it to 0 and a failed read-back
    // visibly leaves it at 1.
    int clock = 1;
    CScaSettings sca;
    int configLoaded = 0;
    // Declared after configLoaded, since members are built in declaration order and the window
    // binds to it by reference.
    CConfigWindowState window{configLoaded};
    ScriptedHost host;
    std::vector<HardwareReadback::Result> results;
    std::vector<HardwareReadback::Ending> endings;

    void Start(bool scas)
    {
        // The targets are the table, a setter for the clock flag, whether the SCA settings follow,
        // the SCA settings and the window. The ending callback keeps each result and each full
        // ending.
        ReadbackTargets t{table, [this](bool on) { clock = on ? 1 : 0; }, scas, sca, window};
        HardwareReadback::Read(host, t, [this](const HardwareReadback::Ending& e) {
            results.push_back(e.result);
            endings.push_back(e);
        });
    }
};

using Results = std::vector<HardwareReadback::Result>;

} // namespace

// The read-back ends on its own reply, whenever that comes: no pass of a
// fixed length comes first.
TEST(HardwareReadback, EndsOnTheReplyToItsOwnRequest)
{
    ReadbackRun r;
    At(r.table, "MCAC").strValue = "kept until a reply";
    r.Start(false);
    ASSERT_EQ(r.host.asked.size(), 1u);
    EXPECT_EQ(r.host.busy, std::vector<std::string>{"Reading...please wait 0 -"}) << "shown while it waits";
    EXPECT_TRUE(r.results.empty()) << "nothing is taken before the reply";
    EXPECT_EQ(At(r.table, "MCAC").strValue, "kept until a reply");

    // The reply lacks MCAC, and the expected empty MCAC shows that a loaded reply replaces the
    // whole table, not just the keys it names.
    ScriptedHost::Tell(r.host.asked, true, "RESC=OFF;CLCK=20;TPEA=3.2uS;");
    EXPECT_EQ(r.results, Results{HardwareReadback::Result::Loaded}) << "taken as the reply came";
    EXPECT_EQ(r.host.hidden, 1);
    EXPECT_EQ(r.host.asked.size(), 1u);
    EXPECT_EQ(At(r.table, "TPEA").strValue, "3.2");
    EXPECT_EQ(At(r.table, "RESC").strValue, "OFF");
    EXPECT_EQ(At(r.table, "MCAC").strValue, "");
    EXPECT_EQ(r.clock, 0) << "CLCK 20";
}

TEST(HardwareReadback, ARequestWithoutAnswerIsAskedAgainTwiceAtMost)
{
    // The device answers on the second ask, on the third, or never (0). The loop asks at most
    // three times and stops as soon as a result arrives.
    for (int answerOn : {2, 3, 0}) {
        SCOPED_TRACE(answerOn);
        ReadbackRun r;
        At(r.table, "MCAC").strValue = "kept until a reply";
        r.Start(false);
        for (int ask = 1; ask <= 3 && r.results.empty(); ++ask) {
            // Each lost answer should bring exactly one new request before the next answer is
            // given.
            ASSERT_EQ(r.host.asked.size(), static_cast<std::size_t>(ask));
            if (ask == answerOn)
                ScriptedHost::Tell(r.host.asked, true, "MCAC=2048;");
            else
                ScriptedHost::Tell(r.host.asked, false);
        }
        if (answerOn) {
            EXPECT_EQ(r.results, Results{HardwareReadback::Result::Loaded});
            EXPECT_EQ(r.host.asked.size(), static_cast<std::size_t>(answerOn));
            EXPECT_EQ(At(r.table, "MCAC").strValue, "2048");
        } else {
            // After kAsks unanswered requests the table, the clock flag and MCAC are all left as
            // they were.
            EXPECT_EQ(r.results, Results{HardwareReadback::Result::NoReply});
            EXPECT_EQ(r.host.asked.size(), static_cast<std::size_t>(HardwareReadback::kAsks));
            EXPECT_EQ(At(r.table, "MCAC").strValue, "kept until a reply");
            EXPECT_EQ(r.clock, 1);
            EXPECT_EQ(r.host.busy.back(), "Reading...please wait 2 |");
        }
        EXPECT_EQ(r.host.hidden, 1) << "the busy indicator goes with the end";
    }
}

TEST(HardwareReadback, OkOrCancelEndItAtTheNextAnswer)
{
    ReadbackRun r;
    At(r.table, "MCAC").strValue = "kept";
    r.Start(false);
    std::string message;
    // OK while a request is outstanding makes the next answer, even a lost one, end the run as
    // Closed.
    r.window.Ok(true, message);
    ScriptedHost::Tell(r.host.asked, false);
    EXPECT_EQ(r.results, Results{HardwareReadback::Result::Closed});
    EXPECT_EQ(r.host.asked.size(), 1u) << "not asked again";

    // A reply that comes after OK is not taken either.
    ReadbackRun late;
    At(late.table, "MCAC").strValue = "kept";
    late.Start(false);
    late.window.Cancel();
    ScriptedHost::Tell(late.host.asked, true, "MCAC=2048;");
    EXPECT_EQ(late.results, Results{HardwareReadback::Result::Closed});
    EXPECT_EQ(At(late.table, "MCAC").strValue, "kept");

    // Nor one of the SCA settings asked after the table.
    ReadbackRun sca;
    sca.Start(true);
    ScriptedHost::Tell(sca.host.asked, true, "MCAC=2048;");
    ASSERT_EQ(sca.host.scaAsked.size(), 1u);
    // OK between the table reply and the SCA reply ends the run as Closed. The SCA reply is then
    // ignored, so bReadBack stays 0.
    sca.window.Ok(true, message);
    ScriptedHost::Tell(sca.host.scaAsked, true, "SCAW=250;SCAI=2;SCAO=HIGH;");
    EXPECT_EQ(sca.results, Results{HardwareReadback::Result::Closed});
    EXPECT_EQ(sca.sca.bReadBack, 0) << "the SCA settings are not taken";

    // Apply Now does not stop it.
    ReadbackRun a;
    a.Start(false);
    // Apply Now while waiting does not end the run: a lost ask is asked again and the reply is
    // loaded.
    a.window.ApplyNow(true, message);
    ScriptedHost::Tell(a.host.asked, false);
    ScriptedHost::Tell(a.host.asked, true, "MCAC=2048;");
    EXPECT_EQ(a.results, Results{HardwareReadback::Result::Loaded});
    EXPECT_EQ(At(a.table, "MCAC").strValue, "2048");
}

TEST(HardwareReadback, TheScaSettingsAreReadBackTwiceAtMost)
{
    const struct {
        int answerOn;
        HardwareReadback::Result result;
        std::size_t scaRequests;
    } cases[] = {
        {1, HardwareReadback::Result::Loaded, 1},
        {2, HardwareReadback::Result::Loaded, 2},
        {0, HardwareReadback::Result::NoScaReply, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answerOn);
        ReadbackRun r;
        r.Start(true);
        // The table reply comes first. With SCAs in use the run stays open for the SCA request.
        ScriptedHost::Tell(r.host.asked, true, "CLCK=80;MCAC=4096;");
        EXPECT_TRUE(r.results.empty()) << "the SCA settings follow";
        // At most two SCA asks are made. Only the ask numbered answerOn is answered, and 0 means
        // neither is.
        for (int ask = 1; ask <= 2 && r.results.empty(); ++ask)
            ScriptedHost::Tell(r.host.scaAsked, ask == c.answerOn, "SCAW=250;SCAI=2;SCAO=HIGH;");
        EXPECT_EQ(r.results, Results{c.result});
        EXPECT_EQ(r.host.scaAsked.size(), c.scaRequests);
        EXPECT_EQ(r.sca.bReadBack, c.result == HardwareReadback::Result::Loaded ? 1 : 0);
        if (c.result == HardwareReadback::Result::Loaded) {
            EXPECT_EQ(r.sca.strPulseWidth, "250") << "the SCA reply's own items";
        }
        EXPECT_EQ(At(r.table, "MCAC").strValue, "4096") << "the table holds the reply either way";
        // The reply's CLCK=80 leaves the flag at 1 even when the SCA settings fail.
        EXPECT_EQ(r.clock, 1);
    }
}

// How the read-back ends by what the device answers each ask: a reply loads
// the table; a request lost or said by the device to have reached it
// damaged is asked again, within the same limit; a refused one is not
// asked again. What the operator is told names what the device said.
TEST(HardwareReadback, EndsByWhatTheDeviceAnswersEachAsk)
{
    const CReadbackAnswer reply = CReadbackAnswer::Came("MCAC=2048;");
    const CReadbackAnswer scaReply = CReadbackAnswer::Came("SCAW=250;SCAI=2;SCAO=HIGH;");
    // A lost request and a damaged one both arrive as NoneCame, the damaged one carrying the
    // device's words. Only RefusedWith is a refusal.
    const CReadbackAnswer lost = CReadbackAnswer::NoneCame();
    const CReadbackAnswer damaged = CReadbackAnswer::NoneCame("DPP error: Checksum Error");
    const CReadbackAnswer refused = CReadbackAnswer::RefusedWith("DPP error: Unrecognized Command");
    using Answers = std::vector<CReadbackAnswer>;
    using HardwareReadback::Result;
    const struct {
        const char* name;
        Answers configuration;
        Answers sca; // empty: no SCAs in use
        Result result;
        const char* told;
    } cases[] = {
        {"reply", {reply}, {}, Result::Loaded, ""},
        {"lost three times", {lost, lost, lost}, {}, Result::NoReply,
         "The device's configuration was not read back: the device did not answer."},
        {"damaged three times", {damaged, damaged, damaged}, {}, Result::NoReply,
         "The device's configuration was not read back: the device did not answer it, saying the request reached "
         "it damaged (DPP error: Checksum Error)."},
        {"damaged, then lost", {damaged, lost, lost}, {}, Result::NoReply,
         "The device's configuration was not read back: the device did not answer it, saying the request reached "
         "it damaged (DPP error: Checksum Error)."},
        {"damaged, then answered", {damaged, damaged, reply}, {}, Result::Loaded, ""},
        {"refused", {refused}, {}, Result::NoReply,
         "The device's configuration was not read back: the device refused the request (DPP error: Unrecognized "
         "Command)."},
        {"damaged, then refused", {damaged, refused}, {}, Result::NoReply,
         "The device's configuration was not read back: the device refused the request (DPP error: Unrecognized "
         "Command)."},
        {"SCA settings refused", {reply}, {refused}, Result::NoScaReply,
         "The device's SCA settings were not read back: the device refused the request (DPP error: Unrecognized "
         "Command)."},
        {"SCA settings damaged twice", {reply}, {damaged, damaged}, Result::NoScaReply,
         "The device's SCA settings were not read back: the device did not answer it, saying the request reached it "
         "damaged (DPP error: Checksum Error)."},
        {"SCA settings lost after a damaged configuration", {damaged, reply}, {lost, lost}, Result::NoScaReply,
         "The device's SCA settings were not read back: the device did not answer."},
        {"SCA settings damaged, then answered", {reply}, {damaged, scaReply}, Result::Loaded, ""},
    };
    // Each answer is given only while the run is still open. Afterwards the run must have ended
    // exactly once, and asked exactly as many times as it was answered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadbackRun r;
        At(r.table, "MCAC").strValue = "kept until a reply";
        r.Start(!c.sca.empty());
        for (const CReadbackAnswer& a : c.configuration) {
            ASSERT_TRUE(r.results.empty()) << "ended before its answers were given";
            ScriptedHost::Tell(r.host.asked, a);
        }
        for (const CReadbackAnswer& a : c.sca) {
            ASSERT_TRUE(r.results.empty()) << "ended before its answers were given";
            ScriptedHost::Tell(r.host.scaAsked, a);
        }
        ASSERT_EQ(r.results, Results{c.result}) << "ended once, after the last answer";
        EXPECT_EQ(r.host.asked.size(), c.configuration.size()) << "asked once for each answer, and no more";
        EXPECT_EQ(r.host.scaAsked.size(), c.sca.size());
        EXPECT_EQ(r.host.hidden, 1) << "the busy indicator goes with the end";
        EXPECT_EQ(HardwareReadback::FailureText(r.endings[0]), c.told);
        // NoScaReply still loads the table, so only NoReply leaves MCAC at its starting text.
        EXPECT_EQ(At(r.table, "MCAC").strValue, c.result == Result::NoReply ? "kept until a reply" : "2048");
    }
}

// A setting whose list stands at its item for a number with no number typed
// would be sent empty, so left out; one the device has no value for is left
// out either way and does not count.
TEST(ConfigSend, SettingsAtTheirNumberItemWithoutANumberAreFound)
{
    // "###.###" and "+-####" are number items; a typed text of only blanks counts as no number. An
    // empty strValue means the device has no value, so the setting is not found. A bare "#" list
    // is never found.
    const struct {
        const char* key;
        const char* combo;
        const char* edit;
        const char* value;
        bool found;
    } cases[] = {
        {"PURE", "###.###", "", "ON", true},
        {"PURE", "###.###", "  ", "ON", true},
        {"PURE", "###.###", "1.5", "ON", false},
        {"PURE", "OFF", "", "ON", false},
        {"PURE", "###.###", "", "", false},
        {"HVSE", "+-####", "", "-500", true},
        {"MCAC", "#", "", "1024", false}, // a list alone has no number to type
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.combo + " '" + c.edit + "' " + c.value);
        Table t = FreshTable();
        CDppParamInfo& e = At(t, c.key);
        e.strComboText = c.combo;
        e.strEditText = c.edit;
        e.strValue = c.value;
        // The result holds the indices of the settings found, compared with the single index of
        // the key when it should be found.
        const std::vector<int> found = ConfigSend::SettingsWithoutNumber(t);
        EXPECT_EQ(found, c.found ? std::vector<int>{FindDppParamIndex(c.key)} : std::vector<int>{});
    }
    Table t = FreshTable();
    At(t, "PURE").strComboText = "###.###";
    At(t, "PURE").strValue = "ON";
    // The message lists each setting found as its key with its description in parentheses, one per
    // CRLF line, between a fixed opening and closing sentence.
    EXPECT_EQ(ConfigSend::WithoutNumberMessage(t, ConfigSend::SettingsWithoutNumber(t)),
              "Nothing was sent: these settings stand at the item for a number, and no number is typed beside "
              "it:\r\nPURE (PUR Interval On/Off)\r\nType a number beside each, or choose another item.");
}
