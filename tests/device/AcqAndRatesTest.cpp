#include "core/AppMessages.h"
#include "core/GlobalData.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/CountRate.h"
#include "platform/MsgTarget.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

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

namespace {

// The hub with a profile, a live spectrum in slot 0 and hooks that count
// what the panes and the plot are asked to do.
class AcqSpectra : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = std::make_unique<CGlobalData::HubScope>();
        profile = std::make_unique<CSProfile>();
        g_Data.pProfile = profile.get();
        CSpectrumHooks& h = SpectrumHooks();
        h.refreshInfo = [this] { ++infoRefreshes; };
        h.autoScaleVertical = [this] { ++autoscales; };
        h.invalidatePlot = [this] { ++plotInvalidations; };
        live = Add(6, "live_data");
        g_Data.spectraList.SetActive(0);
    }
    void TearDown() override
    {
        SpectrumHooks() = CSpectrumHooks{};
        g_Data.spectraList.DeleteAll();
        g_Data.pProfile = nullptr;
        profile.reset();
        hub.reset();
    }
    CSpectrum* Add(int gain, const std::string& tag)
    {
        auto* s = new CSpectrum();
        s->m_header.m_nGain = gain;
        s->m_header.m_strTag = tag;
        s->m_nChannels = 256 << gain;
        EXPECT_TRUE(g_Data.spectraList.AddSpectrum(s, FALSE));
        return s;
    }
    CAcq& Acq() { return g_Data.acq; }

    std::unique_ptr<CGlobalData::HubScope> hub;
    std::unique_ptr<CSProfile> profile;
    CSpectrum* live = nullptr;
    int infoRefreshes = 0;
    int autoscales = 0;
    int plotInvalidations = 0;
};

} // namespace

TEST_F(AcqSpectra, TheLiveSpectrumTakesTheBufferWithItsSizeCode)
{
    Acq().m_nChannels = 1000;
    Acq().m_buffer[0] = 4294967295u;
    Acq().m_buffer[1023] = 3;
    Acq().m_buffer[1024] = 99; // beyond the rounded count
    live->m_pData[1024] = 5;
    for (int autoscale : {0, 1}) {
        profile->plot_autoscale = autoscale;
        autoscales = infoRefreshes = 0;
        EXPECT_EQ(Acq().UpdateLiveSpectrum(), 1);
        EXPECT_EQ(live->m_nChannels, 1024);
        EXPECT_EQ(live->m_header.m_nGain, 2);
        EXPECT_EQ(live->m_bDataValid, 1);
        EXPECT_EQ(live->m_pData[0], 4294967295.0);
        EXPECT_EQ(live->m_pData[1023], 3.0);
        EXPECT_EQ(live->m_pData[1024], 5.0) << "channels past the count are left alone";
        EXPECT_DOUBLE_EQ(live->m_dTotalCounts, 4294967298.0);
        EXPECT_EQ(live->m_bDirty, 1);
        EXPECT_EQ(autoscales, autoscale);
        EXPECT_EQ(infoRefreshes, 1);
    }
}

TEST_F(AcqSpectra, ClearingZeroesTheActiveSpectrumAndInMcsModeTheBuffer)
{
    CSpectrum* other = Add(1, "other"); // 512 channels
    for (int mode : {0, 1}) {
        profile->m_nAcquireMode = mode;
        Acq().m_nChannels = 4096;
        Acq().m_buffer[10] = 7;
        for (int i = 0; i < SPECTRUM_CHANNELS_MAX; ++i)
            other->m_pData[i] = 1.0;
        other->m_dTotalCounts = 512;
        g_Data.spectraList.SetActive(1);
        infoRefreshes = 0;
        Acq().ClearData();
        EXPECT_EQ(other->m_pData[0], 0.0) << mode;
        EXPECT_EQ(other->m_pData[511], 0.0) << mode;
        EXPECT_EQ(other->m_pData[512], 1.0) << "only the spectrum's own channels, mode " << mode;
        EXPECT_EQ(other->m_dTotalCounts, 0.0);
        EXPECT_EQ(infoRefreshes, 1);
        EXPECT_EQ(Acq().m_buffer[10], mode == 1 ? 0u : 7u) << mode;
        EXPECT_EQ(Acq().m_nChannels, mode == 1 ? 0 : 4096) << mode;
    }
}

TEST_F(AcqSpectra, ABufferSpectrumStandsInForTheLiveOneAndExtraSpectraClose)
{
    Recorder frame;
    g_Data.hMainWnd = frame.GetSafeHwnd();
    Acq().m_nChannels = 256;
    for (int i = 0; i < 256; ++i)
        Acq().m_buffer[i] = static_cast<UINT>(i);
    ASSERT_EQ(Acq().AddBufferSpectrum(), 1);
    ASSERT_EQ(g_Data.spectraList.m_nCount, 2);
    CSpectrum* mcs = g_Data.spectraList.m_apSpectra[1];
    EXPECT_EQ(g_Data.spectraList.m_nActive, 1);
    EXPECT_EQ(live->m_bHidden, 1);
    EXPECT_EQ(mcs->m_header.m_strDescription, "MCS Spectrum");
    EXPECT_EQ(mcs->m_nChannels, 256);
    EXPECT_EQ(mcs->m_header.m_nGain, 0);
    EXPECT_EQ(mcs->m_bDataValid, 1);
    EXPECT_EQ(mcs->m_pData[255], 255.0);
    EXPECT_DOUBLE_EQ(mcs->m_dTotalCounts, 255.0 * 256 / 2);
    EXPECT_EQ(autoscales, 1);
    QCoreApplication::processEvents();
    ASSERT_FALSE(frame.messages.empty());
    EXPECT_EQ(frame.messages.back().msg, WM_REFRESH_SPECTRA_LIST);

    Add(0, "third");
    plotInvalidations = 0;
    EXPECT_EQ(Acq().DeleteExtraSpectra(), 1);
    EXPECT_EQ(g_Data.spectraList.m_nCount, 1);
    EXPECT_EQ(g_Data.spectraList.m_nActive, 0);
    EXPECT_GE(plotInvalidations, 1);
    // With the live spectrum alone there is nothing to do.
    const int before = plotInvalidations;
    EXPECT_EQ(Acq().DeleteExtraSpectra(), 1);
    EXPECT_EQ(plotInvalidations, before);
    g_Data.hMainWnd = nullptr;
}
