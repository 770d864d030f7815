#include "core/AppMessages.h"
#include "core/GlobalData.h"
#include "device/Acq.h"
#include "device/CountRate.h"
#include "platform/MsgTarget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

TEST(CountRateTest, RatesAndDeadTime)
{
    const CCountRate rate;
    EXPECT_DOUBLE_EQ(rate.GetInputRate(10000, 10), 1000.0);
    EXPECT_DOUBLE_EQ(rate.GetOutputRate(9000, 10), 900.0);
    EXPECT_DOUBLE_EQ(rate.GetDeadTimePercent(10000, 10, 9000), 10.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double seconds : {0.0, -1.0, nan}) {
        EXPECT_EQ(rate.GetInputRate(100, seconds), 0.0) << seconds;
        EXPECT_EQ(rate.GetOutputRate(100, seconds), 0.0) << seconds;
        EXPECT_EQ(rate.GetDeadTimePercent(100, seconds, 50), -1.0) << seconds;
    }
    EXPECT_EQ(rate.GetInputRate(-5, 2), 0.0) << "a rate that is not above 0 is 0";
    EXPECT_EQ(rate.GetDeadTimePercent(0, 10, 50), -1.0) << "no fast counts";
    EXPECT_EQ(rate.GetDeadTimePercent(100, 10, 150), -1.0) << "more slow than fast counts";
    EXPECT_EQ(rate.GetDeadTimePercent(100, 10, 100), 0.0) << "equal counts: exactly none";
}

TEST(AcqTest, ChannelCountsRoundUpToASpectrumSize)
{
    auto acq = std::make_unique<CAcq>();
    EXPECT_EQ(acq->m_acqStatus, ACQ_UNKNOWN);
    struct Case {
        int channels, count, code;
    };
    const Case cases[] = {{-5, 256, 0},    {0, 256, 0},     {1, 256, 0},       {256, 256, 0},
                          {257, 512, 1},   {1000, 1024, 2}, {2048, 2048, 3},   {4096, 4096, 4},
                          {4097, 8192, 5}, {8192, 8192, 5}, {16384, 16384, 6}, {16385, 256, 0}};
    for (const Case& c : cases) {
        acq->m_nChannels = c.channels;
        EXPECT_EQ(acq->GetChannelCount(), c.count) << c.channels;
        EXPECT_EQ(acq->GetChannelCode(), c.code) << c.channels;
    }
}

TEST(AcqTest, CountsBecomeUnsignedChannelValuesAndClearingEmptiesTheBuffer)
{
    auto acq = std::make_unique<CAcq>();
    acq->m_nChannels = 1000;
    acq->m_buffer[0] = 4294967295u;
    acq->m_buffer[1] = 5;
    acq->m_buffer[1023] = 7;
    acq->m_buffer[16383] = 9;
    std::vector<double> data(16384, -1.0);
    EXPECT_DOUBLE_EQ(acq->CopyToChannelData(data.data(), acq->GetChannelCount()), 4294967295.0 + 5 + 7);
    EXPECT_EQ(data[0], 4294967295.0);
    EXPECT_EQ(data[1023], 7.0);
    EXPECT_EQ(data[1024], -1.0) << "nothing past the channels asked for";
    EXPECT_DOUBLE_EQ(acq->CopyToChannelData(data.data(), 100000), 4294967295.0 + 5 + 7 + 9)
        << "never past the buffer";

    acq->ClearBuffer();
    EXPECT_EQ(acq->m_nChannels, 0);
    EXPECT_EQ(acq->m_buffer[0], 0u);
    EXPECT_EQ(acq->m_buffer[16383], 0u);
}

namespace {

// Stands in for the main window: records what it is told.
class Recorder : public platform::MsgTarget {
public:
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        std::string text;
    };
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        const std::string* text = CurrentMessageText();
        messages.push_back({msg, wParam, lParam, text ? *text : std::string("<none>")});
        return 0;
    }
    std::vector<Message> messages;
};

} // namespace

TEST(AcqTest, StartingStoppingAndConnectingTellTheMainWindow)
{
    CGlobalData::HubScope hub;
    Recorder frame;
    g_Data.hMainWnd = frame.GetSafeHwnd();

    struct Case {
        void (CAcq::*call)(bool);
        bool on;
        const char* text;
        WPARAM button;
        int status;
    };
    const Case cases[] = {
        {&CAcq::SetAcquiring, true, "Acquisition started...", 0, ACQ_ACQUIRING},
        {&CAcq::SetAcquiring, false, "Acquisition stopped...", 0, ACQ_STOPPED},
        {&CAcq::SetConnected, true, "MCA connected...", 1, ACQ_STOPPED},
        {&CAcq::SetConnected, false, "MCA not connected...", 1, ACQ_DISCONNECTED},
    };
    for (const Case& c : cases) {
        frame.messages.clear();
        (g_Data.acq.*c.call)(c.on);
        EXPECT_EQ(g_Data.acq.m_acqStatus, c.status) << c.text;
        QCoreApplication::processEvents();
        ASSERT_EQ(frame.messages.size(), 3u) << c.text;
        EXPECT_EQ(frame.messages[0].msg, WM_SET_STATUS_TEXT);
        EXPECT_EQ(frame.messages[0].wParam, 0u);
        EXPECT_EQ(frame.messages[0].text, c.text);
        EXPECT_EQ(frame.messages[1].msg, WM_SET_BUTTON_STATE);
        EXPECT_EQ(frame.messages[1].wParam, c.button);
        EXPECT_EQ(frame.messages[1].lParam, c.on ? 1 : 0);
        EXPECT_EQ(frame.messages[2].msg, WM_SET_STATUS_TEXT);
        EXPECT_EQ(frame.messages[2].wParam, 1u);
        EXPECT_EQ(frame.messages[2].text, "");
    }

    // Without a main window only the state changes.
    g_Data.hMainWnd = nullptr;
    g_Data.acq.SetAcquiring(true);
    EXPECT_EQ(g_Data.acq.m_acqStatus, ACQ_ACQUIRING);
}
