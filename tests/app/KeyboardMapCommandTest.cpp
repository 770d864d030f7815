// Help, Keyboard Map in the running program: the menu item is enabled and
// opens the keyboard map, modal and without a parent.
#include "tests/app/AppFixture.h"

#include "res/resource.h"
#include "tests/support/DialogAnswerer.h"
#include "ui/dialogs/KeyboardMapDlg.h"
#include "ui/lists/ListCtrlEx.h"
#include "ui/menu/Menu.h"

#include <QAction>
#include <QMenuBar>

using namespace apptest;

TEST_F(AppFixture, KeyboardMapOpensFromTheHelpMenu)
{
    ASSERT_TRUE(Start());
    HMENU owner = nullptr;
    QAction* item = FindMenuItem(Frame().GetMenu(), ID_HELP_KEYBOARD_MAP, MF_BYCOMMAND, &owner);
    ASSERT_NE(item, nullptr);
    Frame().OnInitMenuPopup(owner, 0, FALSE);
    EXPECT_FALSE(GetMenuState(owner, ID_HELP_KEYBOARD_MAP, MF_BYCOMMAND) & MF_GRAYED);

    int rows = 0;
    bool modal = false;
    QWidget* parent = &Frame();
    testsupport::DialogAnswerer<CKeyboardMapDlg> answer([&](CKeyboardMapDlg& dialog) {
        rows = dialog.List().GetItemCount();
        modal = dialog.isModal();
        parent = dialog.parentWidget();
        dialog.reject();
    });
    std::vector<std::string> traced;
    Frame().SetTraceSink([&traced](const std::string& line) { traced.push_back(line); });
    // What choosing the item does: the menu bar reports it.
    emit Frame().menuBar()->triggered(item);
    ASSERT_TRUE(PumpUntil([&] { return answer.Answered() == 1; }, 15000));
    EXPECT_EQ(rows, 40);
    EXPECT_TRUE(modal);
    EXPECT_EQ(parent, nullptr);
    Frame().SetTraceSink({});
    ASSERT_FALSE(traced.empty());
    EXPECT_EQ(traced.front(), "OnKeyboardMap 33024");
}
