/*
 * Tests the calibration editor's logic, CCalibrateDlgLogic, on its own. Begin, Add, Remove,
 * Replace and SetEquation are driven, and its list lines, coefficient text and enabled flags are
 * read back. Then come the plot logic's mapping into a logical space of height 16383, the plot
 * area's text layout, and the real modeless window worked through its controls. The fixture's
 * prompter records each message shown, so refusals are checked by their texts. Edits change only
 * logic.m_copy, and only Apply writes it into the spectrum's calibration.
 */
#include "spectrum/dialogs/CalibrateDlg.h"
#include "spectrum/dialogs/CalibratePlotDlg.h"
#include "tests/spectrum_dialogs/DialogFixture.h"
#include "tests/support/DialogAnswerer.h"

#include "res/resource.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// Fixture holding one editor logic; Begin must run before Add, and the helpers read the logic's
// working copy.
class CalibrateEditor : public DialogTestBase {
protected:
    // The editor on an empty calibration of a 1024-channel spectrum.
    void Begin(int equation = CCalibrateDlgLogic::EQUATION_QUADRATIC) { logic.Begin(CCalibrate(), equation); }
    // Adds the pairs in turn and stops the test at the first refusal, naming the refused channel.
    void AddAll(std::initializer_list<std::pair<const char*, const char*>> points)
    {
        for (const auto& [c, v] : points)
            ASSERT_TRUE(logic.Add(c, v, kChannels)) << c;
    }
    // Channels of the working copy in stored order, used to show the copy is sorted by channel and
    // untouched by refused edits.
    std::vector<double> Channels() const
    {
        std::vector<double> out;
        for (int i = 0; i < logic.m_copy.m_nPoints; ++i)
            out.push_back(logic.m_copy.GetAt(i).m_dChannel);
        return out;
    }

    // Limit handed to Add and Replace; channel 1024 is refused, so valid channels run 0 to 1023.
    static constexpr int kChannels = 1024;
    CCalibrateDlgLogic logic;
};

} // namespace

TEST_F(CalibrateEditor, TextsFollowThePointsAndTheEquation)
{
    Begin();
    // Begin asked for the quadratic equation, yet with no points the logic falls back to linear
    // and disables the choice.
    EXPECT_EQ(logic.m_nEquation, CCalibrateDlgLogic::EQUATION_LINEAR) << "fewer than two points start linear";
    EXPECT_FALSE(logic.m_bEquationEnabled);
    EXPECT_EQ(logic.m_strCoefficients, "A =        B =");
    EXPECT_FALSE(logic.m_bPlotEnabled);

    // One point gives no coefficients and no plot, and its list line holds only channel and value,
    // with no deviation.
    AddAll({{"100", "1"}});
    EXPECT_EQ(logic.m_lines, (std::vector<std::string>{"100\t1"}));
    EXPECT_EQ(logic.m_strCoefficients, "A =        B =");
    EXPECT_FALSE(logic.m_bPlotEnabled);

    // The least-squares line through (0, 0), (1, 1), (2, 0) is y = 1/3: the
    // points lie 1/3 below, 2/3 above and 1/3 below it.
    logic.RemoveAll();
    // Points go in out of order; the lines come back sorted by channel, with the deviation as a
    // third field.
    AddAll({{"2", "0"}, {"0", "0"}, {"1", "1"}});
    EXPECT_EQ(logic.m_lines, (std::vector<std::string>{"0\t0\t0.333333", "1\t1\t-0.666667", "2\t0\t0.333333"}))
        << "channel order, deviation = curve - value";
    // A is the intercept 1/3 and B the slope 0, each written with six significant digits.
    EXPECT_EQ(logic.m_strCoefficients, "A=0.333333  B=0 ");
    EXPECT_TRUE(logic.m_bPlotEnabled);
    EXPECT_TRUE(logic.m_bEquationEnabled) << "three points offer the parabola";
    // Three points enable the parabola but do not choose it, so the C term stays hidden.
    EXPECT_FALSE(logic.CTermShown());

    // The parabola through the three points reproduces them: no deviation.
    logic.SetEquation(CCalibrateDlgLogic::EQUATION_QUADRATIC);
    EXPECT_TRUE(logic.CTermShown());
    EXPECT_EQ(logic.m_lines, (std::vector<std::string>{"0\t0\t0", "1\t1\t0", "2\t0\t0"}));
    // Worked: y = 0 + 2x - x² gives 0, 1, 0 at channels 0, 1, 2.
    EXPECT_EQ(logic.m_strCoefficients, "A=0  B=2  C=-1");
}

TEST_F(CalibrateEditor, RefusedPointsLeaveTheCopyAsItWas)
{
    // Each case is tried against a copy holding channels 100 and 200, and must show exactly its
    // one message.
    struct Case {
        const char* channel;
        const char* value;
        std::string message;
    } cases[] = {
        {"100", "7", "Calibration point for this channel\nhas been already defined!"},
        {"1024", "7", "Invalid channel!"},
        {"-1", "7", "Invalid channel!"},
        {"12abc", "7", "Invalid channel!"},
        {"", "7", "Invalid channel!"},
        {"300", "x", "Invalid value!"},
        {"300", "2e100", "Invalid value!"},
    };
    Begin();
    AddAll({{"100", "1"}, {"200", "2"}});
    for (const Case& c : cases) {
        // Clearing the recorded prompts keeps each case's message check apart from the earlier
        // cases.
        m_prompter.shown.clear();
        EXPECT_FALSE(logic.Add(c.channel, c.value, kChannels)) << c.channel << " " << c.value;
        EXPECT_EQ(m_prompter.Texts(), (std::vector<std::string>{c.message})) << c.channel << " " << c.value;
        // A refusal must leave the two accepted points where they were.
        EXPECT_EQ(Channels(), (std::vector<double>{100, 200}));
    }
    // The edits hand over 29 characters: a longer number is read cut short.
    m_prompter.shown.clear();
    // Read cut short, the long text is still taken as channel 300, with no message and a third
    // point added.
    ASSERT_TRUE(logic.Add("300.00000000000000000000000009", "3", kChannels));
    EXPECT_TRUE(m_prompter.shown.empty());
    EXPECT_EQ(Channels(), (std::vector<double>{100, 200, 300}));
}

TEST_F(CalibrateEditor, RemovingGoesBackToALinearEquation)
{
    Begin();
    AddAll({{"100", "1"}, {"200", "2"}, {"300", "3.5"}});
    logic.SetEquation(CCalibrateDlgLogic::EQUATION_QUADRATIC);

    // Select(-1) leaves no row selected, so Remove refuses with a prompt.
    logic.Select(-1);
    EXPECT_FALSE(logic.Remove());
    EXPECT_EQ(m_prompter.Texts(), (std::vector<std::string>{"There is no channel selected!"}));

    logic.Select(2);
    ASSERT_TRUE(logic.Remove());
    // A removal clears the selection.
    EXPECT_EQ(logic.m_nSelected, -1);
    EXPECT_TRUE(logic.CTermShown()) << "two points keep the chosen equation";
    logic.Select(0);
    ASSERT_TRUE(logic.Remove());
    // Down to one point, the equation returns to linear and the choice is disabled, as after
    // Begin.
    EXPECT_EQ(logic.m_nEquation, CCalibrateDlgLogic::EQUATION_LINEAR);
    EXPECT_FALSE(logic.m_bEquationEnabled);
    EXPECT_FALSE(logic.CTermShown());
    EXPECT_EQ(logic.m_strCoefficients, "A =        B =");

    AddAll({{"100", "1"}, {"300", "3"}, {"400", "4"}});
    logic.SetEquation(CCalibrateDlgLogic::EQUATION_QUADRATIC);
    // RemoveAll resets the same way, even from three points with the parabola chosen.
    logic.RemoveAll();
    EXPECT_TRUE(logic.m_lines.empty());
    EXPECT_FALSE(logic.CTermShown());
    EXPECT_FALSE(logic.m_bEquationEnabled);
}

TEST_F(CalibrateEditor, ReplaceChecksTheNewPointBeforeTheOldGoes)
{
    Begin();
    AddAll({{"100", "1"}, {"200", "2"}, {"300", "3"}});
    logic.Select(1);
    // An invalid value, a channel held by another point: the point stays.
    EXPECT_FALSE(logic.Replace("250", "nonsense", kChannels));
    EXPECT_FALSE(logic.Replace("300", "2.5", kChannels));
    // Each refusal leaves its own message, in order: the bad value first, then the channel held by
    // another point.
    EXPECT_EQ(m_prompter.Texts(), (std::vector<std::string>{
                                      "Invalid value!", "Calibration point for this channel\nhas been already defined!"}));
    EXPECT_EQ(Channels(), (std::vector<double>{100, 200, 300}));

    // Its own channel with a new value, then a new channel: the point moves
    // into channel order and stays selected.
    ASSERT_TRUE(logic.Replace("200", "2.1", kChannels));
    EXPECT_EQ(logic.m_copy.GetAt(1).m_dEnergy, 2.1);
    // Channel 350 sorts after 300, so the replaced point moves to index 2 and the selection
    // follows it.
    ASSERT_TRUE(logic.Replace("350", "3.6", kChannels));
    EXPECT_EQ(Channels(), (std::vector<double>{100, 300, 350}));
    EXPECT_EQ(logic.m_nSelected, 2);

    std::string channel, value;
    // LineFields splits a list line back into the channel and value texts that fill the edits.
    logic.LineFields(2, channel, value);
    EXPECT_EQ(channel, "350");
    EXPECT_EQ(value, "3.6");
}

TEST_F(CalibrateEditor, OkGivesTheCopyToTheSpectrumAndCancelNothing)
{
    // Calibration a = 1, b = 0.5: points (0, 1) and (100, 51), which the list lines show with zero
    // deviation.
    CSpectrum* s = ActiveSpectrum(2, [](int) { return 0.0; }, 1.0, 0.5);
    int refreshes = 0;
    // Both hooks bump one counter, so it counts every refresh the spectrum's views are asked for.
    SpectrumHooks().updateNav = [&] { ++refreshes; };
    SpectrumHooks().invalidatePlot = [&] { ++refreshes; };

    logic.Begin(s->m_calibrate, CCalibrateDlgLogic::EQUATION_LINEAR);
    EXPECT_EQ(logic.m_lines, (std::vector<std::string>{"0\t1\t0", "100\t51\t0"}));
    AddAll({{"200", "90"}});
    // Cancel: the window goes without Apply, the spectrum kept its curve.
    EXPECT_EQ(s->m_calibrate.m_nPoints, 2);
    EXPECT_EQ(refreshes, 0);

    logic.Apply(*s, "eV");
    EXPECT_EQ(s->m_calibrate.m_nPoints, 3);
    EXPECT_EQ(s->m_calibrate.m_strLabel, "eV");
    EXPECT_EQ(s->m_calibrate.m_dB, logic.m_copy.m_dB) << "the fitted copy, not fitted again";
    EXPECT_EQ(refreshes, 2);
}

TEST_F(CalibrateEditor, CentroidAndCursorChannels)
{
    CSpectrum* s = ActiveSpectrum(2, [](int) { return 0.0; });
    double channel = 0.0;
    // With no selected region there is no centroid to offer.
    EXPECT_FALSE(CCalibrateDlgLogic::CentroidChannel(*s, channel)) << "no selected region";
    s->m_roi.Add(10, 20);
    s->m_roi.ElementAt(0).m_dCentroid = 14.567;
    // Selecting region 0 makes its centroid the offered channel.
    s->m_roi.m_nSelected = 0;
    ASSERT_TRUE(CCalibrateDlgLogic::CentroidChannel(*s, channel));
    // A fractional channel is written with two decimals, so 14.567 becomes 14.57.
    EXPECT_EQ(CCalibrateDlgLogic::ChannelText(channel), "14.57");
    // 1024 channels: 16 plot positions per channel.
    EXPECT_EQ(CCalibrateDlgLogic::CursorChannel(*s, 47.6), 3);
    // Position 47.6 is channel 2.975 and came back as 3, so it is rounded, not cut; a whole
    // channel is written without decimals.
    EXPECT_EQ(CCalibrateDlgLogic::ChannelText(3), "3");
}

TEST(CalibratePlot, MapsTheCurveAndThePointsIntoTheLogicalSpace)
{
    CCalibrate c;
    // A straight line from -2 at channel 0 to 8 at channel 1023, fitted with Fit(0) as the fixture
    // fits its two-point calibrations.
    c.InsertAt(0, CCalibrateEntry{0.0, -2.0});
    c.InsertAt(1, CCalibrateEntry{1023.0, 8.0});
    c.Fit(0);
    CCalibratePlotLogic plot;
    plot.Build(c, 1024);
    EXPECT_EQ(plot.m_dMin, -2.0);
    EXPECT_EQ(plot.m_dMax, 8.0);
    // The range crosses zero, so a zero line is drawn.
    EXPECT_TRUE(plot.m_bZeroLine);
    // Zero lies 2 of the range's 10 above the minimum, so at 0.2 of the 16383-unit height.
    EXPECT_DOUBLE_EQ(plot.Y(0.0), 16383.0 * 0.2);
    // The curve has 512 samples; sample i stands for channel i * 1023/511, so the last sample
    // reaches channel 1023 and the maximum.
    ASSERT_EQ(plot.m_curve.size(), 512u);
    EXPECT_DOUBLE_EQ(plot.m_curve.front().y, 0.0);
    EXPECT_DOUBLE_EQ(plot.m_curve.back().y, 16383.0) << "channel 511 * 1023/511 is the last";
    ASSERT_EQ(plot.m_points.size(), 2u);
    // The point at channel 1023 maps to x 511, on the same scale as the curve.
    EXPECT_DOUBLE_EQ(plot.m_points[1].x, 511.0);
    // The range ends are written without trailing zeros.
    EXPECT_EQ(plot.m_strMin, "min  -2");
    EXPECT_EQ(plot.m_strMax, "max  8");
}

TEST(CalibratePlot, AFlatCurveGetsARangeAroundItsValue)
{
    // Both points share one value, so the minimum equals the maximum; the levels cover zero,
    // positive and negative.
    for (double level : {0.0, 5.0, -7.25}) {
        CCalibrate c;
        c.InsertAt(0, CCalibrateEntry{100.0, level});
        c.InsertAt(1, CCalibrateEntry{200.0, level});
        c.Fit(0);
        CCalibratePlotLogic plot;
        plot.Build(c, 1024);
        // No zero line is drawn, not even at level 0.
        EXPECT_FALSE(plot.m_bZeroLine);
        // With no spread the scale must stay finite, so Build has to widen the range around the
        // value.
        EXPECT_TRUE(std::isfinite(plot.m_dScale)) << level;
        for (const CCalibratePlotPoint& p : plot.m_curve) {
            // Strictly inside the height, so the flat curve does not lie on either border.
            EXPECT_GT(p.y, 0.0) << level;
            EXPECT_LT(p.y, 16383.0) << level;
        }
        EXPECT_DOUBLE_EQ(plot.m_points[0].y, plot.m_curve[0].y) << "the points lie on the curve";
    }
}

// The largest and the smallest value are written one above the other
// however small the window is made for a small screen and however large
// its font: the ink of each lies in its own line, and the lines do not
// meet.
TEST(CalibratePlot, TheMinAndMaxLinesNeverOverlap)
{
    CCalibrate c;
    c.InsertAt(0, CCalibrateEntry{0.0, 0.125});
    c.InsertAt(1, CCalibrateEntry{1023.0, 2048.0});
    c.Fit(0);
    CCalibratePlotDlg dlg(c, 1024);
    CCalibratePlotArea* area = dlg.Area();
    // The preferred size, half of it, and the minimum size.
    const QSize sizes[] = {area->sizeHint(), area->sizeHint() / 2, area->minimumSizeHint()};
    // Pixel size 0 keeps the area's own font; 20 forces a large one.
    for (const int pixels : {0, 20}) {
        QFont font = area->font();
        if (pixels)
            font.setPixelSize(pixels);
        area->setFont(font);
        for (const QSize& size : sizes) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " font " << pixels);
            area->resize(size);
            // TextRect(true) is where the max text is drawn, TextRect(false) the min text.
            const QRect max = area->TextRect(true), min = area->TextRect(false);
            EXPECT_FALSE(max.intersects(min)) << "max at " << max.y() << ", min at " << min.y();
            EXPECT_LT(max.top(), min.top()) << "max above min";
            // Every dark pixel of the corner the texts are written in is
            // a pixel of one of the two texts (the curve, the crosses and
            // the zero line are coloured).
            const QImage shot = area->grab().toImage();
            // The grab is in device pixels, so each pixel is mapped back by the ratio before it is
            // compared with the widget-space rectangles.
            const qreal ratio = shot.devicePixelRatio();
            // Looks two pixels around both texts, clipped to the area.
            const QRect corner = max.united(min).adjusted(-2, -2, 2, 2) & area->rect();
            int outside = 0, inside = 0;
            for (int y = qRound(corner.top() * ratio); y < qRound((corner.bottom() + 1) * ratio); ++y)
                for (int x = qRound(corner.left() * ratio); x < qRound((corner.right() + 1) * ratio); ++x) {
                    const QRgb p = shot.pixel(x, y);
                    const QPoint at(int(x / ratio), int(y / ratio));
                    // A pixel darker than 140 in every channel counts as ink.
                    if (qRed(p) < 140 && qGreen(p) < 140 && qBlue(p) < 140)
                        ++(max.contains(at) || min.contains(at) ? inside : outside);
                }
            EXPECT_GT(inside, 0);
            EXPECT_EQ(outside, 0) << "ink outside the lines the texts are written in";
        }
    }
}

// The window, once, as the operator uses it.
TEST_F(CalibrateEditor, TheWindowAddsAPointAndOkCalibratesTheActiveSpectrum)
{
    // Calibration a = 0, b = 0.01: 0 keV at channel 0 and 1 keV at channel 100.
    CSpectrum* s = ActiveSpectrum(2, [](int) { return 0.0; }, 0.0, 0.01);
    // Profile settings read when the window opens: its position, and AutoCalMethod 2.
    Profile().calibrate_dlg_hpos = 40;
    Profile().calibrate_dlg_vpos = 50;
    Profile().AutoCalMethod = 2;
    CCalibrateDlg dlg;
    dlg.ShowModeless();
    ASSERT_TRUE(dlg.IsUp());
    ui::CControlMap& c = dlg.Controls();
    // The list starts with the active spectrum's two calibration points.
    EXPECT_EQ(c.Get<QListWidget>(IDC_CALIB_POINTS)->count(), 2);
    EXPECT_EQ(c.GetText(IDC_CALIB_UNITS), "keV");
    EXPECT_TRUE(c.IsEnabled(IDC_AUTOCAL_VALUE2)) << "the two-peak method offers the second value";
    EXPECT_EQ(c.Get(IDC_CALIB_ADD)->toolTip(), QStringLiteral("Adds a calibration point"));

    c.SetText(IDC_CALIB_CHANNEL, "500");
    c.SetText(IDC_CALIB_VALUE, "5.2");
    QTest::keyClick(c.Get(IDC_CALIB_VALUE), Qt::Key_Return); // Add is the default button
    EXPECT_EQ(c.Get<QListWidget>(IDC_CALIB_POINTS)->count(), 3);
    EXPECT_TRUE(c.IsEnabled(IDC_CALIB_EQUATION));
    c.Get<QListWidget>(IDC_CALIB_POINTS)->setCurrentRow(2);
    EXPECT_EQ(c.GetText(IDC_CALIB_CHANNEL), "500") << "a line fills the edits";
    EXPECT_EQ(c.GetText(IDC_CALIB_VALUE), "5.2");

    // The plot of the copy; a press on it closes it.
    testsupport::DialogAnswerer<CCalibratePlotDlg> plot([](CCalibratePlotDlg& d) {
        EXPECT_EQ(d.Plot().m_points.size(), 3u);
        Grab(d, "calibration-plot");
        QTest::mouseClick(d.Area(), Qt::LeftButton);
    });
    c.Get<QPushButton>(IDC_CALIB_PLOT)->click();
    EXPECT_EQ(plot.Answered(), 1);
    Grab(dlg, "calibrate");

    c.SetText(IDC_CALIB_UNITS, "eV");
    // OK writes the copy and the typed label into the active spectrum and stores the chosen
    // equation in the profile.
    c.Get<QPushButton>(IDOK)->click();
    EXPECT_FALSE(dlg.IsUp());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(s->m_calibrate.m_nPoints, 3);
    EXPECT_EQ(s->m_calibrate.m_strLabel, "eV");
    EXPECT_EQ(Profile().m_nCalibEquationType, dlg.Logic().m_nEquation);
    EXPECT_TRUE(m_prompter.shown.empty());

    // Escape puts it away without touching the spectrum.
    dlg.ShowModeless();
    // Remove All empties only the window's copy, and Escape then throws that copy away.
    c.Get<QPushButton>(IDC_CALIB_REMOVE_ALL)->click();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.IsUp());
    EXPECT_EQ(s->m_calibrate.m_nPoints, 3);
}
