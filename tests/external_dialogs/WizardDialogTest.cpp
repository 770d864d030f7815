// The wizard window: pages at the placeholder, the buttons, and the keys
// and the close box that must not end it behind the pages' backs.
#include "external/dialogs/WizardControls.h"
#include "external/dialogs/WizardDialog.h"
#include "external/dialogs/WizardPage.h"
#include "platform/Messages.h"
#include "tests/support/DialogAnswerer.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Control ids the test registers itself: the frame the pages must be moved onto, and the line edit
// each EditPage builds.
constexpr int kPlaceholder = 100;
constexpr int kEdit = 200;

// Counts every hook the wizard calls, so the tests can tell how often a page was built,
// initialised, asked about cancelling or destroyed; allowCancel is its answer to the cancel
// question.
class EditPage : public CWizardPage {
public:
    void BuildControls() override
    {
        ++built;
        // Smaller than the 200 by 100 placeholder, so a page stretched to fill it would show a
        // wrong size.
        setFixedSize(120, 40);
        auto* edit = new QLineEdit(this);
        m_controls.Add(kEdit, edit);
    }
    BOOL OnInitDialog() override { return ++initialised, TRUE; }
    BOOL OnQueryCancel() override { return ++cancelAsked, allowCancel; }
    void OnDestroyPage() override { ++destroyed; }

    int built = 0, initialised = 0, cancelAsked = 0, destroyed = 0;
    BOOL allowCancel = TRUE;
};

// Lays the placeholder frame above the wizard's button row and names the frame's id as the
// placeholder, so pages added later are placed on it.
class TestWizard : public CWizardDialog {
public:
    TestWizard()
    {
        auto* layout = new QVBoxLayout(this);
        auto* placeholder = new QFrame(this);
        placeholder->setFixedSize(200, 100);
        Controls().Add(kPlaceholder, placeholder);
        layout->addWidget(placeholder);
        layout->addLayout(ButtonRow());
        SetPlaceholderID(kPlaceholder);
    }
};

QPushButton* Button(CWizardDialog& w, int id)
{
    return w.Controls().Get<QPushButton>(id);
}

} // namespace

TEST(WizardDialog, PagesSitAtThePlaceholderAndButtonsFollowTheRules)
{
    EditPage first, second;
    TestWizard w;
    w.AddPage(&first, 1);
    w.AddPage(&second, 2);
    // Started by hand instead of through DoModal so the test can inspect it between steps; show()
    // is needed because a Qt widget only counts as visible when its window is.
    w.OnInitDialog();
    w.show();

    QWidget* placeholder = w.Controls().Get(kPlaceholder);
    EXPECT_EQ(first.parentWidget(), placeholder);
    EXPECT_EQ(first.pos(), QPoint(0, 0));
    EXPECT_EQ(first.size(), QSize(120, 40)) << "the page keeps its own size";
    EXPECT_TRUE(first.isVisible());
    EXPECT_TRUE(first.isEnabled());
    EXPECT_EQ(second.built, 0) << "a page is made when first shown";
    EXPECT_FALSE(Button(w, ID_WIZBACK)->isEnabled());
    EXPECT_TRUE(Button(w, ID_WIZNEXT)->isEnabled());
    EXPECT_FALSE(Button(w, ID_WIZFINISH)->isEnabled());

    Button(w, ID_WIZNEXT)->click();
    EXPECT_FALSE(first.isVisible());
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(second.m_pWizard, &w);
    EXPECT_TRUE(Button(w, ID_WIZBACK)->isEnabled());
    EXPECT_FALSE(Button(w, ID_WIZNEXT)->isEnabled());
    // Back then Next again: the counters below stay at one, so revisiting a page neither rebuilds
    // nor re-initialises it.
    Button(w, ID_WIZBACK)->click();
    Button(w, ID_WIZNEXT)->click();
    EXPECT_EQ(second.built, 1);
    EXPECT_EQ(second.initialised, 1);

    // If any button were default, Enter typed in a page's field would press it.
    for (int id : {ID_WIZBACK, ID_WIZNEXT, IDCANCEL, ID_WIZFINISH}) {
        EXPECT_FALSE(Button(w, id)->isDefault()) << id;
        EXPECT_FALSE(Button(w, id)->autoDefault()) << id;
    }
    w.SetFinishText("Done");
    EXPECT_EQ(Button(w, ID_WIZFINISH)->text(), QStringLiteral("Done"));
    w.SetTitle("Some Title");
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Some Title"));

    // The pages are the test's own stack objects; if they stayed children of the placeholder, Qt
    // would delete them along with the wizard.
    w.OnDestroy();
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_EQ(second.destroyed, 1);
    EXPECT_EQ(first.parentWidget(), nullptr) << "the pages are their owner's again";
}

TEST(WizardDialog, EnterNeverEndsItAndCancelAsksThePages)
{
    EditPage page;
    TestWizard w;
    w.AddPage(&page, 1);
    // Refusing makes each of the three cancel routes below ask the page once and leave the wizard
    // open.
    page.allowCancel = FALSE;
    int step = 0;
    testsupport::DialogAnswerer<TestWizard> answer([&](TestWizard& d) {
        auto* edit = page.Controls().Get<QLineEdit>(kEdit);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        Button(d, ID_WIZFINISH)->setFocus();
        QTest::keyClick(Button(d, ID_WIZFINISH), Qt::Key_Enter);
        QTest::keyClick(&d, Qt::Key_Return);
        step = d.isVisible() ? 1 : 0;

        QTest::keyClick(&d, Qt::Key_Escape);
        QCloseEvent close;
        QApplication::sendEvent(&d, &close);
        Button(d, IDCANCEL)->click();
        // Three questions, one each from Escape, the close event and the Cancel button, with the
        // dialog still showing.
        if (d.isVisible() && page.cancelAsked == 3)
            step = 2;
        // Now the page agrees, so this Escape ends DoModal with IDCANCEL after a fourth question.
        page.allowCancel = TRUE;
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(w.DoModal(), IDCANCEL);
    EXPECT_EQ(step, 2) << "Enter left the wizard open; Esc, the close box and Cancel were refused";
    EXPECT_EQ(page.cancelAsked, 4);
}

TEST(WizardDialog, FinishEndsWithItsId)
{
    EditPage page;
    TestWizard w;
    w.AddPage(&page, 7);
    testsupport::DialogAnswerer<TestWizard> answer([](TestWizard& d) { Button(d, ID_WIZFINISH)->click(); });
    EXPECT_EQ(w.DoModal(), ID_WIZFINISH);
    EXPECT_FALSE(page.m_bCreated) << "the page window went with the wizard's";
}

TEST(WizardDialog, WindowGoingFirstHandsThePagesBack)
{
    EditPage page;
    {
        TestWizard w;
        w.AddPage(&page, 1);
        w.OnInitDialog();
        page.allowCancel = TRUE;
    }
    EXPECT_EQ(page.parentWidget(), nullptr);
    EXPECT_EQ(page.destroyed, 1);
}

// ToWidgetText turns CR LF pairs into single LF; FromWidgetText turns each lone LF back into CR LF
// without doubling a pair already there, as after b in the second case; the third checks that a
// non-ASCII byte survives the round trip.
TEST(WizardControls, CrLfTextsInMultiLineBoxes)
{
    EXPECT_EQ(wizard::ToWidgetText("a\r\nb"), QStringLiteral("a\nb"));
    EXPECT_EQ(wizard::FromWidgetText(QStringLiteral("a\nb\r\nc")), "a\r\nb\r\nc");
    EXPECT_EQ(wizard::FromWidgetText(wizard::ToWidgetText("\xB0K\r\n")), "\xB0K\r\n");
}
