// The oscilloscope's geometry, timebase, setting commands and refill rule.
#include "procedures/ScopeDrawing.h"
#include "procedures/ScopeSettings.h"

#include <gtest/gtest.h>

#include <array>

TEST(ScopeTimebase, TimePerDivisionByPeakingTimeAndClock)
{
    struct Case {
        bool clock80;
        double peaking;
        const char* text;
    };
    // On the 20MHz clock, 0.8 to 6.4 give 12.8uS/Div, 6.5 is Not Available, and 6.6 to 12.8 give
    // 25.6uS/Div; above that, each doubling of the peaking time doubles the timebase. Values
    // outside the covered ranges (0.4 here, 30 on the 80MHz clock) and gaps such as 1.62 between
    // 80MHz bands read Not Available.
    const Case cases[] = {
        {false, 3.2, "12.8uS/Div"},  {false, 0.8, "12.8uS/Div"},  {false, 6.4, "12.8uS/Div"},
        {false, 6.5, "Not Available"}, {false, 6.6, "25.6uS/Div"}, {false, 12.8, "25.6uS/Div"},
        {false, 25.6, "51.2uS/Div"}, {false, 51.2, "102.4uS/Div"}, {false, 102.4, "204.8uS/Div"},
        {false, 0.4, "Not Available"}, {true, 0.2, "3.2uS/Div"},  {true, 1.62, "Not Available"},
        {true, 1.65, "6.4uS/Div"},   {true, 6.4, "12.8uS/Div"},   {true, 25.6, "51.2uS/Div"},
        {true, 30, "Not Available"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScopeTimebaseText(c.clock80, c.peaking), c.text) << c.clock80 << " " << c.peaking;
}

TEST(ScopeDrawing, TriggerMarkerStandsAtItsPositionAsADashedLine)
{
    struct Case {
        int mode;
        int x;
    };
    // Trigger modes 0, 1 and 2 sit at x 224, 128 and 32. Mode 3 and an unknown mode give -1,
    // meaning no marker.
    for (const Case& c : {Case{0, 224}, Case{1, 128}, Case{2, 32}, Case{3, -1}, Case{-1, -1}})
        EXPECT_EQ(ScopeTriggerMarkerX(c.mode), c.x) << c.mode;

    // At 120 dpi across the scale is 1.25, so x 128 is drawn at 160. The line is 16 dashes
    // alternating with 16 gaps: the first dash runs from y 0 to 8, its gap starts at 9, and the
    // last gap ends at 255.
    const ScopeMarker marker = ScopeTriggerMarker(1, ScopeScaleFor(120, 96));
    ASSERT_EQ(marker.dashes.size(), 16u);
    ASSERT_EQ(marker.gaps.size(), 16u);
    EXPECT_EQ(marker.dashes[0].from, (ScopePoint{160, 0}));
    EXPECT_EQ(marker.dashes[0].to, (ScopePoint{160, 8}));
    EXPECT_EQ(marker.gaps[0].from, (ScopePoint{160, 9}));
    EXPECT_EQ(marker.gaps[15].to, (ScopePoint{160, 255}));
    EXPECT_TRUE(ScopeTriggerMarker(3, ScopeScaleFor(96, 96)).dashes.empty()) << "-25 %: no marker";
}

TEST(ScopeDrawing, EightSamplesShareAColumnOfTheTrace)
{
    std::array<std::uint8_t, kScopeTraceSamples> trace{};
    for (int i = 0; i < kScopeTraceSamples; ++i)
        trace[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 200);
    // Each sample adds a vertical point and a step point, so 2048 samples give 4095 points. Eight
    // samples share one column, so x runs from 0 to 255. y is the baseline (268) minus the sample
    // value.
    const auto points = ScopeTracePolyline(trace.data(), ScopeScaleFor(96, 96), 268);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(2 * kScopeTraceSamples - 1));
    EXPECT_EQ(points[0], (ScopePoint{0, 268}));
    // Sample 7 to 8 steps to the next column.
    EXPECT_EQ(points[1 + 2 * 7], (ScopePoint{0, 268 - 7}));
    EXPECT_EQ(points[2 + 2 * 7], (ScopePoint{1, 268 - 8}));
    // The last sample, 2047, holds 2047 % 200 = 47, so the last point is at x 255, y 221.
    EXPECT_EQ(points.back(), (ScopePoint{255, 268 - 2047 % 200}));

    // At 192 by 144 dpi the scale is 2 across and 1.5 down. Sample 8 lands at x 2 and 8 × 1.5 = 12
    // above the baseline, and the last column is 255 × 2 = 510.
    const auto doubled = ScopeTracePolyline(trace.data(), ScopeScaleFor(192, 144), 536);
    EXPECT_EQ(doubled[2 + 2 * 7], (ScopePoint{2, 536 - 12}));
    EXPECT_EQ(doubled.back().x, 510);
}

TEST(ScopeDrawing, ScaleAndGrid)
{
    // The scale is dpi over 96 on each axis, so 144 dpi across gives sx 1.5 while 96 down keeps sy
    // 1.0.
    const ScopeScale normal = ScopeScaleFor(96, 96);
    EXPECT_TRUE(normal.measured);
    EXPECT_EQ(normal.sx, 1.0);
    const ScopeScale wide = ScopeScaleFor(144, 96);
    EXPECT_EQ(wide.sx, 1.5);
    EXPECT_EQ(wide.sy, 1.0);
    // Outside 50..200 dpi the view still draws, at 96 dpi.
    for (int dpi : {240, 40}) {
        // An out-of-range dpi is marked not measured and drawn at scale 1 on both axes, not
        // clamped to the nearest limit.
        const ScopeScale odd = ScopeScaleFor(dpi, 96);
        EXPECT_FALSE(odd.measured);
        EXPECT_EQ(odd.sx, 1.0);
        EXPECT_EQ(odd.sy, 1.0);
    }
    const auto grid = ScopeGridLines(normal);
    ASSERT_EQ(grid.size(), 14u);
    EXPECT_EQ(grid[0].from, (ScopePoint{0, 32}));
    EXPECT_EQ(grid[0].to, (ScopePoint{1024, 32}));
    EXPECT_EQ(grid[1].from, (ScopePoint{32, 0}));
    EXPECT_EQ(grid[1].to, (ScopePoint{32, 2048}));
    EXPECT_EQ(grid[13].from, (ScopePoint{224, 0}));
}

TEST(ScopeSettings, AnEmptyValueSendsNothing)
{
    // A command is "KEY=VALUE;". A value that is empty, or only ";", gives an empty command, so
    // nothing is sent.
    EXPECT_EQ(ScopeSettingCommand("DACO", "SHAPED"), "DACO=SHAPED;");
    EXPECT_EQ(ScopeSettingCommand("SCOT", "-25"), "SCOT=-25;");
    EXPECT_EQ(ScopeSettingCommand("DACF", ""), "");
    EXPECT_EQ(ScopeSettingCommand("DACF", ";"), "");
}

TEST(ScopeSettings, TypedValuesAreNumbersInTheirRange)
{
    struct Case {
        int entry;
        const char* text;
        bool ok;
    };
    // Ranges are -2047 to 2047 for the input offset (a leading + is allowed) and -500 to 499 for
    // the DAC offset; 0 is refused for the DAC output while 8 passes. Text holding ';' or '=' is
    // refused, so a typed value cannot append a second command. Empty and space-padded numbers
    // pass, and entry 2 accepts nothing.
    const Case cases[] = {
        {kScopeEntryInputOffset, "100", true},     {kScopeEntryInputOffset, "-2047", true},
        {kScopeEntryInputOffset, "+2047", true},   {kScopeEntryInputOffset, "2048", false},
        {kScopeEntryInputOffset, "1;RESC=YES", false}, {kScopeEntryInputOffset, "1=2", false},
        {kScopeEntryInputOffset, "", true},        {kScopeEntryInputOffset, " 12 ", true},
        {kScopeEntryDacOffset, "499", true},       {kScopeEntryDacOffset, "500", false},
        {kScopeEntryDacOffset, "-500", true},      {kScopeEntryDacOutput, "8", true},
        {kScopeEntryDacOutput, "0", false},        {kScopeEntryAuxOut, "abc", false},
        {kScopeEntryAuxOut, "3;", false},          {2, "1", false},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(CheckScopeEditValue(c.entry, c.text, message), c.ok) << c.entry << " '" << c.text << "'";
        // The message is filled exactly when the value is refused and empty when it is accepted.
        EXPECT_EQ(message.empty(), c.ok) << message;
    }
    std::string message;
    CheckScopeEditValue(kScopeEntryDacOffset, "9;X", message);
    EXPECT_EQ(message, "\"9;X\" is not a valid value: enter a number from -500 to 499.");
}

TEST(ScopeSettings, TheWindowsOwnChangeIsNotRefilledButOthersAre)
{
    // A tick with no read-back never refills. The first read-back after OnSettingSent is the
    // window's own and is skipped; the next one, with nothing pending, is another's and refills
    // once, and the following tick without a new read-back does not refill again.
    CScopeRefresh refresh;
    EXPECT_FALSE(refresh.OnTimerTick(false)) << "no read-back yet";

    refresh.OnSettingSent();
    EXPECT_FALSE(refresh.OnTimerTick(true)) << "the read-back after the window's own change";
    EXPECT_FALSE(refresh.SkipPending());

    EXPECT_TRUE(refresh.OnTimerTick(true)) << "a change made in the configuration window";
    EXPECT_FALSE(refresh.OnTimerTick(false)) << "the window acknowledged it: once per read-back";

    // A send whose read-back is lost: once the device has carried it out,
    // the next read-back is another's.
    refresh.OnSendCarriedOut(refresh.OnSettingSent());
    // OnSettingSent returns the send's id. Reporting that id carried out without its read-back
    // clears the pending skip, so the next read-back counts as another's.
    EXPECT_TRUE(refresh.OnTimerTick(true)) << "a change made in the configuration window after a lost read-back";

    // The first of two sends carried out: the second's read-back is still
    // the window's, and says what the device took of the settings it sent
    // again.
    const std::uint64_t first = refresh.OnSettingSent();
    // The second send is flagged as sent again. Once the first is carried out, the next read-back
    // is taken as OwnSentAgain and the one after as Others.
    refresh.OnSettingSent(true);
    refresh.OnSendCarriedOut(first);
    EXPECT_EQ(refresh.Take(), CScopeRefresh::Readback::OwnSentAgain);
    EXPECT_EQ(refresh.Take(), CScopeRefresh::Readback::Others);
}
