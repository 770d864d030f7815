// The select pane's numbers: typed values, the vertical range check, zoom
// steps, the layout and its help ids; the range edits' pixels, and what
// they show while the operator types and the view changes.
#include "tests/app/AppFixture.h"

#include "app/frame/HubSeams.h"
#include "app/nav/NavEdit.h"
#include "app/nav/NavLayout.h"
#include "app/nav/NavRange.h"
#include "app/nav/NavWin.h"
#include "app/plot/Plot.h"
#include "app/plot/PlotState.h"
#include "res/resource.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <cstdio>

TEST(NavRange, TypedValuesWithMillionAndBillionSuffixes)
{
    EXPECT_DOUBLE_EQ(CNavRange::ParseValue("2M"), 2000000.0);
    EXPECT_DOUBLE_EQ(CNavRange::ParseValue("1.5b"), 1500000000.0);
    EXPECT_DOUBLE_EQ(CNavRange::ParseValue("250"), 250.0);
    EXPECT_DOUBLE_EQ(CNavRange::ParseValue("abc"), 0.0) << "not a number reads as 0";
    EXPECT_DOUBLE_EQ(CNavRange::ParseValue(""), 0.0);
    EXPECT_EQ(CNavRange::ViewMaximum(CNavRange::ParseValue("2M")), 2000001u);
    EXPECT_EQ(CNavRange::ViewMaximum(4294967295.0), 4294967295u);
}

TEST(NavRange, VerticalRangesMustBeOrderedAndInRange)
{
    EXPECT_TRUE(CNavRange::ValidVertical(0, 100));
    EXPECT_FALSE(CNavRange::ValidVertical(500, 100));
    EXPECT_FALSE(CNavRange::ValidVertical(100, 100));
    EXPECT_FALSE(CNavRange::ValidVertical(-1, 100));
    EXPECT_FALSE(CNavRange::ValidVertical(0, 5e9));
}

TEST(NavRange, HoldingTheHorizontalEnlargeButtonDoublesUpToTheWholeSpace)
{
    CPlotState s;
    s.SetView(0, 1023, 0, 127);
    std::vector<int> widths;
    for (int step = 0; step < 6; ++step) {
        const CPlotState::View v = s.Current();
        const int n = CNavRange::HorizontalStep(v.last - v.first + 1, 2.0);
        widths.push_back(n);
        CPlotState::View target;
        if (s.ZoomToWidthTarget(n, 512, target))
            s.SetView(target);
    }
    EXPECT_EQ(widths, (std::vector<int>{2047, 4093, 8185, 16369, 16383, 16383}));
    EXPECT_EQ(s.Current().last - s.Current().first + 1, 16383);
}

TEST(NavRange, FineStepsAndScaleNames)
{
    EXPECT_EQ(CNavRange::HorizontalStep(1024, std::pow(0.5, 0.1)), 954);
    EXPECT_EQ(CNavRange::VerticalStep(128, std::pow(2.0, 0.1)), 136u);
    EXPECT_EQ(CNavRange::VerticalStep(4294967295.0, 2.0), 4294967294u);
    EXPECT_EQ(CNavRange::ScaleName(0), "LIN Scale  ");
    EXPECT_EQ(CNavRange::ScaleName(1), "LOG Scale  ");
    EXPECT_EQ(CNavRange::ScaleName(2), "SQRT Scale ");
}

TEST(NavLayout, ProportionalPlacesAndHelpIds)
{
    CNavLayout l;
    l.SetCharSize(8, 16);
    l.Reset();
    ASSERT_TRUE(l.Layout(1000, 80));
    EXPECT_EQ(l.unitX, 40);
    EXPECT_EQ(l.valueX, 240);
    EXPECT_EQ(l.fromX, 420);
    EXPECT_EQ(l.toX, 660);
    EXPECT_EQ(l.buttonsX, 860);
    EXPECT_EQ(l.editWidth, 96);
    EXPECT_EQ(l.editHeight, 20);
    EXPECT_EQ(l.row0Y, 4);
    EXPECT_EQ(l.row1Y, 26);
    EXPECT_EQ(l.row2Y, 52);
    EXPECT_EQ(l.HorzShrinkX(), 860 + 40 + 12);
    EXPECT_FALSE(l.Layout(1000, 80)) << "same size: nothing to do";
    EXPECT_TRUE(l.Layout(50, 10)) << "small sizes count as 100 x 40";
    EXPECT_EQ(l.lastWidth, 100);

    l.Reset();
    l.Layout(1000, 80);
    EXPECT_EQ(l.HelpId(10, 10), 98882);
    EXPECT_EQ(l.HelpId(10, 60), 98881);
    EXPECT_EQ(l.HelpId(300, 10), 98880);
    EXPECT_EQ(l.HelpId(500, 10), 98883);
    EXPECT_EQ(l.HelpId(900, 10), 98884);
    EXPECT_EQ(l.HelpId(900, 40), 98885);
}

// The range edits lay a line of digits out without the text shaper where the
// font gives the same glyphs in the same places: the pixels are those of an
// edit that shapes it, and a text being typed is shaped.
TEST(NavEdit, ALineOfDigitsShowsTheSamePixelsAsAShapedEdit)
{
    CNavWin nav(nullptr, RepeatClockOf(g_Data));
    CNavEdit* edit = nav.Edit(IDC_NAV_VERT_TO);
    ASSERT_NE(edit, nullptr);
    auto* shaped = new QLineEdit(&nav);
    shaped->setStyle(edit->style());
    QFont big = edit->font();
    if (big.pixelSize() > 0)
        big.setPixelSize(big.pixelSize() * 2);
    else
        big.setPointSizeF(big.pointSizeF() * 2);
    for (const QFont& font : {edit->font(), big}) {
        edit->SetPaneFont(font);
        shaped->setFont(font);
        const bool unshaped = CNavEdit::DigitsSameUnshaped(font);
        EXPECT_TRUE(unshaped) << "the fonts of the test machine lay digits out alike either way";
        for (const QString text : {"0", "127", "90817", "1234567890", "4294967295"}) {
            edit->ShowText(text);
            shaped->setText(text);
            EXPECT_EQ(edit->ShownText(), text);
            EXPECT_EQ((edit->font().styleStrategy() & QFont::PreferNoShaping) != 0, unshaped) << text.toStdString();
            // The pane places its edits itself (the first grab polishes it).
            const QImage drawn = edit->grab().toImage();
            shaped->setGeometry(edit->geometry());
            EXPECT_EQ(drawn, shaped->grab().toImage()) << text.toStdString();
        }
        edit->ShowText("1.5M");
        EXPECT_EQ(edit->font().styleStrategy() & QFont::PreferNoShaping, 0) << "not digits: shaped";
    }
    edit->ShowText("42");
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &in);
    EXPECT_EQ(edit->font().styleStrategy() & QFont::PreferNoShaping, 0) << "typed: shaped";
}

namespace {

// A pane shown in its own active window.
class NavEditShown : public ::testing::Test {
protected:
    void SetUp() override
    {
        nav.resize(1000, 80);
        nav.show();
        nav.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&nav));
    }
    CNavWin nav{nullptr, RepeatClockOf(g_Data)};
};

} // namespace

// The pane writes the range at every view change (at every acquisition
// update when the vertical range follows the spectrum); what the operator
// is typing stays where it is, caret and all, until the edit loses the
// focus, and undoing it gives back what the pane had written.
TEST_F(NavEditShown, ATextBeingTypedIsKeptUntilTheEditLosesTheFocus)
{
    CNavEdit* edit = nav.Edit(IDC_NAV_VERT_TO);
    edit->ShowText("100");
    edit->setFocus();
    ASSERT_TRUE(apptest::PumpUntil([&] { return edit->hasFocus(); }, 5000));
    EXPECT_EQ(edit->text(), "100") << "focused, the edit holds what it showed";
    edit->ShowText("200");
    EXPECT_EQ(edit->text(), "200") << "focused but untouched: the edit follows the view";

    edit->selectAll();
    QTest::keyClicks(edit, "2M");
    QTest::keyClick(edit, Qt::Key_Left);
    edit->ShowText("300");
    EXPECT_EQ(edit->text(), "2M");
    EXPECT_EQ(edit->cursorPosition(), 1);
    // No plot to apply it to: the range is refused and stays as typed.
    QTest::keyClick(edit, Qt::Key_Return);
    edit->ShowText("300");
    EXPECT_EQ(edit->text(), "2M");
    while (edit->isUndoAvailable())
        edit->undo();
    EXPECT_EQ(edit->text(), "200");

    nav.setFocus();
    ASSERT_TRUE(apptest::PumpUntil([&] { return !edit->hasFocus(); }, 5000));
    edit->ShowText("300");
    EXPECT_EQ(edit->ShownText(), "300");
}

namespace {

// A QLineEdit beside the pane's edits, drawn by the same style.
QLineEdit* LineEditBeside(CNavWin& nav, const CNavEdit* edit)
{
    auto* line = new QLineEdit(&nav);
    line->setStyle(edit->style());
    line->setGeometry(edit->geometry());
    line->show();
    return line;
}

QFont Scaled(QFont font, double factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(static_cast<int>(font.pixelSize() * factor));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

} // namespace

// The vertical range edits draw a number the pane writes while they have no
// focus themselves: what they draw is what a QLineEdit given that text
// draws, over fonts, sizes, states and numbers wider than the edit (those
// QLineEdit is given, and scrolls). The comparison sees the text moved by
// one pixel.
TEST_F(NavEditShown, ANumberTheEditDrawsItselfHasALineEditsPixels)
{
    CNavEdit* edit = nav.Edit(IDC_NAV_VERT_TO);
    QLineEdit* line = LineEditBeside(nav, edit);
    const QFont paneFont = edit->font();
    struct State {
        const char* what;
        bool enabled;
        bool readOnly;
    };
    const State states[] = {{"enabled", true, false}, {"disabled", false, false}, {"read-only", true, true}};
    // In this order a wide number follows a narrower and a wider one, and
    // short ones follow a wide one.
    const char* const texts[] = {"127", "90817", "1234567890", "4294967295", "1234567890123456789012",
                                 "7",   "8",     "98765432109876543", "31"};
    const QSize sizes[] = {edit->size(), QSize(44, 18), QSize(150, 40)};
    for (const QFont& font : {paneFont, Scaled(paneFont, 1.6), Scaled(paneFont, 0.7)})
        for (const QSize& size : sizes)
            for (const State& state : states) {
                edit->SetPaneFont(font);
                for (QLineEdit* e : {static_cast<QLineEdit*>(edit), line}) {
                    e->resize(size);
                    e->setEnabled(state.enabled);
                    e->setReadOnly(state.readOnly);
                }
                bool drewItself = false;
                for (const char* text : texts) {
                    const std::string what = std::string(state.what) + " " + text + " at " +
                                              std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                              " in " + font.toString().toStdString();
                    edit->ShowText(QString::fromLatin1(text));
                    line->setFont(edit->font());
                    line->setText(QString::fromLatin1(text));
                    const QImage drawn = edit->grab().toImage();
                    drewItself = drewItself || edit->DrawsText();
                    EXPECT_EQ(edit->ShownText(), text) << what;
                    ASSERT_EQ(drawn, line->grab().toImage()) << what;
                }
                EXPECT_TRUE(drewItself) << state.what << " " << size.width() << "x" << size.height();
            }

    edit->SetPaneFont(paneFont);
    edit->ShowText("4711");
    ASSERT_TRUE(edit->DrawsText());
    // The pixels above are the same whether the line is laid out or put
    // together from the digits' glyphs; only the latter spares the layout at
    // every update, where the font places digits alike either way.
    ASSERT_TRUE(CNavEdit::DigitsSameUnshaped(paneFont)) << "the fonts of the test machine lay digits out alike";
    EXPECT_TRUE(edit->ComposesDigits());
    const QImage drawn = edit->grab().toImage();
    line->setFont(edit->font());
    line->setText("4711");
    line->resize(edit->size());
    ASSERT_EQ(drawn, line->grab().toImage());
    for (const QMargins& by : {QMargins(1, 0, -1, 0), QMargins(0, 1, 0, -1)}) {
        line->setTextMargins(by);
        EXPECT_NE(drawn, line->grab().toImage()) << "text moved by " << by.left() << "," << by.top();
    }
}

// Anything but a repaint that reaches an edit drawing its number itself (a
// click, a key, a resize, another font), an assistive tool starting to
// listen, or a text set from outside gives QLineEdit the text shown.
TEST_F(NavEditShown, TheEditGivesQLineEditTheTextWhenAnythingButARepaintReachesIt)
{
    CNavEdit* edit = nav.Edit(IDC_NAV_VERT_FROM);
    const QFont paneFont = edit->font();
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* shown;
    };
    const Case cases[] = {
        {"a click", [&] { QTest::mouseClick(edit, Qt::LeftButton); }, "1001"},
        {"a key", [&] { QTest::keyClick(edit, Qt::Key_End); }, "1002"},
        {"a resize", [&] { edit->resize(edit->width() + 1, edit->height()); }, "1003"},
        {"another font", [&] { edit->SetPaneFont(Scaled(paneFont, 1.25)); }, "1004"},
        {"an assistive tool", [&] { QAccessible::setActive(true); }, "1005"},
        {"a text set from outside", [&] { edit->setText("12"); }, "12"},
    };
    for (const Case& c : cases) {
        nav.setFocus();
        QAccessible::setActive(false);
        edit->ShowText(QString::fromLatin1(c.shown));
        ASSERT_TRUE(edit->DrawsText()) << c.what;
        c.act();
        EXPECT_FALSE(edit->DrawsText()) << c.what;
        EXPECT_EQ(edit->ShownText(), c.shown) << c.what;
        EXPECT_EQ(static_cast<QLineEdit*>(edit)->text(), c.shown) << c.what;
    }
    QAccessible::setActive(true);
    edit->ShowText("77");
    EXPECT_FALSE(edit->DrawsText()) << "an assistive tool listens";
    QAccessible::setActive(false);
}

// Right after the focus comes and goes, the edit shows what a QLineEdit
// shows: focused, QLineEdit itself draws the number the edit drew; after
// the focus has gone the edit draws the next number itself again.
TEST_F(NavEditShown, TheFocusComingAndGoingShowsALineEditsPixels)
{
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0); // a caret that does not blink
    CNavEdit* edit = nav.Edit(IDC_NAV_VERT_TO);
    QLineEdit* line = LineEditBeside(nav, edit);
    line->move(0, 0);
    const auto focus = [](QWidget* w) {
        w->setFocus(Qt::MouseFocusReason);
        return apptest::PumpUntil([w] { return w->hasFocus(); }, 5000);
    };

    edit->ShowText("4096");
    ASSERT_TRUE(edit->DrawsText());
    ASSERT_TRUE(focus(edit));
    EXPECT_EQ(static_cast<QLineEdit*>(edit)->text(), "4096");
    const QImage focused = edit->grab().toImage();
    line->setFont(edit->font());
    line->setText("4096");
    ASSERT_TRUE(focus(line));
    EXPECT_EQ(focused, line->grab().toImage()) << "right after focus-in";

    ASSERT_TRUE(focus(&nav));
    line->setText("8192");
    const QImage left = line->grab().toImage();
    edit->grab();
    edit->ShowText("8192");
    EXPECT_TRUE(edit->DrawsText()) << "right after focus-out";
    line->setFont(edit->font());
    EXPECT_EQ(edit->grab().toImage(), line->grab().toImage()) << "right after focus-out";
    QApplication::setCursorFlashTime(flashTime);
}

// A range number is formatted only when the edit does not show its text
// already: not again for the same number, but again for another one (-0
// prints otherwise than 0) or when the edit shows something else.
TEST(NavEdit, ANumberIsFormattedWhenTheEditDoesNotShowItsText)
{
    CNavWin nav(nullptr, RepeatClockOf(g_Data));
    CNavEdit* edit = nav.Edit(IDC_NAV_HORZ_FROM);
    int formatted = 0;
    const auto format = [&formatted](double v) {
        ++formatted;
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return QString::fromLatin1(text);
    };
    struct Step {
        const char* what;
        double value;
        const char* typed; // typed first, without the focus
        int formats;
        const char* shown;
    };
    const Step steps[] = {
        {"first number", 0.0, nullptr, 1, "0"},
        {"the same number", 0.0, nullptr, 0, "0"},
        {"negative zero", -0.0, nullptr, 1, "-0"},
        {"another number", 12.5, nullptr, 1, "12.5"},
        {"typed over, the focus gone", 12.5, "7", 1, "12.5"},
    };
    for (const Step& step : steps) {
        if (step.typed)
            QTest::keyClicks(edit, step.typed);
        const int before = formatted;
        edit->ShowNumber(step.value, format);
        EXPECT_EQ(formatted - before, step.formats) << step.what;
        EXPECT_EQ(edit->text().toStdString(), step.shown) << step.what;
    }
}

namespace {

class NavWinInProgram : public apptest::AppFixture {};

} // namespace

// Enter applies what was typed and the edit then shows the range applied; a
// refused range stays as typed while the view keeps changing.
TEST_F(NavWinInProgram, EnterShowsTheAppliedRangeAndARefusedOneStaysAsTyped)
{
    ASSERT_TRUE(Start());
    CPlot* plot = g_Data.pPlot;
    ASSERT_NE(plot, nullptr);
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    CNavEdit* to = g_Data.pNavWin->Edit(IDC_NAV_VERT_TO);
    to->setFocus();
    ASSERT_TRUE(apptest::PumpUntil([&] { return to->hasFocus(); }, 5000));

    to->selectAll();
    QTest::keyClicks(to, "2M");
    plot->SetView(plot->First(), plot->Last(), plot->VMin(), plot->VMax() + 10);
    EXPECT_EQ(to->text(), "2M") << "a view change under the caret";
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(plot->VMax(), 2000001u);
    EXPECT_EQ(to->text(), "2000001");

    to->selectAll();
    QTest::keyClicks(to, "0");
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(m_prompter.Texts().back(), "Invalid range!");
    plot->SetView(plot->First(), plot->Last(), 5, plot->VMax() + 10);
    EXPECT_EQ(to->text(), "0");
    EXPECT_EQ(g_Data.pNavWin->Edit(IDC_NAV_VERT_FROM)->ShownText(), "5") << "the other edit follows the view";

    // Enter reads the other edit as it is shown, though it draws its number
    // itself.
    to->selectAll();
    QTest::keyClicks(to, "900");
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(plot->VMin(), 5u);
    EXPECT_EQ(plot->VMax(), 901u);
}

// Narrower than the proportional places need (a small screen at a large
// scale), the columns are packed from the left: each text, edit and button
// after the one before, all inside the pane, where the proportional places
// would have run them into each other or past its edge.
TEST(NavLayout, ANarrowPanePacksItsColumnsInsideIt)
{
    CNavLayout l;
    l.SetCharSize(10, 19);
    const int unit = 60, value = 100, range = 45, scale = 80;
    l.SetTextWidths(unit, value, range, scale);
    const int proportional = l.ProportionalWidth(unit, value, range, scale);
    const int packed = l.PackedWidth(unit, value, scale);
    ASSERT_LT(packed, proportional);
    EXPECT_EQ(l.MinimumWidth(unit, value, range, scale), packed);
    for (int w : {packed, (packed + proportional) / 2, proportional - 1}) {
        l.Reset();
        l.Layout(w, 80);
        const int edit = l.editWidth;
        const int gap = CNavLayout::kGap;
        EXPECT_GE(l.valueX, l.unitX + unit + gap) << w;
        EXPECT_GE(l.fromX, l.valueX + value + gap) << w;
        EXPECT_GE(l.toX, l.fromX + edit + gap) << w;
        EXPECT_GE(l.buttonsX, l.toX + edit + gap) << w;
        EXPECT_LE(l.rangeLabelX + range + gap, l.scaleNameX) << w;
        EXPECT_LE(l.HorzShrinkX() + l.buttonSize, w) << w;
        EXPECT_LE(l.scaleNameX + scale, w) << w;
    }
    // As wide as the proportional places need: those places.
    l.Reset();
    l.Layout(proportional, 80);
    EXPECT_EQ(l.fromX, proportional * 420 / 1000);
    EXPECT_EQ(l.buttonsX, proportional * 860 / 1000);
}
