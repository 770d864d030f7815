// Whether the device still holds what the program expects of it, against the
// fake device and clock: what the check takes as expected, what it asks once
// more, and when it says the settings changed.
#include "ProcedureFakes.h"

#include "procedures/SettingsCheck.h"

#include <gtest/gtest.h>

using namespace proctest;

namespace {

struct Check : ::testing::Test {
    Check() : check(bench.device, bench.clock, {"SCOT", "SCOG"})
    {
        bench.device.readbackDelayMs = 30;
        bench.device.settings["SCOT"] = "50";
        bench.device.settings["SCOG"] = "4";
    }
    // One check asked now and carried to its end; what it heard.
    std::string AskAndHear()
    {
        std::string heard = "nothing";
        check.Ask([&] { heard = "holds"; }, [&](const std::string& now) { heard = "changed to " + now; });
        bench.clock.RunFor(10000);
        return heard;
    }
    Bench bench;
    CSettingsCheck check;
};

} // namespace

TEST_F(Check, AChangeIsAskedOnceMoreAndThenSaid)
{
    check.Expect("SCOT=50;SCOG=4;");
    EXPECT_EQ(AskAndHear(), "holds");
    bench.device.settings["SCOG"] = "1";
    const std::size_t asked = bench.device.log.size();
    EXPECT_EQ(AskAndHear(), "changed to SCOT=50;SCOG=1;");
    EXPECT_EQ(bench.device.log.size() - asked, 2u) << "asked twice";
    EXPECT_EQ(check.DifferingItems("SCOT=50;SCOG=1;"), "SCOG=1;");
}

// Forgotten, nothing is expected any more: an earlier "take the next answer"
// goes with it, and a difference from what is expected after is one.
TEST_F(Check, ForgettingDropsTakingTheNextAnswer)
{
    check.TakeNextAnswer();
    check.Forget();
    check.Expect("SCOT=50;SCOG=16;");
    EXPECT_EQ(AskAndHear(), "changed to SCOT=50;SCOG=4;");
}

// An answer asked before the program's own change was read back, that
// already shows the change, is the program's change, not another's.
TEST_F(Check, TheProgramsOwnChangeReadBackMeanwhileIsNoChange)
{
    check.Expect("SCOT=50;SCOG=4;");
    // The program has set the gain itself; the check's answer already
    // shows it, and the program's read-back of it comes before that answer.
    bench.device.settings["SCOG"] = "16";
    const std::size_t asked = bench.device.log.size();
    std::string heard = "nothing";
    check.Ask([&] { heard = "holds"; }, [&](const std::string& now) { heard = "changed to " + now; });
    check.ShownAnew();
    bench.clock.RunFor(10000);
    EXPECT_EQ(heard, "holds");
    EXPECT_EQ(bench.device.log.size() - asked, 1u) << "taken at once, not asked again as a change";
    EXPECT_EQ(AskAndHear(), "holds") << "the program's setting is what is expected now";
}

// Keys the program set itself take the value the device answers; the others
// are still compared.
TEST_F(Check, WhatTheProgramSetIsExpectedAsTheDeviceHoldsIt)
{
    check.Expect("SCOT=50;SCOG=4;");
    bench.device.settings["SCOG"] = "16.0";
    check.ExpectAnew({"SCOG"});
    EXPECT_EQ(AskAndHear(), "holds");
    bench.device.settings["SCOT"] = "-25";
    check.ExpectAnew({"SCOG"});
    EXPECT_EQ(AskAndHear(), "changed to SCOT=-25;SCOG=16.0;");
}

// Keys the program set itself are taken as the device holds them once, by
// the next answer: a later change of the same key (a restart that changes
// only it) is a change again, and so it is after the check was forgotten
// (the next procedure's check expects afresh).
TEST_F(Check, KeysSetAnewAreTakenOnceAndForgottenWithTheCheck)
{
    struct Case {
        const char* what;
        bool forgetFirst;
    };
    for (const Case& c : {Case{"taken by an answer, then changed again", false},
                          Case{"forgotten with the check, then changed", true}}) {
        SCOPED_TRACE(c.what);
        bench.device.settings["SCOG"] = "4";
        check.Forget();
        check.Expect("SCOT=50;SCOG=4;");
        if (c.forgetFirst) {
            check.ExpectAnew({"SCOG"});
            check.Forget();
            check.Expect("SCOT=50;SCOG=4;");
        } else {
            bench.device.settings["SCOG"] = "16";
            check.ExpectAnew({"SCOG"});
            ASSERT_EQ(AskAndHear(), "holds");
        }
        const std::string before = bench.device.settings["SCOG"];
        bench.device.settings["SCOG"] = "1";
        EXPECT_EQ(AskAndHear(), "changed to SCOT=50;SCOG=1;") << "SCOG was " << before;
    }
}

// No answer says nothing of the settings. Asked with a way to hear it, the
// asker hears it as such, and a difference found before it stands: the next
// answer that finds it is the second. Asked without, it is heard as holding.
TEST_F(Check, NoAnswerIsHeardAsSuchAndADifferenceFoundBeforeItStands)
{
    for (const bool hearsNoAnswer : {true, false}) {
        SCOPED_TRACE(hearsNoAnswer ? "heard as no answer" : "heard as holding");
        check.Forget();
        check.Expect("SCOT=50;SCOG=4;");
        bench.device.settings["SCOG"] = "1";
        // Found other once; asked once more, no answer comes.
        bench.device.readbackFaults = {CReadbackAnswer::Came("SCOT=50;SCOG=1;"), CReadbackAnswer::NoneCame()};
        std::string heard = "nothing";
        const auto holds = [&] { heard = "holds"; };
        const auto changed = [&](const std::string& now) { heard = "changed to " + now; };
        if (hearsNoAnswer)
            check.Ask(holds, changed, [&] { heard = "no answer"; });
        else
            check.Ask(holds, changed);
        bench.clock.RunFor(10000);
        EXPECT_EQ(heard, hearsNoAnswer ? "no answer" : "holds");
        EXPECT_EQ(check.Differs(), hearsNoAnswer);
        const std::size_t asked = bench.device.log.size();
        heard = "nothing";
        check.Ask(holds, changed, [&] { heard = "no answer"; });
        bench.clock.RunFor(10000);
        EXPECT_EQ(heard, "changed to SCOT=50;SCOG=1;");
        EXPECT_EQ(bench.device.log.size() - asked, hearsNoAnswer ? 1u : 2u) << "asked once more only when not found before";
    }
}
