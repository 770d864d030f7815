// Help, Keyboard Map in the running program: the menu item is enabled and
// opens the keyboard map, modal and without a parent; what it says of the L
// key is what the key does, and it lists no key that does nothing.
#include "tests/app/AppFixture.h"

#include "app/plot/Plot.h"
#include "core/SProfile.h"
#include "res/resource.h"
#include "tests/procedures_dialogs/GrabSupport.h"
#include "tests/support/DialogAnswerer.h"
#include "ui/dialogs/KeyboardMapDlg.h"
#include "ui/lists/ListCtrlEx.h"
#include "ui/menu/Menu.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenuBar>

#include <map>
#include <set>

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
    EXPECT_EQ(rows, 39) << "every row of the table";
    EXPECT_TRUE(modal);
    EXPECT_EQ(parent, nullptr);
    Frame().SetTraceSink({});
    ASSERT_FALSE(traced.empty());
    EXPECT_EQ(traced.front(), "OnKeyboardMap 33024");
}

// What the keyboard map says of L is what L does: the scales that pressing
// it reaches from each scale, and no other, are named in its row.
TEST_F(AppFixture, TheKeyboardMapSaysWhatTheLKeyDoes)
{
    ASSERT_TRUE(Start());
    CSProfile& p = *g_Data.pProfile;
    std::set<int> reached;
    for (int from : {0, 1, 2}) {
        p.scale_type = from;
        for (int press = 0; press < 3; ++press) {
            Frame().SendMessage(WM_COMMAND, ID_PLOT_KEY_TOGGLE_SCALE, 0);
            reached.insert(p.scale_type);
        }
    }
    std::string description;
    testsupport::DialogAnswerer<CKeyboardMapDlg> answer([&](CKeyboardMapDlg& dialog) {
        for (int row = 0; row < dialog.List().GetItemCount(); ++row)
            if (dialog.List().GetItemText(row, 0) == "L")
                description = dialog.List().GetItemText(row, 1);
        dialog.reject();
    });
    Frame().SendMessage(WM_COMMAND, ID_HELP_KEYBOARD_MAP, 0);
    ASSERT_TRUE(PumpUntil([&] { return answer.Answered() == 1; }, 15000));
    ASSERT_FALSE(description.empty());
    const auto names = [&description](const char* word) { return description.find(word) != std::string::npos; };
    EXPECT_EQ(names("linear"), reached.count(0) == 1) << description;
    EXPECT_EQ(names("log"), reached.count(1) == 1) << description;
    EXPECT_EQ(names("square root"), reached.count(2) == 1) << description;
}

// No command deletes the counts without resetting the time (MCA/Delete Data
// stays greyed), so D does nothing in the plot, stopped or acquiring: the
// map lists no D. A, which deletes the counts and resets the time, it lists.
TEST_F(AppFixture, TheKeyboardMapListsNoKeyThatDoesNothing)
{
    ASSERT_TRUE(Start());
    std::map<std::string, std::string> rows;
    testsupport::DialogAnswerer<CKeyboardMapDlg> answer([&](CKeyboardMapDlg& dialog) {
        for (int row = 0; row < dialog.List().GetItemCount(); ++row)
            rows[dialog.List().GetItemText(row, 0)] = dialog.List().GetItemText(row, 1);
        grabtest::Keep(grabtest::Grab(dialog), "keyboard-map.png");
        dialog.reject();
    });
    Frame().SendMessage(WM_COMMAND, ID_HELP_KEYBOARD_MAP, 0);
    ASSERT_TRUE(PumpUntil([&] { return answer.Answered() == 1; }, 15000));
    EXPECT_EQ(rows.count("D"), 0u) << rows["D"];
    EXPECT_EQ(rows["A"], "Delete data and clear time clocks");

    // The plot takes no D: the key goes on to the window, which has no
    // command for it either.
    for (const bool ctrl : {false, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, ctrl ? Qt::ControlModifier : Qt::NoModifier, "d");
        QCoreApplication::sendEvent(g_Data.pPlot, &press);
        EXPECT_FALSE(press.isAccepted()) << ctrl;
        EXPECT_EQ(CPlot::KeyCommand('D', ctrl), 0u) << ctrl;
    }
    EXPECT_EQ(CPlot::KeyCommand('A', false), static_cast<unsigned>(ID_MCA_DELETE_RESET));
}
