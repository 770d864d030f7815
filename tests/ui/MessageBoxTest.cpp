// The real message box: Enter answers with the default button the style
// asks for.
#include "platform/Messages.h"
#include "tests/support/DialogAnswerer.h"
#include "ui/dialogs/QtPrompter.h"

#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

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
