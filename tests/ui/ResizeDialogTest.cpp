// The resizable dialog: where registered controls go as it changes size,
// the minimum and fixed sizes, and the grip.
#include "platform/Messages.h"
#include "res/resource.h"
#include "ui/layout/ControlMap.h"
#include "ui/layout/ResizeDialog.h"

#include <QApplication>
#include <QSizeGrip>
#include <gtest/gtest.h>

TEST(ResizeLayout, RepositionArithmetic)
{
    const QSize start(400, 300);
    struct {
        int h, v;
        QRect rect;
        QSize now;
        QRect expected;
    } const cases[] = {
        {RESIZE_STRETCH, RESIZE_STRETCH, QRect(10, 20, 100, 50), QSize(450, 330), QRect(10, 20, 150, 80)},
        {RESIZE_MOVE, RESIZE_MOVE, QRect(10, 20, 100, 50), QSize(450, 330), QRect(60, 50, 100, 50)},
        {RESIZE_MOVE, 0, QRect(10, 20, 100, 50), QSize(350, 330), QRect(-40, 20, 100, 50)},
        // Proportional: left 100 of 400 stays a quarter, 150 of 600.
        {RESIZE_PROPORTIONAL, 0, QRect(100, 20, 30, 50), QSize(600, 300), QRect(150, 20, 30, 50)},
        {0, RESIZE_PROPORTIONAL, QRect(5, 100, 30, 50), QSize(400, 900), QRect(5, 300, 30, 50)},
        {7, -1, QRect(1, 2, 3, 4), QSize(999, 999), QRect(1, 2, 3, 4)},
    };
    for (const auto& c : cases) {
        ResizeLayoutEntry e = ResizeLayoutEntry::Make(1, c.h, c.v, c.rect, true, start);
        EXPECT_EQ(e.Reposition(start, c.now), c.rect != c.expected);
        EXPECT_EQ(e.rect, c.expected) << c.h << "/" << c.v;
        // The same size again moves nothing more.
        EXPECT_FALSE(e.Reposition(c.now, c.now));
    }
    // Growing by 50 and shrinking back restores stretch and move exactly.
    for (int mode : {RESIZE_STRETCH, RESIZE_MOVE}) {
        ResizeLayoutEntry e = ResizeLayoutEntry::Make(1, mode, mode, QRect(7, 9, 33, 44), true, start);
        e.Reposition(start, QSize(450, 350));
        e.Reposition(QSize(450, 350), start);
        EXPECT_EQ(e.rect, QRect(7, 9, 33, 44));
    }
}

namespace {

class Dialog : public CResizeDialog {
public:
    Dialog()
    {
        resize(300, 200);
        m_edit = new QWidget(this);
        m_edit->setGeometry(10, 10, 200, 100);
        ui::SetDlgCtrlID(m_edit, 1000);
        m_button = new QWidget(this);
        m_button->setGeometry(220, 160, 70, 30);
        ui::SetDlgCtrlID(m_button, IDOK);
    }
    BOOL OnInitDialog() override
    {
        CResizeDialog::OnInitDialog();
        AddControl(1000, RESIZE_STRETCH, RESIZE_STRETCH);
        AddControl(IDOK, RESIZE_MOVE, RESIZE_MOVE);
        return TRUE;
    }
    QWidget* m_edit;
    QWidget* m_button;
};

} // namespace

TEST(ResizeDialog, ControlsFollowTheSizeAndTheDialogKeepsItsMinimum)
{
    Dialog d;
    // Before OnInitDialog a size change moves nothing.
    d.resize(320, 220);
    EXPECT_EQ(d.m_edit->geometry(), QRect(10, 10, 200, 100));
    d.resize(300, 200);

    d.OnInitDialog();
    d.show();
    ASSERT_FALSE(d.Layout().empty());
    EXPECT_EQ(d.Layout().front().id, IDC_SIZE_GRIP);
    QSizeGrip* grip = d.SizeGrip();
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->geometry().bottomRight(), d.rect().bottomRight());

    d.resize(380, 260);
    EXPECT_EQ(d.m_edit->geometry(), QRect(10, 10, 280, 160));
    EXPECT_EQ(d.m_button->geometry(), QRect(300, 220, 70, 30));
    EXPECT_EQ(grip->geometry().bottomRight(), d.rect().bottomRight());

    // Not below the size it opened with.
    d.resize(100, 50);
    EXPECT_EQ(d.size(), QSize(300, 200));
    EXPECT_EQ(d.m_edit->geometry(), QRect(10, 10, 200, 100));

    // A fixed height stays; the width still changes.
    d.SetResizable(TRUE, FALSE);
    d.resize(500, 400);
    EXPECT_EQ(d.size(), QSize(500, 200));
    EXPECT_EQ(d.m_button->geometry(), QRect(420, 160, 70, 30));

    d.HideSizeGrip();
    EXPECT_FALSE(grip->isVisible());
}
