// The threshold control's window half: an up-down control and the
// percentage and channel edits kept in step, whichever the operator uses.
#include "dppconfig/pages/ThresholdCtrlView.h"
#include "ui/controls/SpinButtonCtrl.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct ThresholdView : ::testing::Test {
    ThresholdView() { control.Attach(&spin, &percent, &channel); }
    std::string Percent() const { return percent.text().toStdString(); }
    std::string Channel() const { return channel.text().toStdString(); }

    CSpinButtonCtrl spin;
    QLineEdit percent;
    QLineEdit channel;
    CThresholdCtrlView control;
};

} // namespace

TEST_F(ThresholdView, AttachingShowsFourOfTwoHundredFifty)
{
    int low = -1;
    int high = -1;
    spin.GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 250);
    EXPECT_EQ(spin.GetPos(), 4);
    EXPECT_EQ(control.GetChannels(), 1024);
    EXPECT_EQ(Percent(), "0.39% FS");
    EXPECT_EQ(Channel(), "4");
}

TEST_F(ThresholdView, TheUpDownControlAndEitherEditMoveTheOthers)
{
    QSignalSpy changed(&control, &CThresholdCtrlView::ValueChanged);
    spin.Step(+1);
    EXPECT_EQ(control.GetValue(), 5);
    EXPECT_EQ(Percent(), "0.49% FS");
    EXPECT_EQ(Channel(), "5");

    percent.setText(QStringLiteral("9.77"));
    control.OnPercentEdited();
    EXPECT_EQ(control.GetValue(), 100);
    EXPECT_EQ(spin.GetPos(), 100);
    EXPECT_EQ(Percent(), "9.77% FS");
    EXPECT_EQ(Channel(), "100");

    control.SetChannels(2048);
    control.RefreshChannelText();
    EXPECT_EQ(Channel(), "200");

    // A channel the threshold's steps hold stays as typed; another moves to
    // the channel of the step it gives.
    struct Case {
        const char* typed;
        int value;
        const char* percentText;
        const char* channelText;
    } const cases[] = {{"6", 3, "0.29% FS", "6"}, {"7", 4, "0.39% FS", "8"}, {"9000", 250, "24.41% FS", "500"}};
    for (const Case& c : cases) {
        channel.setText(QString::fromLatin1(c.typed));
        control.OnChannelEdited();
        EXPECT_EQ(control.GetValue(), c.value) << c.typed;
        EXPECT_EQ(spin.GetPos(), c.value) << c.typed;
        EXPECT_EQ(Percent(), c.percentText) << c.typed;
        EXPECT_EQ(Channel(), c.channelText) << c.typed;
    }
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(changed.back().front().toInt(), 250);

    // An emptied edit is no threshold.
    percent.clear();
    control.OnPercentEdited();
    EXPECT_EQ(control.GetValue(), 250);
    EXPECT_EQ(changed.count(), 5);

    control.SetPosFromText("17 steps");
    EXPECT_EQ(spin.GetPos(), 17);
}
