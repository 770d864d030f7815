// The running program and another program that talks to its main window
// through the local message endpoint: sent and posted messages, refusals,
// a second instance and a crashed one.
#include "platform/LocalEndpoint.h"
#include "tests/e2e/ProgramSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

using namespace e2e;

TEST(ProgramEndpoint, AnotherProgramSendsAndPostsAndIsRefusedWhatItMayNotSend)
{
    PIVLAR_SKIP_WITHOUT_NAMESPACE();
    Sandbox box;
    Program app(box, "a.log", {QString::fromStdString(box.File("home/missing.mca"))});
    ASSERT_TRUE(app.WaitStarted()) << app.Log();
    ASSERT_TRUE(platform::FindWindow("OvikWindow"));
    EXPECT_TRUE(app.Logged("OnOpenSpectrumFile " + box.File("home/missing.mca")));

    testsupport::ProgramResult r = RunMsg({"send", "OvikWindow", "WM_USER+256", "3", "4"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "result 0\n");
    EXPECT_TRUE(app.Logged("OnFpQuery 3 4")) << app.Log();

    EXPECT_EQ(RunMsg({"post", "OvikWindow", "WM_COMMAND", "33081"}).exitCode, 0);
    EXPECT_EQ(RunMsg({"post", "OvikWindow", "0x8115"}).exitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return app.Logged("OnStartAcquisition 33081"); }, 5000)) << app.Log();
    EXPECT_TRUE(PumpUntil([&] { return app.Logged("OnDeleteDataResetTime"); }, 5000)) << app.Log();

    // Refused: Exit, and a status text whose lParam would be a pointer.
    EXPECT_EQ(RunMsg({"post", "OvikWindow", "WM_COMMAND", "57665"}).exitCode, 0);
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+301", "0", "140737488355328"}).out, "result 0\n");
    // A message that is accepted afterwards shows the refused ones were
    // passed over, not queued.
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "7", "0"}).out, "result 0\n");
    EXPECT_TRUE(app.Logged("OnFpQuery 7 0"));
    EXPECT_TRUE(app.Running());
    EXPECT_EQ(app.Log().find("OnAppExit"), std::string::npos);
    EXPECT_EQ(app.Log().find("OnSetStatusText 0"), std::string::npos);
}

TEST(ProgramEndpoint, ASecondInstanceNeverTakesTheNameAndACrashedOneGivesItUp)
{
    PIVLAR_SKIP_WITHOUT_NAMESPACE();
    Sandbox box;
    auto first = std::make_unique<Program>(box, "first.log");
    ASSERT_TRUE(first->WaitStarted()) << first->Log();
    ASSERT_TRUE(platform::FindWindow("OvikWindow"));

    Program second(box, "second.log");
    ASSERT_TRUE(second.WaitStarted()) << second.Log();
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "5", "6"}).out, "result 0\n");
    EXPECT_TRUE(first->Logged("OnFpQuery 5 6"));
    EXPECT_FALSE(second.Logged("OnFpQuery 5 6"));

    // The first one crashes: its socket file stays, and nobody answers on
    // it, although the second one still runs.
    first->Kill();
    struct stat st {};
    EXPECT_EQ(lstat(box.File("runtime/pivlar/OvikWindow").c_str(), &st), 0);
    EXPECT_TRUE(second.Running());
    EXPECT_FALSE(platform::FindWindow("OvikWindow"));

    // A new start clears the stale file and takes the name.
    Program third(box, "third.log");
    ASSERT_TRUE(third.WaitStarted()) << third.Log();
    EXPECT_TRUE(platform::FindWindow("OvikWindow"));
    EXPECT_EQ(RunMsg({"send", "OvikWindow", "WM_USER+256", "8", "9"}).out, "result 0\n");
    EXPECT_TRUE(third.Logged("OnFpQuery 8 9"));
}
