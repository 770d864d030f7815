// The DPP menu: the gain delta, gain stepping in each direction and at the
// range ends, Display Settings, the toolbar buttons and the configuration
// message box's texts.
#include "ConfigFixture.h"

#include "device/PendingConfig.h"
#include "dppconfig/DppMenu.h"

#include <gtest/gtest.h>

using namespace cfgtest;

TEST(DppMenu, TheDeltaIsMultipliedAndDividedWithinItsLimits)
{
    double d = 1.0;
    const double up[] = {10, 10};
    for (double expect : up) {
        d = DppMenu::MultiplyDelta(d, MODEL_TQ4);
        EXPECT_DOUBLE_EQ(d, expect);
    }
    d = 1.0;
    const double down[] = {0.1, 0.01, 0.01};
    for (double expect : down) {
        d = DppMenu::DivideDelta(d, MODEL_TQ4);
        EXPECT_DOUBLE_EQ(d, expect);
    }
    // VN2 goes a decade lower than TQ4: 5 → 0.5 → 0.05 → 0.005.
    d = DppMenu::DivideDelta(DppMenu::DivideDelta(5, MODEL_VN2), MODEL_VN2);
    EXPECT_DOUBLE_EQ(d, 0.05);
    d = DppMenu::DivideDelta(d, MODEL_VN2);
    EXPECT_DOUBLE_EQ(d, 0.005);
    EXPECT_DOUBLE_EQ(DppMenu::DivideDelta(d, MODEL_VN2), 0.01);
    EXPECT_DOUBLE_EQ(DppMenu::MultiplyDelta(5, MODEL_TQ4), 50);
    // For ORVELD both directions turn 5 into 1, so its delta stays at 1.
    EXPECT_DOUBLE_EQ(DppMenu::MultiplyDelta(5, MODEL_ORVELD), 1);
    EXPECT_DOUBLE_EQ(DppMenu::DivideDelta(5, MODEL_ORVELD), 1);
}

TEST(DppMenu, GainStepsWithinTheModelsRange)
{
    // ext feeds bExtendedGainOption. acted says whether a step happened; shown and command are
    // expected empty when it did not. shown has two decimals and an "x", command three decimals.
    const struct {
        int model;
        int ext;
        const char* gain;
        double delta;
        bool up;
        bool acted;
        const char* shown;
        const char* command;
    } cases[] = {
        {MODEL_TQ4, 0, "12.50x", 1, true, true, "13.50x", "GAIN=13.500;"},
        {MODEL_TQ4, 0, "12.50x", 1, false, true, "11.50x", "GAIN=11.500;"},
        {MODEL_TQ4, 0, "149.50x", 1, true, true, "150.00x", "GAIN=150.000;"},
        {MODEL_TQ4, 1, "149.50x", 1, true, true, "150.50x", "GAIN=150.500;"},
        {MODEL_TQ4, 0, "1.00x", 1, false, true, "0.75x", "GAIN=0.750;"},
        {MODEL_TQ4X, 0, "3.50x", 1, false, true, "3.00x", "GAIN=3.000;"},
        {MODEL_VN2, 0, "499.99x", 0.01, true, true, "500.00x", "GAIN=500.000;"},
        {MODEL_ORVELD, 0, "1V", 1, true, true, "10V", "GAIA=2;"},
        {MODEL_ORVELD, 0, "10V", 1, true, false, "", ""},
        {MODEL_ORVELD, 0, "10V", 1, false, true, "1V", "GAIA=1;"},
        {MODEL_ORVELD, 0, "1V", 1, false, false, "", ""},
        {3, 0, "200x", 1, true, true, "150.00x", "GAIN=150.000;"}, // an older model: the default range
        {MODEL_TQ4, 0, "", 1, true, false, "", ""},
    };
    // At a range end the value clamps: TQ4 149.50 + 1 gives 150.00, and 1.00 − 1 gives the minimum
    // 0.75. With ext set, 150.50 goes through. ORVELD moves between "1V" and "10V", sending its
    // 1-based index as GAIA, and does nothing past either end. Model 3 falls back to the 0.75..150
    // range, so 200 clamps to 150.00. An empty gain text is not acted on.
    for (const auto& c : cases) {
        CDeviceFacts f = FactsFor(c.model);
        f.bExtendedGainOption = c.ext;
        const DppMenu::GainStep s = DppMenu::StepGain(c.gain, c.delta, c.up, f);
        SCOPED_TRACE(std::string(c.gain) + (c.up ? " up" : " down"));
        EXPECT_EQ(s.bActed, c.acted);
        EXPECT_EQ(s.strGainText, c.shown);
        EXPECT_EQ(s.strCommand, c.command);
    }
    CDeviceFacts offline = FactsFor(MODEL_TQ4);
    offline.bConnected = 0;
    EXPECT_FALSE(DppMenu::StepGain("12.50x", 1, true, offline).bActed);

    // The step goes out as a part of a configuration even when a read-back
    // left the whole-configuration flag set.
    std::string text;
    int full = 1;
    int partial = 0;
    CPendingConfig pending(text, full, partial);
    pending.SetPartial(DppMenu::StepGain("12.50x", 1, true, FactsFor(MODEL_TQ4)).strCommand);
    // Take returns the step's command with false as the second member of ConfigPart, although full
    // began at 1.
    EXPECT_EQ(pending.Take(), (ConfigPart{"GAIN=13.500;", false}));
}

TEST(DppMenu, DisplaySettingsByActiveSpectrum)
{
    using DppMenu::DisplayAction;
    // For a nonzero index, class 3 gives the spectrum information and class 7 the configuration
    // box, even unconnected; classes 0 and 11 give nothing. At index 0 with class 7, a read-back
    // needs both a connection and a nonzero device type.
    const struct {
        int index, deviceClass, deviceType;
        bool connected;
        DisplayAction action;
    } cases[] = {
        {1, 3, 5, true, DisplayAction::SpectrumInformation}, {2, 7, 0, false, DisplayAction::ConfigurationBox},
        {1, 0, 5, true, DisplayAction::None},                {0, 7, 5, true, DisplayAction::ReadBack},
        {0, 7, 5, false, DisplayAction::None},               {0, 7, 0, true, DisplayAction::None},
        {1, 11, 5, true, DisplayAction::None},
    };
    for (const auto& c : cases) {
        const DppMenu::DisplaySettings d =
            DppMenu::ChooseDisplaySettings(c.index, c.deviceClass, "tag", "MCAC=1024;", "TQ4G", c.deviceType, c.connected);
        EXPECT_EQ(d.action, c.action) << c.index << " " << c.deviceClass;
    }
    // Class 2 also gives spectrum information. The caption is the tag followed by " Spectrum
    // Information".
    const DppMenu::DisplaySettings info = DppMenu::ChooseDisplaySettings(1, 2, "run7", "text", "VN1", 5, false);
    EXPECT_EQ(info.strCaption, "run7 Spectrum Information");
    // The box takes its title from the device name plus " Configuration". The configuration text
    // fills both the text and the description, with "=" as separator, splitting off and the file
    // and commands texts empty.
    const DppMenu::DisplaySettings box = DppMenu::ChooseDisplaySettings(1, 7, "run7", "TPEA=1;", "TQ4G", 5, false);
    EXPECT_EQ(box.box.m_strTitle, "TQ4G Configuration");
    EXPECT_EQ(box.box.m_strText, "TPEA=1;");
    EXPECT_EQ(box.box.m_strDescriptionText, "TPEA=1;");
    EXPECT_EQ(box.box.m_strSeparator, "=");
    EXPECT_EQ(box.box.m_bSplitAtSeparator, 0);
    EXPECT_TRUE(box.box.m_strFileText.empty() && box.box.m_strCommandsText.empty());

    // With the same arguments (true, 1), IncrementGain shows and MultiplyDelta does not, so
    // visibility depends on the button as well as on the int.
    EXPECT_TRUE(DppMenu::ToolbarButtonVisible(DppMenu::DppButton::IncrementGain, true, 1));
    EXPECT_FALSE(DppMenu::ToolbarButtonVisible(DppMenu::DppButton::MultiplyDelta, true, 1));
    EXPECT_TRUE(DppMenu::ToolbarButtonVisible(DppMenu::DppButton::DivideDelta, true, 5));
    EXPECT_FALSE(DppMenu::ToolbarButtonVisible(DppMenu::DppButton::Oscilloscope, false, 5));
}

TEST(DppMenu, TheMessageBoxSplitsLongTexts)
{
    // A text of under 100 characters goes whole into the first field and empties the second, both
    // marked as set. From 100 characters on, a separator after the middle is required, and an
    // empty text sets neither field.
    const std::string short99(99, 'a');
    DppMenu::SplitText s = DppMenu::SplitBoxText(short99, ";", true);
    EXPECT_TRUE(s.bSetFirst && s.bSetSecond);
    EXPECT_EQ(s.strFirst, short99);
    EXPECT_EQ(s.strSecond, "");

    s = DppMenu::SplitBoxText(std::string(100, 'a'), ";", true);
    EXPECT_FALSE(s.bSetFirst || s.bSetSecond) << "no separator after the middle";
    s = DppMenu::SplitBoxText("", ";", true);
    EXPECT_FALSE(s.bSetFirst || s.bSetSecond);

    // Split at the first ';' after the middle; the line end after it goes.
    std::string lines;
    // Each line "KEYn=12345;\r\n" has 13 characters, 130 in all, so the middle is 65. The first
    // ';' after it is at 75, ending "KEY5=12345;". The first field stops there and the "\r" after
    // it is dropped.
    for (int i = 0; i < 10; ++i)
        lines += "KEY" + std::to_string(i) + "=12345;\r\n";
    s = DppMenu::SplitBoxText(lines, ";", true);
    ASSERT_TRUE(s.bSetFirst);
    EXPECT_EQ(s.strFirst + "\r" + s.strSecond, lines);
    EXPECT_EQ(s.strFirst.back(), ';');

    // With the flag clear and "=", the line holding that "=" starts the second
    // field.
    s = DppMenu::SplitBoxText(lines, "=", false);
    ASSERT_TRUE(s.bSetSecond);
    EXPECT_EQ(s.strSecond.rfind("KEY", 0), 0u);
    EXPECT_EQ(s.strFirst + "\n" + s.strSecond, lines);
    s = DppMenu::SplitBoxText(lines, ":", false);
    EXPECT_FALSE(s.bSetFirst);

    // The text is wrapped in a bracketed header line and followed by two CRLFs.
    EXPECT_EQ(DppMenu::FileClipboardText("A=1;"), "[TQ4 Configuration File]\r\nA=1;\r\n\r\n");
}
