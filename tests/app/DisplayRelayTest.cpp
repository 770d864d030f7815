// The relay carries the display thread's requests to the UI thread: each
// runs there, in the order made, and requests made while one waits share
// its wake-up.
#include "app/update/DisplayRelay.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class CountingRelay : public CDisplayRelay {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        ++delivered;
        return CDisplayRelay::WindowProc(msg, w, l);
    }
    int delivered = 0;
};

struct RelayCase {
    const char* name;
    std::vector<std::string> requests; // made from another thread, in order
};

class DisplayRelayTest : public ::testing::TestWithParam<RelayCase> {};

} // namespace

TEST_P(DisplayRelayTest, RequestsRunOnTheUiThreadInOrderAfterOneWakeUp)
{
    CountingRelay relay;
    std::vector<std::string> ran;
    const std::thread::id ui = std::this_thread::get_id();
    bool offThread = false;
    relay.onInvalidatePlot = [&] {
        offThread |= std::this_thread::get_id() != ui;
        ran.push_back("plot");
    };
    relay.onRefreshInfo = [&] {
        offThread |= std::this_thread::get_id() != ui;
        ran.push_back("info");
    };
    const auto& requests = GetParam().requests;
    // All made before the UI thread looks at its messages.
    std::thread worker([&] {
        for (const auto& r : requests) {
            if (r == "plot")
                relay.InvalidatePlot();
            else
                relay.RefreshInfo();
        }
    });
    worker.join();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ran.size() >= requests.size(); }, 5000));
    EXPECT_EQ(ran, requests);
    EXPECT_FALSE(offThread);
    EXPECT_EQ(relay.delivered, 1);

    // Served: the next request is posted again.
    ran.clear();
    relay.InvalidatePlot();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !ran.empty(); }, 5000));
    EXPECT_EQ(ran, std::vector<std::string>{"plot"});
    EXPECT_EQ(relay.delivered, 2);
}

INSTANTIATE_TEST_SUITE_P(Orders, DisplayRelayTest,
                         ::testing::Values(RelayCase{"InfoThenPlot", {"info", "plot"}},
                                           RelayCase{"PlotThenInfo", {"plot", "info"}},
                                           RelayCase{"Repeated", {"info", "plot", "info", "plot"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayRelay, ARequestMadeWhileTheOthersRunIsRunAfterThem)
{
    CDisplayRelay relay;
    std::vector<std::string> ran;
    relay.onRefreshInfo = [&] {
        ran.push_back("info");
        if (ran.size() == 1)
            relay.InvalidatePlot(); // while the batch runs
    };
    relay.onInvalidatePlot = [&] { ran.push_back("plot"); };
    relay.RefreshInfo();
    relay.RefreshInfo();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ran.size() >= 3; }, 5000));
    EXPECT_EQ(ran, (std::vector<std::string>{"info", "info", "plot"}));
}
