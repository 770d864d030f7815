// Help, Keyboard Map: the program's keyboard shortcuts in a window of their
// own, run modally and without a parent.
#include "app/MainFrame.h"
#include "ui/KeyboardMapDlg.h"

void CMainFrame::OnKeyboardMap()
{
    CKeyboardMapDlg dlg(nullptr);
    dlg.DoModal();
}
