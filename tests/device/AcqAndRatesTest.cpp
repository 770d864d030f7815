/*
 * Tests the count-rate arithmetic and how CAcq turns its raw count buffer into channel data and
 * spectra. Channel numbers are rounded to spectrum sizes, and buffer copies and clears are
 * checked. RecordingSeam logs, in call order, what CAcq posts to the windows when acquisition or
 * connection changes. The AcqSpectra fixture builds a spectrum model with a CAcq over its list and
 * profile, plus hooks that count refreshes, autoscales and plot invalidations. Each test then
 * drives the live spectrum, the active spectrum and extra spectra through CAcq.
 */
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/AcqSessionSeam.h"
#include "device/CountRate.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "tests/support/SpectrumModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

TEST(CountRateTest, RatesAndDeadTime)
{
    const CCountRate rate;
    // Rates are counts over seconds: 10000 counts in 10 s give 1000 per second.
    EXPECT_DOUBLE_EQ(rate.GetInputRate(10000, 10), 1000.0);
    EXPECT_DOUBLE_EQ(rate.GetOutputRate(9000, 10), 900.0);
    // With 10000 fast and 9000 slow counts, the 1000 missing counts are 10 percent of the fast
    // ones.
    EXPECT_DOUBLE_EQ(rate.GetDeadTimePercent(10000, 10, 9000), 10.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A zero, negative or NaN time gives rate 0 and dead time -1. The NaN case shows the guard
    // does not rely on a plain division.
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
    CSpectraList list;
    CSProfile* noProfile = nullptr;
    auto acq = std::make_unique<CAcq>(list, noProfile);
    EXPECT_EQ(acq->m_acqStatus, ACQ_UNKNOWN);
    struct Case {
        int channels, count, code;
    };
    // Counts round up to a power of two from 256 to 16384. The code is the doubling step above
    // 256, so 1000 gives 1024 and code 2. Values of zero or less, and anything above 16384, fall
    // back to 256 with code 0.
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
    CSpectraList list;
    CSProfile* noProfile = nullptr;
    auto acq = std::make_unique<CAcq>(list, noProfile);
    acq->m_nChannels = 1000;
    // The largest unsigned value must come through as 4294967295.0, not as a negative number.
    acq->m_buffer[0] = 4294967295u;
    acq->m_buffer[1] = 5;
    acq->m_buffer[1023] = 7;
    // Slot 16383 is the last in the buffer and lies past the 1024 channels that 1000 rounds to.
    acq->m_buffer[16383] = 9;
    std::vector<double> data(16384, -1.0);
    // Only the first 1024 channels are copied, so the 9 in slot 16383 is left out of the total.
    EXPECT_DOUBLE_EQ(acq->CopyToChannelData(data.data(), acq->GetChannelCount()), 4294967295.0 + 5 + 7);
    EXPECT_EQ(data[0], 4294967295.0);
    EXPECT_EQ(data[1023], 7.0);
    EXPECT_EQ(data[1024], -1.0) << "nothing past the channels asked for";
    // A request for 100000 channels stops at the end of the buffer, so the 9 is now counted.
    EXPECT_DOUBLE_EQ(acq->CopyToChannelData(data.data(), 100000), 4294967295.0 + 5 + 7 + 9)
        << "never past the buffer";
    // These values straddle 2^31 and 2^32, the points where a signed conversion would go wrong.
    const UINT values[] = {0u, 1u, 2147483647u, 2147483648u, 2147483649u, 123456789u, 16777215u, 4294967294u};
    std::copy(std::begin(values), std::end(values), acq->m_buffer + 8);
    acq->CopyToChannelData(data.data(), 16);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(data[8 + i], static_cast<double>(values[i])) << values[i];
    // With no destination, only the total of the first two channels is returned.
    EXPECT_DOUBLE_EQ(acq->CopyToChannelData(nullptr, 2), 4294967295.0 + 5) << "the total alone";

    acq->ClearBuffer();
    EXPECT_EQ(acq->m_nChannels, 0);
    EXPECT_EQ(acq->m_buffer[0], 0u);
    EXPECT_EQ(acq->m_buffer[16383], 0u);
}

namespace {

// Stands in for the windows: records what they are told, in order.
class RecordingSeam : public CAcqSessionSeam {
public:
    // The defaulted equality lets EXPECT_EQ compare whole recorded sequences.
    struct Told {
        std::string what;
        int which;
        std::string text;
        bool operator==(const Told&) const = default;
    };
    // In the main window's terms: status pane 0 or 1, button 0 (start/stop)
    // or 1 (connect).
    void PostOperatorMessage(const std::string& text) override { told.push_back({"status", 0, text}); }
    void PostConnectionChanged() override { told.push_back({"status", 1, ""}); }
    void PostAcquisitionChanged(bool on) override { told.push_back({"button", 0, on ? "on" : "off"}); }
    void PostConnectedChanged(bool on) override { told.push_back({"button", 1, on ? "on" : "off"}); }
    void PostSpectraChanged() override { told.push_back({"spectra list", 0, ""}); }
    std::vector<Told> told;
};

} // namespace

TEST(AcqTest, StartingStoppingAndConnectingTellTheWindows)
{
    CSpectraList list;
    CSProfile* noProfile = nullptr;
    CAcq acq(list, noProfile);
    RecordingSeam windows;
    acq.SetSeam(&windows);

    struct Case {
        void (CAcq::*call)(bool);
        bool on;
        const char* text;
        int button;
        int status;
    };
    // Each call posts three things in order: the message text, its button, then the connection
    // pane. Connecting leaves the status at stopped, and disconnecting sets disconnected.
    const Case cases[] = {
        {&CAcq::SetAcquiring, true, "Acquisition started...", 0, ACQ_ACQUIRING},
        {&CAcq::SetAcquiring, false, "Acquisition stopped...", 0, ACQ_STOPPED},
        {&CAcq::SetConnected, true, "MCA connected...", 1, ACQ_STOPPED},
        {&CAcq::SetConnected, false, "MCA not connected...", 1, ACQ_DISCONNECTED},
    };
    for (const Case& c : cases) {
        // The log is cleared so each case is compared only against its own posts.
        windows.told.clear();
        (acq.*c.call)(c.on);
        EXPECT_EQ(acq.m_acqStatus, c.status) << c.text;
        // The message pane's text, the button, and the connection pane.
        const std::vector<RecordingSeam::Told> expected = {
            {"status", 0, c.text}, {"button", c.button, c.on ? "on" : "off"}, {"status", 1, ""}};
        EXPECT_EQ(windows.told, expected) << c.text;
    }

    // Without windows only the state changes.
    acq.SetSeam(nullptr);
    acq.SetAcquiring(true);
    EXPECT_EQ(acq.m_acqStatus, ACQ_ACQUIRING);
    // The three entries still present are those of the last table case.
    EXPECT_EQ(windows.told.size(), 3u);
}

namespace {

// The spectrum model with a profile, a live spectrum in slot 0 and hooks
// that count what the panes and the plot are asked to do.
class AcqSpectra : public ::testing::Test {
protected:
    // The hooks are installed before the live spectrum is added, so adding it is already counted.
    // Gain 6 gives the live spectrum 256 << 6 = 16384 channels.
    void SetUp() override
    {
        model = std::make_unique<testsupport::SpectrumModel>();
        profile = model->profile.get();
        acq = std::make_unique<CAcq>(model->list, model->profileInUse);
        CSpectrumHooks& h = SpectrumHooks();
        h.refreshInfo = [this] { ++infoRefreshes; };
        h.autoScaleVertical = [this] { ++autoscales; };
        h.invalidatePlot = [this] { ++plotInvalidations; };
        live = Add(6, "live_data");
        List().SetActive(0);
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they are reset before it goes. acq is destroyed
        // before the model whose list it was built over.
        SpectrumHooks() = CSpectrumHooks{};
        acq.reset();
        model.reset();
    }
    CSpectrum* Add(int gain, const std::string& tag)
    {
        auto* s = new CSpectrum();
        s->m_header.m_nGain = gain;
        s->m_header.m_strTag = tag;
        // The channel count follows the gain: gain 0 gives 256 channels, and gain 1 gives 512.
        s->m_nChannels = 256 << gain;
        EXPECT_TRUE(List().AddSpectrum(s, FALSE));
        return s;
    }
    CAcq& Acq() { return *acq; }
    CSpectraList& List() { return model->list; }

    std::unique_ptr<testsupport::SpectrumModel> model;
    CSProfile* profile = nullptr;
    std::unique_ptr<CAcq> acq;
    CSpectrum* live = nullptr;
    int infoRefreshes = 0;
    int autoscales = 0;
    int plotInvalidations = 0;
};

} // namespace

TEST_F(AcqSpectra, TheLiveSpectrumTakesTheBufferWithItsSizeCode)
{
    // 1000 channels round to 1024, so the live spectrum is expected to take gain 2.
    Acq().m_nChannels = 1000;
    Acq().m_buffer[0] = 4294967295u;
    Acq().m_buffer[1023] = 3;
    // Slot 1024 lies past the rounded count and must not reach the spectrum.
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
        // The total is 4294967295 + 3.
        EXPECT_DOUBLE_EQ(live->m_dTotalCounts, 4294967298.0);
        EXPECT_EQ(live->m_bDirty, 1);
        // The autoscale hook fires only when the profile's plot_autoscale is set, while the info
        // refresh happens every time.
        EXPECT_EQ(autoscales, autoscale);
        EXPECT_EQ(infoRefreshes, 1);
    }

    // Counts already in place are kept only when they are all the channels
    // the spectrum takes.
    live->m_pData[5] = 7;
    live->m_dTotalCounts = 11;
    // The live spectrum now has 1024 channels, so passing 1024 keeps data[5] = 7 and the total of
    // 11. Passing 1000 recopies from the buffer, where slot 5 is 0.
    Acq().UpdateLiveSpectrum(1024);
    EXPECT_EQ(live->m_pData[5], 7.0);
    EXPECT_EQ(live->m_dTotalCounts, 11.0);
    Acq().UpdateLiveSpectrum(1000);
    EXPECT_EQ(live->m_pData[5], 0.0);
    EXPECT_DOUBLE_EQ(live->m_dTotalCounts, 4294967298.0);
}

TEST_F(AcqSpectra, ClearingZeroesTheActiveSpectrumAndInMcsModeTheBuffer)
{
    // This spectrum sits at index 1 with 512 channels.
    CSpectrum* other = Add(1, "other"); // 512 channels
    for (int mode : {0, 1}) {
        profile->m_nAcquireMode = mode;
        Acq().m_nChannels = 4096;
        Acq().m_buffer[10] = 7;
        // All channels are filled so that clearing can be seen to stop at 512.
        for (int i = 0; i < SPECTRUM_CHANNELS_MAX; ++i)
            other->m_pData[i] = 1.0;
        other->m_dTotalCounts = 512;
        List().SetActive(1);
        infoRefreshes = 0;
        Acq().ClearData();
        EXPECT_EQ(other->m_pData[0], 0.0) << mode;
        EXPECT_EQ(other->m_pData[511], 0.0) << mode;
        EXPECT_EQ(other->m_pData[512], 1.0) << "only the spectrum's own channels, mode " << mode;
        EXPECT_EQ(other->m_dTotalCounts, 0.0);
        EXPECT_EQ(infoRefreshes, 1);
        // Only mode 1 also empties the acquisition buffer and resets its channel count; mode 0
        // keeps both.
        EXPECT_EQ(Acq().m_buffer[10], mode == 1 ? 0u : 7u) << mode;
        EXPECT_EQ(Acq().m_nChannels, mode == 1 ? 0 : 4096) << mode;
    }
}

TEST_F(AcqSpectra, ABufferSpectrumStandsInForTheLiveOneAndExtraSpectraClose)
{
    RecordingSeam windows;
    Acq().SetSeam(&windows);
    Acq().m_nChannels = 256;
    for (int i = 0; i < 256; ++i)
        Acq().m_buffer[i] = static_cast<UINT>(i);
    // 256 buffer channels give a buffer spectrum with gain 0 and a total of 0 + 1 + ... + 255 =
    // 32640. It becomes active and the live spectrum is hidden.
    ASSERT_EQ(Acq().AddBufferSpectrum(), 1);
    ASSERT_EQ(List().m_nCount, 2);
    CSpectrum* mcs = List().m_apSpectra[1];
    EXPECT_EQ(List().m_nActive, 1);
    EXPECT_EQ(live->m_bHidden, 1);
    EXPECT_EQ(mcs->m_header.m_strDescription, "MCS Spectrum");
    EXPECT_EQ(mcs->m_nChannels, 256);
    EXPECT_EQ(mcs->m_header.m_nGain, 0);
    EXPECT_EQ(mcs->m_bDataValid, 1);
    EXPECT_EQ(mcs->m_pData[255], 255.0);
    EXPECT_DOUBLE_EQ(mcs->m_dTotalCounts, 255.0 * 256 / 2);
    EXPECT_EQ(autoscales, 1);
    ASSERT_FALSE(windows.told.empty());
    EXPECT_EQ(windows.told.back().what, "spectra list");

    // The list now holds three spectra, and deleting extras leaves only the live one, active at
    // index 0.
    Add(0, "third");
    plotInvalidations = 0;
    EXPECT_EQ(Acq().DeleteExtraSpectra(), 1);
    EXPECT_EQ(List().m_nCount, 1);
    EXPECT_EQ(List().m_nActive, 0);
    EXPECT_GE(plotInvalidations, 1);
    // With the live spectrum alone there is nothing to do.
    const int before = plotInvalidations;
    // The second call still returns 1 but invalidates nothing.
    EXPECT_EQ(Acq().DeleteExtraSpectra(), 1);
    EXPECT_EQ(plotInvalidations, before);
}
