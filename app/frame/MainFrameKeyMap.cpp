// Help, Keyboard Map: the program's keyboard shortcuts in a window of their
// own, run modally and without a parent.
#include "app/frame/MainFrame.h"
#include "ui/dialogs/KeyboardMapDlg.h"

void CMainFrame::OnKeyboardMap()
{
    CKeyboardMapDlg dlg(nullptr);
    dlg.DoModal();
}
