/*
 * Checks how CThresholdCtrl converts a threshold byte from 0 to 250 into a channel for the current
 * channel count and into a percent of full scale, and back again. It also checks that channel
 * counts are clamped, and how channel, percent and text input past either end, or not a number at
 * all, is handled. The second test walks every byte at 1024 and 8192 channels and compares the
 * results with the formulas written out inline.
 */
#include "dppconfig/ThresholdCtrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

TEST(ThresholdCtrl, ChannelLimitsAndTheChannelCodeAndPercentConversions)
{
    CThresholdCtrl t;
    EXPECT_EQ(t.GetChannels(), 1024);
    // Channel counts are clamped to 256..8192: 100 becomes 256 and 10000 becomes 8192.
    t.SetChannels(100);
    EXPECT_EQ(t.GetChannels(), 256);
    t.SetChannels(10000);
    EXPECT_EQ(t.GetChannels(), 8192);

    t.SetChannels(1024);
    EXPECT_EQ(t.SetFromChannel(100), 100);
    EXPECT_EQ(t.GetValue(), 100);
    // The percent is byte * 400 / 4096. For byte 100 that is 9.765625, printed with two decimals
    // as 9.77.
    EXPECT_EQ(CThresholdCtrl::FormatPercent(100), "9.77% FS");
    EXPECT_EQ(CThresholdCtrl::FormatPercent(250), "24.41% FS");
    EXPECT_EQ(CThresholdCtrl::FormatPercent(4), "0.39% FS");
    EXPECT_EQ(t.GetPercentText(), "9.77% FS");

    t.SetChannels(8192);
    // Channel 4096 of 8192 would be byte 512, so it is capped at 250. Byte 250 shows as channel
    // 250 * 8 = 2000.
    EXPECT_EQ(t.SetFromChannel(4096), 250);
    EXPECT_EQ(t.GetChannelText(), "2000");

    t.SetChannels(2048);
    EXPECT_EQ(t.FormatChannel(3), "6");
    EXPECT_EQ(t.FormatChannel(1), "2");
    t.SetChannels(256);
    // At 256 channels one byte is a quarter of a channel. Byte 2 is 0.5 and rounds up to 1; byte 1
    // is 0.25 and rounds down to 0.
    EXPECT_EQ(t.FormatChannel(2), "1") << "0.5 rounds up";
    EXPECT_EQ(t.FormatChannel(1), "0");

    EXPECT_EQ(t.SetFromChannel(-5), 0);
    EXPECT_EQ(t.PercentToByte(-1), 0);
    // A percent times 1024 / 100 gives the byte: 24.41 gives 249.96, which rounds to 250. 30 would
    // give 307, which is capped at 250.
    EXPECT_EQ(t.PercentToByte(24.41), 250);
    EXPECT_EQ(t.PercentToByte(30), 250);
    EXPECT_EQ(t.PercentToByte(std::nan("")), 0);

    // Only the leading number of the text counts. 300 is capped at 250, and negative or
    // non-numeric text gives 0.
    t.SetValueFromText("17 steps");
    EXPECT_EQ(t.GetValue(), 17);
    t.SetValueFromText("300");
    EXPECT_EQ(t.GetValue(), 250) << "past the range is the largest threshold";
    t.SetValueFromText("-3");
    EXPECT_EQ(t.GetValue(), 0);
    t.SetValueFromText("x");
    EXPECT_EQ(t.GetValue(), 0);
}

// Every byte for the two channel counts the threshold tuning uses: its
// channel and percent texts follow the formulas, and the channel leads back
// to the same byte.
TEST(ThresholdCtrl, EveryByteConvertsBothWays)
{
    for (int channels : {1024, 8192}) {
        CThresholdCtrl t;
        t.SetChannels(channels);
        for (int b = 0; b <= 250; ++b) {
            const BYTE v = static_cast<BYTE>(b);
            // Rounds halves up, the same rule that SetFromChannel is checked against at channels
            // 803 and 804 below.
            const int channel = static_cast<int>(std::floor(b * channels / 1024.0 + 0.5));
            EXPECT_EQ(t.FormatChannel(v), std::to_string(channel)) << channels << " " << b;
            char percent[32];
            std::snprintf(percent, sizeof percent, "%.2f%% FS", b * 400.0 / 4096.0);
            EXPECT_EQ(CThresholdCtrl::FormatPercent(v), percent);
            EXPECT_EQ(t.SetFromChannel(channel), v) << channels << " " << b;
            EXPECT_EQ(t.GetChannelText(), std::to_string(channel));
            // 100 / 1024 per byte equals the 400 / 4096 used for the text, so the exact percent
            // leads back to the same byte.
            EXPECT_EQ(t.PercentToByte(b * 100.0 / 1024.0), v) << b;
        }
        // Channels past the largest threshold all give 250.
        const int top = 250 * channels / 1024;
        // At 8192 channels top is 2000 and the step of 128 samples channels up to 8064; at 1024
        // channels top is 250 and the step is 16.
        for (int c = top; c < channels; c += channels / 64)
            EXPECT_EQ(t.SetFromChannel(c), 250) << channels << " " << c;
        // A channel between two steps goes to the nearer one.
        if (channels == 8192) {
            EXPECT_EQ(t.SetFromChannel(803), 100);
            EXPECT_EQ(t.SetFromChannel(804), 101) << "804 / 8 = 100.5 rounds up";
        }
    }
}
