// The select pane's numbers: typed values, the vertical range check, zoom
// steps, the layout and its help ids; the range edits' pixels.
#include "app/nav/NavEdit.h"
#include "app/nav/NavLayout.h"
#include "app/nav/NavRange.h"
#include "app/nav/NavWin.h"
#include "app/plot/PlotState.h"
#include "res/resource.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <cmath>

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
    CNavWin nav(nullptr);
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
            EXPECT_EQ(edit->text(), text);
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
