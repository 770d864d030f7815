// The prompter's real windows: Enter answers a message box with the default
// button the style asks for; a message opens above the program's windows
// that are up; a dialog belongs to the window the operator works in.
#include "platform/Messages.h"
#include "tests/support/DialogAnswerer.h"
#include "ui/dialogs/QtPrompter.h"
#include "ui/dialogs/WaitDialog.h"
#include "ui/dialogs/WaitDlg.h"

#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <QMessageBox>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct DefaultButtonCase {
    UINT style;
    int enterAnswers;
};

} // namespace

TEST(QtMessageBox, EnterAnswersWithTheDefaultButtonTheStyleAsksFor)
{
    const DefaultButtonCase cases[] = {
        {MB_OK, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        // A third button asked of a box with two leaves the first.
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
    };
    ui::QtPrompter prompter;
    for (const DefaultButtonCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style);
        testsupport::DialogAnswerer<QMessageBox> enter(
            [](QMessageBox& box) {
                // Enter goes where the keyboard is, as it would for a person.
                QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
                QTest::keyClick(target, Qt::Key_Return);
            });
        EXPECT_EQ(prompter.MessageBox("Copy to Clipboard?", "Pivlar", c.style), c.enterAnswers);
        EXPECT_EQ(enter.Answered(), 1);
    }
}

// A refusal given while the busy indicator is up (it stays above the
// program's windows) opens above it, not behind it; so does one up when the
// indicator comes (a procedure that goes on meanwhile). It belongs to the
// window the operator works in. With no such window up it does not stay
// above other programs' windows.
TEST(QtMessageBox, AMessageIsAboveTheBusyIndicator)
{
    QMainWindow main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ui::QtPrompter prompter;
    enum class Busy { Never, Before, WhileUp };
    struct Seen {
        bool onTop = false;
        const QWindow* owner = nullptr;
    };
    const auto ask = [&](Busy busy) {
        // No indicator of an earlier busy spell is still up.
        EXPECT_TRUE(QTest::qWaitFor(
            [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<cWaitDlg*>(w) && w->isVisible())
                        return false;
                return true;
            },
            5000));
        Seen seen;
        cWaitDialog wait;
        wait.m_strText = "Tuning...please wait";
        const auto showIndicator = [&] {
            wait.Show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(wait.Window()));
            EXPECT_TRUE(wait.Window()->windowFlags() & Qt::WindowStaysOnTopHint) << "the indicator stays on top";
        };
        if (busy == Busy::Before)
            showIndicator();
        testsupport::DialogAnswerer<QMessageBox> answer([&](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            if (busy == Busy::WhileUp)
                showIndicator();
            const auto onTop = [&] {
                return box.windowHandle() && (box.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
            };
            seen.onTop = busy != Busy::Never ? QTest::qWaitFor(onTop, 5000) : onTop();
            seen.owner = box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
            if (busy != Busy::Never) {
                EXPECT_TRUE(wait.Window() && wait.Window()->isVisible()) << "the tuning was still going on";
            }
            QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Return);
        });
        EXPECT_EQ(prompter.MessageBox("The noise test (Ctrl+T) was not carried out: the threshold tuning is running.",
                                      "Pivlar", MB_OK | MB_ICONEXCLAMATION),
                  IDOK);
        EXPECT_EQ(answer.Answered(), 1);
        return seen;
    };
    const Seen before = ask(Busy::Before);
    EXPECT_TRUE(before.onTop) << "the message opened behind the busy indicator";
    EXPECT_EQ(before.owner, main.windowHandle());
    const Seen whileUp = ask(Busy::WhileUp);
    EXPECT_TRUE(whileUp.onTop) << "the busy indicator came over the message";
    EXPECT_EQ(whileUp.owner, main.windowHandle());
    const Seen never = ask(Busy::Never);
    EXPECT_FALSE(never.onTop) << "nothing of the program stays on top: neither does the message";
    EXPECT_EQ(never.owner, main.windowHandle());
}

// A dialog of the prompter belongs to the window the operator works in;
// when the program closes and deletes that window while the dialog is up,
// the dialog goes with it and counts as cancelled (the program's state is
// untouched: nothing is freed twice).
TEST(QtPrompterDialogs, AWindowThatGoesWhileItsDialogIsUpTakesTheDialogAlong)
{
    ui::QtPrompter prompter;
    QPrinter printer;
    const std::vector<std::pair<const char*, std::function<bool()>>> dialogs = {
        {"file",
         [&] {
             std::vector<std::string> paths;
             return prompter.FileDialog(platform::FileDialogRequest{}, paths);
         }},
        {"folder",
         [&] {
             std::string folder = "/";
             return prompter.FolderDialog("Choose", folder);
         }},
        {"print", [&] { return prompter.PrintDialog(printer, false); }},
    };
    for (const auto& [name, open] : dialogs) {
        SCOPED_TRACE(name);
        QPointer<QWidget> owner = new QWidget;
        owner->show();
        owner->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(owner));
        bool up = false;
        testsupport::DialogAnswerer<QDialog> close([&](QDialog& dialog) {
            up = dialog.parentWidget() == owner;
            delete owner.data();
        });
        EXPECT_FALSE(open());
        EXPECT_TRUE(up) << "the dialog did not belong to the window";
        EXPECT_TRUE(owner.isNull());
    }
}

// A message asked for while another is up (by what runs in that box's loop:
// a device's news, a procedure's end) opens once the operator has answered
// the first: one box at a time, and the box up is always the one that
// takes the keys and clicks. Both are answered, in order.
TEST(QtMessageBox, ALaterMessageOpensOnceTheOneUpIsAnswered)
{
    ui::QtPrompter prompter;
    std::vector<std::string> order;
    std::vector<int> upAtOnce;
    const auto boxesUp = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                ++n;
        return n;
    };
    int second = 0;
    testsupport::DialogAnswerer<QMessageBox> answer([&](QMessageBox& box) {
        upAtOnce.push_back(boxesUp());
        const std::string text = box.text().toStdString();
        order.push_back(text);
        EXPECT_EQ(QApplication::activeModalWidget(), &box) << text;
        if (text != "first") {
            QTest::keyClick(&box, Qt::Key_Return);
            return;
        }
        // The second is asked for from inside the first's loop; the
        // operator answers the first a moment later.
        QTimer::singleShot(0, [&] { second = prompter.MessageBox("second", "Pivlar", MB_OK); });
        QTimer::singleShot(200, &box, [&, first = QPointer<QMessageBox>(&box)] {
            EXPECT_EQ(boxesUp(), 1) << "the second waits for the first";
            if (first)
                QTest::keyClick(first, Qt::Key_Return);
        });
    });
    EXPECT_EQ(prompter.MessageBox("first", "Pivlar", MB_OK), IDOK);
    EXPECT_EQ(second, IDOK);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(upAtOnce, (std::vector<int>{1, 1}));
}
